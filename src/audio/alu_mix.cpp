// alu_mix.cpp - one mixer update: the playing sources resampled (linear interpolation, 14-bit
// fixed-point positions) into a float mix buffer with per-slot gain ramps, converted to the
// device format; then the advance that moves every playing source on.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

#include "audio/al_types.h"
#include "audio/alc_device.h"
#include "audio/alu.h"
#include "runtime/support/console.h"
#include "runtime/support/timing.h"

namespace {

constexpr uint32_t kFractionBits = 14;
constexpr uint32_t kFractionOne = 1u << kFractionBits;
constexpr uint32_t kFractionMask = kFractionOne - 1;
// A step beyond this many frames per output frame is clamped (absurd pitches stay finite).
constexpr float kMaxStep = 1073741824.0f;

// The mixer's buffers live across updates and only grow; they are used under the context lock.
std::vector<float> g_mix;
std::vector<float> g_scratch;
std::vector<ALSource*> g_playing;
std::atomic<int64_t> g_lastMixTime{0};

// The resampling step in 14-bit fixed point, computed in single precision.
uint32_t Step(const ALSource* s, const ALBuffer* b, const ALCdevice_struct* d) {
    const float step = s->pitchFactor * s->pitch * static_cast<float>(b->frequency) /
                       static_cast<float>(d->frequency) * 16384.0f;
    if (!(step > 0.0f)) return 0;
    return step >= kMaxStep ? static_cast<uint32_t>(kMaxStep) : static_cast<uint32_t>(step);
}

// Brings a position at or past the end of `b` back inside the sound: a looping source wraps,
// another continues in the buffer queued after it (of the same layout). False when the sound
// has ended there (or the buffer is empty).
bool SamplerWrap(const ALBuffer*& b, uint64_t& pos, bool looping) {
    while (pos >= b->frameCount) {
        if (b->frameCount == 0) return false;
        if (looping) {
            pos %= b->frameCount;
            return true;
        }
        const ALBuffer* next = b->nextQueued;
        if (next == nullptr || next->format != b->format || next->data == nullptr) return false;
        pos -= b->frameCount;
        b = next;
    }
    return true;
}

inline float SampleValue(const uint8_t* p) { return (static_cast<float>(*p) - 128.0f) / 128.0f; }
inline float SampleValue(const int16_t* p) {
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return static_cast<float>(v) / 32768.0f;
}
inline float SampleValue(const float* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Four lanes of single precision (the compiler's vector extension: SSE on x86-64). Each lane
// computes exactly what the scalar code computes for its sample.
typedef float V4f __attribute__((vector_size(16)));
typedef int32_t V4i __attribute__((vector_size(16)));

inline V4f LoadV4f(const float* p) {
    V4f v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void StoreV4f(float* p, V4f v) { std::memcpy(p, &v, sizeof v); }

// Four raw samples as floats in [-1, 1).
inline V4f ToFloat(V4i raw, const uint8_t*) {
    return (__builtin_convertvector(raw, V4f) - 128.0f) / 128.0f;
}
inline V4f ToFloat(V4i raw, const int16_t*) { return __builtin_convertvector(raw, V4f) / 32768.0f; }
inline int32_t RawSample(const uint8_t* p) { return *p; }
inline int32_t RawSample(const int16_t* p) {
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline float RawSample(const float* p) { return SampleValue(p); }
inline V4f ToFloat(V4f raw, const float*) { return raw; }

// Interpolates four output values (4 / Channels frames) from the fixed-point position onwards.
// The lanes are built from registers (lane-by-lane stores would stall the vector load).
template <typename T, int Channels>
inline void Interpolate4(float* out, const T* samples, uint64_t fixed, uint32_t step) {
    using Raw = std::conditional_t<std::is_same_v<T, float>, V4f, V4i>;
    const uint64_t f0 = fixed, f1 = fixed + step;
    const T* p0 = samples + (f0 >> kFractionBits) * Channels;
    const T* p1 = samples + (f1 >> kFractionBits) * Channels;
    V4i frac;
    Raw a, c;
    if constexpr (Channels == 1) {
        const uint64_t f2 = f1 + step, f3 = f2 + step;
        const T* p2 = samples + (f2 >> kFractionBits);
        const T* p3 = samples + (f3 >> kFractionBits);
        frac = V4i{static_cast<int32_t>(f0 & kFractionMask), static_cast<int32_t>(f1 & kFractionMask),
                   static_cast<int32_t>(f2 & kFractionMask), static_cast<int32_t>(f3 & kFractionMask)};
        if constexpr (std::is_same_v<T, int16_t>) {
            // A frame and the next one are neighbours: one 32-bit read gives both (little-endian).
            auto pair = [](const int16_t* p) {
                int32_t v;
                std::memcpy(&v, p, sizeof v);
                return v;
            };
            const V4i pairs = {pair(p0), pair(p1), pair(p2), pair(p3)};
            a = (pairs << 16) >> 16;
            c = pairs >> 16;
        } else {
            a = Raw{RawSample(p0), RawSample(p1), RawSample(p2), RawSample(p3)};
            c = Raw{RawSample(p0 + 1), RawSample(p1 + 1), RawSample(p2 + 1), RawSample(p3 + 1)};
        }
    } else {
        const int32_t q0 = static_cast<int32_t>(f0 & kFractionMask), q1 = static_cast<int32_t>(f1 & kFractionMask);
        frac = V4i{q0, q0, q1, q1};
        a = Raw{RawSample(p0), RawSample(p0 + 1), RawSample(p1), RawSample(p1 + 1)};
        c = Raw{RawSample(p0 + 2), RawSample(p0 + 3), RawSample(p1 + 2), RawSample(p1 + 3)};
    }
    const V4f t = __builtin_convertvector(frac, V4f) / 16384.0f;
    const V4f va = ToFloat(a, samples), vc = ToFloat(c, samples);
    StoreV4f(out, (1.0f - t) * va + t * vc);
}

template <typename T, int Channels>
int32_t Sample(float* out, int32_t count, const ALBuffer* buffer, const ALSource* s, const ALCdevice_struct* d) {
    const uint32_t step = Step(s, buffer, d);
    const ALBuffer* b = buffer;
    uint64_t pos = s->playPosition;
    uint32_t fraction = s->fraction & kFractionMask;
    if (!SamplerWrap(b, pos, s->looping)) return 0;
    int32_t i = 0;
    while (i < count) {
        const T* samples = reinterpret_cast<const T*>(b->data);
        const uint64_t frames = b->frameCount;
        // Inside the buffer the next frame is always the following one. The position and its
        // fraction run as one fixed-point number, which is the same sum without a carry chain.
        if (frames > 1 && pos + 1 < frames) {
            uint64_t fixed = (pos << kFractionBits) | fraction;
            const uint64_t limit = (frames - 1) << kFractionBits;
            constexpr int32_t kGroup = 4 / Channels;
            for (; i + kGroup <= count && fixed + (kGroup - 1) * static_cast<uint64_t>(step) < limit;
                 i += kGroup, fixed += kGroup * static_cast<uint64_t>(step))
                Interpolate4<T, Channels>(out + i * Channels, samples, fixed, step);
            for (; i < count && fixed < limit; ++i, fixed += step) {
                const float t = static_cast<float>(static_cast<uint32_t>(fixed) & kFractionMask) / 16384.0f;
                const T* at = samples + (fixed >> kFractionBits) * Channels;
                for (int ch = 0; ch < Channels; ++ch)
                    out[i * Channels + ch] = (1.0f - t) * SampleValue(at + ch) + t * SampleValue(at + Channels + ch);
            }
            pos = fixed >> kFractionBits;
            fraction = static_cast<uint32_t>(fixed) & kFractionMask;
        }
        if (i == count) break;
        if (pos >= frames) {
            // A step of more than one frame jumped past the end from inside the buffer: as on the
            // last-frame path below, the frame written just before the end is not counted.
            if (!SamplerWrap(b, pos, s->looping)) return i - 1;
            continue;
        }
        // The last frame: it leads back to frame 0 when looping, else to itself.
        const float t = static_cast<float>(fraction) / 16384.0f;
        const T* at = samples + pos * Channels;
        const T* next = s->looping ? samples : at;
        for (int ch = 0; ch < Channels; ++ch)
            out[i * Channels + ch] = (1.0f - t) * SampleValue(at + ch) + t * SampleValue(next + ch);
        fraction += step;
        pos += fraction >> kFractionBits;
        fraction &= kFractionMask;
        if (pos >= b->frameCount && !SamplerWrap(b, pos, s->looping)) return i;
        ++i;
    }
    return count;
}

using Sampler = int32_t (*)(float*, int32_t, const ALBuffer*, const ALSource*, const ALCdevice_struct*);

Sampler ChooseSampler(int32_t channels, int32_t bytes) {
    static const Sampler table[3][5] = {
        {nullptr, nullptr, nullptr, nullptr, nullptr},
        {nullptr, ALu_SampleMono8, ALu_SampleMono16, nullptr, ALu_SampleMonoFloat},
        {nullptr, ALu_SampleStereo8, ALu_SampleStereo16, nullptr, ALu_SampleStereoFloat},
    };
    if (channels < 0 || channels > 2 || bytes < 0 || bytes > 4) return nullptr;
    return table[channels][bytes];
}

void Silence(void* output, int32_t frames, const ALCdevice_struct* device) {
    const ALFormatInfo info = AL_FormatInfo(device->format);
    const size_t bytes = static_cast<size_t>(frames) * static_cast<size_t>(info.channels * info.bytesPerSample);
    // Unsigned 8-bit samples are silent at their middle value.
    std::memset(output, info.bytesPerSample == 1 ? 128 : 0, bytes);
}

void Convert(void* output, const float* mix, size_t values, int32_t bytesPerSample) {
    if (bytesPerSample == 4) {
        std::memcpy(output, mix, values * sizeof(float));
    } else if (bytesPerSample == 2) {
        int16_t* out = static_cast<int16_t*>(output);
        for (size_t i = 0; i < values; ++i) {
            const float v = std::clamp(mix[i] * 32768.0f, -32768.0f, 32767.0f);
            out[i] = static_cast<int16_t>(v);
        }
    } else if (bytesPerSample == 1) {
        uint8_t* out = static_cast<uint8_t*>(output);
        for (size_t i = 0; i < values; ++i) {
            const float v = std::clamp(mix[i] * 128.0f, -128.0f, 127.0f);
            out[i] = static_cast<uint8_t>(static_cast<int32_t>(v) + 128);
        }
    }
}

void MixSource(ALSource* s, const ALContext* c, ALCdevice_struct* d, int32_t frames, int32_t deviceChannels) {
    const ALBuffer* b = s->currentBuffer;
    // A source started since the last update begins part-way into this one, at the time it was
    // started.
    int64_t offset = 0;
    const int64_t lastMix = g_lastMixTime.load(std::memory_order_relaxed);
    if (s->playPosition == 0 && lastMix > 0) offset = (s->playTimeStamp - lastMix) * b->frequency / 1000000;
    int32_t mixCount = frames;
    if (offset > 0 && offset < frames) {
        mixCount = frames - static_cast<int32_t>(offset);
        s->firstUpdateFrames = mixCount;
    } else {
        offset = 0;
        s->firstUpdateFrames = 0;
    }
    const bool wasJustStarted = s->justStarted;
    if (wasJustStarted) {
        // A new sound starts at its target gains, without a ramp.
        s->appliedGain = s->gain;
        ALuParams start;
        ALu_SourceParams(s, c, d, s->gain, &start);
        std::memcpy(s->previousGains, start.gains, sizeof start.gains);
        s->previousPitchFactor = start.pitchFactor;
        s->justStarted = false;
    }
    ALuParams params;
    ALu_SourceParams(s, c, d, s->gain, &params);
    const Sampler sampler = ChooseSampler(b->channels, b->bytesPerSample);
    if (sampler == nullptr) {
        MainConsole->Output("no mixing function for %d source channels %d source bytes\n", b->channels,
                            b->bytesPerSample);
        return;
    }
    s->pitchFactor = params.pitchFactor;
    const int32_t produced = sampler(g_scratch.data(), mixCount, b, s, d);
    ALu_ApplyGains(b->channels, g_scratch.data(), deviceChannels, g_mix.data() + offset * deviceChannels,
                   s->previousGains, params.gains, wasJustStarted ? 0 : mixCount, std::min(produced, mixCount));
    std::memcpy(s->previousGains, params.gains, sizeof params.gains);
    s->previousPitchFactor = params.pitchFactor;
    s->appliedGain = s->gain;
}

// Past the end of the current buffer: wraps a looping source, moves a queued one on, stops
// the rest.
void AdvanceWrap(ALSource* s, uint64_t& pos) {
    while (s->currentBuffer != nullptr && pos >= s->currentBuffer->frameCount) {
        ALBuffer* b = s->currentBuffer;
        if (s->looping && b->frameCount > 0) {
            pos %= b->frameCount;
            return;
        }
        if (s->queueHead != nullptr && b->nextQueued != nullptr) {
            pos -= b->frameCount;
            s->currentBuffer = b->nextQueued;
            ++s->buffersProcessed;
            continue;
        }
        if (s->queueHead != nullptr) s->currentBuffer = nullptr;
        pos = 0;
        s->fraction = 0;
        s->state = AL_STOPPED;
        return;
    }
}

}  // namespace

int32_t ALu_SampleMono8(float* out, int32_t count, const ALBuffer* b, const ALSource* s, const ALCdevice_struct* d) {
    return Sample<uint8_t, 1>(out, count, b, s, d);
}
int32_t ALu_SampleMono16(float* out, int32_t count, const ALBuffer* b, const ALSource* s, const ALCdevice_struct* d) {
    return Sample<int16_t, 1>(out, count, b, s, d);
}
int32_t ALu_SampleMonoFloat(float* out, int32_t count, const ALBuffer* b, const ALSource* s,
                            const ALCdevice_struct* d) {
    return Sample<float, 1>(out, count, b, s, d);
}
int32_t ALu_SampleStereo8(float* out, int32_t count, const ALBuffer* b, const ALSource* s,
                          const ALCdevice_struct* d) {
    return Sample<uint8_t, 2>(out, count, b, s, d);
}
int32_t ALu_SampleStereo16(float* out, int32_t count, const ALBuffer* b, const ALSource* s,
                           const ALCdevice_struct* d) {
    return Sample<int16_t, 2>(out, count, b, s, d);
}
int32_t ALu_SampleStereoFloat(float* out, int32_t count, const ALBuffer* b, const ALSource* s,
                              const ALCdevice_struct* d) {
    return Sample<float, 2>(out, count, b, s, d);
}

void ALu_ApplyGains(int32_t sourceChannels, const float* scratch, int32_t deviceChannels, float* mix,
                    const float* previous, const float* next, int32_t rampLength, int32_t count) {
    for (int32_t i = 0; i < sourceChannels; ++i) {
        // The slots that get a constant gain from frame 0 on are added in one pass over the
        // channel (each mix value still gets the one product it would get slot by slot).
        int32_t steady[9];
        float steadyGain[9];
        int32_t steadyCount = 0;
        for (int32_t j = 0; j < deviceChannels; ++j) {
            const float w = sourceChannels == 1 ? 1.0f : ALu_StereoWeight(deviceChannels, i, j);
            float g = previous[j] * w;
            const float target = next[j] * w;
            const float delta = rampLength > 0 ? (target - g) / static_cast<float>(rampLength) : 0.0f;
            int32_t k = 0;
            if (std::fabs(delta) > 1.1920929e-7f) {
                const int32_t rampEnd = std::min(count, rampLength);
                for (; k < rampEnd; ++k) {
                    mix[k * deviceChannels + j] += g * scratch[k * sourceChannels + i];
                    g += delta;
                }
                if (rampEnd == rampLength) g = target;
            }
            if (!(std::fabs(g) > 0.001f)) continue;
            if (k == 0) {
                steady[steadyCount] = j;
                steadyGain[steadyCount++] = g;
                continue;
            }
            for (; k < count; ++k) mix[k * deviceChannels + j] += g * scratch[k * sourceChannels + i];
        }
        if (steadyCount == 2 && deviceChannels == 2 && sourceChannels == 1) {
            const float g0 = steadyGain[0], g1 = steadyGain[1];
            const V4f gains = {g0, g1, g0, g1};
            int32_t k = 0;
            for (; k + 4 <= count; k += 4) {
                const V4f v = LoadV4f(scratch + k);
                const V4f first = __builtin_shufflevector(v, v, 0, 0, 1, 1);
                const V4f second = __builtin_shufflevector(v, v, 2, 2, 3, 3);
                StoreV4f(mix + k * 2, LoadV4f(mix + k * 2) + gains * first);
                StoreV4f(mix + k * 2 + 4, LoadV4f(mix + k * 2 + 4) + gains * second);
            }
            for (; k < count; ++k) {
                const float v = scratch[k];
                mix[k * 2] += g0 * v;
                mix[k * 2 + 1] += g1 * v;
            }
            continue;
        }
        for (int32_t n = 0; n < steadyCount; ++n) {
            const int32_t j = steady[n];
            const float g = steadyGain[n];
            for (int32_t k = 0; k < count; ++k) mix[k * deviceChannels + j] += g * scratch[k * sourceChannels + i];
        }
    }
}

void ALu_Mix(ALCdevice_struct* device, void* output, int32_t frames) {
    if (frames <= 0) return;
    ALContext* c = AL_GetCurrentContext();
    const ALFormatInfo info = AL_FormatInfo(device->format);
    if (c == nullptr || info.channels == 0) {
        Silence(output, frames, device);
        return;
    }
    std::lock_guard<CMutex> guard(c->lock);
    int32_t mostChannels = 0;
    std::vector<ALSource*>& playing = g_playing;
    playing.clear();
    for (ALSource* s : c->sources) {
        if (s->state != AL_PLAYING || s->currentBuffer == nullptr || (s->listenerMask & device->listenerMask) == 0)
            continue;
        playing.push_back(s);
        mostChannels = std::max(mostChannels, s->currentBuffer->channels);
    }
    const size_t mixValues = static_cast<size_t>(frames) * static_cast<size_t>(info.channels);
    if (g_mix.size() < mixValues) g_mix.resize(mixValues);
    const size_t scratchValues = static_cast<size_t>(frames) * static_cast<size_t>(mostChannels);
    if (g_scratch.size() < scratchValues) g_scratch.resize(scratchValues);
    std::fill(g_mix.begin(), g_mix.begin() + static_cast<std::ptrdiff_t>(mixValues), 0.0f);
    for (ALSource* s : playing) MixSource(s, c, device, frames, info.channels);
    Convert(output, g_mix.data(), mixValues, info.bytesPerSample);
    g_lastMixTime.store(static_cast<int64_t>(Timing_Time()), std::memory_order_relaxed);
}

void ALu_Advance(ALCdevice_struct* device, int32_t frames) {
    ALContext* c = AL_GetCurrentContext();
    if (c == nullptr) return;
    std::lock_guard<CMutex> guard(c->lock);
    for (ALSource* s : c->sources) {
        if (s->state != AL_PLAYING || s->currentBuffer == nullptr) continue;
        const uint64_t step = Step(s, s->currentBuffer, device);
        const uint64_t n = s->firstUpdateFrames > 0 ? static_cast<uint64_t>(s->firstUpdateFrames)
                                                    : static_cast<uint64_t>(std::max(frames, 0));
        const uint64_t fraction = (s->fraction & kFractionMask) + n * step;
        uint64_t pos = static_cast<uint64_t>(s->playPosition) + (fraction >> kFractionBits);
        s->fraction = static_cast<uint32_t>(fraction & kFractionMask);
        AdvanceWrap(s, pos);
        s->playPosition = static_cast<uint32_t>(pos);
    }
}

int64_t ALu_GetLastMixTime() { return g_lastMixTime.load(std::memory_order_relaxed); }
void ALu_SetLastMixTime(int64_t microseconds) { g_lastMixTime.store(microseconds, std::memory_order_relaxed); }
