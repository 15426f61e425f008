// timing_test.cpp - the microsecond clock and the frame sleep's split between the timer wait and
// the spin, on an injected clock.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/support/timing.h"

namespace {
// A fake clock that moves 100 microseconds per reading and by the full time of a timer wait.
struct FakeTime {
    uint64_t now = 1000000;
    std::vector<int64_t> timerWaits;
    int pumps = 0;
    int64_t jumpOnWait = 0;  // added after a timer wait (negative: the clock goes back)
};
FakeTime g_fake;

uint64_t FakeClock() {
    g_fake.now += 100;
    return g_fake.now;
}
void FakeTimer(int64_t ms) {
    g_fake.timerWaits.push_back(ms);
    g_fake.now += static_cast<uint64_t>(ms * 1000 + g_fake.jumpOnWait);
}
void FakePump() { ++g_fake.pumps; }

class TimingFake : public ::testing::Test {
protected:
    void SetUp() override {
        g_fake = FakeTime();
        Timing_SetClockSource(&FakeClock);
        Timing_SetTimerWait(&FakeTimer);
        Timing_SetMessagePump(&FakePump);
        Timing_Init();
    }
    void TearDown() override { Timing_Shutdown(); }
};
}  // namespace

TEST_F(TimingFake, ClockCountsFromTheStart) {
    EXPECT_EQ(Timing_StartCount(), 1000100u);
    EXPECT_EQ(Timing_Time(), 100u);
    EXPECT_EQ(Timing_Time(), 200u);
}

TEST_F(TimingFake, SleepLeavesTheMarginToTheSpin) {
    struct Case { int32_t margin; int64_t us; std::vector<int64_t> waits; };
    const Case cases[] = {
        {10, 500, {}},                   // 500 - 10000 is negative: spin only
        {10, 15000, {5}},                // 5 ms on the timer, the rest spun
        {10, 10999, {}},                 // 999 us truncate to 0 ms
        {0, 2500, {2}},
        {10, 10000000, {2990}},          // capped at 3,000,000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.us);
        g_fake.timerWaits.clear();
        g_fake.pumps = 0;
        Timing_SetSleepMargin(c.margin);
        const uint64_t start = Timing_Time() + 100;  // the sleep's own first reading
        const uint64_t capped = c.us >= 3000000 ? 3000000 : static_cast<uint64_t>(c.us);
        const uint64_t end = Timing_Sleep(c.us);
        EXPECT_EQ(g_fake.timerWaits, c.waits);
        EXPECT_GE(end, start + capped);
        EXPECT_LT(end, start + capped + 200);  // stops at the first reading past the target
        EXPECT_GE(g_fake.pumps, 1);
    }
    EXPECT_EQ(Timing_GetSleepMargin(), 10);
}

TEST_F(TimingFake, NothingToWaitReturnsZeroAtOnce) {
    const uint64_t before = g_fake.now;
    EXPECT_EQ(Timing_Sleep(0), 0u);
    EXPECT_EQ(Timing_Wait(-5), 0u);
    EXPECT_EQ(g_fake.now, before);
    EXPECT_EQ(g_fake.pumps, 0);
}

TEST_F(TimingFake, ClockBelowTheStartEndsTheSpin) {
    g_fake.now += 30000000;
    g_fake.jumpOnWait = -20000000;
    const uint64_t start = Timing_Time() + 100;
    const uint64_t end = Timing_Sleep(50000);
    EXPECT_EQ(g_fake.timerWaits, std::vector<int64_t>{40});
    EXPECT_EQ(g_fake.pumps, 1);
    EXPECT_LT(end, start);
}

TEST(Timing, RealClockSleepsAtLeastTheTime) {
    Timing_Shutdown();
    Timing_Init();
    EXPECT_EQ(Timing_GetSleepMargin(), 10);
    const uint64_t start = Timing_Time();
    EXPECT_GE(Timing_Sleep(12000), start + 12000);
    EXPECT_GE(Timing_Time(), start + 12000);
    Timing_Shutdown();
}
