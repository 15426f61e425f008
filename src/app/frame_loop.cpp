// frame_loop.cpp - the frame pacing maths, CFrameTimer and Run_Frame.
#include "app/frame_loop.h"

#include <cmath>

#include "datafile/frame_seams.h"
#include "datafile/profiler.h"
#include "datafile/run_state.h"
#include "app/step.h"
#include "input/gamepad/gamepad.h"
#include "app/game_save.h"
#include "input/io_state.h"
#include "net/debugger/debug_state.h"
#include "room/room.h"
#include "runtime/instance/instance.h"
#include "runtime/support/timing.h"
#include "world/run_command.h"
#include "world/world_state.h"

namespace {

constexpr int32_t kDefaultRate = 60;
constexpr int32_t kPhaseRoomSpeedSync = 20;

uint64_t g_frameStart = 0;
uint64_t g_fpsWindowSecond = 0;
int32_t g_fpsCount = 0;
int32_t& g_fps = g_FrameCounters.fps;
int32_t g_targetRate = kDefaultRate;
int32_t g_swapInterval = 0;
int32_t& g_displayReset = g_FrameCounters.displayReset;
bool g_waitEnabled = true;
bool g_debuggerPause = false;
bool g_running = false;

IFrameDisplay& Display() {
    static IFrameDisplay headless;
    return g_FrameSeams.display ? *g_FrameSeams.display : headless;
}
IFrameInput& Input() {
    static IFrameInput headless;
    return g_FrameSeams.input ? *g_FrameSeams.input : headless;
}
IFrameAudio& Audio() {
    static IFrameAudio headless;
    return g_FrameSeams.audio ? *g_FrameSeams.audio : headless;
}

bool FrameLoopVersion2() { return Instance_Options().version2; }

// The frame rate and whether the vertical-sync rule may apply; a room speed of 0 or less is
// written back as 1.
int32_t TargetRate(bool updateTimer, bool* ruleMayApply) {
    *ruleMayApply = true;
    if (FrameLoopVersion2()) {
        if (updateTimer) g_FrameTimer.Update();
        if (g_FrameTimer.speed > 0) return int32_t(g_FrameTimer.GetFPS());
        *ruleMayApply = false;
        return kDefaultRate;
    }
    if (g_World.currentRoom < 0) return kDefaultRate;
    if (g_World.roomSpeed <= 0) {
        // The room itself keeps the corrected speed, so that room_speed reads it back.
        g_World.roomSpeed = 1;
        if (CRoom* room = Room_Current()) room->speed = 1;
    }
    return g_World.roomSpeed;
}

void CountFrame(uint64_t now) {
    const uint64_t second = now / 1000000;
    if (second != g_fpsWindowSecond) {
        g_fps = g_fpsCount;
        g_fpsCount = 0;
        g_fpsWindowSecond = second;
    }
    ++g_fpsCount;
}

void DisplayCountdown() {
    if (g_displayReset > 1) {
        Display().ResetCountdownStep();
        --g_displayReset;
    } else if (g_displayReset == 1) {
        Display().Reset();
        g_displayReset = 0;
    }
}

// Acts on the room code; false when the game ends.
bool ActOnRoomCode() {
    const int32_t code = g_World.pendingRoomCode;
    if (code == ROOM_CODE_NONE) return true;
    if (code == ROOM_CODE_END_GAME || code == ROOM_CODE_ABORT) {
        g_running = false;
        return false;
    }
    g_World.pendingRoomCode = ROOM_CODE_NONE;
    if (code == ROOM_CODE_RESTART) {
        if (g_FrameRoomHooks.gameEnd) g_FrameRoomHooks.gameEnd();
        // The new game hears of the pads still plugged in, as a game does at its start.
        Gamepad_PostDiscovered();
        // A restart the debugger asked for is done with: its breakpoints are written again, and
        // the new game may end as any game does.
        Debug_HandleRestart();
        Run_DebuggerRestartHandled();
        if (g_FrameRoomHooks.gameStart) g_FrameRoomHooks.gameStart();
    } else if (code == ROOM_CODE_LOAD_GAME) {
        IO_Clear();
        if (g_FrameRoomHooks.loadQueued) g_FrameRoomHooks.loadQueued();
        else Run_LoadGame();
    } else if (g_FrameRoomHooks.gotoRoom) {
        g_FrameRoomHooks.gotoRoom(code);
    } else {
        g_World.currentRoom = code;
    }
    return true;
}

}  // namespace


int64_t Frame_ComputeWait(int32_t rate, int64_t elapsed) {
    // Single precision on purpose: the pace matches the original timing to the microsecond.
    float wait = 1000000.0f / float(rate) - float(elapsed);
    if (wait < 0.0f) wait = 0.0f;
    const int64_t micros = int64_t(wait);
    return micros > 1000000 ? 1000000 : micros;
}

bool Frame_VSyncRule(double refreshRate, int32_t rate, bool vsync, int32_t* swapInterval) {
    if (rate <= 0 || refreshRate <= 0) return false;
    const double r = refreshRate / double(rate);
    double t = std::floor(r);
    double d = r - t;
    if (d > 1.0 - d) {
        d = 1.0 - d;
        t = std::ceil(r);
    }
    if (!(d < 0.1 && t < 5)) return false;
    *swapInterval = (t < 1 && vsync) ? 1 : int32_t(t);
    return true;
}

void Frame_Init() {
    g_frameStart = Timing_Time();
    g_fpsWindowSecond = g_frameStart / 1000000;
    g_fpsCount = 0;
    g_fps = 0;
    g_targetRate = kDefaultRate;
    g_swapInterval = 0;
    g_displayReset = 0;
    g_waitEnabled = true;
    g_debuggerPause = false;
    g_running = true;
    Step_Init();
}

void Frame_Shutdown() {
    g_running = false;
    g_FrameSeams = {};
    g_FrameRoomHooks = {};
    Step_Shutdown();
}

int32_t Run_Frame() {
    Profiler_BeginFrame();
    uint64_t now = Timing_Time();
    if (g_frameStart > now) g_frameStart = now;

    bool ruleMayApply = false;
    const int32_t rate = TargetRate(true, &ruleMayApply);
    g_targetRate = rate;
    int64_t elapsed = int64_t(now - g_frameStart) - int64_t(Profiler_LastOverhead());
    int64_t wait = (!FrameLoopVersion2() || g_FrameTimer.speed > 0) ? Frame_ComputeWait(rate, elapsed) : 0;

    if (g_waitEnabled) {
        IFrameDisplay& display = Display();
        if (display.TimingMethod() == 0 && !display.SwapIntervalForbidden()) {
            g_swapInterval = display.VSync() ? 1 : 0;
            int32_t interval;
            if (ruleMayApply && Frame_VSyncRule(display.RefreshRate(), rate, display.VSync(), &interval)) {
                wait = 0;
                g_swapInterval = interval;
            }
            display.SetSwapInterval(g_swapInterval);
        }
        Profiler_BeginMarker(PROFILER_KIND_PHASE, kPhaseRoomSpeedSync);
        if (wait > 0) Timing_Wait(wait);
        Profiler_EndMarker();
    }
    if (!g_running) {
        Profiler_EndFrame();
        return kDefaultRate;
    }

    g_frameStart = Timing_Time();
    CountFrame(g_frameStart);
    Audio().Update();
    // The remote debugger's service (at once without its server, which start-up never opens).
    Debug_Update();
    if (!g_debuggerPause) {
        DisplayCountdown();
        Display().FrameBegin();
        Profiler_BeginStep();
        Run_Step();
        Profiler_EndStep();
        Input().EndOfFrame();
        Display().FrameEnd(g_World.pendingRoomCode < 0 && g_Run.drawEventsEnabled);
        // A game asked to be swapped for another ends this one first.
        if (g_Run.gameChangePending) g_World.pendingRoomCode = ROOM_CODE_ABORT;
        if (!ActOnRoomCode()) {
            Profiler_EndFrame();
            return kDefaultRate;
        }
    }
    Profiler_EndFrame();
    return TargetRate(false, &ruleMayApply);
}

bool Frame_Running() { return g_running; }
int32_t Frame_SwapInterval() { return g_swapInterval; }
void Frame_SetWaitEnabled(bool on) { g_waitEnabled = on; }
void Frame_SetDebuggerPause(bool on) { g_debuggerPause = on; }
