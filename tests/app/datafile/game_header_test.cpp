// The game-wide chunks through the loader's two passes: the header of every format version, the
// options in both forms with their constants, the languages, options.ini's keys, and the texture
// pages patched into the item list.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datafile/debug_info.h"
#include "datafile/game_data.h"
#include "datafile/game_header.h"
#include "datafile/game_languages.h"
#include "datafile/game_options.h"
#include "datafile/texture_page_chunks.h"
#include "data/file/file_names.h"
#include "data/file/ini_file.h"
#include "data/file/platform_files.h"
#include "data/file/run_options.h"
#include "datafile/header_chunks.h"
#include "runtime/support/error.h"
#include "runtime/support/timing.h"
#include "support/code_load_fixture.h"

using namespace datafile;

namespace {

// Each test builds a small data file in memory with the writer helpers, loads it, and checks the
// process-wide state the load leaves behind, such as g_GameHeader, g_GameOptions, g_GameLanguages
// and g_RunOptions. That state outlives a test, so SetUp and TearDown put it back, and some tests
// that load several files call the pair by hand between cases. Many tests pass the bytes straight
// to Load. Those about neighbouring files or the file dialog write to a temporary folder and go
// through RunnerLoadGame instead.
class GameHeaderTest : public CodeLoadFixture {
protected:
    void SetUp() override {
        CodeLoadFixture::SetUp();
        RunOptions_Reset();
        GameHeader_Reset();
        g_GameOptions = GameOptions{};
        // A known starting margin: a test that later reads 5 or 3 can tell that the load changed
        // it.
        Timing_SetSleepMargin(10);
    }
    void TearDown() override {
        // The creator is a process-wide hook that the texture test points at its own lambda, so it
        // is taken out before another test loads a file.
        TextureChunks_SetCreator(nullptr);
        RunOptions_Reset();
        g_GameOptions = GameOptions{};
        // Loads also leave a save area, a game folder and a sandbox switch behind the LoadSave
        // functions, hence this step besides the two option resets.
        LoadSave_Init();
        Timing_SetSleepMargin(10);
        CodeLoadFixture::TearDown();
    }

    // A file of a header and whatever `more` writes.
    template <typename F>
    static std::vector<uint8_t> File(const Gen8Info& header, F more) {
        // The header chunk goes in first and `more` appends after it. `more` runs once, before
        // this returns, so callers may pass lambdas that capture locals by reference.
        Writer w;
        WriteGen8(w, header);
        more(w);
        return w.Finish();
    }
    static std::vector<uint8_t> File(const Gen8Info& header) {
        return File(header, [](Writer&) {});
    }
};

// The same values are written for each version, and the expectation switches at the first version
// whose header yields the field; below it a default must appear. With version 9 the window is 1024
// by 768 as written, but the display name is the default text and optionBits is all ones.
TEST_F(GameHeaderTest, HeaderFieldsOfEveryFormatVersion) {
    for (int f : {6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) {
        SCOPED_TRACE(f);
        Gen8Info h;
        h.tag = f <= 7 ? "GEN7" : "GEN8";
        h.formatVersion = static_cast<uint8_t>(f);
        h.debugByte = 1;
        h.configName = "Config";
        h.lastInstanceId = 100123;
        h.lastTileId = 10000456;
        h.gameId = 4242;
        h.wordsAfterGameId = {1, 2, 3, f <= 7 ? 0u : 4u};
        h.projectName = "Proj";
        h.windowWidth = 1024;
        h.windowHeight = 768;
        h.optionFlags = 0x70;
        h.displayName = "Shown";
        h.optionBits = 0x0123456789ABCDEFull;
        h.steamAppId = 480;
        // Left empty below version 8, where the loaded order is expected to be empty too.
        if (f >= 8) h.roomOrder = {2, 0, 1};
        h.gameSpeed = 30.0f;
        ASSERT_TRUE(Load(File(h)));
        const GameHeader& g = g_GameHeader;
        EXPECT_EQ(g.formatVersion, f);
        EXPECT_EQ(g.formatGeneration, f <= 7 ? 700 : 800);
        EXPECT_EQ(g.debugByte, 1);
        EXPECT_EQ(g.configName, "Config");
        EXPECT_EQ(g.projectName, "Proj");
        EXPECT_EQ(g.gameId, 4242u);
        EXPECT_EQ(g.lastInstanceId, 100123u);
        EXPECT_EQ(g.lastTileId, 10000456u);
        EXPECT_EQ(g.wordsAfterGameId[2], 3u);
        EXPECT_TRUE(g.version2);
        EXPECT_EQ(g.windowWidth, f >= 8 ? 1024u : 800u);
        EXPECT_EQ(g.windowHeight, f >= 8 ? 768u : 480u);
        EXPECT_EQ(g.optionFlags, f >= 8 ? 0x70u : 2u);
        EXPECT_EQ(g.displayName, f >= 10 ? "Shown" : "Made with Zephrin: Kilnar");
        EXPECT_EQ(g.optionBits, f >= 12 ? 0x0123456789ABCDEFull : ~0ull);
        EXPECT_EQ(g.steamAppId, f >= 13 ? 480 : 0);
        EXPECT_EQ(g.roomOrder, f >= 8 ? std::vector<int32_t>({2, 0, 1}) : std::vector<int32_t>{});
        EXPECT_EQ(g.hasGameSpeed, f >= 14);
        // Below version 14 hasGameSpeed is false and the speed itself is left unchecked.
        if (f >= 14) {
            EXPECT_EQ(g.gameSpeed, 30.0f);
        }
        // The project name becomes the last folder of the save area. The six characters compared
        // are "/Proj/"; a shorter path would make the subtraction wrap and substr throw.
        EXPECT_EQ(LoadSave_SaveArea().substr(LoadSave_SaveArea().size() - 6), "/Proj/");
        // A full reset between versions, so that a value left by one version cannot satisfy the
        // checks of the next. Ending on SetUp keeps the framework's own final TearDown paired.
        TearDown();
        SetUp();
    }
}

// Checks the writer's bytes and the loader's GameHeader_RoomCountOffset against one table, so the
// two cannot drift apart unnoticed.
TEST_F(GameHeaderTest, RoomOrderPlaceAndPayloadSizeFollowTheVersion) {
    struct Case {
        uint8_t f;
        size_t countAt;
        size_t size;  // with two rooms
    };
    // The size is the offset of the count, plus 4 for the count and 4 for each of the two rooms:
    // version 8 gives 100 + 4 + 8 = 112. From version 14 another 44 bytes follow the order: 128 +
    // 12 + 44 = 184.
    const Case cases[] = {{8, 100, 112}, {9, 100, 112}, {10, 104, 116}, {11, 112, 124},
                          {12, 120, 132}, {13, 124, 136}, {14, 128, 184}, {16, 128, 184}};
    for (const Case& c : cases) {
        Gen8Info h;
        h.formatVersion = c.f;
        h.roomOrder = {5, 6};
        Writer w;
        WriteGen8(w, h);
        const std::vector<uint8_t> bytes = w.Finish();
        // The file opens with an 8-byte frame, then the chunk's 4-byte tag, so the length is at 12
        // and the payload starts at 16. The offsets in the table count from the payload.
        EXPECT_EQ(GetU32(bytes, 12), c.size) << int(c.f);  // the chunk length
        EXPECT_EQ(GetU32(bytes, 16 + c.countAt), 2u) << int(c.f);
        EXPECT_EQ(GetU32(bytes, 16 + c.countAt + 4), 5u) << int(c.f);
        EXPECT_EQ(GameHeader_RoomCountOffset(c.f), c.countAt);
    }
}

// 0x8001 has bits 0 and 15 set. Running in a window must drop bit 0 and leave bit 15, which the
// generational flag depends on.
TEST_F(GameHeaderTest, InAWindowClearsFullScreenOnly) {
    g_RunOptions.inAWindow = true;
    Gen8Info h;
    h.optionFlags = 0x8001;
    ASSERT_TRUE(Load(File(h)));
    EXPECT_EQ(g_GameHeader.optionFlags, 0x8000u);
    EXPECT_TRUE(g_GameHeader.generational);
}

TEST_F(GameHeaderTest, SandboxFromSteamFlagOrLaunchingGame) {
    struct Case {
        bool steam;
        uint32_t flags;
        bool launched;
        bool sandbox;
    };
    // The first row has no reason for a sandbox; each later row switches on a single one, so each
    // is shown to be enough by itself.
    const Case cases[] = {{false, 2, false, false}, {true, 2, false, true}, {false, 0x1000, false, true}, {false, 2, true, true}};
    for (const Case& c : cases) {
        RunOptions_Reset();
        g_RunOptions.steam = c.steam;
        g_ErrorSettings.launchedByGame = c.launched;
        Gen8Info h;
        h.optionFlags = c.flags;
        ASSERT_TRUE(Load(File(h)));
        EXPECT_EQ(g_GameHeader.sandbox, c.sandbox);
        // Cleared by hand because the resets of this class do not touch g_ErrorSettings.
        g_ErrorSettings.launchedByGame = false;
        TearDown();
        SetUp();
    }
}

TEST_F(GameHeaderTest, OptionsDefaultsNewerFormAndIgnoredVersions) {
    Gen8Info h;
    g_ErrorSettings.dialogsOn = false;  // -noerrors; the options' defaults turn the dialog back on
    ASSERT_TRUE(Load(File(h)));
    EXPECT_TRUE(g_ErrorSettings.dialogsOn);
    EXPECT_TRUE(g_GameOptions.Bit(OPTION_SHOW_CURSOR));
    EXPECT_TRUE(g_GameOptions.Bit(OPTION_ALT_ENTER));
    EXPECT_TRUE(g_GameOptions.Bit(OPTION_RTREE_COLLISIONS));  // version-2 mode
    EXPECT_FALSE(g_GameOptions.Bit(OPTION_FULLSCREEN));
    EXPECT_EQ(g_GameOptions.windowColour, 0xFFFFFFu);

    OptnInfo o;
    o.version = 3;
    o.bits = 1u << OPTION_FULLSCREEN;
    ASSERT_TRUE(Load(File(h, [&](Writer& w) { WriteOptn(w, o); })));
    EXPECT_FALSE(g_GameOptions.Bit(OPTION_FULLSCREEN));  // version 3: nothing read

    o.version = 2;
    // Bit 40 needs the 64-bit literal, since shifting a 32-bit one that far is undefined. It also
    // shows that the upper half of the stored bits survives the load.
    o.bits = (1u << OPTION_FULLSCREEN) | (1u << OPTION_ERROR_DIALOG) | (1u << OPTION_ANY_PATH) | (1ull << 40);
    o.windowColour = 0x123456;
    o.colourDepth = 1;
    o.resolution = 2;
    o.frequency = 3;
    // Leaves version-2 mode, so the R-tree bit that the first load had on must now be off.
    h.majorVersion = 1;
    ASSERT_TRUE(Load(File(h, [&](Writer& w) { WriteOptn(w, o); })));
    EXPECT_TRUE(g_GameOptions.Bit(OPTION_FULLSCREEN));
    // On after the first load and absent from the stored bits: a read chunk replaces the defaults
    // and does not merge with them.
    EXPECT_FALSE(g_GameOptions.Bit(OPTION_SHOW_CURSOR));
    EXPECT_FALSE(g_GameOptions.Bit(OPTION_RTREE_COLLISIONS));
    EXPECT_TRUE(g_GameOptions.Bit(40));
    // Options also reach other modules, here the error settings and the LoadSave sandbox, which a
    // check of g_GameOptions alone would miss.
    EXPECT_TRUE(g_ErrorSettings.allErrorsFatal);
    EXPECT_TRUE(LoadSave_SandboxOff());
    EXPECT_EQ(g_GameOptions.windowColour, 0x123456u);
    EXPECT_EQ(g_GameOptions.frequency, 3u);
    // This would outlast the test, as the resets of this class leave it alone.
    g_ErrorSettings.allErrorsFatal = false;
}

TEST_F(GameHeaderTest, OlderFormWordsMapOntoTheBits) {
    OptnInfo o;
    o.newForm = false;
    // Each pair is a place in the older chunk and the word stored there: 0xABCDEF at 32 comes back
    // as windowColour and 5 at 44 as resolution.
    o.oldWords = {{0, 1}, {8, 1}, {16, 0}, {32, 0xABCDEF}, {60, 1}, {88, 1}, {44, 5}};
    o.constants = {{"C1", "one"}};
    Gen8Info h;
    h.formatVersion = 6;
    h.tag = "GENL";
    ASSERT_TRUE(Load(File(h, [&](Writer& w) { WriteOptn(w, o); })));
    EXPECT_TRUE(g_GameOptions.Bit(OPTION_FULLSCREEN));
    EXPECT_TRUE(g_GameOptions.Bit(OPTION_NEW_AUDIO));
    EXPECT_FALSE(g_GameOptions.Bit(OPTION_SHOW_CURSOR));
    EXPECT_TRUE(g_GameOptions.Bit(OPTION_ALT_ENTER));
    EXPECT_TRUE(g_GameOptions.Bit(OPTION_FREEZE_INACTIVE));
    EXPECT_EQ(g_GameOptions.windowColour, 0xABCDEFu);
    EXPECT_EQ(g_GameOptions.resolution, 5u);
    ASSERT_EQ(g_GameOptions.constants.size(), 1u);
    EXPECT_EQ(g_GameOptions.constants[0].second, "one");
}

// The margin of 20 is marked as coming from the command line, yet the constant's 5 must win.
TEST_F(GameHeaderTest, ConstantsSettingsAndSleepMarginOverTheCommandLine) {
    g_RunOptions.sleepMarginFromCommandLine = true;
    Timing_SetSleepMargin(20);
    OptnInfo o;
    o.constants = {{"@@SleepMargin", "5"}, {"@@DrawColour", "0x10"}, {"VersionMajor", "3"},
                   {"VersionMinor", "14"}, {"MY_CONST", "42"}};
    ASSERT_TRUE(Load(File(Gen8Info{}, [&](Writer& w) { WriteOptn(w, o); })));
    EXPECT_EQ(Timing_GetSleepMargin(), 5);
    EXPECT_TRUE(g_GameOptions.hasDrawColour);
    EXPECT_EQ(g_GameOptions.drawColour, 16u);
    EXPECT_EQ(g_GameOptions.versionMajor, 3);
    EXPECT_EQ(g_GameOptions.versionMinor, 14);
    // Of the five constants, the two whose names start with @@ are settings and are not listed.
    // The other three keep their order, and the version numbers count among them although they
    // also fill fields.
    const std::vector<const char*> names = Option_ConstantNames();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[0], "VersionMajor");
    EXPECT_STREQ(names[2], "MY_CONST");

    // The prefix picks the number base, as in C: "0x10" above is 16, "010" is octal 8 and "255" is
    // decimal.
    for (const auto& c : {std::pair<const char*, uint32_t>{"010", 8}, {"255", 255}}) {
        o.constants = {{"@@DrawColour", c.first}};
        ASSERT_TRUE(Load(File(Gen8Info{}, [&](Writer& w) { WriteOptn(w, o); })));
        EXPECT_EQ(g_GameOptions.drawColour, c.second) << c.first;
    }
}

TEST_F(GameHeaderTest, LanguagesTableOrNone) {
    LangInfo l;
    l.keys = {"hello", "bye"};
    l.languages = {{"English", "GB", {"Hello", "Bye"}}, {"Deutsch", "DE", {"Hallo", "Tschuess"}}};
    ASSERT_TRUE(Load(File(Gen8Info{}, [&](Writer& w) { WriteLang(w, l); })));
    const GameLanguages& g = g_GameLanguages;
    EXPECT_EQ(g.current, 0);
    EXPECT_EQ(g.keys, (std::vector<std::string>{"hello", "bye"}));
    ASSERT_EQ(g.languages.size(), 2u);
    EXPECT_EQ(g.languages[1].name, "Deutsch");
    EXPECT_EQ(g.languages[1].region, "DE");
    // Entries line up with the keys by index: entry 1 is the text for "bye".
    EXPECT_EQ(g.languages[1].entries[1], "Tschuess");

    // No languages with two entries, then two languages with no entries. Either zero count must
    // give no table, and the two languages of the load above must be gone, since nothing is reset
    // in between.
    for (auto cut : {std::pair<uint32_t, uint32_t>{0, 2}, {2, 0}}) {
        LangInfo empty;
        empty.languageCountOverride = cut.first;
        empty.entryCountOverride = cut.second;
        ASSERT_TRUE(Load(File(Gen8Info{}, [&](Writer& w) { WriteLang(w, empty); })));
        EXPECT_EQ(g_GameLanguages.current, -1);
        EXPECT_TRUE(g_GameLanguages.languages.empty());
    }
}

TEST_F(GameHeaderTest, DefaultKeysOfOptionsIni) {
    struct Case {
        const char* ini;
        int orientation[4];
        bool debug, trace;
    };
    // Missing keys leave an orientation at 1. True and False read as 1 and 0, a number is kept as
    // it is (7), and text that is neither ("x") reads as 0. Index 1 is OrientLandscapeFlipped, so
    // the array does not follow the order of the keys in the first row. Keys of another section
    // have no effect.
    const Case cases[] = {
        {"[DEFAULT]\nOrientLandscape=False\nOrientPortrait=True\nOrientPortraitFlipped=7\n", {0, 1, 1, 7}, false, false},
        {"[DEFAULT]\nDebug=1\nTrace=2\nOrientLandscapeFlipped=x\n", {1, 0, 1, 1}, true, true},
        {"[DEFAULT]\nDebug=0\nTrace=False\n", {1, 1, 1, 1}, false, false},
        {"[Other]\nDebug=1\n", {1, 1, 1, 1}, false, false},
    };
    for (const Case& c : cases) {
        RunOptions_Reset();
        IniFile ini;
        ini.OpenFromString(c.ini);
        Options_ReadIni(&ini);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(g_RunOptions.orientation[i], c.orientation[i]) << c.ini << i;
        EXPECT_EQ(g_RunOptions.debugMode, c.debug) << c.ini;
        EXPECT_EQ(g_RunOptions.debugOverlayFlags, c.debug ? 2 : 0) << c.ini;
        EXPECT_EQ(g_RunOptions.trace, c.trace) << c.ini;
    }
    // Having no ini file is allowed; the call just has to return.
    Options_ReadIni(nullptr);
}

TEST_F(GameHeaderTest, OptionsIniBesideTheGameFileIsRead) {
    const std::string dir = ::testing::TempDir() + "header_ini_game";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/data.win";
    const std::vector<uint8_t> bytes = File(Gen8Info{});
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the load opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::ofstream(dir + "/options.ini") << "[Windows]\nSleepMargin=3\n[DEFAULT]\nTrace=1\n";
    ASSERT_TRUE(RunnerLoadGame(path.c_str()));
    EXPECT_NE(std::find(LogLines().begin(), LogLines().end(), "INIFile " + dir + "/options.ini Exists, loading....\n"),
              LogLines().end());
    ASSERT_NE(GameData_OptionsIni(), nullptr);
    EXPECT_EQ(Timing_GetSleepMargin(), 3);
    EXPECT_TRUE(g_RunOptions.trace);
    EXPECT_EQ(LoadSave_GameFolder(), dir + "/");
    std::filesystem::remove_all(dir);
}

TEST_F(GameHeaderTest, WithoutAGameFileThePlayerPicksOneUnlessHeadless) {
    const std::string dir = ::testing::TempDir() + "header_pick_game";
    std::filesystem::create_directories(dir);
    // Static because the hook's lambda captures nothing and so cannot reach a local variable.
    static std::string s_path;
    s_path = dir + "/picked.win";
    const std::vector<uint8_t> bytes = File(Gen8Info{});
    std::ofstream(s_path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Support_SetOpenFileDialogHook([](const char*, const char*, std::string* chosen) {
        *chosen = s_path;
        return true;
    });
    // Stays 0 if the load returns normally, so the check for 1 also catches a missing exit. In
    // this fixture the exit arrives as an exception carrying the code.
    int code = 0;
    try {
        RunnerLoadGame(nullptr);  // the fixture's run is headless: nobody to ask
    } catch (const ProcessExitedError& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1);
    // With headless off, the same call asks the dialog hook and loads the file it names.
    g_ErrorSettings.headless = false;
    ASSERT_TRUE(RunnerLoadGame(nullptr));
    EXPECT_EQ(GameData_Image().Size(), bytes.size());
    EXPECT_NE(std::find(LogLines().begin(), LogLines().end(), "RunnerLoadGame() - " + s_path + "\n"), LogLines().end());
    Support_SetOpenFileDialogHook(nullptr);
    std::filesystem::remove_all(dir);
}

TEST_F(GameHeaderTest, DebugSymbolsBesideTheGameFileAreKept) {
    const std::string dir = ::testing::TempDir() + "header_debug_game";
    std::filesystem::create_directories(dir);
    const auto put = [](const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    // The symbols are found by the game file's name with another extension: game.win goes with
    // game.jxdebug.
    put(dir + "/game.win", File(Gen8Info{}));
    Writer d;
    d.RawChunk("DBGI", {1, 0, 0, 0, 2, 0, 0, 0});
    d.RawChunk("SCPT", {});
    d.RawChunk("INST", {3, 0, 0, 0, 9, 9, 9, 9});
    const std::vector<uint8_t> debug = d.Finish();
    put(dir + "/game.jxdebug", debug);
    ASSERT_TRUE(RunnerLoadGame((dir + "/game.win").c_str()));
    // Offsets count from the start of the file: 8 for the frame, 8 for the chunk's tag and length,
    // then 4 to step over the first payload word, giving 20.
    EXPECT_EQ(g_DebugInfo.dbgi, 8u + 8 + 4);
    EXPECT_EQ(g_DebugInfo.scpt, 0u);  // empty: not kept
    EXPECT_EQ(g_DebugInfo.instCount, 3u);
    // 8 for the frame, 16 for the whole DBGI chunk, 8 for the empty SCPT chunk, 8 for this chunk's
    // tag and length and 4 for its count of 3, giving 44.
    EXPECT_EQ(g_DebugInfo.inst, 8u + 16 + 8 + 8 + 4);
    EXPECT_NE(std::find(LogLines().begin(), LogLines().end(), "Process Chunk: INST   8\n"), LogLines().end());

    // A frame whose length does not match is ignored.
    std::vector<uint8_t> damaged = debug;
    // Byte 4 is the low byte of the frame's length, so the flipped bit puts the length off by one.
    damaged[4] ^= 1;
    EXPECT_FALSE(DebugInfo_Load(damaged));
    // A refused file also clears what the earlier good one had set.
    EXPECT_EQ(g_DebugInfo.inst, 0u);
    std::filesystem::remove_all(dir);
}

TEST_F(GameHeaderTest, TexturePagesPatchTheItemsWithCreatedIds) {
    struct Made {
        size_t size;
        uint32_t flags, extra;
        std::string head;
    };
    static std::vector<Made> s_made;
    s_made.clear();
    TextureChunks_SetCreator([](const uint8_t* png, size_t size, uint32_t flags, uint32_t extra) {
        s_made.push_back({size, flags, extra, std::string(reinterpret_cast<const char*>(png), 4)});
        // The entry is pushed before the size is read, so the first page gets id 41 and the second
        // 42.
        return static_cast<int32_t>(40 + s_made.size());
    });
    for (bool v2 : {true, false}) {
        // The ids come from the list's size; without this the second pass would hand out 43 and
        // 44.
        s_made.clear();
        Gen8Info h;
        h.majorVersion = v2 ? 2 : 1;
        std::vector<Label> items;
        Writer w;
        WriteGen8(w, h);
        // The second number is the item's page index. Pages 1, 0, 1 must become the created ids
        // 42, 41, 42.
        items = WriteTpag(w, {{{}, 1}, {{}, 0}, {{}, 1}});
        WriteTxtr(w, {{3, 9, {'P', 'N', 'G', '0'}}, {0, 0, {'P', 'N', 'G', '1', 'x'}}}, v2);
        const std::vector<uint8_t> bytes = w.Finish();
        ASSERT_TRUE(Load(bytes));
        ASSERT_EQ(s_made.size(), 2u);
        EXPECT_EQ(s_made[0].head, "PNG0");
        // The file gives no size for a page, so the first one reaches over the second: 4 bytes of
        // its own plus 5.
        EXPECT_EQ(s_made[0].size, 9u);  // to the end of the chunk
        EXPECT_EQ(s_made[0].flags, 1u);
        // The older page form carries no second word, so the creator gets 0 and not the 9 passed
        // to the writer.
        EXPECT_EQ(s_made[0].extra, v2 ? 9u : 0u);
        EXPECT_EQ(TXTR_TextureIds(), (std::vector<int32_t>{41, 42}));
        const uint32_t expected[] = {42, 41, 42};
        // The patched id is in the low 16 bits of the word 20 bytes into each item, read from the
        // loaded image and not from the written bytes.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(WordAt(w.PositionOf(Ref{items[i], 20})) & 0xffff, expected[i]) << v2 << i;
        TearDown();
        SetUp();
        // TearDown removed the creator, so it has to be installed again for the next pass.
        TextureChunks_SetCreator([](const uint8_t* png, size_t size, uint32_t flags, uint32_t extra) {
            s_made.push_back({size, flags, extra, std::string(reinterpret_cast<const char*>(png), 4)});
            return static_cast<int32_t>(40 + s_made.size());
        });
    }
}

}  // namespace
