// al.h - the sound interface that the audio manager and the legacy sound layer call: one context
// with its listener, sources and buffers addressed by integer names, the last-error value, the
// play time stamp, the device and capture queries, and WAVE images turned into buffers.
#pragma once

#include <cstdint>

struct ALContext;
struct ALCdevice_struct;

// ----- Error codes -----
constexpr int32_t AL_NO_ERROR = 0;
constexpr int32_t AL_INVALID_NAME = 0xA001;
constexpr int32_t AL_INVALID_ENUM = 0xA002;
constexpr int32_t AL_INVALID_VALUE = 0xA003;
constexpr int32_t AL_INVALID_OPERATION = 0xA004;

// ----- Source and listener parameters -----
constexpr int32_t AL_NONE = 0;
constexpr int32_t AL_SOURCE_RELATIVE = 0x202;
constexpr int32_t AL_CONE_INNER_ANGLE = 0x1001;
constexpr int32_t AL_CONE_OUTER_ANGLE = 0x1002;
constexpr int32_t AL_PITCH = 0x1003;
constexpr int32_t AL_POSITION = 0x1004;
constexpr int32_t AL_DIRECTION = 0x1005;
constexpr int32_t AL_VELOCITY = 0x1006;
constexpr int32_t AL_LOOPING = 0x1007;
constexpr int32_t AL_BUFFER = 0x1009;
constexpr int32_t AL_GAIN = 0x100A;
constexpr int32_t AL_MIN_GAIN = 0x100D;
constexpr int32_t AL_MAX_GAIN = 0x100E;
constexpr int32_t AL_ORIENTATION = 0x100F;
constexpr int32_t AL_SOURCE_STATE = 0x1010;
constexpr int32_t AL_INITIAL = 0x1011;
constexpr int32_t AL_PLAYING = 0x1012;
constexpr int32_t AL_PAUSED = 0x1013;
constexpr int32_t AL_STOPPED = 0x1014;
constexpr int32_t AL_BUFFERS_QUEUED = 0x1015;
constexpr int32_t AL_BUFFERS_PROCESSED = 0x1016;
constexpr int32_t AL_REFERENCE_DISTANCE = 0x1020;
constexpr int32_t AL_ROLLOFF_FACTOR = 0x1021;
constexpr int32_t AL_CONE_OUTER_GAIN = 0x1022;
constexpr int32_t AL_MAX_DISTANCE = 0x1023;
constexpr int32_t AL_SEC_OFFSET = 0x1024;
constexpr int32_t AL_SAMPLE_OFFSET = 0x1025;
constexpr int32_t AL_BYTE_OFFSET = 0x1026;
constexpr int32_t AL_SOURCE_TYPE = 0x1027;
constexpr int32_t AL_UNDETERMINED = 0x1030;
constexpr int32_t AL_DOPPLER_FACTOR = 0xC000;
constexpr int32_t AL_DISTANCE_MODEL = 0xD000;
constexpr int32_t AL_INVERSE_DISTANCE = 0xD001;
constexpr int32_t AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr int32_t AL_LINEAR_DISTANCE = 0xD003;
constexpr int32_t AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr int32_t AL_EXPONENT_DISTANCE = 0xD005;
constexpr int32_t AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;
// Plays the source at its gain on every speaker, without panning or doppler.
constexpr int32_t AL_SOURCE_DIRECT = 0xE000;

// ----- Buffer queries -----
constexpr int32_t AL_FREQUENCY = 0x2001;
constexpr int32_t AL_BITS = 0x2002;
constexpr int32_t AL_CHANNELS = 0x2003;
constexpr int32_t AL_SIZE = 0x2004;

// ----- Formats -----
constexpr int32_t AL_FORMAT_MONO8 = 0x1100;
constexpr int32_t AL_FORMAT_MONO16 = 0x1101;
constexpr int32_t AL_FORMAT_STEREO8 = 0x1102;
constexpr int32_t AL_FORMAT_STEREO16 = 0x1103;
constexpr int32_t AL_FORMAT_QUAD8_LOKI = 0x10004;
constexpr int32_t AL_FORMAT_QUAD16_LOKI = 0x10005;
constexpr int32_t AL_FORMAT_MONO_FLOAT32 = 0x10010;
constexpr int32_t AL_FORMAT_STEREO_FLOAT32 = 0x10011;
constexpr int32_t AL_FORMAT_MONO_DOUBLE_EXT = 0x10012;
constexpr int32_t AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013;
constexpr int32_t AL_FORMAT_QUAD8 = 0x1204;
constexpr int32_t AL_FORMAT_QUAD16 = 0x1205;
constexpr int32_t AL_FORMAT_QUAD32 = 0x1206;
constexpr int32_t AL_FORMAT_51CHN8 = 0x120A;
constexpr int32_t AL_FORMAT_51CHN16 = 0x120B;
constexpr int32_t AL_FORMAT_51CHN32 = 0x120C;
constexpr int32_t AL_FORMAT_61CHN8 = 0x120D;
constexpr int32_t AL_FORMAT_61CHN16 = 0x120E;
constexpr int32_t AL_FORMAT_61CHN32 = 0x120F;
constexpr int32_t AL_FORMAT_71CHN8 = 0x1210;
constexpr int32_t AL_FORMAT_71CHN16 = 0x1211;
constexpr int32_t AL_FORMAT_71CHN32 = 0x1212;

// Channels and bytes per sample of a format (0 and 0 for an unknown one), and whether buffers
// accept it as data.
struct ALFormatInfo {
    int32_t channels;
    int32_t bytesPerSample;
    bool data;
};
ALFormatInfo AL_FormatInfo(int32_t format);

// ----- Device and capture parameters -----
constexpr int32_t ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr int32_t ALC_CAPTURE_SAMPLES = 0x312;
constexpr int32_t ALC_DEVICE_SPECIFIER = 0x1005;

// ----- The context -----
// Makes a context that plays on `device` (it does not become current by itself).
ALContext* AL_CreateContext(ALCdevice_struct* device);
void AL_DestroyContext(ALContext* context);
// The current context (null: every entry point below does nothing).
void AL_SetCurrentContext(ALContext* context);
ALContext* AL_GetCurrentContext();

// The play time stamp (microseconds) that alSourcePlay copies into the source it starts.
void AL_SetPlayTimeStamp(int64_t microseconds);

int32_t alGetError();
// Stores `code` as the last error (the layers above use it for their own failures too).
void AL_SetError(int32_t code);

// ----- Sources -----
void alGenSources(int32_t n, int32_t* names);
void alDeleteSources(int32_t n, const int32_t* names);
void alSourcePlay(int32_t name);
void alSourcePause(int32_t name);
void alSourceStop(int32_t name);
void alSourceQueueBuffers(int32_t name, int32_t n, const int32_t* buffers);
void alSourceUnqueueBuffers(int32_t name, int32_t n, int32_t* buffers);
void alSourcef(int32_t name, int32_t param, float value);
void alSource3f(int32_t name, int32_t param, float x, float y, float z);
void alSourcei(int32_t name, int32_t param, int32_t value);
void alGetSourcef(int32_t name, int32_t param, float* out);
void alGetSourcei(int32_t name, int32_t param, int32_t* out);
void alDistanceModel(int32_t model);
void alSourceListenerMask(int32_t name, uint32_t mask);
void alPlayMask(uint32_t mask);
// Sets the play mask and plays the source in one step under the context's lock, so that no other
// thread's mask comes in between.
void alSourcePlayWithMask(int32_t name, uint32_t mask);

// ----- Listener -----
void alListener3f(int32_t param, float x, float y, float z);
void alListenerf(int32_t param, float value);
void alListenerfv(int32_t param, const float* values);

// ----- Buffers -----
void alGenBuffers(int32_t n, int32_t* names);
void alDeleteBuffers(int32_t n, const int32_t* names);
// The buffer keeps `data` (no copy); the caller keeps it valid unless it hands it over with
// alBufferOwnData.
void alBufferData(int32_t name, int32_t format, const void* data, int32_t size, int32_t frequency);
void alGetBufferi(int32_t name, int32_t param, int32_t* out);
bool alIsBuffer(int32_t name);
void alBufferLabel(int32_t name, const char* text);
// Null for name 0 or an unknown buffer.
const char* AL_BufferLabel(int32_t name);
// The buffer frees its sample data (through the memory manager) when it is deleted.
void alBufferOwnData(int32_t name);

// ----- Devices and capture -----
ALCdevice_struct* alcCaptureOpenDevice(const char* name);
bool alcCaptureCloseDevice(ALCdevice_struct* device);
void alcCaptureStart(ALCdevice_struct* device);
void alcCaptureStop(ALCdevice_struct* device);
void alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t samples);
void alcGetIntegerv(ALCdevice_struct* device, int32_t param, int32_t size, int32_t* out);
const char* alcGetString(ALCdevice_struct* device, int32_t param);
bool alcCloseDevice(ALCdevice_struct* device);

// ----- WAVE images -----
// A new buffer pointing into the RIFF WAVE image (8- or 16-bit PCM, mono or stereo), or 0.
int32_t AL_LoadWavFromMemory(const void* data, int32_t length);
int32_t AL_CreateBufferPCM(const void* data, int32_t size, int32_t channels, int32_t bits, int32_t frequency);
