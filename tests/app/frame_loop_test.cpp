// Frame pacing on an injected clock: the wait formula in single precision, the vertical-sync
// rule, room speed 0, the version-2 frame timer and its fps fallbacks, the fps window and the
// room codes the frame acts on.
#include <gtest/gtest.h>

#include <vector>

#include "app/frame_loop.h"
#include "datafile/frame_seams.h"
#include "datafile/run_state.h"
#include "app/shell.h"
#include "app/startup.h"
#include "input/io_state.h"
#include "room/room.h"
#include "runtime/instance/instance.h"
#include "runtime/support/timing.h"
#include "world/run_command.h"
#include "world/world_state.h"

namespace {

struct FakeClock {
    uint64_t now = 5000000;
    uint64_t stepCost = 0;  // added by each Run_Step (through the display's frame begin)
    std::vector<int64_t> timerWaits;
};
FakeClock g_clock;

class FakeDisplay : public IFrameDisplay {
public:
    double refresh = 0;
    bool vsync = false;
    std::vector<int32_t> intervals;
    std::vector<bool> presents;
    double RefreshRate() override { return refresh; }
    bool VSync() override { return vsync; }
    void SetSwapInterval(int32_t i) override { intervals.push_back(i); }
    void FrameBegin() override { g_clock.now += g_clock.stepCost; }
    void FrameEnd(bool present) override { presents.push_back(present); }
};

class FrameLoopTest : public ::testing::Test {
protected:
    FakeDisplay display;
    void SetUp() override {
        g_clock = FakeClock();
        Timing_SetClockSource([] { return ++g_clock.now; });
        Timing_SetTimerWait([](int64_t ms) {
            g_clock.timerWaits.push_back(ms);
            g_clock.now += uint64_t(ms) * 1000;
        });
        Timing_Init();
        Timing_SetSleepMargin(0);
        g_World = WorldState{};
        Instance_SetOptions({});
        Instance_Init();
        g_FrameTimer = CFrameTimer();
        Frame_Init();
        Frame_SetSeams({&display, nullptr, nullptr, nullptr});
    }
    void TearDown() override {
        Frame_Shutdown();
        Instance_Shutdown();
        Instance_SetOptions({});
        g_World = WorldState{};
        Timing_Shutdown();
    }
};

TEST(FramePacing, WaitFormulaInSinglePrecision) {
    const struct {
        int32_t rate;
        int64_t elapsed, wait;
    } cases[] = {
        {60, 0, 16666},         // 1e6 / 60 = 16666.666 in f32, truncated
        {60, 16000, 666},
        {60, 20000, 0},         // floored at 0
        {30, 1000, 32333},      // 33333.332 - 1000
        {1, 0, 1000000},
        {1, -500000, 1000000},  // capped at one second
        {7, 3, 142854},         // 142857.14 - 3 in f32
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(Frame_ComputeWait(c.rate, c.elapsed), c.wait);
    }
}

TEST(FramePacing, VSyncRuleLeavesPacingToTheDisplayNearWholeMultiples) {
    const struct {
        double refresh;
        int32_t rate;
        bool vsync, applies;
        int32_t interval;
    } cases[] = {
        {120, 60, true, true, 2},
        {144, 60, true, false, 0},      // r = 2.4: the frame sleeps
        {59.94, 30, true, true, 2},     // r = 1.998, rounded up
        {60, 60, false, true, 1},
        {300, 60, true, false, 0},      // t = 5 is too many
        {61, 60, true, true, 1},
        {20, 60, true, false, 0},       // r = 0.33: d = 0.33
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.refresh) + "/" + std::to_string(c.rate));
        int32_t interval = 0;
        const bool applies = Frame_VSyncRule(c.refresh, c.rate, c.vsync, &interval);
        EXPECT_EQ(applies, c.applies);
        if (applies) {
            EXPECT_EQ(interval, c.interval);
        }
    }
    int32_t interval = 0;
    EXPECT_TRUE(Frame_VSyncRule(5, 60, true, &interval));  // r below 0.1: t = 0, vsync makes it 1
    EXPECT_EQ(interval, 1);
    EXPECT_TRUE(Frame_VSyncRule(5, 60, false, &interval));
    EXPECT_EQ(interval, 0);
}

TEST_F(FrameLoopTest, GetFPSFallsBackToTheLastDeltaThenThirty) {
    CFrameTimer timer;
    EXPECT_EQ(timer.GetFPS(), 30);
    timer.lastDelta = 20000;
    EXPECT_EQ(timer.GetFPS(), 50);
    timer.SetFPS(75);
    EXPECT_EQ(timer.GetFPS(), 75);
    EXPECT_EQ(timer.lastDelta, 0);
    const int64_t start = timer.lastStamp;
    timer.Update();
    EXPECT_EQ(timer.lastStamp, start + 13333);  // 1e6 / 75 truncated
    EXPECT_EQ(timer.accumulated, 13333);
    timer.paused = true;
    timer.Update();
    EXPECT_EQ(timer.accumulated, 13333);
    timer.SetFPS(0);
    EXPECT_EQ(timer.lastStamp, 0);
    EXPECT_FALSE(timer.paused);
}

TEST_F(FrameLoopTest, ARoomSpeedOfZeroBecomesOneAndWaitsUpToASecond) {
    CRoom room;
    room.speed = 0;
    Room_SetCurrent(&room);
    g_World.currentRoom = 0;
    g_World.roomSpeed = 0;
    EXPECT_EQ(Run_Frame(), 1);
    EXPECT_EQ(g_World.roomSpeed, 1);
    EXPECT_EQ(room.speed, 1) << "the room keeps the corrected speed";
    Room_SetCurrent(nullptr);
    ASSERT_EQ(g_clock.timerWaits.size(), 1u);
    EXPECT_GE(g_clock.timerWaits[0], 998);
    EXPECT_LE(g_clock.timerWaits[0], 1000);
}

TEST_F(FrameLoopTest, TheWaitCountsFromThePreviousFrameStart) {
    g_World.currentRoom = 0;
    g_World.roomSpeed = 50;  // 20 ms a frame
    g_clock.stepCost = 5000;
    Run_Frame();
    g_clock.timerWaits.clear();
    Run_Frame();  // 5 ms of step since the frame start: 15 ms left
    ASSERT_EQ(g_clock.timerWaits.size(), 1u);
    EXPECT_EQ(g_clock.timerWaits[0], 14);  // whole milliseconds; the rest is spun on the clock
}

TEST_F(FrameLoopTest, VSyncOnADoubleRateDisplaySleepsNot) {
    g_World.currentRoom = 0;
    g_World.roomSpeed = 60;
    display.refresh = 120;
    display.vsync = true;
    Run_Frame();
    Run_Frame();
    EXPECT_TRUE(g_clock.timerWaits.empty());
    EXPECT_EQ(display.intervals.back(), 2);
    EXPECT_EQ(Frame_SwapInterval(), 2);
    display.refresh = 144;
    Run_Frame();
    EXPECT_EQ(display.intervals.back(), 1);
    EXPECT_FALSE(g_clock.timerWaits.empty());
}

TEST_F(FrameLoopTest, Version2WithoutASpeedWaitsNotAndReportsSixty) {
    Instance_SetOptions({false, false, true});
    g_World.currentRoom = 0;
    g_World.roomSpeed = 30;
    EXPECT_EQ(Run_Frame(), 60);
    EXPECT_TRUE(g_clock.timerWaits.empty());
    g_FrameTimer.SetFPS(40);
    EXPECT_EQ(Run_Frame(), 40);
    EXPECT_FALSE(g_clock.timerWaits.empty());
}

TEST_F(FrameLoopTest, TheFpsWindowCountsTheFramesOfTheLastWholeSecond) {
    g_World.currentRoom = 0;
    g_World.roomSpeed = 100;
    for (int i = 0; i < 150; ++i) Run_Frame();
    EXPECT_GE(Frame_Fps(), 98);
    EXPECT_LE(Frame_Fps(), 100);
}

TEST_F(FrameLoopTest, RoomCodesEndTheGameOrChangeTheRoom) {
    static std::vector<int32_t> rooms;
    static int ends, starts;
    rooms.clear();
    ends = starts = 0;
    FrameRoomHooks hooks;
    hooks.gotoRoom = [](int32_t room) { rooms.push_back(room); };
    hooks.gameEnd = [] { ++ends; };
    hooks.gameStart = [] { ++starts; };
    Frame_SetRoomHooks(hooks);
    g_World.currentRoom = 0;
    g_World.roomSpeed = 1000;
    g_World.pendingRoomCode = 3;
    Run_Frame();
    EXPECT_EQ(rooms, std::vector<int32_t>{3});
    EXPECT_EQ(g_World.pendingRoomCode, ROOM_CODE_NONE);
    EXPECT_FALSE(display.presents.back());  // a room change skips the present
    g_World.pendingRoomCode = ROOM_CODE_RESTART;
    Run_Frame();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(Frame_Running());
    g_World.pendingRoomCode = ROOM_CODE_ABORT;
    EXPECT_EQ(Run_Frame(), 60);
    EXPECT_FALSE(Frame_Running());
    const size_t presented = display.presents.size();
    Run_Frame();  // the running flag is clear: no step, no present
    EXPECT_EQ(display.presents.size(), presented);
}

TEST_F(FrameLoopTest, LoadingASavedGameClearsTheInputStateFirst) {
    static bool heldDuringLoad;
    heldDuringLoad = true;
    FrameRoomHooks hooks;
    hooks.loadQueued = [] { heldDuringLoad = IO_KeyDown(65); };
    Frame_SetRoomHooks(hooks);
    g_World.roomSpeed = 1000;
    IO_Update();  // the first take-over seeds the window side
    IO_WindowKeyDown(65, false);
    IO_Update();
    ASSERT_TRUE(IO_KeyDown(65));
    g_World.pendingRoomCode = ROOM_CODE_LOAD_GAME;
    Run_Frame();
    EXPECT_FALSE(heldDuringLoad);
}

// The load room code with no load hook installed reads the file game_load named (none here: the
// load says so) and leaves no room change pending.
TEST_F(FrameLoopTest, TheLoadRoomCodeLoadsTheNamedSaveThroughTheGame) {
    Frame_SetRoomHooks({});
    g_World.roomSpeed = 1000;
    g_World.pendingRoomCode = ROOM_CODE_LOAD_GAME;
    testing::internal::CaptureStdout();
    Run_Frame();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Game load failed, null filename passed"), std::string::npos) << out;
    EXPECT_EQ(g_World.pendingRoomCode, ROOM_CODE_NONE);
}

// A game asked to make way for another ends at the end of the frame (room code -400), and a
// frame whose draw events are switched off is not presented.
TEST_F(FrameLoopTest, AGameChangeEndsTheGameAndFramesWithoutDrawEventsAreNotPresented) {
    g_World.currentRoom = 0;
    g_World.roomSpeed = 1000;
    g_Run.drawEventsEnabled = false;
    Run_Frame();
    ASSERT_FALSE(display.presents.empty());
    EXPECT_FALSE(display.presents.back());
    g_Run.drawEventsEnabled = true;
    Run_Frame();
    EXPECT_TRUE(display.presents.back());
    EXPECT_TRUE(Frame_Running());
    Runner_RequestGameChange("next.win", "", "");
    Run_Frame();
    EXPECT_EQ(g_World.pendingRoomCode, ROOM_CODE_ABORT);
    EXPECT_FALSE(Frame_Running());
    Runner_GameChange();  // carries the request out
    EXPECT_FALSE(Runner_GameChangePending());
}

}  // namespace
