// store_userstats.cpp - statistics, achievements and leaderboards of the store service.
#include "ext/store/store_userstats.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/ds_tables.h"
#include "data/text/base64.h"
#include "ext/store/store_client.h"
#include "net/async/async_requests.h"
#include "runtime/support/console.h"

namespace {

// Connects the game's statistics, achievement and leaderboard calls to the Steam user-stats
// interface. Changes to statistics only raise a flag, and the per-step update turns that flag into
// one store request. Leaderboards are addressed by name: the first use starts a lookup, requests
// made meanwhile wait in g_pending, and the lookup's result either sends or drops them. Each
// service call gets a handler object that deletes itself once its result is handled. Uploads
// report through a posted event, downloads through a request record whose completion builds the
// event map.
constexpr int32_t kStatsEvent = 69;
constexpr int32_t kNameBytes = 128;
constexpr int32_t kMaxEntries = 100;
constexpr int32_t kMaxDetails = 64;
constexpr int32_t kMaxDetailBytes = 256;
// The method values handed to UploadLeaderboardScore: keep the better score, or overwrite it when
// the caller forces the upload.
constexpr int32_t kKeepBest = 1, kForceUpdate = 2;

IStoreUserStats* Stats() { return g_SteamContext.userStats; }

// A name as the fixed 128-byte fields keep it.
std::string Bounded(const char* name) {
    // One byte stays reserved for a terminator, so a 200-character name is cut to 127 characters.
    // A null name becomes an empty string. Board entries and queued requests are both keyed by
    // this shortened form, which is why the lookups by name agree.
    const size_t n = strnlen(name ? name : "", kNameBytes - 1);
    return std::string(name ? name : "", n);
}

// Set by the first successful statistics reply. The setters and the number getters answer 0 until
// then.
bool g_ready = false;
// Raised by accepted changes and lowered only when StoreStats succeeds, or when Init starts over.
bool g_storePending = false;
// Post ids start at 1 and neither Init nor Shutdown resets them, so an id is not reused within a
// run.
int32_t g_nextPostId = 1;

// A cached leaderboard name. The handle is meaningful only once found is true; until then the
// entry marks that the name has already been asked for.
struct BoardEntry {
    StoreBoard handle = 0;
    std::string name;
    bool found = false;
    bool findPending = false;
};
// FindBoard returns pointers into this vector, so such a pointer must not be kept across a
// push_back or a removal.
std::vector<BoardEntry> g_boards;

// A download waiting for its entries: the request record of the asynchronous pump.
struct LeaderboardDownload final : HTTP_REQ_CONTEXT {
    // Defined further down, because it passes DownloadComplete to the base class and that function
    // needs this type complete.
    LeaderboardDownload();
    // Negative means failure; FinishDownload writes -1 or 1, and DownloadComplete tests only the
    // sign.
    int32_t status = 0;
    StoreBoard board = 0;
    std::string boardName;
    std::vector<LeaderboardTextEntry> entries;
};

// A request made before its leaderboard was found. The upload flag decides which fields count:
// kind, range and requestId for a download, score, postId and details for an upload.
struct PendingOp {
    std::string name;
    bool upload = false;
    int32_t kind = 0, start = 0, end = 0;
    int32_t requestId = -1;  // a download's record, found again by id
    int32_t score = 0;
    int32_t postId = 0;
    std::vector<int32_t> details;
};
// Newest first.
std::deque<PendingOp> g_pending;

// Receives the service's broadcast replies. The CCallback members register on construction and
// unregister on destruction, so the lifetime of g_statCallbacks is exactly the time in which
// replies are heard.
class UserStatCallbacks {
public:
    void OnReceived(UserStatsReceived_t* r) {
        // Steam can deliver these callbacks for another game's statistics too, so replies with a
        // foreign game id are dropped before they can touch g_ready.
        if (r->gameId != Store_AppId()) return;
        if (r->result == STORE_OK) {
            MainConsole->Output("Received stats and achievements from Steam\n");
            g_ready = true;
        } else {
            MainConsole->Output("RequestStats - failed: %d\n", r->result);
        }
    }
    void OnStored(UserStatsStored_t* r) {
        if (r->gameId != Store_AppId()) return;
        if (r->result == STORE_OK) MainConsole->Output("StoreStats - success\n");
        else if (r->result == 8) MainConsole->Output("StoreStats - some failed to validate\n");
        else MainConsole->Output("Error storing stats\n");
    }
    void OnAchievementStored(UserAchievementStored_t* r) {
        if (r->gameId != Store_AppId()) return;
        MainConsole->Output("achievement store SUCCESS\n");
    }
    CCallback<UserStatsReceived_t, UserStatCallbacks> received{this, &UserStatCallbacks::OnReceived};
    CCallback<UserStatsStored_t, UserStatCallbacks> stored{this, &UserStatCallbacks::OnStored};
    CCallback<UserAchievementStored_t, UserStatCallbacks> achievementStored{this, &UserStatCallbacks::OnAchievementStored};
};
std::unique_ptr<UserStatCallbacks> g_statCallbacks;

// Declared early because the find handler below calls them, while their bodies need the download
// and upload handlers that follow it.
void SendPending(const PendingOp& op, StoreBoard handle);
void FlushPending();
void DropPending(const std::string& name);

BoardEntry* FindBoard(const std::string& name) {
    for (BoardEntry& b : g_boards)
        if (b.name == name) return &b;
    return nullptr;
}

// Runs one leaderboard lookup and settles what waits on it. It lives on the heap from Send until
// OnResult deletes it, and it refers to its board by name, since entries in g_boards may move
// while the call is under way.
class CLeaderboardFindHandler final : public StoreHandler {
public:
    CLeaderboardFindHandler(std::string name, bool create, int32_t sort, int32_t display)
        : m_name(std::move(name)), m_create(create), m_sort(sort), m_display(display) {}
    void Send() {
        // Sort order and display type matter only when the board may be created; a plain lookup
        // passes 0 for both and they are not used.
        const StoreCall call = m_create ? Stats()->FindOrCreateLeaderboard(m_name.c_str(), m_sort, m_display)
                                        : Stats()->FindLeaderboard(m_name.c_str());
        m_result.Set(call, this, &CLeaderboardFindHandler::OnResult);
    }

private:
    void OnResult(LeaderboardFindResult_t* r, bool ioFailure) {
        BoardEntry* entry = FindBoard(m_name);
        if (!entry) {
            MainConsole->Output("ERROR: failed to find entry for leaderboard: %s\n", m_name.c_str());
        } else if (ioFailure) {
            MainConsole->Output("IO Error finding leaderboard \"%s\" - retrying\n", m_name.c_str());
            // The same object issues the call again, so it must return before the delete at the
            // end. Requests waiting for this name stay queued meanwhile.
            Send();
            return;
        } else if (r->found) {
            MainConsole->Output("found leaderboard: %s\n", m_name.c_str());
            // The handle and the found flag must be set before FlushPending, which picks the
            // requests to send by that flag and then reads the handle.
            entry->handle = r->board;
            entry->found = true;
            FlushPending();
        } else {
            MainConsole->Output("Failed to find leaderboard \"%s\"\n", m_name.c_str());
            // Requests waiting for the name are settled first, then the entry is removed.
            DropPending(m_name);
            *entry = g_boards.back();
            // The last entry has just been copied over the failed one, so dropping the tail
            // removes the failed name without shifting the others. A later use of the name then
            // starts a fresh lookup.
            g_boards.pop_back();
        }
        delete this;
    }
    std::string m_name;
    bool m_create;
    int32_t m_sort, m_display;
    CCallResult<LeaderboardFindResult_t, CLeaderboardFindHandler> m_result;
};

// The handle, or 0 while the leaderboard is not found yet (a lookup is then under way).
StoreBoard LookUp(const std::string& name) {
    // A known name that is not found yet gives 0 without a second lookup, so several requests in a
    // row share the first one.
    if (BoardEntry* b = FindBoard(name)) return b->found ? b->handle : 0;
    BoardEntry fresh;
    fresh.name = name;
    // The entry has to exist before the lookup's result arrives, because OnResult looks it up by
    // name and reports an error when it is absent.
    g_boards.push_back(fresh);
    (new CLeaderboardFindHandler(name, false, 0, 0))->Send();
    return 0;
}

LeaderboardDownload* DownloadRecord(int32_t id) {
    // Only the leaderboard completion makes records of this kind.
    HTTP_REQ_CONTEXT* record = Async_FindRequest(id);
    // Gives null both for an id that no longer has a record and for a record of another kind, so
    // callers need only one test.
    return dynamic_cast<LeaderboardDownload*>(record);
}

// Records the outcome and marks the request finished, which lets its completion, DownloadComplete,
// build the event.
void FinishDownload(LeaderboardDownload* d, int32_t status) {
    d->status = status;
    d->state = ASYNC_STATE_FINISHED;
}

// Waits for one score download and copies the entries into the request record. It keeps the
// record's id rather than a pointer, so a record that has gone by the time the result arrives is
// noticed instead of being written to.
class CLeaderboardDownloadHandler final : public StoreHandler {
public:
    CLeaderboardDownloadHandler(int32_t id, StoreCall call) : m_id(id) {
        m_result.Set(call, this, &CLeaderboardDownloadHandler::OnResult);
    }

private:
    void OnResult(LeaderboardScoresDownloaded_t* r, bool ioFailure) {
        LeaderboardDownload* d = DownloadRecord(m_id);
        if (!d) {
            MainConsole->Output("ERROR: failed to identify context for leaderboard download result\n");
        } else if (ioFailure) {
            MainConsole->Output("Download leaderboard scores: IO Failure\n");
            FinishDownload(d, -1);
        } else {
            // The count is held within 0 to 100: a reply with 150 entries yields the first 100, a
            // negative count yields none.
            const int32_t n = r->count < 0 ? 0 : r->count > kMaxEntries ? kMaxEntries : r->count;
            d->board = r->board;
            d->boardName = Bounded(Stats()->GetLeaderboardName(r->board));
            // Starting from an empty list keeps the entry count equal to what this result
            // delivered.
            d->entries.clear();
            for (int32_t i = 0; i < n; ++i) {
                StoreLeaderboardEntry e{};
                int32_t details[kMaxDetails] = {};
                // An entry the service cannot deliver is skipped, so the event's num_entries can
                // be smaller than the reply's count. The passed limit matches the size of the
                // details array.
                if (!Stats()->GetDownloadedLeaderboardEntry(r->entries, i, &e, details, kMaxDetails)) continue;
                LeaderboardTextEntry t;
                // Without the friends interface, or with a null name from it, the entry keeps its
                // score and rank under an empty name.
                const char* persona = g_SteamContext.friends ? g_SteamContext.friends->GetFriendPersonaName(e.user) : "";
                t.name = persona ? persona : "";
                t.score = e.score;
                t.rank = e.globalRank;
                // The reported count is clamped to the array's 64 words, so the copy below stays
                // inside details whatever the entry claims.
                const int32_t count = e.detailsCount < 0 ? 0 : e.detailsCount > kMaxDetails ? kMaxDetails : e.detailsCount;
                t.details.assign(details, details + count);
                d->entries.push_back(std::move(t));
            }
            MainConsole->Output("got scores for lb:%s %d entries\n", d->boardName.c_str(), int32_t(d->entries.size()));
            FinishDownload(d, 1);
        }
        delete this;
    }
    int32_t m_id;
    CCallResult<LeaderboardScoresDownloaded_t, CLeaderboardDownloadHandler> m_result;
};

// Waits for one score upload and turns the outcome into an event. The post id ties that event to
// the number SteamLeaderboard_Upload returned to the caller.
class CLeaderboardUploadHandler final : public StoreHandler {
public:
    CLeaderboardUploadHandler(int32_t postId, StoreCall call) : m_postId(postId) {
        m_result.Set(call, this, &CLeaderboardUploadHandler::OnResult);
    }

private:
    void OnResult(LeaderboardScoreUploaded_t* r, bool ioFailure) {
        const char* name = Stats()->GetLeaderboardName(r->board);
        const std::string board = Bounded(name);
        // Both stay 0 unless the service reports success; updated can be 0 beside success 1 when
        // the score was accepted but the stored one was left as it was.
        int32_t success = 0, updated = 0;
        if (ioFailure) {
            MainConsole->Output("IO Error uploading score %d to \"%s\"\n", r->score, board.c_str());
        } else if (r->success) {
            updated = r->changed ? 1 : 0;
            MainConsole->Output(updated ? "uploaded score %d to lb %s - score was updated\n"
                                        : "uploaded score %d to lb %s - score was not updated\n",
                                r->score, board.c_str());
            success = 1;
        } else {
            MainConsole->Output("Failed to upload score %d to \"%s\"\n", r->score, board.c_str());
        }
        // The leading 6 is the number of key, number, text triples that follow and must change
        // with them. A text value is passed beside 0.0, a number beside a null text.
        const int32_t map = DsMap_CreateFromPairs(6, "event_type", 0.0, "leaderboard_upload", "lb_name", 0.0, board.c_str(),
                                                  "success", double(success), nullptr, "updated", double(updated), nullptr,
                                                  "post_id", double(m_postId), nullptr, "score", double(r->score), nullptr);
        Async_PostEvent(map, kStatsEvent);
        delete this;
    }
    int32_t m_postId;
    CCallResult<LeaderboardScoreUploaded_t, CLeaderboardUploadHandler> m_result;
};

void SendDownload(int32_t id, StoreBoard handle, int32_t kind, int32_t start, int32_t end) {
    // Nothing keeps the pointer: the handler deletes itself in OnResult. SendUpload works the same
    // way.
    new CLeaderboardDownloadHandler(id, Stats()->DownloadLeaderboardEntries(handle, kind, start, end));
}

void SendUpload(int32_t postId, StoreBoard handle, int32_t method, int32_t score, const std::vector<int32_t>& details) {
    new CLeaderboardUploadHandler(
        postId, Stats()->UploadLeaderboardScore(handle, method, score, details.data(), int32_t(details.size())));
}

void SendPending(const PendingOp& op, StoreBoard handle) {
    if (op.upload) {
        MainConsole->Output("Sending queued LB post: %s, %d \n", Bounded(Stats()->GetLeaderboardName(handle)).c_str(), op.score);
        SendUpload(op.postId, handle, kKeepBest, op.score, op.details);
    } else {
        MainConsole->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", op.name.c_str(), op.requestId, op.kind, op.start,
                            op.end);
        SendDownload(op.requestId, handle, op.kind, op.start, op.end);
    }
}

// Splits the queue into requests whose board is now known and the rest. The queue is replaced
// before anything is sent, and both halves keep their order, so the ready requests go out newest
// first.
void FlushPending() {
    std::deque<PendingOp> keep;
    std::deque<PendingOp> ready;
    for (PendingOp& op : g_pending) {
        const BoardEntry* b = FindBoard(op.name);
        (b && b->found ? ready : keep).push_back(std::move(op));
    }
    g_pending = std::move(keep);
    for (const PendingOp& op : ready) SendPending(op, FindBoard(op.name)->handle);
}

void DropPending(const std::string& name) {
    std::deque<PendingOp> keep;
    for (PendingOp& op : g_pending) {
        if (op.name != name) {
            keep.push_back(std::move(op));
        } else if (!op.upload) {
            // A dropped download still has a request record, which is finished with -1 so that the
            // caller gets its failure event.
            if (LeaderboardDownload* d = DownloadRecord(op.requestId)) FinishDownload(d, -1);
        }
    }
    g_pending = std::move(keep);
}

// Completion of a download record: it builds the event map and returns the event's number. The
// static_cast holds because only the LeaderboardDownload constructor installs this function.
int32_t DownloadComplete(HTTP_REQ_CONTEXT* record, void*, int32_t* mapIndex) {
    auto* d = static_cast<LeaderboardDownload*>(record);
    // Both outcomes carry the same six keys, so a listener can read them without asking first; on
    // failure the board name is null and the numbers are 0.
    if (d->status < 0) {
        *mapIndex = DsMap_CreateFromPairs(6, "event_type", 0.0, "leaderboard_download", "id", double(d->id), nullptr, "status",
                                          -1.0, nullptr, "lb_name", 0.0, nullptr, "num_entries", 0.0, nullptr, "entries", 0.0,
                                          nullptr);
        return kStatsEvent;
    }
    // The internal success value 1 is not passed on: the event reports status 0 for success and -1
    // for failure.
    const std::string text = SteamLeaderboard_EntriesText(d->entries);
    *mapIndex = DsMap_CreateFromPairs(6, "event_type", 0.0, "leaderboard_download", "id", double(d->id), nullptr, "status", 0.0,
                                      nullptr, "lb_name", 0.0, d->boardName.c_str(), "num_entries", double(d->entries.size()),
                                      nullptr, "entries", 0.0, text.c_str());
    return kStatsEvent;
}

LeaderboardDownload::LeaderboardDownload() : HTTP_REQ_CONTEXT(nullptr, 0, DownloadComplete, nullptr, nullptr, false) {}

// The score's attached data: the buffer's bytes up to its position, at most 256, as whole words.
std::vector<int32_t> UploadDetails(int32_t bufferIndex) {
    // An empty list means no attached data. That is the answer for a negative index, an unknown
    // buffer and a buffer whose position is still 0, and the score is uploaded all the same.
    std::vector<int32_t> words;
    if (bufferIndex < 0) return words;
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer) {
        MainConsole->Output("buffer index %d does not exist - no data will be uploaded\n", bufferIndex);
        return words;
    }
    int32_t length = buffer->m_cursor;
    // The position may lie beyond the buffer's end, so the length is limited to the size before
    // any bytes are read.
    if (length > buffer->m_size) length = buffer->m_size;
    if (length <= 0 || !buffer->m_data) return words;
    if (length > kMaxDetailBytes) {
        MainConsole->Output("steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n", length);
        length = kMaxDetailBytes;
    }
    // The zeroed area pads the last word. Six bytes give (6 + 3) / 4 = 2 words, with the upper two
    // bytes of the second word 0; the maximum of 256 bytes gives 64 words.
    uint8_t area[kMaxDetailBytes] = {};
    std::memcpy(area, buffer->m_data, size_t(length));
    words.resize(size_t((length + 3) / 4));
    // Words are put together low byte first whatever the machine's byte order: bytes 1, 2, 3, 4
    // become 0x04030201. SteamLeaderboard_EntriesText takes them apart the same way, so the bytes
    // survive the round trip.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = int32_t(uint32_t(area[i * 4]) | uint32_t(area[i * 4 + 1]) << 8 | uint32_t(area[i * 4 + 2]) << 16 |
                           uint32_t(area[i * 4 + 3]) << 24);
    return words;
}

// Puts a backslash before quotes and backslashes, so that a player's name such as a"b does not end
// the quoted text early.
void AppendEscaped(std::string* out, const std::string& name) {
    for (char c : name) {
        if (c == '"' || c == '\\') out->push_back('\\');
        out->push_back(c);
    }
}

}  // namespace

std::string SteamLeaderboard_EntriesText(const std::vector<LeaderboardTextEntry>& entries) {
    std::string text = "{\n\"entries\": [\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        const LeaderboardTextEntry& e = entries[i];
        // Large enough for the longest case: 22 fixed characters, two numbers of up to 11
        // characters and the terminator make 45.
        char numbers[64];
        text += "{ \"name\":\"";
        AppendEscaped(&text, e.name);
        std::snprintf(numbers, sizeof numbers, "\" , \"score\":%d , \"rank\":%d", e.score, e.rank);
        text += numbers;
        if (e.details.empty()) {
            text += " }";
        } else {
            // Details leave as base64 of their little-endian bytes, four per word; an entry
            // without details has no data key at all.
            std::vector<uint8_t> bytes(e.details.size() * 4);
            for (size_t w = 0; w < e.details.size(); ++w)
                for (int b = 0; b < 4; ++b) bytes[w * 4 + size_t(b)] = uint8_t(uint32_t(e.details[w]) >> (8 * b));
            text += ", \"data\":\"" + Base64_Encode(bytes.data(), int64_t(bytes.size())) + "\" }";
        }
        // The comma goes only between entries, since JSON allows none after the last. An empty
        // list gives an empty array.
        text += i + 1 < entries.size() ? ",\n" : "\n";
    }
    return text + "]}";
}

void Steam_UserStats_Init() {
    // The callbacks must exist before the statistics are requested below, so that the reply finds
    // a receiver.
    g_statCallbacks = std::make_unique<UserStatCallbacks>();
    g_boards.clear();
    // Room for 64 boards up front; more names still work, at the cost of a reallocation.
    g_boards.reserve(64);
    g_ready = false;
    g_storePending = false;
    if (Stats()) Stats()->RequestCurrentStats();
}

void Steam_UserStats_Shutdown() {
    g_statCallbacks.reset();
    g_boards.clear();
    g_boards.shrink_to_fit();
    // The download records went with the request list already; only the records are dropped.
    g_pending.clear();
    g_ready = false;
}

void Steam_UserStats_Update() {
    if (!g_ready || !g_storePending || !Stats()) return;
    MainConsole->Output("StoreStats called\n");
    // When the service refuses the request the flag stays up, so the store is tried again at the
    // next step.
    if (Stats()->StoreStats()) g_storePending = false;
}

bool SteamStats_Ready() { return g_ready; }

int32_t SteamStats_GetAchievement(const char* name) {
    bool achieved = false;
    // Gives 1 only if the interface exists, the query succeeds and the achievement is unlocked; a
    // failed query and a locked achievement both read as 0.
    return Stats() && Stats()->GetAchievement(name, &achieved) && achieved ? 1 : 0;
}

double SteamStats_GetStatInt(const char* name) {
    int32_t value = 0;
    return g_ready && Stats()->GetStat(name, &value) ? double(value) : 0.0;
}

double SteamStats_GetStatFloat(const char* name) {
    float value = 0;
    return g_ready && Stats()->GetStat(name, &value) ? double(value) : 0.0;
}

// A change the service accepted is stored at the next step.
static int32_t Changed(bool accepted) {
    if (accepted) g_storePending = true;
    return accepted ? 1 : 0;
}

int32_t SteamStats_SetAchievement(const char* name) { return g_ready ? Changed(Stats()->SetAchievement(name)) : 0; }
int32_t SteamStats_ClearAchievement(const char* name) { return g_ready ? Changed(Stats()->ClearAchievement(name)) : 0; }
int32_t SteamStats_SetStatInt(const char* name, int32_t value) { return g_ready ? Changed(Stats()->SetStat(name, value)) : 0; }
int32_t SteamStats_SetStatFloat(const char* name, double value) {
    return g_ready ? Changed(Stats()->SetStat(name, float(value))) : 0;
}
int32_t SteamStats_SetStatAvgRate(const char* name, double count, double duration) {
    return g_ready ? Changed(Stats()->UpdateAvgRateStat(name, float(count), duration)) : 0;
}

void SteamStats_ResetAll(bool achievementsToo) {
    if (!g_ready) return;
    Stats()->ResetAllStats(achievementsToo);
    // The reset is stored like any other change, by the next update, whatever the call itself
    // returned.
    g_storePending = true;
}

int32_t SteamLeaderboard_Create(const char* nameText, int32_t sortMethod, int32_t displayType) {
    if (!Store_LoggedOn()) {
        MainConsole->Output("Create leaderboard failed: must be logged on\n");
        return 0;
    }
    const std::string name = Bounded(nameText);
    BoardEntry* b = FindBoard(name);
    // Returning 1 means the board is known or has been asked for, not that it exists on the
    // service. A repeated call for such a name starts nothing new.
    if (b && (b->found || b->findPending)) return 1;
    if (!b) {
        g_boards.push_back(BoardEntry{});
        b = &g_boards.back();
        b->name = name;
    }
    // Set before the call goes out, so a second create during the lookup ends at the test above.
    b->findPending = true;
    (new CLeaderboardFindHandler(name, true, sortMethod, displayType))->Send();
    return 1;
}

int32_t SteamLeaderboard_Download(const char* nameText, int32_t kind, int32_t start, int32_t end) {
    if (!Store_LoggedOn()) {
        MainConsole->Output("Download scores failed: must be logged on\n");
        return -1;
    }
    const std::string name = Bounded(nameText);
    // The record is made before the board is looked up, so the caller receives an id whether the
    // download starts now or waits. The outcome arrives later under that id.
    auto* record = new LeaderboardDownload();
    const int32_t id = record->id;
    if (const StoreBoard handle = LookUp(name)) {
        SendDownload(id, handle, kind, start, end);
    } else {
        PendingOp op;
        op.name = name;
        op.kind = kind;
        op.start = start;
        op.end = end;
        op.requestId = id;
        // LookUp has already started the search, but Steam delivers call results later, when
        // callbacks are run, so the request is in the queue before FlushPending or DropPending can
        // look for it.
        g_pending.push_front(std::move(op));
    }
    return id;
}

int32_t SteamLeaderboard_Upload(const char* nameText, int32_t score, int32_t bufferIndex, bool force) {
    if (!Store_LoggedOn()) {
        MainConsole->Output("Upload score failed: must be logged on\n");
        return -1;
    }
    const std::string name = Bounded(nameText);
    // The buffer is read now, even if the upload has to wait, so later changes to the buffer do
    // not alter what is sent.
    std::vector<int32_t> details = UploadDetails(bufferIndex);
    // Taken before it is known whether the upload goes out or queues, so the id returned here is
    // the one its result event carries in both cases.
    const int32_t postId = g_nextPostId++;
    if (const StoreBoard handle = LookUp(name)) {
        SendUpload(postId, handle, force ? kForceUpdate : kKeepBest, score, details);
    } else {
        PendingOp op;
        op.name = name;
        op.upload = true;
        op.score = score;
        op.postId = postId;
        op.details = std::move(details);
        g_pending.push_front(std::move(op));
    }
    return postId;
}
