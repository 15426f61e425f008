// The whole game played headless from one recorded input file on the compiled runner and on
// runner-bytecode. A one-minute game: the player walks a rectangle on the field and dives all the
// time while the director keeps the mushrooms coming; both runners end with the same score, the same
// player and the same particle load, and the score is not 0. A shorter game compared at every
// step: two mushrooms laughed at and one dived into, where a particle's drop draw lands within the
// comparison tolerance of 0; both runners hold the same world at the start of each step.
#include <gtest/gtest.h>

#include "scenario.h"

namespace {

using namespace scenario;

// A rectangle walked again and again (50 steps right, 25 down, 50 left, 25 up), Space pressed
// every 40 steps.
KeyScript OneMinuteOfPlay() {
    KeyScript script;
    for (int step = 0; step < 3600; ++step) {
        const int lap = step % 150;
        std::set<int32_t> keys = {lap < 50 ? kD : lap < 75 ? kS : lap < 125 ? kA : kW};
        if (step % 40 == 39) keys.insert(kSpace);
        script.push_back(keys);
    }
    return script;
}

TEST(GameWhole, AOneMinuteGameEndsWithTheSameScoreOnBothRunners) {
    const KeyScript play = OneMinuteOfPlay();
    Probe probe{3600};
    probe.keepDirector = true;
    const Reading compiled = RunGame(Runner::kCompiled, play, probe);
    const Reading bytecode = RunGame(Runner::kBytecode, play, probe);
    ASSERT_EQ(compiled.exitCode, 0) << compiled.output.substr(0, 2000);
    ASSERT_EQ(bytecode.exitCode, 0) << bytecode.output.substr(0, 2000);
    EXPECT_GT(compiled.Var("points"), 0);
    EXPECT_GT(compiled.Var("mushrooms"), 0);
    EXPECT_EQ(compiled.vars, bytecode.vars);
    for (const auto& [name, value] : compiled.vars) EXPECT_EQ(bytecode.Var(name), value) << name;
}

// From the start (640, 360) up and right to stand between the director's fourth and seventh
// mushrooms (at (1170, 225) and (1154, 303)); after the seventh has come, laugh at the nearer, step
// down and laugh at the other, then dive left into the second mushroom (1086, 230) and later dive
// down and left. The second laugh's burst draws the seed's 174th random number (4.5e-6) as the drop
// test of its fifth particle.
KeyScript TwoLaughsAndTwoDives() {
    KeyScript script = Hold({kD, kW}, 25) + Hold({kD}, 40) + Hold({}, 59) + Hold({kCtrl}, 1) + Hold({kS}, 4) +
                       Hold({}, 5) + Hold({kCtrl}, 1) + Hold({}, 5) + Hold({kA, kW}, 10) + Hold({kA, kSpace}, 1) +
                       Hold({}, 45) + Hold({kA}, 12) + Hold({kA, kS}, 2) + Hold({kA, kS, kSpace}, 1);
    return script + Hold({}, 330 - int(script.size()));
}

// One line per step: the player, the score, the particles and types, and every mushroom.
void PrintWorldLine(int playerStepsDone) {
    std::printf("TRACE %d", playerStepsDone);
    for (const char* name : {"x", "y", "xspd", "yspd", "state", "points", "combo_multiplier", "x_flip", "y_flip",
                             "dive_timer", "freeze"})
        std::printf(" %s=%.9g", name, ReadVar(game::kObjPlayer, name));
    std::printf(" particles=%d types=%d batches=%d point=%.9g", LiveParticles(), ParticleType_CountLive(),
                Instance_Number(game::kObjPartBatch), ReadVar(game::kObjPointDisplayer, "point"));
    CInstanceIterator it;
    it.Init(game::kObjMushroom, nullptr, nullptr, false);
    for (CInstance* m = it.Current(); m; it.Next(), m = it.Current())
        if (m->IsLive())
            std::printf(" mushroom(%.9g,%.9g,%g,%g)", double(m->x), double(m->y), ReadInstanceVar(m, "state"),
                        ReadInstanceVar(m, "growth_timer"));
    std::printf("\n");
}

std::vector<std::string> TraceLines(const std::string& output) {
    std::vector<std::string> lines;
    std::stringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("TRACE ", 0) == 0) lines.push_back(line);
    return lines;
}

TEST(GameWhole, OneRecordingPlaysStepForStepAlikeOnBothRunners) {
    Probe probe{330};
    probe.keepDirector = true;
    probe.onStep = PrintWorldLine;
    const Reading compiled = RunGame(Runner::kCompiled, TwoLaughsAndTwoDives(), probe);
    const Reading bytecode = RunGame(Runner::kBytecode, TwoLaughsAndTwoDives(), probe);
    ASSERT_EQ(compiled.exitCode, 0) << compiled.output.substr(0, 2000);
    ASSERT_EQ(bytecode.exitCode, 0) << bytecode.output.substr(0, 2000);
    const std::vector<std::string> a = TraceLines(compiled.output), b = TraceLines(bytecode.output);
    ASSERT_GE(a.size(), 330u);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << "the first step where runner (first) and runner-bytecode (second) part";
    // Two laughs at stage 0 and a dive at stage 1 scored 5 + 5 + 10; the second burst ended at its fifth
    // particle, whose drop draw is within the tolerance of 0: 10 + 4 + 10 particle types.
    EXPECT_EQ(compiled.Var("points"), 20);
    EXPECT_EQ(compiled.Var("types"), 24);
}

}  // namespace
