// store_api.h - the contract between the runner and the store-platform service library: the
// exported functions the runner binds by name, the versioned interfaces the client hands out, the
// callback records with their ids and fields, and the callback object both sides agree on.
// The service library (tools/store_service) implements it; the runner only calls through it.
#pragma once

#include <cstdint>

using StoreCall = uint64_t;         // an asynchronous call's handle (0: none)
using StoreBoard = uint64_t;        // a leaderboard handle
using StoreEntries = uint64_t;      // a downloaded set of leaderboard entries
using StoreUserId = uint64_t;
using StoreItemId = uint64_t;       // a workshop item
using StoreQuery = uint64_t;        // a workshop query
using StoreUpdate = uint64_t;       // a workshop item update
using StoreContent = uint64_t;      // a shared file's content handle

// Result codes carried by the callback records.
enum StoreResult : int32_t {
    // Success is 1, not 0, so a result has to be compared with STORE_OK: testing it for non-zero
    // would take STORE_FAIL (2) for success. The numbers cross the library boundary and must stay
    // the same on both sides.
    STORE_OK = 1,
    STORE_FAIL = 2,
    STORE_INVALID_PARAM = 8,
    STORE_FILE_NOT_FOUND = 9,
    STORE_ACCESS_DENIED = 15,
    STORE_LIMIT_EXCEEDED = 25,
};

// ----- the callback object -----

// What the runner registers: a callback (by record id) or a call result (by call handle). The
// client calls one of the two Run forms with the record while the runner pumps the callbacks.
class StoreCallbackBase {
public:
    // The virtual functions are called across the library boundary by their place in the table.
    // Adding, removing or reordering one here breaks a service library built against the earlier
    // order.
    virtual ~StoreCallbackBase() = default;
    // The form for a callback registered by record id. The record comes as a bare pointer, and the
    // receiver casts it to the struct whose kId it registered.
    virtual void Run(void* record) = 0;
    // The form for a call result. ioFailure reports that the call itself failed, apart from any
    // result code in the record, so test it before reading fields; call tells which request this
    // answers.
    virtual void Run(void* record, bool ioFailure, StoreCall call) = 0;
    // Tells the client, which sees no record type, how many bytes the record takes. It must agree
    // with the struct's sizeof, padding included.
    virtual int32_t RecordSize() = 0;
    // A data member of the shared object, so its place is part of the contract as well. 0 matches
    // none of the record ids below.
    int32_t callbackId = 0;
};

// ----- callback records (id, then the fields the runner reads) -----

struct GameOverlayActivated_t {
    // A static member takes no room in the record, so kId can sit in the struct without shifting
    // the fields the library fills.
    static constexpr int32_t kId = 331;
    // Flags in the records are uint8_t, whose size is fixed, where that of bool is left to the
    // compiler. Non-zero means true.
    uint8_t active;
};
struct UserStatsReceived_t {
    static constexpr int32_t kId = 1101;
    // Names the game the record is about, so a receiver can pass over records for another one.
    uint64_t gameId;
    int32_t result;
};
struct UserStatsStored_t {
    static constexpr int32_t kId = 1102;
    uint64_t gameId;
    int32_t result;
};
struct UserAchievementStored_t {
    static constexpr int32_t kId = 1103;
    uint64_t gameId;
    // Held inside the record, with room for 127 characters and the terminator.
    char name[128];
};
struct LeaderboardFindResult_t {
    static constexpr int32_t kId = 1104;
    // Of use only when found is non-zero. Downloads and uploads take this handle and not the name,
    // so finding the board has to come first.
    StoreBoard board;
    uint8_t found;
};
struct LeaderboardScoresDownloaded_t {
    static constexpr int32_t kId = 1105;
    StoreBoard board;
    // Goes to GetDownloadedLeaderboardEntry together with an index from 0 to count - 1.
    StoreEntries entries;
    int32_t count;
};
struct LeaderboardScoreUploaded_t {
    static constexpr int32_t kId = 1106;
    // No packing is set, so the compiler pads. Where uint64_t is aligned to 8, success is at
    // offset 0, board at 8, score at 16 and changed at 20, 24 bytes in all. Both sides need the
    // same alignment rules.
    uint8_t success;
    StoreBoard board;
    int32_t score;
    // Separate from success: an upload that keeps the best score can succeed and change nothing.
    uint8_t changed;
};
struct RemoteStorageFileShareResult_t {
    static constexpr int32_t kId = 1307;
    int32_t result;
    // The handle that UGCDownloadToLocation takes; look at result first.
    StoreContent content;
};
struct RemoteStoragePublishFileResult_t {
    static constexpr int32_t kId = 1309;
    int32_t result;
    StoreItemId item;
    // Stands apart from result, so it needs its own test even after STORE_OK.
    uint8_t legalAgreementRequired;
};
struct RemoteStorageSubscribePublishedFileResult_t {
    static constexpr int32_t kId = 1313;
    // Answers the runner's own request, hence a result code; the Subscribed and Unsubscribed
    // records further down are notices and carry none.
    int32_t result;
    StoreItemId item;
};
struct RemoteStorageUnsubscribePublishedFileResult_t {
    static constexpr int32_t kId = 1315;
    int32_t result;
    StoreItemId item;
};
struct RemoteStorageDownloadUGCResult_t {
    static constexpr int32_t kId = 1317;
    int32_t result;
    StoreContent content;
    uint32_t appId;
    int32_t size;
    // Room for 259 characters and the terminator.
    char fileName[260];
};
struct RemoteStoragePublishedFileSubscribed_t {
    static constexpr int32_t kId = 1321;
    StoreItemId item;
    // Lets the receiver tell its own game's items from those of another app.
    uint32_t appId;
};
struct RemoteStoragePublishedFileUnsubscribed_t {
    static constexpr int32_t kId = 1322;
    StoreItemId item;
    uint32_t appId;
};
struct ScreenshotRequested_t {
    // The record has no fields, yet sizeof an empty struct is 1 in C++, not 0.
    static constexpr int32_t kId = 2302;
};
// One workshop item's details.
struct StoreItemDetails {
    // The five text buffers alone take 9670 bytes (129 + 8000 + 1025 + 260 + 256), so pass this
    // struct by pointer and avoid needless copies.
    StoreItemId item;
    // The item's own result, apart from that of the query which returned it.
    int32_t result;
    int32_t fileType;
    uint32_t creatorAppId;
    uint32_t consumerAppId;
    char title[129];
    char description[8000];
    StoreUserId owner;
    uint32_t timeCreated;
    uint32_t timeUpdated;
    uint32_t timeAddedToUserList;
    int32_t visibility;
    uint8_t banned;
    uint8_t acceptedForUse;
    uint8_t tagsTruncated;
    // One text for the whole tag list, up to 1024 characters; tagsTruncated is set when the list
    // did not fit.
    char tags[1025];
    // Both are content handles, not item ids, and so are what UGCDownloadToLocation accepts.
    StoreContent file;
    StoreContent previewFile;
    char fileName[260];
    int32_t fileSize;
    int32_t previewFileSize;
    char url[256];
    uint32_t votesUp;
    uint32_t votesDown;
    float score;
    uint32_t numChildren;
};
struct SteamUGCQueryCompleted_t {
    static constexpr int32_t kId = 3401;
    StoreQuery query;
    int32_t result;
    // The results in this answer, while totalMatching counts matches over all pages. With 50 here
    // and 120 there, indexes 0 to 49 are valid for GetQueryUGCResult and the rest need queries for
    // further pages.
    uint32_t numResults;
    uint32_t totalMatching;
    uint8_t cached;
};
struct SteamUGCRequestUGCDetailsResult_t {
    static constexpr int32_t kId = 3402;
    // The full details sit inside the record by value, so anything kept after the callback has to
    // be copied out.
    StoreItemDetails details;
    uint8_t cached;
};
struct CreateItemResult_t {
    static constexpr int32_t kId = 3403;
    int32_t result;
    StoreItemId item;
    uint8_t legalAgreementRequired;
};
struct SubmitItemUpdateResult_t {
    static constexpr int32_t kId = 3404;
    // The record names no item, so a receiver that needs the id must remember it alongside the
    // call handle.
    int32_t result;
    uint8_t legalAgreementRequired;
};
struct ItemInstalled_t {
    static constexpr int32_t kId = 3405;
    // The app id comes first here, ahead of the item, the reverse of the subscription notices.
    uint32_t appId;
    StoreItemId item;
};

// A downloaded leaderboard entry.
struct StoreLeaderboardEntry {
    StoreUserId user;
    int32_t globalRank;
    int32_t score;
    // Counts the extra integers stored with the score; these go to a separate array and not into
    // this struct.
    int32_t detailsCount;
    StoreContent content;
};

// ----- interfaces -----

class IStoreUser {
public:
    virtual bool BLoggedOn() = 0;
    virtual StoreUserId GetSteamID() = 0;
};

// The interfaces have no virtual destructor and belong to the client: the runner calls through the
// pointers and must not delete them.
class IStoreFriends {
public:
    virtual const char* GetPersonaName() = 0;
    // Has a real name to give once the user's data is there; RequestUserInformation returns false
    // when nothing is left to fetch.
    virtual const char* GetFriendPersonaName(StoreUserId user) = 0;
    // True while the client still has to fetch the user.
    virtual bool RequestUserInformation(StoreUserId user, bool namesOnly) = 0;
    virtual void ActivateGameOverlay(const char* page) = 0;
    virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
    virtual void ActivateGameOverlayToUser(const char* dialog, StoreUserId user) = 0;
    virtual void ActivateGameOverlayToStore(uint32_t appId, int32_t flag) = 0;
};

class IStoreUtils {
public:
    virtual uint32_t GetAppID() = 0;
    virtual bool IsOverlayEnabled() = 0;
};

class IStoreUserStats {
public:
    // Starts an asynchronous request. The return value says that it was sent; the statistics are
    // there once UserStatsReceived_t reports success.
    virtual bool RequestCurrentStats() = 0;
    virtual bool GetStat(const char* name, int32_t* value) = 0;
    // The pointer type picks the overload and must suit the statistic's type. For SetStat the
    // value's type decides: 3 and 3.0f each pick one, while a double such as 3.0 is ambiguous and
    // does not compile.
    virtual bool GetStat(const char* name, float* value) = 0;
    virtual bool SetStat(const char* name, int32_t value) = 0;
    virtual bool SetStat(const char* name, float value) = 0;
    virtual bool UpdateAvgRateStat(const char* name, float count, double duration) = 0;
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool ClearAchievement(const char* name) = 0;
    // The setters change the client's local copy; this call sends the changes to the service.
    virtual bool StoreStats() = 0;
    virtual bool ResetAllStats(bool achievementsToo) = 0;
    virtual StoreCall FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) = 0;
    virtual StoreCall FindLeaderboard(const char* name) = 0;
    // Turns a handle back into a name, useful because the leaderboard records carry the handle
    // alone.
    virtual const char* GetLeaderboardName(StoreBoard board) = 0;
    // kind: 0 global (ranks start..end), 1 around the user (offsets start..end), 2 friends.
    virtual StoreCall DownloadLeaderboardEntries(StoreBoard board, int32_t kind, int32_t start, int32_t end) = 0;
    // details is the caller's array and maxDetails its capacity in integers, not bytes.
    virtual bool GetDownloadedLeaderboardEntry(StoreEntries entries, int32_t index, StoreLeaderboardEntry* entry,
                                               int32_t* details, int32_t maxDetails) = 0;
    // method: 1 keep the best score, 2 force the update.
    virtual StoreCall UploadLeaderboardScore(StoreBoard board, int32_t method, int32_t score, const int32_t* details,
                                             int32_t count) = 0;
};

class IStoreApps {
public:
    virtual const char* GetCurrentGameLanguage() = 0;
    virtual const char* GetAvailableGameLanguages() = 0;
};

class IStoreRemoteStorage {
public:
    virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
    // Returns the number of bytes read. No terminator is added, so text needs one more byte than
    // GetFileSize gives.
    virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
    // Takes the file out of the cloud but keeps the local copy, while FileDelete removes both.
    virtual bool FileForget(const char* name) = 0;
    virtual bool FileDelete(const char* name) = 0;
    virtual StoreCall FileShare(const char* name) = 0;
    virtual bool SetSyncPlatforms(const char* name, uint32_t platforms) = 0;
    virtual bool FileExists(const char* name) = 0;
    virtual bool FilePersisted(const char* name) = 0;
    virtual int32_t GetFileSize(const char* name) = 0;
    virtual bool GetQuota(uint64_t* total, uint64_t* available) = 0;
    virtual bool IsCloudEnabledForAccount() = 0;
    virtual bool IsCloudEnabledForApp() = 0;
    // tags points to tagCount separate texts. The new item's id arrives later, in
    // RemoteStoragePublishFileResult_t.
    virtual StoreCall PublishWorkshopFile(const char* file, const char* preview, uint32_t appId, const char* title,
                                          const char* description, int32_t visibility, const char* const* tags,
                                          int32_t tagCount, int32_t fileType) = 0;
    virtual StoreCall UGCDownloadToLocation(StoreContent content, const char* path, uint32_t priority) = 0;
};

class IStoreScreenshots {
public:
    // With the hook on, the client leaves taking the picture to the game: it sends
    // ScreenshotRequested_t, and the game supplies a file through AddScreenshotToLibrary.
    virtual void HookScreenshots(bool hook) = 0;
    virtual uint32_t AddScreenshotToLibrary(const char* path, const char* thumbnail, int32_t width, int32_t height) = 0;
};

class IStoreUGC {
public:
    // Pages count from 1. The returned handle is configured with the setters, sent, read, and then
    // given to ReleaseQueryUGCRequest.
    virtual StoreQuery CreateQueryUserUGCRequest(uint32_t account, int32_t listType, int32_t matchingType, int32_t sortOrder,
                                                 uint32_t creatorApp, uint32_t consumerApp, uint32_t page) = 0;
    virtual StoreQuery CreateQueryAllUGCRequest(int32_t queryType, int32_t matchingType, uint32_t creatorApp,
                                                uint32_t consumerApp, uint32_t page) = 0;
    virtual StoreCall SendQueryUGCRequest(StoreQuery query) = 0;
    virtual bool GetQueryUGCResult(StoreQuery query, uint32_t index, StoreItemDetails* details) = 0;
    virtual bool ReleaseQueryUGCRequest(StoreQuery query) = 0;
    virtual bool AddRequiredTag(StoreQuery query, const char* tag) = 0;
    virtual bool AddExcludedTag(StoreQuery query, const char* tag) = 0;
    virtual bool SetReturnLongDescription(StoreQuery query, bool on) = 0;
    virtual bool SetReturnTotalOnly(StoreQuery query, bool on) = 0;
    virtual bool SetAllowCachedResponse(StoreQuery query, uint32_t maxAgeSeconds) = 0;
    virtual bool SetCloudFileNameFilter(StoreQuery query, const char* name) = 0;
    virtual bool SetMatchAnyTag(StoreQuery query, bool on) = 0;
    virtual bool SetSearchText(StoreQuery query, const char* text) = 0;
    virtual bool SetRankedByTrendDays(StoreQuery query, uint32_t days) = 0;
    virtual StoreCall RequestUGCDetails(StoreItemId item, uint32_t maxAgeSeconds) = 0;
    virtual StoreCall CreateItem(uint32_t consumerApp, int32_t fileType) = 0;
    // Opens an update whose handle the SetItem functions fill in. Nothing is published before
    // SubmitItemUpdate.
    virtual StoreUpdate StartItemUpdate(uint32_t consumerApp, StoreItemId item) = 0;
    virtual bool SetItemTitle(StoreUpdate update, const char* title) = 0;
    virtual bool SetItemDescription(StoreUpdate update, const char* description) = 0;
    virtual bool SetItemVisibility(StoreUpdate update, int32_t visibility) = 0;
    virtual bool SetItemTags(StoreUpdate update, const char* const* tags, int32_t count) = 0;
    virtual bool SetItemContent(StoreUpdate update, const char* folder) = 0;
    virtual bool SetItemPreview(StoreUpdate update, const char* file) = 0;
    virtual StoreCall SubmitItemUpdate(StoreUpdate update, const char* changeNote) = 0;
    virtual int32_t GetItemUpdateProgress(StoreUpdate update, uint64_t* processed, uint64_t* total) = 0;
    virtual StoreCall SubscribeItem(StoreItemId item) = 0;
    virtual StoreCall UnsubscribeItem(StoreItemId item) = 0;
    virtual uint32_t GetNumSubscribedItems() = 0;
    // max is the capacity of items in entries, and the return value is the number written. Size
    // the array with GetNumSubscribedItems first.
    virtual uint32_t GetSubscribedItems(StoreItemId* items, uint32_t max) = 0;
    // The state is a set of bits, so test single bits and do not compare the whole value.
    virtual uint32_t GetItemState(StoreItemId item) = 0;
    virtual bool GetItemInstallInfo(StoreItemId item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                    uint32_t* timeStamp) = 0;
    virtual bool GetItemDownloadInfo(StoreItemId item, uint64_t* downloaded, uint64_t* total) = 0;
};

// The client: hands out the interfaces by version text (null for a version it does not serve).
class IStoreClient {
public:
    // Returns an untyped pointer that the runner casts to an interface class. No check ties the
    // version text to the class, so a changed text in the list below needs a class with the
    // matching function order.
    virtual void* GetISteamGenericInterface(int32_t user, int32_t pipe, const char* version) = 0;
    // The hook is a plain function pointer without a context argument, so it can reach static
    // state alone.
    virtual void SetWarningMessageHook(void (*hook)(int32_t severity, const char* text)) = 0;
};

// ----- the exported functions, bound by name -----

extern "C" {
using StoreInitFn = bool (*)();
using StoreClientFn = IStoreClient* (*)();
using StoreVoidFn = void (*)();
using StoreHandleFn = int32_t (*)();
using StoreRegisterCallbackFn = void (*)(StoreCallbackBase* callback, int32_t id);
using StoreUnregisterCallbackFn = void (*)(StoreCallbackBase* callback);
using StoreRegisterCallResultFn = void (*)(StoreCallbackBase* callback, StoreCall call);
using StoreUnregisterCallResultFn = void (*)(StoreCallbackBase* callback, StoreCall call);
}

// Interface versions, in the order the runner asks for them.
constexpr const char* kStoreInterfaceVersions[] = {
    "SteamUser018",
    "SteamFriends015",
    "SteamUtils007",
    "SteamMatchMaking009",
    "SteamMatchMakingServers002",
    "STEAMUSERSTATS_INTERFACE_VERSION011",
    "STEAMAPPS_INTERFACE_VERSION007",
    "SteamNetworking005",
    "STEAMREMOTESTORAGE_INTERFACE_VERSION013",
    "STEAMSCREENSHOTS_INTERFACE_VERSION002",
    "STEAMHTTP_INTERFACE_VERSION002",
    "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001",
    "SteamController003",
    "STEAMUGC_INTERFACE_VERSION007",
    "STEAMAPPLIST_INTERFACE_VERSION001",
    "STEAMMUSIC_INTERFACE_VERSION001",
    "STEAMMUSICREMOTE_INTERFACE_VERSION001",
    "STEAMHTMLSURFACE_INTERFACE_VERSION_003",
    "STEAMINVENTORY_INTERFACE_V001",
    "STEAMVIDEO_INTERFACE_V001",
};
