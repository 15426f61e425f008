// http_client.h - HTTP and HTTPS requests on worker threads: each request is a record on the
// asynchronous request list; at most eight transfers run at once and later ones wait on the list
// in arrival order. The worker fills the record's status, headers and body; the pump's reaper
// sees the worker end and finishes the record, and the front end's completion reads it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "net/async/async_requests.h"

constexpr int32_t HTTP_BUFFER_SIZE = 0x20000;
constexpr int32_t HTTP_READ_PIECE = 0x8000;
constexpr int32_t HTTP_MAX_WORKERS = 8;
// Bytes reserved up front for an announced length; more arrives as more is read, so a server
// announcing far more than it sends cannot make the client reserve it.
constexpr int64_t HTTP_MAX_RESERVE = 16 << 20;
// A connection not made within the connect time-out, or a transfer that receives and sends
// nothing for the stall time, ends as a failed request.
constexpr int32_t HTTP_CONNECT_TIMEOUT_MS = 30000;
constexpr int32_t HTTP_STALL_SECONDS = 60;
constexpr const char* HTTP_USER_AGENT = "Zephrin HTTP";

// A GET or POST request.
struct HTTP_REQ_CONTEXT_WIN32 : HTTP_REQ_CONTEXT {
    // The body (may be null) is copied; a negative length takes the text's length.
    HTTP_REQ_CONTEXT_WIN32(const char* url, int32_t bufferSize, AsyncCompleteFn onComplete, AsyncRecordFn onCleanup,
                           void* userData, const char* body, int32_t bodyLength);
    std::vector<uint8_t> body;
    bool hasBody = false;
    // "<call>: <message>\n" of the last failure, empty when none.
    std::string errorText;
    // Set by the worker as its last act.
    std::atomic<bool> workerDone{false};
    // The certificate authorities in force when the request was made.
    std::string caFile;
};

// A request with its own method and header lines.
struct HTTP_REQ_CONTEXT_FULL : HTTP_REQ_CONTEXT_WIN32 {
    HTTP_REQ_CONTEXT_FULL(const char* url, const char* method, const char* headers, int32_t bufferSize,
                          AsyncCompleteFn onComplete, AsyncRecordFn onCleanup, void* userData, const char* body,
                          int32_t bodyLength);
    std::string method;
    std::string headers;
};

// The limits of transfers started from now on (the defaults above at start-up; tests shorten them).
void HTTP_SetTimeLimits(int32_t connectMs, int32_t stallSeconds);

// Start-up: the reaper joins the pump. Shutdown ends every running transfer.
void HTTP_Init();
void HTTP_Shutdown();

// Each starts a request and answers its record (null when none could be made).
HTTP_REQ_CONTEXT_WIN32* HTTP_Get(const char* url, AsyncCompleteFn onComplete, AsyncRecordFn onCleanup,
                                 void* userData);
HTTP_REQ_CONTEXT_WIN32* HTTP_Post(const char* url, const char* body, AsyncCompleteFn onComplete,
                                  AsyncRecordFn onCleanup, void* userData);
// The body is `bodyLength` bytes, or a text when the length is negative; null sends none.
HTTP_REQ_CONTEXT_WIN32* HTTP_Request(const char* url, const char* method, const char* headers, const char* body,
                                     AsyncCompleteFn onComplete, AsyncRecordFn onCleanup, void* userData,
                                     int32_t bodyLength);

// On the main thread, once per step (the pump's first work): the records of ended transfers
// become finished. Waiting requests start, oldest first, as soon as a worker is free.
void HTTP_ReapThreads();
// Transfers running now (at most eight).
int32_t HTTP_RunningWorkers();
// The address a request is sent to: an http URL on port 443 is spoken to over TLS, as an https
// URL is; every other URL as given.
std::string HTTP_CrackUrl(const std::string& url);

// The certificate authorities HTTPS servers are checked against (a PEM file); empty: the
// system's. Certificates are always verified.
void HTTP_SetCAFile(const char* path);
// Set by every front end: failed requests then print "HttpError:" lines.
void HTTP_SetInUse(bool inUse);
