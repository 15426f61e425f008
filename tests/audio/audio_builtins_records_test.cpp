// The built-ins of run-time sound records and sync groups: buffer sounds and play queues take
// their arguments in the order scripts give them, streams and recorders refuse bad requests with
// their messages, and sync groups accept only streamed sounds of loaded groups.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/buffers/audio_buffers.h"
#include "audio/builtins/audio_builtins.h"
#include "audio/ogg/ogg_audio.h"
#include "audio_builtin_calls.h"
#include "audio_manager_fixture.h"
#include "data/buffer/buffer_table.h"
#include "net/async/async_requests.h"
#include "ogg_encode.h"
#include "runtime/support/error.h"
#include "runtime/value/value_ops.h"

namespace {

// Drives the audio built-ins by registered name, as a script would, and checks the number each
// answers and the console text it prints. SetUp brings up error handling, buffers, async events
// and value operations around the base fixture's audio manager, then registers the built-ins;
// TearDown unregisters them and takes the services down again. The tests find their functions
// through AudioCall, so nothing works until registration has run. Ids answered by one call feed
// the next, which makes the order of calls inside each test matter.
class AudioRecordBuiltins : public AudioManagerFixture {
protected:
    void SetUp() override {
        OggAudio_InstallHooks();
        AudioManagerFixture::SetUp();
        Error_Init();
        // Kept before the override, because g_ErrorSettings is global and would otherwise carry
        // the headless setting into later tests. TearDown puts it back.
        savedHeadless_ = g_ErrorSettings.headless;
        g_ErrorSettings.headless = true;
        Buffer_Init();
        Async_Init();
        AudioBuffers_Install(Async_PostEventWithBuffer);
        ValueOps_Init();
        Audio_RegisterBuiltins();
    }
    void TearDown() override {
        Code_Function_Free();
        ValueOps_Shutdown();
        AudioManagerFixture::TearDown();
        // Detached while the buffer table still exists, so that Buffer_Shutdown has no listener
        // left to call.
        Buffer_SetMemoryListener(nullptr);
        Async_Shutdown();
        Buffer_Shutdown();
        g_ErrorSettings.headless = savedHeadless_;
        Error_Init();
    }

    // A script buffer holding `count` 16-bit samples of one value.
    static int32_t SampleBuffer(size_t count) {
        // Two bytes per sample: a count of 88200 makes a buffer of 176400 bytes. The caller gets
        // the table index, and the tests leave the buffer to Buffer_Shutdown.
        const std::vector<int16_t> samples(count, 1000);
        const int32_t index = Buffer_Create(int32_t(count * 2), eBuffer_Grow, 1);
        Buffer_Get(index)->WriteBytes(samples.data(), 2, int32_t(samples.size()));
        return index;
    }

    bool savedHeadless_ = false;
};

TEST_F(AudioRecordBuiltins, BufferSoundsAndPlayQueuesTakeTheirArgumentsInOrder) {
    // One second of 44100 Hz stereo 16-bit data: 176400 bytes.
    const int32_t buffer = SampleBuffer(88200);
    // buffer, type (s16), rate, offset, length, channels (stereo)
    const double whole = AudioNumber("audio_create_buffer_sound", {I(buffer), N(4), N(44100), N(0), N(0), N(1)});
    // Ids of buffer sounds start at their own base, so a refusal (-1) also fails here and stops
    // the test before the id is used.
    ASSERT_GE(whole, AUDIO_BUFFER_SOUND_BASE);
    EXPECT_NEAR(AudioNumber("audio_sound_length", {N(whole)}), 1.0, 1e-4);
    // Offset is in bytes and a length of 0 takes the rest: 176400 - 88200 = 88200 bytes, at 4
    // bytes per stereo frame 22050 frames, or 0.5 seconds.
    const double half = AudioNumber("audio_create_buffer_sound", {I(buffer), N(4), N(44100), N(88200), N(0), N(1)});
    EXPECT_NEAR(AudioNumber("audio_sound_length", {N(half)}), 0.5, 1e-4);
    // As mono the same bytes last twice as long; a rate of 96000 is used as 48000.
    const double mono = AudioNumber("audio_create_buffer_sound", {I(buffer), N(4), N(96000), N(0), N(0), N(0)});
    // 176400 bytes are 88200 mono samples; at 48000 Hz that is 1.8375 seconds, while an unclamped
    // 96000 would give about 0.92.
    EXPECT_NEAR(AudioNumber("audio_sound_length", {N(mono)}), 88200.0 / 48000.0, 1e-4);
    // A sample type of 2 is refused with -1, and no sound is made.
    EXPECT_EQ(AudioNumber("audio_create_buffer_sound", {I(buffer), N(2), N(44100), N(0), N(0), N(0)}), -1);
    EXPECT_EQ(AudioNumber("audio_free_buffer_sound", {N(half)}), 1);
    // The second free finds nothing under that id and answers 0 rather than failing, so freeing
    // twice is harmless to a script.
    EXPECT_EQ(AudioNumber("audio_free_buffer_sound", {N(half)}), 0);

    // type, rate, channels; then queue, buffer, offset, length.
    const double queue = AudioNumber("audio_create_play_queue", {N(4), N(22050), N(0)});
    ASSERT_GE(queue, AUDIO_PLAY_QUEUE_BASE);
    EXPECT_EQ(Audio_GetSound(int32_t(queue))->sampleRate, 22050);
    EXPECT_EQ(AudioNumber("audio_create_play_queue", {N(4), N(22050), N(3)}), -1);
    const double voice = AudioNumber("audio_queue_sound", {N(queue), I(buffer), N(0), N(4410)});
    ASSERT_GT(voice, AUDIO_VOICE_BASE);
    // Both chunks, bytes 0 to 4409 and 4410 to 8819, answer the same voice: queueing more data
    // extends what the queue has instead of starting another voice.
    EXPECT_EQ(AudioNumber("audio_queue_sound", {N(queue), I(buffer), N(4410), N(4410)}), voice);
    EXPECT_GT(AudioNumber("audio_play_sound", {N(queue), N(1), N(0)}), AUDIO_VOICE_BASE);
    EXPECT_EQ(AudioNumber("audio_is_playing", {N(queue)}), 1);
    EXPECT_EQ(AudioNumber("audio_free_play_queue", {N(queue)}), 1);
    EXPECT_EQ(AudioNumber("audio_free_play_queue", {N(queue)}), 0);
}

TEST_F(AudioRecordBuiltins, StreamsAndRecordersRefuseBadRequestsWithTheirMessages) {
    ConsoleCapture consoles;
    EXPECT_EQ(AudioNumber("audio_create_stream", {S("missing.ogg")}), -1);
    // Only the quoted file name is looked for, so the rest of this message may change without
    // breaking the test; the messages below are compared whole.
    EXPECT_NE(consoles.main.Take().find("'missing.ogg'"), std::string::npos);
    EXPECT_EQ(AudioNumber("audio_destroy_stream", {N(123)}), -1);
    EXPECT_EQ(consoles.main.Take(), "audio_destroy_stream : Invalid stream id: 123\n");
    EXPECT_EQ(AudioNumber("audio_get_recorder_info", {N(-1)}), -1);
    EXPECT_EQ(consoles.main.Take(), "audio_get_recorder_info: device -1 not available\n");
    EXPECT_EQ(AudioNumber("audio_start_recording", {N(-2)}), -1);
    EXPECT_EQ(consoles.main.Take(), "audio_start_recording: device -2 out of range\n");
    EXPECT_EQ(AudioNumber("audio_stop_recording", {N(3)}), -1);
    EXPECT_EQ(consoles.main.Take(), "audio_stop_recording : recorder 3 is not currently recording\n");
}

TEST_F(AudioRecordBuiltins, SyncGroupsTakeOnlyStreamedSoundsOfLoadedGroups) {
    // Asset 0 is a plain sound; 1 is kept compressed; 2 is compressed but of an unloaded group.
    std::vector<int16_t> tone(22050);
    // 22050 samples at 22050 Hz give one second of mono sine, with a peak of 8000 that stays well
    // inside 16 bits.
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(8000 * std::sin(double(i) * 0.05));
    const std::vector<uint8_t> ogg = OggEncode(tone, 1, 22050);
    AddSound("snd_plain");
    AddSound("snd_music");
    AddSound("snd_far");
    // Assets are numbered in the order of the AddSound calls, so 1 and 2 are snd_music and
    // snd_far. Both point at the bytes of the one ogg vector, which must therefore stay alive and
    // unresized while they are in use.
    for (int32_t i : {1, 2}) {
        CAudioSound* sound = Audio_SoundAsset(i);
        sound->engineBuffer = -1;
        sound->compressedInMemory = true;
        sound->compressedData = ogg.data();
        sound->compressedLength = int32_t(ogg.size());
    }
    Audio_SoundAsset(2)->group = 3;

    ConsoleCapture consoles;
    const double group = AudioNumber("audio_create_sync_group", {N(1)});
    ASSERT_GE(group, 0);
    // The position is the answer expected from the call, -1 for a refusal; the message is the
    // entire console output, empty when the sound is accepted.
    struct Case {
        double sound;
        double position;
        const char* message;
    };
    // Order matters, since all cases go into one group. The three refusals come first and use up
    // no place, so the first accepted sound gets 0; adding the same sound again is allowed and
    // gets 1.
    const Case cases[] = {
        {0, -1, "Error: cannot play uncompressed sounds in a sync group\n"},
        {9, -1, "Error: no sound exists for soundid 9\n"},
        {2, -1, "snd_far: Audio Group 3 is not loaded\n"},
        {1, 0, ""},
        {1, 1, ""},
    };
    for (const Case& c : cases) {
        // Registered with four arguments: the last two are not read.
        EXPECT_EQ(AudioNumber("audio_play_in_sync_group", {N(group), N(c.sound), S("x"), S("y")}), c.position)
            << c.sound;
        // Take also empties the capture, so each case is compared with its own output only.
        EXPECT_EQ(consoles.main.Take(), c.message) << c.sound;
    }
    EXPECT_EQ(AudioNumber("audio_play_in_sync_group", {N(group + 5), N(1), N(0), N(0)}), -1);

    EXPECT_EQ(AudioNumber("audio_sync_group_is_playing", {N(group)}), 0);
    // The result starts as 777 and must still be 777 afterwards, which shows that the built-in
    // writes no answer. AudioNumber could not show this, as it starts from a non-number and would
    // report -999.
    RValue r = AudioCall("audio_start_sync_group", {N(group)}, N(777));
    EXPECT_EQ(r.val, 777) << "no result";
    EXPECT_EQ(AudioNumber("audio_sync_group_is_playing", {N(group)}), 1);
    // The position depends on how far playback has got, so only its lower bound is checked.
    EXPECT_GE(AudioNumber("audio_sync_group_get_track_pos", {N(group)}), 0);
    // Pausing and resuming are only exercised here, with their answers dropped; the next check
    // looks at the state after the stop.
    AudioNumber("audio_pause_sync_group", {N(group)});
    AudioNumber("audio_resume_sync_group", {N(group)});
    AudioNumber("audio_stop_sync_group", {N(group)});
    EXPECT_EQ(AudioNumber("audio_sync_group_is_playing", {N(group)}), 0);
    AudioNumber("audio_destroy_sync_group", {N(group)});
    // A destroyed group's id answers differently by question: -1 for the track position, but a
    // plain 0 for whether it is playing.
    EXPECT_EQ(AudioNumber("audio_sync_group_get_track_pos", {N(group)}), -1);
    EXPECT_EQ(AudioNumber("audio_sync_group_is_playing", {N(group)}), 0);
    // Ids out of range are ignored.
    AudioNumber("audio_destroy_sync_group", {N(40)});
    // One id is too high and one negative; nothing is compared, so these calls pass by returning
    // normally.
    AudioNumber("audio_start_sync_group", {N(-3)});
}

}  // namespace
