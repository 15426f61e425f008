// png_library.cpp - the PNG codec, opened at the first PNG decoded or saved.
#include "draw/image/png_library.h"

constinit LazyLibrary g_PngLibrary("libpng16.so.16");
