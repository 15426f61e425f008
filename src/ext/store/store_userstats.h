// store_userstats.h - statistics, achievements and leaderboards over the service's user-stats
// interface: changes batched into one store request per step, leaderboard handles cached by name,
// uploads and downloads queued until their leaderboard is found, downloads turned into the text
// of an asynchronous "Steam" event.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void Steam_UserStats_Init();
void Steam_UserStats_Shutdown();
// The per-step store: asks for it while statistics are ready and a change waits.
void Steam_UserStats_Update();

bool SteamStats_Ready();
int32_t SteamStats_GetAchievement(const char* name);
double SteamStats_GetStatInt(const char* name);
double SteamStats_GetStatFloat(const char* name);
int32_t SteamStats_SetAchievement(const char* name);
int32_t SteamStats_ClearAchievement(const char* name);
int32_t SteamStats_SetStatInt(const char* name, int32_t value);
int32_t SteamStats_SetStatFloat(const char* name, double value);
int32_t SteamStats_SetStatAvgRate(const char* name, double count, double duration);
void SteamStats_ResetAll(bool achievementsToo);

int32_t SteamLeaderboard_Create(const char* name, int32_t sortMethod, int32_t displayType);
// kind 0 global, 1 around the user, 2 friends: the request id, or -1.
int32_t SteamLeaderboard_Download(const char* name, int32_t kind, int32_t start, int32_t end);
// The post id, or -1.
int32_t SteamLeaderboard_Upload(const char* name, int32_t score, int32_t bufferIndex, bool force);

// One downloaded entry as the text builder reads it.
struct LeaderboardTextEntry {
    std::string name;
    int32_t score = 0;
    int32_t rank = 0;
    std::vector<int32_t> details;
};
// The "entries" text of a download event.
std::string SteamLeaderboard_EntriesText(const std::vector<LeaderboardTextEntry>& entries);
