// The devices: the ring buffer, capture conversion, the device format of an output stream, the
// null device and the start-up fallback, SDL's dummy and disk drivers for output and capture, and
// the mixer thread beside the main thread.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "audio_fixture.h"

namespace {

// Waits up to `seconds` for `done`.
template <typename F>
bool AlcWaitFor(F done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Sets SDL's audio environment for one test and restores it afterwards.
class AlcAudioEnv {
public:
    AlcAudioEnv(std::initializer_list<std::pair<const char*, std::string>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
            setenv(name, value.c_str(), 1);
        }
    }
    ~AlcAudioEnv() {
        for (const Saved& s : saved_) {
            if (s.had) setenv(s.name, s.value.c_str(), 1);
            else unsetenv(s.name);
        }
    }

private:
    struct Saved {
        const char* name;
        bool had;
        std::string value;
    };
    std::vector<Saved> saved_;
};

std::filesystem::path TempPath(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string("runner_audio_") + std::to_string(getpid()) + "_" + name);
}

TEST(AlcRingBuffer, HoldsOneByteLessThanItsSizeAndWraps) {
    RingBuffer ring(64000);
    std::vector<uint8_t> data(70000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(ring.Write(data.data(), 70000), 63999);
    EXPECT_EQ(ring.Count(), 63999);
    EXPECT_EQ(ring.Write(data.data(), 1), 0);
    std::vector<uint8_t> out(70000);
    EXPECT_EQ(ring.Read(out.data(), 60000), 60000);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 60000, data.begin()));
    // Across the end: what is written next comes back in order after the rest.
    EXPECT_EQ(ring.Write(data.data() + 63999, 6000), 6000);
    EXPECT_EQ(ring.Read(out.data(), 70000), 3999 + 6000);  // a read of more than is there takes what is there
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 9999, data.begin() + 60000));
    EXPECT_EQ(ring.Count(), 0);
}

TEST(AlcRingBuffer, StoresAndTakesWholeFramesOnly) {
    RingBuffer ring(64000, 2);
    std::vector<uint8_t> data(70000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    // Full: the odd byte left free takes no half frame, and what does not fit is dropped whole.
    EXPECT_EQ(ring.Write(data.data(), 70000), 63998);
    EXPECT_EQ(ring.Write(data.data(), 2), 0);
    std::vector<uint8_t> out(70000);
    // An odd count asked for takes the whole frames in it; the frames after it stay aligned.
    EXPECT_EQ(ring.Read(out.data(), 5), 4);
    EXPECT_EQ(ring.Write(data.data() + 63998, 7), 4);
    EXPECT_EQ(ring.Read(out.data() + 4, 70000), 63998);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 64002, data.begin()));
    EXPECT_EQ(ring.Count(), 0);
}

TEST(AlcDevice, DeviceFormatOfAnOutputStream) {
    struct Case {
        bool isFloat;
        int32_t bits, channels, format;
    };
    const Case cases[] = {
        {true, 32, 2, AL_FORMAT_STEREO_FLOAT32}, {true, 32, 6, AL_FORMAT_51CHN32},  {true, 32, 1, AL_FORMAT_MONO_FLOAT32},
        {true, 32, 3, AL_FORMAT_MONO_FLOAT32},   {false, 16, 2, AL_FORMAT_STEREO16}, {false, 16, 8, AL_FORMAT_71CHN16},
        {false, 8, 4, AL_FORMAT_QUAD8},          {false, 8, 7, AL_FORMAT_61CHN8},    {false, 24, 2, AL_FORMAT_STEREO_FLOAT32},
        {false, 24, 6, AL_FORMAT_STEREO_FLOAT32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ALC_DeviceFormatFor(c.isFloat, c.bits, c.channels), c.format)
            << c.isFloat << " " << c.bits << " bits, " << c.channels << " channels";
}

TEST(AlcCapture, ConversionTo16BitMonoAt16000) {
    struct Case {
        const char* what;
        int32_t channels, bits, rate;
        std::vector<float> input;  // float frames (interleaved) unless 16-bit
        std::vector<int16_t> want;
    };
    const Case cases[] = {
        {"mono float at 16000: every sample, the packet's last too", 1, 32, 16000, {0.5f, -0.5f, 1.0f, 0.25f},
         {16383, -16383, 32767, 8191}},
        {"mono float at 32000: every second sample", 1, 32, 32000, {0.5f, 0.1f, -0.5f, 0.1f, 0.25f, 0.1f},
         {16383, -16383, 8191}},
        {"stereo float: the sides averaged", 2, 32, 16000, {0.5f, 0.25f, -1.0f, 1.0f}, {12287, 0}},
        {"out of range is held at the ends", 1, 32, 16000, {4.0f, -4.0f}, {32767, -32768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int16_t out[16];
        const int32_t frames = static_cast<int32_t>(c.input.size()) / c.channels;
        const int32_t n = ALC_ConvertCapture(reinterpret_cast<const uint8_t*>(c.input.data()), frames, c.channels, c.bits,
                                             c.rate, out, 16);
        ASSERT_EQ(n, static_cast<int32_t>(c.want.size()));
        for (int32_t i = 0; i < n; ++i) EXPECT_EQ(out[i], c.want[static_cast<size_t>(i)]) << i;
    }
    const int16_t shorts[3] = {1, -2, 3};
    int16_t out[2];
    EXPECT_EQ(ALC_ConvertCapture(reinterpret_cast<const uint8_t*>(shorts), 3, 1, 16, 44100, out, 2), 2);
    EXPECT_EQ(out[1], -2);
    EXPECT_EQ(ALC_ConvertCapture(reinterpret_cast<const uint8_t*>(shorts), 3, 2, 16, 16000, out, 2), -1);
}

TEST(AlcCapture, PacketsIntoTheRing) {
    ConsoleCapture console;
    ALCdevice_capture device;
    device.ring = new RingBuffer(64000);
    device.captureRate = 16000;
    // A packet larger than the scratch areas arrives whole, in order.
    std::vector<float> packet(5000);
    for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<float>(i % 100) / 200.0f;
    device.ReceivePacket(reinterpret_cast<const uint8_t*>(packet.data()), 10);
    EXPECT_EQ(device.AvailableSamples(), 10);  // silence while capture is not started
    device.StartCapture();
    device.ReceivePacket(reinterpret_cast<const uint8_t*>(packet.data()), 5000);
    EXPECT_EQ(device.AvailableSamples(), 5010);
    std::vector<int16_t> out(6000, 99);
    device.CaptureSamples(out.data(), 6000);
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], 0);
    for (size_t i = 0; i < 5000; ++i)
        ASSERT_EQ(out[10 + i], static_cast<int16_t>(packet[i] * 32767.0f)) << i;
    EXPECT_EQ(out[5010], 99);
    device.captureBits = 8;
    device.ReceivePacket(reinterpret_cast<const uint8_t*>(packet.data()), 4);
    EXPECT_EQ(console.main.Take(), "Unhandled input format : 1 channels, 8 bits per sample\n");
    int32_t available = -1;
    alcGetIntegerv(&device, ALC_CAPTURE_SAMPLES, 1, &available);
    EXPECT_EQ(available, 0);
    alcGetIntegerv(&device, 0x999, 1, &available);
    EXPECT_EQ(console.main.Take(), "ZEZeduVu alcGetIntegerv currently does not support parameter 2457\n");
    EXPECT_STREQ(alcGetString(&device, ALC_DEVICE_SPECIFIER), "ZEZeduVU Device");
    EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
    EXPECT_EQ(alcGetString(&device, ALC_CAPTURE_DEVICE_SPECIFIER), nullptr);
    EXPECT_EQ(console.main.Take(), "ZEZeduVu alcGetString currently does not support getting the name of a device\n");
}

// Output start-up, one driver per case; the context is shut down at the end of each.
class AlcOutput : public ::testing::Test {
protected:
    void TearDown() override {
        OpenAL_Shutdown();
        alGetError();
        ALu_SetLastMixTime(0);
    }
    // A source that plays `frames` frames of a constant mono float once (or looping).
    int32_t PlayConstant(int32_t frames, float value, bool looping) {
        samples_.assign(static_cast<size_t>(frames), value);
        int32_t buffer = 0, source = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO_FLOAT32, samples_.data(), frames * 4, 48000);
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, buffer);
        alSourcei(source, AL_LOOPING, looping ? 1 : 0);
        alSourcePlay(source);
        return source;
    }
    static int32_t State(int32_t source) {
        int32_t state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state;
    }
    std::vector<float> samples_;
};

TEST_F(AlcOutput, FallsBackToTheNullDeviceOnce) {
    AlcAudioEnv env({{"SDL_AUDIODRIVER", "no-such-driver"}});
    ConsoleCapture console;
    ASSERT_TRUE(OpenAL_Init());
    EXPECT_FALSE(OpenAL_Init());
    EXPECT_EQ(console.debug.Take(), "Could not initialize audio output device.  Falling back to use dummy output.\n");
    const ALCdevice_struct* device = AL_GetCurrentContext()->device;
    ASSERT_NE(dynamic_cast<const ALCdevice_null*>(device), nullptr);
    EXPECT_EQ(device->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(device->frequency, 48000);
    EXPECT_EQ(device->updateSize, 1600);
    EXPECT_EQ(device->slotCount, 2);
    // Nothing plays yet, so nothing mixes: the thread comes with the first source played.
    EXPECT_FALSE(dynamic_cast<const ALCdevice_null*>(device)->thread.IsRunning());
    // The null device keeps the sources moving at real-time speed: 0.1 s of sound ends.
    const int32_t source = PlayConstant(4800, 0.5f, false);
    EXPECT_TRUE(dynamic_cast<const ALCdevice_null*>(device)->mixerMade);
    // Its panning table, made for the first source played, is the one a device made at once has.
    ALCdevice_manual made(device->format, device->frequency);
    EXPECT_EQ(std::memcmp(device->panning, made.panning, sizeof made.panning), 0);
    EXPECT_EQ(std::memcmp(device->slotKinds, made.slotKinds, sizeof made.slotKinds), 0);
    EXPECT_TRUE(AlcWaitFor([&] { return State(source) == AL_STOPPED; }, 30.0));
    EXPECT_TRUE(OpenAL_Shutdown());
    EXPECT_FALSE(OpenAL_Shutdown());
    EXPECT_EQ(AL_GetCurrentContext(), nullptr);
}

TEST_F(AlcOutput, SdlDummyDriverMixesAndAdvances) {
    AlcAudioEnv env({{"SDL_AUDIODRIVER", "dummy"}});
    ConsoleCapture console;
    ASSERT_TRUE(OpenAL_Init());
    EXPECT_EQ(console.debug.Take(), "");
    const ALCdevice_struct* device = AL_GetCurrentContext()->device;
    ASSERT_NE(dynamic_cast<const ALCdevice_platform*>(device), nullptr);
    EXPECT_GT(device->frequency, 0);
    const int32_t source = PlayConstant(4800, 0.5f, false);
    EXPECT_TRUE(AlcWaitFor([&] { return State(source) == AL_STOPPED; }, 30.0));
}

TEST_F(AlcOutput, SdlDiskDriverWritesTheMix) {
    const std::filesystem::path file = TempPath("out.raw");
    {
        AlcAudioEnv env({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file.string()}, {"SDL_DISKAUDIODELAY", "2"}});
        ASSERT_TRUE(OpenAL_Init());
        const ALCdevice_struct* device = AL_GetCurrentContext()->device;
        ASSERT_EQ(device->format, AL_FORMAT_STEREO_FLOAT32);
        const int32_t source = PlayConstant(2400, 0.5f, false);
        EXPECT_TRUE(AlcWaitFor([&] { return State(source) == AL_STOPPED; }, 30.0));
        // The source stops when its last frames are mixed; the driver's thread writes them after
        // that. A few more blocks in the file show the sound's end went out (on a loaded machine
        // the shutdown could otherwise come first).
        std::error_code ec;
        const uintmax_t atStop = std::filesystem::file_size(file, ec);
        const uintmax_t blockBytes = uintmax_t(device->updateSize) * 2 * sizeof(float);
        EXPECT_TRUE(AlcWaitFor([&] { return std::filesystem::file_size(file, ec) >= atStop + 4 * blockBytes; }, 30.0));
        OpenAL_Shutdown();
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<float> written;
    float v;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) written.push_back(v);
    std::filesystem::remove(file);
    // Silence, the sound at the listener (half power on each side) for its frames but the last, silence.
    size_t sounding = 0;
    for (size_t i = 0; i < written.size(); ++i) {
        if (written[i] == 0.0f) continue;
        EXPECT_NEAR(written[i], 0.5f * 0.70710677f, 1e-6f) << i;
        ++sounding;
    }
    EXPECT_EQ(sounding, 2u * 2399u);
}

TEST_F(AlcOutput, SdlDiskDriverCaptures) {
    const std::filesystem::path file = TempPath("in.raw");
    std::vector<float> recorded(32000);
    for (size_t i = 0; i < recorded.size(); ++i) recorded[i] = static_cast<float>(i % 1000 + 1) / 2000.0f;
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(recorded.data()), static_cast<std::streamsize>(recorded.size() * 4));
    }
    AlcAudioEnv env({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILEIN", file.string()}, {"SDL_DISKAUDIODELAY", "4"}});
    ConsoleCapture console;
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list[0], '\0');
    const std::string name = list;
    EXPECT_EQ(alcCaptureOpenDevice("no such microphone"), nullptr);
    EXPECT_EQ(console.main.Take(), "could not find device no such microphone\n");
    ALCdevice_struct* device = alcCaptureOpenDevice(name.c_str());
    ASSERT_NE(device, nullptr);
    alcCaptureStart(device);
    // Packets read before the start are stored as silence; the recording follows without a gap.
    std::vector<int16_t> got;
    auto drain = [&] {
        int32_t available = 0;
        alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &available);
        const size_t at = got.size();
        got.resize(at + static_cast<size_t>(available));
        alcCaptureSamples(device, got.data() + at, available);
    };
    const bool complete = AlcWaitFor(
        [&] {
            drain();
            size_t first = 0;
            while (first < got.size() && got[first] == 0) ++first;
            return got.size() >= first + 2000 && first < got.size();
        },
        30.0);
    alcCaptureStop(device);
    EXPECT_TRUE(alcCaptureCloseDevice(device));
    std::filesystem::remove(file);
    ASSERT_TRUE(complete);
    size_t first = 0;
    while (got[first] == 0) ++first;
    size_t j = 0;
    while (j < recorded.size() && static_cast<int16_t>(recorded[j] * 32767.0f) != got[first]) ++j;
    ASSERT_LT(j, recorded.size());
    for (size_t i = 0; i < 2000 && j + i < recorded.size(); ++i)
        ASSERT_EQ(got[first + i], static_cast<int16_t>(recorded[j + i] * 32767.0f)) << i;
}

// The mixer thread of a null device beside a main thread that makes, plays, changes and deletes
// sources and buffers (the thread sanitizer run of scripts/tsan-audio.sh reads this one).
TEST_F(AlcOutput, MixerThreadBesideTheMainThread) {
    AlcAudioEnv env({{"SDL_AUDIODRIVER", "no-such-driver"}});
    ConsoleCapture console;
    ASSERT_TRUE(OpenAL_Init());
    ALCdevice_null* device = dynamic_cast<ALCdevice_null*>(AL_GetCurrentContext()->device);
    ASSERT_NE(device, nullptr);
    // Short updates, so the thread mixes often.
    std::vector<float> samples(480, 0.25f);
    ALCdevice_manual manual(AL_FORMAT_STEREO16, 48000);
    std::atomic<bool> stop{false};
    // A second mixing thread on a manual device shares the context lock too.
    std::thread renderer([&] {
        std::vector<int16_t> block(2 * 256);
        while (!stop.load()) manual.Render(block.data(), 256);
    });
    // At least 300 ms and at least some rounds, however slowly a loaded machine runs them.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    int32_t round = 0;
    while (round < 20 || std::chrono::steady_clock::now() < end) {
        int32_t buffers[2], source = 0;
        alGenBuffers(2, buffers);
        for (int32_t b : buffers) alBufferData(b, AL_FORMAT_MONO_FLOAT32, samples.data(), 480 * 4, 48000);
        alGenSources(1, &source);
        alSourceQueueBuffers(source, 2, buffers);
        alSourcef(source, AL_PITCH, 1.0f + static_cast<float>(round % 7));
        alSource3f(source, AL_POSITION, static_cast<float>(round % 5), 0, 1);
        AL_SetPlayTimeStamp(static_cast<int64_t>(round));
        alSourcePlay(source);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        int32_t processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        alSourceStop(source);
        int32_t out[2];
        alSourceUnqueueBuffers(source, 2, out);
        alDeleteSources(1, &source);
        alDeleteBuffers(2, buffers);
        ASSERT_EQ(alGetError(), AL_NO_ERROR);
        ++round;
    }
    stop.store(true);
    renderer.join();
    EXPECT_TRUE(OpenAL_Shutdown());
}

}  // namespace
