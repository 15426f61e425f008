// alc_device.cpp - the null device's real-time thread, the manual device, the platform output
// device, the device format of an output stream, and the output start-up with its fallback.
#include <cstdlib>

#include "datafile/command_line.h"
#include "audio/al_types.h"
#include "audio/alc_device.h"
#include "audio/alu.h"
#include "platform/audio_stream.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"
#include "runtime/support/timing.h"

namespace {

bool g_started = false;
ALCdevice_struct* g_outputDevice = nullptr;
ALContext* g_outputContext = nullptr;

// Keeps the sources moving at real-time speed: mixes whole updates as their time comes.
uint32_t NullDeviceThread(CThread* thread) {
    ALCdevice_null* device = static_cast<ALCdevice_null*>(thread->Argument());
    const ALFormatInfo info = AL_FormatInfo(device->format);
    const size_t blockBytes = static_cast<size_t>(info.bytesPerSample * info.channels) *
                              static_cast<size_t>(device->updateSize > 0 ? device->updateSize : 1);
    device->outputBlock = static_cast<uint8_t*>(MemoryManager::Alloc(blockBytes, __FILE__, __LINE__, true));
    if (device->outputBlock == nullptr || device->frequency <= 0 || device->updateSize <= 0) return 1;
    const uint64_t frequency = static_cast<uint64_t>(device->frequency);
    const uint64_t update = static_cast<uint64_t>(device->updateSize);
    uint64_t base = Timing_Time();
    while (!thread->StopRequested()) {
        const uint64_t now = Timing_Time();
        uint64_t due = now > base ? (now - base) * frequency / 1000000u : 0;
        if (due < update) {
            thread->WaitForStop(1);
            continue;
        }
        while (due >= update && !thread->StopRequested()) {
            ALu_Mix(device, device->outputBlock, device->updateSize);
            ALu_Advance(device, device->updateSize);
            base += update * 1000000u / frequency;
            due -= update;
        }
    }
    return 0;
}

void PlatformOutputCallback(void* user, uint8_t* out, int32_t frames) {
    ALCdevice_platform* device = static_cast<ALCdevice_platform*>(user);
    ALu_Mix(device, out, frames);
    ALu_Advance(device, frames);
}

// Runs one start-up step and tells whether it left an error behind (clearing it).
bool StepFailed() { return alGetError() != AL_NO_ERROR; }

// A run that ends through exit() (a headless run's end, a fatal error) destroys its statics while
// the output may still be mixing on its own thread: the mixing stops first. The device and its
// context stay allocated; the process is ending.
void StopMixingAtExit() {
    if (g_started && g_outputDevice) g_outputDevice->StopMixer();
}

}  // namespace

// ----- Null device -----

ALCdevice_null::~ALCdevice_null() {
    thread.RequestStop();
    thread.Join();
    MemoryManager::Free(outputBlock);
}

void ALCdevice_null::StartMixer() { mixerAsked = true; }

void ALCdevice_null::SourceStarted() {
    if (!mixerAsked || mixerMade) return;
    mixerMade = true;
    // The thread is the table's only reader, and it starts after this.
    ALu_MakePanning(this);
    thread.Start(NullDeviceThread, this, "ALCdevice_null thread", THREAD_PRIORITY_NORMAL);
}

void ALCdevice_null::StopMixer() {
    mixerAsked = false;
    thread.RequestStop();
    thread.Join();
}

// ----- Manual device -----

ALCdevice_manual::ALCdevice_manual(int32_t deviceFormat, int32_t deviceFrequency) {
    format = deviceFormat;
    frequency = deviceFrequency;
    ALu_InitPanning(this);
}

void ALCdevice_manual::Render(void* output, int32_t frames) {
    ALu_Mix(this, output, frames);
    ALu_Advance(this, frames);
}

// ----- Platform output -----

ALCdevice_platform::~ALCdevice_platform() { PlatformAudio_CloseOutput(stream); }

void ALCdevice_platform::OpenPlayback(const char* /*name*/) {
    PlatformAudioSpec spec{};
    stream = PlatformAudio_OpenOutput(PlatformOutputCallback, this, &spec, nullptr);
    if (stream == nullptr) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    frequency = spec.frequency;
    slotCount = spec.channels;
    format = ALC_DeviceFormatFor(spec.isFloat, spec.bitsPerSample, spec.channels);
}

void ALCdevice_platform::Stop() {}
void ALCdevice_platform::Start() {
    if (stream == nullptr) AL_SetError(AL_INVALID_VALUE);
}
void ALCdevice_platform::StartMixer() { PlatformAudio_RunOutput(stream, true); }
void ALCdevice_platform::StopMixer() { PlatformAudio_RunOutput(stream, false); }

int32_t ALC_DeviceFormatFor(bool isFloat, int32_t bitsPerSample, int32_t channels) {
    struct Row {
        int32_t stereo, quad, five1, six1, seven1, other;
    };
    static const Row kFloat = {AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_QUAD32, AL_FORMAT_51CHN32,
                               AL_FORMAT_61CHN32, AL_FORMAT_71CHN32, AL_FORMAT_MONO_FLOAT32};
    static const Row k16 = {AL_FORMAT_STEREO16, AL_FORMAT_QUAD16, AL_FORMAT_51CHN16,
                            AL_FORMAT_61CHN16, AL_FORMAT_71CHN16, AL_FORMAT_MONO16};
    static const Row k8 = {AL_FORMAT_STEREO8, AL_FORMAT_QUAD8, AL_FORMAT_51CHN8,
                           AL_FORMAT_61CHN8, AL_FORMAT_71CHN8, AL_FORMAT_MONO8};
    if (!isFloat && bitsPerSample != 16 && bitsPerSample != 8) return AL_FORMAT_STEREO_FLOAT32;
    const Row& row = isFloat ? kFloat : bitsPerSample == 16 ? k16 : k8;
    switch (channels) {
        case 2: return row.stereo;
        case 4: return row.quad;
        case 6: return row.five1;
        case 7: return row.six1;
        case 8: return row.seven1;
        default: return row.other;
    }
}

// ----- Start-up and shutdown -----

namespace {

// The system's output device, or null when it cannot be opened and started.
ALCdevice_struct* OpenPlatformOutput() {
    alGetError();
    ALCdevice_platform* device = new ALCdevice_platform();
    device->OpenPlayback(nullptr);
    bool failed = StepFailed();
    if (!failed) {
        ALu_InitPanning(device);
        failed = StepFailed();
    }
    if (!failed) {
        device->Start();
        failed = StepFailed();
    }
    if (!failed) {
        device->StartMixer();
        failed = StepFailed();
    }
    if (!failed) return device;
    delete device;
    DebugConsole->Output("Could not initialize audio output device.  Falling back to use dummy output.\n");
    return nullptr;
}

}  // namespace

ALCdevice_struct* ALC_OpenOutput() {
    // A -headless run has no listener: it mixes on the dummy output in real time, as a machine
    // without a sound device does, instead of starting the system's sound layer (SDL and its
    // sound-server libraries were most of such a start).
    if (!g_RunnerOptions.headless) {
        if (ALCdevice_struct* device = OpenPlatformOutput()) return device;
    }
    ALCdevice_null* fallback = new ALCdevice_null();
    fallback->OpenPlayback(nullptr);
    // The table waits for the first source played (a headless run that plays none mixes nothing).
    ALu_InitSpeakers(fallback);
    fallback->Start();
    fallback->StartMixer();
    return fallback;
}

bool OpenAL_Init() {
    if (g_started) return false;
    ALCdevice_struct* device = ALC_OpenOutput();
    if (device == nullptr) return false;
    g_outputDevice = device;
    g_outputContext = AL_CreateContext(device);
    AL_SetCurrentContext(g_outputContext);
    g_started = true;
    static const bool stopAtExit = std::atexit(StopMixingAtExit) == 0;
    (void)stopAtExit;
    return true;
}

bool OpenAL_Shutdown() {
    if (!g_started) return false;
    AL_SetCurrentContext(nullptr);
    alcCloseDevice(g_outputDevice);
    AL_DestroyContext(g_outputContext);
    g_outputDevice = nullptr;
    g_outputContext = nullptr;
    g_started = false;
    return true;
}

bool alcCloseDevice(ALCdevice_struct* device) {
    if (device == nullptr) return false;
    device->StopMixer();
    device->Stop();
    delete device;
    return true;
}
