// sound_asset_test.cpp - the sound chunks read from files made by the data-file writer, WAVE and
// Ogg Vorbis assets prepared into engine buffers and played through the mixer, damaged audio
// tables refused, and audio groups loaded from their files on threads and unloaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "audio/assets/audio_group.h"
#include "audio/assets/sound_asset.h"
#include "audio/assets/sound_chunks.h"
#include "audio/manager/audio_manager.h"
#include "audio_fixture.h"
#include "datafile/sound_chunks.h"
#include "datafile/writer.h"
#include "data/file/file_names.h"
#include "ogg_encode.h"
#include "runtime/code/data_image.h"
#include "runtime/support/error.h"

using namespace datafile;

namespace {

// Sounds travel the whole path from written chunks to mixed frames: a SoundFile is serialised,
// Load feeds its chunks to the readers in file order, Audio_PrepareSounds turns the data into
// engine buffers, and the results are checked through AL queries or by rendering. A fatal refusal
// surfaces as an ExitCalled exception, because the fixture replaces the process exit with a throw.
// The group tests add files in a temporary game folder, whose sounds load on a thread while the
// test ticks the group to completion. The asset table, groups, hooks and game folder are
// process-wide, so TearDown has to undo each of them for the next test.
struct ExitCalled {
    int code;
};

// The device is opened at this rate too, so one mixed frame stands for one frame of the asset and
// frame counts can be compared directly.
constexpr int32_t kAssetRate = 22050;

// No offset override and a length adjustment of 0 give an undamaged table entry; the damage tests
// fill those two members themselves.
AudioEntry AssetEntry(std::vector<uint8_t> bytes) { return AudioEntry{std::move(bytes), std::nullopt, 0}; }

std::vector<uint8_t> ToneWave(int32_t frames, int32_t channels = 1) {
    return WaveImage(ToneSamples(frames, channels, kAssetRate, 440.0f, 0.5f), channels, kAssetRate);
}

// Vorbis is lossy, so the tests on these streams compare frame counts and not sample values.
std::vector<uint8_t> ToneOgg(int32_t frames, int32_t channels = 1) {
    return OggEncode(ToneSamples(frames, channels, kAssetRate, 440.0f, 0.5f), channels, kAssetRate);
}

// The game's sound chunks: SOND, AGRP (when any group is named) and AUDO.
struct SoundFile {
    // An empty slot still takes an index, so the sounds after it keep theirs and the asset table
    // answers null for it.
    std::vector<std::optional<SoundRecord>> sounds;
    // When this is empty the group number in a sound's record has no effect: snd_tone is written
    // with group 3 and read back as group 0.
    std::vector<std::string> groups;
    // A sound names its entry here by index, and several may share one; an empty slot leaves its
    // sound without data.
    std::vector<std::optional<AudioEntry>> audio;

    // The order of the writes is the order of the chunks, which Load follows: the sounds must be
    // in the table before the audio chunk gives them their data. A frame that fails to parse is
    // only recorded as a test failure, and the image is returned all the same.
    DataImage Build(std::vector<DataChunk>* chunks) const {
        Writer w;
        WriteSounds(w, sounds);
        if (!groups.empty()) WriteAudioGroups(w, groups);
        WriteAudio(w, audio);
        DataImage image(w.Finish());
        std::string error;
        EXPECT_TRUE(image.ParseFrame(chunks, &error)) << error;
        return image;
    }
};

class SoundAssetTest : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        // AudibleFrames and the loudness checks step through the output two samples to a frame, so
        // the format must stay stereo.
        UseDevice(AL_FORMAT_STEREO_FLOAT32, kAssetRate);
        Error_Init();
        // Throwing unwinds out of the reader that reported the error, so a test can catch the
        // refusal and go on to inspect the asset table.
        Process_SetExitHook([](int code) { throw ExitCalled{code}; });
    }
    void TearDown() override {
        // The hooks go first, so that nothing freed below can call back into a test's lambdas.
        AudioGroup_SetVoiceHooks({});
        AudioGroup_SetLoadedEventHook(nullptr);
        AudioGroup_Free();
        Audio_FreeSounds();
        Process_SetExitHook(nullptr);
        Error_Shutdown();
        // The name is empty unless GameFolder ran; the check keeps remove_all away from an empty
        // path.
        if (!folder_.empty()) {
            LoadSave_SetGameFolder("");
            std::filesystem::remove_all(folder_);
        }
        AudioFixture::TearDown();
    }

    // Runs the three readers over the file's chunks in file order; false when one refused.
    bool Load(const SoundFile& file) {
        // The image is a member because the assets point into its bytes: it has to live as long as
        // the sounds loaded from it.
        image_ = file.Build(&chunks_);
        for (const DataChunk& c : chunks_) {
            // A chunk with another tag counts as accepted, so only the three readers can refuse a
            // file.
            bool ok = true;
            if (c.tag == DataTag("SOND")) ok = Audio_Load(image_, c);
            else if (c.tag == DataTag("AGRP")) ok = AudioGroup_Load(image_, c);
            else if (c.tag == DataTag("AUDO")) ok = Audio_ReadAUDO(image_, c);
            if (!ok) return false;
        }
        return true;
    }

    // A game folder holding the given group files (name -> bytes) for the bundle reads.
    void GameFolder(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
        // The process id keeps test programs running side by side out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() / ("sound_asset_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        for (const auto& [name, bytes] : files) {
            std::ofstream out(folder_ / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        LoadSave_SetGameFolder(folder_.c_str());
    }

    // Divides the bytes by the bytes of one frame: 700 frames of 16-bit stereo are 2800 bytes, and
    // 2800 / (2 * 16 / 8) = 700. The values start at 0, so a query that fills in nothing gives 0
    // frames and no division by zero.
    int32_t BufferFrames(int32_t buffer) {
        int32_t size = 0, channels = 0, bits = 0;
        alGetBufferi(buffer, AL_SIZE, &size);
        alGetBufferi(buffer, AL_CHANNELS, &channels);
        alGetBufferi(buffer, AL_BITS, &bits);
        return channels && bits ? size / (channels * bits / 8) : 0;
    }

    // Plays the buffer on a fresh source at the device's rate and counts the frames mixed before
    // the source stops (a frame counts when any of its samples is heard).
    int32_t AudibleFrames(int32_t buffer, int32_t renderFrames) {
        const int32_t source = MakeSource(buffer);
        alSourcePlay(source);
        const std::vector<float> out = Render(renderFrames);
        // Starting at -1 makes complete silence come out as 0 frames.
        int32_t last = -1;
        // Keeps the last heard frame instead of counting heard ones, so the tone's own zero
        // crossings do not shorten the result.
        for (int32_t f = 0; f < renderFrames; ++f)
            if (out[size_t(f) * 2] != 0.0f || out[size_t(f) * 2 + 1] != 0.0f) last = f;
        // Holds only when renderFrames is longer than the sound; callers render 4000 frames for
        // sounds of 1000 and 3000.
        EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_STOPPED);
        alDeleteSources(1, &source);
        return last + 1;
    }

    // Ticks until the group leaves the loading state (the load thread has ended).
    void TickUntilLoaded(int32_t group) {
        // On a timeout the loop just ends, and the caller's own check of the group's state reports
        // the failure.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (AudioGroup_State(group) == AUDIOGROUP_LOADING && std::chrono::steady_clock::now() < giveUp) {
            AudioGroup_Tick();
            // The state is read again so that no sleep follows the tick that finished the load.
            if (AudioGroup_State(group) == AUDIOGROUP_LOADING) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ConsoleCapture console_;
    // Backing store of the assets' data pointers.
    DataImage image_;
    std::vector<DataChunk> chunks_;
    // Stays empty in tests that use no game folder, which TearDown relies on.
    std::filesystem::path folder_;
};

TEST(SoundKind, FlagsFollowTheKindNumber) {
    struct Case {
        int32_t kind;
        bool streamed, compressed, decompress;
    };
    // The kinds sit on both sides of each boundary: 0 and 1, then 100 through 104. The file name
    // is the same in each case, so the flags can only come from the kind.
    const Case cases[] = {{0, false, false, false},   {1, true, true, false},    {5, true, true, false},
                          {99, true, true, false},    {100, true, true, false},  {101, false, false, false},
                          {102, false, true, false},  {103, false, false, true}, {104, false, false, false},
                          {-1, false, false, false}};
    for (const Case& c : cases) {
        SoundEntry entry;
        entry.kind = c.kind;
        entry.fileName = "snd.ogg";
        const CAudioSound sound = Audio_SoundFromEntry(entry);
        EXPECT_EQ(sound.streamedFromFile, c.streamed) << c.kind;
        EXPECT_EQ(sound.compressedInMemory, c.compressed) << c.kind;
        EXPECT_EQ(sound.decompressOnLoad, c.decompress) << c.kind;
        // Either flag is enough: kind 102 is kept compressed in memory, is not read from a file,
        // and still counts as streamed.
        EXPECT_EQ(sound.Streamed(), c.streamed || c.compressed) << c.kind;
        // Both -1 values mean not known yet: the entry alone gives neither a length nor a buffer.
        EXPECT_EQ(sound.length, -1.0f);
        EXPECT_EQ(sound.engineBuffer, -1);
    }
}

TEST_F(SoundAssetTest, ChunksMakeTheAssetTableAndPreparedSoundsPlayTheirFrames) {
    const std::vector<uint8_t> ogg = ToneOgg(3000);
    SoundFile file;
    // The last two numbers of a record are its group and its audio index. snd_ogg and snd_kept
    // share audio entry 1, so the same bytes are once decoded and once kept compressed, and two
    // sounds carry one name to show which of them a lookup finds.
    file.sounds = {SoundRecord{"snd_tone", 0, ".wav", "tone.wav", 0, 0.5f, 0, 3, 0},
                   std::nullopt,
                   SoundRecord{"snd_ogg", 103, ".ogg", "tone.ogg", 0, 1, 0, 0, 1},
                   SoundRecord{"snd_kept", 102, ".ogg", "kept.ogg", 0, 1, 0, 0, 1},
                   SoundRecord{"snd_music", 5, ".ogg", "music.ogg", 0, 1, 0, 0, 2},
                   SoundRecord{"snd_tone", 0, ".wav", "noise.wav", 0, 1, 0, 0, 3}};
    file.audio = {AssetEntry(ToneWave(1000)), AssetEntry(ogg), std::nullopt,
                  AssetEntry(WaveImage(NoiseSamples(700, 2, 7, 0.8f), 2, kAssetRate))};
    ASSERT_TRUE(Load(file));
    ASSERT_EQ(Audio_SoundAssetCount(), 6);
    EXPECT_EQ(Audio_SoundAsset(1), nullptr);
    EXPECT_EQ(Audio_SoundName(1), nullptr);
    EXPECT_EQ(Audio_SoundAsset(6), nullptr);
    EXPECT_EQ(Audio_FindByName("snd_tone"), 5);  // the last of equal names
    EXPECT_EQ(Audio_FindByName("snd_ogg"), 2);
    // The lookup is case-sensitive.
    EXPECT_EQ(Audio_FindByName("SND_OGG"), -1);
    const CAudioSound& tone = *Audio_SoundAsset(0);
    EXPECT_EQ(tone.fileName, "tone.wav");
    EXPECT_FLOAT_EQ(tone.gain, 0.5f);
    EXPECT_EQ(tone.group, 0) << "without audio groups every sound is in group 0";
    ASSERT_NE(tone.data, nullptr);
    // Testing the first and the last byte shows that the whole range lies in the image and is not
    // a separate copy.
    EXPECT_TRUE(image_.Contains(tone.data));
    EXPECT_TRUE(image_.Contains(tone.data + tone.dataLength - 1));
    EXPECT_EQ(Audio_SoundAsset(4)->data, nullptr) << "an empty audio slot gives no data";

    Audio_PrepareSounds();
    EXPECT_EQ(BufferFrames(tone.engineBuffer), 1000);
    EXPECT_EQ(BufferFrames(Audio_SoundAsset(5)->engineBuffer), 700);
    const CAudioSound& decoded = *Audio_SoundAsset(2);
    ASSERT_TRUE(decoded.HasBuffer());
    EXPECT_EQ(BufferFrames(decoded.engineBuffer), 3000);
    EXPECT_NE(console_.main.Take().find("Decoding ogg tone.ogg ..."), std::string::npos);
    const CAudioSound& kept = *Audio_SoundAsset(3);
    // Kind 102 gets no engine buffer; its compressed pointer is the data pointer itself, with the
    // full length of the Ogg stream.
    EXPECT_FALSE(kept.HasBuffer());
    EXPECT_EQ(kept.compressedData, kept.data);
    EXPECT_EQ(kept.compressedLength, int32_t(ogg.size()));

    // Within a frame: the mixer's interpolation ends a sound on its last whole step.
    EXPECT_NEAR(AudibleFrames(tone.engineBuffer, 4000), 1000, 1);
    EXPECT_NEAR(AudibleFrames(decoded.engineBuffer, 4000), 3000, 1);
}

TEST_F(SoundAssetTest, OggDecodingFailuresLeaveNoBuffer) {
    std::vector<uint8_t> cut = ToneOgg(4000);
    cut.resize(cut.size() / 3);
    // A properly encoded stream with three channels, so what gets it refused is its channel count
    // and not a broken container.
    const std::vector<uint8_t> surround = OggEncode(ToneSamples(500, 3, kAssetRate, 300.0f, 0.3f), 3, kAssetRate);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {{"not an ogg stream", ToneWave(100), "opening ogg stream for bad.ogg"},
                          {"empty", {}, ""},
                          {"three channels", surround, "opening ogg stream for bad.ogg"}};
    for (const Case& c : cases) {
        SoundFile file;
        file.sounds = {SoundRecord{"snd", 103, ".ogg", "bad.ogg", 0, 1, 0, 0, 0}};
        file.audio = {AssetEntry(c.bytes)};
        // Loading only records where the bytes are, so these files load; the failure appears when
        // the sounds are prepared.
        ASSERT_TRUE(Load(file)) << c.what;
        Audio_PrepareSounds();
        EXPECT_FALSE(Audio_SoundAsset(0)->HasBuffer()) << c.what;
        EXPECT_NE(console_.main.Take().find(c.message), std::string::npos) << c.what;
    }
    // A stream cut short decodes what is there and says so.
    SoundFile file;
    file.sounds = {SoundRecord{"snd", 103, ".ogg", "cut.ogg", 0, 1, 0, 0, 0}};
    file.audio = {AssetEntry(cut)};
    ASSERT_TRUE(Load(file));
    Audio_PrepareSounds();
    const CAudioSound& sound = *Audio_SoundAsset(0);
    // How much survives the cut is left open: no buffer is accepted, and so is a buffer shorter
    // than the 4000 frames encoded.
    if (sound.HasBuffer()) {
        EXPECT_LT(BufferFrames(sound.engineBuffer), 4000);
    }
}

TEST_F(SoundAssetTest, BadAudioTablesAreRefusedWithoutReadingOutsideTheFile) {
    struct Case {
        const char* what;
        int32_t audioIndex;
        AudioEntry entry;
        const char* message;
    };
    const std::vector<uint8_t> wave = ToneWave(50);
    // The table has one entry, so indices 1 and -1 both miss it. The last member is added to the
    // stored length: for the 4 GB case, size + (-size - 1) = -1, which is 0xFFFFFFFF when read as
    // unsigned.
    const Case cases[] = {
        {"index past the table", 1, AssetEntry(wave), "audio index is outside the audio table"},
        {"negative index", -1, AssetEntry(wave), "audio index is outside the audio table"},
        {"offset past the file", 0, AudioEntry{wave, 0x7FFFFFF0u, 0}, "audio entry is outside the file"},
        {"offset at the file's last bytes", 0, AudioEntry{wave, 0, 0}, "audio entry is outside the file"},
        {"length past the file", 0, AudioEntry{wave, std::nullopt, 0x10000}, "audio data runs past the end of the file"},
        {"length of 4 GB", 0, AudioEntry{wave, std::nullopt, -int32_t(wave.size()) - 1}, "audio data runs past the end of the file"},
    };
    for (const Case& c : cases) {
        SoundFile file;
        file.sounds = {SoundRecord{"snd", 0, ".wav", "a.wav", 0, 1, 0, 0, c.audioIndex}};
        file.audio = {c.entry};
        std::string message;
        // The offset depends on the finished file's size, so the file is built once just to
        // measure it and again by Load with the offset in place.
        if (std::string(c.what) == "offset at the file's last bytes") {
            // An offset two bytes before the end: the entry's length word itself runs past the file.
            DataImage probe = file.Build(&chunks_);
            // Only two of the four bytes of the length word are left inside the file.
            file.audio[0]->offsetOverride = uint32_t(probe.Size() - 2);
        }
        Error_Init();
        EXPECT_THROW(Load(file), ExitCalled) << c.what;
        // Both consoles are drained and joined, so the check does not depend on which one got the
        // message and the next case starts with neither holding old text.
        const std::string text = console_.main.Take() + console_.debug.Take();
        EXPECT_NE(text.find(std::string("Data file is damaged: AUDO: a sound's ") + c.message), std::string::npos)
            << c.what << ": " << text;
        // The refusal has to come before a pointer is stored, or the asset would refer to bytes
        // outside the image.
        EXPECT_EQ(Audio_SoundAsset(0)->data, nullptr) << c.what;
    }
    // A table whose count runs past the chunk.
    Writer w;
    // Written by hand because WriteAudio derives the count from its entries; here a count of 1000
    // is followed by no entries at all.
    WriteSounds(w, {SoundRecord{"snd", 0, ".wav", "a.wav", 0, 1, 0, 0, 0}});
    w.BeginChunk("AUDO");
    w.U32(1000);
    w.EndChunk();
    image_ = DataImage(w.Finish());
    std::string error;
    ASSERT_TRUE(image_.ParseFrame(&chunks_, &error)) << error;
    // Chunks come back in the order written: index 0 holds the sounds, index 1 the audio table.
    ASSERT_TRUE(Audio_Load(image_, chunks_[0]));
    EXPECT_THROW(Audio_ReadAUDO(image_, chunks_[1]), ExitCalled);
}

// Two groups besides the default one; sounds 1 and 2 live in group 1's file, sound 3 in group 2's.
class AudioGroupTest : public SoundAssetTest {
protected:
    void LoadGame() {
        SoundFile file;
        file.groups = {"audiogroup_default", "music", "voices"};
        // Audio indices count within the file of the sound's own group. snd_b has index 0, which
        // also exists in the game's table, so a reader that ignored the group would give it the
        // base tone.
        file.sounds = {SoundRecord{"snd_base", 0, ".wav", "base.wav", 0, 1, 0, 0, 0},
                       SoundRecord{"snd_a", 0, ".wav", "a.wav", 0, 1, 0, 1, 1},
                       SoundRecord{"snd_b", 103, ".ogg", "b.ogg", 0, 1, 0, 1, 0},
                       SoundRecord{"snd_c", 0, ".wav", "c.wav", 0, 1, 0, 2, 0}};
        file.audio = {AssetEntry(ToneWave(200))};
        // A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_TRUE(Load(file));
        Audio_PrepareSounds();
    }
    // The entries are in the opposite order to the sounds: entry 0, 900 frames, belongs to snd_b
    // and entry 1, 300 frames, to snd_a. Matching by position instead of by index would swap the
    // two lengths.
    std::vector<uint8_t> GroupOne() { return AudioGroupFile({AssetEntry(ToneOgg(900)), AssetEntry(ToneWave(300))}); }
};

TEST_F(AudioGroupTest, LoadsOnItsThreadPostsOnceAndRefusesASecondLoad) {
    GameFolder({{"audiogroup1.dat", GroupOne()}});
    LoadGame();
    // Static because the hook lambda captures nothing; it therefore outlives the test and has to
    // be cleared before use.
    static std::vector<int32_t> posted;
    posted.clear();
    AudioGroup_SetLoadedEventHook([](int32_t group) { posted.push_back(group); });
    EXPECT_TRUE(Audio_SoundAsset(0)->HasBuffer());
    EXPECT_FALSE(Audio_SoundAsset(1)->HasBuffer()) << "a group's sounds wait for their file";
    EXPECT_EQ(AudioGroup_Sounds(1).size(), 2u);
    EXPECT_STREQ(AudioGroup_Name(2), "voices");
    EXPECT_STREQ(AudioGroup_Name(3), "<undefined>");
    EXPECT_EQ(AudioGroup_LoadProgress(0), 100);
    EXPECT_TRUE(AudioGroup_IsLoaded(0));
    // Group 0 is refused because it counts as loaded from the start, group 7 because it does not
    // exist.
    EXPECT_FALSE(AudioGroup_LoadFile(0));
    EXPECT_FALSE(AudioGroup_LoadFile(7));

    ASSERT_TRUE(AudioGroup_LoadFile(1));
    // Does not depend on the thread's speed, since a group that has finished loading refuses a
    // second load as well.
    EXPECT_FALSE(AudioGroup_LoadFile(1)) << "a second load while the first runs";
    TickUntilLoaded(1);
    ASSERT_EQ(AudioGroup_State(1), AUDIOGROUP_LOADED);
    EXPECT_EQ(posted, std::vector<int32_t>{1});
    AudioGroup_Tick();
    EXPECT_EQ(posted, std::vector<int32_t>{1}) << "one event per completed load";
    EXPECT_FALSE(AudioGroup_LoadFile(1)) << "a load of a loaded group";
    EXPECT_EQ(AudioGroup_LoadProgress(1), 100);
    EXPECT_EQ(BufferFrames(Audio_SoundAsset(1)->engineBuffer), 300);
    EXPECT_EQ(BufferFrames(Audio_SoundAsset(2)->engineBuffer), 900);
    EXPECT_FALSE(AudioGroup_IsLoaded(2));
    const std::string log = console_.main.Take();
    EXPECT_NE(log.find("Audio group 1 -> Loading..."), std::string::npos);
    EXPECT_NE(log.find("Audio group 1 -> Loaded"), std::string::npos);
}

TEST_F(AudioGroupTest, UnloadingWhilePlayingKeepsTheDataUntilTheSoundStops) {
    GameFolder({{"audiogroup1.dat", GroupOne()}});
    LoadGame();
    static bool playing;
    static std::vector<int32_t> stopped;
    playing = true;
    stopped.clear();
    // The first hook answers whether the group still has a playing voice, the second records the
    // request to stop. Recording does not clear the playing flag, so the test decides when the
    // voice is seen to end.
    AudioGroup_SetVoiceHooks({[](int32_t group) { return playing && group == 1; },
                              [](int32_t group) { stopped.push_back(group); }});
    EXPECT_FALSE(AudioGroup_Unload(1)) << "an unloaded group";
    ASSERT_TRUE(AudioGroup_LoadFile(1));
    TickUntilLoaded(1);
    const int32_t buffer = Audio_SoundAsset(1)->engineBuffer;
    const int32_t source = MakeSource(buffer);
    alSourcei(source, AL_LOOPING, 1);
    alSourcePlay(source);

    ASSERT_TRUE(AudioGroup_Unload(1));
    EXPECT_EQ(stopped, std::vector<int32_t>{1});
    // Several ticks, to show that time alone does not finish the unload while a voice plays.
    for (int i = 0; i < 3; ++i) AudioGroup_Tick();
    EXPECT_EQ(AudioGroup_State(1), AUDIOGROUP_UNLOADING);
    EXPECT_TRUE(alIsBuffer(buffer));
    EXPECT_EQ(Audio_SoundAsset(1)->engineBuffer, buffer);
    const std::vector<float> out = Render(600);
    float loudest = 0.0f;
    // The sound is 300 frames long, so starting at frame 300 of the 600 rendered looks only at its
    // second pass, mixed after the unload was asked for.
    for (size_t i = 2 * 300; i < out.size(); ++i) loudest = std::max(loudest, std::fabs(out[i]));
    EXPECT_GT(loudest, 0.1f) << "the looping sound still reads its samples";
    EXPECT_FALSE(AudioGroup_LoadFile(1)) << "a load while unloading";

    // Stopped, but the engine's source still holds the buffer: the file stays.
    playing = false;
    // Ends the voice but leaves the buffer attached. OpenAL does not delete a buffer that a source
    // still holds, so the unload has to keep waiting.
    alSourceStop(source);
    AudioGroup_Tick();
    EXPECT_EQ(AudioGroup_State(1), AUDIOGROUP_UNLOADING);
    EXPECT_TRUE(alIsBuffer(buffer));
    // Setting buffer 0 detaches the sound's buffer, and the next tick can then finish the unload.
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
    AudioGroup_Tick();
    EXPECT_EQ(AudioGroup_State(1), AUDIOGROUP_UNLOADED);
    EXPECT_FALSE(alIsBuffer(buffer));
    EXPECT_EQ(Audio_SoundAsset(1)->engineBuffer, -1);
    EXPECT_EQ(Audio_SoundAsset(1)->data, nullptr);

    // And back again from the file.
    ASSERT_TRUE(AudioGroup_LoadFile(1));
    TickUntilLoaded(1);
    EXPECT_EQ(BufferFrames(Audio_SoundAsset(1)->engineBuffer), 300);
}

TEST_F(AudioGroupTest, BadGroupFilesAreRefusedAndChangeNothing) {
    std::vector<uint8_t> wrongTag = GroupOne();
    // The frame's tag and size take the first 8 bytes, so the first chunk's tag is at byte 8 and
    // its length at byte 12, which the next case sets to zero.
    std::memcpy(wrongTag.data() + 8, "SOND", 4);
    std::vector<uint8_t> emptyChunk = GroupOne();
    std::memset(emptyChunk.data() + 12, 0, 4);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* message;
    };
    // Two cases pair a good entry 0 with a damaged entry 1. Sound 2 uses the good one and must
    // still end without data: a group file is taken whole or not at all.
    const Case cases[] = {
        {"missing", {}, "Failed to load audiogroup1.dat"},
        {"wrong first chunk", wrongTag, "Format error loading audiogroup1.dat"},
        {"empty chunk", emptyChunk, "Format error loading audiogroup1.dat"},
        {"too short", {'F', 'O', 'R', 'M'}, "Format error loading audiogroup1.dat"},
        {"index past the table", AudioGroupFile({AssetEntry(ToneWave(10))}), "Format error loading audiogroup1.dat"},
        {"offset past the file", AudioGroupFile({AssetEntry(ToneOgg(100)), AudioEntry{ToneWave(10), 0xFFFFFFF0u, 0}}),
         "Format error loading audiogroup1.dat"},
        {"length past the file", AudioGroupFile({AssetEntry(ToneOgg(100)), AudioEntry{ToneWave(10), std::nullopt, 40}}),
         "Format error loading audiogroup1.dat"},
    };
    for (const Case& c : cases) {
        // Empty bytes stand for a missing file: the folder is made with nothing in it.
        if (c.file.empty()) GameFolder({});
        else GameFolder({{"audiogroup1.dat", c.file}});
        LoadGame();
        // The refusal comes from the call itself, so no ticking is needed before the state is
        // checked.
        EXPECT_FALSE(AudioGroup_LoadFile(1)) << c.what;
        EXPECT_EQ(AudioGroup_State(1), AUDIOGROUP_UNLOADED) << c.what;
        EXPECT_EQ(Audio_SoundAsset(1)->data, nullptr) << c.what;
        EXPECT_EQ(Audio_SoundAsset(2)->data, nullptr) << c.what;
        EXPECT_NE(console_.main.Take().find(c.message), std::string::npos) << c.what;
        // Each case removes its folder, so that the missing-file case and those after it do not
        // find an earlier file.
        LoadSave_SetGameFolder("");
        std::filesystem::remove_all(folder_);
    }
}

// A script may ask a sound's length while its group loads: the answer is the stored one until the
// group is loaded (the loader is still making the sound's buffer), its buffer's length after.
TEST_F(AudioGroupTest, ALengthAskedWhileTheGroupLoadsWaitsForTheLoad) {
    GameFolder({{"audiogroup1.dat", GroupOne()}});
    Audio_Configure(true, false);
    Audio_Init();
    LoadGame();
    // Read before the load starts, as the value each later question must give while the group is
    // loading.
    const float stored = Audio_GetSoundLength(1);
    ASSERT_TRUE(AudioGroup_LoadFile(1));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (AudioGroup_State(1) == AUDIOGROUP_LOADING && std::chrono::steady_clock::now() < giveUp) {
        // The state is read on this thread just before, and only then the length: a buffer the
        // loader has already finished must not show through until a tick ends the loading state.
        EXPECT_EQ(Audio_GetSoundLength(1), stored);
        AudioGroup_Tick();
    }
    ASSERT_EQ(AudioGroup_State(1), AUDIOGROUP_LOADED);
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(1), 300.0f / kAssetRate);
    // This test alone starts the audio manager, so it shuts it down, restores the configuration
    // and resets the global state for the tests that follow.
    Audio_Shutdown();
    Audio_Configure(false, false);
    g_Audio = AudioManagerState();
}

// As in a game: the device mixes the default group's looping sound on a thread of its own while
// the steps load, tick, ask for the progress of and unload group 1, three times over. Each load
// completes with its sounds whole, and the mixed sound is never cut.
TEST_F(AudioGroupTest, LoadsAndUnloadsWhileTheDeviceMixesOnItsThread) {
    GameFolder({{"audiogroup1.dat", GroupOne()}});
    LoadGame();
    const int32_t base = MakeSource(Audio_SoundAsset(0)->engineBuffer);
    alSourcei(base, AL_LOOPING, 1);
    // Started before the mixing thread exists, so that its very first block already carries sound.
    alSourcePlay(base);
    std::atomic<bool> stop{false};
    std::atomic<int32_t> silentBlocks{0};
    std::thread mixer([&] {
        std::vector<float> block(2 * 64);
        while (!stop.load()) {
            device_->Render(block.data(), 64);
            // A block counts as silent only when all 128 samples are zero. The 440 Hz tone repeats
            // about every 50 frames (22050 / 440), so a block of 64 frames spans a full period and
            // its zero crossings cannot be mistaken for a gap.
            if (std::all_of(block.begin(), block.end(), [](float sample) { return sample == 0.0f; })) ++silentBlocks;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(AudioGroup_LoadFile(1));
        int32_t progress = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Progress is compared only within one load, and starts from 0 again in the next round.
        while (AudioGroup_State(1) == AUDIOGROUP_LOADING && std::chrono::steady_clock::now() < giveUp) {
            const int32_t now = AudioGroup_LoadProgress(1);
            EXPECT_GE(now, progress) << "the progress never goes back";
            progress = now;
            AudioGroup_Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(AudioGroup_State(1), AUDIOGROUP_LOADED);
        EXPECT_EQ(BufferFrames(Audio_SoundAsset(1)->engineBuffer), 300);
        EXPECT_EQ(BufferFrames(Audio_SoundAsset(2)->engineBuffer), 900);
        ASSERT_TRUE(AudioGroup_Unload(1));
        // One tick is enough here: no source holds this group's buffers and no voice hook reports
        // it playing.
        AudioGroup_Tick();
        EXPECT_EQ(AudioGroup_State(1), AUDIOGROUP_UNLOADED);
    }
    stop = true;
    // The thread must have ended before the count is final and before its source is deleted.
    mixer.join();
    EXPECT_EQ(silentBlocks.load(), 0);
    alSourceStop(base);
    alDeleteSources(1, &base);
}

}  // namespace
