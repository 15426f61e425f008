// pcre2_library.cpp - the regular-expression library, opened at the first pattern compiled.
#include "scriptlib/text/pcre2_library.h"

constinit LazyLibrary g_Pcre2Library("libpcre2-8.so.0");
