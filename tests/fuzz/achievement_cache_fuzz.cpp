// achievement_cache_fuzz.cpp - the achievement cache file over any bytes: the input is the file in
// a save area of a temporary folder (in memory where the system offers it), read as a run's start reads it; what was taken is written
// back and must read again to the same entries. Seeds are files the cache itself wrote.
#include <filesystem>
#include <string>
#include <vector>

#include "data/file/file_names.h"
#include "fuzz/fuzz_harness.h"
#include "input/achievement_cache.h"
#include "runtime/memory/memory_manager.h"

namespace {

// The save area, made once per process.
struct CacheArea {
    CacheArea() {
        const std::string root = Fuzz_TempFolder("achievements");
        const std::string game = root + "/game/", save = root + "/save/";
        std::filesystem::create_directories(game);
        std::filesystem::create_directories(save);
        LoadSave_Init();
        LoadSave_SetGameFolder(game.c_str());
        LoadSave_SetWorkingFolder(game.c_str());
        LoadSave_SetSaveArea(save.c_str());
    }
};

void UseCacheArea() { static CacheArea area; }

std::string CacheFile() {
    int64_t size = 0;
    uint8_t* bytes = LoadSave_LoadSaveFile(AchievementCache_FileName(), &size);
    if (!bytes) return {};
    std::string text(reinterpret_cast<const char*>(bytes), size_t(size));
    MemoryManager::Free(bytes);
    return text;
}

struct Entry {
    uint32_t kind;
    std::string name;
    uint32_t value;
};

// The file the cache writes for these entries.
std::string Written(const std::vector<Entry>& entries) {
    UseCacheArea();
    AchievementCache_Clear();
    for (const Entry& e : entries) AchievementCache_Append(e.kind, e.name, e.value);
    AchievementCache_Save();
    AchievementCache_Clear();
    return CacheFile();
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    const std::string whole = Written({{1, "leaderboard_high", 12345}, {2, "ach_first", 100}, {3, "ach_secret", 0}, {2, "", 7}});
    out = {whole, whole.substr(0, whole.size() - 3), Written({{1, std::string(300, 'n'), 0xFFFFFFFFu}})};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseCacheArea();
    Fuzz_Guarded([&] {
        LoadSave_WriteSaveFile(AchievementCache_FileName(), data, int64_t(size));
        AchievementCache_Clear();
        AchievementCache_Load();
        const int32_t taken = AchievementCache_Count();
        // What was taken is written back at shutdown; a second start reads the same entries.
        AchievementCache_Save();
        const std::string written = taken > 0 ? CacheFile() : std::string();
        AchievementCache_Clear();
        AchievementCache_Load();
        if (AchievementCache_Count() != taken) __builtin_trap();
        AchievementCache_Save();
        if (taken > 0 && CacheFile() != written) __builtin_trap();
        AchievementCache_Clear();
    });
    return 0;
}
