// epoxy_library.cpp - the GL function loader, opened when the first graphics device is made.
#include "gfx/gl/epoxy_library.h"

constinit LazyLibrary g_EpoxyLibrary("libepoxy.so.0");
