// image_fuzz_limits.h - the pixel count an encoded image declares, read from its headers, so the
// image fuzz targets can pass over inputs that only ask for huge amounts of memory (a few bytes
// may declare a 65535 x 65535 GIF frame or a 20000 x 20000 JPEG).
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "draw/image/png_codec.h"

namespace image_fuzz {

// Larger images are not handed to the decoders by the fuzz targets.
constexpr int64_t MAX_PIXELS = int64_t(1) << 22;

inline int64_t PngPixels(const uint8_t* data, size_t size) {
    int32_t w = 0, h = 0;
    if (!PNG_GetSize(data, size, &w, &h)) return 0;
    return int64_t(w) * h;
}

struct JpegPeekErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

inline void JpegPeek_Exit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegPeekErrors*>(info->err)->jump, 1);
}

inline void JpegPeek_Silent(j_common_ptr) {}

// The largest of the frame sizes the data's headers declare (tables-only streams skipped).
inline int64_t JpegPixels(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    jpeg_decompress_struct info{};
    JpegPeekErrors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JpegPeek_Exit;
    errors.base.output_message = JpegPeek_Silent;
    volatile int64_t pixels = 0;
    if (setjmp(errors.jump) == 0) {
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
        int header;
        while ((header = jpeg_read_header(&info, FALSE)) == JPEG_HEADER_TABLES_ONLY) {}
        if (header == JPEG_HEADER_OK) pixels = int64_t(info.image_width) * info.image_height;
    }
    jpeg_destroy_decompress(&info);
    return pixels;
}

inline int64_t GifU16(const uint8_t* p) {
    return int64_t(p[0] | p[1] << 8);
}

// Walks the GIF's blocks: the largest of the screen and every frame descriptor seen.
inline int64_t GifPixels(const uint8_t* data, size_t size) {
    if (size < 13) return 0;
    int64_t largest = GifU16(data + 6) * GifU16(data + 8);
    size_t at = 13;
    if (data[10] & 0x80) at += size_t(3) << ((data[10] & 7) + 1);
    auto skipSubBlocks = [&](size_t& p) {
        while (p < size && data[p] != 0) p += size_t(data[p]) + 1;
        ++p;
    };
    while (at < size) {
        uint8_t kind = data[at++];
        if (kind == 0x21) {
            ++at;  // label
            skipSubBlocks(at);
        } else if (kind == 0x2C) {
            if (at + 9 > size) break;
            int64_t frame = GifU16(data + at + 4) * GifU16(data + at + 6);
            if (frame > largest) largest = frame;
            uint8_t packed = data[at + 8];
            at += 9;
            if (packed & 0x80) at += size_t(3) << ((packed & 7) + 1);
            ++at;  // LZW minimum code size
            skipSubBlocks(at);
        } else {
            break;
        }
    }
    return largest;
}

}  // namespace image_fuzz
