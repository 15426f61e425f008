// sound_table.cpp - the legacy sound table and the loading of sounds into hardware slots. A
// sound's hardware slot is freed with the sound (reset, delete, replace, discard): its buffer
// may point into the sound's stream, which goes with it.
#include "audio/legacy/sound_table.h"

#include <cstring>
#include <vector>

#include "audio/legacy/sound_hardware.h"
#include "data/file/file_names.h"
#include "runtime/code/code_chunks.h"
#include "runtime/support/console.h"

namespace {

// Keeps the legacy sounds by index and loads them into hardware slots on demand. Sound_Init builds
// the records from one chunk, then Wave_Init points them at their samples in another, so it must
// run second. GetHardwareId loads a sound the first time its slot is asked for, from those samples
// or from the stream of an added file. Samples are referred to in place, so the data image must
// outlive the sounds that use it.
constexpr const char* kUndefined = "<undefined>";
// One entry is nine 4-byte words, 36 bytes: name offset, kind, extension offset, file name offset,
// effects, volume, pan, preload flag and audio index.
constexpr size_t kRecordWords = 9;

// The two vectors run in parallel and must change size together. A null sound marks an undefined
// or deleted entry and keeps the later indexes in place.
struct SoundTable {
    std::vector<std::unique_ptr<CSound>> sounds;
    std::vector<std::string> names;
};
SoundTable g_table;

// The legacy volume operation of a freshly loaded sound: no fade, only its level.
void ApplyVolume(int32_t slot, double volume) {
    // A time of 0 still makes a one-frame fade: a new sound at 1.0 with a level of 0.7 gets a step
    // of -0.3, applied at the next tick. For kind 1 this changes the shared music volume.
    HardwareSlot* s = HardwareSlot_Get(slot);
    if (s == nullptr || g_SoundHardware == nullptr) return;
    if (s->kind == 1) g_SoundHardware->SetMusicVolume(float(volume), 0);
    else g_SoundHardware->SetVolume(s->sound, float(volume), 0);
}

bool TextAt(const DataImage& image, uint32_t offset, std::string* out) {
    const char* text = nullptr;
    if (!image.StringAt(offset, &text)) return false;
    *out = text ? text : "";
    return true;
}

// The dot counts only after the last separator: "dir/x.ogg" gives ".ogg", while "a.b/song" gives
// an empty text.
std::string ExtensionOf(const std::string& file) {
    const size_t slash = file.find_last_of("/\\");
    const size_t dot = file.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return file.substr(dot);
}

}  // namespace

// Also runs from the constructor, where the member initialisers have already set hardwareSlot to
// -1, so no slot is released by mistake. The slot goes before the stream that its buffer may point
// into.
void CSound::Reset() {
    if (hardwareSlot >= 0) HardwareSlot_Release(hardwareSlot);
    kind = -1;
    extension.clear();
    fileName.clear();
    stream.reset();
    preload = true;
    effects = 0;
    volume = 1.0;
    pan = 0.0;
    hardwareSlot = -1;
    sampleData = nullptr;
    sampleLength = 0;
    audioIndex = 0;
}

// Keeps the stream and sample pointer, which is what allows GetHardwareId to load the sound again.
void CSound::Discard() {
    if (hardwareSlot >= 0) HardwareSlot_Release(hardwareSlot);
    hardwareSlot = -1;
}

bool CSound::LoadFromFile(const char* file, int32_t newKind, bool newPreload) {
    // The record is emptied before the file is checked, so a failed load leaves an empty record
    // and not the previous sound.
    Reset();
    if (file == nullptr || (!LoadSave_SaveFileExists(file) && !LoadSave_BundleFileExists(file))) return false;
    const std::string name = file;
    extension = ExtensionOf(name);
    const size_t slash = name.find_last_of("/\\");
    fileName = slash == std::string::npos ? name : name.substr(slash + 1);
    stream = std::make_unique<CStream>();
    stream->LoadFile(file, 0);
    kind = newKind;
    preload = newPreload;
    // Without preload, the sound waits in its stream until GetHardwareId is first called.
    if (preload) GetHardwareId();
    return true;
}

// A sound with nothing to load stays at -1 and is tried again on each call. One whose samples the
// engine rejects still gets a slot, with a null sound, and is not tried again until it is
// discarded or reset.
int32_t CSound::GetHardwareId() {
    if (hardwareSlot == -1) LoadIntoHardware();
    return hardwareSlot;
}

void CSound::LoadIntoHardware() {
    // Load reads this name for the buffer's label, so it must be set before any branch below.
    g_SoundHardwareState.loadingName = fileName;
    SoundHardware* hw = g_SoundHardware;
    // Music gets a slot without a sound: the slot only carries the kind for volume changes, and
    // playing goes by file name. Sounds of kind 0 are left out and go on to the sample loading
    // below.
    if (kind != 0 && extension.compare(0, 4, ".mp3") == 0) {
        hardwareSlot = HardwareSlot_New(kind, nullptr);
    } else if (kind >= 0 && kind != 3) {
        // Samples from the data image are preferred over a stream. The hardware buffer keeps the
        // pointer it is given, so neither source may be freed while the slot is in use.
        if (sampleData != nullptr) {
            HardwareSound* sound = nullptr;
            if (kind != 1 && hw) sound = hw->Load(sampleData, sampleLength);
            hardwareSlot = HardwareSlot_New(kind, sound);
        } else if (stream && stream->GetSize() > 0) {
            hardwareSlot = HardwareSlot_New(kind, hw ? hw->Load(stream->GetBuffer(), stream->GetSize()) : nullptr);
        }
    } else if (kind == 3) {
        hardwareSlot = HardwareSlot_New(1, nullptr);
    }
    if (hardwareSlot < 0) return;
    // Effects and panning have no effect on this platform.
    ApplyVolume(hardwareSlot, volume);
}

bool Sound_Init(const DataImage& image, const DataChunk& chunk) {
    MainConsole->Output("Sound_Init()\n");
    Sound_ResetTable();
    uint32_t count = 0;
    // Dividing the space left avoids the overflow that multiplying the count could cause. A chunk
    // of 12 bytes holds the count and at most (12 - 4) / 4 = 2 offsets.
    if (chunk.length < 4 || !image.ReadU32(chunk.offset, &count) || count > (chunk.length - 4) / 4) {
        Load_Damaged(chunk, "sound count larger than the chunk");
        return false;
    }
    g_table.sounds.resize(count);
    g_table.names.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        image.ReadU32(chunk.offset + 4 + 4 * size_t(i), &at);
        // Offset 0 marks an undefined sound: its entry stays null, but its index is still used up.
        if (at == 0) continue;
        // The first two tests ensure that the subtraction cannot wrap below zero.
        if (at < chunk.offset || at > chunk.End() || chunk.End() - at < kRecordWords * 4) {
            Load_Damaged(chunk, "sound entry outside the chunk");
            // One bad entry drops the whole table, so a failed call leaves no half-read sounds
            // behind.
            Sound_ResetTable();
            return false;
        }
        uint32_t word[kRecordWords];
        for (size_t k = 0; k < kRecordWords; ++k) image.ReadU32(at + 4 * k, &word[k]);
        auto sound = std::make_unique<CSound>();
        std::string name;
        if (!TextAt(image, word[0], &name) || !TextAt(image, word[2], &sound->extension) ||
            !TextAt(image, word[3], &sound->fileName)) {
            Load_Damaged(chunk, "sound name outside the file");
            Sound_ResetTable();
            return false;
        }
        float volume = 0, pan = 0;
        // These words hold the bits of a float. Copying the bytes keeps the value, where a cast
        // would convert the integer: 0x3F800000 has to become 1.0.
        std::memcpy(&volume, &word[5], 4);
        std::memcpy(&pan, &word[6], 4);
        sound->kind = static_cast<int32_t>(word[1]);
        sound->effects = static_cast<int32_t>(word[4]);
        sound->volume = volume;
        sound->pan = pan;
        sound->preload = word[7] != 0;
        sound->audioIndex = static_cast<int32_t>(word[8]);
        g_table.sounds[i] = std::move(sound);
        g_table.names[i] = name;
    }
    return true;
}

bool Wave_Init(const DataImage& image, const DataChunk& chunk) {
    MainConsole->Output("Wave_Init()\n");
    uint32_t count = 0;
    if (chunk.length < 4 || !image.ReadU32(chunk.offset, &count) || count > (chunk.length - 4) / 4) {
        Load_Damaged(chunk, "audio count larger than the chunk");
        return false;
    }
    // Walks the sounds already in the table, so with an empty table it only checks the chunk's
    // count.
    for (const std::unique_ptr<CSound>& sound : g_table.sounds) {
        if (!sound) continue;
        // Cleared before the skips below, so a sound without an entry cannot keep a pointer from
        // earlier data.
        sound->sampleData = nullptr;
        sound->sampleLength = 0;
        // A sound outside the audio table has no data of its own (music, files beside the game).
        if (sound->audioIndex < 0 || uint32_t(sound->audioIndex) >= count) continue;
        uint32_t at = 0, length = 0;
        image.ReadU32(chunk.offset + 4 + 4 * size_t(sound->audioIndex), &at);
        if (at == 0) continue;
        // An entry is a 4-byte length followed by that many bytes. The length must also fit the
        // signed sampleLength.
        if (!image.ReadU32(at, &length) || !image.InRange(size_t(at) + 4, length) || length > INT32_MAX) {
            Load_Damaged(chunk, "a sound's audio data runs past the end of the file");
            return false;
        }
        sound->sampleData = image.Data() + at + 4;
        sound->sampleLength = static_cast<int32_t>(length);
    }
    return true;
}

// Destroying each record runs CSound::Reset, which gives its hardware slot back.
void Sound_ResetTable() {
    g_table.sounds.clear();
    g_table.names.clear();
}

CSound* Sound_Get(int32_t index) {
    if (index < 0 || size_t(index) >= g_table.sounds.size()) return nullptr;
    return g_table.sounds[size_t(index)].get();
}

bool Sound_Exists(int32_t index) { return Sound_Get(index) != nullptr; }

// Takes the first entry with exactly this name, so a later duplicate is never found. Deleted
// entries are passed over.
int32_t Sound_Find(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < g_table.sounds.size(); ++i)
        if (g_table.sounds[i] && g_table.names[i] == name) return static_cast<int32_t>(i);
    return -1;
}

// The pointer belongs to the table: it must not be kept across adding, deleting or resetting
// sounds.
const char* Sound_GetName(int32_t index) { return Sound_Get(index) ? g_table.names[size_t(index)].c_str() : kUndefined; }

int32_t Sound_Count() { return static_cast<int32_t>(g_table.sounds.size()); }

int32_t Sound_Add(const char* file, int32_t kind, bool preload) {
    // Taken before the entry is appended, so the old count is the new sound's index.
    const int32_t index = Sound_Count();
    g_table.sounds.push_back(std::make_unique<CSound>());
    g_table.names.push_back(file ? file : "");
    return g_table.sounds.back()->LoadFromFile(file, kind, preload) ? index : -1;
}

bool Sound_Delete(int32_t index) {
    if (!Sound_Exists(index)) return false;
    // The entry is emptied, not erased, because erasing would shift the index of every later
    // sound.
    g_table.sounds[size_t(index)].reset();
    g_table.names[size_t(index)].clear();
    return true;
}

// Only the range is checked, so a deleted index can be filled again. The entry's name is left as
// it was.
bool Sound_Replace(int32_t index, const char* file, int32_t kind, bool preload) {
    if (index < 0 || index >= Sound_Count()) return false;
    // Assigning the new record destroys the old one and so gives back its hardware slot before the
    // new file is loaded.
    g_table.sounds[size_t(index)] = std::make_unique<CSound>();
    return g_table.sounds[size_t(index)]->LoadFromFile(file, kind, preload);
}

void Sound_PrepareHardware() {
    for (const std::unique_ptr<CSound>& sound : g_table.sounds)
        if (sound && sound->preload) sound->GetHardwareId();
}
