// vorbisfile_library.h - the whole-sound Ogg Vorbis decoder opened at the first Ogg sound a game
// decodes on load (see platform/lazy_library.h), instead of being mapped and relocated, with the
// Vorbis library it pulls in, at every start. The decoding layer includes this header after
// audio/assets/ogg_memory.h; a function it starts to use goes in the list. (The streaming decoder
// is a separate, renamed library: audio/ogg/tremor.h.)
#pragma once

#include "audio/assets/ogg_memory.h"
#include "platform/lazy_library.h"

extern LazyLibrary g_VorbisfileLibrary;

#define RUNNER_VORBISFILE_LAZY(name) RUNNER_LAZY_FUNCTION(g_VorbisfileLibrary, name)

#define ov_clear RUNNER_VORBISFILE_LAZY(ov_clear)
#define ov_info RUNNER_VORBISFILE_LAZY(ov_info)
#define ov_open_callbacks RUNNER_VORBISFILE_LAZY(ov_open_callbacks)
#define ov_pcm_total RUNNER_VORBISFILE_LAZY(ov_pcm_total)
#define ov_read RUNNER_VORBISFILE_LAZY(ov_read)
