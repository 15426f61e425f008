// jpeg_library.h - the JPEG decoder opened at the first JPEG a game decodes (see
// platform/lazy_library.h): most games never hold one, and the loader would otherwise map and
// relocate it at every start. The decoding layer includes this header after <jpeglib.h>; a function
// it starts to use goes in the list (jpeg_create_decompress is a macro over jpeg_CreateDecompress).
#pragma once

#include "platform/lazy_library.h"

extern LazyLibrary g_JpegLibrary;

#define RUNNER_JPEG_LAZY(name) RUNNER_LAZY_FUNCTION(g_JpegLibrary, name)

#define jpeg_CreateDecompress RUNNER_JPEG_LAZY(jpeg_CreateDecompress)
#define jpeg_destroy_decompress RUNNER_JPEG_LAZY(jpeg_destroy_decompress)
#define jpeg_finish_decompress RUNNER_JPEG_LAZY(jpeg_finish_decompress)
#define jpeg_read_header RUNNER_JPEG_LAZY(jpeg_read_header)
#define jpeg_read_scanlines RUNNER_JPEG_LAZY(jpeg_read_scanlines)
#define jpeg_resync_to_restart RUNNER_JPEG_LAZY(jpeg_resync_to_restart)
#define jpeg_start_decompress RUNNER_JPEG_LAZY(jpeg_start_decompress)
#define jpeg_std_error RUNNER_JPEG_LAZY(jpeg_std_error)
