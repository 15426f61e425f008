// jpeg_library.cpp - the JPEG decoder, opened at the first JPEG.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "draw/image/jpeg_library.h"

constinit LazyLibrary g_JpegLibrary("libjpeg.so.62");
