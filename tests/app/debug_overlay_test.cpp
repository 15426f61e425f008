// The debug overlay's timing without a device: markers nest and close at the draw, a frame of
// exactly 1/60 s reaches the first of the four ticks, pushes past the per-frame limit are dropped,
// and the frame rate shown is the previous frame's.
#include <gtest/gtest.h>

#include <string>

#include "draw/debug_overlay.h"
#include "runtime/support/timing.h"

namespace {

uint64_t g_now = 0;

class DebugOverlay : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 1000000;
        Timing_SetClockSource([] { return g_now; });
        DebugOverlay_Init();
    }
    void TearDown() override { Timing_SetClockSource(nullptr); }
};

TEST_F(DebugOverlay, MarkersNestAndAFrameOfOneSixtiethReachesTheFirstTick) {
    DebugOverlay_BeginFrame();
    g_now += 1000;
    DebugOverlay_PushMarker(0xFF00FFFFu, "Draw");
    g_now += 5000;
    DebugOverlay_PushMarker(0xFF008080u, "Scroll");
    g_now += 1000;
    DebugOverlay_PopMarker();
    g_now += 16666 - 7000;
    DebugOverlay_Draw();  // closes "Draw" and "Total"

    ASSERT_EQ(DebugOverlay_MarkerCount(), 3);
    const OverlayMarker* m = DebugOverlay_Markers();
    EXPECT_EQ(std::string(m[0].label), "Total");
    EXPECT_EQ(m[0].colour, 0xFF000080u);
    EXPECT_EQ(m[1].end - m[1].start, 15666u);
    EXPECT_EQ(m[2].end - m[2].start, 1000u);
    // Four frames of 1/60 s across a game 400 wide: ticks every 100; the whole frame ends at one.
    float x0, x1;
    DebugOverlay_BarExtent(m[0], 400, &x0, &x1);
    EXPECT_FLOAT_EQ(x0, 0);
    EXPECT_NEAR(x1, 100, 0.01);
    DebugOverlay_BarExtent(m[2], 400, &x0, &x1);
    EXPECT_NEAR(x0, 6000 / OVERLAY_BAR_SCALE * 400, 1e-3);
    EXPECT_NEAR(DebugOverlay_FrameRate(), 1000000.0 / 16666, 1e-6);
}

TEST_F(DebugOverlay, PushesPastTheLimitAreDroppedAndTheCounterAdvancesPerDraw) {
    const int32_t before = DebugOverlay_FrameCount();
    DebugOverlay_BeginFrame();
    for (int i = 0; i < OVERLAY_MAX_MARKERS + 10; ++i) DebugOverlay_PushMarker(0xFFFFFFFFu, "deep");
    EXPECT_EQ(DebugOverlay_MarkerCount(), OVERLAY_MAX_MARKERS);
    // Pops beyond what is open do nothing.
    for (int i = 0; i < OVERLAY_MAX_MARKERS + 10; ++i) DebugOverlay_PopMarker();
    DebugOverlay_Draw();
    EXPECT_EQ(DebugOverlay_FrameCount(), before + 1);
    // A marker pushed before any frame begins the frame itself.
    DebugOverlay_PushMarker(0xFF0000FFu, "Update");
    EXPECT_EQ(DebugOverlay_MarkerCount(), 2);
    EXPECT_EQ(std::string(DebugOverlay_Markers()[0].label), "Total");
    DebugOverlay_Draw();
    EXPECT_EQ(DebugOverlay_FrameCount(), before + 2);
}

}  // namespace
