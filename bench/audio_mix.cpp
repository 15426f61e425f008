// audio_mix.cpp - 256 looping mono 16-bit voices (44100 Hz, spread around the listener, pitches
// 0.5 to 2) mixed to stereo float at 48000 Hz in updates of 960 frames; one iteration is one
// second of audio, so the time per iteration is the CPU cost of a second of sound. OpenAL Soft's
// loopback device mixes the same voices in the same run when its development package is
// installed (scripts/install-deps.sh --bench); the ratio of rates is printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/al.h"
#include "audio/alc_device.h"
#include "ratio_reporter.h"

#if defined(RUNNER_BENCH_OPENAL)
#include "audio/openal_side.h"
#endif

namespace {

constexpr int32_t kVoices = 256;
constexpr int32_t kOutputRate = 48000;
constexpr int32_t kUpdate = 960;  // 50 updates a second
constexpr int32_t kSampleRate = 44100;
constexpr int32_t kSampleFrames = 44100;

struct Voices {
    std::vector<int16_t> samples;
    std::vector<float> positions;
    std::vector<float> pitches;
    Voices() {
        samples.resize(kSampleFrames);
        for (int32_t i = 0; i < kSampleFrames; ++i)
            samples[static_cast<size_t>(i)] = static_cast<int16_t>(8000.0 * std::sin(i * 0.0627));
        for (int32_t v = 0; v < kVoices; ++v) {
            const double angle = v * 2.399963;  // spread evenly around the listener
            const double distance = 1.0 + (v % 16);
            positions.push_back(static_cast<float>(std::cos(angle) * distance));
            positions.push_back(0.0f);
            positions.push_back(static_cast<float>(std::sin(angle) * distance));
            pitches.push_back(0.5f + 1.5f * static_cast<float>(v % 32) / 31.0f);
        }
    }
};

const Voices& TheVoices() {
    static const Voices voices;
    return voices;
}

void BM_Ours_Mix256(benchmark::State& state) {
    const Voices& v = TheVoices();
    ALCdevice_manual device(AL_FORMAT_STEREO_FLOAT32, kOutputRate);
    ALContext* context = AL_CreateContext(&device);
    AL_SetCurrentContext(context);
    int32_t buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, v.samples.data(), kSampleFrames * 2, kSampleRate);
    std::vector<int32_t> sources(kVoices);
    alGenSources(kVoices, sources.data());
    for (int32_t i = 0; i < kVoices; ++i) {
        const int32_t s = sources[static_cast<size_t>(i)];
        alSourcei(s, AL_BUFFER, buffer);
        alSourcei(s, AL_LOOPING, 1);
        alSourcef(s, AL_PITCH, v.pitches[static_cast<size_t>(i)]);
        alSource3f(s, AL_POSITION, v.positions[static_cast<size_t>(i) * 3], v.positions[static_cast<size_t>(i) * 3 + 1],
                   v.positions[static_cast<size_t>(i) * 3 + 2]);
        alSourcePlay(s);
    }
    if (alGetError() != AL_NO_ERROR) state.SkipWithError("set-up failed");
    std::vector<float> out(kUpdate * 2);
    for (auto _ : state) {
        for (int32_t done = 0; done < kOutputRate; done += kUpdate) device.Render(out.data(), kUpdate);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kOutputRate);
    AL_SetCurrentContext(nullptr);
    AL_DestroyContext(context);
}
BENCHMARK(BM_Ours_Mix256)->Unit(benchmark::kMillisecond);

#if defined(RUNNER_BENCH_OPENAL)
void BM_OpenALSoft_Mix256(benchmark::State& state) {
    const Voices& v = TheVoices();
    OpenALSoftMix* mix = OpenALSoft_Open(kVoices, v.samples.data(), kSampleFrames, kSampleRate, v.positions.data(),
                                         v.pitches.data(), kOutputRate);
    if (mix == nullptr) {
        state.SkipWithError("OpenAL Soft's loopback device is not available");
        return;
    }
    std::vector<float> out(kUpdate * 2);
    for (auto _ : state) {
        for (int32_t done = 0; done < kOutputRate; done += kUpdate) OpenALSoft_Render(mix, out.data(), kUpdate);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kOutputRate);
    OpenALSoft_Close(mix);
}
BENCHMARK(BM_OpenALSoft_Mix256)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{{"BM_Ours_", "BM_OpenALSoft_"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
