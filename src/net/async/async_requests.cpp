// async_requests.cpp - the request list, its records and posted events, progress and response
// header maps, and the per-step pump.
#include "net/async/async_requests.h"

#include <cstring>

#include "data/buffer/buffer_async.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_tables.h"
#include "input/dialogs.h"
#include "runtime/support/seam_registry.h"
#include "world/world_passes.h"

namespace {

HTTP_REQ_CONTEXT* g_head = nullptr;
int32_t g_idCounter = 0;
Seam<AsyncEventRaiser> g_raiser{"Async_SetEventRaiser", SeamNeed::kOptional};
Seam<AsyncPumpParts> g_parts{"Async_SetPumpParts"};

// What a posted event carries: the map and the buffer (if any) its poster made, both known by
// their handles, since the event's script may destroy them and make others in their places.
struct PostedEvent {
    DsMapHandle map;
    int32_t subNumber;
    BufferHandle buffer;
};

CMutex& CallbackQueueMutex() {
    static CMutex* m = new CMutex("comszslcallbacks");
    return *m;
}

// Both list locks, in their one order.
struct ListLocks {
    ListLocks() {
        HttpMutex_Get().Lock();
        DsMutex_Lock();
    }
    ~ListLocks() {
        DsMutex_Unlock();
        HttpMutex_Get().Unlock();
    }
    ListLocks(const ListLocks&) = delete;
    ListLocks& operator=(const ListLocks&) = delete;
};

void Raise(int32_t subNumber) {
    if (g_raiser)
        g_raiser(subNumber);
    else
        Run_AsyncEvent(subNumber);
}

// Publishes a completion's map as async_load, raises the event, then destroys that map unless
// the event's script destroyed it first (a map the script made then may hold its index).
void RaiseWithMap(int32_t subNumber, int32_t mapIndex) {
    const DsMapHandle made = DsMap_Handle(mapIndex);
    g_AsyncLoadMap = mapIndex;
    if (subNumber >= 60) Raise(subNumber);
    g_AsyncLoadMap = -1;
    DsMap_DestroyIfStands(made);
}

int32_t PostComplete(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapIndex) {
    (void)record;
    const PostedEvent* e = static_cast<const PostedEvent*>(userData);
    *mapIndex = e->map.index;
    return e->subNumber;
}

void PostCleanup(HTTP_REQ_CONTEXT* record) {
    PostedEvent* e = static_cast<PostedEvent*>(record->userData);
    if (!e) return;
    // The pump has destroyed a delivered map already; an undelivered one goes here.
    DsMap_DestroyIfStands(e->map);
    Buffer_FreeIfStands(e->buffer);
    delete e;
    record->userData = nullptr;
}

// Who posts: anybody (the record takes an id, as every request does), or the owner of a request
// that has its id already, whose result the record only delivers.
enum class Poster { kAnybody, kRequestOwner };

void Post(int32_t mapIndex, int32_t bufferIndex, int32_t subNumber, Poster poster) {
    auto* e = new PostedEvent{DsMap_Handle(mapIndex), subNumber, Buffer_Handle(bufferIndex)};
    HTTP_REQ_CONTEXT* record =
        poster == Poster::kRequestOwner
            ? new HTTP_REQ_CONTEXT(HTTP_REQ_CONTEXT::Delivery{}, PostComplete, PostCleanup, e)
            : new HTTP_REQ_CONTEXT(nullptr, 0, PostComplete, PostCleanup, e, true);
    record->state = ASYNC_STATE_FINISHED;
}

// The dialogs and the background saves and loads hand their finished results to the list; the
// event's map carries the id the request answered when it was made.
void PostFromOwner(int32_t subNumber, int32_t mapIndex) { Async_DeliverResult(mapIndex, subNumber); }

int32_t NumberMap(const char* const* keys, const double* values, int32_t count) {
    std::vector<DsMapPair> pairs;
    for (int32_t i = 0; i < count; ++i) pairs.push_back({keys[i], values[i], nullptr});
    return DsMap_CreateFromPairs(count, pairs.data());
}

// Links a new record: at the tail with `append` and a non-empty list, else at the head. The
// caller holds the list's locks.
void Link(HTTP_REQ_CONTEXT* record, bool append) {
    if (append && g_head) {
        HTTP_REQ_CONTEXT* last = g_head;
        while (last->next) last = last->next;
        last->next = record;
    } else {
        record->next = g_head;
        g_head = record;
    }
}

void Unlink(HTTP_REQ_CONTEXT* record, HTTP_REQ_CONTEXT* previous) {
    if (previous)
        previous->next = record->next;
    else
        g_head = record->next;
    record->next = nullptr;
}

// A finished record: its completion, event, cleanup and deletion.
void Complete(HTTP_REQ_CONTEXT* record) {
    g_AsyncLoadMap = -1;
    if (record->onComplete) {
        int32_t map = -1;
        const int32_t sub = record->onComplete(record, record->userData, &map);
        RaiseWithMap(sub, map);
    }
    if (record->onCleanup) record->onCleanup(record);
    delete record;
}

void ReportProgress(HTTP_REQ_CONTEXT* record) {
    g_AsyncLoadMap = -1;
    // Only a record somebody listens to (it has a completion) reports progress.
    if (!record->onComplete) return;
    int32_t map = -1;
    const int32_t sub = HTTP_ProgressEvent(record, record->userData, &map);
    RaiseWithMap(sub, map);
}

}  // namespace

CMutex& HttpMutex_Get() {
    // Made on first use and kept: worker threads may still ask for it at exit.
    static CMutex* m = new CMutex("HttpMutex");
    return *m;
}

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* urlText, int32_t bufferSize, AsyncCompleteFn complete,
                                   AsyncRecordFn cleanup, void* user, bool append) {
    ListLocks locks;
    initialBufferSize = bufferSize > 0 ? bufferSize : 0;
    Link(this, append);
    onComplete = complete;
    onCleanup = cleanup;
    userData = user;
    if (urlText) {
        hasUrl = true;
        url = urlText;
    }
    id = g_idCounter++;
    headersMap = DsMap_Handle(DsMap_Create());
}

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(Delivery, AsyncCompleteFn complete, AsyncRecordFn cleanup, void* user) {
    ListLocks locks;
    Link(this, true);
    onComplete = complete;
    onCleanup = cleanup;
    userData = user;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
    std::lock_guard<CMutex> lock(HttpMutex_Get());
    DsMap_DestroyIfStands(headersMap);
}

void Async_Init() {
    Async_Shutdown();
    g_idCounter = 0;
    DialogHooks dialogs;
    dialogs.nextId = Async_TakeRequestId;
    dialogs.raiseEvent = PostFromOwner;
    Dialog_SetHooks(dialogs);
    AsyncSaveLoadHooks saves;
    saves.nextId = Async_TakeRequestId;
    saves.makeMap = NumberMap;
    saves.raiseEvent = PostFromOwner;
    AsyncSaveLoad_SetHooks(saves);
}

void Async_Shutdown() {
    // Running transfers write into their records: they end first.
    if (g_parts.endWorkers) g_parts.endWorkers();
    std::lock_guard<CMutex> lock(HttpMutex_Get());
    while (HTTP_REQ_CONTEXT* record = g_head) {
        g_head = record->next;
        if (record->onCleanup) record->onCleanup(record);
        delete record;
    }
    g_AsyncLoadMap = -1;
}

int32_t Async_PeekNextId() { return g_idCounter; }

int32_t Async_TakeRequestId() {
    std::lock_guard<CMutex> lock(HttpMutex_Get());
    return g_idCounter++;
}

HTTP_REQ_CONTEXT* Async_FindRequest(int32_t id) {
    std::lock_guard<CMutex> lock(HttpMutex_Get());
    for (HTTP_REQ_CONTEXT* r = g_head; r; r = r->next)
        if (r->id == id) return r;
    return nullptr;
}

HTTP_REQ_CONTEXT* Async_ListHead() { return g_head; }

void HttpRequestList_Remove(HTTP_REQ_CONTEXT* record) {
    HTTP_REQ_CONTEXT* previous = nullptr;
    for (HTTP_REQ_CONTEXT* r = g_head; r; previous = r, r = r->next) {
        if (r != record) continue;
        Unlink(r, previous);
        delete r;
        return;
    }
}

void Async_PostEvent(int32_t mapIndex, int32_t subNumber) { Post(mapIndex, -1, subNumber, Poster::kAnybody); }

void Async_PostEventWithBuffer(int32_t mapIndex, int32_t bufferIndex, int32_t subNumber) {
    Post(mapIndex, bufferIndex, subNumber, Poster::kAnybody);
}

void Async_DeliverResult(int32_t mapIndex, int32_t subNumber) { Post(mapIndex, -1, subNumber, Poster::kRequestOwner); }

int32_t HTTP_ProgressEvent(HTTP_REQ_CONTEXT* record, void*, int32_t* mapIndex) {
    const DsMapPair pairs[] = {{"id", double(record->id), nullptr},
                               {"status", 1, nullptr},
                               {"url", 0, record->url.c_str()},
                               {"contentLength", double(record->contentLength.load()), nullptr},
                               {"sizeDownloaded", double(record->received.load()), nullptr}};
    *mapIndex = DsMap_CreateFromPairs(5, pairs);
    return ASYNC_EVENT_HTTP;
}

void HTTP_ParseResponseHeaders(HTTP_REQ_CONTEXT* record, const char* rawHeaders) {
    if (!rawHeaders) return;
    std::lock_guard<CMutex> ds(DsMutex_Get());
    if (!DsMap_Stands(record->headersMap)) return;
    CDS_Map* map = DsMap_Get(record->headersMap.index);
    const char* p = rawHeaders;
    while (*p) {
        const size_t length = std::strcspn(p, "\r\n");
        const std::string line(p, length);
        p += length;
        p += std::strspn(p, "\r\n");
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        // Adding keeps the first value of a name that occurs twice.
        map->AddByName(line.substr(0, colon).c_str(), 0, line.c_str() + colon + 2);
    }
}

void Async_RunQueuedCallbacks() {
    std::lock_guard<CMutex> lock(CallbackQueueMutex());
}

void Async_ProcessRequests() {
    Async_RunQueuedCallbacks();
    if (g_parts.reapWorkers) g_parts.reapWorkers();
    // The other owners hand their finished results over as posted events, delivered below.
    Dialog_Pump();
    AsyncSaveLoad_Pump();
    ListLocks locks;
    HTTP_REQ_CONTEXT* previous = nullptr;
    HTTP_REQ_CONTEXT* record = g_head;
    while (record) {
        if (!record->active) {
            previous = record;
            record = record->next;
            continue;
        }
        if (record->onStep) record->onStep(record);
        const int32_t state = record->state.load();
        if (state == ASYNC_STATE_RECEIVING) {
            ReportProgress(record);
        } else if (state == ASYNC_STATE_FINISHED) {
            Unlink(record, previous);
            Complete(record);
            // The event scripts may have finished or posted others: the walk starts again.
            previous = nullptr;
            record = g_head;
            continue;
        }
        previous = record;
        record = record->next;
    }
}

void Async_SetEventRaiser(AsyncEventRaiser raiser) { g_raiser = raiser; }
void Async_SetPumpParts(const AsyncPumpParts& parts) { g_parts = parts; }
