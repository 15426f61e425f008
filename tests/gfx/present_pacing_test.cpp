// present_pacing_test.cpp - the present timing state machine on an injected clock, sleep and blank wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/capture_console.h"
#include "gfx/device/present_pacing.h"
#include "runtime/support/console.h"

namespace {

// A clock that only moves when the machine sleeps or waits, or when the test says so.
struct FakeWorld {
    int64_t now = 1000000;
    std::vector<int64_t> sleeps;
    int32_t blankWaits = 0;
    bool hasOutput = true;
    int64_t blankWait = 500;  // how long each blank wait takes

    GfxPacingSeams Seams() {
        GfxPacingSeams seams;
        seams.user = this;
        seams.now = [](void* user) { return static_cast<FakeWorld*>(user)->now; };
        seams.sleep = [](void* user, int64_t us) {
            auto* world = static_cast<FakeWorld*>(user);
            world->sleeps.push_back(us);
            world->now += us;
        };
        seams.waitForVBlank = [](void* user) {
            auto* world = static_cast<FakeWorld*>(user);
            ++world->blankWaits;
            if (!world->hasOutput) return false;
            world->now += world->blankWait;
            return true;
        };
        return seams;
    }
};

// 0.9 refresh periods at 120 Hz in single precision, truncated: 7499.
const int64_t kLead = static_cast<int64_t>(0.9f * (1000000.0f / 120.0f));

class Pacing : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = MainConsole;
        MainConsole = &console_;
        Pacing_Reset(&pacing_);
        in_.refreshRate = 120.0f;  // period 8333.33 us
        in_.targetFrameRate = 60.0;  // budget 16666 us
        in_.swapInterval = 1;
    }
    void TearDown() override { MainConsole = saved_; }

    GfxPacing pacing_;
    GfxPacingInputs in_;
    FakeWorld world_;
    CaptureConsole console_;
    tagIConsole* saved_ = nullptr;
};

TEST_F(Pacing, SwapIntervalZeroPresentsAtOnce) {
    in_.swapInterval = 0;
    for (int i = 0; i < 3; ++i) {
        GfxPresentDecision d = Pacing_Present(&pacing_, in_, world_.Seams());
        EXPECT_TRUE(d.present);
        EXPECT_EQ(d.syncInterval, 0);
        world_.now += 1000;
    }
    EXPECT_TRUE(world_.sleeps.empty());
    EXPECT_EQ(world_.blankWaits, 0);
}

TEST_F(Pacing, AnEarlyFrameSleepsToShortlyBeforeItsDeadlineThenWaitsForTheBlank) {
    GfxPacingSeams seams = world_.Seams();
    // First call: no time has passed, so it sleeps budget - 0.9 period.
    GfxPresentDecision d = Pacing_Present(&pacing_, in_, seams);
    EXPECT_TRUE(d.present);
    EXPECT_EQ(d.syncInterval, 1);
    ASSERT_EQ(world_.sleeps.size(), 1u);
    EXPECT_EQ(world_.sleeps[0], 16666 - kLead);
    EXPECT_EQ(world_.blankWaits, 1);
    EXPECT_EQ(pacing_.vblankWait, 16666 - kLead + 500);
    int64_t firstEnd = world_.now;

    // 2000 us of work later: the sleep is shorter by that much; the debt then carries the early finish.
    world_.now += 2000;
    Pacing_Present(&pacing_, in_, seams);
    ASSERT_EQ(world_.sleeps.size(), 2u);
    EXPECT_EQ(world_.sleeps[1], 16666 - kLead - 2000);
    EXPECT_EQ(pacing_.debt, 16666 - (world_.now - firstEnd));
    EXPECT_EQ(pacing_.calls, 2u);
}

TEST_F(Pacing, ALateFramePresentsWithoutSleepingAndTheDebtIsClampedToOnePeriod) {
    GfxPacingSeams seams = world_.Seams();
    Pacing_Present(&pacing_, in_, seams);
    world_.sleeps.clear();
    world_.now += 100000;  // a very long frame
    GfxPresentDecision d = Pacing_Present(&pacing_, in_, seams);
    EXPECT_TRUE(world_.sleeps.empty());
    EXPECT_EQ(d.syncInterval, 1);  // the swap interval still asks for the blank
    EXPECT_EQ(pacing_.debt, -8333);
}

TEST_F(Pacing, APendingDisplayResetSkipsThePresentAndItsTiming) {
    in_.displayResetCounter = 1;
    GfxPresentDecision d = Pacing_Present(&pacing_, in_, world_.Seams());
    EXPECT_FALSE(d.present);
    EXPECT_TRUE(world_.sleeps.empty());
    EXPECT_EQ(pacing_.lastTime, PACING_UNSET);
    // The frame-end form without a present answers "wait for the blank" and does not sleep.
    EXPECT_FALSE(Pacing_WaitForVSync(&pacing_, in_, world_.Seams()));
    EXPECT_TRUE(world_.sleeps.empty());
    in_.displayResetCounter = 2;
    EXPECT_TRUE(Pacing_Present(&pacing_, in_, world_.Seams()).present);
}

TEST_F(Pacing, WithoutAnOutputToWaitOnItFallsBackToSleepTimingUntilTheMonitorChanges) {
    world_.hasOutput = false;
    in_.verticalSync = true;
    GfxPacingSeams seams = world_.Seams();
    GfxPresentDecision d = Pacing_Present(&pacing_, in_, seams);
    EXPECT_EQ(d.syncInterval, 1);
    EXPECT_TRUE(pacing_.fallbackToSleep);
    EXPECT_EQ(console_.text,
              "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");

    // Sleep timing: neither sleeps nor blank waits; the interval follows the vertical-sync flag.
    world_.sleeps.clear();
    world_.blankWaits = 0;
    EXPECT_EQ(Pacing_Present(&pacing_, in_, seams).syncInterval, 1);
    in_.verticalSync = false;
    EXPECT_EQ(Pacing_Present(&pacing_, in_, seams).syncInterval, 0);
    EXPECT_TRUE(world_.sleeps.empty());
    EXPECT_EQ(world_.blankWaits, 0);

    Pacing_MonitorChanged(&pacing_);
    EXPECT_FALSE(pacing_.fallbackToSleep);
    world_.now += 1000;
    Pacing_Present(&pacing_, in_, seams);
    EXPECT_EQ(world_.blankWaits, 1);
}

TEST_F(Pacing, TenLongBlankWaitsAmongTheLastSixtyFallBackToSleepTiming) {
    GfxPacingSeams seams = world_.Seams();
    auto frame = [&](int64_t wait) {
        world_.blankWait = wait;
        Pacing_Present(&pacing_, in_, seams);
        world_.now += 1000;
    };
    const int64_t longWait = 9200;  // above 1.1 periods (9166.7)
    const int64_t shortWait = 9100;
    for (int i = 0; i < 9; ++i) frame(longWait);
    EXPECT_EQ(pacing_.overLongCount, 9);
    // Sixty short waits push the long ones out of the ring.
    for (int i = 0; i < 60; ++i) frame(shortWait);
    EXPECT_EQ(pacing_.overLongCount, 0);
    EXPECT_FALSE(pacing_.fallbackToSleep);
    for (int i = 0; i < 9; ++i) frame(longWait);
    EXPECT_FALSE(pacing_.fallbackToSleep);
    frame(longWait);
    EXPECT_TRUE(pacing_.fallbackToSleep);
    EXPECT_EQ(pacing_.overLongCount, 0);
    EXPECT_EQ(console_.text, "Vsync wait times out of bounds - reverting to sleep based timing\n");

    // The game's own choice of sleep timing behaves the same; a resize clears the fallback.
    Pacing_ClearFallback(&pacing_);
    in_.sleepTiming = true;
    int32_t waits = world_.blankWaits;
    frame(shortWait);
    EXPECT_EQ(world_.blankWaits, waits);
}

}  // namespace
