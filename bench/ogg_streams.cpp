// ogg_streams.cpp - 32 looping Ogg Vorbis streams decoded by the streaming threads and mixed in
// real time on a manual device (one mix of 1024 frames every 1024 frames' worth of wall time),
// beside plain libvorbisfile decoding of the same streams for the same length of audio, in the
// same run. Both sides are measured in CPU time (ours: the process's CPU time over the run, which
// is the four "OggThread" workers and the mixing thread; theirs: the decoding thread's), printed
// as a share of the audio's length, with the ratio of ours to theirs (goal: 1.2 or below). The
// reference is also run paced in real time (a pass every OGG_PASS_MS, one mix every 1024 frames'
// time), like with like: work done in short turns between sleeps costs more CPU time than the
// same work in one run (cold caches after each wake-up, more so on a loaded machine).
// The streaming threads decode ahead of what plays, so the references decode as many frames of
// each stream as the streaming threads decoded during the measure.
// Usage: bench_ogg_streams [seconds=5] [streams=32]
#include <dirent.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <map>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio/al.h"
#include "audio/alc_device.h"
#include "audio/assets/sound_asset.h"
#include "audio/manager/audio_manager.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/ogg/ogg_internal.h"
#include "audio/ogg/ogg_reader.h"

std::vector<std::vector<uint8_t>> OggBench_EncodeStreams(int32_t count, int32_t frames, int32_t rate);
double OggBench_VorbisfileCpuSeconds(const std::vector<std::vector<uint8_t>>& streams, int64_t framesEach);
double OggBench_VorbisfileInTurnsCpuSeconds(const std::vector<std::vector<uint8_t>>& streams, int64_t framesEach);
double OggBench_VorbisfilePacedCpuSeconds(const std::vector<std::vector<uint8_t>>& streams, int64_t framesEach,
                                          int32_t rate, int32_t passMs);

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kMixFrames = 1024;

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU seconds of every thread of the process now, by thread id (Linux thread CPU clocks).
std::map<int, double> ThreadsCpuSeconds() {
    std::map<int, double> out;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return out;
    while (dirent* entry = readdir(dir)) {
        const int tid = std::atoi(entry->d_name);
        if (tid <= 0) continue;
        const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
        timespec t{};
        if (clock_gettime(clock, &t) == 0)
            out[tid] = static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    closedir(dir);
    return out;
}

// Bytes the streaming channels of the first `count` sources have decoded so far.
int64_t StreamingBytesDecoded(COggAudio& ogg, int32_t count) {
    int64_t bytes = 0;
    for (int32_t i = 0; i < count; ++i)
        if (SOggChannel* channel = ogg.GetChannel(i, -1)) bytes += channel->bytesDecoded.load(std::memory_order_relaxed);
    return bytes;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The streaming decoder alone over the same streams and length, in this thread's CPU time: what
// of our figure is decoding rather than threads and mixing.
double IntegerDecoderCpuSeconds(const std::vector<std::vector<uint8_t>>& streams, int64_t framesEach) {
    const double start = ThreadCpuSeconds();
    static char piece[16384];
    for (const std::vector<uint8_t>& bytes : streams) {
        OggStream stream;
        if (stream.OpenMemory(bytes.data(), static_cast<int32_t>(bytes.size())) != 0) continue;
        const int64_t wanted = framesEach * 4;
        int64_t done = 0;
        while (done < wanted) {
            const long got = stream.Read(piece, sizeof piece);
            if (got < 0) break;
            if (got == 0) {
                if (stream.RawSeek(0) != 0) break;
                continue;
            }
            done += got;
        }
    }
    return ThreadCpuSeconds() - start;
}

// The mixer alone: the same number of sources playing looping 16-bit stereo buffers already in
// memory, the same frames mixed without pacing (or, `paced`, one mix every 1024 frames' worth of
// wall time as in the measure), in this thread's CPU time.
double MixerCpuSeconds(int32_t count, int64_t mixes, bool paced) {
    ALCdevice_manual device(AL_FORMAT_STEREO16, kRate);
    ALContext* context = AL_CreateContext(&device);
    AL_SetCurrentContext(context);
    std::vector<int16_t> samples(static_cast<size_t>(kRate) * 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
    std::vector<int32_t> sources(static_cast<size_t>(count)), buffers(static_cast<size_t>(count));
    alGenSources(count, sources.data());
    alGenBuffers(count, buffers.data());
    for (int32_t i = 0; i < count; ++i) {
        alBufferData(buffers[static_cast<size_t>(i)], AL_FORMAT_STEREO16, samples.data(),
                     static_cast<int32_t>(samples.size() * 2), kRate);
        alSourcei(sources[static_cast<size_t>(i)], AL_BUFFER, buffers[static_cast<size_t>(i)]);
        alSourcei(sources[static_cast<size_t>(i)], AL_LOOPING, 1);
        alSourcef(sources[static_cast<size_t>(i)], AL_GAIN, 1.0f / static_cast<float>(count));
        alSourcePlay(sources[static_cast<size_t>(i)]);
    }
    std::vector<int16_t> out(static_cast<size_t>(kMixFrames) * 2);
    const auto period = std::chrono::nanoseconds(static_cast<int64_t>(1e9 * kMixFrames / kRate));
    auto next = std::chrono::steady_clock::now();
    const double start = ThreadCpuSeconds();
    for (int64_t m = 0; m < mixes; ++m) {
        device.Render(out.data(), kMixFrames);
        if (!paced) continue;
        next += period;
        std::this_thread::sleep_until(next);
    }
    const double cpu = ThreadCpuSeconds() - start;
    alDeleteSources(count, sources.data());
    alDeleteBuffers(count, buffers.data());
    AL_SetCurrentContext(nullptr);
    AL_DestroyContext(context);
    return cpu;
}

// The same decoding taken in turns, one 16 KB piece of each stream after the other, as the
// streaming threads take them: what cache misses between streams cost.
double IntegerDecoderInTurnsCpuSeconds(const std::vector<std::vector<uint8_t>>& streams, int64_t framesEach) {
    std::vector<OggStream> open(streams.size());
    for (size_t i = 0; i < streams.size(); ++i)
        open[i].OpenMemory(streams[i].data(), static_cast<int32_t>(streams[i].size()));
    const double start = ThreadCpuSeconds();
    static char piece[16384];
    const int64_t wanted = framesEach * 4;
    for (int64_t done = 0; done < wanted; done += sizeof piece) {
        for (OggStream& stream : open) {
            int32_t filled = 0;
            while (filled < static_cast<int32_t>(sizeof piece)) {
                const long got = stream.Read(piece + filled, static_cast<int>(sizeof piece) - filled);
                if (got < 0) break;
                if (got == 0) {
                    if (stream.RawSeek(0) != 0) break;
                    continue;
                }
                filled += static_cast<int32_t>(got);
            }
        }
    }
    return ThreadCpuSeconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const int32_t count = argc > 2 ? std::atoi(argv[2]) : 32;
    // Streams of 3 s each, so that every one wraps during the run.
    const std::vector<std::vector<uint8_t>> streams = OggBench_EncodeStreams(count, 3 * kRate, kRate);

    ALCdevice_manual device(AL_FORMAT_STEREO16, kRate);
    ALContext* context = AL_CreateContext(&device);
    AL_SetCurrentContext(context);
    g_Audio.sources.assign(static_cast<size_t>(count), 0);
    alGenSources(count, g_Audio.sources.data());
    COggAudio& ogg = Ogg_Audio();
    ogg.Init(count);
    std::vector<CAudioSound> sounds(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        CAudioSound& sound = sounds[static_cast<size_t>(i)];
        sound.fileName = "stream" + std::to_string(i) + ".ogg";
        sound.compressedInMemory = true;
        sound.compressedData = streams[static_cast<size_t>(i)].data();
        sound.compressedLength = static_cast<int32_t>(streams[static_cast<size_t>(i)].size());
        alSourcef(g_Audio.sources[static_cast<size_t>(i)], AL_GAIN, 1.0f / static_cast<float>(count));
        ogg.PlaySound(i, &sound, true, 0.0f, 1, -1);
    }
    // Every stream is playing before the measure starts.
    std::vector<int16_t> out(static_cast<size_t>(kMixFrames) * 2);
    for (int32_t tries = 0; tries < 500; ++tries) {
        int32_t playing = 0;
        for (int32_t source : g_Audio.sources) {
            int32_t state = 0;
            alGetSourcei(source, AL_SOURCE_STATE, &state);
            playing += state == AL_PLAYING;
        }
        if (playing == count) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    const int64_t mixes = static_cast<int64_t>(seconds * kRate / kMixFrames);
    const auto period = std::chrono::nanoseconds(static_cast<int64_t>(1e9 * kMixFrames / kRate));
    const int64_t decodedStart = StreamingBytesDecoded(ogg, count);
    const std::map<int, double> threadsStart = ThreadsCpuSeconds();
    const double mixStart = ThreadCpuSeconds();
    const double cpuStart = ProcessCpuSeconds();
    auto next = std::chrono::steady_clock::now();
    int32_t dry = 0;
    for (int64_t m = 0; m < mixes; ++m) {
        device.Render(out.data(), kMixFrames);
        next += period;
        std::this_thread::sleep_until(next);
    }
    const double ours = ProcessCpuSeconds() - cpuStart;
    const int64_t decodedBytes = StreamingBytesDecoded(ogg, count) - decodedStart;
    const double mixing = ThreadCpuSeconds() - mixStart;
    const int self = static_cast<int>(syscall(SYS_gettid));
    double workers = 0;
    for (const auto& [tid, cpu] : ThreadsCpuSeconds()) {
        const auto before = threadsStart.find(tid);
        if (tid != self) workers += cpu - (before != threadsStart.end() ? before->second : 0.0);
    }
    for (int32_t source : g_Audio.sources) {
        int32_t state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        dry += state != AL_PLAYING;
    }
    const double audio = static_cast<double>(mixes * kMixFrames) / kRate;
    ogg.Shutdown();
    alDeleteSources(count, g_Audio.sources.data());
    AL_SetCurrentContext(nullptr);
    AL_DestroyContext(context);

    // The streaming threads decode ahead of what is played: the references decode what they
    // decoded during the measure (16-bit stereo frames per stream), not what was mixed.
    const int64_t framesEach = decodedBytes / 4 / count;
    const double theirs = OggBench_VorbisfileCpuSeconds(streams, framesEach);
    const double decoderAlone = IntegerDecoderCpuSeconds(streams, framesEach);
    const double mixerAlone = MixerCpuSeconds(count, mixes, false);
    const double mixerPaced = MixerCpuSeconds(count, mixes, true);
    const double decoderInTurns = IntegerDecoderInTurnsCpuSeconds(streams, framesEach);
    const double theirsInTurns = OggBench_VorbisfileInTurnsCpuSeconds(streams, framesEach);
    const double theirsPaced = OggBench_VorbisfilePacedCpuSeconds(streams, framesEach, kRate, OGG_PASS_MS);
    std::printf("%d Ogg streams, %.2f s of 44.1 kHz stereo audio each mixed, %.2f s decoded (both sides)\n", count,
                audio, static_cast<double>(framesEach) / kRate);
    const double decoded = static_cast<double>(framesEach) / kRate;
    std::printf("streaming threads + mixer: %8.3f s CPU, %6.2f%% of real time\n", ours, 100.0 * ours / audio);
    std::printf("  of which the streaming threads %.3f s, the mixing thread %.3f s\n", workers, mixing);
    std::printf("libvorbisfile decoding:    %8.3f s CPU, %6.2f%% of real time\n", theirs, 100.0 * theirs / decoded);
    std::printf("integer decoder alone:     %8.3f s CPU, %6.2f%% of real time (part of ours)\n", decoderAlone,
                100.0 * decoderAlone / decoded);
    std::printf("integer decoder in turns:  %8.3f s CPU, %6.2f%% of real time (16 KB of each stream in turn)\n",
                decoderInTurns, 100.0 * decoderInTurns / decoded);
    std::printf("libvorbisfile in turns:    %8.3f s CPU, %6.2f%% of real time (16 KB of each stream in turn)\n",
                theirsInTurns, 100.0 * theirsInTurns / decoded);
    std::printf("libvorbisfile paced:       %8.3f s CPU, %6.2f%% of real time (in real time, a pass every %d ms)\n",
                theirsPaced, 100.0 * theirsPaced / decoded, OGG_PASS_MS);
    std::printf("mixer alone:               %8.3f s CPU, %6.2f%% of real time (part of ours)\n", mixerAlone,
                100.0 * mixerAlone / audio);
    std::printf("mixer paced:               %8.3f s CPU, %6.2f%% of real time (a mix every %d frames' time)\n",
                mixerPaced, 100.0 * mixerPaced / audio, kMixFrames);
    std::printf("integer decoder / libvorbisfile: %.2f alone, %.2f in turns\n", decoderAlone / theirs,
                decoderInTurns / theirsInTurns);
    std::printf("ratio (ours / libvorbisfile): %.2f (goal: 1.20 or below)\n", ours / theirs);
    std::printf("ratio (ours / libvorbisfile paced + mixer paced): %.2f\n", ours / (theirsPaced + mixerPaced));
    std::printf("ratio (streaming threads / libvorbisfile paced): %.2f\n", workers / theirsPaced);
    if (dry > 0) std::printf("warning: %d streams were not playing at the end\n", dry);
    return 0;
}
