// The player driven by recorded input files, headless, on the compiled runner and on
// runner-bytecode alike: the loader's hand-over, the direction keys, acceleration and its clamp,
// sprinting, the dive and its hit-stop, laughing, and the restart key.
#include <gtest/gtest.h>

#include <cmath>

#include "scenario.h"

namespace {

using namespace scenario;

class GameScenario : public ::testing::TestWithParam<Runner> {
protected:
    Reading Run(const KeyScript& script, int steps, std::vector<std::pair<int, double>> freezeAt = {},
                std::vector<MushroomAt> mushroomsAt = {}) {
        return RunGame(GetParam(), script, Probe{steps, freezeAt, mushroomsAt});
    }
    // One run of `script` read after each of `readAt` player steps and after `steps`.
    Reading RunReadAt(const KeyScript& script, std::vector<int> readAt, int steps) {
        Probe probe{steps};
        probe.readAt = std::move(readAt);
        return RunGame(GetParam(), script, probe);
    }
};

TEST_P(GameScenario, TheLoaderRoomLastsExactlyOneStepAndSetsTheParticleGlobals) {
    const Reading r = Run({}, 2);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_GE(r.rooms.size(), 3u) << r.output;
    EXPECT_EQ(r.rooms[0], game::kRoomLoad);
    EXPECT_EQ(r.rooms[1], game::kRoomGame);
    EXPECT_EQ(r.rooms[2], game::kRoomGame);
    EXPECT_EQ(r.Var("state"), 0) << r.output;
    EXPECT_EQ(r.Var("global.max_particles"), 500);
    EXPECT_EQ(r.Var("global.part_force_spawn"), 0);
}

// Held keys and the direction they give: W wins over S and A over D.
TEST_P(GameScenario, DirectionKeysPickTheDirection) {
    struct Case {
        std::set<int32_t> keys;
        double direction;
    } cases[] = {{{kW, kS}, 90}, {{kA, kD}, 180}, {{kW, kD}, 45}, {{kS}, 270}, {{kD}, 0}, {{kS, kA}, 225}};
    for (const Case& c : cases) {
        const Reading r = Run(Hold(c.keys, 5), 5);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NEAR(r.Var("move_dir"), c.direction, 1e-4) << c.direction;
        EXPECT_EQ(r.Var("state"), 1) << c.direction;
        const double rad = c.direction * M_PI / 180;
        // Moving that way from the room's centre.
        EXPECT_GT((r.Var("x") - 640) * std::cos(rad) - (r.Var("y") - 360) * std::sin(rad), 0) << c.direction;
    }
}

TEST_P(GameScenario, AccelerationClampsAtTenOrFifteenWithShiftAndDropsByFiveWhenReleased) {
    // D held for 20 steps, then all keys let go: read while speeding up, at the clamp and after.
    const Reading walk = RunReadAt(Hold({kD}, 20) + Hold({}, 3), {19, 20, 21}, 23);
    ASSERT_EQ(walk.exitCode, 0) << walk.output;
    EXPECT_EQ(walk.At(20).Var("move_spd"), 10) << walk.output;
    EXPECT_EQ(walk.At(19).Var("move_spd"), 9.5);
    // All keys let go: 5 less per step, not below 0.
    EXPECT_EQ(walk.At(21).Var("move_spd"), 5);
    EXPECT_EQ(walk.At(21).Var("state"), 0);
    EXPECT_EQ(walk.At(23).Var("move_spd"), 0);
    const Reading sprint = RunReadAt(Hold({kD, kShift}, 20) + Hold({kD}, 1), {20}, 21);
    EXPECT_EQ(sprint.At(20).Var("move_spd"), 15) << sprint.output;
    EXPECT_EQ(sprint.At(20).Var("state"), 2);
    EXPECT_EQ(sprint.At(20).Var("sprite_index"), 3);
    // Shift let go at 15: the limit drops back to 10 at once.
    EXPECT_EQ(sprint.At(21).Var("move_spd"), 10);
}

// The cooldown a new player starts with runs out at its 10th step: Space then starts a dive that
// lasts 25 running steps and ends idle, with the combo reset and the cooldown started again.
const KeyScript kCooldown = Hold({}, 9);

TEST_P(GameScenario, ADiveLastsTwentyFiveStepsAndEndsIdleWithComboOne) {
    const Reading early = Run(Hold({}, 8) + Hold({kSpace}, 1), 9);
    EXPECT_EQ(early.Var("state"), 0) << early.output;
    const Reading during = Run(kCooldown + Hold({kD, kSpace}, 1) + Hold({kD}, 30), 9 + 24);
    EXPECT_EQ(during.Var("state"), 3) << during.output;
    EXPECT_EQ(during.Var("dive_timer"), 1);
    EXPECT_EQ(during.Var("sprite_index"), 1);
    EXPECT_EQ(during.Var("x_flip"), 1);
    // Space again during the cooldown does nothing.
    const Reading run = RunReadAt(kCooldown + Hold({kSpace}, 1) + Hold({}, 25) + Hold({kSpace}, 1), {9 + 25}, 9 + 27);
    const Reading ended = run.At(9 + 25);
    EXPECT_EQ(ended.Var("state"), 0) << run.output;
    EXPECT_EQ(ended.Var("dive_timer"), 25);
    EXPECT_EQ(ended.Var("combo_multiplier"), 1);
    EXPECT_EQ(ended.Var("dive_cooldown"), 10);
    const Reading cooling = run.At(9 + 27);
    EXPECT_EQ(cooling.Var("state"), 0);
}

// Diving left: the facing stays 1, the dive sprite turns to the direction and flips vertically.
TEST_P(GameScenario, ADiveLeftTurnsAndFlipsTheSpriteButNotTheFacing) {
    const Reading r = Run(kCooldown + Hold({kA, kSpace}, 1) + Hold({kA}, 10), 9 + 5);
    EXPECT_EQ(r.Var("state"), 3) << r.output;
    EXPECT_EQ(r.Var("x_flip"), 1);
    EXPECT_EQ(r.Var("y_flip"), -1);
    EXPECT_EQ(r.Var("image_angle"), 180);
    EXPECT_LT(r.Var("xspd"), 0);
    const Reading walk = Run(Hold({kA}, 3), 3);
    EXPECT_EQ(walk.Var("x_flip"), -1);
    EXPECT_EQ(walk.Var("y_flip"), 1);
    EXPECT_EQ(walk.Var("image_angle"), 0);
}

TEST_P(GameScenario, HitStopPausesTheDiveTimer) {
    const KeyScript dive = kCooldown + Hold({kSpace}, 1) + Hold({}, 30);
    const Reading plain = Run(dive, 9 + 10);
    // Frozen for 5 steps from the dive's 5th step on: the timer stands still meanwhile.
    const Reading frozen = Run(dive, 9 + 10, {{9 + 4, 5}});
    EXPECT_EQ(plain.Var("dive_timer"), 15) << plain.output;
    EXPECT_EQ(frozen.Var("dive_timer"), 20) << frozen.output;
    EXPECT_EQ(frozen.Var("freeze"), 0);
    EXPECT_EQ(frozen.Var("state"), 3);
}

// A dive into a mushroom: the collision freezes the player for 5 steps once, so the dive's timer
// is 5 steps behind a dive through empty ground.
TEST_P(GameScenario, ADiveIntoAMushroomFreezesThePlayerOnce) {
    const KeyScript dive = kCooldown + Hold({kD, kSpace}, 1) + Hold({kD}, 30);
    const Reading empty = Run(dive, 9 + 15);
    const Reading hit = Run(dive, 9 + 15, {}, {{9, {700, 360}}});
    EXPECT_EQ(empty.Var("dive_timer"), 10) << empty.output;
    EXPECT_EQ(hit.Var("dive_timer"), 15) << hit.output;
    EXPECT_EQ(hit.Var("state"), 3);
}

// Laughing collects the nearest mushroom when it is close; one far away stays.
TEST_P(GameScenario, LaughingDestroysOnlyANearbyMushroom) {
    const Reading near = Run(Hold({kCtrl}, 1), 1, {}, {{0, {650, 360}}});
    EXPECT_EQ(near.Var("mushrooms"), 0) << near.output;
    const Reading far = Run(Hold({kCtrl}, 1), 1, {}, {{0, {900, 360}}});
    EXPECT_EQ(far.Var("mushrooms"), 1) << far.output;
    const Reading idle = Run(Hold({}, 1), 1, {}, {{0, {650, 360}}});
    EXPECT_EQ(idle.Var("mushrooms"), 1) << idle.output;
}

TEST_P(GameScenario, CtrlLaughsOnlyWithoutADirectionKey) {
    const Reading laugh = Run(Hold({kCtrl}, 3), 3);
    EXPECT_EQ(laugh.Var("state"), 4) << laugh.output;
    const Reading walk = Run(Hold({kCtrl, kA}, 3), 3);
    EXPECT_EQ(walk.Var("state"), 1);
}

TEST_P(GameScenario, ReleasingRPrintsRestartedAndRestartsTheRoom) {
    const Reading r = Run(Hold({kD}, 10) + Hold({kR}, 1) + Hold({}, 3), 13);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("restarted \n"), std::string::npos) << r.output;
    // The restarted room recreated the player at its place, at rest.
    EXPECT_EQ(r.Var("x"), 640);
    EXPECT_EQ(r.Var("move_spd"), 0);
}

INSTANTIATE_TEST_SUITE_P(Runners, GameScenario, ::testing::Values(Runner::kCompiled, Runner::kBytecode),
                         [](const ::testing::TestParamInfo<Runner>& info) {
                             return std::string(info.param == Runner::kCompiled ? "Compiled" : "Bytecode");
                         });

}  // namespace
