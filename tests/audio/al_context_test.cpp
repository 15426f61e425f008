// The sound interface's sources, buffers, errors and state machine, checked through its calls.
#include <cmath>
#include <limits>

#include "audio_fixture.h"
#include "runtime/memory/memory_manager.h"

namespace {

using AlContext = AudioFixture;

TEST_F(AlContext, ErrorIsReadOnce) {
    alSourcef(MakeSource(0), 0x7777, 1.0f);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(AlContext, SourceFloatParametersKeepTheOldValueWhenRefused) {
    struct Case {
        const char* what;
        int32_t param;
        float before;
        float value;
        int32_t error;
        float readBack;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"pitch 0 is raised to the smallest pitch", AL_PITCH, 1.0f, 0.0f, AL_NO_ERROR, 0.001f},
        {"negative pitch", AL_PITCH, 1.5f, -0.5f, AL_INVALID_VALUE, 1.5f},
        {"negative gain", AL_GAIN, 0.5f, -1.0f, AL_INVALID_VALUE, 0.5f},
        {"NaN gain", AL_GAIN, 0.5f, nan, AL_INVALID_VALUE, 0.5f},
        {"gain above 1", AL_GAIN, 0.5f, 3.0f, AL_NO_ERROR, 3.0f},
        {"max gain above 1", AL_MAX_GAIN, 0.75f, 1.5f, AL_INVALID_VALUE, 0.75f},
        {"min gain", AL_MIN_GAIN, 0.0f, 0.25f, AL_NO_ERROR, 0.25f},
        {"cone angle beyond a circle", AL_CONE_OUTER_ANGLE, 180.0f, 361.0f, AL_INVALID_VALUE, 180.0f},
        {"cone outer gain", AL_CONE_OUTER_GAIN, 0.0f, 0.5f, AL_NO_ERROR, 0.5f},
        {"negative rolloff", AL_ROLLOFF_FACTOR, 2.0f, -1.0f, AL_INVALID_VALUE, 2.0f},
        {"source doppler factor above 1", AL_DOPPLER_FACTOR, 0.5f, 2.0f, AL_INVALID_VALUE, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t s = MakeSource(0);
        alSourcef(s, c.param, c.before);
        ASSERT_EQ(alGetError(), AL_NO_ERROR);
        alSourcef(s, c.param, c.value);
        EXPECT_EQ(alGetError(), c.error);
        // The gain reads back as the gain of the last mix: mix once.
        const int32_t buffer = MakeBuffer<int16_t>(AL_FORMAT_MONO16, {0, 0}, 44100);
        alSourcei(s, AL_BUFFER, buffer);
        alSourcePlay(s);
        Render(1);
        alSourceStop(s);
        EXPECT_FLOAT_EQ(SourceFloat(s, c.param), c.readBack);
    }
}

TEST_F(AlContext, IntegerParametersAndQueries) {
    const int32_t s = MakeSource(0);
    alSourcei(s, AL_LOOPING, 2);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(SourceInt(s, AL_LOOPING), 0);
    alSourcei(s, AL_SOURCE_RELATIVE, 1);
    EXPECT_EQ(SourceInt(s, AL_SOURCE_RELATIVE), 1);
    alSourcei(s, 0x7777, 1);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    alSourcef(s, AL_MAX_DISTANCE, 12.75f);
    EXPECT_EQ(SourceInt(s, AL_MAX_DISTANCE), 12);
    EXPECT_EQ(SourceInt(s, AL_SOURCE_TYPE), AL_UNDETERMINED);
    EXPECT_EQ(SourceInt(s, AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);
    EXPECT_EQ(SourceInt(s, AL_SOURCE_STATE), AL_INITIAL);

    // Reading: an unknown source, no out pointer, an unknown parameter (out unchanged).
    int32_t out = 7;
    alGetSourcei(999, AL_SOURCE_STATE, &out);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    alGetSourcei(s, AL_SOURCE_STATE, nullptr);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alGetSourcei(s, 0x7777, &out);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    EXPECT_EQ(out, 7);
    // Setters ignore an unknown source without an error.
    alSourcef(999, AL_GAIN, 1.0f);
    alSourcePlay(999);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    alDistanceModel(0x1234);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alListenerf(AL_GAIN, -1.0f);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alListener3f(AL_DIRECTION, 0, 0, 0);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
}

TEST_F(AlContext, DeletedSourcesAreReusedLastInFirstOut) {
    int32_t names[5];
    alGenSources(5, names);
    EXPECT_EQ(names[0], 1);
    EXPECT_EQ(names[4], 5);
    alSourcef(5, AL_GAIN, 0.25f);
    alSourcef(5, AL_PITCH, 2.0f);
    const int32_t three = 3, five = 5;
    alDeleteSources(1, &three);
    alDeleteSources(1, &five);
    EXPECT_EQ(SourceInt(5, AL_SOURCE_STATE), -12345);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    int32_t again[3];
    alGenSources(3, again);
    EXPECT_EQ(again[0], 5);
    EXPECT_EQ(again[1], 3);
    EXPECT_EQ(again[2], 6);
    // The reused source kept its settings.
    EXPECT_FLOAT_EQ(SourceFloat(5, AL_PITCH), 2.0f);
    // Deleting several at once pushes them in list order: the later one comes back first.
    const int32_t both[2] = {2, 4};
    alDeleteSources(2, both);
    int32_t one = 0;
    alGenSources(1, &one);
    EXPECT_EQ(one, 4);
}

TEST_F(AlContext, StateMachine) {
    const int32_t buffer = MakeBuffer<int16_t>(AL_FORMAT_MONO16, std::vector<int16_t>(1000, 100), 44100);
    const int32_t s = MakeSource(buffer);
    EXPECT_EQ(SourceInt(s, AL_BUFFER), 1);
    alSourcePlay(s);
    Render(100);
    EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 100);
    // The buffer cannot change while playing.
    alSourcei(s, AL_BUFFER, 0);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(SourceInt(s, AL_BUFFER), 1);
    alSourcePause(s);
    Render(100);
    EXPECT_EQ(SourceInt(s, AL_SOURCE_STATE), AL_PAUSED);
    EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 100);
    alSourcePlay(s);  // continues where it paused
    Render(50);
    EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 150);
    alSourceStop(s);
    EXPECT_EQ(SourceInt(s, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 0);  // offsets read 0 unless playing or paused
    alSourcePlay(s);  // a stopped source starts over
    EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 0);
    alSourcef(s, AL_SEC_OFFSET, 0.5f);
    EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 22050);
    // A position beyond the buffer's end ends the sound at the next update instead of reading past it.
    Render(10);
    EXPECT_EQ(SourceInt(s, AL_SOURCE_STATE), AL_STOPPED);
}

TEST_F(AlContext, QueuesAndUnqueueBeyondProcessed) {
    const int32_t a = MakeBuffer<int16_t>(AL_FORMAT_MONO16, std::vector<int16_t>(10, 1), 44100);
    const int32_t b = MakeBuffer<int16_t>(AL_FORMAT_MONO16, std::vector<int16_t>(10, 2), 44100);
    const int32_t s = MakeSource(0);
    const int32_t queue[3] = {a, 0, b};  // zero and unknown names are skipped
    alSourceQueueBuffers(s, 3, queue);
    EXPECT_EQ(SourceInt(s, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(SourceInt(s, AL_BUFFER), 1);
    alSourcePlay(s);
    Render(15);  // into the second buffer
    EXPECT_EQ(SourceInt(s, AL_BUFFERS_PROCESSED), 1);
    EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 5);
    int32_t out[2] = {0, 0};
    alSourceUnqueueBuffers(s, 2, out);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(SourceInt(s, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(out[0], 0);
    alSourceUnqueueBuffers(s, 1, out);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(out[0], a);
    EXPECT_EQ(SourceInt(s, AL_BUFFERS_QUEUED), 1);
    // The end of the queue stops the source without a current buffer.
    Render(10);
    EXPECT_EQ(SourceInt(s, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(SourceInt(s, AL_BUFFER), 0);
    // The last buffer is not counted as processed by its end (only by a stop).
    EXPECT_EQ(SourceInt(s, AL_BUFFERS_PROCESSED), 0);
    // Stop counts every queued buffer as processed.
    alSourceQueueBuffers(s, 1, &a);
    alSourceStop(s);
    EXPECT_EQ(SourceInt(s, AL_BUFFERS_PROCESSED), 2);
    // A buffer already in one queue is refused by another (its links would cut the first queue).
    const int32_t other = MakeSource(0);
    alSourceQueueBuffers(other, 1, &a);
    EXPECT_EQ(alGetError(), AL_INVALID_OPERATION);
    EXPECT_EQ(SourceInt(other, AL_BUFFERS_QUEUED), 0);
}

TEST_F(AlContext, BufferDataErrors) {
    struct Case {
        const char* what;
        bool knownName;
        int32_t format;
        int32_t size;
        int32_t frequency;
        int32_t error;
    };
    const Case cases[] = {
        {"3 bytes of stereo 16-bit", true, AL_FORMAT_STEREO16, 3, 44100, AL_INVALID_VALUE},
        {"a format only devices use", true, AL_FORMAT_QUAD16, 8, 44100, AL_INVALID_ENUM},
        {"no bytes", true, AL_FORMAT_MONO8, 0, 44100, AL_INVALID_VALUE},
        {"a rate of 0", true, AL_FORMAT_MONO8, 4, 0, AL_INVALID_VALUE},
        {"an unknown buffer", false, AL_FORMAT_MONO8, 4, 44100, AL_INVALID_NAME},
        {"double samples are accepted", true, AL_FORMAT_MONO_DOUBLE_EXT, 16, 44100, AL_NO_ERROR},
    };
    static const uint8_t bytes[16] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t name = 999;
        if (c.knownName) alGenBuffers(1, &name);
        alBufferData(name, c.format, bytes, c.size, c.frequency);
        EXPECT_EQ(alGetError(), c.error);
        int32_t size = -1;
        alGetBufferi(name, AL_SIZE, &size);
        alGetError();
        if (c.knownName) {
            EXPECT_EQ(size, c.error == AL_NO_ERROR ? c.size : 0);
        }
    }
}

TEST_F(AlContext, BufferQueriesLabelsAndDeletion) {
    const int32_t b = MakeBuffer<int16_t>(AL_FORMAT_STEREO16, std::vector<int16_t>(8, 0), 22050);
    int32_t v = 0;
    const std::pair<int32_t, int32_t> expected[] = {{AL_FREQUENCY, 22050}, {AL_BITS, 16}, {AL_CHANNELS, 2}, {AL_SIZE, 16}};
    for (auto [param, want] : expected) {
        alGetBufferi(b, param, &v);
        EXPECT_EQ(v, want) << std::hex << param;
    }
    alGetBufferi(0, AL_SIZE, &v);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    EXPECT_FALSE(alIsBuffer(0));
    EXPECT_TRUE(alIsBuffer(b));
    EXPECT_STREQ(AL_BufferLabel(b), "test");
    alBufferLabel(b, "jump");
    alBufferLabel(b, "jump again");
    EXPECT_STREQ(AL_BufferLabel(b), "jump again");

    // A buffer a source holds is not freed under it.
    const int32_t s = MakeSource(b);
    alDeleteBuffers(1, &b);
    EXPECT_EQ(alGetError(), AL_INVALID_OPERATION);
    EXPECT_TRUE(alIsBuffer(b));
    alSourcei(s, AL_BUFFER, 0);
    alDeleteBuffers(1, &b);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_FALSE(alIsBuffer(b));

    // Owned data is freed with its buffer (the sanitizer build catches a leak or a double free).
    void* owned = MemoryManager::Alloc(8, __FILE__, __LINE__, true);
    int32_t o = 0;
    alGenBuffers(1, &o);
    alBufferData(o, AL_FORMAT_MONO16, owned, 8, 8000);
    alBufferOwnData(o);
    alDeleteBuffers(1, &o);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST(AlNoContext, EntryPointsDoNothing) {
    ASSERT_EQ(AL_GetCurrentContext(), nullptr);
    int32_t names[2] = {-1, -1};
    alGenSources(2, names);
    alGenBuffers(2, names);
    EXPECT_EQ(names[0], -1);
    alSourcef(1, AL_GAIN, -5.0f);
    alGetSourcei(1, AL_SOURCE_STATE, names);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_FALSE(alIsBuffer(1));
    // The mixer writes silence.
    ALCdevice_manual device(AL_FORMAT_STEREO16, 48000);
    int16_t out[8];
    std::memset(out, 0x55, sizeof out);
    device.Render(out, 4);
    for (int16_t v : out) EXPECT_EQ(v, 0);
}

}  // namespace
