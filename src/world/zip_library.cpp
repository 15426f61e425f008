// zip_library.cpp - the archive library, opened at the first unzip.
#include "world/zip_library.h"

constinit LazyLibrary g_ZipLibrary("libzip.so.4");
