// alu.h - the mixer: turns the playing sources of the current context into one block of
// interleaved device frames and moves them on; the speaker panning set-up of a device.
#pragma once

#include <cstdint>

struct ALContext;
struct ALSource;
struct ALBuffer;
struct ALCdevice_struct;

// Channel kinds a speaker slot stands for.
enum ALChannelKind : int32_t {
    AL_CHANNEL_FRONT_LEFT = 0,
    AL_CHANNEL_FRONT_RIGHT = 1,
    AL_CHANNEL_FRONT_CENTRE = 2,
    AL_CHANNEL_LFE = 3,
    AL_CHANNEL_BACK_LEFT = 4,
    AL_CHANNEL_BACK_RIGHT = 5,
    AL_CHANNEL_BACK_CENTRE = 6,
    AL_CHANNEL_SIDE_LEFT = 7,
    AL_CHANNEL_SIDE_RIGHT = 8,
};

// One gain per speaker slot (0 beyond the slot count) and the doppler pitch factor.
struct ALuParams {
    float gains[9];
    float pitchFactor;
};

// Fills `frames` interleaved frames of the device format at `output` (silence without a current
// context), under the context lock.
void ALu_Mix(ALCdevice_struct* device, void* output, int32_t frames);
// Moves every playing source on by the frames of the update just mixed.
void ALu_Advance(ALCdevice_struct* device, int32_t frames);
// The device's speakers (slots, their kinds) from its format and the "layout" option, then its
// panning table: InitPanning does both; InitSpeakers leaves the table to MakePanning (a device
// that may never mix: the table is 512 positions of sines and cosines).
void ALu_InitPanning(ALCdevice_struct* device);
void ALu_InitSpeakers(ALCdevice_struct* device);
void ALu_MakePanning(ALCdevice_struct* device);
void ALu_SourceParams(const ALSource* source, const ALContext* context, const ALCdevice_struct* device, float gain,
                      ALuParams* out);
// The angle (radians) of panning-table position 0..511: 0 ahead, growing clockwise.
float ALu_LutAngle(int32_t position);
// Applies the speaker-angle option text to the speakers (angles in radians, kinds) and sorts
// them by angle.
void ALu_SpeakerLayout(const char* optionName, const char* optionText, float* angles, int32_t* kinds, int32_t count);
float ALu_StereoWeight(int32_t deviceChannels, int32_t inputChannel, int32_t slot);
void ALu_ApplyGains(int32_t sourceChannels, const float* scratch, int32_t deviceChannels, float* mix,
                    const float* previous, const float* next, int32_t rampLength, int32_t count);

// Samplers: `count` frames from the source's play position into `out` (the source is not
// changed); answer the frames produced.
int32_t ALu_SampleMono8(float* out, int32_t count, const ALBuffer* buffer, const ALSource* source,
                        const ALCdevice_struct* device);
int32_t ALu_SampleMono16(float* out, int32_t count, const ALBuffer* buffer, const ALSource* source,
                         const ALCdevice_struct* device);
int32_t ALu_SampleMonoFloat(float* out, int32_t count, const ALBuffer* buffer, const ALSource* source,
                            const ALCdevice_struct* device);
int32_t ALu_SampleStereo8(float* out, int32_t count, const ALBuffer* buffer, const ALSource* source,
                          const ALCdevice_struct* device);
int32_t ALu_SampleStereo16(float* out, int32_t count, const ALBuffer* buffer, const ALSource* source,
                           const ALCdevice_struct* device);
int32_t ALu_SampleStereoFloat(float* out, int32_t count, const ALBuffer* buffer, const ALSource* source,
                              const ALCdevice_struct* device);

// The clock reading at the end of the last update (0 before the first); the audio manager's
// first tick sets it when it is still 0.
int64_t ALu_GetLastMixTime();
void ALu_SetLastMixTime(int64_t microseconds);
