// Platform file services: the message box never waits in a headless run, a picked file may be
// read wherever it is, the temporary folder's sources, and the "Windows" keys of options.ini.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "data/file/file_area_fixture.h"
#include "data/file/ini_file.h"
#include "data/file/platform_files.h"
#include "data/file/run_options.h"
#include "runtime/support/error.h"
#include "runtime/support/timing.h"

namespace {

// Exercises services whose state belongs to the whole process: the installed hooks, g_RunOptions,
// g_ErrorSettings, the sleep margin and the environment. The fixture therefore resets the options
// and error settings both before and after each test, and the tests read results back through
// return values, the console text or the globals. The temporary folder test guards the environment
// itself, since the fixture does not restore it.
class PlatformFilesTest : public FileAreaFixture {
protected:
    void SetUp() override {
        FileAreaFixture::SetUp();
        Support_Init();
        RunOptions_Reset();
        g_ErrorSettings = ErrorSettings{};
    }
    void TearDown() override {
        Support_Shutdown();
        RunOptions_Reset();
        g_ErrorSettings = ErrorSettings{};
        // The options test leaves the margin at 7, so a fixed value is put back for whatever runs
        // next in this process.
        Timing_SetSleepMargin(10);
        FileAreaFixture::TearDown();
    }
    // The message box hook is a lambda without captures, so it can reach only static storage;
    // tests clear the string before each call they check.
    static std::string& Shown() {
        static std::string s;
        return s;
    }
};

TEST_F(PlatformFilesTest, MessageBoxUsesThePlatformBoxUnlessHeadless) {
    Support_SetCaption("My Game");
    EXPECT_EQ(ShowMessageBox("no box installed"), 1);
    EXPECT_NE(Console().find("no box installed\n"), std::string::npos);

    Shown().clear();
    Support_SetMessageBoxHook([](const char* title, const char* text) {
        Shown() = std::string(title) + "|" + text;
        return 7;
    });
    EXPECT_EQ(ShowMessageBox("hello"), 7);
    EXPECT_EQ(Shown(), "My Game|hello");
    // The hook stays installed here, so the result 1 and the empty string show that headless mode
    // wins over it.
    g_ErrorSettings.headless = true;
    Shown().clear();
    EXPECT_EQ(ShowMessageBox("quiet"), 1);
    EXPECT_EQ(Shown(), "");
    EXPECT_NE(Console().find("quiet\n"), std::string::npos);
}

TEST_F(PlatformFilesTest, PickedFilesJoinTheReadWhitelist) {
    EXPECT_EQ(Support_PickFile(), "");  // no dialog: nothing chosen, nothing waits
    static std::string s_pick;
    // Assigned apart from the declaration because a static's initialiser runs only once, while
    // root belongs to the current fixture.
    s_pick = root + "/elsewhere/chosen.txt";
    Support_SetOpenFileDialogHook([](const char* filter, const char* pattern, std::string* chosen) {
        EXPECT_STREQ(filter, "All Files (*.*)");
        EXPECT_STREQ(pattern, "*.*");
        *chosen = s_pick;
        return true;
    });
    std::string path;
    // Resolving before the pick proves the path is refused at first, so the later success can come
    // only from picking it.
    LoadSave_ResolveReadName(&path, s_pick.c_str());
    EXPECT_EQ(path, "");
    EXPECT_EQ(Support_PickFile(), s_pick);
    LoadSave_ResolveReadName(&path, s_pick.c_str());
    EXPECT_EQ(path, s_pick);
    g_ErrorSettings.headless = true;
    EXPECT_EQ(Support_PickFile(), "");
}

TEST_F(PlatformFilesTest, TemporaryFolderSources) {
    const char* names[] = {"TMPDIR", "temp", "tmp"};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        // Copied at once, since later setenv and unsetenv calls may invalidate the pointer from
        // getenv; had[] keeps an unset variable apart from an empty one.
        saved[i] = v ? v : "";
        unsetenv(names[i]);
    }
    EXPECT_EQ(Support_InitTempDirectory(), "/tmp");
    // Variables are added from weakest to strongest while the earlier ones stay set, so each new
    // answer proves precedence: TMPDIR over temp, temp over tmp, tmp over /tmp.
    setenv("tmp", "/t/tmp", 1);
    EXPECT_EQ(Support_InitTempDirectory(), "/t/tmp");
    setenv("temp", "/t/temp", 1);
    EXPECT_EQ(Support_InitTempDirectory(), "/t/temp");
    setenv("TMPDIR", "/t/dir", 1);
    EXPECT_EQ(Support_InitTempDirectory(), "/t/dir");
    EXPECT_EQ(Support_GetTempDirectory(), "/t/dir");
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

TEST_F(PlatformFilesTest, WindowsKeysYieldToTheCommandLine) {
    struct Case {
        const char* ini;
        bool fromCommandLine;
        int method, margin;
        bool sync;
    };
    // Method 2 is kept but 3 gives 0; margin -5 becomes 0; sync 3 counts as true.
    const Case cases[] = {
        {"[Windows]\nVertexBufferMethod=2\nSleepMargin=-5\nAlternateSyncMethod=3\n", false, 2, 0, true},
        {"[Windows]\nVertexBufferMethod=3\nSleepMargin=4\nAlternateSyncMethod=0\n", false, 0, 4, false},
        {"[Windows]\nVertexBufferMethod=1\nSleepMargin=1\nAlternateSyncMethod=1\n", true, 0, 7, false},
        {"[Other]\nSleepMargin=1\n", false, 0, 7, false},
    };
    for (const Case& c : cases) {
        RunOptions_Reset();
        // No case sets 7 in its text, so reading 7 afterwards means the margin was left alone.
        Timing_SetSleepMargin(7);
        g_RunOptions.vertexBufferFromCommandLine = c.fromCommandLine;
        g_RunOptions.alternateSyncFromCommandLine = c.fromCommandLine;
        g_RunOptions.sleepMarginFromCommandLine = c.fromCommandLine;
        IniFile ini;
        ini.OpenFromString(c.ini);
        Options_ReadWindowsIni(&ini);
        EXPECT_EQ(g_RunOptions.vertexBufferMethod, c.method) << c.ini;
        EXPECT_EQ(Timing_GetSleepMargin(), c.margin) << c.ini;
        EXPECT_EQ(g_RunOptions.alternateSync, c.sync) << c.ini;
    }
    Options_ReadWindowsIni(nullptr);
}

}  // namespace
