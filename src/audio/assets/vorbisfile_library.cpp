// vorbisfile_library.cpp - the whole-sound Ogg Vorbis decoder, opened at the first Ogg sound decoded.
#include "audio/assets/vorbisfile_library.h"

constinit LazyLibrary g_VorbisfileLibrary("libvorbisfile.so.3");
