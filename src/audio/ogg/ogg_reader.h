// ogg_reader.h - an Ogg Vorbis stream opened for streaming: the integer decoder over the sound's
// compressed bytes in memory or over its own file, the in-memory reader's callbacks, and small
// wrappers over the decoder calls the streaming threads make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct CAudioSound;

// Reader over bytes kept in memory; the bytes outlive the decoder.
struct OggMemorySource {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t position = 0;
};

// The in-memory reader's callbacks (the data source is an OggMemorySource).
size_t OggMemory_Read(void* buffer, size_t size, size_t count, void* source);
int OggMemory_Seek(void* source, int64_t offset, int whence);
int OggMemory_Close(void* source);
long OggMemory_Tell(void* source);

// One open decoder. The decoder's state lives in `state` (the library's OggVorbis_File) so that
// only the reader's source files see the library's header.
struct OggStream {
    OggStream();
    ~OggStream();
    OggStream(const OggStream&) = delete;
    OggStream& operator=(const OggStream&) = delete;

    // Opens `length` bytes in memory; the library's error code (0 on success).
    int OpenMemory(const uint8_t* data, int32_t length);
    // Opens a file by its UTF-8 path; 0 on success, -1 when the file cannot be opened, else the
    // library's error code.
    int OpenFile(const std::string& path);
    void Close();
    bool IsOpen() const { return open; }

    int32_t Channels() const { return channels; }
    int32_t Rate() const { return rate; }
    int64_t PcmTotal();   // frames, or a negative error
    int64_t PcmTell();
    int64_t RawTell();
    int PcmSeek(int64_t frame);
    int TimeSeek(int64_t milliseconds);
    int RawSeek(int64_t byte);
    // Decodes up to `length` bytes of 16-bit host-order samples: bytes given, 0 at the end, a
    // negative error.
    long Read(void* out, int length);

    OggMemorySource memory;
    bool open = false;
    int32_t channels = 0;
    int32_t rate = 0;
    alignas(16) unsigned char state[1024];
};
