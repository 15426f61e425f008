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
    Probe probe{41};
    probe.keepDirector = true;
    for (const Case& c : cases) probe.readAt.push_back(c.steps);
    const Reading r = Run({}, probe);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const Case& c : cases) EXPECT_EQ(r.At(c.steps).Var("mushrooms"), c.mushrooms) << c.steps;
    // Ten on the field: the director waits; one collected by laughing is replaced in the same step
    // (the director's step follows the player's).
    std::vector<MushroomAt> field = TenFarAway();
    field.back().place = {650, 360};
    Probe full{25, {}, field};
    full.keepDirector = true;
    full.readAt = {1, 2};
    const Reading f = Run(Hold({}, 1) + Hold({kCtrl}, 1) + Hold({}, 30), full);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    for (int steps : {1, 2, 25}) EXPECT_EQ(f.At(steps).Var("mushrooms"), 10) << steps << f.output;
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
    Probe later{2 + 49, {}, {{0, {650, 360}}}};
    later.readAt = {2 + 10, 2 + 29, 2 + 40};
    const Reading r = Run(laugh, later);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const auto& [after, floatTimer, scoreTimer] : {std::tuple{10, 11.0, 39.0}, {29, 30.0, 20.0}, {40, 30.0, 9.0}, {49, 30.0, 0.0}}) {
        EXPECT_EQ(r.At(2 + after).Var("displayer.float_timer"), floatTimer) << after;
        EXPECT_EQ(r.At(2 + after).Var("displayer.score_timer"), scoreTimer) << after;
    }
}

// Three stage-1 mushrooms in one dive's path score 10, 11 and 12 (combo 1, 1.1, 1.2) and leave
// the combo at 1.3 until the dive ends; each hit freezes player and mushroom for 5 steps.
TEST_P(GameMushrooms, ADiveThroughThreeMushroomsRaisesTheCombo) {
    const std::vector<MushroomAt> path = {{0, {700, 360}, 1}, {0, {780, 360}, 1}, {0, {860, 360}, 1}};
    const KeyScript dive = Hold({}, 9) + Hold({kD, kSpace}, 1) + Hold({kD}, 60);
    Probe probe{9 + 45, {}, path};
    probe.readAt = {9 + 35};
    const Reading run = Run(dive, probe);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Reading during = run.At(9 + 35);
    EXPECT_EQ(during.Var("mushrooms"), 0) << during.output;
    EXPECT_EQ(during.Var("state"), 3);
    EXPECT_NEAR(during.Var("points"), 33, 1e-9);
    EXPECT_NEAR(during.Var("displayer.point"), 12, 1e-9);
    EXPECT_NEAR(during.Var("combo_multiplier"), 1.3, 1e-9);
    EXPECT_EQ(during.Var("psys.part_number"), 30);
    const Reading after = run.At(9 + 45);
    EXPECT_EQ(after.Var("dive_timer"), 25) << after.output;
    EXPECT_EQ(after.Var("combo_multiplier"), 1);
    EXPECT_NEAR(after.Var("points"), 33, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Runners, GameMushrooms, ::testing::Values(Runner::kCompiled, Runner::kBytecode),
                         [](const ::testing::TestParamInfo<Runner>& info) {
                             return std::string(info.param == Runner::kCompiled ? "Compiled" : "Bytecode");
                         });

}  // namespace
