// The unmodified game run headless by both runner programs to its end (the playing room's
// creation code ends a headless run through the process exit): the run ends with code 0, and in
// the sanitizer build the leak check at exit finds nothing, so that a leak report means a leak.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(GameCleanExit, AHeadlessRunOfTheGameEndsWithNothingLeft) {
    const fs::path build = fs::read_symlink("/proc/self/exe").parent_path();
    const std::string dir = ::testing::TempDir() + "game_clean_exit_" + std::to_string(getpid()) + "/";
    fs::create_directories(dir);
    struct Case {
        const char* program;
        const char* game;
    };
    for (const Case& c : {Case{"runner", "data.win"}, Case{"runner-bytecode", "data-bytecode.win"}}) {
        SCOPED_TRACE(c.program);
        if (!fs::exists(build / c.program)) GTEST_SKIP() << c.program << " is not built";
        const std::string out = dir + "out.txt";
        const std::string command = "cd " + dir + " && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_DATA_HOME=" +
                                    dir + " ASAN_OPTIONS=detect_leaks=1 " + (build / c.program).string() + " -game " +
                                    (build / c.game).string() + " -headless -noaudio > " + out + " 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(out);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.substr(0, 4000);
        EXPECT_EQ(text.find("LeakSanitizer"), std::string::npos) << text.substr(0, 8000);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
