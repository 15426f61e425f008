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
// A texture on block n (scalable), or null for n beyond the count.
CTexture* GR_CreateEmbeddedTexture(int32_t n);
// Whether a pointer lies inside the table's blocks.
bool GR_IsEmbeddedImageData(const void* p);
// Block n and its size; null beyond the count.
const uint8_t* GR_EmbeddedImageBlock(int32_t n, size_t* size);
