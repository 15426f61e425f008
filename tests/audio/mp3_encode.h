// mp3_encode.h - MP3 fixtures made at test time: 16-bit samples encoded with LAME at a constant
// bit rate, without an information frame.
#pragma once

#include <lame/lame.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

// Encodes a whole clip in memory at 128 kbit/s, and WriteFileBytes puts the result on disk for the
// playback tests. The samples are taken by value because LAME's interleaved call wants a pointer
// to non-const data.
inline std::vector<uint8_t> Mp3Encode(std::vector<int16_t> samples, int32_t channels, int32_t rate) {
    lame_global_flags* gf = lame_init();
    lame_set_num_channels(gf, channels);
    lame_set_in_samplerate(gf, rate);
    lame_set_out_samplerate(gf, rate);
    lame_set_mode(gf, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(gf, 128);
    // The information frame would carry the encoder's delay and padding, which a decoder can use
    // to trim the sound; the length check in the playback test expects them to remain.
    lame_set_bWriteVbrTag(gf, 0);
    lame_set_quality(gf, 5);
    lame_init_params(gf);
    const int32_t frames = static_cast<int32_t>(samples.size()) / channels;
    // For 22050 frames this is 27562 + 7200 + 16384 = 51146 bytes, with the last part as room for
    // the flush.
    std::vector<uint8_t> out(size_t(frames) * 5 / 4 + 7200 + 16384);
    int written = channels == 2
                      ? lame_encode_buffer_interleaved(gf, samples.data(), frames, out.data(), int(out.size()))
                      : lame_encode_buffer(gf, samples.data(), samples.data(), frames, out.data(), int(out.size()));
    // A negative result is an error code, not a size, and must not move the flush pointer before
    // the buffer.
    if (written < 0) written = 0;
    // LAME holds back samples until a frame is full, so the end of the clip comes out only here.
    const int flushed = lame_encode_flush(gf, out.data() + written, int(out.size()) - written);
    lame_close(gf);
    out.resize(size_t(written) + size_t(flushed > 0 ? flushed : 0));
    return out;
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
