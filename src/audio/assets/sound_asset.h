// sound_asset.h - the sound record shared by assets, buffer sounds, play queues and streams; the
// sound asset table read from the data file (SOND, AUDO) and its look-ups; preparing a sound's
// data for playing (WAVE images and Ogg Vorbis decoded into engine buffers).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct CAudioVoice;

// What a sound asset's kind number asks for.
struct SoundKindFlags {
    bool streamedFromFile = false;
    bool compressedInMemory = false;
    bool decompressOnLoad = false;
};
SoundKindFlags Audio_KindFlags(int32_t kind);

// A sound's gain is set by the main thread (directly or by a fade) while a sync group's thread
// mixes the sound with it: both sides go through these.
inline void Audio_StoreGain(float* gain, float value) { std::atomic_ref<float>(*gain).store(value, std::memory_order_relaxed); }
inline float Audio_LoadGain(const float& gain) {
    return std::atomic_ref<float>(const_cast<float&>(gain)).load(std::memory_order_relaxed);
}

struct CAudioSound {
    std::string fileName;           // the asset's file name; for a stream its file path
    float gain = 1.0f;
    float pitch = 1.0f;
    // The sound's bytes inside the data file or its group file (a WAVE image or an Ogg Vorbis
    // stream) and their count; null when the sound has none. Set only after the entry was found
    // to lie wholly inside its file.
    const uint8_t* data = nullptr;
    int32_t dataLength = 0;
    int32_t bufferIndex = 0;        // buffer sounds: the script buffer the data lives in
    int32_t audioIndex = 0;         // index into the AUDO offset table
    int32_t engineBuffer = -1;          // engine buffer of the decoded sound; -1 or 0: none
    float fadeStartGain = 0.0f;
    float fadeTargetGain = 0.0f;
    uint64_t fadeStartTime = 0;     // microseconds
    uint64_t fadeEndTime = 0;       // microseconds; 0: no fade
    bool streamedFromFile = false;
    bool compressedInMemory = false;
    bool decompressOnLoad = false;
    bool destroyed = false;         // streams only
    const uint8_t* compressedData = nullptr;
    int32_t compressedLength = 0;
    std::string resolvedPath;       // full path of the sound's file once found; empty until then
    float length = 0.0f;            // seconds; -1 or 0: not yet known
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t totalSamples = 0;
    float startPosition = 0.0f;     // seconds
    int32_t group = 0;              // audio group id; 0 is the default group
    int32_t queueFormat = 0;        // play queues: 1 unsigned 8-bit, 4 signed 16-bit
    int32_t queueChannels = 0;      // play queues: 0 mono, 1 stereo, 2 3-D
    CAudioVoice* queueVoice = nullptr;
    bool isPlayQueue = false;

    // A streamed sound has no engine buffer: it plays through the Ogg streaming layer.
    bool Streamed() const { return streamedFromFile || compressedInMemory; }
    bool HasBuffer() const { return engineBuffer > 0; }

    // Makes the engine buffer (or notes the compressed bytes) for a sound of `groupId`; sounds of
    // other groups are left alone. A sound whose data fails to decode keeps no engine buffer.
    void Prepare(int32_t groupId);
    // Deletes the engine buffer (none afterwards) and answers true; false, keeping the buffer, while
    // a source of the engine still holds it.
    bool ReleaseBuffer();
};

// One SOND entry as the data file holds it (texts already resolved).
struct SoundEntry {
    const char* name = nullptr;
    int32_t kind = 0;
    const char* fileName = nullptr;
    float gain = 1.0f;
    int32_t group = 0;
    int32_t audioIndex = 0;
};
// A record made from a SOND entry: pitch 1, length -1 (not known), the kind's flags.
CAudioSound Audio_SoundFromEntry(const SoundEntry& entry);

// ----- The sound asset table -----
int32_t Audio_SoundAssetCount();
// The asset's record, or null for an empty slot or an index outside the table.
CAudioSound* Audio_SoundAsset(int32_t index);
// The asset's name, or null.
const char* Audio_SoundName(int32_t index);
// The index of the last asset named exactly `name`, or -1.
int32_t Audio_FindByName(const char* name);

// Decodes the sound's Ogg Vorbis bytes (compressedData) into a new engine buffer that owns the
// samples; 0 on failure (the reason is logged).
int32_t DecompressOgg(CAudioSound* sound);

// Prepares every asset (group 0 and the groups' sound lists); the sounds step of start-up, run
// when the audio manager is in use and audio is not disabled (the caller tests both).
void Audio_PrepareSounds();
// Frees every asset record, its engine buffer and name (audio shutdown).
void Audio_FreeSounds();
