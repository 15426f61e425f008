// ogg_streams.cpp - 32 looping Ogg Vorbis streams decoded by the streaming threads and mixed in
// real time on a manual device (one mix of 1024 frames every 1024 frames' worth of wall time),
// beside plain libvorbisfile decoding of the same streams for the same length of audio, in the
// same run. Both sides are measured in CPU time (ours: the process's CPU time over the run, which
// is the four "OggThread" workers and the mixing thread; theirs: the decoding thread's), printed
// as a share of the audio's length, with the ratio of ours to theirs (goal: 1.2 or below).
// Usage: bench_ogg_streams [seconds=5] [streams=32]
#include <time.h>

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

std::vector<std::vector<uint8_t>> OggBench_EncodeStreams(int32_t count, int32_t frames, int32_t rate);
double OggBench_VorbisfileCpuSeconds(const std::vector<std::vector<uint8_t>>& streams, int64_t framesEach);

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kMixFrames = 1024;

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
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
    const double cpuStart = ProcessCpuSeconds();
    auto next = std::chrono::steady_clock::now();
    int32_t dry = 0;
    for (int64_t m = 0; m < mixes; ++m) {
        device.Render(out.data(), kMixFrames);
        next += period;
        std::this_thread::sleep_until(next);
    }
    const double ours = ProcessCpuSeconds() - cpuStart;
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

    const double theirs = OggBench_VorbisfileCpuSeconds(streams, mixes * kMixFrames);
    std::printf("%d Ogg streams, %.2f s of 44.1 kHz stereo audio each\n", count, audio);
    std::printf("streaming threads + mixer: %8.3f s CPU, %6.2f%% of real time\n", ours, 100.0 * ours / audio);
    std::printf("libvorbisfile decoding:    %8.3f s CPU, %6.2f%% of real time\n", theirs, 100.0 * theirs / audio);
    std::printf("ratio (ours / libvorbisfile): %.2f (goal: 1.20 or below)\n", ours / theirs);
    if (dry > 0) std::printf("warning: %d streams were not playing at the end\n", dry);
    return 0;
}
