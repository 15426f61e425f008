// zlib_library.cpp - the compression library, opened at the first compressed block.
#include "data/file/zlib_library.h"

constinit LazyLibrary g_ZlibLibrary("libz.so.1");
