// Particle batching on both runners: the scripts are called from the scenario's step hook on the
// live particle system instance. The band a particle's y chooses, the drop rate and the forced
// spawn, the hand-over of 120 types to a batch and the batch's end, the tuning rows, pausing, and
// room restarts that leave no systems, batches or types behind.
#include <gtest/gtest.h>

#include "scenario.h"

namespace {

using namespace scenario;

class GameParticles : public ::testing::TestWithParam<Runner> {
protected:
    // Runs `hook` at the start of player step 1 (the particle system instance is live) and reads the
    // world `steps` player steps later.
    // `readAt` are earlier player steps also read (Reading::At).
    Reading RunWithHook(std::function<void(int)> hook, int steps = 0, std::vector<int> readAt = {}) {
        Probe probe{steps};
        probe.onStep = std::move(hook);
        probe.readAt = std::move(readAt);
        return RunGame(GetParam(), {}, probe);
    }
};

CInstance* System() { return Instance_Nearest(0, 0, game::kObjParticleSystem); }

// The 47 arguments of a plain emission: `count` particles at (x, y), life 30 steps, nothing else given.
std::vector<double> Emission(double count, double x, double y) {
    const double n = game::kNotGiven;
    return {0, 5, 0, count, 0, 0, x, y, 0, n, 0, 0, n, 16777215, 16777215, 16777215, 1, 1, 0, 30, 30, 0.1, 0.5, 0,
            0, n, n, 0, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 270};
}

// Which band system holds particles, -1 when none does.
int BandWithParticles() {
    for (int32_t band = 0; band < 120; ++band)
        if (ParticleSystem_CountParticles(int32_t(ReadElement(System(), "psys", band))) > 0) return band;
    return -1;
}

void SetOnSystem(const char* name, double value) { WriteVar(System(), name, value); }

TEST_P(GameParticles, AParticleGoesToTheSystemOfItsBand) {
    struct Case {
        double y;
        int band;
    } cases[] = {{1000, 63}, {-50, 0}, {5000, 119}, {0, 1}, {1903, 119}};
    for (const Case& c : cases) {
        const Reading r = RunWithHook([y = c.y](int done) {
            if (done != 0) return;
            CallScript("scr_psys_part_create", Emission(1, 100, y), System());
            std::printf("VAR band %d\n", BandWithParticles());
            std::printf("VAR depth %g\n", ParticleSystem_Get(int32_t(ReadElement(System(), "psys", 63)))->depth);
        });
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.Var("band"), c.band) << c.y;
        EXPECT_EQ(r.Var("depth"), -1008);
    }
}

// Each particle may end the emission with the drop rate; a forced spawn lets exactly the first
// particle through. The result is the last type made, or 0 when the emission was cut short.
TEST_P(GameParticles, TheDropRateCutsEmissionsShortUnlessASpawnIsForced) {
    struct Case {
        double remove;
        bool force;
        double types, result;  // result: 1 for a live type, 0 for none
    } cases[] = {{0, false, 10, 1}, {1, false, 0, 0}, {1, true, 1, 0}, {0, true, 10, 1}};
    for (const Case& c : cases) {
        const Reading r = RunWithHook([c](int done) {
            if (done != 0) return;
            SetOnSystem("part_remove_percentage", c.remove);
            if (c.force) CallScript("scr_psys_part_force_spawn", {});
            const int before = ParticleType_CountLive();
            const double result = CallScript("scr_psys_part_create", Emission(10, 300, 300), System());
            std::printf("VAR made %d\n", ParticleType_CountLive() - before);
            std::printf("VAR live_result %d\n", result > 0 && ParticleType_Exists(int32_t(result)) ? 1 : 0);
            std::printf("VAR emitted %d\n", LiveParticles());
            game::Val forced;
            game::GetGlobal("part_force_spawn", &forced.v);
            std::printf("VAR forced_after %g\n", forced.Real());
        });
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.Var("made"), c.types) << c.remove << c.force;
        EXPECT_EQ(r.Var("emitted"), c.types) << c.remove << c.force;
        EXPECT_EQ(r.Var("live_result"), c.result) << c.remove << c.force;
        EXPECT_EQ(r.Var("forced_after"), 0);
    }
}

// The 120th type hands the batch over: a batch instance holds types 1-120, part_number starts
// again at 0; with lives of 30 steps the batch destroys its types 35 steps after it was made.
TEST_P(GameParticles, A120thTypeHandsABatchOverWhichEndsAfterTheLongestLifePlusFive) {
    auto emit = [](int done) {
        if (done == 0) CallScript("scr_psys_part_create", Emission(121, 300, 300), System());
    };
    const Reading run = RunWithHook(emit, 35, {0, 34});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Reading now = run.At(0);
    EXPECT_EQ(now.Var("batches"), 1) << now.output;
    EXPECT_EQ(now.Var("psys.part_number"), 1);
    EXPECT_EQ(now.Var("psys.part_highest_timer"), 35);
    EXPECT_EQ(now.Var("types"), 121);
    const Reading alive = run.At(34);
    EXPECT_EQ(alive.Var("batches"), 1) << alive.output;
    const Reading ended = run.At(35);
    EXPECT_EQ(ended.Var("batches"), 0) << ended.output;
    EXPECT_EQ(ended.Var("types"), 1);
}

// The last row whose threshold (times max_particles) the live batches reach sets the life factor
// and the drop rate; fewer than the first threshold leaves lives whole and drops nothing.
TEST_P(GameParticles, TuningFollowsTheNumberOfLiveBatches) {
    struct Case {
        int batches;
        double lifeMulti, remove;
    } cases[] = {{0, 1, 0}, {1, 0.9, 0.25}, {2, 0.8, 0.5}, {3, 0.7, 0.75}, {4, 0.6, 1.0}, {9, 0.6, 1.0}};
    for (const Case& c : cases) {
        const Reading r = RunWithHook(
            [n = c.batches](int done) {
                if (done != 0) return;
                game::SetGlobal("max_particles", 0.2);  // thresholds of 1, 2, 3 and 4 batches
                for (int i = 0; i < n; ++i) Instance_Create(game::kObjPartBatch, 0, 0);
            },
            1);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.Var("psys.part_life_multi"), c.lifeMulti) << c.batches;
        EXPECT_EQ(r.Var("psys.part_remove_percentage"), c.remove) << c.batches;
    }
}

TEST_P(GameParticles, PausingStopsEverySystemAndResumingStartsThemAgain) {
    const Reading r = RunWithHook([](int done) {
        if (done != 0) return;
        auto updating = [](int32_t system) { return ParticleSystem_Get(system)->automaticUpdate ? 1 : 0; };
        CallScript("scr_psys_pause", {0});
        std::printf("VAR paused_band %d\nVAR paused_light %d\n", updating(int32_t(ReadElement(System(), "psys", 50))),
                    updating(int32_t(ReadVar(game::kObjParticleSystem, "psys_light"))));
        CallScript("scr_psys_pause", {1});
        std::printf("VAR resumed_band %d\n", updating(int32_t(ReadElement(System(), "psys", 50))));
    });
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.Var("paused_band"), 0);
    EXPECT_EQ(r.Var("paused_light"), 0);
    EXPECT_EQ(r.Var("resumed_band"), 1);
}

TEST_P(GameParticles, WithoutAParticleSystemInstanceNothingIsEmitted) {
    const Reading r = RunWithHook([](int done) {
        if (done != 0) return;
        Instance_Destroy(System());
        std::printf("VAR systems_left %d\n", ParticleSystem_CountLive());
        const double result = CallScript("scr_psys_part_create", Emission(10, 300, 300));
        std::printf("VAR result %g\nVAR made %d\n", result, ParticleType_CountLive());
    });
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.Var("systems_left"), 0);
    EXPECT_EQ(r.Var("result"), 0);
    EXPECT_EQ(r.Var("made"), 0);
}

// Every room restart ends the particle system instance: its 122 systems, its batches and the types
// still waiting for a batch go with it, so 100 restarts leave only the fresh instance's systems.
TEST_P(GameParticles, RoomRestartsLeaveNoSystemsBatchesOrTypesBehind) {
    const Reading r = RunWithHook(
        [](int done) {
            if (done < 0 || done >= 100) return;
            CallScript("scr_psys_part_create", Emission(130, 300, 300), System());
            Room_Restart();
        },
        100);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.Var("systems"), 122) << r.output;
    EXPECT_EQ(r.Var("batches"), 0);
    EXPECT_EQ(r.Var("types"), 0);
}

INSTANTIATE_TEST_SUITE_P(Runners, GameParticles, ::testing::Values(Runner::kCompiled, Runner::kBytecode),
                         [](const ::testing::TestParamInfo<Runner>& info) {
                             return std::string(info.param == Runner::kCompiled ? "Compiled" : "Bytecode");
                         });

}  // namespace
