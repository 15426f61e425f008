// sound_asset.cpp - the sound asset table, the kind flags, and preparing a sound's data for playing.
#include "audio/assets/sound_asset.h"

#include <cstring>
#include <memory>
#include <vector>

#include "audio/al.h"
#include "audio/assets/audio_group.h"
#include "audio/assets/sound_asset_table.h"

namespace {

// The record sits behind a pointer, so the address Audio_SoundAsset hands out holds until the slot
// is set again or the table is freed. An empty slot has neither record nor name.
struct SoundSlot {
    std::unique_ptr<CAudioSound> sound;
    std::unique_ptr<std::string> name;
};
std::vector<SoundSlot> g_sounds;

}  // namespace

// Kinds 1 to 100 set two flags, 102 and 103 one each. Any other kind, such as 0 or 101, sets none,
// and Prepare then treats the data as a WAVE image.
SoundKindFlags Audio_KindFlags(int32_t kind) {
    SoundKindFlags flags;
    if ((kind >= 1 && kind <= 100)) {
        flags.streamedFromFile = true;
        flags.compressedInMemory = true;
    } else if (kind == 102) {
        flags.compressedInMemory = true;
    } else if (kind == 103) {
        flags.decompressOnLoad = true;
    }
    return flags;
}

CAudioSound Audio_SoundFromEntry(const SoundEntry& entry) {
    CAudioSound sound;
    sound.fileName = entry.fileName ? entry.fileName : "";
    sound.gain = entry.gain;
    sound.pitch = 1.0f;
    sound.group = entry.group;
    sound.audioIndex = entry.audioIndex;
    sound.length = -1.0f;
    sound.channels = 1;
    sound.startPosition = 0.0f;
    const SoundKindFlags flags = Audio_KindFlags(entry.kind);
    sound.streamedFromFile = flags.streamedFromFile;
    sound.compressedInMemory = flags.compressedInMemory;
    sound.decompressOnLoad = flags.decompressOnLoad;
    return sound;
}

void SoundAssets_Reset(size_t count) {
    // Engine buffers are released through the old records, so this must come before the slots are
    // replaced.
    Audio_FreeSounds();
    g_sounds.resize(count);
}

void SoundAssets_Set(size_t index, const CAudioSound& sound, const char* name) {
    if (index >= g_sounds.size()) return;
    SoundSlot& slot = g_sounds[index];
    slot.sound = std::make_unique<CAudioSound>(sound);
    slot.name = name ? std::make_unique<std::string>(name) : nullptr;
}

int32_t Audio_SoundAssetCount() { return static_cast<int32_t>(g_sounds.size()); }

CAudioSound* Audio_SoundAsset(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= g_sounds.size()) return nullptr;
    return g_sounds[static_cast<size_t>(index)].sound.get();
}

const char* Audio_SoundName(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= g_sounds.size()) return nullptr;
    const std::string* name = g_sounds[static_cast<size_t>(index)].name.get();
    return name ? name->c_str() : nullptr;
}

int32_t Audio_FindByName(const char* name) {
    if (name == nullptr) return -1;
    // Walks from the end so that the last of several equal names wins: with "a", "b", "a" the
    // answer for "a" is 2. Testing before the decrement keeps the unsigned index from wrapping,
    // even on an empty table.
    for (size_t i = g_sounds.size(); i-- > 0;) {
        const std::string* own = g_sounds[i].name.get();
        if (own && *own == name) return static_cast<int32_t>(i);
    }
    return -1;
}

void CAudioSound::Prepare(int32_t groupId) {
    if (data == nullptr) return;
    // Without groups the sound joins group 0 and is prepared whatever `groupId` says.
    if (AudioGroup_Count() == 0) group = 0;
    else if (group != groupId) return;
    // Tested first because kinds 1 to 100 also set compressedInMemory, and would otherwise end up
    // in that branch.
    if (streamedFromFile) {
        // Found again on the next play: the game folder may have changed since.
        resolvedPath.clear();
    } else if (decompressOnLoad) {
        // DecompressOgg reads these two fields, not `data`, so they are set before the call.
        compressedData = data;
        compressedLength = dataLength;
        ReleaseBuffer();
        const int32_t buffer = DecompressOgg(this);
        if (buffer > 0) {
            // From here the engine buffer frees the decoded block when it is deleted, so nothing
            // else may free it.
            alBufferOwnData(buffer);
            engineBuffer = buffer;
        }
    } else if (compressedInMemory) {
        compressedData = data;
        compressedLength = dataLength;
    } else {
        ReleaseBuffer();
        // Drops errors left by earlier calls, which would otherwise make a good WAVE load look
        // failed.
        alGetError();
        const int32_t buffer = AL_LoadWavFromMemory(data, dataLength);
        if (alGetError() == AL_NO_ERROR && buffer > 0) engineBuffer = buffer;
    }
}

bool CAudioSound::ReleaseBuffer() {
    if (engineBuffer > 0 && alIsBuffer(engineBuffer)) {
        alDeleteBuffers(1, &engineBuffer);
        // Discards the error of a refused delete so it does not show up in a later check;
        // alIsBuffer tells whether the buffer is really gone.
        alGetError();
        if (alIsBuffer(engineBuffer)) return false;
    }
    engineBuffer = -1;
    return true;
}

void Audio_PrepareSounds() {
    AudioGroup_ListSounds();
    // Prepare(0) passes over sounds of other groups, whose data arrives with their group file.
    for (SoundSlot& slot : g_sounds)
        if (slot.sound) slot.sound->Prepare(0);
}

void Audio_FreeSounds() {
    for (SoundSlot& slot : g_sounds)
        if (slot.sound) slot.sound->ReleaseBuffer();
    g_sounds.clear();
}
