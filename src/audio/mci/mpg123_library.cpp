// mpg123_library.cpp - the MP3 decoder, opened at the first MP3 played.
#include "audio/mci/mpg123_library.h"

constinit LazyLibrary g_Mpg123Library("libmpg123.so.0");
