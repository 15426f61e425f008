// runner-bytecode with a game whose header asks for full screen: on a bare X server of the test's
// own (no window manager) the game is in full screen from its first step, goes back to the header's
// window size, and comes back to it again after a full screen asked for together with a size; none
// of the mode changes moves the user's pointer. Under a window manager it starts in full screen too.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

// Last: it brings the X headers.
#include "support/x_window_run.h"

namespace {

namespace fs = std::filesystem;
using namespace gamedata::zasm;

constexpr char kTitle[] = "fullscreen_header_probe";
constexpr int32_t kHeaderWidth = 320, kHeaderHeight = 240;
constexpr int32_t kScreenWidth = 1280, kScreenHeight = 800;
constexpr uint32_t kHeaderFullscreen = 0x1;
constexpr uint32_t kRoomRed = 0x0000FF;  // 0xBBGGRR
// Where the test leaves the pointer: inside the window in both modes, away from its top-left.
constexpr int kPointerX = 640, kPointerY = 400;
// Steps a mode change is given before the game reports: well after its display reset.
constexpr int32_t kSettle = 30;

// One stage of the game: on the sign `sign` it makes its change, kSettle steps later it prints
// "<label> <window_get_fullscreen> <window w h>" and writes "<label>.txt".
struct Stage {
    const char* label;
    const char* sign;
    Code change;
};

Code Report(const char* label) {
    Code line = Str(label);
    for (const Code& v : {Call("window_get_fullscreen"), Call("window_get_width"), Call("window_get_height")})
        line = Add(Add(line, Str(" ")), Call("string", {v}));
    return Do(Call("show_debug_message", {line})) + TouchFile(std::string(label) + ".txt");
}

const std::vector<Stage>& Stages() {
    static const std::vector<Stage> stages = {
        {"windowed", "go_windowed.txt", Do(Call("window_set_fullscreen", {Num(0)}))},
        // Full screen and a size in one step: the size goes to the full-screen reset, not to the
        // window that comes back after it.
        {"full", "go_full.txt",
         Do(Call("window_set_fullscreen", {Num(1)})) + Do(Call("window_set_size", {Num(300), Num(200)}))},
        {"back", "go_back.txt", Do(Call("window_set_fullscreen", {Num(0)}))},
    };
    return stages;
}

// Prints "first <fullscreen>" on step 1 and reports as "start" on step 5; then each stage in turn
// (self.at: the step its sign was seen, 0 while waiting). Ends after the last report (3 when a sign
// never comes).
std::string FullscreenHeaderGame() {
    Code step = Inc("self.steps", 1) +
                If(Cmp(Get("self.steps"), "eq", Num(1)),
                   Do(Call("show_debug_message",
                           {Add(Str("first "), Call("string", {Call("window_get_fullscreen")}))}))) +
                If(Cmp(Get("self.steps"), "eq", Num(5)), Report("start"));
    for (size_t i = 0; i < Stages().size(); ++i) {
        const Stage& s = Stages()[i];
        const Code waiting = And(Cmp(Get("self.stage"), "eq", Num(double(i))), Cmp(Get("self.at"), "eq", Num(0)));
        const Code due = And(Cmp(Get("self.stage"), "eq", Num(double(i))),
                             Cmp(Get("self.steps"), "eq", Add(Get("self.at"), Num(kSettle))));
        const Code signalled = And(waiting, Truth(Call("file_exists", {Str(s.sign)})));
        step += If(signalled, s.change + Put("self.at", Get("self.steps")));
        step += If(due, Report(s.label) + Put("self.at", Num(0)) + Inc("self.stage", 1));
    }
    step += If(Cmp(Get("self.stage"), "eq", Num(double(Stages().size()))), Do(Call("game_end", {Num(0)})));
    step += If(Cmp(Get("self.steps"), "gt", Num(3000)), Do(Call("game_end", {Num(3)})));
    return ".code create\n" + Put("self.steps", Num(0)) + Put("self.stage", Num(0)) + Put("self.at", Num(0)) +
           ".code step\n" + step;
}

// A red room of the header's size.
bytecode::GameParts FullscreenHeaderParts() {
    bytecode::GameParts parts = OneRoomGameParts(
        [](datafile::Writer& w) {
            datafile::RoomRecord room = NamedRoom("rm_full");
            room.width = kHeaderWidth;
            room.height = kHeaderHeight;
            room.backgroundColour = kRoomRed;
            WriteOneObjectWorld(w, "obj_full", {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}}, room);
        },
        60);
    auto header = parts.header;
    parts.header = [header](datafile::Gen8Info& h) {
        header(h);
        h.windowWidth = kHeaderWidth;
        h.windowHeight = kHeaderHeight;
        h.displayName = kTitle;
        h.optionFlags |= kHeaderFullscreen;
    };
    return parts;
}

struct Pointer {
    int x = -1, y = -1;
};

Pointer PointerOn(Display* x) {
    Pointer p;
    Window under = 0, child = 0;
    int inX = 0, inY = 0;
    unsigned int mask = 0;
    XQueryPointer(x, DefaultRootWindow(x), &under, &child, &p.x, &p.y, &inX, &inY, &mask);
    return p;
}

TEST(FullscreenWindow, AHeaderFullScreenGameStartsInItAndModeChangesKeepTheWindowedSizeAndThePointer) {
    const ScratchFolder dir("fullscreen_header");
    const fs::path game = dir / "game.win", data = dir / "data", out = dir / "out.txt";
    ASSERT_TRUE(AssembleGameFile(FullscreenHeaderGame(), FullscreenHeaderParts(), game));
    fs::create_directories(data);
    const BareXServer server(kScreenWidth, kScreenHeight);
    if (server.Name().empty()) GTEST_SKIP() << "no virtual X server (Xvfb) could start";
    Display* x = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(x, nullptr);
    XSetErrorHandler(IgnoreXError);

    int status = -1;
    std::thread run([&] { status = std::system(WindowedRun(game, data, out, server.Name()).c_str()); });
    // The pointer after each stage, where the user left it before the stage.
    std::vector<Pointer> pointers;
    uint32_t corners[2] = {};
    fs::path saveArea;
    if (WaitFor([&] { return !(saveArea = SavedFileUnder(data, "start.txt")).empty(); })) {
        corners[0] = ShownPixel(x, DefaultRootWindow(x), 0, 0);
        corners[1] = ShownPixel(x, DefaultRootWindow(x), kScreenWidth - 1, kScreenHeight - 1);
        XWarpPointer(x, 0, DefaultRootWindow(x), 0, 0, 0, 0, kPointerX, kPointerY);
        XSync(x, False);
        for (const Stage& s : Stages()) {
            std::ofstream(saveArea.parent_path() / s.sign) << s.sign;
            if (!WaitFor([&] { return fs::exists(saveArea.parent_path() / (std::string(s.label) + ".txt")); })) break;
            pointers.push_back(PointerOn(x));
        }
    }
    run.join();
    XCloseDisplay(x);

    const std::string output = ReadText(out);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    ASSERT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_EQ(LinesStartingWith(output, "first"), std::vector<std::string>{"first 1"}) << output;
    EXPECT_EQ(LinesStartingWith(output, "start"), std::vector<std::string>{"start 1 1280 800"}) << output;
    // The game's picture covers the screen.
    EXPECT_EQ(corners[0], 0xFF0000u);
    EXPECT_EQ(corners[1], 0xFF0000u);
    // Back in a window the game has its header's size, also after the size asked with full screen.
    EXPECT_EQ(LinesStartingWith(output, "windowed"), std::vector<std::string>{"windowed 0 320 240"}) << output;
    EXPECT_EQ(LinesStartingWith(output, "full"), std::vector<std::string>{"full 1 1280 800"}) << output;
    EXPECT_EQ(LinesStartingWith(output, "back"), std::vector<std::string>{"back 0 320 240"}) << output;
    EXPECT_EQ(output.find("Trying to reset display"), std::string::npos) << output;
    ASSERT_EQ(pointers.size(), Stages().size()) << output;
    for (size_t i = 0; i < pointers.size(); ++i) {
        SCOPED_TRACE(Stages()[i].label);
        EXPECT_EQ(pointers[i].x, kPointerX);
        EXPECT_EQ(pointers[i].y, kPointerY);
    }
}

// Prints "first <window_get_fullscreen>" on step 1; once the window has the screen's size (or after
// 600 steps) prints "start <fullscreen> <window w h>" and ends.
std::string StartGame() {
    const Code covers = And(Cmp(Call("window_get_width"), "eq", Call("display_get_width")),
                            Cmp(Call("window_get_height"), "eq", Call("display_get_height")));
    const Code step =
        Inc("self.steps", 1) +
        If(Cmp(Get("self.steps"), "eq", Num(1)),
           Do(Call("show_debug_message", {Add(Str("first "), Call("string", {Call("window_get_fullscreen")}))}))) +
        If(Or(covers, Cmp(Get("self.steps"), "gt", Num(600))), Report("start") + Do(Call("game_end", {Num(0)})));
    return ".code create\n" + Put("self.steps", Num(0)) + ".code step\n" + step;
}

TEST(FullscreenWindow, UnderAWindowManagerAHeaderFullScreenGameStartsInIt) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    const std::string screen = std::to_string(DisplayWidth(x, DefaultScreen(x))) + " " +
                               std::to_string(DisplayHeight(x, DefaultScreen(x)));
    XCloseDisplay(x);
    const ScratchFolder dir("fullscreen_header_wm");
    const fs::path game = dir / "game.win", data = dir / "data", out = dir / "out.txt";
    ASSERT_TRUE(AssembleGameFile(StartGame(), FullscreenHeaderParts(), game));
    fs::create_directories(data);
    const int status = std::system(WindowedRun(game, data, out).c_str());
    const std::string output = ReadText(out);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    ASSERT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_EQ(LinesStartingWith(output, "first"), std::vector<std::string>{"first 1"}) << output;
    EXPECT_EQ(LinesStartingWith(output, "start"), std::vector<std::string>{"start 1 " + screen}) << output;
    EXPECT_EQ(output.find("Trying to reset display"), std::string::npos) << output;
}

}  // namespace
