// png_library.h - the PNG codec opened at the first PNG a game decodes or saves (see
// platform/lazy_library.h), instead of being mapped and relocated at every start. The PNG layer
// includes this header after <png.h>; a function it starts to use goes in the list (png_jmpbuf is a
// macro over png_set_longjmp_fn).
#pragma once

#include <png.h>

#include "platform/lazy_library.h"

extern LazyLibrary g_PngLibrary;

#define RUNNER_PNG_LAZY(name) RUNNER_LAZY_FUNCTION(g_PngLibrary, name)

// The codec's error call never returns (it jumps back to the caller's setjmp); a call through a
// pointer would lose that, so it goes through a wrapper that keeps it.
[[noreturn]] inline void RunnerPng_Error(png_const_structrp png, png_const_charp message) {
    RUNNER_PNG_LAZY(png_error)(png, message);
    __builtin_unreachable();
}
#define png_error RunnerPng_Error

#define png_create_info_struct RUNNER_PNG_LAZY(png_create_info_struct)
#define png_create_read_struct RUNNER_PNG_LAZY(png_create_read_struct)
#define png_create_write_struct RUNNER_PNG_LAZY(png_create_write_struct)
#define png_destroy_read_struct RUNNER_PNG_LAZY(png_destroy_read_struct)
#define png_destroy_write_struct RUNNER_PNG_LAZY(png_destroy_write_struct)
#define png_get_IHDR RUNNER_PNG_LAZY(png_get_IHDR)
#define png_get_bit_depth RUNNER_PNG_LAZY(png_get_bit_depth)
#define png_get_color_type RUNNER_PNG_LAZY(png_get_color_type)
#define png_get_io_ptr RUNNER_PNG_LAZY(png_get_io_ptr)
#define png_get_rowbytes RUNNER_PNG_LAZY(png_get_rowbytes)
#define png_get_valid RUNNER_PNG_LAZY(png_get_valid)
#define png_read_image RUNNER_PNG_LAZY(png_read_image)
#define png_read_info RUNNER_PNG_LAZY(png_read_info)
#define png_read_update_info RUNNER_PNG_LAZY(png_read_update_info)
#define png_set_IHDR RUNNER_PNG_LAZY(png_set_IHDR)
#define png_set_add_alpha RUNNER_PNG_LAZY(png_set_add_alpha)
#define png_set_compression_level RUNNER_PNG_LAZY(png_set_compression_level)
#define png_set_expand_gray_1_2_4_to_8 RUNNER_PNG_LAZY(png_set_expand_gray_1_2_4_to_8)
#define png_set_gray_to_rgb RUNNER_PNG_LAZY(png_set_gray_to_rgb)
#define png_set_interlace_handling RUNNER_PNG_LAZY(png_set_interlace_handling)
#define png_set_longjmp_fn RUNNER_PNG_LAZY(png_set_longjmp_fn)
#define png_set_palette_to_rgb RUNNER_PNG_LAZY(png_set_palette_to_rgb)
#define png_set_read_fn RUNNER_PNG_LAZY(png_set_read_fn)
#define png_set_scale_16 RUNNER_PNG_LAZY(png_set_scale_16)
#define png_set_sig_bytes RUNNER_PNG_LAZY(png_set_sig_bytes)
#define png_set_tRNS_to_alpha RUNNER_PNG_LAZY(png_set_tRNS_to_alpha)
#define png_set_write_fn RUNNER_PNG_LAZY(png_set_write_fn)
#define png_sig_cmp RUNNER_PNG_LAZY(png_sig_cmp)
#define png_write_end RUNNER_PNG_LAZY(png_write_end)
#define png_write_image RUNNER_PNG_LAZY(png_write_image)
#define png_write_info RUNNER_PNG_LAZY(png_write_info)
