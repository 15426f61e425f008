// image_url_fetch.cpp - the requests behind sprite_add and background_add by URL and their
// completions, which fill the slot and answer the "Image Loaded" event.
#include "net/http/image_url_fetch.h"

#include "data/ds/ds_tables.h"
#include "draw/background/background.h"
#include "draw/sprite/sprite_table.h"
#include "net/http/http_client.h"

namespace {

// Carries one request's arguments to its completion. It lives on the heap as the record's
// userData, and FreeRequest deletes it when the record is cleaned up.
struct ImageRequest {
    bool sprite;
    int32_t index;
    int32_t count, xorigin, yorigin;
    uint32_t flags;
};

// Fills the slot first, then names the event. The map's "status" depends on bytes received alone:
// a 404 reply with a body gives status 0 with http_status 404, and the body still goes to the
// slot's loader. An empty result gives -1 and null data, so the loader must accept null.
int32_t ImageLoaded(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapIndex) {
    const auto* request = static_cast<const ImageRequest*>(userData);
    const int32_t received = record->received.load();
    const int32_t status = record->httpStatus.load();
    const DsMapPair pairs[] = {{"filename", 0, record->url.c_str()},
                               {"id", double(request->index), nullptr},
                               {"http_status", double(status), nullptr},
                               {"status", received > 0 ? 0.0 : -1.0, nullptr}};
    *mapIndex = DsMap_CreateFromPairs(4, pairs);
    const uint8_t* data = received > 0 ? record->buffer.data() : nullptr;
    if (request->sprite) {
        Sprite_FinishUrlLoad(request->index, request->count, request->xorigin, request->yorigin, request->flags, data,
                             size_t(received), status, record->url.c_str());
    } else {
        Background_FinishUrlLoad(request->index, request->flags, data, size_t(received), status, record->url.c_str());
    }
    return ASYNC_EVENT_IMAGE_LOADED;
}

void FreeRequest(HTTP_REQ_CONTEXT* record) {
    delete static_cast<ImageRequest*>(record->userData);
    record->userData = nullptr;
}

// Takes ownership of `request`. When HTTP_Get answers null there is no record whose cleanup could
// free it, so it is deleted here.
bool Start(const char* url, ImageRequest* request) {
    HTTP_SetInUse(true);
    if (HTTP_Get(url, ImageLoaded, FreeRequest, request)) return true;
    delete request;
    return false;
}

}  // namespace

bool ImageUrlFetch_Sprite(const char* url, int32_t index, int32_t count, int32_t xorigin, int32_t yorigin,
                          uint32_t flags) {
    return Start(url, new ImageRequest{true, index, count, xorigin, yorigin, flags});
}

bool ImageUrlFetch_Background(const char* url, int32_t index, uint32_t flags) {
    // The count and origin are zeros because the background branch of ImageLoaded never reads
    // them.
    return Start(url, new ImageRequest{false, index, 0, 0, 0, flags});
}
