// achievement_cache.cpp - the cache's entries and their file.
#include "input/achievement_cache.h"

#include <deque>
#include <vector>

#include "data/file/file_names.h"
#include "runtime/memory/memory_manager.h"

namespace {

// Keeps a queue of entries in memory and mirrors it in one save file. AchievementCache_Load parses
// the file back through AchievementCache_Append, so the entry limit holds for loaded records too,
// while AchievementCache_Save writes the whole queue. Loading does nothing once the queue has an
// entry, so it must come before the first append of a run.
constexpr int32_t kMaxEntries = 2048;

struct AchievementEntry {
    uint32_t kind;
    std::string name;
    uint32_t value;
};

std::deque<AchievementEntry> g_entries;
// The platform's achievement service: never logged in here, so nothing is ever posted.
bool g_loggedIn = false;

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

bool Write() {
    std::vector<uint8_t> bytes;
    for (const AchievementEntry& e : g_entries) {
        PutU32(&bytes, e.kind);
        bytes.insert(bytes.end(), e.name.begin(), e.name.end());
        bytes.push_back(0);
        PutU32(&bytes, e.value);
    }
    return LoadSave_WriteSaveFile(AchievementCache_FileName(), bytes.data(), int64_t(bytes.size()));
}

}  // namespace

const char* AchievementCache_FileName() { return "playerachievementcache.dat"; }

bool AchievementCache_Append(uint32_t kind, const std::string& name, uint32_t value) {
    // Tested before the push: an append at exactly 2048 entries still succeeds, and the next one
    // is refused.
    if (int32_t(g_entries.size()) > kMaxEntries) return false;
    g_entries.push_back(AchievementEntry{kind, name, value});
    return true;
}

void AchievementCache_Load() {
    if (!g_entries.empty()) return;
    int64_t size = 0;
    uint8_t* data = LoadSave_LoadSaveFile(AchievementCache_FileName(), &size);
    if (!data) return;
    bool appended = false;
    int64_t at = 0;
    while (at < size) {
        // kind, a name that ends inside the file, then the value
        if (size - at < 4) break;
        int64_t end = at + 4;
        while (end < size && data[end] != 0) ++end;
        if (end >= size || size - (end + 1) < 4) break;
        const std::string name(reinterpret_cast<const char*>(data + at + 4), size_t(end - (at + 4)));
        if (!AchievementCache_Append(ReadU32(data + at), name, ReadU32(data + end + 1))) break;
        appended = true;
        // With a three-letter name at offset 0, the zero is at 7, the value at 8 to 11 and the
        // next record at 12.
        at = end + 5;
    }
    MemoryManager::Free(data);
    // The rewrite leaves out whatever followed the last record taken.
    if (appended) Write();
}

void AchievementCache_Save() {
    if (!g_entries.empty()) Write();
}

void AchievementCache_Process() {
    if (!g_loggedIn || g_entries.empty()) return;
}

int32_t AchievementCache_Count() { return int32_t(g_entries.size()); }

void AchievementCache_Clear() { g_entries.clear(); }
