// The audio manager over a manual device: id ranges, the voice pool with reuse and stealing,
// deferred stops, gain fades, pitch limits, channel counts and track positions, heard through
// mixed samples where the result is audible.
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include "data/ds/ds_map.h"
#include "data/ds/ds_tables.h"
#include "runtime/value/value.h"

#include "audio_manager_fixture.h"

namespace {

using AudioManagerIds = AudioManagerFixture;

// Fills the manager's lists by hand and looks ids up on both sides of each range's edges. An id is
// the base of its range plus the index in that list: 100000 is the first buffer sound, 200000 the
// first play queue, 300000 the first stream.
TEST_F(AudioManagerIds, EachRangeResolvesOnlyItsOwnSlots) {
    AddSound("snd_a");
    AddSound("snd_b");
    AddSound(nullptr);  // an empty asset slot
    auto* buffer = new CAudioSound();
    auto* queue = new CAudioSound();
    auto* live = new CAudioSound();
    auto* destroyed = new CAudioSound();
    // A destroyed stream still occupies its index, but its id 300001 must resolve to nothing, just
    // like 300002, which is past the end of the list.
    destroyed->destroyed = true;
    g_Audio.bufferSounds = {buffer};
    g_Audio.playQueues = {queue};
    g_Audio.streams = {live, destroyed};

    struct Case {
        int32_t id;
        const CAudioSound* expected;
    };
    const Case cases[] = {
        {0, Audio_SoundAsset(0)}, {1, Audio_SoundAsset(1)}, {2, nullptr},  {3, nullptr},
        {-1, nullptr},                {100000, buffer},             {100001, nullptr}, {200000, queue},
        {200001, nullptr},            {300000, live},               {300001, nullptr}, {300002, nullptr},
        {400000, nullptr},            {400001, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(Audio_GetSound(c.id), c.expected) << "id " << c.id;
}

// Checks which kinds of id are reported as existing. 200000 and 399999 answer true although this
// test makes no play queue or stream, while an asset index past the table and a voice id not yet
// given out answer false.
TEST_F(AudioManagerIds, ExistsTellsAssetsQueuesAndPlayingVoices) {
    const int32_t sound = AddSound("snd_a");
    g_Audio.bufferSounds = {new CAudioSound()};
    const int32_t voice = Audio_PlaySimpleSound(sound, 1, 1);
    ASSERT_GT(voice, AUDIO_VOICE_BASE);
    struct Case {
        int32_t id;
        bool exists;
    };
    // A buffer sound can be played but is not reported as existing.
    const Case cases[] = {{sound, true},  {1, false},     {100000, false}, {200000, true},
                          {399999, true}, {voice, true}, {voice + 1, false}};
    for (const Case& c : cases) EXPECT_EQ(Audio_Exists(c.id), c.exists) << "id " << c.id;
    // No engine buffer behind it: the id is given, but nothing plays.
    const int32_t silent = Audio_PlaySimpleSound(100000, 1, 0);
    // The silent play takes a fresh id from the same rising sequence as audible voices, so callers
    // can't tell it from a real one by the number.
    EXPECT_GT(silent, voice);
    EXPECT_FALSE(Audio_IsPlaying(silent));
    EXPECT_FALSE(Audio_Exists(silent));
}

// Pins the different refusal results, which callers may tell apart. For an unloaded group the
// plain play answers -1, while the positional play and the play on an emitter answer 0; an unknown
// sound answers 0 and an inactive emitter -1.
TEST_F(AudioManagerIds, RefusedPlaysAnswerTheirOwnResultsAndSay) {
    ConsoleCapture console;
    const int32_t sound = AddSound("snd_grouped");
    // Set directly on the table entry, so no sound may be added after this: AddSound builds the
    // table anew and the group would be lost.
    Audio_SoundAsset(sound)->group = 3;
    AudioGroup_Create({"audiogroup_default", "music", "voices", "late"});  // none loaded
    const int32_t emitter = Audio_CreateEmitter();

    EXPECT_EQ(Audio_PlaySimpleSound(7, 1, 0), 0);
    // Take empties the console, so each expected text covers just the calls since the previous
    // Take. The two plays further down share one Take and therefore give the same line twice.
    EXPECT_EQ(console.main.Take(), "Error: no sound exists for soundid 7\n");
    EXPECT_EQ(Audio_PlaySimpleSound(sound, 1, 0), -1);
    EXPECT_EQ(console.main.Take(), "snd_grouped: Audio Group 3 is not loaded\n");
    EXPECT_EQ(Audio_PlaySoundAt(sound, 0, 0, 0, 1, 10, 1, 0, 1), 0);
    EXPECT_EQ(Audio_PlaySound(emitter, sound, 0, 1), 0);
    EXPECT_EQ(console.main.Take(), "snd_grouped: Audio Group 3 is not loaded\nsnd_grouped: Audio Group 3 is not loaded\n");
    EXPECT_EQ(Audio_PlaySound(emitter + 1, sound, 0, 1), -1);
    EXPECT_EQ(console.main.Take(), "Audio_PlaySound Attempting to play sound on inactive emitter 1\n");
    EXPECT_EQ(Audio_PlaySound(99, sound, 0, 1), -1);

    Audio_Configure(true, true);  // -noaudio
    // Moves the sound out of the unloaded group, so that the refusal below can only come from the
    // switch and not from the group.
    Audio_SoundAsset(sound)->group = 0;
    EXPECT_EQ(Audio_PlaySimpleSound(sound, 1, 0), -1);
    EXPECT_EQ(Audio_GetSoundLength(sound), -1.0f);
    EXPECT_STREQ(Audio_GetName(sound), "<undefined>");
    Audio_Configure(true, false);
    EXPECT_STREQ(Audio_GetName(sound), "snd_grouped");
    // AddSound stores a length of -1, so this value comes from the signal itself: 44100 frames at
    // 44100 Hz are one second.
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(sound), 1.0f);
}

using AudioManagerVoices = AudioManagerFixture;

// Fills the pool with voices of equal priority, then asks for one more. An equal priority is
// refused without a message and without growing the list; a higher one takes over an existing
// voice.
TEST_F(AudioManagerVoices, TheVoiceAfterTheLastSourceNeedsAHigherPriority) {
    ConsoleCapture console;
    const int32_t sound = AddSound("snd_a");
    const int32_t other = AddSound("snd_b");
    std::vector<int32_t> ids;
    // The voices loop, so none of them can end and free its source before the extra plays below.
    for (int32_t i = 0; i < AUDIO_DEFAULT_SOURCES; ++i) ids.push_back(Audio_PlaySimpleSound(sound, 1, 1));
    for (int32_t i = 0; i < AUDIO_DEFAULT_SOURCES; ++i) EXPECT_EQ(ids[i], AUDIO_VOICE_BASE + 1 + i);
    EXPECT_EQ(VoiceSourceState(ids.back()), AL_PLAYING);

    EXPECT_EQ(Audio_PlaySimpleSound(other, 1, 1), -1);
    EXPECT_EQ(console.main.Take(), "");
    EXPECT_EQ(g_Audio.voices.size(), static_cast<size_t>(AUDIO_DEFAULT_SOURCES));

    // A higher priority takes the first voice of the (equal) lowest priority.
    const int32_t stealer = Audio_PlaySimpleSound(other, 2, 1);
    // The id follows directly on the last voice of the fill, which shows that the refused play
    // used up no id.
    EXPECT_EQ(stealer, AUDIO_VOICE_BASE + 1 + AUDIO_DEFAULT_SOURCES);
    // The voice object is handed to the new sound and gets the new id, so the old id finds
    // nothing, while source 0 now carries the other sound's buffer.
    EXPECT_EQ(Voice(ids[0]), nullptr);
    ASSERT_NE(Voice(stealer), nullptr);
    EXPECT_EQ(Voice(stealer)->sourceIndex, 0);
    EXPECT_EQ(SourceBufferName(Voice(stealer)), Audio_SoundAsset(other)->engineBuffer);
    EXPECT_EQ(VoiceSourceState(stealer), AL_PLAYING);
}

// Fills the pool for each case with priority 5, apart from the voices listed in lows, and then
// asks for a voice directly. The result shows which voice gives way, before any new sound is
// started on it.
TEST_F(AudioManagerVoices, StealingTakesTheLowestPriorityThenTheEarliest) {
    const int32_t sound = AddSound("snd_a");
    struct Low {
        int32_t index;
        float priority;
    };
    struct Case {
        const char* name;
        std::vector<Low> lows;
        int32_t stoppedIndex;  // -1: none; a voice whose stop is pending
        float newPriority;
        int32_t expectedIndex;  // -1: nothing is stolen
    };
    // In the first case voices 10 and 20 both have priority 1 against a new 3, and 10 wins by
    // position. With all at 5 a new 5 gets nothing. The pending stop at 50 beats the voice at 10
    // although that has priority 1, and even a new priority of -5 obtains the one at 70.
    const Case cases[] = {
        {"equal lowest: the earliest", {{10, 1}, {20, 1}}, -1, 3, 10},
        {"the lowest before the earliest", {{10, 2}, {20, 1}}, -1, 3, 20},
        {"only strictly lower", {}, -1, 5, -1},
        {"just below", {{30, 4}}, -1, 4.5f, 30},
        {"a pending stop goes first", {{10, 1}}, 50, 2, 50},
        {"a pending stop even for a low new priority", {}, 70, -5, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Passing true stops the voices at once, with no ticks needed, so each case starts with a
        // free pool.
        Audio_StopAll(true);
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < AUDIO_DEFAULT_SOURCES; ++i) {
            float priority = 5;
            for (const Low& low : c.lows)
                if (low.index == i) priority = low.priority;
            ids.push_back(Audio_PlaySimpleSound(sound, priority, 1));
        }
        // This stop is deferred and no tick follows, so the voice still holds its source when the
        // allocation looks for one.
        if (c.stoppedIndex >= 0) Audio_StopSound(ids[c.stoppedIndex]);
        CAudioVoice* got = Audio_AllocVoice(sound, c.newPriority);
        if (c.expectedIndex < 0) {
            EXPECT_EQ(got, nullptr);
            continue;
        }
        ASSERT_NE(got, nullptr);
        // The comparison counts on the fill order: the voice started as number i uses source i.
        EXPECT_EQ(got->sourceIndex, c.expectedIndex);
        EXPECT_FALSE(got->active);  // stopped at once, ready for the new sound
        EXPECT_EQ(SourceInt(Audio_VoiceSource(got), AL_SOURCE_STATE), AL_STOPPED);
    }
}

TEST_F(AudioManagerVoices, AFinishedVoiceIsReusedBeforeTheListGrows) {
    const int32_t shortSound = AddSound("snd_blip", 0.01f);
    const int32_t first = Audio_PlaySimpleSound(shortSound, 1, 0);
    // 0.01 s is 441 frames, so 2048 frames run well past the end. No tick comes between this and
    // the second play, so the play itself must notice that the source has stopped.
    MixedLevel(2048);  // plays it to its end
    EXPECT_EQ(VoiceSourceState(first), AL_STOPPED);
    EXPECT_FALSE(Audio_IsPlaying(first));
    const int32_t second = Audio_PlaySimpleSound(shortSound, 1, 0);
    EXPECT_EQ(g_Audio.voices.size(), 1u);
    EXPECT_EQ(Voice(second)->sourceIndex, 0);
    EXPECT_NE(first, second);
}

// Follows one deferred stop from the silenced gain to the released source. Levels are read from
// the second of two renders, because the first still contains the mixer's gain ramp.
TEST_F(AudioManagerVoices, ADeferredStopIsSilentAtOnceAndReleasesOnTheSecondTick) {
    const int32_t sound = AddSound("snd_a");
    const int32_t kept = Audio_PlaySimpleSound(sound, 1, 1);
    const int32_t stopped = Audio_PlaySimpleSound(sound, 1, 1);
    Audio_SetSoundGain(kept, 0, 0);
    MixedLevel();
    // With the other voice at gain 0 this is the level of one voice alone, the measure for the
    // sums below. Both voices play the same constant signal, so together they give twice this
    // value.
    const float single = MixedLevel();
    EXPECT_GT(single, 0.1f);
    Audio_SetSoundGain(kept, 1, 0);
    MixedLevel();
    EXPECT_NEAR(MixedLevel(), 2 * single, 1e-4);

    CAudioVoice* voice = Voice(stopped);
    // The stop sets the source's gain to 0 and drops the priority to the stopping one, but leaves
    // the voice active. It can thus be stolen before others while it waits for its ticks.
    Audio_StopSound(stopped);
    EXPECT_FALSE(Audio_IsPlaying(stopped));
    EXPECT_TRUE(Audio_IsPlaying(sound));  // the other voice plays on
    EXPECT_FLOAT_EQ(SourceGainSet(voice), 0.0f);
    EXPECT_FLOAT_EQ(voice->priority, AUDIO_STOPPING_PRIORITY);
    MixedLevel();  // the mixer ramps the gain down over one update
    EXPECT_NEAR(MixedLevel(), single, 1e-4);
    Audio_StopSound(kept);
    MixedLevel();
    EXPECT_EQ(PeakLevel(), 0.0f);

    EXPECT_TRUE(voice->active);
    Tick();
    EXPECT_TRUE(voice->active);
    // The first tick only moves the voice to stage 2. The second stops the source, detaches its
    // buffer and clears the stage, after which the voice is free for another sound.
    EXPECT_EQ(voice->stopping, 2);
    Tick();
    EXPECT_FALSE(voice->active);
    EXPECT_EQ(voice->stopping, 0);
    EXPECT_EQ(SourceInt(Audio_VoiceSource(voice), AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(SourceBufferName(voice), 0);
}

// A sound id stands for the voices playing that sound, a voice id for one of them. Stopping by
// sound id must end both voices of a and leave b alone.
TEST_F(AudioManagerVoices, StoppingASoundIdStopsEveryVoiceOfIt) {
    const int32_t a = AddSound("snd_a");
    const int32_t b = AddSound("snd_b");
    const int32_t a1 = Audio_PlaySimpleSound(a, 1, 1);
    const int32_t a2 = Audio_PlaySimpleSound(a, 1, 1);
    const int32_t b1 = Audio_PlaySimpleSound(b, 1, 1);
    Audio_StopSound(a);
    EXPECT_FALSE(Audio_IsPlaying(a1));
    EXPECT_FALSE(Audio_IsPlaying(a2));
    EXPECT_FALSE(Audio_IsPlaying(a));
    EXPECT_TRUE(Audio_IsPlaying(b1));

    // Paused by sound id and asked by voice id; after the resume it is asked the other way round.
    // Both kinds of id must see the same state.
    Audio_PauseSound(b);
    EXPECT_TRUE(Audio_IsPaused(b1));
    EXPECT_TRUE(Audio_IsPlaying(b1));  // paused counts as playing
    Audio_ResumeAll();
    EXPECT_FALSE(Audio_IsPaused(b));
    EXPECT_EQ(VoiceSourceState(b1), AL_PLAYING);
}

// Changes the channel count repeatedly in one running manager, so each case begins with the pool
// the previous one left. Afterwards exactly as many looping voices as there are sources must fit.
TEST_F(AudioManagerVoices, ChannelCountsRoundUpAndRebuildThePool) {
    ConsoleCapture console;
    const int32_t sound = AddSound("snd_a");
    const int32_t emitter = Audio_CreateEmitter();
    struct Case {
        int32_t asked;
        int32_t sources;
    };
    // Counts past the most (the rounding of 2^31-1 would overflow) take the most.
    const Case cases[] = {{1, 4}, {2, 4}, {4, 4}, {5, 6}, {6, 8}, {7, 10}, {128, 128}, {2147483647, AUDIO_MAX_CHANNELS},
                          {INT32_MIN, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        Audio_PlaySound(emitter, sound, 1, 1);  // a voice on an emitter survives the rebuild safely
        // The message is expected only when the number of sources really changes. Asking for 1
        // gives 4 sources, so asking for 2 next, which also gives 4, must print nothing.
        const int32_t before = g_Audio.sourceCount;
        Audio_SetChannelCount(c.asked);
        EXPECT_EQ(console.main.Take(),
                  before == c.sources ? "" : "Audio setting channel count to " + std::to_string(c.sources) + "\n");
        EXPECT_EQ(g_Audio.sourceCount, c.sources);
        EXPECT_EQ(g_Audio.sources.size(), static_cast<size_t>(c.sources));
        // Clears the emitter's voice from above, which would otherwise take one of the sources
        // counted next.
        Audio_StopAll(true);
        for (int32_t i = 0; i < c.sources; ++i) EXPECT_GT(Audio_PlaySimpleSound(sound, 1, 1), AUDIO_VOICE_BASE);
        EXPECT_EQ(Audio_PlaySimpleSound(sound, 1, 1), -1);
        Audio_StopAll(true);
    }
}

using AudioManagerGain = AudioManagerFixture;

// Checks a fade step by step, both in the stored gain and in what is heard, and then that a call
// with time 0 replaces a running fade.
TEST_F(AudioManagerGain, AFadeMovesLinearlyWithTickTimeAndAZeroTimeCallEndsIt) {
    const int32_t sound = AddSound("snd_a");
    const int32_t id = Audio_PlaySimpleSound(sound, 1, 1);
    const float full = MixedLevel();
    Audio_SetSoundGain(id, 0.5f, 1000);
    CAudioVoice* voice = Voice(id);
    // From 1 to 0.5 in 1000 ms, read every 250 ms: a quarter of the way is 1 - 0.5 * 0.25 = 0.875,
    // and each further tick takes off another 0.125.
    const float expected[] = {0.875f, 0.75f, 0.625f, 0.5f};
    for (float gain : expected) {
        Tick(250'000);
        EXPECT_NEAR(voice->gain, gain, 1e-5);
        EXPECT_NEAR(SourceGainSet(voice), gain, 1e-5);
        MixedLevel();  // the gain ramp of the mixer settles
        EXPECT_NEAR(MixedLevel() / full, gain, 1e-3);
    }
    EXPECT_NE(voice->fadeEndTime, 0u);  // exactly at the end: finished on the next tick
    Tick();
    EXPECT_EQ(voice->fadeEndTime, 0u);
    EXPECT_FLOAT_EQ(voice->gain, 0.5f);

    // Starts from the 0.5 reached above, so half of the time leaves 0.25.
    Audio_SetSoundGain(id, 0.0f, 1000);
    Tick(500'000);
    EXPECT_NEAR(voice->gain, 0.25f, 1e-5);
    Audio_SetSoundGain(id, 1.0f, 0);
    EXPECT_EQ(voice->fadeEndTime, 0u);
    EXPECT_FLOAT_EQ(SourceGainSet(voice), 1.0f);
    // The replaced fade would have reached 0 at this moment. A gain still at 1 shows that it was
    // ended and not merely overwritten for one tick.
    Tick(500'000);
    EXPECT_FLOAT_EQ(voice->gain, 1.0f);

    Audio_SetSoundGain(id, -3.0f, 0);  // negative gains are silence
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(id), 0.0f);
}

// The source's gain is the product of the asset's gain and the voice's own: 0.8 * 0.5 = 0.4. A
// fade on the sound id moves the asset's factor, and the voice follows without its own gain being
// changed.
TEST_F(AudioManagerGain, ASoundFadeReachesEveryVoiceOfTheSound) {
    const int32_t sound = AddSound("snd_a", 1.0f, 0.8f);
    const int32_t id = Audio_PlaySimpleSound(sound, 1, 1);
    Audio_SetSoundGain(id, 0.5f, 0);
    EXPECT_FLOAT_EQ(SourceGainSet(Voice(id)), 0.4f);
    // Halfway from 0.8 to 0.2 the asset stands at 0.5, and the source at 0.5 * 0.5 = 0.25. The
    // second tick goes to 150 ms, past the end, and must stay at 0.2, which gives 0.1 on the
    // source.
    Audio_SetSoundGain(sound, 0.2f, 100);
    Tick(50'000);
    EXPECT_NEAR(Audio_SoundAsset(sound)->gain, 0.5f, 1e-5);
    EXPECT_NEAR(SourceGainSet(Voice(id)), 0.25f, 1e-5);
    Tick(100'000);
    EXPECT_FLOAT_EQ(Audio_SoundAsset(sound)->gain, 0.2f);
    EXPECT_FLOAT_EQ(SourceGainSet(Voice(id)), 0.1f);
}

// Pitches are kept between 0.0039 and 256, and zero or negative values take the lower limit. The
// limit applies to the sound's pitch before the emitter's factor, so 256 on an emitter of pitch 2
// puts 512 on the source.
TEST_F(AudioManagerGain, PitchIsClampedForSoundsAndVoices) {
    const int32_t sound = AddSound("snd_a");
    const int32_t emitter = Audio_CreateEmitter();
    Audio_EmitterPitch(emitter, 2.0f);
    const int32_t onEmitter = Audio_PlaySound(emitter, sound, 1, 1);
    const int32_t plain = Audio_PlaySimpleSound(sound, 1, 1);
    struct Case {
        float asked;
        float kept;
    };
    const Case cases[] = {{1.5f, 1.5f}, {0.0f, 0.0039f}, {-4.0f, 0.0039f}, {1000.0f, 256.0f}, {256.0f, 256.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        Audio_SetSoundPitch(sound, c.asked);
        EXPECT_FLOAT_EQ(Audio_GetSoundPitch(sound), c.kept);
        EXPECT_FLOAT_EQ(SourceFloat(Audio_VoiceSource(Voice(onEmitter)), AL_PITCH), c.kept * 2.0f);
        // From the second round on this voice carries the pitch set on it at the end of the
        // previous round. The sound's new pitch replaces that on the source and is not multiplied
        // with it: 0.0039 is expected, not 1.5 times that.
        EXPECT_FLOAT_EQ(SourceFloat(Audio_VoiceSource(Voice(plain)), AL_PITCH), c.kept);
        Audio_SetSoundPitch(plain, c.asked);
        EXPECT_FLOAT_EQ(Audio_GetSoundPitch(plain), c.kept);
    }
    // An id with no voice behind it answers the neutral pitch 1.
    EXPECT_FLOAT_EQ(Audio_GetSoundPitch(plain + 100), 1.0f);
}

// A position set on the sound is remembered for plays that start later, while one set on a voice
// moves that voice. The sound lasts 2 s, so 5 s is refused and the old position of 0 remains.
TEST_F(AudioManagerGain, TrackPositionsStartLaterPlaysAndMoveVoices) {
    ConsoleCapture console;
    const int32_t sound = AddSound("snd_a", 2.0f);
    Audio_SetTrackPos(sound, 5.0f);  // past the end: not kept
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(sound), 0.0f);
    Audio_SetTrackPos(sound, 1.5f);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(sound), 1.5f);
    const int32_t id = Audio_PlaySimpleSound(sound, 1, 0);
    // No frames are mixed between the calls, so the voice still stands where it started. The
    // tolerance of 1e-3 s is about 44 frames.
    EXPECT_NEAR(Audio_GetTrackPos(id), 1.5f, 1e-3);
    Audio_SetTrackPos(id, 0.25f);
    EXPECT_NEAR(Audio_GetTrackPos(id), 0.25f, 1e-3);
    // The first id of the queue range is enough to be refused; no queue has been made.
    Audio_SetTrackPos(AUDIO_PLAY_QUEUE_BASE, 1.0f);
    EXPECT_EQ(console.main.Take(), "Error: audio_sound_set_track_position not supported on sound queues.\n");
}

TEST_F(AudioManagerGain, TheGameStartPostsTheStatusEvent) {
    // Static so that the hook below can write to it without a capture. It outlives the test, hence
    // the clear before use when the test is repeated in one process.
    static std::string posted;
    posted.clear();
    AudioLayerHooks hooks;
    // Flattens the event into one string, the sub-number first and then key=text for each entry
    // whose key and value are both strings. As the receiver, it also destroys the map.
    hooks.postAsyncEvent = [](int32_t mapIndex, int32_t subNumber) {
        posted = std::to_string(subNumber);
        CDS_Map* map = DsMap_Get(mapIndex);
        ASSERT_NE(map, nullptr);
        std::map<std::string, std::string> texts;
        map->ForEach([&](const CDS_Map::Entry* e) {
            const char* key = Value_StringTextOrNull(&e->key);
            const char* text = Value_StringTextOrNull(&e->value);
            if (key && text) posted += std::string(" ") + key + "=" + text;
        });
        DsMap_Destroy(mapIndex);
    };
    Audio_SetLayerHooks(hooks);
    // The hook runs inside this call, so the text can be compared right after it without a tick.
    Audio_PostSystemStatus();
    // Entries in either order.
    EXPECT_TRUE(posted == "75 event_type=audio_system_status status=available" ||
                posted == "75 status=available event_type=audio_system_status")
        << posted;
}

}  // namespace
