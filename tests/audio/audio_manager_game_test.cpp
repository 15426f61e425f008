// The audio manager with the game's own sound chunks: sounds written by the data-file writer,
// read and prepared by the asset readers, played through voices on the manual device for their
// exact frame counts, and an audio group unloaded while one of its sounds plays.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <unistd.h>

#include "datafile/frame_seams.h"
#include "app/startup.h"
#include "audio/assets/sound_chunks.h"
#include "audio/manager/audio_install.h"
#include "audio_manager_fixture.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_tables.h"
#include "data/file/file_names.h"
#include "datafile/sound_chunks.h"
#include "datafile/writer.h"
#include "ogg_encode.h"
#include "runtime/code/data_image.h"
#include "runtime/value/value.h"

using namespace datafile;

namespace {

// The same rate as the fixture's device, so one frame of a sound is one mixed frame. The frame
// counts expected below rest on this; at another device rate they would have to be scaled.
constexpr int32_t kGameRate = 44100;

std::vector<int16_t> Tone(int32_t frames) { return ToneSamples(frames, 1, kGameRate, 440.0f, 0.5f); }
AudioEntry GameEntry(std::vector<uint8_t> bytes) { return AudioEntry{std::move(bytes), std::nullopt, 0}; }

// One captured event with its map copied out. Each entry with a string key lands in one of the two
// collections: texts if its value is a string, otherwise numbers.
struct PostedEvent {
    int32_t subNumber;
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
};
std::vector<PostedEvent> g_posted;
std::vector<int32_t> g_loadedGroups;

// Posting hook for the whole fixture: copies the event's map into g_posted, so a test can read the
// event after the map is gone.
void CapturePosted(int32_t mapIndex, int32_t subNumber) {
    PostedEvent event{subNumber, {}, {}};
    if (CDS_Map* map = DsMap_Get(mapIndex)) {
        map->ForEach([&](const CDS_Map::Entry* e) {
            const char* key = Value_StringTextOrNull(&e->key);
            if (!key) return;
            if (const char* text = Value_StringTextOrNull(&e->value))
                event.texts[key] = text;
            else
                event.numbers[key] = e->value.val;
        });
    }
    // The receiver of an event destroys its map. This has to follow the copy above, because the
    // key and text pointers belong to the map's entries.
    DsMap_Destroy(mapIndex);
    g_posted.push_back(event);
}

class AudioManagerGame : public AudioManagerFixture {
protected:
    void SetUp() override {
        AudioManagerFixture::SetUp();
        // Saved before AudioSystem_InstallHooks below, which puts the audio layer into both the
        // frame seams and the start hooks. Saved any later, TearDown would put the installed hooks
        // back instead of the earlier state.
        savedSeams_ = Frame_Seams();
        savedStart_ = g_RunnerStartHooks;
        g_posted.clear();
        g_loadedGroups.clear();
        AudioSystem_InstallHooks(CapturePosted);
        AudioGroup_SetLoadedEventHook([](int32_t group) { g_loadedGroups.push_back(group); });
    }
    void TearDown() override {
        // The base teardown goes first so that the shutdown still runs with the voice and
        // loaded-event hooks in place; they are cleared afterwards.
        AudioManagerFixture::TearDown();  // frees the groups and the assets
        AudioGroup_SetVoiceHooks({});
        AudioGroup_SetLoadedEventHook(nullptr);
        Frame_SetSeams(savedSeams_);
        g_RunnerStartHooks = savedStart_;
        // folder_ is empty unless the test called GameFolder. The game folder setting is reset
        // before the directory it names is deleted.
        if (!folder_.empty()) {
            LoadSave_SetGameFolder("");
            std::filesystem::remove_all(folder_);
        }
    }

    // Writes the sound chunks, runs the readers in file order and prepares the sounds.
    void LoadGame(const std::vector<std::optional<SoundRecord>>& sounds, const std::vector<std::string>& groups,
                  const std::vector<std::optional<AudioEntry>>& audio) {
        Writer w;
        WriteSounds(w, sounds);
        // Without group names no group chunk is written, which is how the tests without groups
        // load their sounds.
        if (!groups.empty()) WriteAudioGroups(w, groups);
        WriteAudio(w, audio);
        image_ = DataImage(w.Finish());
        std::string error;
        ASSERT_TRUE(image_.ParseFrame(&chunks_, &error)) << error;
        // Chunks with other tags are passed over: ok stays true for them. ASSERT_TRUE leaves
        // LoadGame alone on a failure, not the calling test.
        for (const DataChunk& c : chunks_) {
            bool ok = true;
            if (c.tag == DataTag("SOND")) ok = Audio_Load(image_, c);
            if (c.tag == DataTag("AGRP")) ok = AudioGroup_Load(image_, c);
            if (c.tag == DataTag("AUDO")) ok = Audio_ReadAUDO(image_, c);
            ASSERT_TRUE(ok);
        }
        // Runs after the loop because a sound needs both its record and its audio data, and these
        // come from different chunks.
        Audio_PrepareSounds();
    }

    // Writes one file into a temporary directory and makes that the game folder. The process id in
    // the name keeps test processes running side by side out of each other's directory.
    void GameFolder(const std::string& name, const std::vector<uint8_t>& bytes) {
        folder_ = std::filesystem::temp_directory_path() / ("audio_manager_game_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        std::ofstream out(folder_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        LoadSave_SetGameFolder(folder_.c_str());
    }

    // The frames mixed up to the last one in which anything is heard.
    int32_t AudibleFrames(int32_t renderFrames) {
        // Reads interleaved pairs, so it needs the fixture's stereo device. Silence inside the
        // sound still counts: if frame 999 is the last with a nonzero sample, the answer is 1000.
        // Complete silence leaves last at -1 and answers 0.
        const std::vector<float> out = Render(renderFrames);
        int32_t last = -1;
        for (int32_t f = 0; f < renderFrames; ++f)
            if (out[size_t(f) * 2] != 0.0f || out[size_t(f) * 2 + 1] != 0.0f) last = f;
        return last + 1;
    }

    FrameSeams savedSeams_;
    RunnerStartHooks savedStart_;
    DataImage image_;
    std::vector<DataChunk> chunks_;
    std::filesystem::path folder_;
};

TEST_F(AudioManagerGame, SoundsOfTheDataFilePlayForTheirFrameCounts) {
    ConsoleCapture console;
    // The last number of a record picks the entry in the audio list and the one before it the
    // audio group. The three sounds cover a mono wave, a mono Ogg stream and a stereo wave.
    LoadGame({SoundRecord{"snd_wave", 0, ".wav", "wave.wav", 0, 1, 0, 0, 0},
              SoundRecord{"snd_ogg", 103, ".ogg", "tone.ogg", 0, 1, 0, 0, 1},
              SoundRecord{"snd_noise", 0, ".wav", "noise.wav", 0, 1, 0, 0, 2}},
             {},
             {GameEntry(WaveImage(Tone(1000), 1, kGameRate)), GameEntry(OggEncode(Tone(3000), 1, kGameRate)),
              GameEntry(WaveImage(NoiseSamples(700, 2, 7, 0.8f), 2, kGameRate))});
    struct Case {
        const char* name;
        int32_t frames;
    };
    const Case cases[] = {{"snd_wave", 1000}, {"snd_ogg", 3000}, {"snd_noise", 700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Played without looping, so the voice ends by itself within the 4000 frames rendered
        // below; the longest sound has 3000.
        const int32_t voice = Audio_PlaySimpleSound(Audio_FindByName(c.name), 1, 0);
        ASSERT_GT(voice, AUDIO_VOICE_BASE);
        EXPECT_TRUE(Audio_IsPlaying(voice));
        // Within a frame: the mixer's interpolation ends a sound on its last whole step.
        EXPECT_NEAR(AudibleFrames(4000), c.frames, 1);
        EXPECT_FALSE(Audio_IsPlaying(voice));
        // Length in seconds from the frame count: 1000 / 44100 is about 0.0227. The tolerance of
        // 1e-4 s is a little over four frames.
        EXPECT_NEAR(Audio_GetSoundLength(Audio_FindByName(c.name)), c.frames / float(kGameRate), 1e-4);
    }
    EXPECT_EQ(g_Audio.voices.size(), 1u) << "each finished voice is taken again";
}

TEST_F(AudioManagerGame, AGroupUnloadedWhileItsSoundPlaysKeepsTheDataUntilTheVoiceIsReleased) {
    ConsoleCapture console;
    LoadGame({SoundRecord{"snd_base", 0, ".wav", "base.wav", 0, 1, 0, 0, 0},
              SoundRecord{"snd_music", 0, ".wav", "music.wav", 0, 1, 0, 1, 0}},
             {"audiogroup_default", "music"}, {GameEntry(WaveImage(Tone(500), 1, kGameRate))});
    // Group 1 has a file of its own, and snd_music is entry 0 in that file, not in the main audio
    // list, where entry 0 is snd_base.
    GameFolder("audiogroup1.dat", AudioGroupFile({GameEntry(WaveImage(Tone(800), 1, kGameRate))}));
    const int32_t music = Audio_FindByName("snd_music");
    EXPECT_EQ(Audio_PlaySimpleSound(music, 1, 1), -1);
    EXPECT_NE(console.main.Take().find("snd_music: Audio Group 1 is not loaded\n"), std::string::npos);

    ASSERT_TRUE(AudioGroup_LoadFile(1));
    EXPECT_FALSE(AudioGroup_LoadFile(1)) << "a second load while the first runs";
    // The limit uses the real clock. The test clock jumps by 16.667 ms with each Tick however
    // little time has passed, so it could not tell a stuck load from a short wait.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The loading state is left while ticks run, so the loop must keep ticking and not just sleep.
    // If the limit passes, the ASSERT below fails and the test does not hang.
    while (AudioGroup_State(1) == AUDIOGROUP_LOADING && std::chrono::steady_clock::now() < giveUp) {
        Tick();
        if (AudioGroup_State(1) == AUDIOGROUP_LOADING) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(AudioGroup_State(1), AUDIOGROUP_LOADED);
    EXPECT_EQ(g_loadedGroups, std::vector<int32_t>{1});

    // Looping matters here: the sound has 800 frames and PeakLevel mixes 4096, so a single play
    // would be over before the group is unloaded.
    const int32_t voice = Audio_PlaySimpleSound(music, 1, 1);
    ASSERT_GT(voice, AUDIO_VOICE_BASE);
    // The buffer's name is noted now, so that its release can still be checked once the group has
    // been unloaded.
    const int32_t buffer = Audio_SoundAsset(music)->engineBuffer;
    EXPECT_GT(PeakLevel(), 0.1f);

    ASSERT_TRUE(AudioGroup_Unload(1));
    EXPECT_FALSE(Audio_IsPlaying(voice)) << "the group's voices stop (deferred)";
    Tick();  // stopping: 2
    EXPECT_EQ(AudioGroup_State(1), AUDIOGROUP_UNLOADING);
    Tick();  // the group step still sees the voice; then the voice is released
    EXPECT_EQ(AudioGroup_State(1), AUDIOGROUP_UNLOADING);
    EXPECT_TRUE(alIsBuffer(buffer));
    // On this third tick the group step finds no voice left and frees the buffer. Freed earlier,
    // it would still have been attached to the voice's source.
    Tick();
    EXPECT_EQ(AudioGroup_State(1), AUDIOGROUP_UNLOADED);
    EXPECT_FALSE(alIsBuffer(buffer));
    EXPECT_EQ(Audio_PlaySimpleSound(music, 1, 1), -1);
    // The default group is untouched by unloading group 1, so its sound still plays.
    EXPECT_GT(Audio_PlaySimpleSound(Audio_FindByName("snd_base"), 1, 0), AUDIO_VOICE_BASE);
    EXPECT_EQ(g_loadedGroups, std::vector<int32_t>{1}) << "one event per completed load";
}

TEST_F(AudioManagerGame, TheShellsHooksTickAndPostTheStatusEvent) {
    ASSERT_NE(g_RunnerStartHooks.gameStarted, nullptr);
    g_RunnerStartHooks.gameStarted();
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].subNumber, 75);
    EXPECT_EQ(g_posted[0].texts["event_type"], "audio_system_status");
    EXPECT_EQ(g_posted[0].texts["status"], "available");

    // The frame loop's audio update is the tick: it moves a fade.
    LoadGame({SoundRecord{"snd_wave", 0, ".wav", "wave.wav", 0, 1, 0, 0, 0}}, {},
             {GameEntry(WaveImage(Tone(44100), 1, kGameRate))});
    const int32_t voice = Audio_PlaySimpleSound(0, 1, 1);
    // The fade runs from gain 1 to 0 over 100 ms. The clock moves 50 ms, half of that, which gives
    // 0.5.
    Audio_SetSoundGain(voice, 0.0f, 100);
    Advance(50'000);
    // Advance and the seam are used in place of the fixture's Tick, which would call Audio_Tick
    // itself and hide a seam that is not connected.
    Frame_Seams().audio->Update();
    EXPECT_NEAR(Audio_GetSoundGain(voice), 0.5f, 1e-5);
}

}  // namespace
