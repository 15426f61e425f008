// vorbisfile_side.cpp - the reference side of the Ogg streaming benchmark: the benchmark's streams
// encoded with libvorbisenc, and the same streams decoded with plain libvorbisfile (float decoder,
// 16-bit output), measured in the calling thread's CPU time.
#include <time.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "../../tests/audio/ogg_encode.h"
#include "audio/assets/ogg_memory.h"

namespace {

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

std::vector<std::vector<uint8_t>> OggBench_EncodeStreams(int32_t count, int32_t frames, int32_t rate) {
    std::vector<std::vector<uint8_t>> streams;
    for (int32_t s = 0; s < count; ++s) {
        // Music-like stereo content: a few tones and some noise, different for every stream.
        std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
        uint32_t x = 12345u + static_cast<uint32_t>(s) * 7919u;
        for (int32_t i = 0; i < frames; ++i) {
            x = x * 1664525u + 1013904223u;
            const float t = static_cast<float>(i) / static_cast<float>(rate);
            const float f = 110.0f * static_cast<float>(1 + s % 7);
            const float v = 6000.0f * __builtin_sinf(6.2831853f * f * t) + 3000.0f * __builtin_sinf(6.2831853f * f * 1.5f * t) +
                            static_cast<float>(static_cast<int32_t>(x >> 21) - 1024);
            samples[static_cast<size_t>(i) * 2] = static_cast<int16_t>(v);
            samples[static_cast<size_t>(i) * 2 + 1] = static_cast<int16_t>(v * 0.8f);
        }
        streams.push_back(OggEncode(samples, 2, rate, 0.4f));
    }
    return streams;
}

double OggBench_VorbisfileCpuSeconds(const std::vector<std::vector<uint8_t>>& streams, int64_t framesEach) {
    const double start = ThreadCpuSeconds();
    static char piece[16384];
    for (const std::vector<uint8_t>& bytes : streams) {
        OggMemoryReader reader{bytes.data(), bytes.size(), 0};
        OggVorbis_File file;
        if (ov_open_callbacks(&reader, &file, nullptr, 0, OggMemory_Callbacks()) != 0) continue;
        const int64_t wanted = framesEach * 4;
        int64_t done = 0;
        int section = 0;
        while (done < wanted) {
            const long got = ov_read(&file, piece, sizeof piece, 0, 2, 1, &section);
            if (got < 0) break;
            if (got == 0) {
                if (ov_raw_seek(&file, 0) != 0) break;  // looping, as the streams play
                continue;
            }
            done += got;
        }
        ov_clear(&file);
    }
    return ThreadCpuSeconds() - start;
}

// The same libvorbisfile decoding taken in turns, one 16 KB piece of each stream after the other,
// as any player of many streams at once must take them: the reference for what the streaming
// threads' turns cost beside one stream decoded to its end before the next.
double OggBench_VorbisfileInTurnsCpuSeconds(const std::vector<std::vector<uint8_t>>& streams, int64_t framesEach) {
    std::vector<OggMemoryReader> readers(streams.size());
    std::vector<OggVorbis_File> files(streams.size());
    std::vector<bool> open(streams.size(), false);
    for (size_t i = 0; i < streams.size(); ++i) {
        readers[i] = OggMemoryReader{streams[i].data(), streams[i].size(), 0};
        open[i] = ov_open_callbacks(&readers[i], &files[i], nullptr, 0, OggMemory_Callbacks()) == 0;
    }
    const double start = ThreadCpuSeconds();
    static char piece[16384];
    const int64_t wanted = framesEach * 4;
    for (int64_t done = 0; done < wanted; done += sizeof piece) {
        for (size_t i = 0; i < files.size(); ++i) {
            if (!open[i]) continue;
            int64_t filled = 0;
            int section = 0;
            while (filled < static_cast<int64_t>(sizeof piece)) {
                const long got = ov_read(&files[i], piece + filled, static_cast<int>(sizeof piece - filled), 0, 2, 1,
                                         &section);
                if (got < 0) break;
                if (got == 0) {
                    if (ov_raw_seek(&files[i], 0) != 0) break;
                    continue;
                }
                filled += got;
            }
        }
    }
    const double cpu = ThreadCpuSeconds() - start;
    for (size_t i = 0; i < files.size(); ++i)
        if (open[i]) ov_clear(&files[i]);
    return cpu;
}

// The same libvorbisfile decoding paced in real time, as a streaming player takes it: one thread
// wakes every `passMs` milliseconds and decodes, for every stream, the 16 KB pieces that keep one
// piece ahead of the time played, until `framesEach` frames of each stream are decoded. In the
// calling thread's CPU time: what the reference costs when, like the streaming threads, it works
// in short turns between sleeps instead of in one long run.
double OggBench_VorbisfilePacedCpuSeconds(const std::vector<std::vector<uint8_t>>& streams, int64_t framesEach,
                                          int32_t rate, int32_t passMs) {
    std::vector<OggMemoryReader> readers(streams.size());
    std::vector<OggVorbis_File> files(streams.size());
    std::vector<bool> open(streams.size(), false);
    for (size_t i = 0; i < streams.size(); ++i) {
        readers[i] = OggMemoryReader{streams[i].data(), streams[i].size(), 0};
        open[i] = ov_open_callbacks(&readers[i], &files[i], nullptr, 0, OggMemory_Callbacks()) == 0;
    }
    static char piece[16384];
    const int64_t wanted = framesEach * 4;
    const double pieceSeconds = static_cast<double>(sizeof piece) / 4.0 / static_cast<double>(rate);
    std::vector<int64_t> done(streams.size(), 0);
    const double start = ThreadCpuSeconds();
    const auto begin = std::chrono::steady_clock::now();
    auto next = begin;
    for (bool more = true; more;) {
        more = false;
        const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        // Two pieces are queued at the start, as a streaming channel queues them.
        const int64_t due = static_cast<int64_t>(played / pieceSeconds) + 2;
        for (size_t i = 0; i < files.size(); ++i) {
            if (!open[i]) continue;
            while (done[i] < wanted && done[i] < due * static_cast<int64_t>(sizeof piece)) {
                int64_t filled = 0;
                int section = 0;
                while (filled < static_cast<int64_t>(sizeof piece)) {
                    const long got = ov_read(&files[i], piece + filled, static_cast<int>(sizeof piece - filled), 0, 2,
                                             1, &section);
                    if (got < 0) break;
                    if (got == 0) {
                        if (ov_raw_seek(&files[i], 0) != 0) break;
                        continue;
                    }
                    filled += got;
                }
                if (filled == 0) break;
                done[i] += static_cast<int64_t>(sizeof piece);
            }
            more = more || done[i] < wanted;
        }
        next += std::chrono::milliseconds(passMs);
        if (more) std::this_thread::sleep_until(next);
    }
    const double cpu = ThreadCpuSeconds() - start;
    for (size_t i = 0; i < files.size(); ++i)
        if (open[i]) ov_clear(&files[i]);
    return cpu;
}
