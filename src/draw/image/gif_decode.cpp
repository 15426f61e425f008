// gif_decode.cpp - GIF decoding over giflib from a block in memory: the first frame only.
#include "draw/image/gif_decode.h"

#include "draw/image/gif_library.h"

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

// The first frame as it is read: the last graphics control block before it, its description
// (with its own colour table, when it has one) and its raster.
struct GifFirstFrame {
    int transparent = -1;
    GifImageDesc desc{};
    GifByteType* raster = nullptr;
};

// The transparent index of a graphics control block, or -1 when it names none.
int Gif_TransparentOf(const GifByteType* block) {
    return block && block[0] == 4 && (block[1] & 1) != 0 ? block[4] : -1;
}

// Reads the frame's raster, putting interlaced rows back in their order.
bool Gif_ReadRaster(GifFileType* gif, GifByteType* raster, int width, int height, bool interlaced) {
    static const int kOffsets[] = {0, 4, 2, 1};
    static const int kJumps[] = {8, 8, 4, 2};
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            if (DGifGetLine(gif, raster + size_t(y) * size_t(width), width) != GIF_OK) return false;
        return true;
    }
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kOffsets[pass]; y < height; y += kJumps[pass])
            if (DGifGetLine(gif, raster + size_t(y) * size_t(width), width) != GIF_OK) return false;
    return true;
}

// Walks the records up to the first frame and reads it. Every size is checked before anything
// is allocated for it: the screen and the frame must each fit a texture.
bool Gif_ReadFirstFrame(GifFileType* gif, GifFirstFrame* frame) {
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
        if (type == TERMINATE_RECORD_TYPE) return false;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
            if (code == GIF_GRAPHICS_CONTROL) frame->transparent = Gif_TransparentOf(block);
            while (block)
                if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) return false;
        if (DGifGetImageDesc(gif) != GIF_OK) return false;
        frame->desc = gif->Image;
        const int width = frame->desc.Width, height = frame->desc.Height;
        int64_t bytes = 0;
        if (!Image_SizeAccepted(width, height) || !Image_BlockSize(width, height, 1, 0, &bytes)) return false;
        frame->raster = static_cast<GifByteType*>(MM_ALLOC(size_t(bytes), false));
        return frame->raster && Gif_ReadRaster(gif, frame->raster, width, height, frame->desc.Interlace);
    }
}

// Writes the frame's raster at its place on the screen, clipped to the screen.
void Gif_PlaceFrame(const GifFirstFrame& frame, const ColorMapObject* map, uint8_t* pixels, int32_t screenWidth,
                    int32_t screenHeight) {
    const GifImageDesc& desc = frame.desc;
    for (int y = 0; y < desc.Height; ++y) {
        int64_t sy = int64_t(desc.Top) + y;
        if (sy < 0 || sy >= screenHeight) continue;
        const GifByteType* in = frame.raster + size_t(y) * size_t(desc.Width);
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
            out[3] = index == frame.transparent ? 0 : 0xFF;
        }
    }
}

}  // namespace

uint8_t* GIF_Decode(const uint8_t* data, size_t size, int32_t* width, int32_t* height, size_t lead) {
    if (!data || !LazyLibrary_Open(g_GifLibrary)) return nullptr;
    GifSource source{data, data + size};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, GifSource_Read, &error);
    if (!gif) return nullptr;
    uint8_t* block = nullptr;
    int64_t bytes = 0;
    GifFirstFrame frame;
    if (Image_SizeAccepted(gif->SWidth, gif->SHeight) &&
        Image_BlockSize(gif->SWidth, gif->SHeight, 4, int64_t(lead), &bytes) && Gif_ReadFirstFrame(gif, &frame)) {
        block = static_cast<uint8_t*>(MM_ALLOC(size_t(bytes), true));
    }
    if (block) {
        *width = gif->SWidth;
        *height = gif->SHeight;
        // A frame's own colour table replaces the global one for that frame.
        const ColorMapObject* map = frame.desc.ColorMap ? frame.desc.ColorMap : gif->SColorMap;
        if (map && map->Colors) Gif_PlaceFrame(frame, map, block + lead, gif->SWidth, gif->SHeight);
    }
    MM_FREE(frame.raster);
    DGifCloseFile(gif, &error);
    return block;
}
