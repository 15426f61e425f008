// jpeg_decode.cpp - JPEG decoding over libjpeg from a block in memory, with an error manager
// that returns to the decoder instead of ending the process.
#include "draw/image/jpeg_decode.h"

#include <csetjmp>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "draw/image/jpeg_library.h"

#include "draw/image/image_size.h"
#include "runtime/memory/memory_manager.h"

namespace {

// libjpeg's standard error manager with its fatal exit replaced by a jump back to the decoder
// (the message is still printed on standard error).
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool corrupt = false;  // a warning said the data is damaged
};

// Warnings that mean the compressed data is damaged: libjpeg fills what it cannot read with
// grey and goes on, but such an image is not what the file holds.
bool Jpeg_IsCorruptDataWarning(int code) {
    switch (code) {
        case JWRN_HIT_MARKER:
        case JWRN_EXTRANEOUS_DATA:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_JPEG_EOF:
        case JWRN_BOGUS_PROGRESSION:
#ifdef JWRN_ARITH_BAD_CODE
        case JWRN_ARITH_BAD_CODE:
#endif
            return true;
        default:
            return false;
    }
}

void JpegError_Emit(j_common_ptr info, int level) {
    JpegErrorManager* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    if (level < 0 && Jpeg_IsCorruptDataWarning(info->err->msg_code)) manager->corrupt = true;
}

// Blocks that must be freed when libjpeg fails part way.
struct JpegDecodeBlocks {
    uint8_t* volatile pixels = nullptr;
    uint8_t* volatile row = nullptr;
};

[[noreturn]] void JpegError_Exit(j_common_ptr info) {
    JpegErrorManager* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->output_message)(info);
    std::longjmp(manager->jump, 1);
}

void JpegSource_Init(j_decompress_ptr) {}
void JpegSource_Term(j_decompress_ptr) {}

// The whole image is in the buffer from the start: asking for more means the data ended early.
boolean JpegSource_Fill(j_decompress_ptr info) {
    ERREXIT(info, JERR_INPUT_EOF);
    return FALSE;
}

// A skip past the end of the data is the same early end.
void JpegSource_Skip(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = info->src;
    if (size_t(count) > source->bytes_in_buffer) ERREXIT(info, JERR_INPUT_EOF);
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

void JpegSource_Set(j_decompress_ptr info, const uint8_t* data, size_t size) {
    if (!info->src) {
        info->src = static_cast<jpeg_source_mgr*>((*info->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
    }
    jpeg_source_mgr* source = info->src;
    source->next_input_byte = data;
    source->bytes_in_buffer = size;
    source->init_source = JpegSource_Init;
    source->fill_input_buffer = JpegSource_Fill;
    source->skip_input_data = JpegSource_Skip;
    source->resync_to_restart = jpeg_resync_to_restart;
    source->term_source = JpegSource_Term;
}

// One scan line of `components` bytes per pixel into opaque format-7 pixels. Four components
// are CMYK (libjpeg turns YCCK into it): each colour is its ink's complement scaled by the black
// ink's, with the samples stored inverted when an Adobe marker says so (as Adobe's writers do).
void JpegRow_Convert(const uint8_t* in, uint8_t* out, uint32_t width, int components, bool invertedCmyk) {
    for (uint32_t x = 0; x < width; ++x, out += 4) {
        const uint8_t* c = in + size_t(x) * components;
        switch (components) {
            case 1: out[0] = out[1] = out[2] = c[0]; break;
            case 3: out[0] = c[0]; out[1] = c[1]; out[2] = c[2]; break;
            case 4: {
                // Ink amounts with 255 as none: inverted samples already are, plain ones are flipped.
                const int k = invertedCmyk ? c[3] : 255 - c[3];
                for (int i = 0; i < 3; ++i) {
                    const int ink = invertedCmyk ? c[i] : 255 - c[i];
                    out[i] = uint8_t((ink * k + 127) / 255);
                }
                break;
            }
            default: break;
        }
        out[3] = 0xFF;
    }
}

// The decode proper; libjpeg errors leave it by a jump, so it owns nothing that needs a destructor.
uint8_t* JpegDecode_Body(jpeg_decompress_struct* info, JpegDecodeBlocks* blocks, size_t lead, int32_t* width,
                         int32_t* height, const bool* corrupt) {
    int header;
    while ((header = jpeg_read_header(info, FALSE)) == JPEG_HEADER_TABLES_ONLY) {}
    if (header != JPEG_HEADER_OK) return nullptr;
    int64_t pixelBytes = 0;
    if (!Image_SizeAccepted(info->image_width, info->image_height) ||
        !Image_BlockSize(info->image_width, info->image_height, 4, int64_t(lead), &pixelBytes)) {
        return nullptr;
    }
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) info->out_color_space = JCS_CMYK;

    jpeg_start_decompress(info);
    int components = info->output_components;
    int64_t rowBytes = 0;
    if ((components != 1 && components != 3 && components != 4) ||
        !Image_BlockSize(info->output_width, 1, components, 0, &rowBytes) ||
        !Image_BlockSize(info->output_width, info->output_height, 4, int64_t(lead), &pixelBytes)) {
        return nullptr;
    }
    blocks->row = static_cast<uint8_t*>(MM_ALLOC(size_t(rowBytes), false));
    blocks->pixels = static_cast<uint8_t*>(MM_ALLOC(size_t(pixelBytes), true));
    if (!blocks->row || !blocks->pixels) return nullptr;

    *width = int32_t(info->output_width);
    *height = int32_t(info->output_height);
    const bool invertedCmyk = components == 4 && info->saw_Adobe_marker;
    while (info->output_scanline < info->output_height) {
        // Damaged data is refused as soon as libjpeg notices, not decoded to the end as grey.
        if (*corrupt) return nullptr;
        uint8_t* out = blocks->pixels + lead + size_t(info->output_scanline) * info->output_width * 4;
        JSAMPROW row = blocks->row;
        if (jpeg_read_scanlines(info, &row, 1) != 1) return nullptr;
        JpegRow_Convert(blocks->row, out, info->output_width, components, invertedCmyk);
    }
    jpeg_finish_decompress(info);
    if (*corrupt) return nullptr;
    uint8_t* pixels = blocks->pixels;
    blocks->pixels = nullptr;
    return pixels;
}

}  // namespace

uint8_t* JPEG_Decode(const uint8_t* data, size_t size, int32_t* width, int32_t* height, size_t lead) {
    if (!data || size == 0) return nullptr;
    if (!LazyLibrary_Open(g_JpegLibrary)) return nullptr;  // reported as undecodable, like damaged data
    jpeg_decompress_struct info{};
    JpegErrorManager errors;
    JpegDecodeBlocks blocks;
    uint8_t* volatile pixels = nullptr;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JpegError_Exit;
    errors.base.emit_message = JpegError_Emit;
    if (setjmp(errors.jump) == 0) {
        jpeg_create_decompress(&info);
        JpegSource_Set(&info, data, size);
        pixels = JpegDecode_Body(&info, &blocks, lead, width, height, &errors.corrupt);
    }
    jpeg_destroy_decompress(&info);
    MM_FREE(blocks.row);
    MM_FREE(blocks.pixels);
    return pixels;
}
