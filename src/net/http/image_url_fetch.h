// image_url_fetch.h - sprites and backgrounds added from an "http://" or "https://" URL: the
// transfer runs on the HTTP client, the image fills its slot on the main thread when it ends, and
// the "Image Loaded" event tells the game. The sprite and background tables call these through
// the fetchers start-up installs.
#pragma once

#include <cstdint>

// Starts the transfer for sprite `index` (count, origin and flags as the sprite table gives them);
// false when no request could be made.
bool ImageUrlFetch_Sprite(const char* url, int32_t index, int32_t count, int32_t xorigin, int32_t yorigin,
                          uint32_t flags);
// The same for background `index` (flags: 1 remove background, 2 smooth, 4 preload).
bool ImageUrlFetch_Background(const char* url, int32_t index, uint32_t flags);
