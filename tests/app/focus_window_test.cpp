// runner-bytecode in a window (an X server with a window manager: run under xvfb-run) losing the
// focus to a second runner window: the step after the loss answers 1 to os_is_paused, the next
// one 0 again, and the debug console tells both turns.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

namespace fs = std::filesystem;
using namespace gamedata::zasm;

enum FocusCode : int32_t { kFocusCreate, kFocusStep };

bytecode::GameParts FocusGameParts() {
    return OneRoomGameParts(
        [](datafile::Writer& w) {
            WriteOneObjectWorld(w, "obj_focus", {{EVENT_CREATE, 0, kFocusCreate}, {EVENT_STEP, 0, kFocusStep}},
                                NamedRoom("rm_focus"));
        },
        60);
}

// The watched game: writes "ready.txt" once its window is up, prints "paused <step>" for each step
// os_is_paused answers 1 and "after <answer>" for the step after, and ends (0) one step after
// that; with no pause in 20 seconds it ends with 3.
std::string WatchedGame() {
    const Code create = Put("self.steps", Num(0)) + Put("self.seen", Num(0)) +
                        Put("self.f", Call("file_text_open_write", {Str("ready.txt")})) +
                        Do(Call("file_text_close", {Get("self.f")}));
    const Code print = Do(Call("show_debug_message", {Add(Str("paused "), Call("string", {Get("self.steps")}))}));
    const Code step =
        Inc("self.steps", 1) +
        If(Cmp(Get("self.seen"), "eq", Num(1)),
           Do(Call("show_debug_message", {Add(Str("after "), Call("string", {Call("os_is_paused")}))})) +
               Do(Call("game_end", {Num(0)}))) +
        If(Truth(Call("os_is_paused")), print + Put("self.seen", Num(1))) +
        If(Cmp(Get("self.steps"), "gt", Num(1200)), Do(Call("game_end", {Num(3)})));
    return ".code create\n" + create + ".code step\n" + step;
}

// The window that takes the focus: shown for a second and a half.
std::string FocusTaker() {
    const Code step = Inc("self.steps", 1) + If(Cmp(Get("self.steps"), "gt", Num(90)), Do(Call("game_end", {Num(0)})));
    return ".code create\n" + Put("self.steps", Num(0)) + ".code step\n" + step;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool FileUnder(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == name) return true;
    return false;
}

// The command of a windowed run on the X server; the output and exit status go to `out`.
std::string WindowedRun(const fs::path& game, const fs::path& dataHome, const fs::path& out, const std::string& extra) {
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode";
    return "ASAN_OPTIONS=detect_leaks=0 XDG_DATA_HOME=" + dataHome.string() + " SDL_VIDEODRIVER=x11 timeout 60 " +
           exe.string() + " -game " + game.string() + extra + " > " + out.string() + " 2>&1";
}

TEST(FocusWindow, LosingTheFocusIsThePauseEventOfTheNextStep) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    const ScratchFolder dir("focus_window");
    const fs::path watched = dir / "watched.win", taker = dir / "taker.win";
    ASSERT_TRUE(AssembleGameFile(WatchedGame(), FocusGameParts(), watched));
    ASSERT_TRUE(AssembleGameFile(FocusTaker(), FocusGameParts(), taker));
    const fs::path data = dir / "data", log = dir / "debug.txt";
    fs::create_directories(data);

    int watchedStatus = -1;
    std::thread watchedRun([&] {
        watchedStatus = std::system(WindowedRun(watched, data, dir / "watched.txt", " -debugoutput " + log.string()).c_str());
    });
    // The second window opens once the first is up, and takes the focus from it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!FileUnder(data, "ready.txt") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int takerStatus = std::system(WindowedRun(taker, dir / "data_taker", dir / "taker.txt", "").c_str());
    watchedRun.join();

    const std::string output = ReadText(dir / "watched.txt");
    EXPECT_EQ(WIFEXITED(takerStatus) ? WEXITSTATUS(takerStatus) : -1, 0) << ReadText(dir / "taker.txt");
    ASSERT_TRUE(WIFEXITED(watchedStatus)) << output;
    EXPECT_EQ(WEXITSTATUS(watchedStatus), 0) << output;
    EXPECT_EQ(LinesStartingWith(output, "paused ").size(), 1u) << output;
    EXPECT_EQ(LinesStartingWith(output, "after "), std::vector<std::string>{"after 0"}) << output;
    const std::string debug = ReadText(log);
    const size_t registered = debug.find("Pause event has been registered for this frame");
    EXPECT_NE(registered, std::string::npos) << debug;
    EXPECT_NE(debug.find("Pause event has been unregistered", registered), std::string::npos) << debug;
}

}  // namespace
