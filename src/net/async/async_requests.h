// async_requests.h - the one list of asynchronous requests (HTTP transfers, dialog answers,
// background saves and loads, posted events) and the pump that completes them once per step on
// the main thread: running records report progress, finished ones build their result map, raise
// their asynchronous event and are deleted. Request ids come from one counter shared by all.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "data/ds/ds_tables.h"
#include "runtime/support/mutex.h"

// Record states.
enum AsyncRequestState : int32_t {
    ASYNC_STATE_NEW = 1,
    ASYNC_STATE_RECEIVING = 3,
    ASYNC_STATE_GET_SENT = 5,
    ASYNC_STATE_POST_SENT = 6,
    ASYNC_STATE_FINISHED = 7,
    ASYNC_STATE_WAIT_POST = 8,
    ASYNC_STATE_WAIT_GET = 9,
    ASYNC_STATE_WAIT_REQUEST = 10,
};

// Asynchronous event sub-numbers (event type "other") that travel through the pump.
constexpr int32_t ASYNC_EVENT_IMAGE_LOADED = 60;
constexpr int32_t ASYNC_EVENT_HTTP = 62;

struct HTTP_REQ_CONTEXT;
// Called once when the record is finished: writes the result map's index (or leaves -1) and
// returns the event sub-number to raise (below 60 raises nothing).
using AsyncCompleteFn = int32_t (*)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapIndex);
using AsyncRecordFn = void (*)(HTTP_REQ_CONTEXT* record);

struct HTTP_REQ_CONTEXT {
    // Links the record (at the tail with `append` and a non-empty list, else at the head), takes
    // the next request id and creates its headers map. The buffer starts at `bufferSize` bytes
    // when the first bytes arrive: a request that waits or fails costs no buffer.
    HTTP_REQ_CONTEXT(const char* url, int32_t bufferSize, AsyncCompleteFn onComplete, AsyncRecordFn onCleanup,
                     void* userData, bool append);
    // A record that only delivers the finished result of a request its owner already gave an id
    // (a dialog's answer, a background save or load): linked at the tail, it takes no id of its
    // own (its id stays -1) and has no headers map, so that each request costs one id.
    struct Delivery {};
    HTTP_REQ_CONTEXT(Delivery, AsyncCompleteFn onComplete, AsyncRecordFn onCleanup, void* userData);
    // Frees the buffer and deletes the headers map; the caller unlinks the record first.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    HTTP_REQ_CONTEXT* next = nullptr;
    bool active = true;
    // An HTTP transfer run by a worker thread (the reaper finishes it).
    bool transfer = false;
    // Written by worker threads (state, status, received, contentLength) while the main thread
    // reads them for progress.
    std::atomic<int32_t> state{ASYNC_STATE_NEW};
    AsyncCompleteFn onComplete = nullptr;
    AsyncRecordFn onCleanup = nullptr;
    AsyncRecordFn onStep = nullptr;
    void* userData = nullptr;
    bool hasUrl = false;
    std::string url;
    int32_t id = -1;
    std::atomic<int32_t> httpStatus{200};
    // The response headers, handed to script as the map of the finished event's
    // "response_headers": destroyed with the record unless script destroyed it first.
    DsMapHandle headersMap;
    // The response bytes; only the record's worker touches it until the record is finished.
    std::vector<uint8_t> buffer;
    int32_t initialBufferSize = 0;
    std::atomic<int32_t> received{0};
    // As announced by the server, -1 when unknown (kept wide: a server may announce anything).
    std::atomic<int64_t> contentLength{-1};
};

// "HttpMutex": the list's lock, always taken before "DsMutex".
CMutex& HttpMutex_Get();

// Start-up: an empty list and the counter at 0; the dialogs and background saves and loads take
// their ids from the shared counter and deliver their events through the list.
void Async_Init();
// Ends every transfer and deletes every record (cleanups run, completions do not).
void Async_Shutdown();

// The id the next record will take; taking one moves the counter on.
int32_t Async_PeekNextId();
int32_t Async_TakeRequestId();

// The record with that id, or null.
HTTP_REQ_CONTEXT* Async_FindRequest(int32_t id);
// The first record of the list (newest HTTP request first, posted events at the tail).
HTTP_REQ_CONTEXT* Async_ListHead();
// Unlinks the record and deletes it; a record not on the list is left alone.
void HttpRequestList_Remove(HTTP_REQ_CONTEXT* record);

// Raises an asynchronous event from anywhere: delivered by the next pump after every record
// already on the list. The pump destroys the map (and frees the buffer) after the event.
void Async_PostEvent(int32_t mapIndex, int32_t subNumber);
void Async_PostEventWithBuffer(int32_t mapIndex, int32_t bufferIndex, int32_t subNumber);
// Raises the finished result of a request that took its id already (Async_TakeRequestId), as
// Async_PostEvent does but taking no id of its own: each request costs one id, and its event's map
// carries that id.
void Async_DeliverResult(int32_t mapIndex, int32_t subNumber);

// The progress map of a receiving record ("id", "status" 1, "url", "contentLength",
// "sizeDownloaded"); returns 62.
int32_t HTTP_ProgressEvent(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapIndex);
// Fills the record's headers map from raw response headers ("Name: value" lines; the first value
// of a name that occurs twice is kept; the status line is skipped).
void HTTP_ParseResponseHeaders(HTTP_REQ_CONTEXT* record, const char* rawHeaders);

// The main-thread callback queue: nothing in this runtime feeds it, so draining only takes and
// releases its lock.
void Async_RunQueuedCallbacks();
// The pump: once per step on the main thread.
void Async_ProcessRequests();

// Who raises the events (null: the world's asynchronous pass). Tests watch deliveries here.
using AsyncEventRaiser = void (*)(int32_t subNumber);
void Async_SetEventRaiser(AsyncEventRaiser raiser);
// The per-step work of the other request owners that the pump runs before its walk (the HTTP
// reaper, the dialogs, background saves and loads).
struct AsyncPumpParts {
    void (*reapWorkers)() = nullptr;
    // Ends every running transfer (shutdown: their records are deleted next).
    void (*endWorkers)() = nullptr;
};
void Async_SetPumpParts(const AsyncPumpParts& parts);
