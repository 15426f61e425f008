// openal_side.cpp - OpenAL Soft's loopback device mixing looping mono voices to stereo float.
#include "openal_side.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <vector>

// Mixes looping mono voices through OpenAL Soft with no audio output: nothing is mixed until the
// caller asks for frames. Opening builds the device, a current context, one buffer shared by all
// voices and a playing source per voice, and keeps the handles in this struct. Closing undoes that
// and also serves the failure paths of opening, so it accepts a partly built struct.
struct OpenALSoftMix {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALuint buffer = 0;
    std::vector<ALuint> sources;
    LPALCRENDERSAMPLESSOFT render = nullptr;
};

OpenALSoftMix* OpenALSoft_Open(int32_t voices, const int16_t* samples, int32_t frames, int32_t sampleRate,
                               const float* positions, const float* pitches, int32_t outputRate) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (open == nullptr || render == nullptr) return nullptr;
    OpenALSoftMix* mix = new OpenALSoftMix();
    mix->render = render;
    mix->device = open(nullptr);
    if (mix->device == nullptr) {
        delete mix;
        return nullptr;
    }
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, outputRate, ALC_MONO_SOURCES, voices, ALC_HRTF_SOFT, ALC_FALSE, 0};
    mix->context = alcCreateContext(mix->device, attributes);
    // If this fails, the buffer is still 0 and the source list empty, so Close makes no al call
    // without a current context.
    if (mix->context == nullptr || !alcMakeContextCurrent(mix->context)) {
        OpenALSoft_Close(mix);
        return nullptr;
    }
    alGenBuffers(1, &mix->buffer);
    // The size is in bytes, two per mono 16-bit sample: 44100 frames give 88200.
    alBufferData(mix->buffer, AL_FORMAT_MONO16, samples, frames * 2, sampleRate);
    mix->sources.resize(static_cast<size_t>(voices));
    alGenSources(voices, mix->sources.data());
    for (int32_t i = 0; i < voices; ++i) {
        const ALuint s = mix->sources[static_cast<size_t>(i)];
        alSourcei(s, AL_BUFFER, static_cast<ALint>(mix->buffer));
        alSourcei(s, AL_LOOPING, AL_TRUE);
        alSourcef(s, AL_PITCH, pitches[i]);
        alSource3f(s, AL_POSITION, positions[i * 3], positions[i * 3 + 1], positions[i * 3 + 2]);
        alSourcePlay(s);
    }
    // AL holds the first error until it is read, so this one check covers the buffer and every
    // source set up above.
    if (alGetError() != AL_NO_ERROR) {
        OpenALSoft_Close(mix);
        return nullptr;
    }
    return mix;
}

// Counts frames, not floats: 960 stereo frames fill 1920 floats of the output.
void OpenALSoft_Render(OpenALSoftMix* mix, float* out, int32_t frames) { mix->render(mix->device, out, frames); }

void OpenALSoft_Close(OpenALSoftMix* mix) {
    if (mix == nullptr) return;
    if (mix->context != nullptr) {
        // Sources go first because a buffer still attached to a source cannot be deleted. Both
        // need the context current, and the device can close only once its context is destroyed.
        if (!mix->sources.empty()) alDeleteSources(static_cast<ALsizei>(mix->sources.size()), mix->sources.data());
        if (mix->buffer != 0) alDeleteBuffers(1, &mix->buffer);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(mix->context);
    }
    if (mix->device != nullptr) alcCloseDevice(mix->device);
    delete mix;
}
