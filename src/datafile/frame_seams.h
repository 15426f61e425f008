// frame_seams.h - what the frame loop and the step ask of the subsystems: the display (pacing
// facts, frame begin and end, the room render), input, audio, the network update and the
// asynchronous pump; the room hooks; the frame timer and counters the subsystems read. Each is one
// small interface that its subsystem installs at start-up (the room render, input, audio, socket
// and request-list layers), so that the shell calls them without knowing them. The do-nothing
// versions here serve only where a seam is left empty, as in tests that drive the loop without a
// start-up; a start-up leaves none empty.
#pragma once

#include <cstdint>
#include "runtime/support/seam_registry.h"

class IFrameDisplay {
public:
    virtual ~IFrameDisplay() = default;
    virtual double RefreshRate() { return 0; }    // Hz, 0 when unknown
    virtual bool VSync() { return false; }
    virtual int32_t TimingMethod() { return 0; }  // 0: the frame loop may choose the swap interval
    virtual bool SwapIntervalForbidden() { return false; }
    virtual void SetSwapInterval(int32_t) {}
    virtual void ResetCountdownStep() {}
    virtual void Reset() {}
    virtual void FrameBegin() {}
    virtual void FrameEnd(bool present) { (void)present; }
    virtual void ResetGpuState() {}
    virtual void RenderRoom() {}
};

class IFrameInput {
public:
    virtual ~IFrameInput() = default;
    virtual void Update() {}
    virtual void KeyboardEvents() {}
    virtual void MouseEvents() {}
    virtual void EndOfFrame() {}
};

class IFrameAudio {
public:
    virtual ~IFrameAudio() = default;
    virtual void Update() {}
};

class IFrameNetwork {
public:
    virtual ~IFrameNetwork() = default;
    // The network update of the step.
    virtual void Update() {}
};

class IFrameAsync {
public:
    virtual ~IFrameAsync() = default;
    // The asynchronous event pump: completes the finished requests and raises their events.
    virtual void Pump() {}
};

struct FrameSeams {
    IFrameDisplay* display = nullptr;
    IFrameInput* input = nullptr;
    IFrameAudio* audio = nullptr;
    IFrameNetwork* network = nullptr;
    IFrameAsync* async = nullptr;
};
// Null members fall back to the headless versions.
void Frame_SetSeams(const FrameSeams& seams);
const FrameSeams& Frame_Seams();

// The frame's pace the subsystems read: the room-speed timer, the measured rate and the delayed
// display reset (the frame loop of the shell drives them).
class CFrameTimer {
public:
    int64_t accumulated = 0;  // microseconds
    int64_t lastStamp = 0;
    bool paused = false;
    double speed = 0;  // frames per second, 0 unset
    int64_t lastDelta = 0;

    double GetFPS() const;
    void SetFPS(double fps);
    void Reset() { SetFPS(speed); }
    void Update();
};
extern CFrameTimer g_FrameTimer;

struct FrameCounters {
    int32_t fps = 0;           // frames counted in the last whole second
    int32_t displayReset = 0;  // frames until the display resets
    int32_t step = 0;          // steps since the game (or the last room change that reset it) began
};
extern FrameCounters g_FrameCounters;
int32_t Frame_Fps();
int32_t Step_Counter();
void Step_SetCounter(int32_t value);
void Frame_SetDisplayResetCountdown(int32_t frames);
int32_t Frame_DisplayResetCountdown();

// What the frame loop does on a room code; the rooms and the game start/end install their own.
struct FrameRoomHooks {
    void (*gotoRoom)(int32_t room) = nullptr;  // null: the room index becomes current
    void (*gameEnd)() = nullptr;
    void (*gameStart)() = nullptr;
    void (*loadQueued)() = nullptr;
};
void Frame_SetRoomHooks(const FrameRoomHooks& hooks);

// The installed seams, read by the frame loop.
extern Seam<FrameSeams> g_FrameSeams;
extern Seam<FrameRoomHooks> g_FrameRoomHooks;
