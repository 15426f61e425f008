// http_client.cpp - the HTTP client over libcurl: the worker pool and its queue of waiting
// requests, the reaper, and the response read into the record.
#include "net/http/http_client.h"

#include "net/http/curl_library.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <condition_variable>
#include <deque>
#include <cstring>
#include <mutex>
#include <thread>

#include "runtime/support/console.h"

namespace {

enum WorkerKind { WORKER_GET, WORKER_POST, WORKER_REQUEST };

// The workers: up to eight threads, made as requests need them and kept, each taking the oldest
// queued request as soon as it is free. A request made while all eight are busy waits in the
// queue (and shows its waiting state) until one is.
struct WorkerPool {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::pair<HTTP_REQ_CONTEXT_WIN32*, WorkerKind>> queue;
    std::vector<std::thread> threads;
    int32_t busy = 0;
    bool stopping = false;
};
// Never destroyed: a worker may still be ending when static objects go.
WorkerPool& Pool() {
    static WorkerPool* pool = new WorkerPool;
    return *pool;
}

std::string g_caFile;
bool g_inUse = false;
// Tells running transfers to stop (shutdown).
std::atomic<bool> g_abort{false};
// The time limits every transfer starts with.
std::atomic<int32_t> g_connectMs{HTTP_CONNECT_TIMEOUT_MS};
std::atomic<int32_t> g_stallSeconds{HTTP_STALL_SECONDS};

// One connection cache, resolver cache and TLS session cache for every worker: keep-alive
// connections are reused from one request to the next.
struct SharedCaches {
    CURLSH* share = nullptr;
    std::mutex locks[CURL_LOCK_DATA_LAST];
};
SharedCaches* g_shared = nullptr;

void LockShared(CURL*, curl_lock_data data, curl_lock_access, void*) { g_shared->locks[data].lock(); }
void UnlockShared(CURL*, curl_lock_data data, void*) { g_shared->locks[data].unlock(); }

CURLSH* Shared() {
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        g_shared = new SharedCaches;
        g_shared->share = curl_share_init();
        curl_share_setopt(g_shared->share, CURLSHOPT_LOCKFUNC, LockShared);
        curl_share_setopt(g_shared->share, CURLSHOPT_UNLOCKFUNC, UnlockShared);
        curl_share_setopt(g_shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(g_shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(g_shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    });
    return g_shared->share;
}

// What one worker keeps while its transfer runs.
struct Transfer {
    HTTP_REQ_CONTEXT_WIN32* record = nullptr;
    CURL* curl = nullptr;
    std::string caFile;
    std::string rawHeaders;  // of the latest response (a redirect starts a new one)
    bool headersDone = false;
    bool tooLarge = false;
    char error[CURL_ERROR_SIZE] = {};
};

void SetError(HTTP_REQ_CONTEXT_WIN32* record, const char* call, const char* message) {
    record->errorText = std::string(call) + ": " + message + "\n";
}



// The final response's status, length and headers; the record is receiving from here on.
void FinishHeaders(Transfer* t) {
    if (t->headersDone) return;
    t->headersDone = true;
    HTTP_REQ_CONTEXT_WIN32* r = t->record;
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    r->httpStatus = int32_t(status);
    HTTP_ParseResponseHeaders(r, t->rawHeaders.c_str());
    curl_off_t length = -1;
    if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
        r->contentLength = int64_t(length);
        const int64_t reserve = std::min<int64_t>(int64_t(length) + 1, HTTP_MAX_RESERVE);
        if (reserve > int64_t(r->buffer.size())) r->buffer.resize(size_t(reserve));
    }
    r->state = ASYNC_STATE_RECEIVING;
}

// Whether the header text holds a line naming `lowerName` (any letter case).
bool HasHeader(const std::string& text, const char* lowerName) {
    std::string lower = text;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    const std::string wanted = std::string(lowerName) + ":";
    for (size_t at = lower.find(wanted); at != std::string::npos; at = lower.find(wanted, at + 1))
        if (at == 0 || lower[at - 1] == '\n' || lower[at - 1] == '\r') return true;
    return false;
}

// Whether the header block just ended belongs to the response the body comes with: not an
// interim answer (1xx), not a redirect the transfer goes on to follow.
bool FinalHeaderBlock(const Transfer& t) {
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return false;
    return !(status >= 300 && status < 400 && HasHeader(t.rawHeaders, "location"));
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    Transfer* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (bytes >= 5 && !std::memcmp(data, "HTTP/", 5)) t->rawHeaders.clear();
    t->rawHeaders.append(data, bytes);
    // The blank line ends a header block: the final response is receiving from here on, and
    // reports its progress while its body is still to come.
    const bool blankLine = (bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n');
    if (blankLine && FinalHeaderBlock(*t)) FinishHeaders(t);
    return bytes;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    Transfer* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    FinishHeaders(t);
    HTTP_REQ_CONTEXT_WIN32* r = t->record;
    const int64_t have = r->received.load();
    // The received count is a 32-bit number for scripts: a larger body ends the transfer.
    if (have + int64_t(bytes) >= INT32_MAX) {
        t->tooLarge = true;
        return 0;
    }
    if (r->buffer.size() - size_t(have) < bytes) {
        const size_t grown = std::max({r->buffer.size() / 2 * 3, size_t(r->initialBufferSize), size_t(have) + bytes});
        r->buffer.resize(std::min<size_t>(grown, size_t(INT32_MAX)));
    }
    std::memcpy(r->buffer.data() + have, data, bytes);
    r->received = int32_t(have + int64_t(bytes));
    return bytes;
}

int OnProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return g_abort.load() ? 1 : 0; }

// The failure's call name: where the transfer stood when it failed.
const char* CallFor(CURLcode code, const Transfer& t) {
    if (t.headersDone) return "InternetReadFile";
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL: return "InternetConnect";
        default: return "HttpSendRequest";
    }
}

curl_slist* HeaderLines(const std::string& text, curl_slist* list) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) list = curl_slist_append(list, text.substr(start, end - start).c_str());
        start = end + 1;
    }
    return list;
}

// A GET names no accept types: the request goes without the client's own "Accept: */*".
curl_slist* WithoutAcceptTypes(curl_slist* headers) { return curl_slist_append(headers, "Accept:"); }

void SetBody(CURL* c, const HTTP_REQ_CONTEXT_WIN32* r) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r->body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, r->body.empty() ? "" : reinterpret_cast<const char*>(r->body.data()));
}

// One transfer on the worker's handle (reset first: nothing of the last request carries over).
void RunTransfer(CURL* handle, HTTP_REQ_CONTEXT_WIN32* r, WorkerKind kind, const std::string& caFile) {
    Transfer t;
    t.record = r;
    t.curl = handle;
    t.caFile = caFile;
    if (handle) curl_easy_reset(handle);
    if (!t.curl) {
        SetError(r, "InternetConnect", "out of memory");
        r->httpStatus = 0;
        return;
    }
    CURL* c = t.curl;
    const std::string url = HTTP_CrackUrl(r->url);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_SHARE, Shared());
    // Room in the shared cache for every worker's connection and a few idle ones.
    curl_easy_setopt(c, CURLOPT_MAXCONNECTS, long(HTTP_MAX_WORKERS * 2));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, HTTP_USER_AGENT);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, long(HTTP_READ_PIECE));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!t.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, t.caFile.c_str());
    // Every transfer ends: a peer that never accepts, never answers or stops sending would
    // otherwise hold its worker, and with eight held no later request would ever start.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(g_connectMs.load()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(g_stallSeconds.load()));
    // The body goes at once, without waiting for the server's leave to continue.
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    switch (kind) {
        case WORKER_GET:
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
            headers = WithoutAcceptTypes(headers);
            r->state = ASYNC_STATE_GET_SENT;
            break;
        case WORKER_POST:
            headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
            SetBody(c, r);
            r->state = ASYNC_STATE_POST_SENT;
            break;
        case WORKER_REQUEST: {
            const auto* full = static_cast<const HTTP_REQ_CONTEXT_FULL*>(r);
            headers = HeaderLines(full->headers, headers);
            // The header lines go as given: no content type of the client's own beside them.
            if (!HasHeader(full->headers, "content-type")) headers = curl_slist_append(headers, "Content-Type:");
            if (full->hasBody) SetBody(c, r);
            if (full->method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
            if (full->method != "GET" || full->hasBody) curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, full->method.c_str());
            if (full->method == "POST") r->state = ASYNC_STATE_POST_SENT;
            if (full->method == "GET") {
                r->state = ASYNC_STATE_GET_SENT;
                if (!HasHeader(full->headers, "accept")) headers = WithoutAcceptTypes(headers);
            }
            break;
        }
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // A response without a body has its headers read only now; a request that got no response
    // at all has no status to show.
    if (status != 0) FinishHeaders(&t);
    else r->httpStatus = 0;
    // A transfer that ran out of time delivers nothing: a part of a body would look whole.
    if (code == CURLE_OPERATION_TIMEDOUT) r->received = 0;
    if (t.tooLarge)
        SetError(r, "InternetReadFile", "the response is too large");
    else if (code != CURLE_OK)
        SetError(r, CallFor(code, t), t.error[0] ? t.error : curl_easy_strerror(code));
    curl_slist_free_all(headers);
}

// Takes the oldest waiting request for a free worker (the pool's lock held): it leaves its
// waiting state, and the worker runs it with the kind it was made for.
std::pair<HTTP_REQ_CONTEXT_WIN32*, WorkerKind> HTTP_StartWaiting(WorkerPool& pool) {
    const auto oldest = pool.queue.front();
    pool.queue.pop_front();
    ++pool.busy;
    oldest.first->state = ASYNC_STATE_NEW;
    return oldest;
}

void WorkerLoop() {
    WorkerPool& pool = Pool();
    // One handle for the worker's life: its internal state is made once, not per request.
    Shared();
    CURL* handle = curl_easy_init();
    std::unique_lock<std::mutex> lock(pool.lock);
    for (;;) {
        pool.wake.wait(lock, [&pool] { return pool.stopping || !pool.queue.empty(); });
        if (pool.stopping) break;
        const auto [record, kind] = HTTP_StartWaiting(pool);
        lock.unlock();
        RunTransfer(handle, record, kind, record->caFile);
        record->workerDone = true;
        lock.lock();
        --pool.busy;
    }
    lock.unlock();
    if (handle) curl_easy_cleanup(handle);
}

HTTP_REQ_CONTEXT_WIN32* HTTP_StartThread(HTTP_REQ_CONTEXT_WIN32* record, WorkerKind kind, AsyncRequestState waiting) {
    WorkerPool& pool = Pool();
    {
        std::lock_guard<std::mutex> lock(pool.lock);
        const size_t wanted = size_t(pool.busy) + pool.queue.size() + 1;
        record->state = wanted <= size_t(HTTP_MAX_WORKERS) ? ASYNC_STATE_NEW : waiting;
        record->caFile = g_caFile;
        if (pool.threads.size() < std::min<size_t>(wanted, HTTP_MAX_WORKERS)) {
            try {
                pool.threads.emplace_back(WorkerLoop);
            } catch (const std::exception& e) {
                // Without any worker the request could never run: it is dropped.
                if (pool.threads.empty()) {
                    MainConsole->Output("Create Http Thread: %s\n", e.what());
                    HttpRequestList_Remove(record);
                    return nullptr;
                }
            }
        }
        pool.queue.emplace_back(record, kind);
    }
    pool.wake.notify_one();
    return record;
}

}  // namespace

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* urlText, int32_t bufferSize, AsyncCompleteFn complete,
                                               AsyncRecordFn cleanup, void* user, const char* bodyBytes,
                                               int32_t bodyLength)
    : HTTP_REQ_CONTEXT(urlText, bufferSize, complete, cleanup, user, false) {
    transfer = true;
    if (!bodyBytes) return;
    hasBody = true;
    const size_t n = bodyLength < 0 ? std::strlen(bodyBytes) : size_t(bodyLength);
    body.assign(reinterpret_cast<const uint8_t*>(bodyBytes), reinterpret_cast<const uint8_t*>(bodyBytes) + n);
}

HTTP_REQ_CONTEXT_FULL::HTTP_REQ_CONTEXT_FULL(const char* urlText, const char* methodText, const char* headerText,
                                             int32_t bufferSize, AsyncCompleteFn complete, AsyncRecordFn cleanup,
                                             void* user, const char* bodyBytes, int32_t bodyLength)
    : HTTP_REQ_CONTEXT_WIN32(urlText, bufferSize, complete, cleanup, user, bodyBytes, bodyLength),
      method(methodText ? methodText : "GET"),
      headers(headerText ? headerText : "") {}

void HTTP_SetTimeLimits(int32_t connectMs, int32_t stallSeconds) {
    g_connectMs = std::max(connectMs, 1);
    g_stallSeconds = std::max(stallSeconds, 1);
}

void HTTP_Init() {
    HTTP_SetTimeLimits(HTTP_CONNECT_TIMEOUT_MS, HTTP_STALL_SECONDS);
    AsyncPumpParts parts;
    parts.reapWorkers = HTTP_ReapThreads;
    parts.endWorkers = HTTP_Shutdown;
    Async_SetPumpParts(parts);
}

void HTTP_Shutdown() {
    WorkerPool& pool = Pool();
    g_abort = true;
    {
        std::lock_guard<std::mutex> lock(pool.lock);
        pool.stopping = true;
        pool.queue.clear();
    }
    pool.wake.notify_all();
    for (std::thread& t : pool.threads) t.join();
    pool.threads.clear();
    pool.stopping = false;
    pool.busy = 0;
    g_abort = false;
}

HTTP_REQ_CONTEXT_WIN32* HTTP_Get(const char* url, AsyncCompleteFn onComplete, AsyncRecordFn onCleanup,
                                 void* userData) {
    auto* r = new HTTP_REQ_CONTEXT_WIN32(url, HTTP_BUFFER_SIZE, onComplete, onCleanup, userData, nullptr, 0);
    return HTTP_StartThread(r, WORKER_GET, ASYNC_STATE_WAIT_GET);
}

HTTP_REQ_CONTEXT_WIN32* HTTP_Post(const char* url, const char* body, AsyncCompleteFn onComplete,
                                  AsyncRecordFn onCleanup, void* userData) {
    auto* r = new HTTP_REQ_CONTEXT_WIN32(url, HTTP_BUFFER_SIZE, onComplete, onCleanup, userData, body ? body : "", -1);
    return HTTP_StartThread(r, WORKER_POST, ASYNC_STATE_WAIT_POST);
}

HTTP_REQ_CONTEXT_WIN32* HTTP_Request(const char* url, const char* method, const char* headers, const char* body,
                                     AsyncCompleteFn onComplete, AsyncRecordFn onCleanup, void* userData,
                                     int32_t bodyLength) {
    auto* r = new HTTP_REQ_CONTEXT_FULL(url, method, headers, HTTP_BUFFER_SIZE, onComplete, onCleanup, userData, body,
                                        bodyLength);
    return HTTP_StartThread(r, WORKER_REQUEST, ASYNC_STATE_WAIT_REQUEST);
}

void HTTP_ReapThreads() {
    std::lock_guard<CMutex> lock(HttpMutex_Get());
    for (HTTP_REQ_CONTEXT* r = Async_ListHead(); r; r = r->next) {
        if (!r->transfer || r->state.load() == ASYNC_STATE_FINISHED) continue;
        auto* transfer = static_cast<HTTP_REQ_CONTEXT_WIN32*>(r);
        if (!transfer->workerDone.load()) continue;
        if (!transfer->errorText.empty() && g_inUse) MainConsole->Output("HttpError:%s\n", transfer->errorText.c_str());
        r->state = ASYNC_STATE_FINISHED;
    }
}

std::string HTTP_CrackUrl(const std::string& url) {
    CURLU* u = curl_url();
    std::string out = url;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* port = nullptr;
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
        curl_url_get(u, CURLUPART_PORT, &port, 0);
        if (scheme && port && !std::strcmp(scheme, "http") && !std::strcmp(port, "443")) {
            curl_url_set(u, CURLUPART_SCHEME, "https", 0);
            char* secured = nullptr;
            if (curl_url_get(u, CURLUPART_URL, &secured, 0) == CURLUE_OK) out = secured;
            curl_free(secured);
        }
        curl_free(scheme);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return out;
}

int32_t HTTP_RunningWorkers() {
    WorkerPool& pool = Pool();
    std::lock_guard<std::mutex> lock(pool.lock);
    return pool.busy;
}

void HTTP_SetCAFile(const char* path) { g_caFile = path ? path : ""; }
void HTTP_SetInUse(bool inUse) { g_inUse = inUse; }
