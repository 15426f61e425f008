// builtins_http.cpp - the HTTP built-ins: argument checks, what is sent, where the answer goes,
// and the completions that turn a finished request into the "HTTP" event's map.
#include "net/builtins_http.h"

#include <cstdlib>
#include <cstring>

#include "data/buffer/buffer_table.h"
#include "data/builtins/builtin_table.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_tables.h"
#include "data/ds/ds_value.h"
#include "data/file/builtins_file.h"
#include "data/file/file_names.h"
#include "net/http/http_client.h"
#include "runtime/gc/gc.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

// Only web addresses are fetched; the scheme is compared as written.
const char* AcceptedUrl(const RValue* arg) {
    const char* url = Value_StringTextOrNull(arg);
    if (!url) return nullptr;
    return !std::strncmp(url, "http://", 7) || !std::strncmp(url, "https://", 8) ? url : nullptr;
}

// Common start of every request built-in: failed requests get reported, and a refused URL
// answers -1.
const char* BeginRequest(RValue* result, const RValue* urlArg) {
    HTTP_SetInUse(true);
    Value_SetReal(result, -1);
    return AcceptedUrl(urlArg);
}

bool TransferFailed(const HTTP_REQ_CONTEXT* record) {
    return !static_cast<const HTTP_REQ_CONTEXT_WIN32*>(record)->errorText.empty();
}

std::string ReceivedText(const HTTP_REQ_CONTEXT* record) {
    return std::string(reinterpret_cast<const char*>(record->buffer.data()), size_t(record->received.load()));
}

void FreePath(HTTP_REQ_CONTEXT* record) {
    delete static_cast<std::string*>(record->userData);
    record->userData = nullptr;
}

void FreeBufferTarget(HTTP_REQ_CONTEXT* record) {
    delete static_cast<BufferHandle*>(record->userData);
    record->userData = nullptr;
}

// A number argument as a buffer index, -1 for any other kind.
int32_t BufferIndexOf(const RValue* arg) {
    const uint32_t k = arg->Kind();
    if (k != KIND_NUMBER && k != KIND_INT32 && k != KIND_INT64) return -1;
    return JXGI32(arg, 0);
}

void GetCrossOrigin(RValue* result, CInstance*, CInstance*, int, RValue*) { Value_SetString(result, ""); }
void SetCrossOrigin(RValue*, CInstance*, CInstance*, int, RValue*) {}

constexpr BuiltinEntry kHttp[] = {
    {"http_get", F_HttpGet, 1},
    {"http_get_file", F_HttpGetFile, 2},
    {"http_post_string", F_HttpPostString, 2},
    {"http_request", F_HttpRequest, 4},
    {"http_get_request_crossorigin", GetCrossOrigin, 0},
    {"http_set_request_crossorigin", SetCrossOrigin, 1},
};

}  // namespace

void Function_Http_Register() { Builtins_AddTable<kHttp>(); }

std::string HTTP_HeadersToText(int32_t mapIndex, int32_t* bodyLength, int32_t available) {
    // The entries are copied out first and their texts made after: an object's toString runs
    // script that may change or destroy the map (and take the containers' lock).
    GCRootedCopies entries;
    {
        std::lock_guard<CMutex> lock(DsMutex_Get());
        CDS_Map* map = DsMap_Get(mapIndex);
        if (!map) return "";
        map->ForEach([&](const CDS_Map::Entry* e) {
            entries.Add(&e->key)->kind &= ~DS_MARKS;
            entries.Add(&e->value)->kind &= ~DS_MARKS;
        });
    }
    std::string text;
    for (size_t i = 0; i + 1 < entries.values.size(); i += 2) {
        const RValue* keyValue = &entries.values[i];
        const std::string key = JXGS(keyValue, 0);
        std::string value = JXGS(&entries.values[i + 1], 0);
        const char* keyText = Value_StringTextOrNull(keyValue);
        if (keyText && !std::strcmp(keyText, "Content-Length")) {
            const int32_t announced = std::atoi(value.c_str());
            if (*bodyLength < 0 || announced < *bodyLength) *bodyLength = announced;
            // Never more than there is to send: the length line and the bytes sent agree.
            if (*bodyLength > available) *bodyLength = available;
            if (*bodyLength < 0) *bodyLength = 0;
            value = std::to_string(*bodyLength);
        }
        text += key + ": " + value + "\r\n";
    }
    return text;
}

int32_t HTTP_GetCompleted(HTTP_REQ_CONTEXT* record, void*, int32_t* mapIndex) {
    const std::string body = ReceivedText(record);
    const DsMapPair pairs[] = {{"id", double(record->id), nullptr},
                               {"url", 0, record->url.c_str()},
                               {"result", 0, body.c_str()},
                               {"http_status", double(record->httpStatus.load()), nullptr},
                               {"response_headers", double(record->headersMap.index), nullptr},
                               {"status", record->received.load() > 0 ? 0.0 : -1.0, nullptr}};
    *mapIndex = DsMap_CreateFromPairs(6, pairs);
    return ASYNC_EVENT_HTTP;
}

int32_t HTTP_GetFileCompleted(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapIndex) {
    const std::string* path = static_cast<const std::string*>(userData);
    const std::string where = path ? *path : "";
    // A failed transfer writes nothing: a partial or empty file would pass for the download.
    const bool written = !where.empty() && !TransferFailed(record) &&
                         LoadSave_WriteSaveFile(where.c_str(), record->buffer.data(), record->received.load());
    const DsMapPair pairs[] = {{"id", double(record->id), nullptr},
                               {"url", 0, record->url.c_str()},
                               {"result", 0, where.c_str()},
                               {"http_status", double(record->httpStatus.load()), nullptr},
                               {"response_headers", double(record->headersMap.index), nullptr},
                               {"status", written ? 0.0 : -1.0, nullptr}};
    *mapIndex = DsMap_CreateFromPairs(6, pairs);
    return ASYNC_EVENT_HTTP;
}

int32_t HTTP_RequestBufferCompleted(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapIndex) {
    const int32_t received = record->received.load();
    // The buffer is held by its handle: the script may have deleted it while the request ran and
    // made another, which can take its index; the answer goes only to the buffer it was asked for.
    IBuffer* b = userData ? Buffer_GetIfStands(*static_cast<const BufferHandle*>(userData)) : nullptr;
    int32_t cursor = b ? b->m_cursor : 0;
    if (b && received > 0) {
        const int32_t end =
            Buffer_CopyMemory(b, record->buffer.data(), received, 0, received, b->m_cursor, true, false, false);
        if (end >= 0) b->m_cursor = cursor = end;
    }
    const DsMapPair pairs[] = {{"id", double(record->id), nullptr},
                               {"url", 0, record->url.c_str()},
                               {"result", double(cursor), nullptr},
                               {"http_status", double(record->httpStatus.load()), nullptr},
                               {"response_headers", double(record->headersMap.index), nullptr},
                               {"contentLength", double(received), nullptr},
                               {"sizeDownloaded", double(received), nullptr},
                               {"status", received > 0 ? 0.0 : -1.0, nullptr}};
    *mapIndex = DsMap_CreateFromPairs(8, pairs);
    return ASYNC_EVENT_HTTP;
}

void F_HttpGet(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    const char* url = BeginRequest(result, &args[0]);
    if (!url) return;
    const int32_t id = Async_PeekNextId();
    HTTP_Get(url, HTTP_GetCompleted, nullptr, nullptr);
    Value_SetReal(result, id);
}

void F_HttpPostString(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    const char* url = BeginRequest(result, &args[0]);
    if (!url) return;
    const std::string body = JXGS(args, 1);
    const int32_t id = Async_PeekNextId();
    HTTP_Post(url, body.c_str(), HTTP_GetCompleted, nullptr, nullptr);
    Value_SetReal(result, id);
}

void F_HttpGetFile(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    const char* url = BeginRequest(result, &args[0]);
    if (!url) return;
    // Downloads land in the save area only; a refused name leaves the path empty and the
    // completion reports the failure.
    std::string path;
    LoadSave_ResolveSaveName(&path, JXGS(args, 1));
    if (!path.empty()) File_CreatePathFor(path.c_str());
    const int32_t id = Async_PeekNextId();
    HTTP_Get(url, HTTP_GetFileCompleted, FreePath, new std::string(path));
    Value_SetReal(result, id);
}

void F_HttpRequest(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    const char* url = BeginRequest(result, &args[0]);
    if (!url) return;
    const std::string method = JXGS(args, 1);
    const char* text = Value_StringTextOrNull(&args[3]);
    std::string body;
    int32_t length = -1;
    int32_t available = 0;
    int32_t bufferIndex = -1;
    bool hasBody = false;
    // A text body, even an empty one, asks for the answer as text in "result"; only a buffer body
    // (or none) has the answer stored into the buffer.
    const bool textBody = text != nullptr;
    if (textBody) {
        body = text;
        available = int32_t(body.size());
        hasBody = !body.empty();
    } else {
        bufferIndex = BufferIndexOf(&args[3]);
        IBuffer* b = Buffer_Get(bufferIndex);
        if (b && b->m_used > 0) {
            body.assign(reinterpret_cast<const char*>(b->m_data), size_t(b->m_used));
            length = available = b->m_used;
            hasBody = true;
        }
    }
    const std::string headers = HTTP_HeadersToText(JXGI32(args, 2), &length, available);
    if (length < 0 || length > available) length = available;
    const int32_t id = Async_PeekNextId();
    if (hasBody)
        HTTP_Request(url, method.c_str(), headers.c_str(), body.data(), HTTP_GetCompleted, nullptr, nullptr, length);
    else if (textBody)
        HTTP_Request(url, method.c_str(), headers.c_str(), nullptr, HTTP_GetCompleted, nullptr, nullptr, -1);
    else
        HTTP_Request(url, method.c_str(), headers.c_str(), nullptr, HTTP_RequestBufferCompleted, FreeBufferTarget,
                     new BufferHandle(Buffer_Handle(bufferIndex)), -1);
    Value_SetReal(result, id);
}
