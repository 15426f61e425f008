// gif_library.cpp - the GIF library, opened at the first GIF decoded or recorded.
#include "draw/image/gif_library.h"

constinit LazyLibrary g_GifLibrary("libgif.so.7");
