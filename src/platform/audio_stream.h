// audio_stream.h - the platform's audio streams as the sound devices see them: an output stream
// whose callback asks for frames to play, and capture streams whose callback hands over what was
// recorded. The core includes only this header, never the platform library's.
#pragma once

#include <cstdint>

struct PlatformAudioOut;
struct PlatformAudioIn;

// The sample layout a stream actually runs with.
struct PlatformAudioSpec {
    int32_t frequency;
    int32_t channels;
    int32_t bitsPerSample;
    bool isFloat;
};

// Called on the platform's audio thread: fill `frames` interleaved frames at `out`.
using PlatformAudioOutCallback = void (*)(void* user, uint8_t* out, int32_t frames);
// Called on the platform's audio thread with `frames` recorded frames.
using PlatformAudioInCallback = void (*)(void* user, const uint8_t* data, int32_t frames);

// Opens the default output (32-bit float samples, the channel count and rate the system
// prefers), paused. Null with the reason in `error` when there is no usable output.
PlatformAudioOut* PlatformAudio_OpenOutput(PlatformAudioOutCallback callback, void* user, PlatformAudioSpec* obtained,
                                           const char** error);
// Starts or pauses the callbacks.
void PlatformAudio_RunOutput(PlatformAudioOut* stream, bool run);
// Stops the callbacks (waiting for one in progress) and closes the stream.
void PlatformAudio_CloseOutput(PlatformAudioOut* stream);

// The names of the capture endpoints, each ended by a zero byte, the list by an empty name,
// within `size` bytes; a name that does not fit ends the list (its index goes to `overflow`,
// else -1). Answers the number of names.
int32_t PlatformAudio_CaptureNames(char* block, int32_t size, int32_t* overflow);
// Opens the capture endpoint of that name as 32-bit float mono at `rate` (the stream converts),
// paused. Null with the reason in `error`.
PlatformAudioIn* PlatformAudio_OpenCapture(const char* name, int32_t rate, PlatformAudioInCallback callback,
                                           void* user, PlatformAudioSpec* obtained, const char** error);
// Starts the callbacks.
void PlatformAudio_RunCapture(PlatformAudioIn* stream);
void PlatformAudio_CloseCapture(PlatformAudioIn* stream);
