// Buffer sounds, play queues, streams and recording over the audio manager on a manual device:
// sounds heard through mixed samples, events delivered through the real request list, script
// buffers that move or go while the mixer reads them, and recording from SDL's disk driver.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "audio/buffers/audio_buffers.h"
#include "audio/ogg/ogg_audio.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_tables.h"
#include "data/file/file_names.h"
#include "net/async/async_requests.h"
#include "runtime/support/error.h"
#include "runtime/value/value.h"
#include "runtime/value/value_convert.h"

#include "audio_manager_fixture.h"
#include "ogg_encode.h"

namespace {

// One delivered asynchronous event: its map's keys and values, and for a recording event the
// bytes of its buffer as the event saw them.
struct Delivered {
    int32_t subNumber = 0;
    // Values with string text go into texts and the others into numbers, so a test can compare a
    // whole event with one map and notice an extra key.
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
    std::vector<uint8_t> bufferBytes;
};
// RecordEvent appends here in delivery order. The fixture clears the list on both sides of a test,
// so no event carries over to the next.
std::vector<Delivered> g_delivered;

// Splits a map into its numbers, which are returned, and its strings, which go to texts when that
// is not null. A missing map gives an empty result, and entries whose key is not a string are
// skipped.
std::map<std::string, double> NumbersOf(int32_t mapIndex, std::map<std::string, std::string>* texts) {
    std::map<std::string, double> numbers;
    const CDS_Map* map = DsMap_Get(mapIndex);
    if (!map) return numbers;
    map->ForEach([&](const CDS_Map::Entry* e) {
        const char* key = Value_StringTextOrNull(&e->key);
        if (!key) return;
        // A string value is kept out of the numbers even when the caller passed no place for
        // texts.
        if (const char* text = Value_StringTextOrNull(&e->value)) {
            if (texts) (*texts)[key] = text;
        } else {
            numbers[key] = Value_ToReal(&e->value);
        }
    });
    return numbers;
}

// The event raiser of the request list. It copies what it needs at once, because the event's map
// and a recording's buffer do not outlive the event.
void RecordEvent(int32_t subNumber) {
    Delivered d;
    d.subNumber = subNumber;
    d.numbers = NumbersOf(g_AsyncLoadMap, &d.texts);
    if (subNumber == AUDIO_ASYNC_RECORDING_EVENT) {
        const IBuffer* buffer = Buffer_Get(static_cast<int32_t>(d.numbers["buffer_id"]));
        if (buffer) d.bufferBytes.assign(buffer->m_data, buffer->m_data + buffer->m_used);
    }
    g_delivered.push_back(d);
}

// Waits up to `seconds` for `done`, which polls the state it waits for.
template <typename F>
bool BuffersWaitFor(F done, double seconds) {
    // The condition is tested before the clock, so one that already holds succeeds even with no
    // time left. It may also do work on each poll: some callers tick the game or mix a frame in
    // it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Joins the audio manager to the real script buffers and request list. Events posted by the audio
// code wait in that list until Async_ProcessRequests hands them to RecordEvent.
class AudioBuffersFixture : public AudioManagerFixture {
protected:
    // The error, buffer and request modules have to be up before AudioBuffers_Install connects the
    // audio code to them.
    void SetUp() override {
        AudioManagerFixture::SetUp();
        Error_Init();
        savedHeadless_ = g_ErrorSettings.headless;
        g_ErrorSettings.headless = true;
        Buffer_Init();
        Async_Init();
        Async_SetEventRaiser(RecordEvent);
        g_delivered.clear();
        // The hooks are read, changed in one field and written back, so that the other layers'
        // hooks stay in place.
        AudioLayerHooks layers = Audio_LayerHooks();
        layers.postAsyncEvent = Async_PostEvent;
        Audio_SetLayerHooks(layers);
        AudioBuffers_Install(Async_PostEventWithBuffer);
    }

    void TearDown() override {
        // The audio manager goes first, while the script buffers its sounds refer to still exist.
        AudioManagerFixture::TearDown();
        // Cleared before Buffer_Shutdown, so that the buffers released there no longer call into
        // audio code that has been taken down.
        Buffer_SetMemoryListener(nullptr);
        Async_Shutdown();
        Async_SetEventRaiser(nullptr);
        Buffer_Shutdown();
        g_ErrorSettings.headless = savedHeadless_;
        Error_Init();
        g_delivered.clear();
    }

    // A script buffer of `type` holding the samples; its used size is their size.
    template <typename T>
    int32_t ScriptBuffer(const std::vector<T>& samples, int32_t type = eBuffer_Grow) {
        const int32_t bytes = static_cast<int32_t>(samples.size() * sizeof(T));
        // An alignment of 1 packs the samples without gaps, so byte offsets in the tests can be
        // worked out from the sample size.
        const int32_t index = Buffer_Create(bytes, type, 1);
        Buffer_Get(index)->WriteBytes(samples.data(), static_cast<int32_t>(sizeof(T)), static_cast<int32_t>(samples.size()));
        return index;
    }
    static std::vector<int16_t> Constant16(size_t count, int16_t value) { return std::vector<int16_t>(count, value); }

    // The left channel of `frames` mixed frames.
    std::vector<float> RenderLeft(int32_t frames) {
        const std::vector<float> out = Render(frames);
        std::vector<float> left;
        // Frames are interleaved, so stepping by the channel count from index 0 picks the first
        // channel of each.
        for (size_t i = 0; i < out.size(); i += static_cast<size_t>(DeviceChannels())) left.push_back(out[i]);
        return left;
    }

    // One frame of the game: the mixer's share, the tick, the request list's pump.
    std::vector<float> Frame(int32_t frames = 2048) {
        // The order lets one call show a whole round: the mix uses up samples, the tick notices
        // what finished, and the pump delivers the events posted for it.
        std::vector<float> left = RenderLeft(frames);
        Tick();
        Async_ProcessRequests();
        return left;
    }

    // Returns copies and leaves g_delivered as it was, so a test that calls it repeatedly sees
    // earlier events again.
    static std::vector<Delivered> EventsOf(int32_t subNumber) {
        std::vector<Delivered> out;
        for (const Delivered& d : g_delivered)
            if (d.subNumber == subNumber) out.push_back(d);
        return out;
    }

    bool savedHeadless_ = false;
};

// ----- Buffer sounds -----

using AudioBufferSound = AudioBuffersFixture;

TEST_F(AudioBufferSound, RefusalsSayWhyAndChangeNothing) {
    ConsoleCapture console;
    // 100 samples of two bytes give 200 used bytes, the limit that the offset and length cases run
    // against.
    const int32_t full = ScriptBuffer(Constant16(100, 1000));
    // It has room for 64 bytes but nothing was written, and the used size is what counts. It is
    // the second buffer made, hence the "buffer 1" in the message.
    const int32_t empty = Buffer_Create(64, eBuffer_Grow, 1);
    struct Case {
        int32_t buffer, type, offset, length, channels;
        const char* said;
    };
    // Offset and length are in bytes, and a length of 0 means the rest of the buffer. Offset 100
    // with length 101 ends at 201, one byte past the 200 in use.
    const Case cases[] = {
        {full, eBuffer_S8, 0, 0, 0, "ERROR!!! :: audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)\n"},
        {77, eBuffer_S16, 0, 0, 0, "audio_create_buffer_sound: Invalid buffer id: 77\n"},
        {empty, eBuffer_S16, 0, 0, 0, "audio_create_buffer_sound: not queueing data, buffer 1 is empty\n"},
        {full, eBuffer_S16, 0, 0, 3,
         "ERROR!!! :: audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d\n"},
        {full, eBuffer_S16, 100, 101, 0,
         "ERROR!!! :: audio_create_buffer_sound: not enough data in buffer to create sound with offset 100 length 101\n"},
        {full, eBuffer_S16, 0, 2147483647, 0,
         "ERROR!!! :: audio_create_buffer_sound: not enough data in buffer to create sound with offset 0 length "
         "2147483647\n"},
        // Three bytes are not a whole number of 16-bit samples: the engine refuses the data.
        {full, eBuffer_S16, 0, 3, 0,
         "OpenAL error: 40963 (Audio_CreateBufferSound(2))\nERROR!!! :: audio_create_buffer_sound: can't create buffer "
         "from this data - please check the parameters\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Audio_CreateBufferSound(c.buffer, c.type, 44100, c.offset, c.length, c.channels), -1) << c.said;
        EXPECT_EQ(console.main.Take(), c.said);
        // Puts the error state back to its start, so that an error raised by one case does not
        // affect the next.
        Error_Init();
    }
    // The table may have grown during the attempts, so its slots are checked for being empty
    // rather than its size for being zero.
    for (const CAudioSound* sound : g_Audio.bufferSounds) EXPECT_EQ(sound, nullptr);
    // A use count left behind would make the script buffer look as if a sound still played from
    // it.
    EXPECT_EQ(Buffer_Get(full)->m_useCount, 0);
    EXPECT_EQ(context_->buffers.size(), 0u);  // the refused engine buffer went too
}

TEST_F(AudioBufferSound, LengthRateFormatAndSlots) {
    const int32_t stereo = ScriptBuffer(Constant16(88200, 100));  // 176400 bytes
    struct Case {
        int32_t type, rate, offset, length, channels;
        float seconds;
        int32_t frequency, engineChannels, bits;
    };
    // Lengths follow from bytes, frame size and the limited rate. In the first row 176400 bytes /
    // 4 bytes a frame / 44100 is one second. Rates are held within 1000 to 48000: 1000 bytes asked
    // for at 500 Hz last one second at 1000, and 96000 bytes of 8-bit stereo at 96000 Hz last one
    // second at 48000.
    const Case cases[] = {
        {eBuffer_S16, 44100, 0, 0, 1, 1.0f, 44100, 2, 16},
        {eBuffer_S16, 44100, 88200, 0, 1, 0.5f, 44100, 2, 16},
        {eBuffer_S16, 44100, -5, 44100, 0, 0.5f, 44100, 1, 16},  // a negative offset reads from 0
        {eBuffer_U8, 500, 0, 1000, 2, 1.0f, 1000, 1, 8},         // 3-D plays as mono
        {eBuffer_U8, 96000, 0, 96000, 1, 1.0f, 48000, 2, 8},
    };
    for (const Case& c : cases) {
        const int32_t id = Audio_CreateBufferSound(stereo, c.type, c.rate, c.offset, c.length, c.channels);
        ASSERT_EQ(id, AUDIO_BUFFER_SOUND_BASE) << c.rate;  // the slot freed before is taken again
        const CAudioSound* sound = Audio_GetSound(id);
        EXPECT_FLOAT_EQ(Audio_GetSoundLength(id), c.seconds) << c.rate;
        EXPECT_EQ(sound->bufferIndex, stereo);
        int32_t frequency = 0, channels = 0, bits = 0;
        alGetBufferi(sound->engineBuffer, AL_FREQUENCY, &frequency);
        alGetBufferi(sound->engineBuffer, AL_CHANNELS, &channels);
        alGetBufferi(sound->engineBuffer, AL_BITS, &bits);
        EXPECT_EQ(frequency, c.frequency);
        EXPECT_EQ(channels, c.engineChannels);
        EXPECT_EQ(bits, c.bits);
        // The sound holds one use of the script buffer and gives it back when freed; the second
        // free below finds no sound and returns 0 without lowering the count again.
        EXPECT_EQ(Buffer_Get(stereo)->m_useCount, 1);
        EXPECT_EQ(Audio_FreeBufferSound(id), 1);
        EXPECT_EQ(Buffer_Get(stereo)->m_useCount, 0);
        EXPECT_EQ(Audio_GetSound(id), nullptr);
        EXPECT_EQ(Audio_FreeBufferSound(id), 0);
    }
    EXPECT_EQ(context_->buffers.size(), 0u);
    // The table grows 16 slots at a time.
    std::vector<int32_t> ids;
    // The 17th sound does not fit in the first 16 slots, so the table grows to 32. All of them
    // read the same four bytes, yet each holds its own use of the buffer.
    for (int32_t i = 0; i < 17; ++i) ids.push_back(Audio_CreateBufferSound(stereo, eBuffer_S16, 44100, 0, 4, 0));
    EXPECT_EQ(ids.back(), AUDIO_BUFFER_SOUND_BASE + 16);
    EXPECT_EQ(g_Audio.bufferSounds.size(), 32u);
    EXPECT_EQ(Buffer_Get(stereo)->m_useCount, 17);
    // One id lies just below the range of buffer sounds and the other beyond the 32 slots; both
    // are refused instead of being used as an index.
    EXPECT_EQ(Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE - 1), 0);
    EXPECT_EQ(Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE + 40), 0);
}

TEST_F(AudioBufferSound, PlaysTheBufferInPlaceAndStopsWhenFreed) {
    const int32_t index = ScriptBuffer(Constant16(44100, 8192));
    const int32_t id = Audio_CreateBufferSound(index, eBuffer_S16, 44100, 0, 0, 0);
    const int32_t voice = Audio_PlaySimpleSound(id, 1, 1);
    ASSERT_GT(voice, AUDIO_VOICE_BASE);
    const float level = MixedLevel(1024);
    EXPECT_GT(level, 0.1f);
    // Nothing is copied: what the script writes into the buffer is what plays.
    std::vector<int16_t> louder(44100, 16384);
    // Writing left the position at the end, so without the seek a growing buffer would append and
    // the part being played would stay the same.
    Buffer_Get(index)->Seek(0, 0);
    Buffer_Get(index)->WriteBytes(louder.data(), 2, 44100);
    // 16384 is twice 8192, so the level doubles exactly if the mixer reads the new bytes.
    EXPECT_FLOAT_EQ(MixedLevel(1024), 2 * level);
    EXPECT_EQ(Audio_FreeBufferSound(id), 1);
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_EQ(PeakLevel(1024), 0.0f);
}

// The mixer reads a buffer sound straight from the script buffer's memory: a resize moves that
// memory and a deletion frees it. Under the address sanitizer a read of the old memory fails.
TEST_F(AudioBufferSound, TheMixerNeverReadsMemoryTheScriptBufferGaveUp) {
    // The sound covers bytes 882 to 5292 of 17640, which is 2205 frames. It starts off zero so
    // that a move which forgot the offset would read the wrong place.
    const int32_t index = ScriptBuffer(Constant16(8820, 8192));
    const int32_t id = Audio_CreateBufferSound(index, eBuffer_S16, 44100, 882, 4410, 0);
    ASSERT_GT(Audio_PlaySimpleSound(id, 1, 1), AUDIO_VOICE_BASE);
    const float level = MixedLevel(512);
    ASSERT_GT(level, 0.1f);

    // Growing: the sound follows the memory to its new place and goes on reading it.
    IBuffer* buffer = Buffer_Get(index);
    // The new size is far larger than the old one, to force the memory to a new place.
    buffer->Resize(1 << 20);
    EXPECT_FLOAT_EQ(MixedLevel(512), level);
    std::vector<int16_t> louder(8820, 16384);
    buffer->Seek(0, 0);
    buffer->WriteBytes(louder.data(), 2, 8820);
    EXPECT_FLOAT_EQ(MixedLevel(512), 2 * level);

    // Shrinking below the sound's range: the sound keeps its own copy of what it played.
    buffer->Resize(1000);
    EXPECT_FLOAT_EQ(MixedLevel(512), 2 * level);
    buffer->Resize(20000);
    buffer->Seek(0, 0);
    // The buffer is big enough again and now silent. An unchanged level shows that the sound did
    // not go back to reading it.
    buffer->WriteBytes(Constant16(8820, 0).data(), 2, 8820);
    EXPECT_FLOAT_EQ(MixedLevel(512), 2 * level);

    // Deleted (the paths that skip the use-count check): still its own copy, and the use count
    // it held does not fall on the buffer that takes the slot next.
    Buffer_Free(index);
    // 4410 frames run through the 2205-frame loop twice, so every part of the copy is read after
    // the buffer has gone.
    EXPECT_FLOAT_EQ(MixedLevel(4410), 2 * level);
    // The new buffer has to get the same index; otherwise the use count check below would look at
    // an unrelated slot.
    ASSERT_EQ(ScriptBuffer(Constant16(10, 1)), index);
    EXPECT_EQ(Audio_FreeBufferSound(id), 1);
    // Freeing the sound must not take a use from the newcomer, whose count would drop to -1.
    EXPECT_EQ(Buffer_Get(index)->m_useCount, 0);
}

// The same beside a thread that mixes all the while, as the output device's thread does.
TEST_F(AudioBufferSound, AMixingThreadBesideMovesAndDeletions) {
    std::atomic<bool> stop{false};
    // Counts finished blocks, which lets the main thread wait for the mixer's progress instead of
    // sleeping for a guessed time.
    std::atomic<int32_t> blocks{0};
    std::thread mixer([&] {
        // Two floats for each of the 256 frames, as the device mixes in stereo.
        std::vector<float> block(static_cast<size_t>(2 * 256));
        while (!stop.load()) {
            device_->Render(block.data(), 256);
            ++blocks;
        }
    });
    for (int32_t round = 0; round < 100; ++round) {
        const int32_t index = ScriptBuffer(Constant16(2048, 4096));
        const int32_t id = Audio_CreateBufferSound(index, eBuffer_S16, 44100, 0, 0, 0);
        // The loop uses EXPECT and not ASSERT: an ASSERT would return from the test with the
        // thread still running, and destroying a std::thread that was not joined ends the program.
        EXPECT_GT(Audio_PlaySimpleSound(id, 1, 1), AUDIO_VOICE_BASE);
        // The mixer reads the sound between each change.
        auto mixedOnce = [&] {
            // Waits until the counter passes the value seen now, so at least one block finishes
            // after the change just made. That block may have been under way already.
            const int32_t seen = blocks.load();
            return BuffersWaitFor([&] { return blocks.load() > seen; }, 30.0);
        };
        EXPECT_TRUE(mixedOnce());
        // The sound needs 4096 bytes, so any size from 8192 up keeps its whole range. Adding the
        // round varies the size between rounds.
        Buffer_Get(index)->Resize(8192 + round);  // moved, still holding the sound
        EXPECT_TRUE(mixedOnce());
        Buffer_Get(index)->Resize(100);  // the sound's range cut off
        EXPECT_TRUE(mixedOnce());
        Buffer_Free(index);
        EXPECT_TRUE(mixedOnce());
        EXPECT_EQ(Audio_FreeBufferSound(id), 1);
    }
    // The thread uses stop, blocks and the device by reference, so it has to end before the test's
    // locals and the fixture go.
    stop.store(true);
    mixer.join();
}

TEST_F(AudioBufferSound, AQueuedSoundFreedByIdNoLongerReadsTheBuffer) {
    const int32_t queue = Audio_CreatePlayQueue(eBuffer_S16, 44100, 0);
    const int32_t index = ScriptBuffer(Constant16(4410, 8192));
    ASSERT_GT(Audio_QueueSound(queue, index, 0, 0), AUDIO_VOICE_BASE);
    ASSERT_GT(Audio_PlaySimpleSound(queue, 1, 0), AUDIO_VOICE_BASE);
    const float level = MixedLevel(256);
    // The engine keeps a buffer a source has queued; the script's buffer is free to go all the same.
    EXPECT_EQ(Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE), 1);
    // Clears any error left by freeing a buffer that the source still has queued.
    alGetError();
    Buffer_Free(index);
    // The same level after the deletion shows that the queued sound plays from memory of its own.
    EXPECT_FLOAT_EQ(MixedLevel(256), level);
}

// ----- Play queues -----

using AudioPlayQueue = AudioBuffersFixture;

TEST_F(AudioPlayQueue, RefusalsSayWhy) {
    ConsoleCapture console;
    EXPECT_EQ(Audio_CreatePlayQueue(eBuffer_S16, 44100, 5), -1);
    EXPECT_EQ(console.main.Take(),
              "ERROR!!! :: audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d\n");
    Error_Init();
    EXPECT_EQ(Audio_CreatePlayQueue(eBuffer_F32, 44100, 0), -1);
    EXPECT_EQ(console.main.Take(), "ERROR!!! :: audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)\n");
    Error_Init();
    const int32_t queue = Audio_CreatePlayQueue(eBuffer_U8, 500, 1);
    EXPECT_EQ(queue, AUDIO_PLAY_QUEUE_BASE);
    EXPECT_EQ(console.main.Take(), "create queue 200000\n");
    // The queue holds its rate to the same lower limit as buffer sounds: 500 becomes 1000.
    EXPECT_EQ(g_Audio.playQueues[0]->sampleRate, 1000);
    EXPECT_EQ(Audio_QueueSound(queue + 1, 0, 0, 0), -1);
    EXPECT_EQ(console.main.Take(), "audio_queue_buffer_sound : Invalid queue id: 200001\n");
    // Two messages appear because queueing first makes a buffer sound from the script buffer, and
    // then refuses the -1 it got back.
    EXPECT_EQ(Audio_QueueSound(queue, 9, 0, 0), -1);
    EXPECT_EQ(console.main.Take(),
              "audio_create_buffer_sound: Invalid buffer id: 9\naudio_queue_buffer_sound : Invalid buffer sound id: -1\n");
    // With the second setting on, queueing gives -1 without a message. It is switched off again
    // before the queue is freed.
    Audio_Configure(true, true);
    EXPECT_EQ(Audio_QueueSound(queue, 0, 0, 0), -1);
    EXPECT_EQ(console.main.Take(), "");
    Audio_Configure(true, false);
    EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
    EXPECT_EQ(Audio_FreePlayQueue(queue), 0);
    EXPECT_EQ(Audio_FreePlayQueue(AUDIO_BUFFER_SOUND_BASE), 0);
}

TEST_F(AudioPlayQueue, ThreeBuffersPlayInTurnAndEachIsReportedOnce) {
    const int32_t queue = Audio_CreatePlayQueue(eBuffer_S16, 44100, 0);
    // The values are one, two and three times 4096, so the level heard tells which buffer is
    // playing.
    const int16_t values[3] = {4096, 8192, 12288};
    int32_t buffers[3];
    int32_t queueVoice = 0;
    for (int32_t i = 0; i < 3; ++i) {
        buffers[i] = ScriptBuffer(Constant16(4410, values[i]));
        const int32_t voice = Audio_QueueSound(queue, buffers[i], 0, 0);
        ASSERT_GT(voice, AUDIO_VOICE_BASE);
        if (i > 0) {
            EXPECT_EQ(voice, queueVoice);  // one voice plays the whole queue
        }
        queueVoice = voice;
    }
    // Queueing does not start it.
    EXPECT_EQ(PeakLevel(512), 0.0f);
    const int32_t playing = Audio_PlaySimpleSound(queue, 1, 0);
    ASSERT_GT(playing, AUDIO_VOICE_BASE);
    EXPECT_EQ(Audio_PlaySimpleSound(queue, 1, 0), -1);  // already playing

    std::vector<float> heard;
    // Stops once the third event is in. The buffers last 13230 frames, or seven calls of 2048, so
    // 20 is only a limit that keeps a lost event from looping for ever.
    for (int32_t frame = 0; frame < 20 && EventsOf(AUDIO_ASYNC_PLAYBACK_EVENT).size() < 3; ++frame) {
        const std::vector<float> left = Frame();
        heard.insert(heard.end(), left.begin(), left.end());
    }
    const std::vector<Delivered> events = EventsOf(AUDIO_ASYNC_PLAYBACK_EVENT);
    ASSERT_EQ(events.size(), 3u);
    for (int32_t i = 0; i < 3; ++i) {
        // Comparing whole maps also rules out extra keys. queue_shutdown is 0 here because the
        // buffers played to their end.
        const std::map<std::string, double> expected = {
            {"queue_id", queue}, {"buffer_id", buffers[i]}, {"queue_shutdown", 0}};
        EXPECT_EQ(events[static_cast<size_t>(i)].numbers, expected) << i;
        EXPECT_TRUE(events[static_cast<size_t>(i)].texts.empty());
        EXPECT_EQ(Buffer_Get(buffers[i])->m_useCount, 0) << i;
    }
    for (const CAudioSound* sound : g_Audio.bufferSounds) EXPECT_EQ(sound, nullptr);

    // Heard: the three levels in turn, each 4410 frames long, then silence.
    const float unit = heard[10];
    ASSERT_GT(unit, 0.0f);
    for (int32_t i = 0; i < 3; ++i)
        for (size_t at : {size_t(2), size_t(2205), size_t(4407)})
            EXPECT_FLOAT_EQ(heard[static_cast<size_t>(i) * 4410 + at], unit * static_cast<float>(i + 1)) << i << " " << at;
    EXPECT_EQ(heard[3 * 4410 + 2], 0.0f);

    // A queue that played out takes more, and plays only the new buffer.
    const int32_t more = ScriptBuffer(Constant16(4410, 4096));
    // The queue keeps its voice after running dry, so the id is the same as before, but it has to
    // be played again.
    EXPECT_EQ(Audio_QueueSound(queue, more, 0, 0), playing);
    ASSERT_GT(Audio_PlaySimpleSound(queue, 1, 0), AUDIO_VOICE_BASE);
    EXPECT_FLOAT_EQ(RenderLeft(64)[10], unit);
}

TEST_F(AudioPlayQueue, FreeingReportsEveryBufferStillQueued) {
    const int32_t queue = Audio_CreatePlayQueue(eBuffer_U8, 22050, 1);
    std::vector<int32_t> buffers;
    for (int32_t i = 0; i < 3; ++i) {
        // 2000 bytes of 8-bit stereo are 1000 frames, so the 256 frames mixed below cannot finish
        // even the first buffer.
        buffers.push_back(ScriptBuffer(std::vector<uint8_t>(2000, static_cast<uint8_t>(160 + i))));
        ASSERT_GT(Audio_QueueSound(queue, buffers.back(), 0, 0), AUDIO_VOICE_BASE);
    }
    ASSERT_GT(Audio_PlaySimpleSound(queue, 1, 0), AUDIO_VOICE_BASE);
    Frame(256);  // part of the first buffer
    EXPECT_TRUE(g_delivered.empty());
    EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
    // Freeing the queue only posts the events, and the pump delivers them. No tick is needed in
    // between.
    Async_ProcessRequests();
    const std::vector<Delivered> events = EventsOf(AUDIO_ASYNC_PLAYBACK_EVENT);
    ASSERT_EQ(events.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].numbers.at("buffer_id"), buffers[i]);
        // The 1 tells the script that these buffers came back because the queue was freed,
        // including the two that never started.
        EXPECT_EQ(events[i].numbers.at("queue_shutdown"), 1);
        EXPECT_EQ(events[i].numbers.at("queue_id"), queue);
    }
    EXPECT_EQ(PeakLevel(512), 0.0f);
    EXPECT_EQ(context_->buffers.size(), 0u);
    // The slot is taken again by the next queue, which gets a voice of its own.
    EXPECT_EQ(Audio_CreatePlayQueue(eBuffer_U8, 22050, 0), queue);
    EXPECT_GT(Audio_QueueSound(queue, buffers[0], 0, 0), AUDIO_VOICE_BASE);
}

// ----- Streams -----

class AudioStream : public AudioBuffersFixture {
protected:
    void SetUp() override {
        AudioBuffersFixture::SetUp();
        // The process id keeps test programs running at the same time out of each other's folders.
        root_ = std::filesystem::temp_directory_path() / ("runner_audio_streams_" + std::to_string(getpid()));
        std::filesystem::create_directories(root_ / "save");
        std::filesystem::create_directories(root_ / "game");
        // One letter is enough content for the tests that only look a file up or replace the
        // streaming layer; decoding needs a real file, which the playback test writes itself.
        std::ofstream(root_ / "save" / "saved.ogg") << "x";
        std::ofstream(root_ / "game" / "music.ogg") << "x";
        std::ofstream(root_ / "save" / "both.ogg") << "x";
        std::ofstream(root_ / "game" / "both.ogg") << "x";
        LoadSave_Init();
        LoadSave_SetGameFolder((root_ / "game").string().c_str());
        LoadSave_SetSaveArea((root_ / "save").string().c_str());
    }
    void TearDown() override {
        // The file layer lets go of the folders before they are removed, and the audio fixture
        // goes last, in the reverse order of SetUp.
        LoadSave_Shutdown();
        std::filesystem::remove_all(root_);
        AudioBuffersFixture::TearDown();
    }
    std::filesystem::path root_;
};

TEST_F(AudioStream, FilesAreFoundInTheSaveAreaFirst) {
    ConsoleCapture console;
    struct Case {
        const char* name;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"saved.ogg", root_ / "save" / "saved.ogg"},
        {"music.ogg", root_ / "game" / "music.ogg"},
        {"both.ogg", root_ / "save" / "both.ogg"},
    };
    // Nothing is destroyed in the loop, so each new stream takes the next id.
    int32_t id = AUDIO_STREAM_BASE;
    for (const Case& c : cases) {
        EXPECT_EQ(Audio_CreateStream(c.name), id) << c.name;
        EXPECT_EQ(console.main.Take(), "create stream " + std::to_string(id) + "\n");
        const CAudioSound* stream = Audio_GetSound(id);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->fileName, c.expected.string());
        EXPECT_EQ(stream->resolvedPath, c.expected.string());
        EXPECT_TRUE(stream->streamedFromFile && stream->Streamed());
        EXPECT_FALSE(stream->compressedInMemory);  // nothing of it is in memory
        EXPECT_FALSE(stream->HasBuffer());
        EXPECT_EQ(Audio_GetType(id), 1);
        ++id;
    }
    EXPECT_EQ(Audio_CreateStream("missing.ogg"), -1);
    EXPECT_EQ(console.main.Take(), "audio_create_stream : could not file file 'missing.ogg'\n");
}

TEST_F(AudioStream, DestroyingStopsItsVoicesAtOnceAndTheIdGoes) {
    ConsoleCapture console;
    // The streaming layer stands in as a seam: it only notes what it is asked.
    static std::vector<std::string> asked;
    asked.clear();
    AudioLayerHooks layers = Audio_LayerHooks();
    layers.streamPlay = [](int32_t source, CAudioSound*, bool, float, uint32_t, int32_t) {
        asked.push_back("play " + std::to_string(source));
        return 0;
    };
    layers.streamStop = [](int32_t source) { asked.push_back("stop " + std::to_string(source)); };
    Audio_SetLayerHooks(layers);
    const int32_t stream = Audio_CreateStream("music.ogg");
    const int32_t voice = Audio_PlaySimpleSound(stream, 1, 0);
    ASSERT_GT(voice, AUDIO_VOICE_BASE);
    EXPECT_TRUE(Audio_IsPlaying(voice));
    console.main.Take();

    EXPECT_EQ(Audio_DestroyStream(stream), 1);
    // One play and one stop for the same source: destroying the stream stops its voice directly,
    // without waiting for a tick.
    EXPECT_EQ(asked, (std::vector<std::string>{"play 0", "stop 0"}));
    EXPECT_EQ(Audio_GetSound(stream), nullptr);
    EXPECT_FALSE(Audio_IsPlaying(stream));
    // The record stays until the streaming layer lets it go; its slot is not handed out again.
    EXPECT_EQ(Audio_CreateStream("music.ogg"), stream + 1);

    // Ids outside the stream range are reported, while a stream id with nothing behind it is
    // refused silently. That case uses stream + 2 because the line above has just taken stream +
    // 1.
    const struct {
        int32_t id, result;
        const char* said;
    } cases[] = {
        {AUDIO_BUFFER_SOUND_BASE, -1, "audio_destroy_stream : Invalid stream id: 100000\n"},
        {AUDIO_VOICE_BASE, -1, "audio_destroy_stream : Invalid stream id: 400000\n"},
        {stream + 2, -1, ""},
    };
    console.main.Take();
    for (const auto& c : cases) {
        EXPECT_EQ(Audio_DestroyStream(c.id), c.result) << c.id;
        EXPECT_EQ(console.main.Take(), c.said);
    }
}

// With the streaming layer: the file is decoded while it plays.
class AudioStreamPlayback : public AudioStream {
protected:
    void SetUp() override {
        // Installed before the base SetUp, which reads the current hooks and changes only the one
        // for events.
        OggAudio_InstallHooks();
        AudioStream::SetUp();
    }
};

TEST_F(AudioStreamPlayback, AFileStreamPlaysAndGoesOnceDestroyed) {
    std::vector<int16_t> tone(22050);
    // A sine with a peak of 8000 out of 32768, about 0.24, which stays well above the 0.05 looked
    // for below even after panning.
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(std::sin(static_cast<float>(i) * 0.05f) * 8000.0f);
    const std::vector<uint8_t> ogg = OggEncode(tone, 1, kRate);
    {
        // The inner block closes the file, so all of its bytes are written before the stream is
        // opened.
        std::ofstream out(root_ / "game" / "tone.ogg", std::ios::binary);
        out.write(reinterpret_cast<const char*>(ogg.data()), static_cast<std::streamsize>(ogg.size()));
    }
    const int32_t stream = Audio_CreateStream("tone.ogg");
    ASSERT_EQ(stream, AUDIO_STREAM_BASE);
    EXPECT_NEAR(Audio_GetSoundLength(stream), 0.5f, 1e-4);
    const int32_t voiceId = Audio_PlaySimpleSound(stream, 1, 1);
    ASSERT_GT(voiceId, AUDIO_VOICE_BASE);
    const int32_t source = Audio_VoiceSource(Voice(voiceId));
    // Playing does not start the source at once, as the streaming layer has to decode something
    // first, so the test waits for its state before listening.
    ASSERT_TRUE(BuffersWaitFor([&] { return SourceInt(source, AL_SOURCE_STATE) == AL_PLAYING; }, 30.0));
    EXPECT_GT(PeakLevel(2048), 0.05f);

    EXPECT_EQ(Audio_DestroyStream(stream), 1);
    EXPECT_EQ(Audio_GetSound(stream), nullptr);
    // The streaming layer's part of the tick lets the record go once no channel plays it.
    EXPECT_TRUE(BuffersWaitFor(
        [&] {
            // The wait has to tick by itself: the record is released during a tick, so polling the
            // slot alone would never see it go.
            Tick();
            return g_Audio.streams[0] == nullptr;
        },
        30.0));
    EXPECT_EQ(PeakLevel(2048), 0.0f);
}

// ----- Recording -----

// Sets SDL's audio environment for one test and restores it afterwards.
class BuffersAudioEnv {
public:
    BuffersAudioEnv(std::initializer_list<std::pair<const char*, std::string>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            // The old value is copied into a string before setenv, which may invalidate the
            // pointer getenv returned.
            saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
            setenv(name, value.c_str(), 1);
        }
    }
    ~BuffersAudioEnv() {
        for (const Saved& s : saved_) {
            if (s.had) setenv(s.name, s.value.c_str(), 1);
            else unsetenv(s.name);
        }
    }

private:
    struct Saved {
        const char* name;
        // Tells a variable that was not set from one that was set to empty, so the first is
        // removed again and not left behind as an empty string.
        bool had;
        std::string value;
    };
    std::vector<Saved> saved_;
};

class AudioRecording : public AudioBuffersFixture {
protected:
    void TearDown() override {
        // Recorders fill from a device thread, so they are stopped while the audio manager and the
        // buffers are still there, also when a test ended early.
        Audio_StopAllRecorders();
        AudioBuffersFixture::TearDown();
        if (!file_.empty()) std::filesystem::remove(file_);
    }
    // SDL's disk driver records from a file of 32-bit float samples.
    void UseRecordedFile(const std::vector<float>& samples) {
        file_ = std::filesystem::temp_directory_path() / ("runner_audio_recording_" + std::to_string(getpid()) + ".raw");
        std::ofstream out(file_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
    }
    std::filesystem::path file_;
};

TEST_F(AudioRecording, DevicesAndRefusals) {
    ConsoleCapture console;
    BuffersAudioEnv env({{"SDL_AUDIODRIVER", "disk"}});
    const int32_t count = Audio_EnumerateRecorders();
    ASSERT_GE(count, 1);
    const int32_t info = Audio_GetRecorderInfo(0);
    ASSERT_GE(info, 0);
    std::map<std::string, std::string> texts;
    const std::map<std::string, double> numbers = NumbersOf(info, &texts);
    // The index in the map is the device's own, and a channels value of 0 means mono, as for
    // buffer sounds.
    const std::map<std::string, double> expected = {
        {"index", 0}, {"data_format", eBuffer_S16}, {"sample_rate", 16000}, {"channels", 0}};
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(texts.size(), 1u);
    EXPECT_FALSE(texts["name"].empty());
    // The map belongs to the caller, who has to destroy it.
    DsMap_Destroy(info);

    const std::string n = std::to_string(count);
    const struct {
        int32_t (*call)(int32_t);
        int32_t argument;
        std::string said;
    } cases[] = {
        {Audio_GetRecorderInfo, -1, "audio_get_recorder_info: device -1 not available\n"},
        {Audio_GetRecorderInfo, count + 1, "audio_get_recorder_info: device " + std::to_string(count + 1) + " not available\n"},
        {Audio_GetRecorderInfo, count, "audio_get_recorder_info: device " + n + " no longer attached\n"},
        {Audio_StartRecording, -1, "audio_start_recording: device -1 out of range\n"},
        {Audio_StartRecording, count, "audio_start_recording: device " + n + " not available\n"},
        {Audio_StopRecording, 0, "audio_stop_recording : recorder 0 is not currently recording\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(c.argument), -1) << c.said;
        EXPECT_EQ(console.main.Take(), c.said);
    }
}

TEST_F(AudioRecording, CapturedSamplesArriveAsBuffers) {
    std::vector<float> recorded(48000);
    // A ramp from 0.0005 to 0.5 that starts again every 1000 samples. No value becomes 0 as a
    // 16-bit sample (the smallest is 16), so leading zeros can only be silence, and values within
    // one ramp differ, so one sample fixes the place in it.
    for (size_t i = 0; i < recorded.size(); ++i) recorded[i] = static_cast<float>(i % 1000 + 1) / 2000.0f;
    UseRecordedFile(recorded);
    ConsoleCapture console;
    BuffersAudioEnv env({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILEIN", file_.string()}, {"SDL_DISKAUDIODELAY", "4"}});
    ASSERT_GE(Audio_EnumerateRecorders(), 1);
    ASSERT_EQ(Audio_StartRecording(0), 0);
    EXPECT_EQ(Audio_StartRecording(0), -1);
    EXPECT_EQ(console.main.Take(), "audio_start_recording: device 0 already recording\n");

    // Until the recording is in: a frame of the game at a time, the device filling on its thread.
    std::vector<int16_t> got;
    auto heardEnough = [&] {
        // Mixes few frames, since only the tick and the pump matter here: they turn captured
        // samples into buffers and deliver their events.
        Frame(64);
        // Rebuilt from the whole event list on every poll, so the samples must be cleared or
        // earlier events would be counted twice.
        got.clear();
        for (const Delivered& d : EventsOf(AUDIO_ASYNC_RECORDING_EVENT)) {
            const auto* samples = reinterpret_cast<const int16_t*>(d.bufferBytes.data());
            got.insert(got.end(), samples, samples + d.bufferBytes.size() / 2);
        }
        size_t first = 0;
        while (first < got.size() && got[first] == 0) ++first;
        // Asks for 4000 samples beyond the leading silence, so a long silence cannot pass for a
        // recording.
        return first < got.size() && got.size() >= first + 4000;
    };
    const bool complete = BuffersWaitFor(heardEnough, 30.0);
    // Stopped before the ASSERT, so that a recording that timed out is still ended here.
    EXPECT_EQ(Audio_StopRecording(0), 0);
    EXPECT_EQ(Audio_StopRecording(0), -1);
    ASSERT_TRUE(complete);

    for (const Delivered& d : EventsOf(AUDIO_ASYNC_RECORDING_EVENT)) {
        EXPECT_EQ(d.numbers.at("channel_index"), 0);
        EXPECT_EQ(d.numbers.at("data_len"), static_cast<double>(d.bufferBytes.size()));
        // At 16000 mono samples of two bytes a second, 3200 bytes are a tenth of a second.
        EXPECT_GT(d.bufferBytes.size(), 3200u);  // more than a tenth of a second each
        // The request list frees each buffer after its event.
        EXPECT_EQ(Buffer_Get(static_cast<int32_t>(d.numbers.at("buffer_id"))), nullptr);
    }
    // Silence while the device was not yet started, then the recording without a gap.
    size_t first = 0;
    while (got[first] == 0) ++first;
    // Finds where in the ramp the capture began, using the same scaling and truncation to 16 bits
    // as the comparison below. The match falls in the first ramp of 1000, so 4000 further samples
    // run across several restarts, and a lost or doubled block shows as a mismatch unless its
    // length is a multiple of 1000.
    size_t j = 0;
    while (j < recorded.size() && static_cast<int16_t>(recorded[j] * 32767.0f) != got[first]) ++j;
    ASSERT_LT(j, recorded.size());
    for (size_t i = 0; i < 4000 && j + i < recorded.size(); ++i)
        ASSERT_EQ(got[first + i], static_cast<int16_t>(recorded[j + i] * 32767.0f)) << i;
}

}  // namespace
