// ogg_memory.h - the Ogg Vorbis decoder reading from bytes in memory.
#pragma once

// The library's own static callback sets would be unused in every file that includes it.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <cstdint>

// The bytes and the decoder's read position in them; the bytes outlive the decoder.
struct OggMemoryReader {
    const uint8_t* data;
    size_t length;
    size_t position;
};

// Reader callbacks for ov_open_callbacks whose source is an OggMemoryReader.
const ov_callbacks& OggMemory_Callbacks();
