// The desktop dialog provider against a stand-in for the desktop's dialog helper (a script found
// first on PATH that logs its arguments and answers): a login shows both default texts, the
// password hidden, and a prompt reaches the helper escaped for its markup. Without the helper the
// default answers come with a console line naming it, for an asynchronous query as well.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "input/dialog_platform.h"
#include "input/dialogs.h"
#include "runtime/support/console.h"

namespace {

namespace fs = std::filesystem;

class DesktopDialogs : public ::testing::Test {
protected:
    fs::path dir;
    std::string oldPath;

    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("desktop_dialogs_" + std::to_string(getpid()));
        fs::create_directories(dir);
        // Each call's arguments one to a line, then a line "--"; a hidden entry answers "typed
        // secret", another "typed name"; a default text "cancel" cancels.
        const fs::path helper = dir / "zenity";
        std::ofstream(helper) << "#!/bin/sh\n"
                                 "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" << (dir / "log").string() << "\"; done\n"
                                 "echo -- >> \"" << (dir / "log").string() << "\"\n"
                                 "for a in \"$@\"; do [ \"$a\" = --entry-text=cancel ] && exit 1; done\n"
                                 "for a in \"$@\"; do [ \"$a\" = --hide-text ] && { echo 'typed secret'; exit 0; }; done\n"
                                 "echo 'typed name'\n";
        fs::permissions(helper, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
        setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        fs::remove_all(dir);
    }
    std::string Log() {
        std::ifstream in(dir / "log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(DesktopDialogs, ALoginShowsBothDefaultTextsAndAnswersWhatWasTyped) {
    IDialogProvider* dialogs = PlatformDialogs_Provider();
    std::string user, password;
    ASSERT_TRUE(dialogs->Login("player <one>", "pa&ss", &user, &password));
    EXPECT_EQ(user, "typed name");
    EXPECT_EQ(password, "typed secret");
    EXPECT_EQ(Log(),
              "--entry\n--title=Login\n--text=Username\n--entry-text=player <one>\n--\n"
              "--entry\n--title=Login\n--text=Password\n--hide-text\n--entry-text=pa&ss\n--\n");
    // Cancelling the first entry cancels the login without asking for the password.
    fs::remove(dir / "log");
    EXPECT_FALSE(dialogs->Login("cancel", "x", &user, &password));
    EXPECT_EQ(Log(), "--entry\n--title=Login\n--text=Username\n--entry-text=cancel\n--\n");
}

TEST_F(DesktopDialogs, APromptReachesTheHelperEscapedForMarkup) {
    std::string answer;
    ASSERT_TRUE(PlatformDialogs_Provider()->Input("Name <b>", "<b>Score</b> & \"rank\" 'x'", "def", &answer));
    EXPECT_EQ(answer, "typed name");
    EXPECT_EQ(Log(), "--entry\n--title=Name <b>\n--text=&lt;b&gt;Score&lt;/b&gt; &amp; &quot;rank&quot; &apos;x&apos;\n"
                     "--entry-text=def\n--\n");
}

std::string g_console;

TEST_F(DesktopDialogs, WithoutTheHelperTheDefaultAnswersNameIt) {
    const fs::path noPrograms = dir / "no_programs";
    fs::create_directories(noPrograms);
    setenv("PATH", noPrograms.c_str(), 1);
    g_console.clear();
    Console_SetDebuggerHook([](const char* text) { g_console += text; });
    IDialogProvider* dialogs = PlatformDialogs_Provider();
    std::string answer, chosen;
    EXPECT_TRUE(dialogs->Input("Name", "Who?", "Anna", &answer));
    EXPECT_EQ(answer, "Anna");
    EXPECT_FALSE(dialogs->PickFile(false, "All|*", "", "", "Open", &chosen));
    // An asynchronous query too: answered at once, its event in the next pump.
    Dialog_Init();
    Dialog_SetProvider(dialogs);
    DialogHooks hooks;
    hooks.raiseEvent = [](int32_t, int32_t) { g_console += "event\n"; };
    Dialog_SetHooks(hooks);
    DialogAsync_InputQuery("Name", "Again?", "Bo");
    Dialog_Pump();
    EXPECT_EQ(Dialog_PendingCount(), 0);
    Dialog_Shutdown();
    Console_SetDebuggerHook(nullptr);
    EXPECT_EQ(g_console, "Name: input \"Who?\" answered \"Anna\" (zenity, the dialog helper, is not installed)\n"
                         "open file picker \"Open\" cancelled (zenity, the dialog helper, is not installed)\n"
                         "Name: input \"Again?\" answered \"Bo\" (zenity, the dialog helper, is not installed)\n"
                         "event\n");
}

}  // namespace
