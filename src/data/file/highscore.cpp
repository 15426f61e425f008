// highscore.cpp - the high-score table and its file.
#include "data/file/highscore.h"

#include <cstring>
#include <string>

#include "data/file/builtins_file.h"
#include "data/file/file_names.h"
#include "runtime/memory/memory_manager.h"

namespace {

// Holds ten scores with names in one global table, which Highscore_Add keeps highest first, and
// turns it into bytes and back. Highscore_Add sets the changed flag, a successful save or any load
// clears it, and Highscore_SaveIfChanged writes only while it is set. Loading overwrites entries
// in place, so a missing or refused file leaves the scores standing.
constexpr const char* kFileName = "hiscore.dat";
constexpr uint32_t kLongestName = 256;

struct Entry {
    std::string name;
    bool hasName = false;
    int32_t score = 0;
};

struct Table {
    Entry entries[HIGHSCORE_ENTRIES];
    bool changed = false;
    int32_t last = -1;
    std::string defaultName = "<nobody>";
};
Table g_highscoreTable;

// Low byte first whatever the machine's own order: 168 goes out as A8 00 00 00.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void Highscore_Clear() {
    // The name counts as set even when the default is empty, so a lookup then gives "" and not
    // null.
    for (Entry& e : g_highscoreTable.entries) e = Entry{g_highscoreTable.defaultName, true, 0};
}

void Highscore_Add(const char* name, int32_t score) {
    // Equal scores are passed over, so the older one stays ahead: adding 40 to 50, 40, 30 gives at
    // = 2.
    int32_t at = 0;
    while (at < HIGHSCORE_ENTRIES && g_highscoreTable.entries[at].score >= score) ++at;
    if (at >= HIGHSCORE_ENTRIES) return;
    // Runs from the bottom up so that no entry is overwritten before it is copied down; the tenth
    // drops out.
    for (int32_t i = HIGHSCORE_ENTRIES - 1; i > at; --i) g_highscoreTable.entries[i] = g_highscoreTable.entries[i - 1];
    g_highscoreTable.entries[at] = Entry{name ? name : "", name != nullptr, score};
    g_highscoreTable.last = at;
    g_highscoreTable.changed = true;
}

// The pointer leads into the table's own string, so it holds only until that entry changes.
const char* Highscore_GetName(int32_t position) {
    if (position < 1 || position > HIGHSCORE_ENTRIES) return nullptr;
    const Entry& e = g_highscoreTable.entries[position - 1];
    return e.hasName ? e.name.c_str() : nullptr;
}

int32_t Highscore_GetValue(int32_t position) {
    return position >= 1 && position <= HIGHSCORE_ENTRIES ? g_highscoreTable.entries[position - 1].score : 0;
}

int32_t Highscore_LastPosition() { return g_highscoreTable.last; }
bool Highscore_Changed() { return g_highscoreTable.changed; }
void Highscore_SetDefaultName(const char* name) { g_highscoreTable.defaultName = name ? name : ""; }

std::string Highscore_Serialise() {
    std::string out = "HISC";
    PutU32(out, 0);  // the total length, filled in at the end
    for (const Entry& e : g_highscoreTable.entries) {
        // A missing name is written with length 0, as an empty one is, and both load as no name.
        const uint32_t n = e.hasName ? static_cast<uint32_t>(e.name.size()) : 0;
        PutU32(out, n);
        out.append(e.name, 0, n);
        while (out.size() % 4 != 0) out.push_back(static_cast<char>(0xF0));
        PutU32(out, static_cast<uint32_t>(e.score));
    }
    const uint32_t total = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>((total >> (8 * i)) & 0xFF);
    return out;
}

bool Highscore_Deserialise(const uint8_t* bytes, int64_t size) {
    g_highscoreTable.changed = false;
    if (!bytes || size < 8 || std::memcmp(bytes, "HISC", 4) != 0) return false;
    const uint32_t total = GetU32(bytes + 4);
    if (static_cast<uint64_t>(size) < total) return false;
    // Reading stays inside the recorded length (and so inside the file).
    uint64_t at = 8;
    for (Entry& e : g_highscoreTable.entries) {
        if (at + 4 > total) break;
        const uint32_t n = GetU32(bytes + at);
        // Checked before the rounding, so n + 3 cannot wrap; n = 5 gives padded = 8 and a 16-byte
        // entry.
        if (n > kLongestName) break;
        const uint64_t padded = (n + 3) / 4 * 4;
        // The whole entry must fit before it is touched; the entries not reached keep their
        // contents and the result is still true.
        if (at + 4 + padded + 4 > total) break;
        e.name.assign(reinterpret_cast<const char*>(bytes + at + 4), n);
        e.hasName = n > 0;
        e.score = static_cast<int32_t>(GetU32(bytes + at + 4 + padded));
        at += 4 + padded + 4;
    }
    return true;
}

void Highscore_Save(const char* name) {
    std::string path;
    LoadSave_ResolveSaveName(&path, name);
    if (path.empty()) return;
    File_CreatePathFor(path.c_str());
    const std::string bytes = Highscore_Serialise();
    // A failed write leaves the flag set, so Highscore_SaveIfChanged would try again.
    if (LoadSave_WriteWholeFile(path, bytes.data(), static_cast<int64_t>(bytes.size()))) g_highscoreTable.changed = false;
}

void Highscore_Load(const char* name) {
    int64_t size = 0;
    uint8_t* bytes = LoadSave_LoadSaveFile(name, &size);
    Highscore_Deserialise(bytes, size);
    if (bytes) MM_FREE(bytes);
    g_highscoreTable.changed = false;
}

void Highscore_LoadDefault() { Highscore_Load(kFileName); }

void Highscore_SaveIfChanged() {
    if (g_highscoreTable.changed) Highscore_Save(kFileName);
}

void Highscore_StartHook() {}

void Highscore_Show() {}
bool ShowImage() { return true; }
bool ShowVideo() { return true; }
bool ShowText() { return true; }
