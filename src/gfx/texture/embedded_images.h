// embedded_images.h - the runner's own image table: a 32-bit count, then (size, offset) pairs of
// 32-bit words; image n is the block at the table's start + offset n. The images themselves are
// made by the image layer (particle shapes, the debug overlay's texture, two larger pictures).
#pragma once

#include <cstddef>
#include <cstdint>

struct CTexture;

constexpr int32_t EMBEDDED_IMAGE_COUNT = 18;

// Keeps the table (which must outlive its use) and the sum of its block sizes. Blocks that reach
// past `size` are left out.
void GR_RegisterEmbeddedImages(const uint8_t* table, size_t size);
// Makes block n (0 <= n < count) and answers its bytes, which must then stay for the process, and
// their size; null when there is no such block.
using EmbeddedBlockSource = const uint8_t* (*)(int32_t n, size_t* size);
// The same table with each block made at its first use: the larger pictures cost more to draw
// than most runs ever need.
void GR_RegisterEmbeddedImageSource(int32_t count, EmbeddedBlockSource source);
// A texture on block n (scalable), or null for n beyond the count.
CTexture* GR_CreateEmbeddedTexture(int32_t n);
// Whether a pointer lies inside the table's blocks.
bool GR_IsEmbeddedImageData(const void* p);
// Block n and its size; null beyond the count.
const uint8_t* GR_EmbeddedImageBlock(int32_t n, size_t* size);
