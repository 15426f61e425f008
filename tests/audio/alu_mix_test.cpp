// The mixer's blocks worked out by hand: panning, resampling steps, buffer ends, late starts,
// gain ramps, channel layouts and the output conversion.
#include <cmath>

#include "audio_fixture.h"

namespace {

constexpr float kHalfPower = 0.70710677f;  // 1 / sqrt(2): a source at the listener on stereo

using AluMix = AudioFixture;

std::vector<float> Ramp(int32_t n, float scale) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<float>(i + 1) * scale;
    return v;
}

TEST_F(AluMix, SourceAtTheListenerAndToTheRightOnStereo) {
    const std::vector<float> samples = Ramp(64, 0.01f);
    const int32_t buffer = MakeBuffer<float>(AL_FORMAT_MONO_FLOAT32, samples, 44100);
    const int32_t s = MakeSource(buffer);
    alSourcePlay(s);
    // 11 frames: the four-frame path and the frames after it.
    std::vector<float> out = Render(11);
    for (size_t f = 0; f < 11; ++f) {
        EXPECT_NEAR(out[f * 2], samples[f] * kHalfPower, 1e-6f) << f;
        EXPECT_NEAR(out[f * 2 + 1], samples[f] * kHalfPower, 1e-6f) << f;
    }

    // Straight to the right at distance 2: half the gain by distance, all of it on the right.
    // (Played afresh: a source that moves while playing ramps from its old gains.)
    alSource3f(s, AL_POSITION, 2.0f, 0.0f, 0.0f);
    alSourcePlay(s);
    out = Render(11);
    for (size_t f = 0; f < 11; ++f) {
        EXPECT_NEAR(out[f * 2], 0.0f, 1e-6f) << f;
        EXPECT_NEAR(out[f * 2 + 1], samples[f] * 0.5f, 1e-6f) << f;
    }
}

TEST_F(AluMix, ResamplingSteps) {
    struct Case {
        const char* what;
        int32_t bufferRate, deviceRate;
        float pitch;
        // Expected output frame k as a position in buffer frames.
        float framesPerOutput;
    };
    const Case cases[] = {
        {"pitch 2 on a 22050 Hz buffer at 44100", 22050, 44100, 2.0f, 1.0f},
        {"half a frame per output frame interpolates", 44100, 44100, 0.5f, 0.5f},
        {"a 22050 Hz buffer at 44100", 22050, 44100, 1.0f, 0.5f},
        {"double speed", 48000, 48000, 2.0f, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseDevice(AL_FORMAT_MONO_FLOAT32, c.deviceRate);
        const std::vector<float> samples = Ramp(64, 0.01f);
        const int32_t s = MakeSource(MakeBuffer<float>(AL_FORMAT_MONO_FLOAT32, samples, c.bufferRate));
        alSourcef(s, AL_PITCH, c.pitch);
        alSourcePlay(s);
        const std::vector<float> out = Render(16);
        for (int32_t k = 0; k < 16; ++k) {
            const float at = c.framesPerOutput * static_cast<float>(k);
            const int32_t i = static_cast<int32_t>(at);
            const float t = at - static_cast<float>(i);
            const float want = (1.0f - t) * samples[static_cast<size_t>(i)] + t * samples[static_cast<size_t>(i + 1)];
            EXPECT_NEAR(out[static_cast<size_t>(k)], want, 1e-6f) << k;
        }
        EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), static_cast<int32_t>(c.framesPerOutput * 16));
    }
}

// Every sampler, over long stretches (its four-at-a-time path) and across the loop point, gives
// the interpolation formula exactly, and the advance leaves the source where the sampler stopped.
TEST_F(AluMix, EverySampleFormatFollowsTheInterpolationFormula) {
    struct Case {
        int32_t format;
        int32_t channels;
        int32_t bytes;
    };
    const Case cases[] = {
        {AL_FORMAT_MONO8, 1, 1},   {AL_FORMAT_MONO16, 1, 2},   {AL_FORMAT_MONO_FLOAT32, 1, 4},
        {AL_FORMAT_STEREO8, 2, 1}, {AL_FORMAT_STEREO16, 2, 2}, {AL_FORMAT_STEREO_FLOAT32, 2, 4},
    };
    for (const Case& c : cases) {
        for (const bool looping : {false, true}) {
            SCOPED_TRACE(std::to_string(c.format) + (looping ? " looping" : " once"));
            UseDevice(c.channels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32, 44100);
            const int32_t frames = looping ? 9 : 200;
            const int32_t values = frames * c.channels;
            std::vector<uint8_t> bytes(static_cast<size_t>(values * c.bytes));
            std::vector<float> expected(static_cast<size_t>(values));
            uint32_t seed = 12345;
            for (int32_t i = 0; i < values; ++i) {
                seed = seed * 1103515245u + 12345u;
                const uint32_t r = seed >> 8;
                uint8_t* at = bytes.data() + i * c.bytes;
                if (c.bytes == 1) {
                    *at = static_cast<uint8_t>(r);
                    expected[static_cast<size_t>(i)] = (static_cast<float>(*at) - 128.0f) / 128.0f;
                } else if (c.bytes == 2) {
                    const int16_t v = static_cast<int16_t>(r);
                    std::memcpy(at, &v, 2);
                    expected[static_cast<size_t>(i)] = static_cast<float>(v) / 32768.0f;
                } else {
                    const float v = static_cast<float>(r % 20001) / 10000.0f - 1.0f;
                    std::memcpy(at, &v, 4);
                    expected[static_cast<size_t>(i)] = v;
                }
            }
            const int32_t s = MakeSource(MakeBuffer<uint8_t>(c.format, bytes, 44100));
            alSourcei(s, AL_SOURCE_DIRECT, 1);
            alSourcei(s, AL_LOOPING, looping ? 1 : 0);
            const float pitch = looping ? 1.7f : 0.37f;
            alSourcef(s, AL_PITCH, pitch);
            alSourcePlay(s);
            const uint64_t step = static_cast<uint64_t>(1.0f * pitch * 44100.0f / 44100.0f * 16384.0f);
            uint64_t fixed = 0;
            for (int update = 0; update < 2; ++update) {
                const std::vector<float> out = Render(37 + update * 100);
                for (size_t k = 0; k < out.size() / static_cast<size_t>(c.channels); ++k, fixed += step) {
                    const uint64_t frame = (fixed >> 14) % static_cast<uint64_t>(frames);
                    const uint64_t next = (frame + 1) % static_cast<uint64_t>(frames);
                    const float t = static_cast<float>(fixed & 16383) / 16384.0f;
                    for (int32_t ch = 0; ch < c.channels; ++ch) {
                        const float a = expected[frame * c.channels + ch], b = expected[next * c.channels + ch];
                        ASSERT_EQ(out[k * c.channels + ch], (1.0f - t) * a + t * b) << "update " << update << " frame " << k;
                    }
                }
            }
        }
    }
}

TEST_F(AluMix, BufferEnds) {
    UseDevice(AL_FORMAT_MONO_FLOAT32, 44100);
    const std::vector<float> samples = Ramp(10, 0.1f);
    // Not looping: the last frame written is not counted, so 9 frames sound; then the source stops.
    const int32_t once = MakeSource(MakeBuffer<float>(AL_FORMAT_MONO_FLOAT32, samples, 44100));
    alSourcePlay(once);
    std::vector<float> out = Render(16);
    for (int32_t k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(out[static_cast<size_t>(k)], k < 9 ? samples[static_cast<size_t>(k)] : 0.0f) << k;
    EXPECT_EQ(SourceInt(once, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(SourceInt(once, AL_SAMPLE_OFFSET), 0);

    // The same at pitch 2, where the step from frame 8 jumps past the end without landing on the
    // last frame: the frame written at 8 is still the uncounted one, so 4 frames sound.
    const int32_t fast = MakeSource(MakeBuffer<float>(AL_FORMAT_MONO_FLOAT32, samples, 44100));
    alSourcef(fast, AL_PITCH, 2.0f);
    alSourcePlay(fast);
    out = Render(16);
    for (int32_t k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(out[static_cast<size_t>(k)], k < 4 ? samples[static_cast<size_t>(2 * k)] : 0.0f) << k;
    EXPECT_EQ(SourceInt(fast, AL_SOURCE_STATE), AL_STOPPED);

    // Looping wraps to frame 0, and the frame after the last one interpolates towards frame 0.
    const int32_t loop = MakeSource(MakeBuffer<float>(AL_FORMAT_MONO_FLOAT32, samples, 44100));
    alSourcei(loop, AL_LOOPING, 1);
    alSourcef(loop, AL_PITCH, 0.5f);
    alSourcef(loop, AL_SAMPLE_OFFSET, 9.0f);
    alSourcePlay(loop);
    alSourcef(loop, AL_SAMPLE_OFFSET, 9.0f);  // play rewinds; place it at the last frame again
    out = Render(4);
    EXPECT_FLOAT_EQ(out[0], samples[9]);
    EXPECT_FLOAT_EQ(out[1], 0.5f * samples[9] + 0.5f * samples[0]);
    EXPECT_FLOAT_EQ(out[2], samples[0]);
    EXPECT_EQ(SourceInt(loop, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(SourceInt(loop, AL_SAMPLE_OFFSET), 1);
}

TEST_F(AluMix, LateStartBeginsPartWayIntoTheUpdate) {
    UseDevice(AL_FORMAT_MONO_FLOAT32, 48000);
    const int32_t s = MakeSource(MakeBuffer<float>(AL_FORMAT_MONO_FLOAT32, Ramp(4000, 0.0001f), 48000));
    ALu_SetLastMixTime(5000000);
    AL_SetPlayTimeStamp(5000000 + 10000);  // 10 ms after the last update
    alSourcePlay(s);
    const std::vector<float> out = Render(1600);
    EXPECT_EQ(out[479], 0.0f);
    EXPECT_FLOAT_EQ(out[480], 0.0001f);
    EXPECT_FLOAT_EQ(out[481], 0.0002f);
    EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 1600 - 480);
}

TEST_F(AluMix, GainChangeRampsOverOneUpdate) {
    const int32_t s = MakeSource(MakeBuffer<float>(AL_FORMAT_MONO_FLOAT32, std::vector<float>(1000, 1.0f), 44100));
    alSourcePlay(s);
    Render(100);
    alSourcef(s, AL_GAIN, 0.0f);
    EXPECT_FLOAT_EQ(SourceFloat(s, AL_GAIN), 1.0f);  // the applied gain changes with the next mix
    std::vector<float> out = Render(100);
    for (int32_t k = 0; k < 100; ++k) {
        const float want = kHalfPower * (1.0f - static_cast<float>(k) / 100.0f);
        EXPECT_NEAR(out[static_cast<size_t>(k) * 2], want, 1e-5f) << k;
        EXPECT_NEAR(out[static_cast<size_t>(k) * 2 + 1], want, 1e-5f) << k;
    }
    EXPECT_FLOAT_EQ(SourceFloat(s, AL_GAIN), 0.0f);
    out = Render(100);
    for (float v : out) EXPECT_EQ(v, 0.0f);
    // A new sound starts at its gain without a ramp.
    alSourcef(s, AL_GAIN, 1.0f);
    alSourcePlay(s);
    out = Render(2);
    EXPECT_NEAR(out[0], kHalfPower, 1e-6f);
}

TEST_F(AluMix, StereoSourceOnFivePointOne) {
    UseDevice(AL_FORMAT_51CHN32, 48000);
    const int32_t s = MakeSource(MakeBuffer<float>(AL_FORMAT_STEREO_FLOAT32, {0.5f, 0.25f, 0.5f, 0.25f, 0.5f, 0.25f}, 48000));
    alSourcePlay(s);
    const std::vector<float> out = Render(2);
    const float g = 1.0f / std::sqrt(6.0f);  // at the listener: spread over the six slots, LFE full
    // Slots: front left, front right, centre, LFE, back left, back right.
    const float want[6] = {0.5f * g, 0.25f * g, 0.5f * 0.75f * g, 0.5f * 0.75f, 0.5f * g, 0.25f * g};
    for (int32_t f = 0; f < 2; ++f)
        for (int32_t slot = 0; slot < 6; ++slot)
            EXPECT_NEAR(out[static_cast<size_t>(f * 6 + slot)], want[slot], 1e-6f) << slot;
}

TEST_F(AluMix, SixteenBitOutputIsScaledClampedAndTruncated) {
    UseDevice(AL_FORMAT_STEREO16, 44100);
    const std::vector<float> values = {0.5f, 1.0f, -1.0f, 2.0f, -0.25f, 0.99f / 32768.0f, -3.0f, 0.0f};
    const int16_t want[] = {16384, 32767, -32768, 32767, -8192, 0, -32768, 0};
    const int32_t s = MakeSource(MakeBuffer<float>(AL_FORMAT_MONO_FLOAT32, values, 44100));
    alSourcei(s, AL_SOURCE_DIRECT, 1);  // the sample itself on every slot
    alSourcePlay(s);
    std::vector<int16_t> out(16);
    device_->Render(out.data(), 7);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(out[i * 2], want[i]) << i;
        EXPECT_EQ(out[i * 2 + 1], want[i]) << i;
    }
}

TEST_F(AluMix, SampleFormatsAndTheMissingMixingFunction) {
    ConsoleCapture console;
    struct Case {
        const char* what;
        int32_t format;
        std::vector<uint8_t> bytes;
        float first;  // the first mixed value of a direct source
    };
    const Case cases[] = {
        {"unsigned 8-bit", AL_FORMAT_MONO8, {192, 192, 192}, 0.5f},
        {"signed 16-bit", AL_FORMAT_MONO16, {0x00, 0xC0, 0x00, 0xC0}, -0.5f},
        {"stereo 8-bit", AL_FORMAT_STEREO8, {64, 64, 64, 64}, -0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseDevice(AL_FORMAT_MONO_FLOAT32, 8000);
        const int32_t s = MakeSource(MakeBuffer<uint8_t>(c.format, c.bytes, 8000));
        alSourcei(s, AL_SOURCE_DIRECT, 1);
        alSourcePlay(s);
        EXPECT_FLOAT_EQ(Render(1)[0], c.first);  // stereo on mono: half of each side
    }
    // Doubles have no mixing function: reported, not mixed, yet the position moves on.
    UseDevice(AL_FORMAT_MONO_FLOAT32, 8000);
    const int32_t s = MakeSource(MakeBuffer<double>(AL_FORMAT_MONO_DOUBLE_EXT, std::vector<double>(32, 0.5), 8000));
    alSourcePlay(s);
    const std::vector<float> out = Render(4);
    for (float v : out) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(console.main.Take(), "no mixing function for 1 source channels 8 source bytes\n");
    EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 4);
}

TEST_F(AluMix, ListenerMasks) {
    const int32_t b = MakeBuffer<float>(AL_FORMAT_MONO_FLOAT32, std::vector<float>(16, 0.5f), 44100);
    const int32_t heard = MakeSource(b);
    alPlayMask(2);
    const int32_t unheard = MakeSource(b);
    alSourcePlay(unheard);
    EXPECT_EQ(Render(1)[0], 0.0f);
    // Masked sources still move on.
    EXPECT_EQ(SourceInt(unheard, AL_SAMPLE_OFFSET), 1);
    alSourceListenerMask(unheard, 3);
    alPlayMask(1);
    alSourcePlay(heard);
    EXPECT_NEAR(Render(1)[0], 2.0f * 0.5f * kHalfPower, 1e-6f);
}

}  // namespace
