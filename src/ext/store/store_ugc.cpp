// store_ugc.cpp - workshop items of the store service and their asynchronous events.
#include "ext/store/store_ugc.h"

#include <memory>

#include "data/ds/ds_tables.h"
#include "data/file/builtins_file.h"
#include "data/file/file_names.h"
#include "datafile/shell_state.h"
#include "ext/store/store_client.h"
#include "net/async/async_requests.h"
#include "runtime/support/console.h"

namespace {

// Event number given with each map this code hands to the async queue, for unrequested news and
// request answers alike.
constexpr int32_t kUgcEvent = 69;
// Bits of the value from GetItemState, which can be combined: 12 is 4 + 8, an installed item that
// needs an update.
constexpr uint32_t kStateLegacy = 2, kStateInstalled = 4, kStateNeedsUpdate = 8, kStateDownloading = 16,
                   kStateDownloadPending = 32;

// Read from the context at each use, not cached, so it follows a refilled context. Steam_UGC_Init
// allows for a null here.
IStoreUGC* UGC() { return g_SteamContext.ugc; }

// A new event map with its "event_type".
int32_t EventMap(const char* type) {
    // The caller adds its own fields and then hands the map to Async_PostEvent or
    // Async_DeliverResult.
    const int32_t map = DsMap_Create();
    DsMap_AddText(map, "event_type", type);
    return map;
}

// Shared by query results, one map per item, and by the single item answer, where the fields go
// straight into the event map. Ids and file handles are added as int64 because a double holds
// whole numbers exactly only up to 2^53.
void AddDetails(int32_t map, const StoreItemDetails& d) {
    DsMap_AddInt64(map, "published_file_id", int64_t(d.item));
    DsMap_AddDouble(map, "result", d.result);
    DsMap_AddDouble(map, "file_type", d.fileType);
    DsMap_AddDouble(map, "creator_app_id", d.creatorAppId);
    DsMap_AddDouble(map, "consumer_app_id", d.consumerAppId);
    DsMap_AddText(map, "title", d.title);
    DsMap_AddText(map, "description", d.description);
    DsMap_AddInt64(map, "steam_id_owner", int64_t(d.owner));
    DsMap_AddDouble(map, "time_created", d.timeCreated);
    DsMap_AddDouble(map, "time_updated", d.timeUpdated);
    DsMap_AddDouble(map, "time_added_to_user_list", d.timeAddedToUserList);
    DsMap_AddDouble(map, "visibility", d.visibility);
    DsMap_AddDouble(map, "banned", d.banned ? 1 : 0);
    DsMap_AddDouble(map, "accepted_for_use", d.acceptedForUse ? 1 : 0);
    DsMap_AddDouble(map, "tags_truncated", d.tagsTruncated ? 1 : 0);
    DsMap_AddText(map, "tags", d.tags);
    DsMap_AddInt64(map, "handle_file", int64_t(d.file));
    DsMap_AddInt64(map, "handle_preview_file", int64_t(d.previewFile));
    DsMap_AddText(map, "filename", d.fileName);
    DsMap_AddDouble(map, "file_size", d.fileSize);
    DsMap_AddDouble(map, "preview_file_size", d.previewFileSize);
    DsMap_AddText(map, "url", d.url);
    DsMap_AddDouble(map, "votes_up", d.votesUp);
    DsMap_AddDouble(map, "votes_down", d.votesDown);
    DsMap_AddDouble(map, "score", double(d.score));
    DsMap_AddDouble(map, "num_children", d.numChildren);
    // The account id is the low 32 bits of the 64-bit owner id: 76561197960265729 gives 1.
    DsMap_AddDouble(map, "account_id_owner", double(uint32_t(d.owner)));
}

// Lets file built-ins read an installed item's folder (legacy items: the folder holding it).
void WhitelistItem(StoreItemId item) {
    const uint32_t state = UGC()->GetItemState(item);
    uint64_t size = 0;
    uint32_t stamp = 0;
    char folder[1024] = {};
    // An item without install info has no folder yet, so nothing is added. The install event
    // brings it here again later.
    if (!UGC()->GetItemInstallInfo(item, &size, folder, sizeof folder, &stamp)) return;
    folder[sizeof folder - 1] = 0;
    std::string path = folder;
    // For a legacy item the reported path is the file itself. "/w/12/map.bin" becomes "/w/12", and
    // the slash added below makes it "/w/12/".
    if (state & kStateLegacy) path = Filename_GetDir(folder);
    if (path.empty()) return;
    if (path.back() != '/') path += '/';
    // The same item can come here at start-up, on its install event and on each
    // SteamUGC_InstallInfo call. This test keeps the whitelist from growing with repeats.
    if (FileWhitelist_InFolder(FILE_WHITELIST_READ, path.c_str())) return;
    MainConsole->Output("Adding Workshop Item to whitelist: %s\n", path.c_str());
    FileWhitelist_Add(FILE_WHITELIST_READ, path.c_str());
}

// Listens for news that no request asked for. The three members register themselves with this
// object's address when it is built and end with it, so its lifetime is the time during which
// events can arrive.
class CUGCCallbacks {
public:
    void OnSubscribed(RemoteStoragePublishedFileSubscribed_t* r) {
        // News about another app's items is dropped; the two handlers below apply the same test.
        if (r->appId != Store_AppId()) return;
        // The log shows only the low 32 bits of the item id, while the event carries all 64.
        MainConsole->Output("Steam UGC - an item was subscribed (%ld)\n", long(uint32_t(r->item)));
        Post("ugc_item_subscribed", r->item);
    }
    void OnUnsubscribed(RemoteStoragePublishedFileUnsubscribed_t* r) {
        if (r->appId != Store_AppId()) return;
        MainConsole->Output("Steam UGC - an item was unsubscribed (%ld)\n", long(uint32_t(r->item)));
        Post("ugc_item_unsubscribed", r->item);
    }
    void OnInstalled(ItemInstalled_t* r) {
        if (r->appId != Store_AppId()) return;
        MainConsole->Output("SteamUGC - an item was installed (%x)\n", uint32_t(r->item));
        // Done before the event is posted, so the folder is already readable when the game handles
        // "ugc_item_installed".
        WhitelistItem(r->item);
        Post("ugc_item_installed", r->item);
    }
    // These maps have no "id" field, since no request stands behind them. That is also why they go
    // through Async_PostEvent and not Async_DeliverResult.
    static void Post(const char* type, StoreItemId item) {
        const int32_t map = EventMap(type);
        DsMap_AddInt64(map, "published_file_id", int64_t(item));
        Async_PostEvent(map, kUgcEvent);
    }
    CCallback<RemoteStoragePublishedFileSubscribed_t, CUGCCallbacks> subscribed{this, &CUGCCallbacks::OnSubscribed};
    CCallback<RemoteStoragePublishedFileUnsubscribed_t, CUGCCallbacks> unsubscribed{this, &CUGCCallbacks::OnUnsubscribed};
    CCallback<ItemInstalled_t, CUGCCallbacks> installed{this, &CUGCCallbacks::OnInstalled};
};
std::unique_ptr<CUGCCallbacks> g_ugcCallbacks;

// One request's call result: takes the next request id, fills the event map and delivers it under
// that id.
template <typename Record>
class CUGCResultHandler final : public StoreHandler {
public:
    using Fill = void (*)(CUGCResultHandler* self, int32_t map, Record* record, bool ioFailure);
    // The service call has already been made when this runs, as it is an argument. The handler
    // then takes its request id and ties itself to the call, so the answer finds its way to
    // OnResult.
    CUGCResultHandler(const char* type, Fill fill, StoreCall call) : id(Async_TakeRequestId()), m_type(type), m_fill(fill) {
        m_result.Set(call, this, &CUGCResultHandler::OnResult);
    }
    int32_t id;
    // A copy of the name the game gave, because the caller's pointer need not live until the
    // answer comes. Only downloads set it; for other requests it stays empty.
    std::string destination;

private:
    // Adds the fields shared by all answers, the type and the request id, and leaves the rest to
    // the fill function. The fill function also runs when the transfer failed, and learns of it
    // from the flag.
    void OnResult(Record* r, bool ioFailure) {
        const int32_t map = EventMap(m_type);
        DsMap_AddDouble(map, "id", id);
        m_fill(this, map, r, ioFailure);
        Async_DeliverResult(map, kUgcEvent);
        // A call is answered once, so the handler ends itself here. This must stay the last
        // statement, as no member may be touched after it.
        delete this;
    }
    // Only the pointer is kept, so the text must outlive the request; the callers pass string
    // literals.
    const char* m_type;
    // A plain function pointer, so the lambdas given for it cannot capture anything. What a
    // request has to remember goes into the handler and is reached through self.
    Fill m_fill;
    CCallResult<Record, CUGCResultHandler> m_result;
};

// Record cannot be deduced from the fill argument, so each caller names it. The handler is not
// returned: it deletes itself when answered, and Store_DeleteHandlers takes those still waiting at
// shutdown.
template <typename Record>
int32_t Send(const char* type, typename CUGCResultHandler<Record>::Fill fill, StoreCall call, const char* destination = nullptr) {
    auto* handler = new CUGCResultHandler<Record>(type, fill, call);
    // Setting this after construction is early enough, because answers are dispatched only when
    // Steam_Update runs the callbacks. For the same reason the handler still exists when its id is
    // read below.
    if (destination) handler->destination = destination;
    return handler->id;
}

// When the transfer failed, the record's own code is ignored and the event reports 0.
double ResultOf(int32_t result, bool ioFailure) { return ioFailure ? 0 : result; }

}  // namespace

void Steam_UGC_Init() {
    // Created before the test for the interface, so the listeners exist even when the rest of this
    // function is skipped.
    g_ugcCallbacks = std::make_unique<CUGCCallbacks>();
    if (Store_LoggedOn()) MainConsole->Output("Logged in steam user id %ld\n", long(uint32_t(g_SteamContext.user->GetSteamID())));
    if (!UGC()) {
        MainConsole->Output("SteamUGC is NULL, stopping init\n");
        return;
    }
    const uint32_t count = UGC()->GetNumSubscribedItems();
    MainConsole->Output("Found %d subscribed items\n", int32_t(count));
    if (count == 0) return;
    std::vector<StoreItemId> items(count);
    const uint32_t got = UGC()->GetSubscribedItems(items.data(), count);
    // Items already on disk send no new install event, so their folders are whitelisted here. The
    // loop stops at the smaller of the two numbers: with count 5 and got 3 it takes 3 items, and
    // it never reads past the vector.
    for (uint32_t i = 0; i < got && i < count; ++i) WhitelistItem(items[i]);
}

// Destroying the object ends its three registrations. Steam_Shutdown calls this while the library
// is still loaded.
void Steam_UGC_Shutdown() { g_ugcCallbacks.reset(); }

// The returned request id comes back as "id" in the "ugc_create_item" event. That event's
// "published_file_id" is the item to pass to SteamUGC_StartItemUpdate.
int32_t SteamUGC_CreateItem(uint32_t consumerApp, int32_t fileType) {
    return Send<CreateItemResult_t>(
        "ugc_create_item",
        [](auto*, int32_t map, CreateItemResult_t* r, bool io) {
            DsMap_AddDouble(map, "result", ResultOf(r->result, io));
            DsMap_AddDouble(map, "legal_agreement_required", r->legalAgreementRequired ? 1 : 0);
            DsMap_AddInt64(map, "published_file_id", int64_t(r->item));
        },
        UGC()->CreateItem(consumerApp, fileType));
}

// Sends the changes collected under the update handle, so the setters further down must be called
// before it.
int32_t SteamUGC_SubmitItemUpdate(uint64_t update, const char* changeNote) {
    return Send<SubmitItemUpdateResult_t>(
        "ugc_update_item",
        [](auto*, int32_t map, SubmitItemUpdateResult_t* r, bool io) {
            DsMap_AddDouble(map, "result", ResultOf(r->result, io));
            DsMap_AddDouble(map, "legal_agreement_required", r->legalAgreementRequired ? 1 : 0);
        },
        UGC()->SubmitItemUpdate(update, changeNote));
}

int32_t SteamUGC_SendQuery(uint64_t query) {
    return Send<SteamUGCQueryCompleted_t>(
        "ugc_query",
        [](auto*, int32_t map, SteamUGCQueryCompleted_t* r, bool io) {
            // Kept in a variable because it also decides below whether there are items to read.
            const double result = ResultOf(r->result, io);
            DsMap_AddDouble(map, "result", result);
            DsMap_AddDouble(map, "num_results", r->numResults);
            DsMap_AddDouble(map, "total_matching", r->totalMatching);
            DsMap_AddInt64(map, "ugc_query_handle", int64_t(r->query));
            DsMap_AddDouble(map, "cached_data", r->cached ? 1 : 0);
            // After a failure or with no matches the event has no "results_list" key at all, not
            // an empty list.
            if (result == double(STORE_OK) && r->numResults > 0) {
                const int32_t list = DsList_Create();
                DsMap_AddList(map, "results_list", list);
                // One record on the heap serves all items. It is reset at the start of each turn,
                // so no field of the previous item carries over.
                auto details = std::make_unique<StoreItemDetails>();
                for (uint32_t i = 0; i < r->numResults; ++i) {
                    *details = StoreItemDetails{};
                    // An item that cannot be read is left out, so the list may be shorter than
                    // "num_results": with 3 results and one unreadable, it holds 2 maps.
                    if (!UGC()->GetQueryUGCResult(r->query, i, details.get())) continue;
                    const int32_t item = DsMap_Create();
                    AddDetails(item, *details);
                    DsList_AddMap(list, item);
                }
            }
            // Must follow the loop, which reads the items through this handle, and it runs for
            // failed queries too. The event is delivered afterwards, so its "ugc_query_handle" can
            // identify the query but no longer be used for calls.
            UGC()->ReleaseQueryUGCRequest(r->query);
        },
        UGC()->SendQueryUGCRequest(query));
}

int32_t SteamUGC_RequestItemDetails(uint64_t item, uint32_t maxAge) {
    return Send<SteamUGCRequestUGCDetailsResult_t>(
        "ugc_item_details",
        [](auto*, int32_t map, SteamUGCRequestUGCDetailsResult_t* r, bool io) {
            DsMap_AddDouble(map, "result", ResultOf(r->details.result, io));
            DsMap_AddDouble(map, "cached_data", r->cached ? 1 : 0);
            // The item's fields are added only on success; otherwise the event carries just the
            // result and the cache flag. AddDetails adds "result" once more, with the same value.
            if (!io && r->details.result == STORE_OK) AddDetails(map, r->details);
        },
        UGC()->RequestUGCDetails(item, maxAge));
}

int32_t SteamUGC_Subscribe(uint64_t item, bool subscribe) {
    // The two calls answer with different record types, and the handler is a template over that
    // type, so each direction needs its own Send.
    if (subscribe)
        return Send<RemoteStorageSubscribePublishedFileResult_t>(
            "ugc_subscribe_item",
            [](auto*, int32_t map, RemoteStorageSubscribePublishedFileResult_t* r, bool io) {
                DsMap_AddDouble(map, "result", ResultOf(r->result, io));
                DsMap_AddInt64(map, "published_file_id", int64_t(r->item));
            },
            UGC()->SubscribeItem(item));
    return Send<RemoteStorageUnsubscribePublishedFileResult_t>(
        "ugc_unsubscribe_item",
        [](auto*, int32_t map, RemoteStorageUnsubscribePublishedFileResult_t* r, bool io) {
            DsMap_AddDouble(map, "result", ResultOf(r->result, io));
            DsMap_AddInt64(map, "published_file_id", int64_t(r->item));
        },
        UGC()->UnsubscribeItem(item));
}

int32_t SteamUGC_Download(uint64_t content, const char* destination) {
    // Downloads land in the save area only: a name that would leave it is refused by the resolver.
    std::string path;
    LoadSave_ResolveSaveName(&path, destination);
    // An empty path means that the name was refused. Without the storage interface no download can
    // start either, and both cases get the same answer.
    if (path.empty() || !g_SteamContext.remoteStorage) {
        // No service call exists here for a handler to wait on, so the event is built by hand with
        // the fields of a real answer. The game can then treat a refusal like any other failed
        // download, matched by its id.
        const int32_t id = Async_TakeRequestId();
        const int32_t map = EventMap("ugc_download");
        DsMap_AddDouble(map, "id", id);
        DsMap_AddDouble(map, "result", STORE_ACCESS_DENIED);
        DsMap_AddText(map, "original_filename", "");
        DsMap_AddText(map, "dest_filename", destination);
        DsMap_AddInt64(map, "ugc_handle", int64_t(content));
        Async_DeliverResult(map, kUgcEvent);
        return id;
    }
    const StoreCall call = g_SteamContext.remoteStorage->UGCDownloadToLocation(content, path.c_str(), 0);
    return Send<RemoteStorageDownloadUGCResult_t>(
        "ugc_download",
        [](auto* self, int32_t map, RemoteStorageDownloadUGCResult_t* r, bool io) {
            // The name is a fixed array inside the record. Ending it by force keeps the text added
            // below within its bounds.
            r->fileName[sizeof r->fileName - 1] = 0;
            DsMap_AddDouble(map, "result", ResultOf(r->result, io));
            DsMap_AddText(map, "original_filename", r->fileName);
            // The name as the game passed it, not the resolved path, so it matches what the game
            // asked for. The refusal above reports it the same way.
            DsMap_AddText(map, "dest_filename", self->destination.c_str());
            DsMap_AddInt64(map, "ugc_handle", int64_t(r->content));
        },
        call, destination);
}

// The returned handle is what the setters, SteamUGC_UpdateProgress and SteamUGC_SubmitItemUpdate
// expect as update.
uint64_t SteamUGC_StartItemUpdate(uint32_t app, uint64_t item) { return UGC()->StartItemUpdate(app, item); }

uint64_t SteamUGC_CreateQueryUser(int32_t listType, int32_t matchingType, int32_t sortOrder, int32_t page) {
    // The query wants the 32-bit account id, which is the low half of the user's 64-bit id. It is
    // 0 when there is no user interface.
    const uint32_t account = g_SteamContext.user ? uint32_t(g_SteamContext.user->GetSteamID()) : 0;
    // The creator app is passed as 0 and the running app as consumer; SteamUGC_CreateQueryUserEx
    // lets the caller choose both, and the account too.
    return UGC()->CreateQueryUserUGCRequest(account, listType, matchingType, sortOrder, 0, Store_AppId(), uint32_t(page));
}

uint64_t SteamUGC_CreateQueryUserEx(int32_t listType, int32_t matchingType, int32_t sortOrder, int32_t page, uint32_t account,
                                    uint32_t creatorApp, uint32_t consumerApp) {
    return UGC()->CreateQueryUserUGCRequest(account, listType, matchingType, sortOrder, creatorApp, consumerApp, uint32_t(page));
}

// Covers items of all users, again with creator app 0 and the running app as consumer. The handle
// returned goes through the query settings and then to SteamUGC_SendQuery, whose answer releases
// it.
uint64_t SteamUGC_CreateQueryAll(int32_t queryType, int32_t matchingType, int32_t page) {
    return UGC()->CreateQueryAllUGCRequest(queryType, matchingType, 0, Store_AppId(), uint32_t(page));
}

uint64_t SteamUGC_CreateQueryAllEx(int32_t queryType, int32_t matchingType, int32_t page, uint32_t creatorApp,
                                   uint32_t consumerApp) {
    return UGC()->CreateQueryAllUGCRequest(queryType, matchingType, creatorApp, consumerApp, uint32_t(page));
}

int32_t SteamUGC_QueryText(uint64_t query, SteamQuerySetting setting, const char* text) {
    // Stays false for a setting outside the enum, so an unknown one gives 0 without calling the
    // service. Settings have to be made before the query is sent.
    bool ok = false;
    switch (setting) {
        case QUERY_REQUIRED_TAG: ok = UGC()->AddRequiredTag(query, text); break;
        case QUERY_EXCLUDED_TAG: ok = UGC()->AddExcludedTag(query, text); break;
        case QUERY_CLOUD_FILTER: ok = UGC()->SetCloudFileNameFilter(query, text); break;
        case QUERY_SEARCH_TEXT: ok = UGC()->SetSearchText(query, text); break;
    }
    return ok ? 1 : 0;
}

// The value is an on/off switch for three of the settings, where anything but 0 means on, and a
// number for the cache age and the trend days.
int32_t SteamUGC_QueryNumber(uint64_t query, SteamQueryNumber setting, int32_t value) {
    bool ok = false;
    switch (setting) {
        case QUERY_LONG_DESCRIPTION: ok = UGC()->SetReturnLongDescription(query, value != 0); break;
        case QUERY_TOTAL_ONLY: ok = UGC()->SetReturnTotalOnly(query, value != 0); break;
        // The service takes an unsigned number, so a negative value turns into a very large one:
        // -1 becomes 4294967295.
        case QUERY_CACHED_AGE: ok = UGC()->SetAllowCachedResponse(query, uint32_t(value)); break;
        case QUERY_MATCH_ANY_TAG: ok = UGC()->SetMatchAnyTag(query, value != 0); break;
        case QUERY_TREND_DAYS: ok = UGC()->SetRankedByTrendDays(query, uint32_t(value)); break;
    }
    return ok ? 1 : 0;
}

// Like the other setters, this only changes the pending update; players see nothing of it until
// the update is submitted. The 1 means that the service accepted the value.
int32_t SteamUGC_SetTitle(uint64_t update, const char* title) { return UGC()->SetItemTitle(update, title) ? 1 : 0; }
int32_t SteamUGC_SetDescription(uint64_t update, const char* description) {
    return UGC()->SetItemDescription(update, description) ? 1 : 0;
}
int32_t SteamUGC_SetVisibility(uint64_t update, int32_t visibility) { return UGC()->SetItemVisibility(update, visibility) ? 1 : 0; }

int32_t SteamUGC_SetTags(uint64_t update, const std::vector<std::string>& tags) {
    // An empty list is turned down without asking the service, so this function cannot be used to
    // remove all tags.
    if (tags.empty()) return 0;
    std::vector<const char*> texts;
    // These pointers refer to the strings in tags, which stays unchanged until the service call
    // returns.
    for (const std::string& t : tags) texts.push_back(t.c_str());
    return UGC()->SetItemTags(update, texts.data(), int32_t(texts.size())) ? 1 : 0;
}

int32_t SteamUGC_SetContent(uint64_t update, const char* folder) {
    // The true asks for a folder, where SteamUGC_SetPreview passes false for a file. An empty
    // result means that nothing was found, and the update is left as it was.
    const std::string path = Store_ResolveLocal(folder, true);
    if (path.empty()) {
        MainConsole->Output("ERROR:failed to find content directory %s\n", folder);
        return 0;
    }
    MainConsole->Output("Found content directory: %s\n", path.c_str());
    const bool ok = UGC()->SetItemContent(update, path.c_str());
    MainConsole->Output("SetItemContent result=%d\n", ok ? 1 : 0);
    return ok ? 1 : 0;
}

int32_t SteamUGC_SetPreview(uint64_t update, const char* file) {
    const std::string path = Store_ResolveLocal(file, false);
    if (path.empty()) {
        MainConsole->Output("ERROR:failed to find preview file %s\n", file);
        return 0;
    }
    MainConsole->Output("found preview file: %s\n", path.c_str());
    const bool ok = UGC()->SetItemPreview(update, path.c_str());
    MainConsole->Output("SetItemPreview result=%d\n", ok ? 1 : 0);
    return ok ? 1 : 0;
}

int32_t SteamUGC_UpdateProgress(uint64_t update, int32_t mapIndex) {
    // Both start at 0, so the map gets defined numbers even if the service does not fill them.
    uint64_t processed = 0, total = 0;
    const int32_t status = UGC()->GetItemUpdateProgress(update, &processed, &total);
    static const char* const kNames[] = {"Invalid", "PreparingConfig", "PreparingContent", "UploadingContent",
                                         "UploadingPreviewFile", "CommittingChanges"};
    // The result is 1 with or without a usable map, so it says nothing about the update; the state
    // is in "status_code".
    if (mapIndex < 0 || !DsMap_Get(mapIndex)) return 1;
    DsMap_Clear(mapIndex);
    DsMap_AddDouble(mapIndex, "status_code", status);
    // The status is the index into kNames, and the test keeps it within the 6 entries: 3 gives
    // "UploadingContent", while 6 or -1 gives "unknown".
    DsMap_AddText(mapIndex, "status_string", status >= 0 && status <= 5 ? kNames[status] : "unknown");
    DsMap_AddDouble(mapIndex, "bytes_processed", double(processed));
    DsMap_AddDouble(mapIndex, "bytes_total", double(total));
    return 1;
}

int32_t SteamUGC_InstallInfo(uint64_t item, int32_t mapIndex) {
    const uint32_t state = UGC()->GetItemState(item);
    uint64_t size = 0;
    uint32_t stamp = 0;
    char folder[512] = {};
    const bool ok = UGC()->GetItemInstallInfo(item, &size, folder, sizeof folder, &stamp);
    folder[sizeof folder - 1] = 0;
    if (mapIndex >= 0 && DsMap_Get(mapIndex)) {
        // Cleared even when the item is not installed, so the map never keeps the values of an
        // earlier item. An empty map together with the result 0 means that there is no install
        // info.
        DsMap_Clear(mapIndex);
        if (ok) {
            DsMap_AddDouble(mapIndex, "size_on_disk", double(size));
            DsMap_AddDouble(mapIndex, "legacy_item", state & kStateLegacy ? 1 : 0);
            DsMap_AddText(mapIndex, "folder", folder);
        }
    }
    // Does not depend on the map, so asking about an installed item is enough to make its folder
    // readable.
    if (ok) WhitelistItem(item);
    return ok ? 1 : 0;
}

int32_t SteamUGC_UpdateInfo(uint64_t item, int32_t mapIndex) {
    uint64_t downloaded = 0, total = 0;
    const bool ok = UGC()->GetItemDownloadInfo(item, &downloaded, &total);
    // The download info gives only the byte counts; the flags come from the state bits. A state of
    // 28 is 4 + 8 + 16, so "is_installed", "needs_update" and "is_downloading" are 1 and the other
    // two flags 0.
    const uint32_t state = UGC()->GetItemState(item);
    if (mapIndex >= 0 && DsMap_Get(mapIndex)) {
        DsMap_Clear(mapIndex);
        // Without download info the map stays empty, and even the flags that the state would give
        // are left out.
        if (ok) {
            DsMap_AddDouble(mapIndex, "needs_update", state & kStateNeedsUpdate ? 1 : 0);
            DsMap_AddDouble(mapIndex, "is_downloading", state & kStateDownloading ? 1 : 0);
            DsMap_AddDouble(mapIndex, "bytes_downloaded", double(downloaded));
            DsMap_AddDouble(mapIndex, "bytes_total", double(total));
            DsMap_AddDouble(mapIndex, "is_legacy", state & kStateLegacy ? 1 : 0);
            DsMap_AddDouble(mapIndex, "is_download_pending", state & kStateDownloadPending ? 1 : 0);
            DsMap_AddDouble(mapIndex, "is_installed", state & kStateInstalled ? 1 : 0);
        }
    }
    return ok ? 1 : 0;
}

int32_t SteamUGC_NumSubscribed() { return int32_t(UGC()->GetNumSubscribedItems()); }

int32_t SteamUGC_SubscribedItems(int32_t listIndex) {
    if (listIndex < 0 || !DsList_Get(listIndex)) return 0;
    // Comes before the count is asked for, so a user without subscriptions gets an empty list and
    // not the old entries.
    DsList_Clear(listIndex);
    const uint32_t count = UGC()->GetNumSubscribedItems();
    if (count == 0) return 0;
    std::vector<StoreItemId> items(count);
    const uint32_t got = UGC()->GetSubscribedItems(items.data(), count);
    int32_t appended = 0;
    // Bounded by both numbers, as in Steam_UGC_Init. The function returns how many ids were really
    // added, which can be fewer than SteamUGC_NumSubscribed reports.
    for (uint32_t i = 0; i < got && i < count; ++i, ++appended) DsList_AddInt64(listIndex, int64_t(items[i]));
    return appended;
}
