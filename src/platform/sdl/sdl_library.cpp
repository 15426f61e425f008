// sdl_library.cpp - the SDL library, opened at its first use.
#include "platform/sdl/sdl_library.h"

constinit LazyLibrary g_SdlLibrary("libSDL2-2.0.so.0");
