// png_codec.h - PNG over libpng: the one-slot reader that decodes PNG data held in memory into
// format-7 pixels (optionally halved for the global texture scale), and the PNG file writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes `data` into width x height pixels, bytes red, green, blue, alpha, rows top first.
// The pixels stay owned by the reader's single slot until PNG_Release; while the slot is held
// the held image is answered again and `data` is not looked at. With `applyScale` a fresh image
// is halved once per factor of two of the global texture scale. On failure: null, sizes -1.
// Images larger than IMAGE_MAX_SIDE on a side are refused from their header.
uint8_t* PNG_Decode(const uint8_t* data, size_t size, int32_t* width, int32_t* height,
                    bool applyScale);
// Decodes outside the slot into a new memory-manager block (the caller frees it with MM_FREE)
// of `lead` bytes left for the caller followed by the pixels; null on failure.
uint8_t* PNG_DecodeBlock(const uint8_t* data, size_t size, size_t lead, int32_t* width, int32_t* height);
// Frees the slot (nothing when empty).
void PNG_Release();
// The image's size from its header alone, or false and sizes -1. Leaves the slot empty: a held
// image answers its own size and is released.
bool PNG_GetSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height);

// The global texture scale (1 at start) that PNG_Decode's halving follows.
void PNG_SetGlobalTextureScale(int32_t scale);
int32_t PNG_GetGlobalTextureScale();

// Halves a width x height block of 4-byte pixels in place while `scale` is at least 2 and both
// sides are at least 2, halving the scale each time; the sizes are updated.
void PNG_HalveForScale(uint8_t* pixels, int32_t* width, int32_t* height, int32_t scale);

// Resolves a name given by a script to its full path in the save area; a refused name gives
// an empty path. The file layer installs its resolver; without one every name is refused.
using PngSaveNameResolver = void (*)(char* buffer, int32_t bufferSize, const char* name);
void PNG_SetSaveNameResolver(PngSaveNameResolver resolver);
PngSaveNameResolver PNG_SaveNameResolver();

// Writes width x height pixels (bytes red, green, blue, alpha, rows top first) as an 8-bit RGBA
// PNG file under `name` in the save area, creating missing folders. True when written.
bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height);

// Encodes width x height pixels (bytes red, green, blue, alpha, rows top first) as an 8-bit RGBA
// PNG in memory, with zlib compression `level` (0..9). False, and `out` empty, on failure.
bool PNG_Encode(const uint8_t* pixels, int32_t width, int32_t height, int32_t level, std::vector<uint8_t>* out);

// Empties the slot and restores the scale and resolver (start-up runs twice in one process).
void PNG_Init();
void PNG_Shutdown();
