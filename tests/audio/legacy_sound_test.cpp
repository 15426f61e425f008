// Legacy sound: the table read from the game's sound chunks, sounds played on their four sources
// in turn, volumes and fades, music files played as MP3 through media command strings, the
// built-ins' registration and their answers with the audio manager selected, without audio, and
// for missing sounds.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "audio/legacy/builtins_sound.h"
#include "datafile/command_line.h"
#include "datafile/game_options.h"
#include "app/frame_loop.h"
#include "app/shell.h"
#include "audio/legacy/sound_actions.h"
#include "audio/legacy/sound_builtins.h"
#include "audio/legacy/sound_hardware.h"
#include "audio/legacy/sound_system.h"
#include "audio/legacy/sound_table.h"
#include "audio/mci/mci.h"
#include "audio/mci/mci_music.h"
#include "audio_fixture.h"
#include "data/file/file_names.h"
#include "datafile/sound_chunks.h"
#include "datafile/writer.h"
#include "mp3_encode.h"
#include "runtime/code/data_image.h"
#include "runtime/code/function_registry.h"
#include "runtime/value/value_ops.h"
#include "support/builtin_call.h"
#include "support/runtime_error_fixture.h"
#include "world/action_builtins.h"

using namespace datafile;

namespace {

// The device and the WAVE images share this rate, so one frame of input is one frame of mix and
// Level(kLegacyRate) lasts one second.
constexpr int32_t kLegacyRate = 44100;

// Global because LegacyLogSent is a free function with no fixture to write to. SetUp empties it,
// and the music test clears it between steps so that its whole-list comparisons see the commands
// of one step.
std::vector<std::string> g_legacySent;
void LegacyLogSent(const char* command, int32_t, const char*) { g_legacySent.push_back(command); }

// Music that plays until stopped, for the command sequences.
class EndlessMedia : public IMciMedia {
public:
    // Nothing here advances by itself: the position stays 0 and Update does nothing, so once
    // playing, the mode changes through Stop or Seek alone.
    void Play(int64_t, bool) override { mode = MciMode::Playing; }
    void Stop() override { mode = MciMode::Stopped; }
    void Pause() override {}
    void Resume() override {}
    // A seek also ends playing, so after it Mode answers Stopped without a Stop.
    void Seek(int64_t) override { mode = MciMode::Stopped; }
    void SetVolume(int32_t) override {}
    MciMode Mode() override { return mode; }
    int64_t LengthMs() override { return 1000; }
    int64_t PositionMs() override { return 0; }
    void Update() override {}
    MciMode mode = MciMode::Stopped;
};
class EndlessBackend : public IMciBackend {
public:
    // Opens whatever path it is given, which lets the music test name files that it never writes
    // to the folder.
    std::unique_ptr<IMciMedia> Open(const std::string&, int32_t*) override { return std::make_unique<EndlessMedia>(); }
};

// Runs legacy sound against a real mixer whose clock is the test itself: Tick moves volumes and
// fades on by a frame, and Render makes the device mix the next samples. The sound hardware,
// options, shell and game folders are process globals, so SetUp gives them known values and
// TearDown puts them back for the next test.
class LegacySound : public RuntimeErrorFixture {
protected:
    void SetUp() override {
        RuntimeErrorFixture::SetUp();
        ValueOps_Init();
        // Stereo floats, two to a frame. The device is driven by hand: the sources move on as
        // Render asks for frames, so a sound doesn't run out while a test makes its checks.
        device_ = std::make_unique<ALCdevice_manual>(AL_FORMAT_STEREO_FLOAT32, kLegacyRate);
        context_ = AL_CreateContext(device_.get());
        AL_SetCurrentContext(context_);
        // Reading the error clears it, so one left from earlier is not taken for a failure of this
        // test.
        alGetError();
        g_GameOptions = GameOptions{};
        g_RunnerOptions.audio = true;
        // Fade lengths in frames are worked out from this speed; TearDown sets it back to 0.
        g_FrameTimer.speed = 60;
        g_SoundHardware = new SoundHardware();
        g_SoundHardwareState.initialised = true;
        Sound_RegisterBuiltins();
        // The process id keeps test processes running at the same time out of each other's folder,
        // which TearDown deletes whole.
        folder_ = std::filesystem::temp_directory_path() / ("legacy_sound_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        LoadSave_SetGameFolder(folder_.c_str());
        LoadSave_SetWorkingFolder(folder_.c_str());
        savedGameFile_ = g_Shell.gameFile;
        g_Shell.gameFile = (folder_ / "game.win").string();
        // The game directory is cached from gameFile, so the flag must be dropped whenever
        // gameFile changes, here and again in TearDown; otherwise the music paths would be built
        // from the earlier folder.
        g_Shell.gameDirectoryCached = false;
        g_legacySent.clear();
        MCI_SetCommandLog(LegacyLogSent);
    }

    // Takes things down from the users to what they use: the table and its slots go while the
    // hardware object and the AL context still exist, then the hardware, then the context, and the
    // device last. The base fixture, set up first, is torn down last.
    void TearDown() override {
        Sound_ResetTable();
        HardwareSlots_Clear();
        MCI_SetBackend(nullptr);
        MCI_SetCommandLog(nullptr);
        Mp3_Reset();
        delete g_SoundHardware;
        g_SoundHardware = nullptr;
        g_SoundHardwareState = SoundHardwareState();
        g_RunnerOptions.audio = true;
        g_GameOptions = GameOptions{};
        g_FrameTimer.speed = 0;
        Sound_SetResourceServices({});
        Code_Function_Free();
        ValueOps_Shutdown();
        g_Shell.gameFile = savedGameFile_;
        g_Shell.gameDirectoryCached = false;
        LoadSave_SetGameFolder("");
        LoadSave_SetWorkingFolder("");
        std::filesystem::remove_all(folder_);
        AL_SetCurrentContext(nullptr);
        AL_DestroyContext(context_);
        device_.reset();
        alGetError();
        RuntimeErrorFixture::TearDown();
    }

    // Writes SOND and AUDO and runs the legacy readers over them.
    void LoadGame(const std::vector<std::optional<SoundRecord>>& sounds, const std::vector<std::optional<AudioEntry>>& audio) {
        Writer w;
        WriteSounds(w, sounds);
        WriteAudio(w, audio);
        // Kept in the fixture rather than in a local, so the bytes outlive the sound table, which
        // TearDown resets before the members are destroyed.
        image_ = DataImage(w.Finish());
        std::vector<DataChunk> chunks;
        std::string error;
        // A failed ASSERT leaves this helper and not the test that called it, so a test whose load
        // failed still runs on to its own checks.
        ASSERT_TRUE(image_.ParseFrame(&chunks, &error)) << error;
        for (const DataChunk& c : chunks) {
            if (c.tag == DataTag("SOND")) {
                ASSERT_TRUE(Sound_Init(image_, c));
            } else if (c.tag == DataTag("AUDO")) {
                ASSERT_TRUE(Wave_Init(image_, c));
            }
        }
    }

    // A constant mono WAVE image (a mixed sample shows the gain).
    static std::vector<uint8_t> Level(int32_t frames, int16_t level = 16384) {
        // The default 16384 is half of the 16-bit full scale, so a source at gain 0.25 brings
        // about 0.5 x 0.25 = 0.125 to the mix before panning.
        return WaveImage(std::vector<int16_t>(size_t(frames), level), 1, kLegacyRate);
    }
    static AudioEntry Entry(std::vector<uint8_t> bytes) { return AudioEntry{std::move(bytes), std::nullopt, 0}; }
    static SoundRecord Record(const char* name, uint32_t kind, const char* type, const char* file, float volume,
                              int32_t preload, int32_t audioIndex) {
        // The values are matched to the fields by position, so this order has to follow
        // SoundRecord's. An audioIndex of -1 is used for music, which has no entry in AUDO.
        return SoundRecord{name, kind, type, file, 0, volume, 0, preload, audioIndex};
    }

    static RValue Call(const char* name, std::vector<RValue> args) {
        return Builtin_CallTaking(name, std::move(args));
    }
    // "undefined" for a result left as it was.
    static std::string Show(RValue r) {
        // Numbers lose their fraction: 1 becomes "1.000000" and is cut at the point to "1", and
        // 0.75 would show as "0". This suits the whole-number answers checked here, not volumes.
        std::string out = r.Kind() == KIND_NUMBER     ? std::to_string(r.val).substr(0, std::to_string(r.val).find('.'))
                          : r.Kind() == KIND_UNDEFINED ? "undefined"
                          : Value_StringTextOrNull(&r) ? Value_StringTextOrNull(&r)
                                                       : "?";
        // The text has been copied into out by now, so the value can be freed. Show uses up the
        // result handed to it.
        Value_Free(&r);
        return out;
    }
    static std::vector<RValue> Numbers(std::vector<double> values) {
        std::vector<RValue> out;
        for (double v : values) out.push_back(Real(v));
        return out;
    }

    // Goes from the table entry to its slot number and from the slot to its sound. The index must
    // be in the table. The answer is null when there is no slot, and also when the slot holds no
    // sound, as for an MP3 of nonzero kind.
    HardwareSound* SoundOf(int32_t index) {
        const HardwareSlot* slot = HardwareSlot_Get(Sound_Get(index)->hardwareSlot);
        return slot ? slot->sound : nullptr;
    }
    // at() throws for a name the context doesn't know, so a wrong source fails the test instead of
    // adding an empty entry to the map.
    ALSource* Source(int32_t name) { return context_->sourceByName.at(name); }

    // Moves the sources on by this many frames. The samples are interleaved, so out[out.size() -
    // 2] in the tests is the first channel of the last frame.
    std::vector<float> Render(int32_t frames) {
        std::vector<float> out(size_t(frames) * 2);
        device_->Render(out.data(), frames);
        return out;
    }

    std::unique_ptr<ALCdevice_manual> device_;
    ALContext* context_ = nullptr;
    DataImage image_;
    std::filesystem::path folder_;
    std::string savedGameFile_;
};

TEST_F(LegacySound, BuiltinsRegisterInOrderWithTheirArgumentCounts) {
    // The order matters as much as the names: an entry's place here is its distance from the id of
    // sound_play, so a built-in registered in between shifts all that follow it.
    const std::pair<const char*, int> names[] = {
        {"sound_play", 1}, {"sound_loop", 1}, {"sound_stop", 1}, {"sound_stop_all", 0}, {"sound_isplaying", 1},
        {"sound_volume", 2}, {"sound_fade", 3}, {"sound_pan", 2}, {"sound_background_tempo", 1},
        {"sound_global_volume", 1}, {"sound_set_search_directory", 1}, {"sound_effect_set", 2},
        {"sound_effect_chorus", 8}, {"sound_effect_compressor", 7}, {"sound_effect_echo", 6},
        {"sound_effect_flanger", 8}, {"sound_effect_gargle", 3}, {"sound_effect_equalizer", 4},
        {"sound_effect_reverb", 5}, {"sound_3d_set_sound_position", 4}, {"sound_3d_set_sound_velocity", 4},
        {"sound_3d_set_sound_distance", 3}, {"sound_3d_set_sound_cone", 7}, {"cd_init", 0}, {"cd_present", 0},
        {"cd_number", 0}, {"cd_playing", 0}, {"cd_paused", 0}, {"cd_track", 0}, {"cd_length", 0},
        {"cd_track_length", 1}, {"cd_position", 0}, {"cd_track_position", 0}, {"cd_play", 2}, {"cd_stop", 0},
        {"cd_pause", 0}, {"cd_resume", 0}, {"cd_set_position", 1}, {"cd_set_track_position", 1},
        {"cd_open_door", 0}, {"cd_close_door", 0}, {"MCI_command", 1},
    };
    // The first id is looked up and not assumed to be 0, so functions registered earlier don't
    // disturb the test.
    int first = -1;
    ASSERT_TRUE(Code_Function_Find("sound_play", &first));
    for (size_t i = 0; i < std::size(names); ++i) {
        // Starting values that match no expected answer, so a look-up that leaves them untouched
        // fails the checks below.
        int id = -1, argc = -99;
        ASSERT_TRUE(Code_Function_Find(names[i].first, &id)) << names[i].first;
        Code_Function_Get(id, nullptr, nullptr, &argc);
        // For example, sound_volume is entry 5 of the list and must have the id first + 5.
        EXPECT_EQ(id, first + int(i)) << names[i].first;
        EXPECT_EQ(argc, names[i].second) << names[i].first;
    }
}

TEST_F(LegacySound, TheTableReadsTheGamesSoundsAndAnswersLookUps) {
    LoadGame({Record("snd_a", 0, ".wav", "a.wav", 0.5f, 0, 0), std::nullopt, Record("snd_b", 1, ".mp3", "b.mp3", 1, 1, 5)},
             {Entry(Level(100))});
    // The empty record in the middle counts and keeps its index, which is why snd_b is found at 2.
    EXPECT_EQ(Sound_Count(), 3);
    EXPECT_EQ(Sound_Find("snd_b"), 2);
    // A mere prefix of existing names finds nothing: the whole name must match.
    EXPECT_EQ(Sound_Find("snd_"), -1);
    EXPECT_STREQ(Sound_GetName(0), "snd_a");
    // The gap at 1, the index below the table and the one just past its end all answer with this
    // text, not with null.
    EXPECT_STREQ(Sound_GetName(1), "<undefined>");
    EXPECT_STREQ(Sound_GetName(-1), "<undefined>");
    EXPECT_STREQ(Sound_GetName(3), "<undefined>");
    const CSound* a = Sound_Get(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->extension, ".wav");
    EXPECT_EQ(a->fileName, "a.wav");
    EXPECT_DOUBLE_EQ(a->volume, 0.5);
    EXPECT_FALSE(a->preload);
    EXPECT_NE(a->sampleData, nullptr);
    // An audio index outside the audio table: no sample data of its own.
    EXPECT_EQ(Sound_Get(2)->sampleData, nullptr);
    // The preload step gives only the preloaded sound its slot: an MP3 of nonzero kind has no sound.
    Sound_PrepareHardware();
    // -1 stands for no slot yet: snd_a isn't preloaded and gets its slot when it is first needed.
    EXPECT_EQ(Sound_Get(0)->hardwareSlot, -1);
    ASSERT_EQ(Sound_Get(2)->hardwareSlot, 0);
    EXPECT_EQ(HardwareSlot_Get(0)->sound, nullptr);
    EXPECT_EQ(HardwareSlot_Get(0)->kind, 1);
}

TEST_F(LegacySound, DamagedChunksAreRefused) {
    Writer w;
    WriteSounds(w, {Record("snd_a", 0, ".wav", "a.wav", 1, 0, 0)});
    // The entry carries 1 << 20 in its last field, where Entry writes 0, beside the image of a
    // mere ten frames. LoadGame is not used because it asserts that both readers succeed.
    WriteAudio(w, {AudioEntry{Level(10), std::nullopt, 1 << 20}});
    image_ = DataImage(w.Finish());
    std::vector<DataChunk> chunks;
    std::string error;
    // The chunk frame itself is sound: the damage lies inside AUDO and shows when that chunk is
    // read.
    ASSERT_TRUE(image_.ParseFrame(&chunks, &error));
    ConsoleCapture console;
    for (const DataChunk& c : chunks) {
        if (c.tag == DataTag("SOND")) {
            EXPECT_TRUE(Sound_Init(image_, c));
        } else if (c.tag == DataTag("AUDO")) {
            // A damaged data file ends the run with its message.
            EXPECT_THROW(Wave_Init(image_, c), ProcessExited);
        }
    }
    // The sound stays in the table after the refusal, but without sample data.
    EXPECT_EQ(Sound_Get(0)->sampleData, nullptr);
}

TEST_F(LegacySound, PlaysTakeTheFourSourcesInTurnAtVolumeTimesMaster) {
    LoadGame({Record("snd", 0, ".wav", "snd.wav", 0.5f, 0, 0)}, {Entry(Level(kLegacyRate))});
    EXPECT_EQ(Show(Call("sound_global_volume", Numbers({0.5}))), "undefined");
    std::vector<int32_t> used;
    for (int i = 0; i < 5; ++i) {
        Call("sound_play", Numbers({0}));
        HardwareSound* sound = SoundOf(0);
        ASSERT_NE(sound, nullptr);
        // nextSource is the one the next play will take, so the one just used lies before it in
        // the ring. Adding the count first avoids a negative remainder: with four sources, 0 gives
        // (0 + 4 - 1) % 4 = 3.
        used.push_back((sound->nextSource + kHardwareSources - 1) % kHardwareSources);
    }
    // The fifth play comes round to the first source again, so at most four plays of a sound
    // overlap.
    EXPECT_EQ(used, (std::vector<int32_t>{0, 1, 2, 3, 0}));
    HardwareSound* sound = SoundOf(0);
    // The sound's volume arrives over one frame; the playing sources then take volume x master.
    g_SoundHardware->Tick();
    EXPECT_FLOAT_EQ(sound->volume, 0.5f);
    for (int32_t source : sound->sources) {
        EXPECT_EQ(Source(source)->state, AL_PLAYING);
        // 0.5 of the sound's own volume times 0.5 master. All four sources take it, not just the
        // one started last.
        EXPECT_FLOAT_EQ(Source(source)->gain, 0.25f);
    }
    EXPECT_EQ(Show(Call("sound_isplaying", Numbers({0}))), "1");
    const std::vector<float> out = Render(512);
    // 512 frames are far short of the one-second sound, so all four are still playing at the last
    // frame. The bound merely asks for a clearly audible level and leaves panning out of it.
    EXPECT_GT(std::fabs(out[out.size() - 2]), 0.1f);
    Call("sound_stop", Numbers({0}));
    EXPECT_EQ(Show(Call("sound_isplaying", Numbers({0}))), "0");
    // One stop ends all the overlapping plays of the sound.
    for (int32_t source : sound->sources) EXPECT_EQ(Source(source)->state, AL_STOPPED);
}

TEST_F(LegacySound, FadesMoveInEqualStepsOverTheFramesOfTheirTime) {
    struct Rate {
        double timer;
        int32_t ms, frames;
    };
    // 1000 ms at 60 frames a second: 1000 / 16 = 62 frames.
    for (const Rate& r : {Rate{60, 1000, 62}, Rate{30, 1000, 30}, Rate{0, 1000, 30}, Rate{60, 0, 1}, Rate{2000, 10, 10}}) {
        // The frame time is whole milliseconds: at 30 a second, 1000 / 30 = 33 and 1000 / 33 = 30
        // frames. Speed 0 gives the same count as 30, a fade of 0 ms still takes one frame, and at
        // 2000 a second the frame counts as 1 ms, so 10 ms take 10.
        g_FrameTimer.speed = r.timer;
        EXPECT_EQ(SoundHardware_FadeFrames(r.ms), r.frames) << r.timer << " " << r.ms;
    }
    // The loop above left the speed at 2000; the 62 frames expected below need 60.
    g_FrameTimer.speed = 60;
    LoadGame({Record("snd", 0, ".wav", "snd.wav", 1, 1, 0)}, {Entry(Level(kLegacyRate))});
    Call("sound_loop", Numbers({0}));
    // Lets the starting volume arrive, so that the fade sets out from 1 and its steps are 1/62
    // each.
    g_SoundHardware->Tick();
    EXPECT_EQ(Show(Call("sound_fade", Numbers({0, 0, 1000}))), "undefined");
    HardwareSound* sound = SoundOf(0);
    EXPECT_EQ(sound->fadeFramesLeft, 62);
    float last = sound->volume;
    // 61 of the 62 steps, about 0.016 each; the last one is taken separately to check where the
    // fade ends. The tolerance allows for rounding in the float sums.
    for (int i = 0; i < 61; ++i) {
        g_SoundHardware->Tick();
        EXPECT_NEAR(last - sound->volume, 1.0f / 62, 1e-5f);
        last = sound->volume;
    }
    g_SoundHardware->Tick();
    EXPECT_NEAR(sound->volume, 0.0f, 1e-5f);
    EXPECT_EQ(sound->fadeFramesLeft, 0);
    // The fade does not change the sound's own volume; sound_volume does.
    EXPECT_DOUBLE_EQ(Sound_Get(0)->volume, 1.0);
    Call("sound_volume", Numbers({0, 0.75}));
    EXPECT_DOUBLE_EQ(Sound_Get(0)->volume, 0.75);
}

TEST_F(LegacySound, MusicFilesPlayAsMp3ThroughCommandStrings) {
    // Must be in place before the first play, since none of the music files exist.
    MCI_SetBackend(std::make_unique<EndlessBackend>());
    LoadGame({Record("mus_mid", 1, ".mid", "theme.mid", 1, 0, -1), Record("mus_midi", 1, ".midi", "theme.midi", 1, 0, -1),
              Record("mus_mp3", 1, ".mp3", "song.mp3", 1, 0, -1)},
             {});
    const std::string dir = GetGameDirectory();
    Call("sound_play", Numbers({0}));
    ASSERT_GE(g_legacySent.size(), 1u);
    // The .mid extension is replaced by .mp3. The .midi record below leads to the same theme.mp3,
    // while song.mp3 keeps its name.
    EXPECT_EQ(g_legacySent[0], "open \"" + dir + "theme.mp3\" type mpegvideo alias MediaFile1");
    EXPECT_EQ(Show(Call("sound_isplaying", Numbers({0}))), "1");
    g_legacySent.clear();
    // Another music stops the playing one first.
    Call("sound_loop", Numbers({1}));
    // The first four commands query, rewind, stop and close the old music; the other five open the
    // new one, prepare it and start it. The alias is used again, so the close has to come before
    // the open. Volume 1 is sent as 1000.
    EXPECT_EQ(g_legacySent, (std::vector<std::string>{
                          "status MediaFile1 mode", "seek MediaFile1 to start", "stop MediaFile1", "close MediaFile1",
                          "open \"" + dir + "theme.mp3\" type mpegvideo alias MediaFile1",
                          "set MediaFile1 time format milliseconds", "set MediaFile1 seek exactly on",
                          "play MediaFile1 repeat", "setaudio MediaFile1 volume to 1000"}));
    // The music's volume fades with the frames through any sound of the music kind with a slot.
    g_legacySent.clear();
    // Sound 2 is not the music that is playing, yet its volume reaches the open alias: 0.5 is sent
    // as 500.
    Call("sound_volume", Numbers({2, 0.5}));
    g_SoundHardware->Tick();
    EXPECT_EQ(g_legacySent, (std::vector<std::string>{"setaudio MediaFile1 volume to 500"}));
    g_legacySent.clear();
    Call("sound_stop", Numbers({1}));
    EXPECT_EQ(g_legacySent.back(), "close MediaFile1");
    // Stopping also clears the record of the current music, so the next play begins straight with
    // its open command.
    EXPECT_TRUE(g_SoundHardwareState.musicSound.empty());
    g_legacySent.clear();
    Call("sound_play", Numbers({2}));
    EXPECT_EQ(g_legacySent[0], "open \"" + dir + "song.mp3\" type mpegvideo alias MediaFile1");
    Call("sound_stop_all", {});
    EXPECT_EQ(g_legacySent.back(), "close MediaFile1");
}

TEST_F(LegacySound, AnMp3SoundIsHeardInTheMixUntilItEnds) {
    // A quarter of a second, 11025 frames. The file goes into the folder of g_Shell.gameFile,
    // where music is looked for.
    WriteFileBytes(folder_ / "tune.mp3", Mp3Encode(ToneSamples(kLegacyRate / 4, 1, kLegacyRate, 330.0f, 0.5f), 1, kLegacyRate));
    LoadGame({Record("mus", 1, ".mp3", "tune.mp3", 1, 0, -1)}, {});
    Call("sound_play", Numbers({0}));
    EXPECT_EQ(Show(Call("sound_isplaying", Numbers({0}))), "1");
    float peak = 0;
    // 20 blocks of 1024 are 20480 frames, well past the tune's 11025 even with the padding MP3
    // coding adds, so the music has ended by the last check.
    for (int block = 0; block < 20; ++block) {
        g_SoundHardware->Tick();
        for (float v : Render(1024)) peak = std::max(peak, std::fabs(v));
    }
    // MP3 is lossy, so the peak comes near the tone's 0.5 and not exactly to it.
    EXPECT_NEAR(peak, 0.5f, 0.08f);
    EXPECT_EQ(Show(Call("sound_isplaying", Numbers({0}))), "0");
}

TEST_F(LegacySound, WithTheAudioManagerOrWithoutAudioTheBuiltinsStepAside) {
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* managerError;  // with the audio manager selected (and an empty legacy table)
    };
    const Case cases[] = {
        {"sound_play", {0}, ""},
        {"sound_isplaying", {0}, ""},
        {"sound_stop_all", {}, ""},
        {"sound_3d_set_sound_position", {0, 1, 2, 3}, ""},
        {"sound_3d_set_sound_velocity", {0, 1, 2, 3}, "Sound does not exist."},
        {"sound_3d_set_sound_distance", {0, 1, 2}, "Sound does not exist."},
        {"sound_3d_set_sound_cone", {0, 1, 2, 3, 4, 5, 6}, "Sound does not exist."},
    };
    // Tests the two reasons apart: first the audio manager's option with audio on, then no option
    // with audio off.
    for (bool noAudio : {false, true}) {
        g_GameOptions.bits = noAudio ? 0 : uint64_t(1) << OPTION_NEW_AUDIO;
        g_RunnerOptions.audio = !noAudio;
        for (const Case& c : cases) {
            ClearErrors();
            EXPECT_EQ(Show(Call(c.name, Numbers(c.args))), "undefined") << c.name;
            // With the manager selected, three of the 3D built-ins still look the sound up in the
            // legacy table, which is empty here, and report it missing. Without audio nothing is
            // reported.
            EXPECT_EQ(LastMessage(), noAudio ? "" : c.managerError) << c.name << " noaudio " << noAudio;
        }
    }
    // The CD built-ins and MCI_command answer in every mode.
    EXPECT_EQ(Show(Call("cd_present", {})), "0");
    // These last calls run in the state the loop's second pass left, with audio off.
    EXPECT_EQ(Show(Call("cd_number", {})), "0");
    std::vector<RValue> command;
    command.push_back(Str("status cdaudio media present"));
    EXPECT_EQ(Show(Call("MCI_command", std::move(command))), "false");
    // The vector was moved from, so it is cleared to a known empty state before it is filled
    // again.
    command.clear();
    command.push_back(Str("close all"));
    EXPECT_EQ(Show(Call("MCI_command", std::move(command))), "");
}

TEST_F(LegacySound, MissingSoundsReportExceptToTheirPlayingQuery) {
    LoadGame({Record("snd", 0, ".wav", "snd.wav", 1, 0, 0)}, {Entry(Level(100))});
    for (const char* name : {"sound_play", "sound_stop", "sound_pan", "sound_effect_set"}) {
        ClearErrors();
        std::vector<double> args = {7};
        // These two take a second argument, so they are called with their registered count and
        // fail for the missing sound alone.
        if (std::string(name) == "sound_pan" || std::string(name) == "sound_effect_set") args.push_back(1);
        Call(name, Numbers(args));
        EXPECT_EQ(LastMessage(), "Sound does not exist.") << name;
    }
    ClearErrors();
    EXPECT_EQ(Show(Call("sound_isplaying", Numbers({7}))), "0");
    EXPECT_EQ(LastError(), "");
    // A sound without an effect still gets its hardware slot.
    Call("sound_effect_echo", Numbers({0, 1, 2, 3, 4, 5}));
    // The sound was neither preloaded nor played, so the effect call itself must have given it the
    // slot.
    EXPECT_GE(Sound_Get(0)->hardwareSlot, 0);
}

TEST_F(LegacySound, SoundsAddedFromFilesFreeTheirHardwareWithThem) {
    WriteFileBytes(folder_ / "boom.wav", Level(kLegacyRate));
    std::vector<RValue> args;
    const int32_t index = Sound_Add("boom.wav", 0, true);
    ASSERT_EQ(index, 0);
    EXPECT_STREQ(Sound_GetName(index), "boom.wav");
    EXPECT_EQ(Sound_Get(index)->extension, ".wav");
    // Noted now because the test looks at the slot again after the sound is deleted.
    const int32_t slot = Sound_Get(index)->hardwareSlot;
    ASSERT_GE(slot, 0);
    // Looping keeps the sources reading the samples at the moment of the deletion, the case this
    // test is about.
    Call("sound_loop", Numbers({double(index)}));
    Render(256);
    // Deleting the playing sound frees its stream; its sources must not read it any more.
    EXPECT_TRUE(Sound_Delete(index));
    EXPECT_FALSE(HardwareSlot_Get(slot)->inUse);
    const std::vector<float> out = Render(1024);
    // Exactly zero: had a source gone on reading, the constant level would show in this sample.
    EXPECT_EQ(out[out.size() - 2], 0.0f);
    // The freed slot is taken again; a missing file fails and replace keeps the index.
    EXPECT_EQ(Sound_Add("missing.wav", 0, true), -1);
    // The deleted index 0 can be filled again, and getting the same slot back shows that the
    // failed add above didn't keep it.
    EXPECT_TRUE(Sound_Replace(0, "boom.wav", 0, true));
    EXPECT_EQ(Sound_Get(0)->hardwareSlot, slot);
    EXPECT_FALSE(Sound_Replace(5, "boom.wav", 0, true));
}

}  // namespace

// The sound actions: the legacy table in an ordinary game (naming a missing sound), the audio
// manager's voices in a game with the new-audio option.
TEST_F(LegacySound, TheSoundActionsPlayStopAndAskThroughTheGamesSoundSystem) {
    Builtins_RegisterActions();
    SoundActions_Install();
    LoadGame({Record("snd", 0, ".wav", "snd.wav", 1, 0, 0)}, {Entry(Level(kLegacyRate))});
    Call("action_sound", Numbers({0, 0}));
    // Nothing has been rendered since the play, so the one-second sound can't have run out yet.
    EXPECT_EQ(Show(Call("action_if_sound", Numbers({0}))), "1");
    Call("action_end_sound", Numbers({0}));
    EXPECT_EQ(Show(Call("action_if_sound", Numbers({0}))), "0");
    const std::pair<const char*, const char*> missing[] = {{"action_sound", "Trying to play non-existing sound."},
                                                           {"action_end_sound", "Trying to stop non-existing sound."}};
    for (const auto& [name, message] : missing) {
        ClearErrors();
        // Both actions get two arguments here, though action_end_sound is called with one above;
        // the missing sound is what decides the answer.
        Call(name, Numbers({7, 0}));
        EXPECT_EQ(LastMessage(), message) << name;
    }
    // With the audio manager selected the legacy table is not asked (and nothing is reported).
    g_GameOptions.bits = uint64_t(1) << OPTION_NEW_AUDIO;
    ClearErrors();
    Call("action_sound", Numbers({7, 0}));
    // Index 7 is still missing from the legacy table, and the same play reported that above; now
    // the query answers 0 and no message appears.
    EXPECT_EQ(Show(Call("action_if_sound", Numbers({7}))), "0");
    EXPECT_EQ(LastMessage(), "");
    // The CD actions answer as the drive without a disc does.
    EXPECT_EQ(Show(Call("action_cd_present", {})), "0");
    EXPECT_EQ(Show(Call("action_cd_playing", {})), "0");
    // The handler is global and would otherwise stay installed for the tests that follow.
    Action_SetHandler(ACTION_SOUND, nullptr);
}
