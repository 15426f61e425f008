// buffer_sound.cpp - buffer sounds: PCM data in a script buffer played as a sound. The engine
// buffer reads the script buffer's memory in place; when that memory moves (a resize) the sound
// follows it, and when it goes (the buffer is deleted, or a resize cuts the sound's range off)
// the engine buffer gets its own copy first, so the mixer never reads freed memory.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/al.h"
#include "audio/buffers/audio_buffers.h"
#include "audio/buffers/audio_buffers_internal.h"
#include "audio/manager/audio_manager.h"
#include "data/buffer/buffer_table.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"

namespace {

constexpr int32_t kBufferMinRate = 1000;
constexpr int32_t kBufferMaxRate = 48000;
constexpr int32_t kTableGrowth = 16;

// What a buffer sound made here knows of the script buffer behind it, by slot. `record` tells
// whether the slot still holds the sound this entry was made for.
struct Backing {
    const CAudioSound* record = nullptr;
    IBuffer* owner = nullptr;  // the buffer whose use count the sound holds; null once deleted
    bool following = false;    // the engine buffer reads the owner's memory
    int32_t offset = 0;
    int32_t length = 0;
    int32_t format = 0;
    int32_t rate = 0;
};
std::vector<Backing> g_backings;

Backing* BackingOf(size_t slot) {
    if (slot >= g_backings.size() || slot >= g_Audio.bufferSounds.size()) return nullptr;
    Backing& backing = g_backings[slot];
    return (backing.record && backing.record == g_Audio.bufferSounds[slot]) ? &backing : nullptr;
}

int32_t FormatOf(int32_t dataType, int32_t channels) {
    const bool stereo = channels == 1;
    if (dataType == eBuffer_U8) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

// The first empty slot, else the table grows by a block and the slot is the old length.
size_t TakeSlot() {
    std::vector<CAudioSound*>& table = g_Audio.bufferSounds;
    for (size_t i = 0; i < table.size(); ++i)
        if (!table[i]) return i;
    const size_t slot = table.size();
    table.resize(slot + kTableGrowth, nullptr);
    return slot;
}

void DropRecord(size_t slot) {
    delete g_Audio.bufferSounds[slot];
    g_Audio.bufferSounds[slot] = nullptr;
    if (slot < g_backings.size()) g_backings[slot] = Backing();
}

void ShowError(const char* text) { Error_Show(text, false); }

// Gives the engine buffer its own copy of the sound's bytes from `source`; it frees the copy
// when it is deleted.
void CopyIntoEngine(int32_t engineBuffer, const Backing& backing, const uint8_t* source) {
    if (!alIsBuffer(engineBuffer)) return;
    auto* copy = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(backing.length), false));
    if (!copy) return;
    std::memcpy(copy, source, static_cast<size_t>(backing.length));
    alBufferData(engineBuffer, backing.format, copy, backing.length, backing.rate);
    alBufferOwnData(engineBuffer);
}

// The engine buffer stops reading the script buffer: from now on it plays its own copy.
void StopFollowing(int32_t engineBuffer, Backing* backing, const uint8_t* ownerData) {
    if (!backing->following) return;
    backing->following = false;
    CopyIntoEngine(engineBuffer, *backing, ownerData + backing->offset);
}

void StopVoicesOf(int32_t soundId) {
    for (CAudioVoice* voice : g_Audio.voices)
        if (voice && voice->soundId == soundId) Audio_StopVoice(voice, true);
}

void ReleaseUseCount(IBuffer* buffer) {
    if (!buffer) return;
    if (--buffer->m_useCount < 0) MainConsole->Output("Decrementing buffer ref count to less than zero\n");
}

}  // namespace

void BufferSounds_OnMemoryMove(IBuffer* buffer, const uint8_t* oldData, int32_t oldSize) {
    for (size_t slot = 0; slot < g_backings.size(); ++slot) {
        Backing* backing = BackingOf(slot);
        if (!backing || backing->owner != buffer) continue;
        const int32_t engineBuffer = g_Audio.bufferSounds[slot]->engineBuffer;
        const bool going = buffer->m_data == nullptr;
        if (going) backing->owner = nullptr;
        // While followed, the sound's range lies inside the buffer's memory (checked when the
        // sound was made and at every move since).
        if (!backing->following || int64_t(backing->offset) + backing->length > oldSize) continue;
        const bool fits = !going && int64_t(backing->offset) + backing->length <= buffer->m_size;
        if (fits) {
            if (alIsBuffer(engineBuffer))
                alBufferData(engineBuffer, backing->format, buffer->m_data + backing->offset, backing->length,
                             backing->rate);
        } else {
            StopFollowing(engineBuffer, backing, oldData);
        }
    }
}

void BufferSounds_ReleaseAll() {
    for (size_t slot = 0; slot < g_backings.size(); ++slot)
        if (Backing* backing = BackingOf(slot)) ReleaseUseCount(backing->owner);
    g_backings.clear();
}

int32_t Audio_CreateBufferSound(int32_t bufferIndex, int32_t dataType, int32_t sampleRate, int32_t offset,
                                int32_t length, int32_t channels) {
    char text[256];
    if (dataType != eBuffer_U8 && dataType != eBuffer_S16) {
        ShowError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer) {
        MainConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferIndex);
        return -1;
    }
    if (buffer->m_used <= 0) {
        MainConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferIndex);
        return -1;
    }
    const int32_t rate = std::clamp(sampleRate, kBufferMinRate, kBufferMaxRate);
    if (channels < 0 || channels > 2) {
        ShowError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    if (offset < 0) offset = 0;
    if (int64_t(offset) + length > buffer->m_used) {
        std::snprintf(text, sizeof text,
                      "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                      offset, length);
        ShowError(text);
        return -1;
    }
    if (length == 0) length = buffer->m_used - offset;

    const size_t slot = TakeSlot();
    auto* sound = new CAudioSound();
    g_Audio.bufferSounds[slot] = sound;
    int32_t engineBuffer = 0;
    alGenBuffers(1, &engineBuffer);
    if (Audio_CheckALError("Audio_CreateBufferSound(1)") != 0) {
        DropRecord(slot);
        return -1;
    }
    const int32_t format = FormatOf(dataType, channels);
    alBufferData(engineBuffer, format, buffer->m_data + offset, length, rate);
    if (Audio_CheckALError("Audio_CreateBufferSound(2)") != 0) {
        if (alIsBuffer(engineBuffer)) alDeleteBuffers(1, &engineBuffer);
        DropRecord(slot);
        ShowError("audio_create_buffer_sound: can't create buffer from this data - please check the parameters");
        return -1;
    }
    const int32_t soundChannels = channels == 1 ? 2 : 1;
    const int32_t bytesPerSample = dataType == eBuffer_U8 ? 1 : 2;
    sound->engineBuffer = engineBuffer;
    sound->channels = soundChannels;
    sound->sampleRate = rate;
    sound->length = static_cast<float>(length) / static_cast<float>(rate * soundChannels * bytesPerSample);
    sound->bufferIndex = bufferIndex;
    ++buffer->m_useCount;

    if (g_backings.size() <= slot) g_backings.resize(g_Audio.bufferSounds.size());
    g_backings[slot] = Backing{sound, buffer, true, offset, length, format, rate};
    return AUDIO_BUFFER_SOUND_BASE + static_cast<int32_t>(slot);
}

int32_t Audio_FreeBufferSound(int32_t soundId) {
    const int64_t slot64 = int64_t(soundId) - AUDIO_BUFFER_SOUND_BASE;
    if (slot64 < 0 || slot64 >= static_cast<int64_t>(g_Audio.bufferSounds.size())) return 0;
    const size_t slot = static_cast<size_t>(slot64);
    CAudioSound* sound = g_Audio.bufferSounds[slot];
    if (!sound) return 0;
    StopVoicesOf(soundId);
    Backing* backing = BackingOf(slot);
    // Only a sound made here holds a use count (the shutdown gives every count back first).
    IBuffer* owner = backing ? backing->owner : nullptr;
    if (owner && Buffer_Get(sound->bufferIndex) == owner) ReleaseUseCount(owner);

    int32_t engineBuffer = sound->engineBuffer;
    if (engineBuffer > 0 && alIsBuffer(engineBuffer)) {
        alDeleteBuffers(1, &engineBuffer);
        // A buffer still queued on a source stays with the engine: it must not go on reading
        // the script buffer, whose memory the script may free from now on.
        if (alIsBuffer(engineBuffer) && backing && backing->owner) StopFollowing(engineBuffer, backing, backing->owner->m_data);
    }
    DropRecord(slot);
    return 1;
}
