// ogg_decode.cpp - an Ogg Vorbis stream in memory decoded whole into an engine buffer.
#include <cstring>

#include "audio/al.h"
#include "audio/assets/vorbisfile_library.h"
#include "audio/assets/sound_asset.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"

namespace {

// Works like fread over the bytes: it copies whole items, moves the position past them and returns
// their number. With 10 bytes left, size 4 and count 5, it copies 2 items (8 bytes) and leaves the
// last 2 bytes unread. At the end it returns 0, which the decoder takes as the end of the stream.
size_t ReadMemory(void* out, size_t size, size_t count, void* source) {
    OggMemoryReader* reader = static_cast<OggMemoryReader*>(source);
    if (size == 0 || reader->position >= reader->length) return 0;
    const size_t left = reader->length - reader->position;
    size_t items = count;
    // Dividing what is left, instead of multiplying size by count, keeps a huge request from
    // overflowing the comparison.
    if (items > left / size) items = left / size;
    std::memcpy(out, reader->data + reader->position, items * size);
    reader->position += items * size;
    return items;
}

int SeekMemory(void* source, ogg_int64_t offset, int whence) {
    OggMemoryReader* reader = static_cast<OggMemoryReader*>(source);
    int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<int64_t>(reader->position);
    else if (whence == SEEK_END) base = static_cast<int64_t>(reader->length);
    else if (whence != SEEK_SET) return -1;
    const int64_t target = base + offset;
    // A target equal to the length is accepted, because the decoder seeks to the end and asks
    // TellMemory for the position to learn the stream's length. A refused seek leaves the position
    // as it was.
    if (target < 0 || target > static_cast<int64_t>(reader->length)) return -1;
    reader->position = static_cast<size_t>(target);
    return 0;
}

long TellMemory(void* source) { return static_cast<long>(static_cast<OggMemoryReader*>(source)->position); }

}  // namespace

const ov_callbacks& OggMemory_Callbacks() {
    // The null entry is the close callback, so ov_clear closes nothing and the bytes stay with
    // whoever supplied them.
    static const ov_callbacks callbacks = {ReadMemory, SeekMemory, nullptr, TellMemory};
    return callbacks;
}

int32_t DecompressOgg(CAudioSound* sound) {
    if (sound == nullptr || sound->compressedData == nullptr || sound->compressedLength <= 0) return 0;
    const char* name = sound->fileName.c_str();
    MainConsole->Output("Decoding ogg %s ...\n", name);
    OggMemoryReader reader{sound->compressedData, static_cast<size_t>(sound->compressedLength), 0};
    OggVorbis_File file;
    const int opened = ov_open_callbacks(&reader, &file, nullptr, 0, OggMemory_Callbacks());
    // A failed open leaves no decoder state to release, so this exit skips the ov_clear that the
    // later ones need.
    if (opened != 0) {
        MainConsole->Output("Error %d opening ogg stream for %s\n", opened, name);
        return 0;
    }
    const vorbis_info* info = ov_info(&file, -1);
    const int64_t frames = ov_pcm_total(&file, -1);
    const int32_t channels = info ? info->channels : 0;
    const int32_t rate = info ? static_cast<int32_t>(info->rate) : 0;
    // Only mono and stereo streams have an engine format; a stream whose length is unknown or
    // whose samples would not fit a buffer's 32-bit size is refused rather than cut short.
    const int64_t frameBytes = channels == 2 ? 4 : 2;
    // Samples are decoded to 16 bits, so one second of 44100 Hz stereo takes 44100 * 4 = 176400
    // bytes.
    const int64_t size = frames > 0 ? frames * frameBytes : 0;
    if (info == nullptr || (channels != 1 && channels != 2) || rate <= 0 || frames <= 0 || size > INT32_MAX) {
        MainConsole->Output("Error %d opening ogg stream for %s\n", channels != 1 && channels != 2 ? OV_EIMPL : OV_EBADHEADER,
                            name);
        ov_clear(&file);
        return 0;
    }
    char* block = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(size), __FILE__, __LINE__, false));
    if (block == nullptr) {
        MainConsole->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n", static_cast<int32_t>(size), name);
        ov_clear(&file);
        return 0;
    }
    int64_t decoded = 0;
    int section = 0;
    while (decoded < size) {
        const int64_t want = size - decoded;
        // Asks for little-endian, signed 16-bit samples. `want` never exceeds the room left in the
        // block, and since ov_read may deliver less than asked, the loop advances by what it
        // returned.
        const long got = ov_read(&file, block + decoded, static_cast<int>(want < 4096 ? want : 4096), 0, 2, 1, &section);
        if (got < 0) {
            MainConsole->Output("ov_read error: %d\n", static_cast<int>(got));
            break;
        }
        if (got == 0) break;
        decoded += got;
    }
    // A short decode is logged but not refused: the buffer is given `decoded` bytes, not `size`,
    // so the unwritten tail of the block is not played.
    if (decoded != size)
        MainConsole->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", static_cast<int32_t>(decoded),
                            static_cast<int32_t>(size));
    // The decoder's info record goes away here, which is why channels and rate were copied out of
    // it earlier.
    ov_clear(&file);
    // The buffer points at the block without copying and frees it when deleted (the caller hands
    // it over with alBufferOwnData); a block no buffer took is freed here.
    int32_t buffer = 0;
    // Clears any older error, so that the check below reports on these two calls alone.
    alGetError();
    alGenBuffers(1, &buffer);
    if (buffer != 0)
        alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, block, static_cast<int32_t>(decoded),
                     rate);
    const int32_t error = alGetError();
    if (buffer == 0 || error != AL_NO_ERROR) {
        if (error != AL_NO_ERROR) MainConsole->Output("OpenAL error: %d (%s)\n", error, "DecompressOgg: alBufferData");
        // The buffer goes before the block, since it may already point at that memory.
        if (buffer != 0) alDeleteBuffers(1, &buffer);
        MemoryManager::Free(block);
        return 0;
    }
    return buffer;
}
