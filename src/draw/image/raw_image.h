// raw_image.h - the "RAW " image block: magic "RAW ", width, height, kind (0: 32-bit texels),
// then the texels, rows top first, each texel the bytes R, G, B, A.
#pragma once

#include <cstdint>
#include <vector>

// A 32-bit block of width x height texels (0xAABBGGRR words).
std::vector<uint8_t> RawImage_Make(int32_t width, int32_t height, const std::vector<uint32_t>& texels);
