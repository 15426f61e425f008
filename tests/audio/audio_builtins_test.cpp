// The audio built-ins as scripts call them: the family's order and argument counts in the
// registry, -noaudio answering without touching results, masks read back unsigned, the debug
// panels' flags, the log lines of the older music built-ins, and wrappers reaching the manager.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "draw/debug_overlay.h"
#include "audio/builtins/audio_builtins.h"
#include "audio/builtins/audio_builtins_internal.h"
#include "audio_builtin_calls.h"
#include "audio_manager_fixture.h"
#include "data/file/run_options.h"
#include "runtime/code/function_registry.h"
#include "runtime/value/value_ops.h"

namespace {

// Runs the audio built-ins by their registered names, with argument lists like a script's, and
// checks the result value, the manager's state in g_Audio or the engine source behind a voice.
// Each test starts from a freshly registered family on top of the manager that the base fixture
// prepares. The function table, the overlay flags and the debug panel's sync group are global
// state, so tear-down puts them back for the next test. The helpers differ in what they hand back:
// CallWith gives the raw result value, seeded by the caller, while Number and Text give it already
// converted.
class AudioBuiltins : public AudioManagerFixture {
protected:
    // The base fixture comes first because the built-ins act on its manager. The overlay flags are
    // saved last, before any test body can change them.
    void SetUp() override {
        AudioManagerFixture::SetUp();
        ValueOps_Init();
        Audio_RegisterBuiltins();
        savedFlags_ = DebugOverlay_Flags();
    }
    // Undoes SetUp in reverse: the registered functions go before the value operations, and the
    // base fixture goes last. Group -1 means that no sync group is chosen for the debug panel.
    void TearDown() override {
        DebugOverlay_SetFlags(savedFlags_);
        AudioDebug_SetSyncGroup(-1);
        Code_Function_Free();
        ValueOps_Shutdown();
        AudioManagerFixture::TearDown();
    }

    // The initial value is what the result holds before the built-in runs. If it is still there
    // afterwards, the built-in wrote no result, which a plain numeric return could not show.
    static RValue CallWith(const char* name, const std::vector<ValueDesc>& descs, const ValueDesc& initial) {
        return AudioCall(name, descs, initial);
    }
    static double Number(const char* name, const std::vector<ValueDesc>& descs = {}) {
        return AudioNumber(name, descs);
    }
    static std::string Text(const char* name, const std::vector<ValueDesc>& descs) { return AudioText(name, descs); }

    // Overlay flags as they were before the test. TearDown restores them, and the disabled-audio
    // test compares against them.
    int32_t savedFlags_ = 0;
};

// The order of this table is part of the check: an entry added, removed or moved in the
// registration shifts every later index, and the comparison fails from that point on. A new
// built-in therefore needs its row at the same place here.
TEST_F(AudioBuiltins, TheFamilyIsRegisteredInItsOrderWithItsArgumentCounts) {
    // Each pair holds the script name and the argument count stored with it in the registry.
    static const std::pair<const char*, int> kExpected[] = {
        {"audio_listener_position", 3}, {"audio_listener_velocity", 3}, {"audio_listener_orientation", 6},
        {"audio_emitter_position", 4}, {"audio_emitter_velocity", 4}, {"audio_system", 0},
        {"audio_emitter_create", 0}, {"audio_emitter_free", 1}, {"audio_play_sound", 3},
        {"audio_play_sound_on", 4}, {"audio_play_sound_at", 9}, {"audio_falloff_set_model", 1},
        {"audio_stop_sound", 1}, {"audio_pause_sound", 1}, {"audio_resume_sound", 1},
        {"audio_pause_all", 0}, {"audio_resume_all", 0}, {"audio_is_playing", 1},
        {"audio_is_paused", 1}, {"audio_exists", 1}, {"audio_system_is_available", 0},
        {"audio_sound_is_playable", 1}, {"audio_master_gain", 1}, {"audio_emitter_exists", 1},
        {"audio_get_type", 1}, {"audio_emitter_gain", 2}, {"audio_emitter_pitch", 2},
        {"audio_emitter_falloff", 4}, {"audio_channel_num", 1}, {"audio_play_music", 2},
        {"audio_stop_music", 0}, {"audio_pause_music", 0}, {"audio_resume_music", 0},
        {"audio_music_is_playing", 0}, {"audio_music_gain", 2}, {"audio_sound_gain", 3},
        {"audio_sound_pitch", 2}, {"audio_stop_all", 0}, {"audio_sound_length", 1},
        {"audio_emitter_get_gain", 1}, {"audio_emitter_get_pitch", 1}, {"audio_emitter_get_x", 1},
        {"audio_emitter_get_y", 1}, {"audio_emitter_get_z", 1}, {"audio_emitter_get_vx", 1},
        {"audio_emitter_get_vy", 1}, {"audio_emitter_get_vz", 1}, {"audio_listener_set_position", 4},
        {"audio_listener_set_velocity", 4}, {"audio_listener_set_orientation", 7}, {"audio_listener_get_data", 1},
        {"audio_set_master_gain", 2}, {"audio_get_master_gain", 1}, {"audio_sound_get_gain", 1},
        {"audio_sound_get_pitch", 1}, {"audio_get_name", 1}, {"audio_sound_set_track_position", 2},
        {"audio_sound_get_track_position", 1}, {"audio_group_load", 1}, {"audio_group_unload", 1},
        {"audio_group_is_loaded", 1}, {"audio_group_load_progress", 1}, {"audio_group_name", 1},
        {"audio_group_stop_all", 1}, {"audio_group_set_gain", 3}, {"audio_create_buffer_sound", 6},
        {"audio_free_buffer_sound", 1}, {"audio_create_play_queue", 3}, {"audio_free_play_queue", 1},
        {"audio_queue_sound", 4}, {"audio_start_recording", 1}, {"audio_stop_recording", 1},
        {"audio_get_recorder_count", 0}, {"audio_get_recorder_info", 1}, {"audio_sound_get_listener_mask", 1},
        {"audio_sound_set_listener_mask", 2}, {"audio_emitter_get_listener_mask", 1},
        {"audio_emitter_set_listener_mask", 2}, {"audio_get_listener_mask", 0}, {"audio_set_listener_mask", 1},
        {"audio_get_listener_info", 1}, {"audio_get_listener_count", 0}, {"audio_create_sync_group", 1},
        {"audio_destroy_sync_group", 1}, {"audio_play_in_sync_group", 4}, {"audio_start_sync_group", 1},
        {"audio_pause_sync_group", 1}, {"audio_resume_sync_group", 1}, {"audio_stop_sync_group", 1},
        {"audio_sync_group_get_track_pos", 1}, {"audio_sync_group_debug", 1}, {"audio_sync_group_is_playing", 1},
        {"audio_create_stream", 1}, {"audio_destroy_stream", 1}, {"audio_debug", 1},
    };
    // Registered again behind another family: the indexes follow on from it, in table order.
    Code_Function_Free();
    // With the table emptied, this one entry takes index 0, so the family has to start at 1
    // instead of relying on an empty table.
    Code_Function_Add("sound_play", nullptr, 1, 0);
    Audio_RegisterBuiltins();
    const int first = 1;
    // Nothing beyond the table may be registered either. The check is an ASSERT because the loop
    // below asks for every index up to this count.
    ASSERT_EQ(Code_Function_Count(), first + int(std::size(kExpected)));
    // Row i is expected at index 1 + i: audio_listener_position at 1, audio_listener_velocity at
    // 2, and so on.
    for (size_t i = 0; i < std::size(kExpected); ++i) {
        RFunction* record = nullptr;
        TRoutine routine = nullptr;
        // No row expects -2, so a lookup that leaves argc unwritten cannot pass by accident.
        int argc = -2;
        Code_Function_Get(first + int(i), &record, &routine, &argc);
        // The name is read through this pointer next, so a missing record has to end the test
        // here.
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->Name(), kExpected[i].first) << "index " << first + int(i);
        EXPECT_EQ(argc, kExpected[i].second) << kExpected[i].first;
        EXPECT_NE(routine, nullptr) << kExpected[i].first;
    }
}

// Switches audio off through the second Audio_Configure argument and calls a sample of the family:
// queries, creators, a player and a debug switch. None of them may write its result, whereas the
// availability query still does.
TEST_F(AudioBuiltins, WithAudioDisabledOnlyTheAvailabilityQueryAnswers) {
    const int32_t sound = AddSound("snd_beep");
    Audio_Configure(true, true);
    // Each keeps the result the caller made: a marker number, a text, undefined.
    const std::vector<std::pair<const char*, std::vector<ValueDesc>>> calls = {
        {"audio_play_sound", {I(sound), N(1), N(0)}}, {"audio_exists", {I(sound)}}, {"audio_system", {}},
        {"audio_get_name", {I(sound)}},           {"audio_emitter_create", {}}, {"audio_music_is_playing", {}},
        {"audio_debug", {N(1)}},                 {"audio_get_listener_mask", {}}, {"audio_create_sync_group", {N(0)}},
        {"audio_create_buffer_sound", {N(0), N(4), N(44100), N(0), N(0), N(0)}},
    };
    // Every call runs twice with different seeds. A built-in that always wrote undefined would
    // pass the second round but fail the first, and one that wrote a number would fail the second.
    for (const auto& [name, args] : calls) {
        RValue r = CallWith(name, args, N(777));
        EXPECT_EQ(r.Kind(), KIND_NUMBER) << name;
        EXPECT_EQ(r.val, 777) << name;
        // The first result is released before the same variable receives the second.
        Value_Free(&r);
        r = CallWith(name, args, U());
        EXPECT_EQ(r.Kind(), KIND_UNDEFINED) << name;
        Value_Free(&r);
    }
    // The list above contains audio_debug(1), which would have changed the flags with audio
    // enabled.
    EXPECT_EQ(DebugOverlay_Flags(), savedFlags_);
    // Seeded with 777 as well, so the 1 read back must have been written by the call, although
    // audio is disabled.
    RValue r = CallWith("audio_system_is_available", {}, N(777));
    EXPECT_EQ(r.Kind(), KIND_NUMBER);
    EXPECT_EQ(r.val, 1);
    // Accepts an empty voice list, an empty first slot or an inactive first voice. Any of these
    // means that audio_play_sound started nothing in that slot.
    EXPECT_TRUE(g_Audio.voices.empty() || !g_Audio.voices[0] || !g_Audio.voices[0]->active);
    // Audio is enabled again so that tear-down meets the manager in the mode the other tests use.
    Audio_Configure(true, false);
}

// Script numbers are doubles, while a mask has 32 bits. The values here have bit 31 set, because
// that is where a signed reading would turn negative.
TEST_F(AudioBuiltins, ListenerMasksComeBackUnsigned) {
    const int32_t sound = AddSound("snd_beep");
    const double emitter = Number("audio_emitter_create");
    ASSERT_GE(emitter, 0);
    // 2147483648 is bit 31 alone; read as a signed 32-bit number it would come back as
    // -2147483648.
    Number("audio_emitter_set_listener_mask", {N(emitter), N(2147483648.0)});
    EXPECT_EQ(Number("audio_emitter_get_listener_mask", {N(emitter)}), 2147483648.0);
    // A negative mask keeps its 32 bits.
    Number("audio_set_listener_mask", {N(-1)});
    // -1 has all 32 bits set, which is 4294967295 when read unsigned.
    EXPECT_EQ(Number("audio_get_listener_mask"), 4294967295.0);
    // The global mask goes back to 1, so the voice below can only get bit 31 from its emitter.
    Number("audio_set_listener_mask", {N(1)});
    // A voice started on the emitter takes its mask; a voice's own mask reads back the same way.
    const double voice = Number("audio_play_sound_on", {N(emitter), I(sound), N(0), N(1)});
    ASSERT_GT(voice, AUDIO_VOICE_BASE);
    EXPECT_EQ(Number("audio_sound_get_listener_mask", {N(voice)}), 2147483648.0);
    // 0x90000001 is 2415919105. It sets both the highest and the lowest bit, so a loss at either
    // end of the mask would show.
    Number("audio_sound_set_listener_mask", {N(voice), N(0x90000001u)});
    EXPECT_EQ(Number("audio_sound_get_listener_mask", {N(voice)}), double(0x90000001u));
    // Only one emitter was made in this test, so this index names none and the default mask 1 is
    // returned.
    EXPECT_EQ(Number("audio_emitter_get_listener_mask", {N(emitter + 5)}), 1);
}

// Each call replaces the whole flag set instead of adding to it: either one panel's flag is left,
// or nothing. For audio_debug any value above zero switches on, even 0.5, which would be lost if
// it were cut to an integer. For audio_sync_group_debug the value is a group index, so 0 is a real
// group and a negative value closes the panel.
TEST_F(AudioBuiltins, TheDebugBuiltinsShowOnePanelAlone) {
    struct Case {
        const char* name;
        double value;
        // The complete flag set expected after the call, not just the bit of the panel concerned.
        int32_t flags;
        // Sync group expected to be selected afterwards, with -1 for none.
        int32_t group;
    };
    const Case cases[] = {
        {"audio_debug", 1, OVERLAY_FLAG_AUDIO, -1},
        {"audio_debug", 0.5, OVERLAY_FLAG_AUDIO, -1},
        {"audio_debug", 0, 0, -1},
        {"audio_debug", -3, 0, -1},
        {"audio_sync_group_debug", 2, OVERLAY_FLAG_AUDIO2, 2},
        {"audio_sync_group_debug", 0, OVERLAY_FLAG_AUDIO2, 0},
        {"audio_sync_group_debug", -1, 0, -1},
    };
    // Starting with other flags set proves the replacement: audio_debug(1) must also clear
    // OVERLAY_FLAG_AUDIO2, not only the menu and the bars.
    for (const Case& c : cases) {
        // The bars, the menu and its settings are on before each call.
        DebugOverlay_SetFlags(OVERLAY_FLAG_MENU | OVERLAY_FLAG_BARS | OVERLAY_FLAG_SETTINGS | OVERLAY_FLAG_AUDIO2);
        AudioDebug_SetSyncGroup(-1);
        RValue r = CallWith(c.name, {N(c.value)}, N(777));
        EXPECT_EQ(r.val, 777) << c.name << " has no result";
        EXPECT_EQ(DebugOverlay_Flags(), c.flags) << c.name << "(" << c.value << ")";
        EXPECT_EQ(AudioDebug_SyncGroup(), c.group) << c.name << "(" << c.value << ")";
    }
}

// These calls must leave their result and the voice list alone, and write one line each that
// starts with their own name.
TEST_F(AudioBuiltins, TheOlderMusicBuiltinsOnlyLog) {
    ConsoleCapture consoles;
    const std::vector<std::pair<const char*, std::vector<ValueDesc>>> calls = {
        {"audio_play_music", {N(0), N(1)}}, {"audio_stop_music", {}}, {"audio_pause_music", {}},
        {"audio_resume_music", {}},         {"audio_music_gain", {N(0.5), N(0)}},
    };
    for (const auto& [name, args] : calls) {
        RValue r = CallWith(name, args, N(777));
        EXPECT_EQ(r.val, 777) << name;
        // The comparison is with a single line, so it relies on Take handing over only what was
        // written since the previous Take.
        EXPECT_EQ(consoles.main.Take(), std::string(name) + " :: deprecated function\n");
    }
    // Unlike the calls above, this one does write a result, 0, besides logging.
    EXPECT_EQ(Number("audio_music_is_playing"), 0);
    EXPECT_EQ(consoles.main.Take(), "audio_music_is_playing :: deprecated function\n");
    EXPECT_TRUE(g_Audio.voices.empty());
}

// One long scenario on a single manager, so the order of the steps matters: later checks use the
// voice, sounds and gains left by earlier ones. Arguments are mostly distinct numbers, so that two
// swapped parameters give a visibly wrong value.
TEST_F(AudioBuiltins, WrappersReachTheManagerWithTheirArgumentsInOrder) {
    const int32_t quiet = AddSound("snd_quiet", 2.0f, 0.25f);
    const int32_t loud = AddSound("snd_loud", 1.0f);
    EXPECT_EQ(Number("audio_system"), 1);
    EXPECT_EQ(Number("audio_exists", {I(loud)}), 1);
    // The two sounds were added one after the other, so loud + 1 is past the last asset.
    EXPECT_EQ(Number("audio_sound_is_playable", {I(loud + 1)}), 0);
    EXPECT_EQ(Text("audio_get_name", {I(quiet)}), "snd_quiet");
    // Group 7 has no name here, and the query answers with a text instead of failing. Group 0
    // below counts as loaded, at 100 percent, without any load call.
    EXPECT_EQ(Text("audio_group_name", {N(7)}), "<undefined>");
    EXPECT_EQ(Number("audio_group_is_loaded", {N(0)}), 1);
    EXPECT_EQ(Number("audio_group_load_progress", {N(0)}), 100);
    EXPECT_NEAR(Number("audio_sound_length", {I(quiet)}), 2.0, 1e-4);
    EXPECT_EQ(Number("audio_get_type", {I(quiet)}), 0);

    // priority, then loop: a looping voice of the quiet sound.
    const double voice = Number("audio_play_sound", {I(quiet), N(5), N(1)});
    // Voice ids lie above AUDIO_VOICE_BASE and asset indexes below it. This is how one argument
    // can name either, as audio_get_name and audio_is_playing do further down.
    ASSERT_GT(voice, AUDIO_VOICE_BASE);
    const CAudioVoice* v = Voice(int32_t(voice));
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->loop);
    EXPECT_FLOAT_EQ(v->priority, 5);
    EXPECT_EQ(Text("audio_get_name", {N(voice)}), "snd_quiet");
    // Asked with the asset index, the answer is about any voice playing that sound.
    EXPECT_EQ(Number("audio_is_playing", {I(quiet)}), 1);

    // Gain of the voice over time: id, gain, milliseconds.
    Number("audio_sound_gain", {N(voice), N(0.5), N(0)});
    EXPECT_FLOAT_EQ(float(Number("audio_sound_get_gain", {N(voice)})), 0.5f);
    // 1000 is beyond the allowed range and is held at AUDIO_MAX_PITCH.
    Number("audio_sound_pitch", {N(voice), N(1000)});
    EXPECT_FLOAT_EQ(float(Number("audio_sound_get_pitch", {N(voice)})), AUDIO_MAX_PITCH);

    // Pause, resume and the deferred stop of everything.
    Number("audio_pause_all");
    EXPECT_EQ(Number("audio_is_paused", {N(voice)}), 1);
    // Resuming a single voice works although the pause was made for all of them.
    Number("audio_resume_sound", {N(voice)});
    EXPECT_EQ(Number("audio_is_paused", {N(voice)}), 0);
    Number("audio_stop_all");
    // No tick has run since the stop, yet the voice already reports that it is not playing.
    EXPECT_EQ(Number("audio_is_playing", {N(voice)}), 0);

    // At a place: sound, x, y, z, reference, maximum, factor, loop, priority.
    const double placed = Number("audio_play_sound_at", {I(loud), N(10), N(20), N(30), N(50), N(500), N(2), N(0), N(3)});
    // A later voice gets a higher id, so the stopped voice's id is not handed out again.
    ASSERT_GT(placed, voice);
    const ALSource* source = EngineSource(Voice(int32_t(placed)));
    EXPECT_FLOAT_EQ(source->position[0], 10);
    EXPECT_FLOAT_EQ(source->position[2], 30);
    EXPECT_FLOAT_EQ(source->referenceDistance, 50);
    EXPECT_FLOAT_EQ(source->maxDistance, 500);
    EXPECT_FLOAT_EQ(source->rolloffFactor, 2);
    EXPECT_FLOAT_EQ(Voice(int32_t(placed))->priority, 3);

    // The group gain reaches every sound of group 0.
    Number("audio_group_set_gain", {N(0), N(0.125), N(0)});
    // Asked with asset indexes, so these are the sounds' own gains rather than a voice's.
    EXPECT_FLOAT_EQ(float(Number("audio_sound_get_gain", {I(quiet)})), 0.125f);
    EXPECT_FLOAT_EQ(float(Number("audio_sound_get_gain", {I(loud)})), 0.125f);

    // Listener and master gain: the indexed forms act on listener 0 only.
    Number("audio_listener_set_position", {N(1), N(9), N(9), N(9)});
    Number("audio_listener_set_position", {N(0), N(4), N(5), N(6)});
    EXPECT_FLOAT_EQ(Audio_Listener()->position[1], 5);
    Number("audio_master_gain", {N(0.75)});
    // The form without an index sets the gain that index 0 reads back; listener 1 does not exist
    // and reads 0.
    EXPECT_FLOAT_EQ(float(Number("audio_get_master_gain", {N(0)})), 0.75f);
    EXPECT_EQ(Number("audio_get_master_gain", {N(1)}), 0);
    EXPECT_EQ(Number("audio_get_listener_count"), 1);
    EXPECT_EQ(Number("audio_get_listener_info", {N(1)}), -1);
    EXPECT_EQ(Number("audio_listener_get_data", {N(1)}), -1);
    // No play queue was made in this test, so the id names nothing and the call returns 0.
    EXPECT_EQ(Number("audio_free_play_queue", {N(AUDIO_PLAY_QUEUE_BASE + 3)}), 0);

    // Emitters: creation, settings read back, and the channel count.
    const double emitter = Number("audio_emitter_create");
    Number("audio_emitter_position", {N(emitter), N(1), N(2), N(3)});
    Number("audio_emitter_velocity", {N(emitter), N(4), N(5), N(6)});
    const char* getters[] = {"audio_emitter_get_x",  "audio_emitter_get_y",  "audio_emitter_get_z",
                             "audio_emitter_get_vx", "audio_emitter_get_vy", "audio_emitter_get_vz"};
    // Position was set to 1, 2, 3 and velocity to 4, 5, 6, so getter i must return i + 1:
    // audio_emitter_get_vy is at i = 4 and returns 5.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Number(getters[i], {N(emitter)}), i + 1) << getters[i];
    Number("audio_emitter_gain", {N(emitter), N(0.5)});
    Number("audio_emitter_pitch", {N(emitter), N(2)});
    // Exact comparison is fine here, since 0.5 and 2 lose nothing when stored as float.
    EXPECT_EQ(Number("audio_emitter_get_gain", {N(emitter)}), 0.5);
    EXPECT_EQ(Number("audio_emitter_get_pitch", {N(emitter)}), 2);
    EXPECT_EQ(Number("audio_emitter_exists", {N(emitter)}), 1);
    Number("audio_emitter_free", {N(emitter)});
    EXPECT_EQ(Number("audio_emitter_exists", {N(emitter)}), 0);
    Number("audio_channel_num", {N(5)});
    // The manager keeps one source more than the number asked for: 5 gives 6.
    EXPECT_EQ(g_Audio.sourceCount, 6);
}

}  // namespace
