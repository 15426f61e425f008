// service_records.h - the text records of the local store service's folder, read and written in
// one place: "stats.txt", a leaderboard's file, a workshop item's "item.txt" and the workshop's
// "subscribed.txt". Readers refuse
// anything damaged (false) and never throw; writers make what the readers take back.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ext/store/store_api.h"

namespace store_service {

enum StatKind { STAT_INT, STAT_FLOAT, STAT_AVG };
struct Stat {
    StatKind kind = STAT_INT;
    int32_t i = 0;
    float f = 0;
    double count = 0, duration = 0;  // an average rate: count / duration
};
struct Achievement {
    bool achieved = false;
    bool changed = false;  // since the last store
};
using StatTable = std::map<std::string, Stat>;
using AchievementTable = std::map<std::string, Achievement>;

constexpr int32_t kMaxDetails = 64;
struct BoardEntry {
    StoreUserId user = 0;
    int32_t score = 0;
    std::vector<int32_t> details;
};
struct Board {
    std::string name;      // not part of the file: its file name carries it
    int32_t sort = 2;      // 1 ascending, 2 descending
    int32_t display = 1;
    std::vector<BoardEntry> entries;
};

struct Item {
    StoreItemId id = 0;
    uint32_t app = 0;
    int32_t type = 0;
    StoreUserId owner = 0;
    uint32_t created = 0, updated = 0;
    int32_t visibility = 0;
    std::string title, description, tags, file, preview;
};

bool Records_ParseStats(const std::string& text, StatTable* stats, AchievementTable* achievements);
std::string Records_StatsText(const StatTable& stats, const AchievementTable& achievements);
bool Records_ParseBoard(const std::string& text, Board* board);
std::string Records_BoardText(const Board& board);
bool Records_ParseItem(const std::string& text, StoreItemId id, Item* item);
std::string Records_ItemText(const Item& item);
// "subscribed.txt": one item id a line; false (and no ids) when a line holds no id.
bool Records_ParseSubscriptions(const std::string& text, std::set<StoreItemId>* ids);
std::string Records_SubscriptionsText(const std::set<StoreItemId>& ids);
// Decimal digits only, within 64 bits.
bool Records_Number(const std::string& text, uint64_t* out);

// A key name the service keeps (stats, achievements): 1 to 127 printable bytes without spaces.
bool ValidKey(const char* name);
// Escapes a text into one line of a record file and back (false for a damaged escape).
std::string EscapeLine(const std::string& text);
bool UnescapeLine(const std::string& line, std::string* out);
// A stable, non-zero 64-bit hash (content handles).
uint64_t Hash64(const std::string& text);

}  // namespace store_service
