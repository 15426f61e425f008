// image_encoders.h - test images made in memory by the same libraries' encoders the runner
// decodes with (libpng, libjpeg, giflib); header-only so that tests and fuzz seeds share it.
#pragma once

#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace test_images {

// ---- PNG ----

struct PngImage {
    int width = 1;
    int height = 1;
    int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> rows;            // packed rows as libpng writes them (big-endian samples)
    std::vector<png_color> palette;       // colour type 3
    std::vector<uint8_t> paletteAlpha;    // a tRNS chunk for colour type 3 when not empty
    bool colourKey = false;               // a tRNS chunk naming `key` transparent (grey, RGB)
    png_color_16 key{};
};

inline void PngAppend(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

inline void PngNoFlush(png_structp) {}

inline size_t PngRowBytes(const PngImage& image) {
    static const int channels[] = {1, 0, 3, 1, 2, 0, 4};
    return (size_t(image.width) * channels[image.colourType] * image.bitDepth + 7) / 8;
}

inline std::vector<uint8_t> EncodePng(const PngImage& image) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngAppend, PngNoFlush);
    png_set_IHDR(png, info, image.width, image.height, image.bitDepth, image.colourType,
                 image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!image.palette.empty()) {
        png_set_PLTE(png, info, image.palette.data(), int(image.palette.size()));
    }
    if (!image.paletteAlpha.empty()) {
        png_set_tRNS(png, info, image.paletteAlpha.data(), int(image.paletteAlpha.size()), nullptr);
    }
    if (image.colourKey) png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16*>(&image.key));
    png_write_info(png, info);
    int passes = png_set_interlace_handling(png);
    size_t rowBytes = PngRowBytes(image);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < image.height; ++y) {
            png_write_row(png, const_cast<png_bytep>(image.rows.data() + size_t(y) * rowBytes));
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An 8-bit RGBA PNG of the given format-7 pixels.
inline std::vector<uint8_t> EncodeRgbaPng(int width, int height, const std::vector<uint8_t>& rgba) {
    PngImage image;
    image.width = width;
    image.height = height;
    image.rows = rgba;
    return EncodePng(image);
}

// ---- JPEG ----

struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

inline void JpegTestErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Compresses width x height pixels of `components` (1 grey, 3 RGB or 4 CMYK, which libjpeg marks
// with an Adobe marker and stores as given) bytes. With `tablesFirst` the output is a
// tables-only datastream followed by an abbreviated image datastream.
inline std::vector<uint8_t> EncodeJpeg(int width, int height, int components,
                                       const std::vector<uint8_t>& samples, int quality = 100,
                                       bool tablesFirst = false) {
    jpeg_compress_struct info{};
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JpegTestErrorExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> out;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (tablesFirst) {
        jpeg_mem_dest(&info, &buffer, &size);
        jpeg_write_tables(&info);
        out.assign(buffer, buffer + size);
        std::free(buffer);
        buffer = nullptr;
        size = 0;
        jpeg_suppress_tables(&info, TRUE);
    }
    jpeg_mem_dest(&info, &buffer, &size);
    jpeg_start_compress(&info, tablesFirst ? FALSE : TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() +
                                            size_t(info.next_scanline) * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    out.insert(out.end(), buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// ---- GIF ----

struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indexes;        // width x height
    int transparent = -1;                // a graphics control block when >= 0
    std::vector<GifColorType> localMap;  // power-of-two size, or empty
};

inline int GifAppend(GifFileType* gif, const GifByteType* data, int count) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

inline ColorMapObject* GifMap(const std::vector<GifColorType>& colours) {
    return colours.empty() ? nullptr : GifMakeMapObject(int(colours.size()), colours.data());
}

// A GIF of the screen size with an optional global map (power-of-two size) and the frames.
inline std::vector<uint8_t> EncodeGif(int screenWidth, int screenHeight,
                                      const std::vector<GifColorType>& globalMap,
                                      const std::vector<GifFrame>& frames) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifAppend, &error);
    if (!gif) return {};
    EGifSetGifVersion(gif, true);
    ColorMapObject* screenMap = GifMap(globalMap);
    bool ok = EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, screenMap) == GIF_OK;
    for (const GifFrame& frame : frames) {
        if (!ok) break;
        if (frame.transparent >= 0) {
            GifByteType control[4] = {1, 0, 0, GifByteType(frame.transparent)};
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
        }
        ColorMapObject* local = GifMap(frame.localMap);
        ok = ok && EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, false,
                                    local) == GIF_OK;
        std::vector<GifPixelType> line(frame.indexes.begin(), frame.indexes.end());
        ok = ok && EGifPutLine(gif, line.data(), int(line.size())) == GIF_OK;
        GifFreeMapObject(local);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(screenMap);
    return ok ? out : std::vector<uint8_t>{};
}

// Removes the global colour table of an encoded GIF (its frames must carry no local map
// either), so that the file has no colour map at all.
inline std::vector<uint8_t> StripGlobalMap(std::vector<uint8_t> gif) {
    if (gif.size() < 13 || !(gif[10] & 0x80)) return gif;
    size_t tableBytes = size_t(3) << ((gif[10] & 7) + 1);
    gif[10] &= 0x7F;
    gif.erase(gif.begin() + 13, gif.begin() + 13 + long(tableBytes));
    return gif;
}

// ---- BMP ----

// A Windows BMP file: 14-byte file header, 40-byte info header, the palette (4-byte entries
// blue, green, red, unused) and the rows, bottom row first.
inline std::vector<uint8_t> EncodeBmp(int32_t width, int32_t height, int bits,
                                      const std::vector<uint8_t>& palette,
                                      const std::vector<uint8_t>& rowsBottomFirst) {
    std::vector<uint8_t> f(54, 0);
    f[0] = 'B';
    f[1] = 'M';
    uint32_t offset = uint32_t(54 + palette.size());
    std::memcpy(&f[10], &offset, 4);
    f[14] = 40;
    std::memcpy(&f[18], &width, 4);
    std::memcpy(&f[22], &height, 4);
    f[26] = 1;
    f[28] = uint8_t(bits);
    f.insert(f.end(), palette.begin(), palette.end());
    f.insert(f.end(), rowsBottomFirst.begin(), rowsBottomFirst.end());
    uint32_t size = uint32_t(f.size());
    std::memcpy(&f[2], &size, 4);
    return f;
}

// ---- headers that claim another size (decompression bombs) ----

// A JPEG whose baseline frame header claims width x height (unchanged when it has none).
inline std::vector<uint8_t> JpegClaimingSize(std::vector<uint8_t> jpeg, int width, int height) {
    for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xC0) continue;
        jpeg[i + 5] = uint8_t(height >> 8), jpeg[i + 6] = uint8_t(height);
        jpeg[i + 7] = uint8_t(width >> 8), jpeg[i + 8] = uint8_t(width);
        break;
    }
    return jpeg;
}

// A GIF whose logical screen claims width x height.
inline std::vector<uint8_t> GifClaimingScreen(std::vector<uint8_t> gif, int width, int height) {
    if (gif.size() < 10) return gif;
    gif[6] = uint8_t(width), gif[7] = uint8_t(width >> 8);
    gif[8] = uint8_t(height), gif[9] = uint8_t(height >> 8);
    return gif;
}

// A PNG whose header claims width x height, its CRC made good again.
inline std::vector<uint8_t> PngClaimingSize(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
    if (png.size() < 33) return png;
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = uint8_t(width >> (24 - 8 * i));
        png[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    // CRC-32 of the chunk type and data.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 12; i < 29; ++i) {
        c ^= png[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    c ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(c >> (24 - 8 * i));
    return png;
}

}  // namespace test_images
