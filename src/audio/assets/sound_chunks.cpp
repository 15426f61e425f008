// sound_chunks.cpp - SOND, AUDO and AGRP of the data file, and the AUDO chunk of a group file.
#include "audio/assets/sound_chunks.h"

#include <cstring>
#include <string>
#include <vector>

#include "audio/assets/audio_group.h"
#include "audio/assets/sound_asset.h"
#include "audio/assets/sound_asset_table.h"
#include "runtime/code/code_chunks.h"
#include "runtime/support/console.h"

namespace {

// Nine 32-bit fields, 9 * 4 = 36 bytes, matching the `field` array in Audio_Load.
constexpr size_t kSoundEntrySize = 36;

// Assembles a little-endian value byte by byte, so the address needs no alignment: bytes 24 01 00
// 00 (hex) give 0x124 = 292. It checks no bounds; callers must have made sure that 4 bytes are
// there.
uint32_t U32At(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The slot table at the start of a chunk: a count, then one u32 per slot; false when the table
// runs past the chunk.
bool SlotTable(const DataImage& image, const DataChunk& chunk, std::vector<uint32_t>* slots) {
    uint32_t count = 0;
    // Dividing the room after the count avoids overflow for a huge count. A chunk of 20 bytes has
    // room for (20 - 4) / 4 = 4 slots, so a count of 5 is refused.
    if (chunk.length < 4 || !image.ReadU32(chunk.offset, &count) || count > (chunk.length - 4) / 4) return false;
    slots->resize(count);
    for (uint32_t i = 0; i < count; ++i) image.ReadU32(chunk.offset + 4 + 4 * size_t(i), &(*slots)[i]);
    return true;
}

// Offsets count from the start of the image, not of the chunk. The length is compared with what
// remains, so no sum can wrap: in a chunk from 100 to 200, a 36-byte entry at 170 fails because 30
// bytes remain.
bool InChunk(const DataChunk& chunk, size_t offset, size_t length) {
    return offset >= chunk.offset && offset <= chunk.End() && length <= chunk.End() - offset;
}

// Offset 0 means no text and succeeds with a null result, so callers must be ready for null.
bool Text(const DataImage& image, uint32_t offset, const char** out) {
    *out = nullptr;
    return offset == 0 || image.StringAt(offset, out);
}

// Where one sound's entry lies, checked against the file: its bytes, or null for offset 0.
struct EntrySpan {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
};

// Reads slot `index` of the table without testing the table itself: Audio_WAVs has to check first
// that the count and its slots lie inside the file. An entry is a 4-byte length followed by that
// many bytes.
bool FindEntry(const uint8_t* file, size_t fileSize, size_t payload, uint32_t count, int32_t index, EntrySpan* out,
               const char** error) {
    if (index < 0 || static_cast<uint32_t>(index) >= count) {
        *error = "a sound's audio index is outside the audio table";
        return false;
    }
    const uint32_t offset = U32At(file + payload + 4 + 4 * size_t(index));
    *out = {};
    if (offset == 0) return true;
    // The first test keeps the subtraction in the second from wrapping. The 4 bytes are the length
    // read next.
    if (offset > fileSize || fileSize - offset < 4) {
        *error = "a sound's audio entry is outside the file";
        return false;
    }
    const uint32_t length = U32At(file + offset);
    // In a file of 1000 bytes, an entry at 900 may hold at most 1000 - 900 - 4 = 96 bytes.
    if (length > fileSize - offset - 4 || length > INT32_MAX) {
        *error = "a sound's audio data runs past the end of the file";
        return false;
    }
    // Points into the file's memory without copying, so that memory must outlive the sounds using
    // it.
    out->bytes = file + offset + 4;
    out->length = static_cast<int32_t>(length);
    return true;
}

}  // namespace

bool Audio_Load(const DataImage& image, const DataChunk& chunk) {
    MainConsole->Output("Audio_Load()\n");
    std::vector<uint32_t> slots;
    if (!SlotTable(image, chunk, &slots)) {
        Load_Damaged(chunk, "sound count larger than the chunk");
        return false;
    }
    // The old table goes before the entries are read, so a damaged entry further on leaves a
    // partly filled table behind the false result.
    SoundAssets_Reset(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        const uint32_t at = slots[i];
        // The slot stays empty instead of being dropped, which keeps later sounds at their own
        // indexes.
        if (at == 0) continue;
        if (!InChunk(chunk, at, kSoundEntrySize)) {
            Load_Damaged(chunk, "sound entry outside the chunk");
            return false;
        }
        uint32_t field[9];
        for (size_t k = 0; k < 9; ++k) image.ReadU32(at + 4 * k, &field[k]);
        SoundEntry entry;
        if (!Text(image, field[0], &entry.name) || !Text(image, field[3], &entry.fileName)) {
            Load_Damaged(chunk, "sound name outside the file");
            return false;
        }
        entry.kind = static_cast<int32_t>(field[1]);
        // The field holds the bits of a float, so they are copied; a cast would convert the
        // integer's value instead.
        std::memcpy(&entry.gain, &field[5], 4);
        entry.group = static_cast<int32_t>(field[7]);
        entry.audioIndex = static_cast<int32_t>(field[8]);
        SoundAssets_Set(i, Audio_SoundFromEntry(entry), entry.name);
    }
    return true;
}

bool AudioGroup_Load(const DataImage& image, const DataChunk& chunk) {
    MainConsole->Output("AudioGroup_Load()\n");
    std::vector<uint32_t> slots;
    if (!SlotTable(image, chunk, &slots)) {
        Load_Damaged(chunk, "audio group count larger than the chunk");
        return false;
    }
    // One name per slot, empty where the slot or its text offset is 0, because a group's id is its
    // position.
    std::vector<std::string> names(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        uint32_t nameOffset = 0;
        const char* name = nullptr;
        if (slots[i] != 0 && (!image.ReadU32(slots[i], &nameOffset) || !Text(image, nameOffset, &name))) {
            Load_Damaged(chunk, "audio group name outside the file");
            return false;
        }
        if (name) names[i] = name;
    }
    // Reached once all names were read, so a damaged chunk leaves the existing groups untouched.
    AudioGroup_Create(names);
    return true;
}

bool Audio_WAVs(const uint8_t* file, size_t fileSize, size_t payload, size_t length, int32_t group,
                const char** error) {
    MainConsole->Output("Audio_WAVs()\n");
    if (payload > fileSize || length > fileSize - payload || length < 4) {
        *error = "the audio table is outside the file";
        return false;
    }
    const uint32_t count = U32At(file + payload);
    if (count > (length - 4) / 4) {
        *error = "audio count larger than the chunk";
        return false;
    }
    // The group records must exist by now if there are to be any: with none, the second loop moves
    // all sounds to group 0 for good.
    const bool noGroups = AudioGroup_Count() == 0;
    const int32_t sounds = Audio_SoundAssetCount();
    // Every entry is checked before any sound takes one, so a refused file changes nothing.
    std::vector<EntrySpan> spans(static_cast<size_t>(sounds));
    for (int32_t i = 0; i < sounds; ++i) {
        const CAudioSound* sound = Audio_SoundAsset(i);
        // Uses the group the sound will have after the second loop, so both loops pick the same
        // sounds.
        if (sound == nullptr || (noGroups ? 0 : sound->group) != group) continue;
        if (!FindEntry(file, fileSize, payload, count, sound->audioIndex, &spans[size_t(i)], error)) return false;
    }
    for (int32_t i = 0; i < sounds; ++i) {
        CAudioSound* sound = Audio_SoundAsset(i);
        if (sound == nullptr) continue;
        if (noGroups) sound->group = 0;
        if (sound->group != group) continue;
        // A sound whose table offset is 0 gets null data here, and Prepare later returns at once
        // for it.
        sound->data = spans[size_t(i)].bytes;
        sound->dataLength = spans[size_t(i)].length;
    }
    return true;
}

bool Audio_ReadAUDO(const DataImage& image, const DataChunk& chunk) {
    const char* error = nullptr;
    // The whole image is passed as the file because the table's offsets count from its start, not
    // from the chunk's.
    if (Audio_WAVs(image.Data(), image.Size(), chunk.offset, chunk.length, 0, &error)) return true;
    Load_Damaged(chunk, error);
    return false;
}

bool AudioGroup_ReadFile(const uint8_t* file, size_t fileSize, int32_t group) {
    // The 16-byte minimum covers the chunk name at 8 and the length at 12; the table starts right
    // after, at 16.
    if (file == nullptr || fileSize < 16 || std::memcmp(file + 8, "AUDO", 4) != 0) return false;
    const uint32_t length = U32At(file + 12);
    if (length == 0) return false;
    const char* error = nullptr;
    if (Audio_WAVs(file, fileSize, 16, length, group, &error)) return true;
    MainConsole->Output("%s\n", error);
    return false;
}
