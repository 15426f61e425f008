// gif_record.cpp - animated GIFs recorded from surfaces: each recording collects frames (a fixed
// 3-3-2 palette or a quantised map of their own, a delay, the loop-forever block) and is written
// by giflib into a byte buffer, which is saved to a file or handed to the script.
#include "draw/gif_record.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/builtins/builtin_table.h"
#include "draw/image/gif_library.h"
#include "draw/image/neuquant.h"
#include "gfx/texture/surface.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"

namespace {

constexpr int32_t kBufferStart = 16384;
constexpr int32_t kMaxSide = 65535;
// Adding a frame holds some ten bytes a pixel while it is made (the raster, the pixel block and
// the quantiser's copy), and each frame keeps its raster until the save: both are bounded, so a
// script cannot ask for gigabytes with one size or an endless run of frames.
constexpr int64_t kMaxFramePixels = int64_t{1} << 24;
int64_t g_maxRecordingBytes = int64_t{1} << 30;

struct Frame {
    std::vector<GifByteType> raster;
    std::vector<GifColorType> colours;  // empty: the global palette
    int32_t delay = 0;
};

struct Recording {
    int32_t width = 0, height = 0;
    int32_t background = 0;
    int32_t buffer = -1;
    std::vector<Frame> frames;
    int64_t frameBytes = 0;  // what the frames keep (FrameBytes of each)
};

std::vector<std::unique_ptr<Recording>> g_recordings;

// What a frame of `pixels` keeps at most: its raster, its own colour map and the record.
int64_t FrameBytes(size_t pixels) { return int64_t(pixels) + 256 * int64_t(sizeof(GifColorType)) + int64_t(sizeof(Frame)); }

#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

void SetReal(RValue* result, double value) {
    Value_Free(result);
    result->val = value;
    result->kind = KIND_NUMBER;
}

Recording* Find(int32_t id) {
    return id >= 0 && id < static_cast<int32_t>(g_recordings.size()) ? g_recordings[static_cast<size_t>(id)].get() : nullptr;
}

// The first empty slot, the table doubling when full (one slot at first).
int32_t AllocSlot() {
    for (size_t i = 0; i < g_recordings.size(); ++i)
        if (!g_recordings[i]) return static_cast<int32_t>(i);
    const size_t first = g_recordings.size();
    g_recordings.resize(first == 0 ? 1 : first * 2);
    return static_cast<int32_t>(first);
}

GifColorType PaletteEntry(int32_t i) {
    const int32_t r = i / 32, g = (i / 4) % 8, b = i % 4;
    return GifColorType{static_cast<GifByteType>(std::floor((r + 0.5) * 255 * 0.125)),
                        static_cast<GifByteType>(std::floor((g + 0.5) * 255 * 0.125)),
                        static_cast<GifByteType>(std::floor((b + 0.5) * 255 * 0.25))};
}

int OutputToBuffer(GifFileType* gif, const GifByteType* bytes, int count) {
    IBuffer* buffer = Buffer_Get(*static_cast<int32_t*>(gif->UserData));
    return buffer ? buffer->WriteBytes(bytes, 1, count) : 0;
}

// Adds the loop-forever application block and the frame's graphics control block.
bool AddExtensions(SavedImage* image, int32_t delay) {
    static const GifByteType kApp[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoop[] = {1, 0, 0};
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType controlBytes[4];
    EGifGCBToExtension(&control, controlBytes);
    return GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE,
                                sizeof kApp, const_cast<GifByteType*>(kApp)) == GIF_OK &&
           GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE,
                                sizeof kLoop, const_cast<GifByteType*>(kLoop)) == GIF_OK &&
           GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE,
                                sizeof controlBytes, controlBytes) == GIF_OK;
}

void FreeImages(SavedImage* images, int count) {
    for (int i = 0; i < count; ++i) {
        SavedImage& image = images[i];
        GifFreeMapObject(image.ImageDesc.ColorMap);
        free(image.RasterBits);
        GifFreeExtensions(&image.ExtensionBlockCount, &image.ExtensionBlocks);
    }
    free(images);
}

// One frame: its extension blocks (a continuation block joins the block before it), its
// descriptor and its rows.
bool WriteImage(GifFileType* gif, SavedImage& image) {
    for (int j = 0; j < image.ExtensionBlockCount; ++j) {
        ExtensionBlock& block = image.ExtensionBlocks[j];
        if (block.Function != CONTINUE_EXT_FUNC_CODE && EGifPutExtensionLeader(gif, block.Function) != GIF_OK) return false;
        if (EGifPutExtensionBlock(gif, block.ByteCount, block.Bytes) != GIF_OK) return false;
        const bool last = j + 1 == image.ExtensionBlockCount || image.ExtensionBlocks[j + 1].Function != CONTINUE_EXT_FUNC_CODE;
        if (last && EGifPutExtensionTrailer(gif) != GIF_OK) return false;
    }
    // The record keeps a copy of the last frame's own colour map and forgets it, unfreed, when a
    // frame without one follows: it is freed here first.
    if (!image.ImageDesc.ColorMap && gif->Image.ColorMap) {
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    const GifImageDesc& d = image.ImageDesc;
    if (EGifPutImageDesc(gif, d.Left, d.Top, d.Width, d.Height, d.Interlace, d.ColorMap) != GIF_OK) return false;
    for (int row = 0; row < d.Height; ++row)
        if (EGifPutLine(gif, image.RasterBits + size_t(row) * size_t(d.Width), d.Width) != GIF_OK) return false;
    return true;
}

// Writes the screen and every frame, then closes (and frees) the record. The screen descriptor
// puts a copy of the global map in the record: *mapLetGo tells that the record no longer holds
// the map it was given, which then stays with its maker.
bool WriteImages(GifFileType* gif, SavedImage* images, int count, bool* mapLetGo) {
    const ColorMapObject* given = gif->SColorMap;
    bool ok = EGifPutScreenDesc(gif, gif->SWidth, gif->SHeight, gif->SColorResolution, gif->SBackGroundColor,
                                gif->SColorMap) == GIF_OK;
    *mapLetGo = gif->SColorMap != given;
    for (int i = 0; ok && i < count; ++i) ok = WriteImage(gif, images[i]);
    return EGifCloseFile(gif, nullptr) == GIF_OK && ok;
}

// Writes every frame into the recording's buffer; false when giflib refused.
bool Write(Recording& rec) {
    int error = 0;
    GifFileType* gif = EGifOpen(&rec.buffer, OutputToBuffer, &error);
    if (!gif) return false;
    GifColorType palette[256];
    for (int32_t i = 0; i < 256; ++i) palette[i] = PaletteEntry(i);
    gif->SWidth = rec.width;
    gif->SHeight = rec.height;
    gif->SColorResolution = 8;
    gif->SBackGroundColor = rec.background;
    gif->SColorMap = GifMakeMapObject(256, palette);
    bool ok = gif->SColorMap != nullptr;
    for (Frame& f : rec.frames) {
        if (!ok) break;
        SavedImage* image = GifMakeSavedImage(gif, nullptr);
        if (!image) {
            ok = false;
            break;
        }
        image->ImageDesc = GifImageDesc{0, 0, rec.width, rec.height, false, nullptr};
        if (!f.colours.empty()) image->ImageDesc.ColorMap = GifMakeMapObject(256, f.colours.data());
        image->RasterBits = static_cast<GifByteType*>(malloc(f.raster.size()));
        if (!image->RasterBits) {
            ok = false;
            break;
        }
        std::memcpy(image->RasterBits, f.raster.data(), f.raster.size());
        std::vector<GifByteType>().swap(f.raster);  // giflib holds the copy: the peak stays one recording
        ok = AddExtensions(image, f.delay);
    }
    EGifSetGifVersion(gif, true);
    // Closing frees the record but leaves its saved images to their maker.
    SavedImage* images = gif->SavedImages;
    const int count = gif->ImageCount;
    ColorMapObject* globalMap = gif->SColorMap;
    gif->SavedImages = nullptr;
    gif->ImageCount = 0;
    bool mapLetGo = false;
    const bool written = ok && WriteImages(gif, images, count, &mapLetGo);
    if (!ok) EGifCloseFile(gif, &error);
    FreeImages(images, count);
    if (mapLetGo) GifFreeMapObject(globalMap);
    return written;
}

int32_t IndexOf(uint32_t rgba) {
    const int32_t r = rgba & 0xFF, g = (rgba >> 8) & 0xFF, b = (rgba >> 16) & 0xFF;
    return (r * 8 / 256) * 32 + (g * 8 / 256) * 4 + (b * 4 / 256);
}

int32_t SampleFactor(int32_t quality) {
    if (quality == 1) return 30;
    if (quality == 3) return 1;
    return 10;
}

BUILTIN(F_GifOpen) {
    if (argc < 2) {
        Error_Report("gif_open: must specify dimensions for gif", false);
        SetReal(result, -1);
        return;
    }
    const int32_t width = std::max(JXGI32(args, 0), 0), height = std::max(JXGI32(args, 1), 0);
    // The file's screen and image descriptors hold 16-bit sizes: a larger one would be cut.
    if (width > kMaxSide || height > kMaxSide) {
        Error_Report("gif_open: dimensions must be at most 65535", false);
        SetReal(result, -1);
        return;
    }
    if (int64_t{width} * height > kMaxFramePixels) {
        Error_Report("gif_open: a frame may hold at most 16777216 pixels", false);
        SetReal(result, -1);
        return;
    }
    auto rec = std::make_unique<Recording>();
    rec->width = width;
    rec->height = height;
    const uint32_t colour = argc > 2 ? static_cast<uint32_t>(JXGI32(args, 2)) : 0;
    rec->background = argc > 2 ? IndexOf(colour) : 0;
    rec->buffer = Buffer_Create(kBufferStart, eBuffer_Grow, 1);
    const int32_t id = AllocSlot();
    g_recordings[static_cast<size_t>(id)] = std::move(rec);
    SetReal(result, id);
}

void AddFrame(Recording& recording, Frame frame, int32_t surface, int32_t x, int32_t y, int32_t quality, size_t count,
              RValue* result);

BUILTIN(F_GifAddSurface) {
    SetReal(result, -1);
    Recording* rec = Find(JXGI32(args, 0));
    const int32_t surface = JXGI32(args, 1);
    if (!rec || !GR_Surface_Exists(surface)) return;
    Frame frame;
    frame.delay = JXGI32(args, 2);
    const int32_t x = argc >= 5 ? JXGI32(args, 3) : 0;
    const int32_t y = argc >= 5 ? JXGI32(args, 4) : 0;
    const int32_t quality = argc >= 6 ? JXGI32(args, 5) : 2;
    const size_t count = static_cast<size_t>(rec->width) * static_cast<size_t>(rec->height);
    if (rec->frameBytes + FrameBytes(count) > g_maxRecordingBytes) {
        const std::string message = "gif_add_surface: a recording's frames may hold at most " + std::to_string(g_maxRecordingBytes) + " bytes";
        Error_Report(message.c_str(), false);
        return;
    }
    try {
        AddFrame(*rec, std::move(frame), surface, x, y, quality, count, result);
    } catch (const std::bad_alloc&) {
        SetReal(result, -1);  // no memory for the frame: nothing is added
    }
}

// Fills the frame from the surface and adds it; the result 0 once it is added or the read failed.
void AddFrame(Recording& recording, Frame frame, int32_t surface, int32_t x, int32_t y, int32_t quality, size_t count,
              RValue* result) {
    Recording* rec = &recording;
    frame.raster.assign(count, static_cast<GifByteType>(rec->background));

    const int32_t sw = GR_Surface_GetWidth(surface), sh = GR_Surface_GetHeight(surface);
    std::vector<uint32_t> pixels;
    if (!GR_Surface_GrabPixels(surface, 0, 0, sw, sh, &pixels) || pixels.size() < static_cast<size_t>(sw) * sh) {
        SetReal(result, 0);  // a failed read adds no frame
        return;
    }
    // Frame pixel (i, j) is surface pixel (x + i, y + j); 0 (black) where the surface ends.
    std::vector<uint32_t> block(count, 0);
    std::vector<bool> covered(count, false);
    for (int32_t j = 0; j < rec->height; ++j) {
        const int32_t sy = y + j;
        if (sy < 0 || sy >= sh) continue;
        for (int32_t i = 0; i < rec->width; ++i) {
            const int32_t sx = x + i;
            if (sx < 0 || sx >= sw) continue;
            const size_t at = static_cast<size_t>(j) * rec->width + i;
            block[at] = pixels[static_cast<size_t>(sy) * sw + sx];
            covered[at] = true;
        }
    }
    if (quality == 0) {
        for (size_t k = 0; k < count; ++k)
            if (covered[k]) frame.raster[k] = static_cast<GifByteType>(IndexOf(block[k]));
    } else {
        CNeuQuant quant(SampleFactor(quality));
        quant.SetImage(block.data(), rec->width, rec->height);
        if (quant.GetPixelCount() == 0) return;  // too small: the quantiser has raised its error
        quant.BuildIndex();
        frame.colours.resize(256);
        for (int32_t k = 0; k < 256; ++k) {
            const int32_t* e = quant.MapEntry(k);
            frame.colours[static_cast<size_t>(k)] = GifColorType{static_cast<GifByteType>(e[2]), static_cast<GifByteType>(e[1]),
                                                                 static_cast<GifByteType>(e[0])};
        }
        for (size_t k = 0; k < count; ++k) {
            const uint32_t p = block[k];
            frame.raster[k] = static_cast<GifByteType>(quant.FindClosest((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
        }
        quant.FreePixels();
    }
    rec->frames.push_back(std::move(frame));
    rec->frameBytes += FrameBytes(count);
    SetReal(result, 0);
}

// Writes the recording into its buffer and frees the slot; the buffer index, or -1.
int32_t Finish(int32_t id) {
    Recording* rec = Find(id);
    if (!rec) return -1;
    const int32_t buffer = rec->buffer;
    Write(*rec);
    g_recordings[static_cast<size_t>(id)].reset();
    return buffer;
}

BUILTIN(F_GifSave) {
    (void)argc;
    // The name is read before the recording is finished: a toString that runs script starts the
    // routine again, and one that throws leaves it, and either way the recording must still be there.
    const int32_t id = JXGI32(args, 0);
    const std::string name = JXGS(args, 1);
    const int32_t buffer = Finish(id);
    if (buffer < 0) {
        SetReal(result, -1);
        return;
    }
    if (IBuffer* b = Buffer_Get(buffer)) b->Save(name.c_str(), 0, b->m_used);
    Buffer_Free(buffer);
    SetReal(result, 0);
}

BUILTIN(F_GifSaveBuffer) {
    (void)argc;
    SetReal(result, Finish(JXGI32(args, 0)));
}

constexpr BuiltinEntry kGifBuiltins[] = {
    {"gif_open", F_GifOpen, -1},
    {"gif_add_surface", F_GifAddSurface, 3},
    {"gif_save", F_GifSave, 2},
    {"gif_save_buffer", F_GifSaveBuffer, 1},
};

}  // namespace

void Gif_RegisterBuiltins() { Builtins_AddTable<kGifBuiltins>(); }

void Gif_FreeAll() {
    for (auto& rec : g_recordings)
        if (rec) Buffer_Free(rec->buffer);
    g_recordings.clear();
}

int64_t Gif_SetRecordingLimit(int64_t bytes) {
    const int64_t replaced = g_maxRecordingBytes;
    g_maxRecordingBytes = bytes;
    return replaced;
}

#undef BUILTIN
