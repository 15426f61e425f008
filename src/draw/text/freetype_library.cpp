// freetype_library.cpp - the font rasteriser, opened at the first font file.
#include "draw/text/freetype_library.h"

constinit LazyLibrary g_FreeTypeLibrary("libfreetype.so.6");
