// pixels.h - pixels between textures and memory: a rectangle of a texture read back into a block,
// a block written into a rectangle of a texture, the back buffer read and grabbed, and a
// rectangle of one texture copied 1:1 into the current target. Blocks hold 0xAABBGGRR texels
// (bytes R, G, B, A), rows top first without padding, and always have the size asked for: the
// parts of a rectangle outside the texture read as zero and are skipped when writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct CTexture;

// The largest block a read-back or grab may ask for, in texels (1 GiB of pixels).
constexpr uint64_t GR_PIXEL_BLOCK_MAX_TEXELS = uint64_t{1} << 28;

// The bytes of a width x height block; false for a size of 0 or less or one above the limit.
bool GR_PixelBlockBytes(int32_t width, int32_t height, size_t* bytes);

// Reads (x, y, width, height) of the texture. False, `out` empty, when nothing of the rectangle
// lies on the texture, the block would be too large (a console line says so) or there is no
// device.
bool GR_D3D_ReadPixels(CTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                       std::vector<uint32_t>* out);
// Writes a width x height block into the texture at (x, y), clipped to the texture.
bool GR_D3D_WritePixels(const uint32_t* block, CTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// Reads (x, y, width, height) of the back-buffer texture.
bool GR_D3D_ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, std::vector<uint32_t>* out);
// The back buffer's texel at (x, y); 0 when nothing could be read.
uint32_t GR_GetPixel(int32_t x, int32_t y);
// The back buffer's rectangle from (max(x, 0), max(y, 0)), cut to the culling bounds' size; the
// grabbed size is written back. False for nothing left.
bool GR_GrabScreen(int32_t x, int32_t y, int32_t width, int32_t height, std::vector<uint32_t>* out,
                   int32_t* outWidth, int32_t* outHeight);
// Draws (left, top, width, height) of `source` 1:1 at (x, y) of the current target, whose size is
// targetWidth x targetHeight; the matrices and viewport are kept.
void GR_Surface_CopyRect(int32_t targetWidth, int32_t targetHeight, int32_t x, int32_t y, CTexture* source,
                         int32_t left, int32_t top, int32_t width, int32_t height);
