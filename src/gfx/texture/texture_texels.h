// texture_texels.h - the CPU side of texture pixels: copying an image into a power-of-two block
// with its last column and row repeated (so filtering at the image's edge never blends in the
// unused part of the block), and the integer mip chain built without a render pass.
#pragma once

#include <cstdint>
#include <vector>

// Copies a width x height image (at most the block's size) into a blockWidth x blockHeight block
// of 32-bit texels, then repeats the image's last column into the column after it, its last row
// into the row below and its last texel into that corner, wherever the block has room for them.
void Texels_CopyPadded(uint32_t* block, int32_t blockWidth, int32_t blockHeight, const uint32_t* image, int32_t width,
                       int32_t height);

// Levels of a full chain for a width x height image: floor(log2(max side)) + 1, at most
// mipLimit + 1 when mipLimit is above 0.
int32_t Texels_MipLevelCount(int32_t width, int32_t height, int32_t mipLimit);

// The next level down: each side halved (at least 1); each texel the truncated average, channel by
// channel, of the 2 x 2 texels it covers, or of 2 when the source is one texel wide or high.
void Texels_HalveLevel(const uint32_t* source, int32_t width, int32_t height, std::vector<uint32_t>* out);
