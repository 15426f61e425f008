// png_codec.cpp - the PNG reader (one decoding slot, libpng reading from memory, halving for
// the global texture scale), the PNG file writer and the in-memory encoder.
#include "draw/image/png_codec.h"

#include "draw/image/png_library.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "data/file/confined_files.h"
#include "data/file/file_names.h"
#include "draw/image/image_size.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"
#include "runtime/support/seam_registry.h"

namespace {

// PngRead_Run checks these 8 bytes itself, so the PngSource cursor starts after them and libpng is
// told they have already been consumed.
constexpr size_t PNG_SIGNATURE_SIZE = 8;
constexpr int32_t PNG_PATH_SIZE = 2048;

// Everything one decode owns or borrows. The libpng structures, pixels and row table hang from
// this heap object rather than from locals, so they are still reachable after a libpng error jumps
// out of PngRead_Run, and PngState_Delete can free whatever had been made by then. `data` is
// borrowed and must stay valid while PngRead_Run works.
struct PngState {
    bool error = false;
    const uint8_t* data = nullptr;
    size_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    uint8_t* pixels = nullptr;   // with `blockLead`: the memory-manager block, pixels after the lead
    // Only the pointer table is a separate allocation; its entries point into `pixels`.
    uint8_t** rows = nullptr;
    bool managedBlock = false;    // the pixels are a memory-manager block handed to the caller
    size_t blockLead = 0;
};

// What libpng reads from: the state and a cursor past the signature.
struct PngSource {
    PngState* state;
    size_t cursor;
};

// The single slot shared by PNG_Decode, PNG_GetSize and PNG_Release. While it is filled, the first
// two answer from it and do not look at the data they are given.
PngState* g_PngState = nullptr;
int32_t g_TextureScale = 1;
Seam<PngSaveNameResolver> g_SaveNameResolver{"PNG_SetSaveNameResolver"};

// Copies the bytes libpng asks for; asking past the end of the data is a libpng error, so a
// truncated file stops at its error point.
void PngRead_FromMemory(png_structp png, png_bytep out, png_size_t count) {
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    const PngState* state = source->state;
    // The cursor is compared first so that the unsigned subtraction cannot wrap. With 100 bytes
    // and the cursor at 90, a request for 20 exceeds the 10 left and raises the error, which jumps
    // to the error point in PngRead_Run.
    if (source->cursor > state->size || count > state->size - source->cursor) {
        png_error(png, "read past the end of the data");
    }
    std::memcpy(out, state->data + source->cursor, count);
    source->cursor += count;
}

// Always answers false, so a failing step can return its result directly. It frees nothing: the
// caller of PngRead_Run deletes the state.
bool PngRead_Fail(PngState* state) {
    state->error = true;
    MainConsole->Output("ReadPNG :: a PNG error occured");
    return false;
}

// Steps shared by both readers: signature, structures, error point, transforms and the header.
// Every pixel comes out as 4 bytes (red, green, blue, alpha): 16-bit samples are scaled down
// and 1-, 2- and 4-bit ones expanded. With `readPixels` the rows are allocated and read too.
bool PngRead_Run(PngState* state, bool readPixels) {
    // The size test comes first because png_sig_cmp reads all 8 bytes. A state made from null data
    // has size 0 and is refused here.
    if (state->size < PNG_SIGNATURE_SIZE || png_sig_cmp(state->data, 0, PNG_SIGNATURE_SIZE) != 0) {
        MainConsole->Output("Not a PNG");
        return PngRead_Fail(state);
    }
    // With null handlers libpng uses its own error routine, which jumps through png_jmpbuf; until
    // the setjmp below has run there is no place to land.
    state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!state->png) return PngRead_Fail(state);
    state->info = png_create_info_struct(state->png);
    state->endInfo = png_create_info_struct(state->png);
    if (!state->info || !state->endInfo) return PngRead_Fail(state);

    PngSource source{state, PNG_SIGNATURE_SIZE};
    // Every later libpng error, and each png_error raised here on purpose, comes back to this
    // point and ends in a false result.
    if (setjmp(png_jmpbuf(state->png))) return PngRead_Fail(state);

    png_set_read_fn(state->png, &source, PngRead_FromMemory);
    png_set_sig_bytes(state->png, int(PNG_SIGNATURE_SIZE));
    png_read_info(state->png, state->info);
    int bitDepth = png_get_bit_depth(state->png, state->info);
    int colourType = png_get_color_type(state->png, state->info);
    // A transparency chunk makes the palette entries it lists, or (grey and RGB images) the one
    // colour it names, transparent: it becomes the alpha channel.
    const bool transparency = png_get_valid(state->png, state->info, PNG_INFO_tRNS) != 0;

    // These calls only register transforms; they take effect at png_read_update_info, so all of
    // them must come before it. For example, a 4-bit grey sample of 15 becomes 255, is copied to
    // red, green and blue, and gets alpha 255 when the file has no transparency chunk.
    if (bitDepth == 16) png_set_scale_16(state->png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(state->png);
    if (transparency) png_set_tRNS_to_alpha(state->png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(state->png);
    }
    // Types that already carry alpha are left out, and so are files whose transparency chunk
    // supplies it; any other type gets a constant opaque fourth byte to reach 4 bytes per pixel.
    if (!transparency && (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB ||
                          colourType == PNG_COLOR_TYPE_PALETTE)) {
        png_set_add_alpha(state->png, 0xFF, PNG_FILLER_AFTER);
    }

    png_uint_32 width = 0, height = 0;
    png_get_IHDR(state->png, state->info, &width, &height, &bitDepth, &colourType, nullptr, nullptr,
                 nullptr);
    int64_t bytes = 0;
    // Checked before any pixel memory is requested, with the lead included in the total, so the
    // narrowing to int32_t below cannot lose anything.
    if (!Image_SizeAccepted(width, height) || !Image_BlockSize(width, height, 4, int64_t(state->blockLead), &bytes))
        png_error(state->png, "image too large");
    state->width = int32_t(width);
    state->height = int32_t(height);

    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(state->png);
    // Lets png_read_image run all the passes of an interlaced file; it has to be set before the
    // row layout is fixed by png_read_update_info.
    png_set_interlace_handling(state->png);
    png_read_update_info(state->png, state->info);
    size_t rowBytes = png_get_rowbytes(state->png, state->info);
    // The block is sized at 4 bytes per pixel, so rows of any other length would not match the
    // space reserved for them.
    if (rowBytes != size_t(width) * 4) png_error(state->png, "unexpected row size");
    if (!readPixels) return true;

    // The allocator chosen here must match the release in PngState_Delete, which tests the same
    // flag. The lead bytes are not written by this reader.
    state->pixels = state->managedBlock ? static_cast<uint8_t*>(MM_ALLOC(size_t(bytes), false))
                                        : new (std::nothrow) uint8_t[size_t(bytes)];
    state->rows = new (std::nothrow) uint8_t*[height];
    if (!state->pixels || !state->rows) png_error(state->png, "out of memory");
    uint8_t* first = state->pixels + state->blockLead;
    for (png_uint_32 i = 0; i < height; ++i) state->rows[i] = first + size_t(i) * rowBytes;
    png_read_image(state->png, state->rows);
    return true;
}

// Accepts null and a half-built state, so every failure path can use it. Freeing the state also
// frees its pixels, unless the caller has taken them and cleared the pointer.
void PngState_Delete(PngState* state) {
    if (!state) return;
    if (state->png) png_destroy_read_struct(&state->png, &state->info, &state->endInfo);
    if (state->managedBlock)
        MM_FREE(state->pixels);
    else
        delete[] state->pixels;
    delete[] state->rows;
    delete state;
}

PngState* PngState_New(const uint8_t* data, size_t size) {
    PngState* state = new (std::nothrow) PngState();
    if (!state) return nullptr;
    state->data = data;
    // Null data is given size 0 whatever the caller passed, so that the signature test stops it
    // before any read.
    state->size = data ? size : 0;
    return state;
}

// One 2 x 2 box reduction in place; see PNG_HalveForScale.
void Png_HalveOnce(uint8_t* pixels, int32_t width, int32_t height) {
    int32_t newWidth = width / 2;
    int32_t newHeight = height / 2;
    // The steps are 16.16 fixed point. A width of 5 gives 2 output columns and a step of 163840
    // (2.5), so they start at source columns 0 and 2 and column 4 is not sampled. The last start
    // is at most width - 2, which keeps the right-hand neighbour inside the row.
    int64_t stepX = int64_t(width) * 65536 / newWidth;
    int64_t stepY = int64_t(height) * 65536 / newHeight;
    uint8_t* out = pixels;
    for (int32_t y = 0; y < newHeight; ++y) {
        int64_t row = (y * stepY) >> 16;
        for (int32_t x = 0; x < newWidth; ++x, out += 4) {
            int64_t column = (x * stepX) >> 16;
            const uint8_t* a = pixels + (row * width + column) * 4;
            const uint8_t* b = a + 4;
            const uint8_t* c = a + int64_t(width) * 4;
            const uint8_t* d = c + 4;
            // Collected apart from the output because the first output pixel is the same memory as
            // its first source pixel.
            uint8_t result[4];
            // Colours are summed and then divided, while alpha is divided and then summed, so the
            // rounding differs: four colour samples of 255 give 255, but four alphas of 255 give 4
            // x 63 = 252.
            for (int k = 0; k < 3; ++k) result[k] = uint8_t((a[k] + b[k] + c[k] + d[k]) / 4);
            result[3] = uint8_t(a[3] / 4 + b[3] / 4 + c[3] / 4 + d[3] / 4);
            std::memcpy(out, result, 4);
        }
    }
}

// libpng's write target: an open file.
void PngWrite_ToFile(png_structp png, png_bytep data, png_size_t count) {
    std::FILE* file = static_cast<std::FILE*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, count, file) != count) png_error(png, "write failed");
}

// Shared by the file writer and the in-memory encoder. Passing a null flush would make libpng call
// fflush on the io pointer, which in the encoder is a vector and not a file.
void PngWrite_Flush(png_structp) {}

// Each stage has its own error point and message, as the writer reports where it failed.
bool PngWrite_Stages(png_structp png, png_infop info, std::FILE* file, png_bytep* rows,
                     int32_t width, int32_t height) {
    // Each setjmp replaces the previous target in the same png structure, so an error reports the
    // stage that was running. The structures and rows belong to PngWrite_Rows, which frees them on
    // every outcome.
    if (setjmp(png_jmpbuf(png))) {
        MainConsole->Output("[write_png_file] Error during init_io\n");
        return false;
    }
    png_set_write_fn(png, file, PngWrite_ToFile, PngWrite_Flush);

    if (setjmp(png_jmpbuf(png))) {
        MainConsole->Output("[write_png_file] Error during writing header\n");
        return false;
    }
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);

    if (setjmp(png_jmpbuf(png))) {
        MainConsole->Output("[write_png_file] Error during writing bytes");
        return false;
    }
    png_write_image(png, rows);

    if (setjmp(png_jmpbuf(png))) {
        MainConsole->Output("[write_png_file] Error during end of write");
        return false;
    }
    png_write_end(png, nullptr);
    return true;
}

// The save-area path for `name`, its folders made (from the folder of the area it lies in: never
// out of it); empty when refused.
std::string PngWrite_Path(const char* name) {
    if (!name || !g_SaveNameResolver) return "";
    char path[PNG_PATH_SIZE] = {};
    // The resolver fills a fixed buffer; the last byte is then forced to zero so that the path is
    // terminated however much was written. An empty result counts as a refusal.
    g_SaveNameResolver(path, PNG_PATH_SIZE, name);
    path[PNG_PATH_SIZE - 1] = '\0';
    if (path[0] == '\0') return "";
    const std::string parent = std::filesystem::path(path).parent_path().string();
    if (!parent.empty()) Confined_MakeFolders(parent);
    return path;
}

// Encodes the rows into the open file; false when the library fails.
bool PngWrite_Rows(std::FILE* file, const uint8_t* pixels, int32_t width, int32_t height) {
    bool written = false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
    if (!png) {
        MainConsole->Output("[write_png_file] png_create_write_struct failed\n");
    } else if (!(info = png_create_info_struct(png))) {
        MainConsole->Output("[write_png_file] png_create_info_struct failed\n");
    } else if ((rows = new (std::nothrow) png_bytep[size_t(height)])) {
        for (int32_t i = 0; i < height; ++i) {
            rows[i] = const_cast<png_bytep>(pixels) + size_t(i) * size_t(width) * 4;
        }
        written = PngWrite_Stages(png, info, file, rows, width, height);
    }
    delete[] rows;
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    return written;
}

}  // namespace

// Fills the slot if it is empty, otherwise returns the image already held. The pixels stay owned
// by the slot, so PNG_Release must come before decoding different data and ends the life of the
// returned pointer. Failure leaves the slot empty and sets both sizes to -1.
uint8_t* PNG_Decode(const uint8_t* data, size_t size, int32_t* width, int32_t* height,
                    bool applyScale) {
    if (!g_PngState) {
        PngState* state = PngState_New(data, size);
        if (!state || !PngRead_Run(state, true)) {
            PngState_Delete(state);
            *width = -1;
            *height = -1;
            return nullptr;
        }
        g_PngState = state;
        // Scaling happens only when the slot is filled, so repeated calls do not shrink the held
        // image again.
        if (applyScale) {
            PNG_HalveForScale(state->pixels, &state->width, &state->height, g_TextureScale);
        }
    }
    *width = g_PngState->width;
    *height = g_PngState->height;
    return g_PngState->pixels;
}

// Works on a state of its own and neither reads nor changes the shared slot. On failure the result
// is null and the two sizes are left as they were.
uint8_t* PNG_DecodeBlock(const uint8_t* data, size_t size, size_t lead, int32_t* width, int32_t* height) {
    PngState* state = PngState_New(data, size);
    if (!state) return nullptr;
    state->managedBlock = true;
    state->blockLead = lead;
    uint8_t* block = nullptr;
    if (PngRead_Run(state, true)) {
        block = state->pixels;
        // Detaches the block so that deleting the state does not free what is being returned.
        state->pixels = nullptr;
        *width = state->width;
        *height = state->height;
    }
    PngState_Delete(state);
    return block;
}

void PNG_Release() {
    PngState_Delete(g_PngState);
    g_PngState = nullptr;
}

// Reads the header without decoding pixels. If the slot is already filled, the sizes come from it,
// after any scaling, and it is then released, so pixels obtained earlier from PNG_Decode are no
// longer valid.
bool PNG_GetSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
    if (!g_PngState) {
        PngState* state = PngState_New(data, size);
        if (!state || !PngRead_Run(state, false)) {
            PngState_Delete(state);
            *width = -1;
            *height = -1;
            return false;
        }
        g_PngState = state;
    }
    *width = g_PngState->width;
    *height = g_PngState->height;
    PNG_Release();
    return true;
}

void PNG_SetGlobalTextureScale(int32_t scale) {
    g_TextureScale = scale;
}

int32_t PNG_GetGlobalTextureScale() {
    return g_TextureScale;
}

void PNG_HalveForScale(uint8_t* pixels, int32_t* width, int32_t* height, int32_t scale) {
    if (!pixels) return;
    // Each round halves the scale as well, rounding down: a scale of 4 reduces twice, a scale of 3
    // once. It stops early when a side drops below 2, so a 100 x 3 image at scale 4 ends as 50 x
    // 1.
    while (scale >= 2 && *width >= 2 && *height >= 2) {
        Png_HalveOnce(pixels, *width, *height);
        *width /= 2;
        *height /= 2;
        scale /= 2;
    }
}

PngSaveNameResolver PNG_SaveNameResolver() { return g_SaveNameResolver; }

void PNG_SetSaveNameResolver(PngSaveNameResolver resolver) {
    g_SaveNameResolver = resolver;
}

bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height) {
    int64_t bytes = 0;
    // Also rejects sizes that are not positive, which the row table and the unsigned conversions
    // further down rely on.
    if (!pixels || !Image_BlockSize(width, height, 4, 0, &bytes)) return false;
    const std::string path = PngWrite_Path(name);
    if (path.empty()) return false;
    // Through a temporary renamed over the file (folders made in the save area): a save cut short
    // keeps the previous one whole.
    return LoadSave_WriteSavePathWith(path, [&](std::FILE* file) { return PngWrite_Rows(file, pixels, width, height); });
}

namespace {

void PngEncode_Append(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

// The libpng calls of an in-memory encode; false when libpng gave up.
bool PngEncode_Run(png_structp png, png_infop info, std::vector<uint8_t>* out, png_bytep* rows, int32_t width,
                   int32_t height, int32_t level) {
    // The vectors belong to PNG_Encode, so a jump back here skips no destructor in this function.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, PngEncode_Append, PngWrite_Flush);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool PNG_Encode(const uint8_t* pixels, int32_t width, int32_t height, int32_t level, std::vector<uint8_t>* out) {
    int64_t bytes = 0;
    // Cleared at the start and again on failure, so the caller sees either a complete PNG or an
    // empty vector, never a partial one.
    out->clear();
    if (!pixels || !Image_BlockSize(width, height, 4, 0, &bytes)) return false;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int32_t i = 0; i < height; ++i) rows[size_t(i)] = const_cast<png_bytep>(pixels) + size_t(i) * size_t(width) * 4;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info && PngEncode_Run(png, info, out, rows.data(), width, height, level);
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok) out->clear();
    return ok;
}

// Drops any held image and any installed resolver, so the save-name resolver has to be set after
// this call; until then write_png_file answers false.
void PNG_Init() {
    PNG_Release();
    g_TextureScale = 1;
    g_SaveNameResolver = nullptr;
}

// Frees the held image only; the texture scale and the resolver keep their values until the next
// PNG_Init.
void PNG_Shutdown() {
    PNG_Release();
}
