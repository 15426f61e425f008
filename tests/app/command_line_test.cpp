// The command line: tokens as the restart loop's option text gives them, every option in its
// compare order, values at the end of the line, and what a parse resets or keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/command_line.h"
#include "data/file/run_options.h"

namespace {

// Parses store their result in the globals g_RunnerOptions and g_RunOptions, which outlive a test,
// so the reset runs on both sides of each test. Nothing is reset between two parses inside one
// test, and the checks of kept and cleared options rely on that.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override { CommandLine_Reset(); }
    void TearDown() override { CommandLine_Reset(); }

    // Parses `line` as the options after the program path.
    CommandLineGame Parse(const std::string& line, CommandLineGame game = {}) {
        // Token 0 stands for the program path: it heads the parameter list and is not read as an
        // option.
        std::vector<std::string> tokens{"/opt/game/runner"};
        for (const std::string& t : CommandLine_Tokenise(line)) tokens.push_back(t);
        // The parse updates the local copy of game, so a caller can pass in a game that is already
        // known and gets back what the line made of it.
        CommandLine_Parse(tokens, &game);
        return game;
    }
    static std::vector<std::string> Parameters() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < CommandLine_ParameterCount(); ++i) out.push_back(CommandLine_ParameterString(i));
        return out;
    }
};

// Quotes group blanks and vanish from the token, even in the middle of a word, so a"b c"d is one
// token. An empty pair still gives an empty token, while blanks alone give none.
TEST_F(CommandLineTest, TokenisesBlanksQuotesAndHighBytes) {
    struct Case {
        std::string line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"", {}},
        {"   \t\r\n ", {}},
        {"-game  a.win\t-headless", {"-game", "a.win", "-headless"}},
        {"-game \"my games/a b.win\"", {"-game", "my games/a b.win"}},
        {"a\"b c\"d", {"ab cd"}},
        {"x \"\" y", {"x", "", "y"}},
        // Outside quotes every byte from 0x80 up separates; inside quotes it is kept.
        {"caf\xc3\xa9s", {"caf", "s"}},
        {"\"caf\xc3\xa9s\"", {"caf\xc3\xa9s"}},
        {"\"unclosed quote runs to the end", {"unclosed quote runs to the end"}},
    };
    for (const Case& c : cases) EXPECT_EQ(CommandLine_Tokenise(c.line), c.tokens) << c.line;
}

TEST_F(CommandLineTest, ALongTokenIsCutAndStillEndsAtItsBlank) {
    // Longer than COMMAND_LINE_TOKEN_MAX, so the surplus must be dropped; were it carried over, a
    // third token would appear.
    const std::string longToken(5000, 'x');
    const std::vector<std::string> tokens = CommandLine_Tokenise(longToken + " next");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0], std::string(COMMAND_LINE_TOKEN_MAX, 'x'));
    EXPECT_EQ(tokens[1], "next");
}

// A margin that is no number of milliseconds (or none an int holds) must not reach the frame
// wait as an undefined conversion: it is clamped as options.ini's key is.
TEST_F(CommandLineTest, SleepMarginOutsideTheIntRangeIsClamped) {
    const struct {
        const char* text;
        // 12.7 loses its fraction, and -3 fits an int but is still raised to 0, the lowest margin.
        int32_t margin;
    } cases[] = {{"1e10", INT32_MAX}, {"inf", INT32_MAX}, {"nan", 0}, {"-1e10", 0}, {"-3", 0}, {"12.7", 12}};
    for (const auto& c : cases) {
        Parse(std::string("-sleepmargin ") + c.text);
        EXPECT_EQ(g_RunnerOptions.sleepMargin, c.margin) << c.text;
    }
}

TEST_F(CommandLineTest, EveryOptionInCompareOrder) {
    // -debug stands before -game because it is ignored once a game file is known. The pairs
    // -record with -playback and -multivb with -novb show what a later option does to an earlier
    // one.
    const CommandLineGame game = Parse(
        "-debug -trace -vmtrace -ext -noerrors -oldexec -noaudio -inawindow -game g.win -exit back.win "
        "-dir d -jxdebugpath j -record rec.bin -steam -software -intel -audiodebug -networkdebug -vanillaGFX "
        "-playback play.bin -output out.txt -debugoutput dbg.txt -headless -profiledump prof.txt 2.5 "
        "zpplayer://launch/ -sleepmargin 7 -multivb -novb -compresstextures -manualvsync -nodirectinput "
        "-unknown");
    const RunnerOptions& o = g_RunnerOptions;
    const RunOptions& shared = g_RunOptions;
    EXPECT_TRUE(shared.debugMode);
    // The flags collect as bits over the whole line: 2 | 0x10 is 18, so no later switch may erase
    // an earlier bit.
    EXPECT_EQ(shared.debugOverlayFlags, 2 | 0x10);
    EXPECT_TRUE(shared.trace);
    EXPECT_TRUE(o.vmTrace);
    // -ext, -oldexec and -noaudio switch off flags that are on after a parse without them.
    EXPECT_FALSE(o.externalCallsAllowed);
    EXPECT_TRUE(o.noErrors);
    EXPECT_FALSE(o.codeExecution);
    EXPECT_FALSE(o.audio);
    EXPECT_TRUE(shared.inAWindow);
    EXPECT_TRUE(game.known);
    EXPECT_EQ(game.file, "g.win");
    EXPECT_TRUE(o.exitGiven);
    EXPECT_EQ(o.exitFile, "back.win");
    EXPECT_EQ(o.directory, "d");
    EXPECT_EQ(o.jxDebugPath, "j");
    EXPECT_TRUE(o.recording);
    EXPECT_TRUE(o.playback);
    // -record and -playback share this one field, so rec.bin has been replaced by play.bin.
    EXPECT_EQ(o.inputFile, "play.bin");
    EXPECT_TRUE(shared.steam);
    EXPECT_TRUE(o.software);
    EXPECT_TRUE(o.intel && o.intelSecond);
    EXPECT_TRUE(o.networkDebug);
    EXPECT_TRUE(o.vanillaGfx);
    EXPECT_EQ(o.outputFile, "out.txt");
    EXPECT_EQ(o.debugOutputFile, "dbg.txt");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.profileDumpFile, "prof.txt");
    // -profiledump takes two values, the file and then a number; were the second not consumed, 2.5
    // would be listed as an unknown option.
    EXPECT_EQ(o.profileDumpInterval, 2.5);
    EXPECT_EQ(o.launcherText, "launch");
    EXPECT_TRUE(shared.sleepMarginFromCommandLine);
    EXPECT_EQ(o.sleepMargin, 7);
    EXPECT_EQ(shared.vertexBufferMethod, 2) << "the later of -multivb and -novb wins";
    EXPECT_TRUE(shared.vertexBufferFromCommandLine);
    EXPECT_TRUE(o.compressTextures);
    EXPECT_TRUE(shared.alternateSync && shared.alternateSyncFromCommandLine);
    EXPECT_TRUE(o.noDirectInput);
    // Every token is listed, values and unknown options included.
    const std::vector<std::string> params = Parameters();
    // Stops the test on an empty list, because front() and back() of an empty vector are
    // undefined.
    ASSERT_FALSE(params.empty());
    EXPECT_EQ(params.front(), "/opt/game/runner");
    EXPECT_EQ(params.back(), "-unknown");
    // The program path and the 43 tokens of the line.
    EXPECT_EQ(params.size(), 44u);
    EXPECT_EQ(o.unknownOptions, std::vector<std::string>{"-unknown"}) << "values are never taken for options";
}

TEST_F(CommandLineTest, AValueOptionAtTheEndTakesAnEmptyValue) {
    CommandLineGame game = Parse("-game");
    EXPECT_TRUE(game.known);
    EXPECT_EQ(game.file, "");
    Parse("-profiledump dump.txt");
    EXPECT_EQ(g_RunnerOptions.profileDumpFile, "dump.txt");
    // The second value is missing at the end of the line and reads as 0.
    EXPECT_EQ(g_RunnerOptions.profileDumpInterval, 0);
    Parse("-output");
    EXPECT_EQ(g_RunnerOptions.outputFile, "");
    // Two entries and no more: each parse builds the list anew instead of adding to the one
    // before.
    EXPECT_EQ(Parameters(), (std::vector<std::string>{"/opt/game/runner", "-output"}));
}

TEST_F(CommandLineTest, DebugCountsOnlyBeforeAGameFileIsKnown) {
    Parse("-debug -game a.win");
    EXPECT_TRUE(g_RunOptions.debugMode);
    Parse("-game a.win -debug");
    EXPECT_FALSE(g_RunOptions.debugMode) << "a parse resets debug mode, and -debug after -game is ignored";
    EXPECT_EQ(g_RunOptions.debugOverlayFlags, 0);
    // "data.win" beside the executable makes the game known before the first token.
    Parse("-debug", CommandLineGame{"/opt/game/data.win", true});
    EXPECT_FALSE(g_RunOptions.debugMode);
    EXPECT_TRUE(g_RunnerOptions.debugIgnored) << "the shell tells the user why there is no overlay";
    // The note names what blocked it: the data.win known before the line, not a later -game.
    Parse("-debug -game other.win", CommandLineGame{"/opt/game/data.win", true});
    EXPECT_EQ(g_RunnerOptions.debugBlockedBy, "/opt/game/data.win");
    EXPECT_FALSE(g_RunnerOptions.debugBlockedByGameOption);
    // -game replaces the data.win known beforehand, so by the time -debug is read the file that
    // blocks it is a.win.
    Parse("-game a.win -debug", CommandLineGame{"/opt/game/data.win", true});
    EXPECT_EQ(g_RunnerOptions.debugBlockedBy, "a.win");
    EXPECT_TRUE(g_RunnerOptions.debugBlockedByGameOption);
    Parse("-debug -game a.win");
    EXPECT_FALSE(g_RunnerOptions.debugIgnored) << "every parse starts without the note";
    EXPECT_EQ(g_RunnerOptions.debugBlockedBy, "");
}

TEST_F(CommandLineTest, TokensThatNameNoOptionAreListedForTheShellToName) {
    // Names must match whole and in the same case, so -headles, -h and -Headless are all unknown;
    // a bare word such as extra.win is listed too.
    const struct {
        const char* line;
        std::vector<std::string> unknown;
    } cases[] = {
        {"-headles -game g.win -h", {"-headles", "-h"}},
        {"-game -headles", {}},  // an option's value is never an option
        {"-Headless extra.win \"\"", {"-Headless", "extra.win"}},  // an empty token names nothing
        {"-headless zpplayer:abc -output o.txt", {}},
    };
    for (const auto& c : cases) {
        Parse(c.line);
        EXPECT_EQ(g_RunnerOptions.unknownOptions, c.unknown) << c.line;
    }
}

TEST_F(CommandLineTest, RecordThenPlaybackTurnsBothOnWithTheLaterFile) {
    Parse("-record first.bin -playback second.bin");
    EXPECT_TRUE(g_RunnerOptions.recording);
    EXPECT_TRUE(g_RunnerOptions.playback);
    EXPECT_EQ(g_RunnerOptions.inputFile, "second.bin");
    // The next pass starts with both off again.
    Parse("");
    EXPECT_FALSE(g_RunnerOptions.recording);
    EXPECT_FALSE(g_RunnerOptions.playback);
}

// The text loses the prefix, two optional slashes after the colon and one closing slash, while
// inner slashes stay, so a/b/ gives a/b.
TEST_F(CommandLineTest, LauncherTextForms) {
    const struct {
        const char* token;
        const char* text;
    } cases[] = {
        {"zpplayer://abc/", "abc"}, {"zpplayer:abc", "abc"}, {"zpplayer://abc", "abc"},
        {"zpplayer:", ""},          {"zpplayer://a/b/", "a/b"},
    };
    for (const auto& c : cases) {
        Parse(c.token);
        EXPECT_EQ(g_RunnerOptions.launcherText, c.text) << c.token;
    }
}

TEST_F(CommandLineTest, ParseResetsItsGroupAndKeepsTheRest) {
    Parse("-ext -oldexec -noaudio -inawindow -audiodebug -headless -output o.txt -exit back.win");
    // Names none of the earlier options, so each value read below was either reset by this parse
    // or left over from the first.
    Parse("-game next.win");
    const RunnerOptions& o = g_RunnerOptions;
    EXPECT_TRUE(o.externalCallsAllowed);
    EXPECT_TRUE(o.codeExecution);
    EXPECT_TRUE(o.audio);
    EXPECT_FALSE(g_RunOptions.inAWindow);
    EXPECT_EQ(g_RunOptions.debugOverlayFlags, 0);
    // Switches and texts without a reset keep what the earlier pass set.
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.outputFile, "o.txt");
    EXPECT_EQ(o.exitFile, "back.win");
}

TEST_F(CommandLineTest, ParameterListRoomAndOutOfRangeIndexes) {
    std::string line;
    for (int i = 0; i < 150; ++i) line += "p" + std::to_string(i) + " ";
    // With the program path in front this makes 152 tokens, and -headless is the last of them,
    // well past the list's room.
    Parse(line + "-headless");
    EXPECT_EQ(CommandLine_ParameterCount(), COMMAND_LINE_PARAMETER_MAX);
    // The path holds index 0, so p98 sits at 99, the last index filled.
    EXPECT_STREQ(CommandLine_ParameterString(99), "p98");
    // An index out of range gives an empty string and not null, which EXPECT_STREQ would tell
    // apart.
    EXPECT_STREQ(CommandLine_ParameterString(100), "");
    EXPECT_STREQ(CommandLine_ParameterString(-1), "");
    EXPECT_TRUE(g_RunnerOptions.headless) << "tokens past the list's room are still read as options";
}

}  // namespace
