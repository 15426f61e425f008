// digest_library.cpp - the message-digest library, opened at the first digest.
#include "data/text/digest_library.h"

constinit LazyLibrary g_DigestLibrary("libmd.so.0");
