// tremor.h - the integer Ogg Vorbis decoder under the names its renamed library defines
// (tremor_ov_read, ...), its types in namespace tremor. Libvorbis and libvorbisfile, which the
// whole-sound decoder links, define the same C names: a file that includes this header must not
// include theirs.
#pragma once

#include <stdio.h>
#include <ogg/ogg.h>

#define ov_clear tremor_ov_clear
#define ov_open tremor_ov_open
#define ov_open_callbacks tremor_ov_open_callbacks
#define ov_info tremor_ov_info
#define ov_pcm_total tremor_ov_pcm_total
#define ov_pcm_tell tremor_ov_pcm_tell
#define ov_pcm_seek tremor_ov_pcm_seek
#define ov_time_seek tremor_ov_time_seek
#define ov_raw_seek tremor_ov_raw_seek
#define ov_raw_tell tremor_ov_raw_tell
#define ov_read tremor_ov_read

namespace tremor {
#include <tremor/ivorbisfile.h>
}  // namespace tremor

using tremor::OggVorbis_File;
using tremor::ov_callbacks;
using tremor::vorbis_info;
