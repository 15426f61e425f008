// A one-minute game played headless from one recorded input file on the compiled runner and on
// runner-bytecode: the player walks a rectangle on the field and dives all the time while the
// director keeps the mushrooms coming. Both runners end with the same score, the same player and
// the same particle load, and the score is not 0.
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

}  // namespace
