// vector_bitmap.cpp - decoding the images of vector bitmap items by their format word.
#include "draw/sprite/vector/vector_bitmap.h"

#include <cstring>

#include "data/file/zlib_library.h"
#include "draw/image/gif_decode.h"
#include "draw/image/image_size.h"
#include "draw/image/jpeg_decode.h"
#include "draw/image/png_codec.h"
#include "runtime/memory/memory_manager.h"

namespace {

// Texels from a decoder's block of RGBA bytes (freed here).
std::vector<uint32_t> VectorBitmapTakeBlock(uint8_t* block, int32_t width, int32_t height, int32_t* w, int32_t* h) {
    // A null block is how a failed decode arrives here; the empty result passes the failure on to
    // VectorBitmap_Decode.
    if (!block) return {};
    std::vector<uint32_t> texels(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Four bytes make one texel, so a 2 by 3 image copies 24 bytes. On a little-endian machine the
    // red byte lands lowest, giving 0xAABBGGRR.
    std::memcpy(texels.data(), block, texels.size() * 4);
    MM_FREE(block);
    *w = width;
    *h = height;
    return texels;
}

std::vector<uint32_t> VectorBitmapJpeg(const uint8_t* data, size_t size, int32_t* w, int32_t* h) {
    int32_t width = 0, height = 0;
    uint8_t* block = JPEG_Decode(data, size, &width, &height);
    return VectorBitmapTakeBlock(block, width, height, w, h);
}

// The shared tables end with an end-of-image marker and the image data begins with a start
// marker: the decoder reads the two joined as one stream of segments.
std::vector<uint32_t> VectorBitmapJpegWithTables(const VectorBitmapParts& p, int32_t* w, int32_t* h) {
    // Without shared tables the image data must be a complete JPEG by itself.
    if (!p.tables || p.tableBytes == 0) return VectorBitmapJpeg(p.a, p.aBytes, w, h);
    std::vector<uint8_t> joined(p.tables, p.tables + p.tableBytes);
    // Drops the tables' closing FF D9, which would otherwise end the stream before the image data.
    if (joined.size() >= 2 && joined[joined.size() - 2] == 0xFF && joined.back() == 0xD9) joined.resize(joined.size() - 2);
    // Skips the image's own FF D8 because the tables come first in the joined stream; data without
    // that marker is appended whole.
    size_t skip = (p.aBytes >= 2 && p.a[0] == 0xFF && p.a[1] == 0xD8) ? 2 : 0;
    joined.insert(joined.end(), p.a + skip, p.a + p.aBytes);
    return VectorBitmapJpeg(joined.data(), joined.size(), w, h);
}

// One alpha byte per pixel from a zlib stream, at most `want` of them.
bool VectorBitmapInflateAlpha(const uint8_t* data, size_t size, std::vector<uint8_t>* out, size_t want) {
    // zlib counts its input in 32 bits, so a larger size would be cut by the cast below.
    if (size == 0 || size > UINT32_MAX) return false;
    out->assign(want, 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out->data();
    z.avail_out = static_cast<uInt>(want);
    // One call with Z_FINISH is enough, as the whole input and the full output buffer are supplied
    // at once.
    const int ret = inflate(&z, Z_FINISH);
    const bool whole = z.avail_out == 0 || ret == Z_STREAM_END;
    inflateEnd(&z);
    // Succeeds only when the buffer is full. With 100 bytes wanted, a stream that ends after 90
    // leaves 10 open and fails, while a longer one is cut at 100.
    return whole && z.avail_out == 0;
}

std::vector<uint32_t> VectorBitmapJpegAlpha(const VectorBitmapParts& p, int32_t* w, int32_t* h) {
    std::vector<uint32_t> texels = VectorBitmapJpeg(p.a, p.aBytes, w, h);
    std::vector<uint8_t> alpha;
    if (texels.empty() || !VectorBitmapInflateAlpha(p.b, p.bBytes, &alpha, texels.size())) return {};
    // Replaces the top byte and leaves the colour as decoded, with no multiplying: 0xFF102030 with
    // alpha 0x80 becomes 0x80102030.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = (texels[i] & 0xFFFFFFu) | uint32_t{alpha[i]} << 24;
    return texels;
}

// Swaps the first and third bytes to reach the texel order: the bytes 10 20 30 FF become
// 0xFF102030.
uint32_t VectorBitmapSwizzle(const uint8_t* e) {
    return uint32_t{e[2]} | uint32_t{e[1]} << 8 | uint32_t{e[0]} << 16 | uint32_t{e[3]} << 24;
}

std::vector<uint32_t> VectorBitmapMapped(const VectorBitmapParts& p, int32_t* w, int32_t* h) {
    // The division below relies on this check to keep out a width of 0, which would make the
    // stride 0.
    if (!Image_SizeAccepted(p.width, p.height)) return {};
    // Index rows are padded to a multiple of four bytes: a width of 5 takes 8 bytes, a width of 8
    // takes 8.
    const size_t stride = (static_cast<size_t>(p.width) + 3) & ~size_t{3};
    // Dividing avoids an overflowing product. At stride 8 and height 3, 23 bytes hold only 2 full
    // rows and are refused; the last row needs its padding too.
    if (p.aBytes / stride < static_cast<size_t>(p.height)) return {};
    // A trailing partial entry is not counted: 10 bytes give 2 colours.
    const size_t entries = p.cBytes / 4;
    std::vector<uint32_t> texels(static_cast<size_t>(p.width) * static_cast<size_t>(p.height), 0);
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            const uint8_t index = p.a[static_cast<size_t>(y) * stride + static_cast<size_t>(x)];
            // An index past the palette stays transparent.
            if (index < entries) texels[static_cast<size_t>(y) * p.width + x] = VectorBitmapSwizzle(p.c + size_t{index} * 4);
        }
    *w = p.width;
    *h = p.height;
    return texels;
}

std::vector<uint32_t> VectorBitmapDirect(const VectorBitmapParts& p, int32_t* w, int32_t* h) {
    if (!Image_SizeAccepted(p.width, p.height)) return {};
    const size_t count = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
    // Pixels are four bytes each with no row padding, so the data must hold at least width times
    // height of them; extra bytes are ignored.
    if (p.aBytes / 4 < count) return {};
    std::vector<uint32_t> texels(count);
    for (size_t i = 0; i < count; ++i) texels[i] = VectorBitmapSwizzle(p.a + i * 4);
    *w = p.width;
    *h = p.height;
    return texels;
}

}  // namespace

// Picks the decoder by format and collects the size in locals, so the caller's width and height
// are written only on success.
std::vector<uint32_t> VectorBitmap_Decode(const VectorBitmapParts& p, int32_t* width, int32_t* height) {
    int32_t w = 0, h = 0;
    std::vector<uint32_t> texels;
    switch (p.format) {
        case 0: texels = VectorBitmapJpegWithTables(p, &w, &h); break;
        case 1: texels = VectorBitmapJpeg(p.a, p.aBytes, &w, &h); break;
        case 2: texels = VectorBitmapJpegAlpha(p, &w, &h); break;
        case 3: {
            int32_t pw = 0, ph = 0;
            uint8_t* block = PNG_DecodeBlock(p.a, p.aBytes, 0, &pw, &ph);
            texels = VectorBitmapTakeBlock(block, pw, ph, &w, &h);
            break;
        }
        case 4: {
            int32_t gw = 0, gh = 0;
            uint8_t* block = GIF_Decode(p.a, p.aBytes, &gw, &gh);
            texels = VectorBitmapTakeBlock(block, gw, gh, &w, &h);
            break;
        }
        case 5:
        case 8: texels = VectorBitmapMapped(p, &w, &h); break;
        case 6:
        case 7:
        case 9: texels = VectorBitmapDirect(p, &w, &h); break;
        default: break;
    }
    // An unknown format ends here as well, since it leaves the texels empty.
    if (texels.empty()) return {};
    *width = w;
    *height = h;
    return texels;
}
