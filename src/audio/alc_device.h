// alc_device.h - the devices under the sound interface: the base record the mixer reads, the
// silent null device with its own thread, the platform output device whose callback mixes, a
// manual device that mixes on demand (tests, benchmarks, offline rendering), the capture device
// with its ring buffer, and the output start-up and shutdown.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/support/mutex.h"
#include "runtime/support/thread.h"

struct PlatformAudioOut;
struct PlatformAudioIn;

struct ALCdevice_struct {
    ALCdevice_struct() = default;
    virtual ~ALCdevice_struct() = default;
    ALCdevice_struct(const ALCdevice_struct&) = delete;
    ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

    int32_t format = 0x1103;
    int32_t frequency = 48000;
    int32_t updateSize = 1600;
    uint32_t listenerMask = 1;
    int32_t slotCount = 2;
    int32_t slotKinds[9] = {};
    float panning[512][9] = {};
    // The sorted speakers the table is made from, while it waits (ALu_InitSpeakers).
    bool panningPending = false;
    int32_t panningSpeakers = 0;
    float panningAngles[8] = {};
    int32_t panningKinds[8] = {};

    virtual void OpenPlayback(const char* /*name*/) {}
    virtual void Stop() {}
    virtual void Start() {}
    virtual void StartMixer() {}
    virtual void StopMixer() {}
    // A source of a context on this device starts playing (called under the context's lock).
    virtual void SourceStarted() {}
    virtual void OpenCapture(int32_t /*rate*/, int32_t /*bufferSize*/) {}
    virtual void CloseCapture() {}
    virtual void StartCapture() {}
    virtual void StopCapture() {}
    virtual void CaptureSamples(void* /*buffer*/, int32_t /*samples*/) {}
    virtual int32_t AvailableSamples() { return 0; }
};

// Mixes and advances at real-time speed on its own thread; the mixed blocks go nowhere. Until a
// source first plays there is nothing to mix or advance: the thread is made then (a headless run
// that plays no sound makes none).
struct ALCdevice_null : ALCdevice_struct {
    ~ALCdevice_null() override;
    void StartMixer() override;
    void StopMixer() override;
    void SourceStarted() override;

    CThread thread;
    uint8_t* outputBlock = nullptr;
    bool mixerAsked = false;
    bool mixerMade = false;
};

// Mixes only when asked: Render mixes and advances `frames` frames into `output`.
struct ALCdevice_manual : ALCdevice_struct {
    ALCdevice_manual(int32_t format, int32_t frequency);
    void Render(void* output, int32_t frames);
};

// The platform's output stream; its callback mixes and advances as many frames as it asks for.
// Failures set AL_INVALID_VALUE (the start-up then falls back to the null device).
struct ALCdevice_platform : ALCdevice_struct {
    ~ALCdevice_platform() override;
    void OpenPlayback(const char* name) override;
    void Stop() override;
    void Start() override;
    void StartMixer() override;
    void StopMixer() override;

    PlatformAudioOut* stream = nullptr;
};

// Frames of `frameBytes` bytes in a circle of `size` bytes, one lock; holds at most size - 1
// bytes, and only whole frames: a frame is never split, so what is read stays aligned however
// full the ring was.
class RingBuffer {
public:
    explicit RingBuffer(int32_t size, int32_t frameBytes = 1);
    ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;
    // Stores the whole frames of `n` bytes that fit, dropping the rest; answers the bytes stored.
    int32_t Write(const void* data, int32_t n);
    // Takes the whole frames of up to `n` bytes that are there; answers the bytes taken.
    int32_t Read(void* out, int32_t n);
    int32_t Count();

private:
    // `n` bytes cut down to whole frames.
    int32_t WholeFrames(int32_t n) const { return n - n % m_frameBytes; }

    CMutex m_lock{"JXRingBufferMutex"};
    uint8_t* m_data = nullptr;
    int32_t m_size = 0;
    int32_t m_frameBytes = 1;
    int32_t m_read = 0;
    int32_t m_write = 0;
};

// A capture endpoint: captured audio is turned into 16-bit mono at 16000 Hz in the ring buffer;
// silence is stored while capture is not started.
struct ALCdevice_capture : ALCdevice_struct {
    static constexpr int32_t kScratchSamples = 2048;
    ~ALCdevice_capture() override;
    void OpenCapture(int32_t rate, int32_t bufferSize) override;
    void CloseCapture() override;
    void StartCapture() override { capturing.store(true); }
    void StopCapture() override { capturing.store(false); }
    void CaptureSamples(void* buffer, int32_t samples) override;
    int32_t AvailableSamples() override;
    // The recording side: one packet of captured frames in the device's own format.
    void ReceivePacket(const uint8_t* data, int32_t frames);

    char* endpointName = nullptr;
    PlatformAudioIn* stream = nullptr;
    RingBuffer* ring = nullptr;
    int32_t captureRate = 16000;
    int32_t captureChannels = 1;
    int32_t captureBits = 32;
    std::atomic<bool> capturing{false};
    float floatScratch[kScratchSamples] = {};
    int16_t shortScratch[kScratchSamples] = {};
};

// Converts `frames` captured frames (channels, bits: 16-bit integer or 32-bit float) at `rate`
// into 16-bit mono at 16000 Hz; answers the samples written (at most `capacity`), or -1 for a
// layout it cannot convert.
int32_t ALC_ConvertCapture(const uint8_t* data, int32_t frames, int32_t channels, int32_t bits, int32_t rate,
                           int16_t* out, int32_t capacity);

// The device format for an output stream's sample layout (the float column for float samples).
int32_t ALC_DeviceFormatFor(bool isFloat, int32_t bitsPerSample, int32_t channels);

// Opens the platform output, falling back to the null device; never null.
ALCdevice_struct* ALC_OpenOutput();
// Makes the output device and the current context; false when already started.
bool OpenAL_Init();
// Clears the current context, closes the device and frees the context; false when not started.
bool OpenAL_Shutdown();
