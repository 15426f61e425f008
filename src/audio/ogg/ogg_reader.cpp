// ogg_reader.cpp - the in-memory reader and the file reader under the integer decoder.
#include "audio/ogg/ogg_reader.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "audio/ogg/tremor.h"
#include "data/file/file_names.h"

// Opens one Vorbis decoder over bytes in memory or over a file and passes later calls through to
// it. Both open paths close the previous stream first, and only a successful open sets the flag
// that the wrappers and Close test. Until then the wrappers answer OV_EINVAL without touching the
// decoder. The library's struct is built in place inside the stream's raw byte array, so that
// array must be large and aligned enough for it.
static_assert(sizeof(OggVorbis_File) <= sizeof(OggStream::state), "the decoder's state does not fit");
static_assert(alignof(OggVorbis_File) <= 16, "the decoder's state needs more alignment");

namespace {

OggVorbis_File* Decoder(OggStream* stream) { return reinterpret_cast<OggVorbis_File*>(stream->state); }

}  // namespace

// Follows fread: it returns whole items, not bytes. With 10 bytes left, size 4 and count 5, it
// copies 2 items and moves on by 8; the next such call returns 0.
size_t OggMemory_Read(void* buffer, size_t size, size_t count, void* source) {
    OggMemorySource* memory = static_cast<OggMemorySource*>(source);
    if (size == 0 || count == 0 || memory->position >= memory->length) return 0;
    const size_t left = static_cast<size_t>(memory->length - memory->position);
    size_t items = count;
    // Comparing against the quotient avoids the product size * count, which could overflow.
    if (items > left / size) items = left / size;
    std::memcpy(buffer, memory->data + memory->position, items * size);
    memory->position += static_cast<int32_t>(items * size);
    return items;
}

int OggMemory_Seek(void* source, int64_t offset, int whence) {
    OggMemorySource* memory = static_cast<OggMemorySource*>(source);
    int64_t base = 0;
    switch (whence) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = memory->position; break;
        case SEEK_END: base = memory->length; break;
        default: return -1;
    }
    // A target before the start is refused and leaves the position alone; one beyond the end
    // stops at the end.
    if (offset < INT64_MIN / 2 || offset > INT64_MAX / 2) return -1;
    // The check above holds the offset to half the int64 range and the base comes from an int32,
    // so this sum cannot overflow.
    const int64_t target = base + offset;
    if (target < 0) return -1;
    if (target > memory->length) {
        memory->position = memory->length;
        return -1;
    }
    memory->position = static_cast<int32_t>(target);
    return 0;
}

// Nothing to release: the bytes belong to the caller and the source struct is a member of the
// stream.
int OggMemory_Close(void*) { return 0; }

long OggMemory_Tell(void* source) { return static_cast<OggMemorySource*>(source)->position; }

OggStream::OggStream() { std::memset(state, 0, sizeof state); }

OggStream::~OggStream() { Close(); }

int OggStream::OpenMemory(const uint8_t* data, int32_t length) {
    Close();
    // The bytes are not copied. Close must run before this line, because a decoder still open
    // would be reading through the same struct.
    memory = OggMemorySource{data, length > 0 ? length : 0, 0};
    if (data == nullptr) memory.length = 0;
    const ov_callbacks callbacks = {OggMemory_Read, OggMemory_Seek, OggMemory_Close, OggMemory_Tell};
    const int result = ov_open_callbacks(&memory, Decoder(this), nullptr, 0, callbacks);
    if (result != 0) return result;
    open = true;
    const vorbis_info* info = ov_info(Decoder(this), -1);
    channels = info ? info->channels : 0;
    rate = info ? static_cast<int32_t>(info->rate) : 0;
    return 0;
}

int OggStream::OpenFile(const std::string& path) {
    Close();
    FILE* file = LoadSave_OpenFile(path.c_str(), "rb");  // never from out of the area the path lies in
    if (file == nullptr) return -1;
    const int result = ov_open(file, Decoder(this), nullptr, 0);
    // The library takes over the FILE only when the open succeeds, and ov_clear closes it then.
    // After a failure it is still ours to close.
    if (result != 0) {
        std::fclose(file);
        return result;
    }
    open = true;
    const vorbis_info* info = ov_info(Decoder(this), -1);
    channels = info ? info->channels : 0;
    rate = info ? static_cast<int32_t>(info->rate) : 0;
    return 0;
}

void OggStream::Close() {
    if (!open) return;
    ov_clear(Decoder(this));
    std::memset(state, 0, sizeof state);
    open = false;
    channels = 0;
    rate = 0;
}

int64_t OggStream::PcmTotal() { return open ? ov_pcm_total(Decoder(this), -1) : OV_EINVAL; }
int64_t OggStream::PcmTell() { return open ? ov_pcm_tell(Decoder(this)) : OV_EINVAL; }
int64_t OggStream::RawTell() { return open ? ov_raw_tell(Decoder(this)) : OV_EINVAL; }
int OggStream::PcmSeek(int64_t frame) { return open ? ov_pcm_seek(Decoder(this), frame) : OV_EINVAL; }
int OggStream::TimeSeek(int64_t milliseconds) { return open ? ov_time_seek(Decoder(this), milliseconds) : OV_EINVAL; }
int OggStream::RawSeek(int64_t byte) { return open ? ov_raw_seek(Decoder(this), byte) : OV_EINVAL; }

long OggStream::Read(void* out, int length) {
    if (!open) return OV_EINVAL;
    int section = 0;
    // May give fewer bytes than asked for, so a caller that needs a full block has to loop. The
    // section index is required by the library and dropped here.
    return ov_read(Decoder(this), static_cast<char*>(out), length, &section);
}
