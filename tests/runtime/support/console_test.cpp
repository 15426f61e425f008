// console_test.cpp - what the consoles print and what reaches the -output and -debugoutput files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/support/console.h"
#include "runtime/code/header_flags.h"

namespace {
namespace fs = std::filesystem;

// Reads the bytes in binary mode so that "\r\n" reaches the comparison unchanged. A missing file
// gives an empty string, just as an empty file does, so tests that need a file to be absent ask
// fs::exists instead.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ConsoleFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run at the same time out of
        // each other's directories.
        dir_ = fs::temp_directory_path() / ("console_test_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again after a run that never reached TearDown. The consoles
        // append, so a leftover file would add its old text to the new result.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        out_ = dir_ / "out.txt";
        dbg_ = dir_ / "debug.txt";
        Console_Init();
        // The version flag is global and changes what reaches stdout, so it is put back to false
        // before and after each test.
        Header_SetVersionFlag(false);
    }
    void TearDown() override {
        Console_Shutdown();
        Header_SetVersionFlag(false);
        fs::remove_all(dir_);
    }
    // Kept out of SetUp because some tests check that an output that was never named creates no
    // file.
    void UseBothFiles() {
        Console_SetOutputFile(out_.c_str());
        Console_SetDebugOutputFile(dbg_.c_str());
    }
    fs::path dir_, out_, dbg_;
};

// The hook is a plain function without a user pointer, so the text lands in a global. It is
// appended, so an unwanted second call would show up as extra text.
std::string g_hooked;
void RecordDebuggerText(const char* text) { g_hooked += text; }
}  // namespace

TEST_F(ConsoleFiles, EachConsoleWritesItsOwnFileAndStdout) {
    UseBothFiles();
    testing::internal::CaptureStdout();
    // The percent signs arrive through an argument and must come out untouched, which shows that
    // the formatted text is not used as a format again.
    MainConsole->Output("%s\n", "100% sure %d %s");
    DebugConsole->Output("step %d\n", 3);
    // A null format has to print nothing; the expected strings below have no trace of this call.
    MainConsole->Output(nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadFile(out_), "100% sure %d %s\n");
    EXPECT_EQ(ReadFile(dbg_), "step 3\n");
    EXPECT_EQ(printed, "100% sure %d %s\nstep 3\n");
}

TEST_F(ConsoleFiles, FilesAreAppendedNotReplaced) {
    { std::ofstream(out_) << "earlier run\n"; }
    Console_SetOutputFile(out_.c_str());
    testing::internal::CaptureStdout();
    MainConsole->Output("a\n");
    MainConsole->Output("b\n");
    // Ends the capture begun above; the text itself is not checked here.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadFile(out_), "earlier run\na\nb\n");
    EXPECT_FALSE(fs::exists(dbg_));
}

TEST_F(ConsoleFiles, LineBreakPairsAreFoldedOnlyOnStdoutOfNewerHeader) {
    UseBothFiles();
    const char* text = "one\r\ntwo\n\rthree\n";
    struct Case { bool newer; const char* stdoutText; };
    // With the flag off, stdout gets the text as it is. With it on, "\r\n" and "\n\r" each become
    // one "\n", so "two\n\rthree" prints as two lines with no blank line between them.
    for (const Case& c : {Case{false, "one\r\ntwo\n\rthree\n"}, Case{true, "one\ntwo\nthree\n"}}) {
        SCOPED_TRACE(c.newer);
        // Without this the second round would append to the first round's copy, and the file would
        // hold the text twice.
        fs::remove(out_);
        Header_SetVersionFlag(c.newer);
        testing::internal::CaptureStdout();
        MainConsole->Output("%s", text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.stdoutText);
        EXPECT_EQ(ReadFile(out_), text) << "the file copy keeps the text as it is";
    }
}

TEST_F(ConsoleFiles, StartupLogIsSilentWithoutDebugOutput) {
    // Only the main output file is named here. The startup log must not fall back to it, nor to
    // stdout.
    Console_SetOutputFile(out_.c_str());
    testing::internal::CaptureStdout();
    StartupLog->Output("Loading %s\n", "data");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(fs::exists(out_));
    EXPECT_FALSE(fs::exists(dbg_));

    Console_SetDebugOutputFile(dbg_.c_str());
    testing::internal::CaptureStdout();
    StartupLog->Output("Loading %s\n", "data");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loading data\n");
    EXPECT_EQ(ReadFile(dbg_), "Loading data\n");
    EXPECT_FALSE(fs::exists(out_));

    // Null switches the debug output off again, which silences the log once more; what the file
    // already holds stays.
    Console_SetDebugOutputFile(nullptr);
    testing::internal::CaptureStdout();
    StartupLog->Output("gone\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ReadFile(dbg_), "Loading data\n");
}

TEST_F(ConsoleFiles, LongTextIsCutTo4095Bytes) {
    UseBothFiles();
    Header_SetVersionFlag(true);  // stdout then shows the formatted buffer too
    const std::string longText(5000, 'x');
    testing::internal::CaptureStdout();
    MainConsole->Output("%s", longText.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(4095, 'x'));
    EXPECT_EQ(ReadFile(out_), std::string(4095, 'x'));
}

TEST_F(ConsoleFiles, DebuggerHookAndSystemDebuggerCopy) {
    // The global outlives a test, so text from an earlier repetition in the same process has to go
    // first.
    g_hooked.clear();
    Console_SetDebuggerHook(&RecordDebuggerText);
    Console_SetSystemDebuggerOutput(true);
    testing::internal::CaptureStdout();
    // The system debugger copy is observed on stderr, so both streams are captured around the one
    // call.
    testing::internal::CaptureStderr();
    DebugConsole->Output("x=%d\n", 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "x=5\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "x=5\n");
    EXPECT_EQ(g_hooked, "x=5\n");

    Console_Init();  // a second start-up drops both
    EXPECT_FALSE(Console_GetSystemDebuggerOutput());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    DebugConsole->Output("y\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_hooked, "x=5\n");
}

TEST(ErrStreamConsole, CollectsAndGrowsByTheNewLengthPlus1024) {
    TErrStreamConsole c;
    EXPECT_EQ(c.Capacity(), 102400);
    EXPECT_STREQ(c.Text(), "");
    EXPECT_TRUE(c.Query(0, 0));

    c.Output("called from - %s (line %d)\n", "zsl_Script_a", 12);
    std::string expected = "called from - zsl_Script_a (line 12)\n";
    const std::string piece(16000, 'p');
    // Stops while one more piece would no longer fit. The first line has 37 bytes and six pieces
    // go in, giving 96037 bytes; a seventh would need 112037, more than 102400.
    while (expected.size() + piece.size() + 2 < 102400) {
        c.Output("%s", piece.c_str());
        expected += piece;
    }
    EXPECT_EQ(c.Capacity(), 102400);
    c.Output("%s", piece.c_str());
    expected += piece;
    // The growth is the length of the new piece plus 1024, not a doubling: 102400 + 16000 + 1024 =
    // 119424.
    EXPECT_EQ(c.Capacity(), 102400 + 16000 + 1024);
    EXPECT_EQ(c.Length(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(std::string(c.Text()), expected);
}

TEST(ErrStreamConsole, OnePieceIsCutTo16383Bytes) {
    TErrStreamConsole c;
    const std::string huge(20000, 'h');
    c.Output("%s", huge.c_str());
    // A cut piece must not end the collecting: the next one follows directly after byte 16383.
    c.Output("|%s", "end");
    std::string expected(16383, 'h');
    expected += "|end";
    EXPECT_EQ(std::string(c.Text()), expected);
}
