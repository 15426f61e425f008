// zlib_library.h - the compression library opened at the first compressed block a game reads or
// writes (see platform/lazy_library.h), instead of being mapped and relocated at every start. Its
// users include this header in place of <zlib.h>; a function they start to use goes in the list
// (inflateInit is a macro over inflateInit_).
#pragma once

#include <zlib.h>

#include "platform/lazy_library.h"

extern LazyLibrary g_ZlibLibrary;

#define RUNNER_ZLIB_LAZY(name) RUNNER_LAZY_FUNCTION(g_ZlibLibrary, name)

#define compress RUNNER_ZLIB_LAZY(compress)
#define compressBound RUNNER_ZLIB_LAZY(compressBound)
#define inflate RUNNER_ZLIB_LAZY(inflate)
#define inflateEnd RUNNER_ZLIB_LAZY(inflateEnd)
#define inflateInit_ RUNNER_ZLIB_LAZY(inflateInit_)
