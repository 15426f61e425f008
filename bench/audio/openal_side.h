// openal_side.h - the yardstick of the audio mixing benchmark: OpenAL Soft's loopback device
// mixing the same voices. Kept in a unit of its own: its headers define names our sound
// interface uses.
#pragma once

#include <cstdint>

struct OpenALSoftMix;

// Null when the library or its loopback extension is missing.
OpenALSoftMix* OpenALSoft_Open(int32_t voices, const int16_t* samples, int32_t frames, int32_t sampleRate,
                               const float* positions, const float* pitches, int32_t outputRate);
// Mixes `frames` interleaved stereo float frames.
void OpenALSoft_Render(OpenALSoftMix* mix, float* out, int32_t frames);
void OpenALSoft_Close(OpenALSoftMix* mix);
