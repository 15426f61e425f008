// frame_seams.h - what the frame loop and the step ask of the subsystems not built yet: the
// display (pacing facts, frame begin and end, the room render), input, audio and the network
// pump. Each is one small interface; the headless versions here do nothing, and each subsystem
// installs its own when it lands.
#pragma once

#include <cstdint>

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
