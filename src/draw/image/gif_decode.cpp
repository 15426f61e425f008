// gif_decode.cpp - GIF decoding over giflib from a block in memory: the first frame only.
#include "draw/image/gif_decode.h"

#include <gif_lib.h>

#include <cstring>

#include "draw/image/image_size.h"
#include "runtime/memory/memory_manager.h"

namespace {

constexpr int GIF_GRAPHICS_CONTROL = 0xF9;

struct GifSource {
    const uint8_t* cursor;
    const uint8_t* end;
};

// Hands giflib the bytes it asks for; near the end it gets fewer, which giflib takes as a
// failed read.
int GifSource_Read(GifFileType* gif, GifByteType* out, int count) {
    GifSource* source = static_cast<GifSource*>(gif->UserData);
    if (count <= 0) return 0;
    size_t left = size_t(source->end - source->cursor);
    size_t n = size_t(count) < left ? size_t(count) : left;
    std::memcpy(out, source->cursor, n);
    source->cursor += n;
    return int(n);
}

// The transparent index of a frame's graphics control blocks (the last one wins), or -1.
int Gif_TransparentIndex(const SavedImage& frame) {
    int index = -1;
    for (int i = 0; i < frame.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = frame.ExtensionBlocks[i];
        if (block.Function == GIF_GRAPHICS_CONTROL && block.ByteCount == 4 && block.Bytes &&
            (block.Bytes[0] & 1) != 0) {
            index = block.Bytes[3];
        }
    }
    return index;
}

// Writes the frame's raster at its place on the screen, clipped to the screen.
void Gif_PlaceFrame(const SavedImage& frame, const ColorMapObject* map, int transparent,
                    uint8_t* pixels, int32_t screenWidth, int32_t screenHeight) {
    const GifImageDesc& desc = frame.ImageDesc;
    if (!frame.RasterBits || desc.Width <= 0 || desc.Height <= 0) return;
    for (int y = 0; y < desc.Height; ++y) {
        int64_t sy = int64_t(desc.Top) + y;
        if (sy < 0 || sy >= screenHeight) continue;
        const GifByteType* in = frame.RasterBits + size_t(y) * size_t(desc.Width);
        for (int x = 0; x < desc.Width; ++x) {
            int64_t sx = int64_t(desc.Left) + x;
            if (sx < 0 || sx >= screenWidth) continue;
            int index = in[x];
            if (index >= map->ColorCount) continue;
            const GifColorType& colour = map->Colors[index];
            uint8_t* out = pixels + (sy * screenWidth + sx) * 4;
            out[0] = colour.Red;
            out[1] = colour.Green;
            out[2] = colour.Blue;
            out[3] = index == transparent ? 0 : 0xFF;
        }
    }
}

}  // namespace

uint8_t* GIF_Decode(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
    if (!data) return nullptr;
    GifSource source{data, data + size};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, GifSource_Read, &error);
    if (!gif) return nullptr;
    uint8_t* pixels = nullptr;
    int64_t bytes = 0;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1 && gif->SavedImages &&
        Image_BlockSize(gif->SWidth, gif->SHeight, 4, 0, &bytes)) {
        pixels = static_cast<uint8_t*>(MM_ALLOC(size_t(bytes), true));
    }
    if (pixels) {
        const SavedImage& frame = gif->SavedImages[0];
        *width = gif->SWidth;
        *height = gif->SHeight;
        const ColorMapObject* map = gif->SColorMap ? gif->SColorMap : frame.ImageDesc.ColorMap;
        if (map && map->Colors) {
            Gif_PlaceFrame(frame, map, Gif_TransparentIndex(frame), pixels, gif->SWidth,
                           gif->SHeight);
        }
    }
    DGifCloseFile(gif, &error);
    return pixels;
}
