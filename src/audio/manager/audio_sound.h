// audio_sound.h - the sound record the manager plays (asset, buffer sound, play queue or stream)
// and the questions it asks of the asset side: whether a sound's group is loaded, the per-tick
// group step. The asset readers fill the tables; until they install their hooks every group
// counts as loaded.
#pragma once

#include <cstdint>

struct CAudioVoice;

struct CAudioSound {
    char* fileName = nullptr;
    float gain = 1.0f;
    float pitch = 1.0f;
    const uint8_t* data = nullptr;
    int32_t bufferIndex = 0;
    int32_t audioIndex = 0;
    int32_t engineBuffer = -1;
    float fadeStartGain = 0.0f;
    float fadeTargetGain = 0.0f;
    uint64_t fadeStartTime = 0;
    uint64_t fadeEndTime = 0;
    bool streamedFromFile = false;
    bool compressedInMemory = false;
    bool decompressOnLoad = false;
    bool destroyed = false;
    const uint8_t* compressedData = nullptr;
    int32_t compressedLength = 0;
    char* resolvedPath = nullptr;
    float length = 0.0f;
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t totalSamples = 0;
    float startPosition = 0.0f;
    int32_t group = 0;
    int32_t queueFormat = 0;
    int32_t queueChannels = 0;
    CAudioVoice* queueVoice = nullptr;
    bool isPlayQueue = false;

    // Decoded while it plays (from its own file or from compressed bytes in memory).
    bool Streamed() const { return streamedFromFile || compressedInMemory; }
};

// What the manager asks of the asset and group side.
struct AudioAssetHooks {
    // Null: every group counts as loaded.
    bool (*groupLoaded)(int32_t group) = nullptr;
    // The group step at the start of every tick (finished loads, pending unloads).
    void (*groupTick)() = nullptr;
    // Frees the groups at shutdown.
    void (*groupFree)() = nullptr;
};
void Audio_SetAssetHooks(const AudioAssetHooks& hooks);
