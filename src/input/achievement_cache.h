// achievement_cache.h - scores and achievements waiting to be posted to the platform's
// achievement service, mirrored in the save area as "<user>achievementcache.dat": records of a
// 32-bit kind (1 a score, 2 and 3 an achievement), the name with its terminating zero and a 4-byte
// value, little-endian, no header. This platform's user is "player" and its service never logs
// in, so entries are only carried from run to run: read at start, written back at shutdown.
#pragma once

#include <cstdint>
#include <string>

// The file's name in the save area.
const char* AchievementCache_FileName();
// Reads the file into an empty cache; a record cut short ends the reading. The file is written
// again when records were taken.
void AchievementCache_Load();
// Writes every entry, oldest first; an empty cache writes nothing.
void AchievementCache_Save();
// Once per step: posts the oldest entry while the service is logged in (never on this platform).
void AchievementCache_Process();
// Appends an entry (refused while the cache holds more than 2048); false when refused.
bool AchievementCache_Append(uint32_t kind, const std::string& name, uint32_t value);
int32_t AchievementCache_Count();
// Forgets every entry without writing (the end of a run, after the save).
void AchievementCache_Clear();
