// raw_image.cpp - writing "RAW " image blocks.
#include "draw/image/raw_image.h"

namespace {

// Builds an image block as a 16-byte header followed by the texels, each 32-bit value appended low
// byte first whatever the host's byte order, so 0x11223344 is stored as 44 33 22 11.
void RawImagePutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> RawImage_Make(int32_t width, int32_t height, const std::vector<uint32_t>& texels) {
    std::vector<uint8_t> block{0x52, 0x41, 0x57, 0x20};
    RawImagePutU32(block, static_cast<uint32_t>(width));
    RawImagePutU32(block, static_cast<uint32_t>(height));
    RawImagePutU32(block, 0);
    block.reserve(block.size() + texels.size() * 4);
    for (uint32_t t : texels) RawImagePutU32(block, t);
    return block;
}
