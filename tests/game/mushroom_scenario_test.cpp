// Mushrooms, the director and the point display, headless on both runners: the director's spawn
// interval and its limit of ten, ripening, scoring by laughing and by diving with the combo, the
// burst of a collection and the floating number.
#include <gtest/gtest.h>

#include "scenario.h"

namespace {

using namespace scenario;

class GameMushrooms : public ::testing::TestWithParam<Runner> {
protected:
    Reading Run(const KeyScript& script, Probe probe) { return RunGame(GetParam(), script, std::move(probe)); }
};

// Far from the player (640, 360) and from each other.
std::vector<MushroomAt> TenFarAway() {
    std::vector<MushroomAt> out;
    for (int i = 0; i < 10; ++i) out.push_back({0, {150.0f + 100.0f * float(i), 80.0f}});
    return out;
}

TEST_P(GameMushrooms, TheDirectorSpawnsOneEveryTwentyStepsUpToTen) {
    struct Case {
        int steps;
        double mushrooms;
    } cases[] = {{1, 1}, {20, 1}, {21, 2}, {41, 3}};
    for (const Case& c : cases) {
        Probe probe{c.steps};
        probe.keepDirector = true;
        const Reading r = Run({}, probe);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.Var("mushrooms"), c.mushrooms) << c.steps;
    }
    // Ten on the field: the director waits; one collected by laughing is replaced in the same step
    // (the director's step follows the player's).
    std::vector<MushroomAt> field = TenFarAway();
    field.back().place = {650, 360};
    for (const auto& [steps, mushrooms] : {std::pair{1, 10.0}, {2, 10.0}, {25, 10.0}}) {
        Probe probe{steps, {}, field};
        probe.keepDirector = true;
        const Reading r = Run(Hold({}, 1) + Hold({kCtrl}, 1) + Hold({}, 30), probe);
        EXPECT_EQ(r.Var("mushrooms"), mushrooms) << steps << r.output;
    }
}

// A mushroom ripens a stage every 101 running steps up to stage 3 and is worth 5, 10, 20, then 0.
TEST_P(GameMushrooms, AMushroomRipensAndIsWorthItsStage) {
    struct Case {
        int age;
        double points;
    } cases[] = {{100, 5}, {101, 10}, {202, 20}, {303, 0}, {400, 0}};
    for (const Case& c : cases) {
        // Laughing at the mushroom in the player's step after `age` running steps of it.
        const Reading r = Run(Hold({}, c.age) + Hold({kCtrl}, 1), Probe{c.age + 1, {}, {{0, {650, 360}}}});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.Var("mushrooms"), 0) << c.age;
        EXPECT_EQ(r.Var("points"), c.points) << c.age;
    }
}

// Laughing scores the plain value whatever the combo; a stage-3 mushroom scores 0 but still
// bursts and shows "0" at its place, and the number rises 30 pixels and shows for 50 steps.
TEST_P(GameMushrooms, LaughingScoresThePlainValueBurstsAndShowsThePoints) {
    struct Case {
        double stage, combo, points;
    } cases[] = {{3, 1, 0}, {1, 1.5, 10}, {2, 1, 20}};
    for (const Case& c : cases) {
        Probe probe{2, {}, {{0, {650, 360}, c.stage}}};
        probe.onStep = [combo = c.combo](int done) {
            if (done == 1) WriteVar(Player(), "combo_multiplier", combo);
        };
        const Reading r = Run(Hold({}, 1) + Hold({kCtrl}, 1), probe);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.Var("points"), c.points) << c.stage;
        EXPECT_EQ(r.Var("displayer.point"), c.points) << c.stage;
        EXPECT_EQ(r.Var("displayer.posx"), 650);
        EXPECT_EQ(r.Var("displayer.posy"), 360);
        // The display's own step follows the player's in the same step.
        EXPECT_EQ(r.Var("displayer.score_timer"), 49);
        EXPECT_EQ(r.Var("displayer.float_timer"), 1);
        EXPECT_GT(r.Var("particles"), 0) << c.stage;
        EXPECT_EQ(r.Var("psys.part_number"), 10) << c.stage;
        EXPECT_EQ(r.Var("combo_multiplier"), c.combo);
    }
    const KeyScript laugh = Hold({}, 1) + Hold({kCtrl}, 1) + Hold({}, 60);
    for (const auto& [after, floatTimer, scoreTimer] : {std::tuple{10, 11.0, 39.0}, {29, 30.0, 20.0}, {40, 30.0, 9.0}, {49, 30.0, 0.0}}) {
        const Reading r = Run(laugh, Probe{2 + after, {}, {{0, {650, 360}}}});
        EXPECT_EQ(r.Var("displayer.float_timer"), floatTimer) << after;
        EXPECT_EQ(r.Var("displayer.score_timer"), scoreTimer) << after;
    }
}

// Three stage-1 mushrooms in one dive's path score 10, 11 and 12 (combo 1, 1.1, 1.2) and leave
// the combo at 1.3 until the dive ends; each hit freezes player and mushroom for 5 steps.
TEST_P(GameMushrooms, ADiveThroughThreeMushroomsRaisesTheCombo) {
    const std::vector<MushroomAt> path = {{0, {700, 360}, 1}, {0, {780, 360}, 1}, {0, {860, 360}, 1}};
    const KeyScript dive = Hold({}, 9) + Hold({kD, kSpace}, 1) + Hold({kD}, 60);
    const Reading during = Run(dive, Probe{9 + 35, {}, path});
    ASSERT_EQ(during.exitCode, 0) << during.output;
    EXPECT_EQ(during.Var("mushrooms"), 0) << during.output;
    EXPECT_EQ(during.Var("state"), 3);
    EXPECT_NEAR(during.Var("points"), 33, 1e-9);
    EXPECT_NEAR(during.Var("displayer.point"), 12, 1e-9);
    EXPECT_NEAR(during.Var("combo_multiplier"), 1.3, 1e-9);
    EXPECT_EQ(during.Var("psys.part_number"), 30);
    const Reading after = Run(dive, Probe{9 + 45, {}, path});
    EXPECT_EQ(after.Var("dive_timer"), 25) << after.output;
    EXPECT_EQ(after.Var("combo_multiplier"), 1);
    EXPECT_NEAR(after.Var("points"), 33, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Runners, GameMushrooms, ::testing::Values(Runner::kCompiled, Runner::kBytecode),
                         [](const ::testing::TestParamInfo<Runner>& info) {
                             return std::string(info.param == Runner::kCompiled ? "Compiled" : "Bytecode");
                         });

}  // namespace
