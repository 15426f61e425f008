// al_wave.cpp - RIFF WAVE images in memory turned into buffers that point into the image.
#include <cstring>

#include "audio/al.h"

namespace {

// Reads little-endian fields byte by byte, so the image needs no alignment. AL_LoadWavFromMemory
// walks the chunks, remembers the layout from "fmt " and, at the first "data" chunk, passes the
// samples to AL_CreateBufferPCM, which generates and fills a buffer. The result is its name, or 0
// on failure. The image must outlive the buffer.
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

int32_t AL_CreateBufferPCM(const void* data, int32_t size, int32_t channels, int32_t bits, int32_t frequency) {
    int32_t format = 0;
    if (channels == 1) format = AL_FORMAT_MONO16;
    else if (channels == 2) format = AL_FORMAT_STEREO16;
    else return 0;
    if (bits == 8) format = channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
    else if (bits != 16) return 0;
    // Stays 0 when no context is current, as alGenBuffers then does nothing.
    int32_t name = 0;
    alGenBuffers(1, &name);
    if (name == 0 || alGetError() != AL_NO_ERROR) return 0;
    alBufferData(name, format, data, size, frequency);
    if (alGetError() != AL_NO_ERROR) {
        // The refused buffer is deleted, since the caller gets no name to delete it by.
        alDeleteBuffers(1, &name);
        return 0;
    }
    return name;
}

int32_t AL_LoadWavFromMemory(const void* data, int32_t length) {
    const uint8_t* image = static_cast<const uint8_t*>(data);
    if (image == nullptr || length < 12) return 0;
    if (std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) return 0;
    const uint64_t end = static_cast<uint64_t>(length);
    // Offsets are 64-bit so that adding a 32-bit chunk size can't wrap round and pass the bounds
    // checks.
    uint64_t at = 12;
    bool haveFormat = false;
    int32_t channels = 0, bits = 0;
    uint32_t rate = 0;
    while (at + 8 <= end) {
        const uint8_t* tag = image + at;
        const uint64_t size = ReadU32(image + at + 4);
        const uint64_t payload = at + 8;
        if (std::memcmp(tag, "data", 4) == 0) {
            // Without the format the samples can't be interpreted, so "fmt " has to come first.
            if (!haveFormat) return 0;
            // A data chunk whose size runs past the image (streamed writers leave it unset) plays
            // the whole frames that are there.
            uint64_t bytes = size;
            if (payload + bytes > end) {
                const uint64_t frame = static_cast<uint64_t>(channels) * static_cast<uint64_t>(bits / 8);
                bytes = end - payload;
                if (frame > 0) bytes -= bytes % frame;
            }
            if (bytes > INT32_MAX || rate > INT32_MAX) return 0;
            return AL_CreateBufferPCM(image + payload, static_cast<int32_t>(bytes), channels, bits,
                                      static_cast<int32_t>(rate));
        }
        if (payload + size > end) return 0;
        if (std::memcmp(tag, "fmt ", 4) == 0) {
            // Format 1 is plain integer PCM.
            if (size < 16 || ReadU16(image + payload) != 1) return 0;
            channels = ReadU16(image + payload + 2);
            rate = ReadU32(image + payload + 4);
            bits = ReadU16(image + payload + 14);
            haveFormat = true;
        }
        // Chunks are padded to even length: 5 bytes at offset 20 put the next chunk at 26.
        at = payload + size + (size & 1);
    }
    return 0;
}
