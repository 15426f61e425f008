// service_user_stats.cpp - statistics, achievements and leaderboards kept in the service folder:
// "stats.txt" (one stat or achievement per line) and one file per leaderboard. Changes stay in
// memory until stored; a damaged file is reported, refused and left as it is.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <sstream>

#include "service.h"
#include "service_records.h"

namespace store_service {
namespace {

bool g_loaded = false;  // the stats file was read (or is new)
std::map<std::string, Stat> g_stats;
std::map<std::string, Achievement> g_achievements;

std::vector<Board> g_boards;  // handle = index + 1
struct Downloaded {
    std::vector<BoardEntry> entries;
    std::vector<int32_t> ranks;
};
std::map<StoreEntries, Downloaded> g_downloads;
StoreEntries g_nextEntries = 1;

fs::path StatsPath() { return Folder() / "stats.txt"; }

std::string Hex(const std::string& text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

fs::path BoardPath(const std::string& name) { return Folder() / "leaderboards" / ("board_" + Hex(name) + ".txt"); }

// Leaderboard names: 1 to 127 bytes, no control bytes.
bool ValidBoardName(const char* name) {
    if (!name) return false;
    const size_t n = strnlen(name, 128);
    if (n == 0 || n > 127) return false;
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(name[i]) < ' ') return false;
    return true;
}

bool SaveBoard(const Board& b) { return WriteWhole(BoardPath(b.name), Records_BoardText(b)); }

// The board's handle; with `create` a missing board is made. 0 when it cannot be had (a bad name,
// a damaged file, or a missing board without `create`).
StoreBoard OpenBoard(const char* name, bool create, int32_t sort, int32_t display) {
    if (!ValidBoardName(name)) return 0;
    for (size_t i = 0; i < g_boards.size(); ++i)
        if (g_boards[i].name == name) return i + 1;
    Board b;
    b.name = name;
    std::string text;
    std::error_code ec;
    if (ReadWhole(BoardPath(name), &text)) {
        if (!Records_ParseBoard(text, &b)) {
            Warn("store service: the leaderboard file " + BoardPath(name).string() + " is damaged; it is left as it is");
            return 0;
        }
    } else {
        if (!create || (sort != 1 && sort != 2)) return 0;
        b.sort = sort;
        b.display = display;
        if (!SaveBoard(b)) return 0;
    }
    g_boards.push_back(std::move(b));
    return g_boards.size();
}

Board* BoardOf(StoreBoard handle) { return handle >= 1 && handle <= g_boards.size() ? &g_boards[handle - 1] : nullptr; }

bool Better(const Board& b, int32_t score, int32_t than) { return b.sort == 1 ? score < than : score > than; }

// Entries in rank order.
std::vector<BoardEntry> Ranked(const Board& b) {
    std::vector<BoardEntry> r = b.entries;
    std::stable_sort(r.begin(), r.end(), [&](const BoardEntry& x, const BoardEntry& y) { return Better(b, x.score, y.score); });
    return r;
}

class UserStats final : public IStoreUserStats {
public:
    bool RequestCurrentStats() override {
        g_stats.clear();
        g_achievements.clear();
        std::string text;
        UserStatsReceived_t r{AppId(), STORE_OK};
        if (ReadWhole(StatsPath(), &text) && !Records_ParseStats(text, &g_stats, &g_achievements)) {
            Warn("store service: the statistics file " + StatsPath().string() + " is damaged; it is left as it is");
            g_stats.clear();
            g_achievements.clear();
            g_loaded = false;
            r.result = STORE_FAIL;
        } else {
            g_loaded = true;
        }
        Broadcast(r);
        return true;
    }
    bool GetStat(const char* name, int32_t* value) override {
        const Stat* s = Find(name);
        if (!s || s->kind != STAT_INT) return false;
        *value = s->i;
        return true;
    }
    bool GetStat(const char* name, float* value) override {
        const Stat* s = Find(name);
        if (!s || s->kind == STAT_INT) return false;
        *value = s->kind == STAT_FLOAT ? s->f : s->duration > 0 ? float(s->count / s->duration) : 0.0f;
        return true;
    }
    bool SetStat(const char* name, int32_t value) override {
        Stat* s = Take(name, STAT_INT);
        if (!s) return false;
        s->i = value;
        return true;
    }
    bool SetStat(const char* name, float value) override {
        if (!std::isfinite(value)) return false;
        Stat* s = Take(name, STAT_FLOAT);
        if (!s) return false;
        s->f = value;
        return true;
    }
    bool UpdateAvgRateStat(const char* name, float count, double duration) override {
        if (!std::isfinite(count) || !std::isfinite(duration) || duration <= 0) return false;
        Stat* s = Take(name, STAT_AVG);
        if (!s) return false;
        s->count += count;
        s->duration += duration;
        return true;
    }
    bool GetAchievement(const char* name, bool* achieved) override {
        if (!g_loaded || !ValidKey(name)) return false;
        auto it = g_achievements.find(name);
        *achieved = it != g_achievements.end() && it->second.achieved;
        return true;
    }
    bool SetAchievement(const char* name) override { return MarkAchievement(name, true); }
    bool ClearAchievement(const char* name) override { return MarkAchievement(name, false); }
    bool StoreStats() override {
        if (!g_loaded) return false;
        UserStatsStored_t r{AppId(), STORE_OK};
        if (!WriteWhole(StatsPath(), Records_StatsText(g_stats, g_achievements))) {
            r.result = STORE_FAIL;
        } else {
            for (auto& [name, a] : g_achievements) {
                if (!a.changed) continue;
                a.changed = false;
                UserAchievementStored_t stored{};
                stored.gameId = AppId();
                CopyText(stored.name, name);
                Broadcast(stored);
            }
        }
        Broadcast(r);
        return true;
    }
    bool ResetAllStats(bool achievementsToo) override {
        if (!g_loaded) return false;
        g_stats.clear();
        if (achievementsToo) g_achievements.clear();
        return true;
    }
    StoreCall FindOrCreateLeaderboard(const char* name, int32_t sort, int32_t display) override {
        const StoreBoard h = OpenBoard(name, true, sort, display);
        return Answer(LeaderboardFindResult_t{h, uint8_t(h ? 1 : 0)});
    }
    StoreCall FindLeaderboard(const char* name) override {
        const StoreBoard h = OpenBoard(name, false, 0, 0);
        return Answer(LeaderboardFindResult_t{h, uint8_t(h ? 1 : 0)});
    }
    const char* GetLeaderboardName(StoreBoard board) override {
        const Board* b = BoardOf(board);
        return b ? b->name.c_str() : "";
    }
    StoreCall DownloadLeaderboardEntries(StoreBoard board, int32_t kind, int32_t start, int32_t end) override {
        LeaderboardScoresDownloaded_t r{board, 0, 0};
        if (const Board* b = BoardOf(board)) {
            const std::vector<BoardEntry> ranked = Ranked(*b);
            Downloaded d;
            int64_t from = 1, to = 0;
            int64_t own = 0;
            for (size_t i = 0; i < ranked.size(); ++i)
                if (ranked[i].user == kUserId) own = int64_t(i) + 1;
            if (kind == 0) {
                from = start < 1 ? 1 : start;
                to = end;
            } else if (kind == 1 && own) {
                from = std::max<int64_t>(1, own + start);
                to = own + end;
            } else if (kind == 2 && own) {
                from = to = own;  // no friends here: the user's own entry
            }
            for (int64_t rank = from; rank <= to && rank <= int64_t(ranked.size()); ++rank) {
                d.entries.push_back(ranked[size_t(rank - 1)]);
                d.ranks.push_back(int32_t(rank));
            }
            r.entries = g_nextEntries++;
            r.count = int32_t(d.entries.size());
            g_downloads[r.entries] = std::move(d);
        }
        return Answer(r);
    }
    bool GetDownloadedLeaderboardEntry(StoreEntries entries, int32_t index, StoreLeaderboardEntry* entry, int32_t* details,
                                       int32_t maxDetails) override {
        auto it = g_downloads.find(entries);
        if (it == g_downloads.end() || index < 0 || size_t(index) >= it->second.entries.size() || !entry) return false;
        const BoardEntry& e = it->second.entries[size_t(index)];
        *entry = StoreLeaderboardEntry{e.user, it->second.ranks[size_t(index)], e.score, int32_t(e.details.size()), 0};
        for (int32_t i = 0; details && i < maxDetails && size_t(i) < e.details.size(); ++i) details[i] = e.details[size_t(i)];
        return true;
    }
    StoreCall UploadLeaderboardScore(StoreBoard board, int32_t method, int32_t score, const int32_t* details,
                                     int32_t count) override {
        LeaderboardScoreUploaded_t r{0, board, score, 0};
        Board* b = BoardOf(board);
        if (b && count >= 0 && count <= kMaxDetails && (count == 0 || details) && (method == 1 || method == 2)) {
            auto it = std::find_if(b->entries.begin(), b->entries.end(), [](const BoardEntry& e) { return e.user == kUserId; });
            const bool change = it == b->entries.end() || method == 2 || Better(*b, score, it->score);
            Board updated = *b;
            if (change) {
                BoardEntry e{kUserId, score, std::vector<int32_t>(details, details + count)};
                auto slot = std::find_if(updated.entries.begin(), updated.entries.end(),
                                         [](const BoardEntry& x) { return x.user == kUserId; });
                if (slot == updated.entries.end()) updated.entries.push_back(std::move(e));
                else *slot = std::move(e);
            }
            if (!change || SaveBoard(updated)) {
                if (change) *b = std::move(updated);
                r.success = 1;
                r.changed = change ? 1 : 0;
            }
        }
        return Answer(r);
    }

private:
    static Stat* Find(const char* name) {
        if (!g_loaded || !ValidKey(name)) return nullptr;
        auto it = g_stats.find(name);
        return it == g_stats.end() ? nullptr : &it->second;
    }
    // The stat to change: a new one takes the kind; an existing one of another kind is refused.
    static Stat* Take(const char* name, StatKind kind) {
        if (!g_loaded || !ValidKey(name)) return nullptr;
        auto [it, added] = g_stats.try_emplace(name);
        if (added) it->second.kind = kind;
        return it->second.kind == kind ? &it->second : nullptr;
    }
    static bool MarkAchievement(const char* name, bool achieved) {
        if (!g_loaded || !ValidKey(name)) return false;
        Achievement& a = g_achievements[name];
        if (a.achieved != achieved) a.changed = true;
        a.achieved = achieved;
        return true;
    }
};
UserStats g_userStats;

}  // namespace

IStoreUserStats* UserStatsInterface() { return &g_userStats; }

void UserStats_Reset() {
    g_loaded = false;
    g_stats.clear();
    g_achievements.clear();
    g_boards.clear();
    g_downloads.clear();
}

}  // namespace store_service
