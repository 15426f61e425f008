// runner-bytecode in a window (an X server with a window manager: run under xvfb-run) whose game
// asks for another window size: the window has it from the next step on and keeps its place while
// the display reset counts down, and the reset still comes and leaves the back buffer (a screenshot)
// at that size; a window given a place with its size keeps that place through the reset. A window the user resizes from outside gets the same reset, its picture letterboxed
// when the game keeps its aspect ratio; and on a screen without a window manager, a game back from
// full screen reads its window's real size.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <chrono>
#include <map>
#include <sstream>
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

constexpr int32_t kStartWidth = 320, kStartHeight = 240;
// Steps from the request to the screenshot: well after the reset, which comes ten steps on.
constexpr int32_t kShotDelay = 25;
// Steps after the request on which the reset cannot have come yet.
constexpr int32_t kCountdownSteps = 9;

struct SizeRequest {
    const char* name;
    int32_t step;
    int32_t width, height;
    bool placed;  // asked for with a place (window_set_rectangle), which the reset keeps
    int32_t x, y;
};
// A smaller window first, then a larger one than the game started with, then a size and a place.
const SizeRequest kRequests[] = {
    {"smaller", 2, 200, 150, false, 0, 0},
    {"larger", 32, 480, 360, false, 0, 0},
    {"rectangle", 62, 400, 300, true, 100, 50},
};

Code AskFor(const SizeRequest& r) {
    if (!r.placed) return Do(Call("window_set_size", {Num(r.width), Num(r.height)}));
    return Do(Call("window_set_rectangle", {Num(r.x), Num(r.y), Num(r.width), Num(r.height)}));
}

std::string SizeText(const Code& value) { return Call("string", {value}); }

// Each step prints "@<step> <window width> <height> <display width> <height> <window x> <y>";
// on a request's step (after printing) it asks for the size (or the size and place), and kShotDelay
// steps later saves the screen as "size_<step>.png". The game ends after the last screenshot.
std::string SizeGame() {
    Code line = Add(Str("@"), SizeText(Get("self.steps")));
    for (const char* fn : {"window_get_width", "window_get_height", "display_get_gui_width", "display_get_gui_height",
                           "window_get_x", "window_get_y"})
        line = Add(Add(line, Str(" ")), SizeText(Call(fn)));
    Code step = Inc("self.steps", 1) + Do(Call("show_debug_message", {line}));
    int32_t last = 0;
    for (const SizeRequest& r : kRequests) {
        step += If(Cmp(Get("self.steps"), "eq", Num(r.step)), AskFor(r));
        step += If(Cmp(Get("self.steps"), "eq", Num(r.step + kShotDelay)),
                   Do(Call("screen_save", {Str("size_" + std::to_string(r.step) + ".png")})));
        last = r.step + kShotDelay;
    }
    step += If(Cmp(Get("self.steps"), "eq", Num(last)), Do(Call("game_end", {Num(0)})));
    return ".code create\n" + Put("self.steps", Num(0)) + ".code step\n" + step;
}

bytecode::GameParts SizeGameParts() {
    return WindowedOneObjectGameParts("obj_sizer", "rm_size", {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}}, kStartWidth, kStartHeight);
}

struct StepFacts {
    int32_t width = 0, height = 0, displayWidth = 0, displayHeight = 0, x = 0, y = 0;
};

std::map<int32_t, StepFacts> ReadSteps(const std::string& output) {
    std::map<int32_t, StepFacts> steps;
    for (const std::string& line : LinesStartingWith(output, "@")) {
        std::istringstream in(line.substr(1));
        int32_t step = 0;
        StepFacts f;
        if (in >> step >> f.width >> f.height >> f.displayWidth >> f.displayHeight >> f.x >> f.y) steps[step] = f;
    }
    return steps;
}

// The width and height in a PNG file's header; 0 x 0 when it cannot be read.
std::pair<uint32_t, uint32_t> PngSize(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 24) return {0, 0};
    auto big = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    return {big(16), big(20)};
}

TEST(WindowSizeWindow, ASizeAskedForShowsOnTheNextStepAndTheResetStillComes) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    const ScratchFolder dir("window_size");
    const fs::path game = dir / "game.win", data = dir / "data", out = dir / "out.txt";
    ASSERT_TRUE(AssembleGameFile(SizeGame(), SizeGameParts(), game));
    fs::create_directories(data);
    const int status = std::system(WindowedRun(game, data, out).c_str());
    const std::string output = ReadText(out);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    ASSERT_EQ(WEXITSTATUS(status), 0) << output;
    const std::map<int32_t, StepFacts> steps = ReadSteps(output);

    int32_t oldWidth = kStartWidth, oldHeight = kStartHeight;
    for (const SizeRequest& r : kRequests) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(steps.count(r.step) && steps.count(r.step + kShotDelay)) << output;
        const StepFacts& asked = steps.at(r.step);
        EXPECT_EQ(asked.width, oldWidth);
        EXPECT_EQ(asked.height, oldHeight);
        for (int32_t s = r.step + 1; s <= r.step + kCountdownSteps; ++s) {
            SCOPED_TRACE("step " + std::to_string(s));
            ASSERT_TRUE(steps.count(s)) << output;
            const StepFacts& f = steps.at(s);
            EXPECT_EQ(f.width, r.width);
            EXPECT_EQ(f.height, r.height);
            // Until the reset the display is what both the window and the old back buffer hold.
            EXPECT_EQ(f.displayWidth, std::min(r.width, oldWidth));
            EXPECT_EQ(f.displayHeight, std::min(r.height, oldHeight));
            // The window keeps its top-left corner while the reset counts down (a placed one has
            // the place asked for once the window manager has moved it).
            if (!r.placed) {
                EXPECT_EQ(f.x, asked.x);
                EXPECT_EQ(f.y, asked.y);
            }
        }
        const StepFacts& after = steps.at(r.step + kShotDelay);
        EXPECT_EQ(after.width, r.width);
        EXPECT_EQ(after.height, r.height);
        // The reset centres a window resized alone, but not one given its place with its size.
        if (r.placed) {
            EXPECT_EQ(after.x, r.x);
            EXPECT_EQ(after.y, r.y);
        }
        EXPECT_EQ(after.displayWidth, r.width);
        EXPECT_EQ(after.displayHeight, r.height);
        const fs::path shot = SavedFileUnder(data, "size_" + std::to_string(r.step) + ".png");
        ASSERT_FALSE(shot.empty()) << "no screenshot\n" << output;
        EXPECT_EQ(PngSize(shot), std::make_pair(uint32_t(r.width), uint32_t(r.height)));
        oldWidth = r.width;
        oldHeight = r.height;
    }
}

// ----- a resize from outside, and full screen on a bare screen -----

std::string Spaced(std::initializer_list<Code> values) {
    Code line = Str("");
    for (const Code& v : values) line = Add(Add(line, Str(" ")), SizeText(v));
    return line;
}

constexpr char kResizeTitle[] = "user_resize_probe";
constexpr int32_t kResizeStart = 128, kResizedWidth = 256, kResizedHeight = 192;
constexpr uint32_t kRoomRed = 0x0000FF;  // 0xBBGGRR
// Steps the window is seen at its new size before the game reports: well after the reset.
constexpr int32_t kSettleSteps = 30;

// Writes "ready.txt" once its window is up. When the window has been 256 x 192 for kSettleSteps
// steps it prints "facts <window w h> <draw rectangle l t r b> <mouse_x mouse_y>", saves the screen
// as "user.png" and writes "shown.txt"; it ends when "done.txt" appears (3 when none comes).
std::string UserResizeGame() {
    const Code create = Put("self.steps", Num(0)) + Put("self.seen", Num(0));
    const Code resized = And(Cmp(Call("window_get_width"), "eq", Num(kResizedWidth)),
                             Cmp(Call("window_get_height"), "eq", Num(kResizedHeight)));
    const Code facts = Spaced({Call("window_get_width"), Call("window_get_height"), At("self.r", Num(0)),
                               At("self.r", Num(1)), At("self.r", Num(2)), At("self.r", Num(3)), Get("self.@mouse_x"),
                               Get("self.@mouse_y")});
    const Code report = Put("self.r", Call("application_get_position")) +
                        Do(Call("show_debug_message", {Add(Str("facts"), facts)})) +
                        Do(Call("screen_save", {Str("user.png")})) + TouchFile("shown.txt");
    const Code step = Inc("self.steps", 1) + If(Cmp(Get("self.steps"), "eq", Num(5)), TouchFile("ready.txt")) +
                      If(resized, Inc("self.seen", 1)) + If(Cmp(Get("self.seen"), "eq", Num(kSettleSteps)), report) +
                      If(Truth(Call("file_exists", {Str("done.txt")})), Do(Call("game_end", {Num(0)}))) +
                      If(Cmp(Get("self.steps"), "gt", Num(3000)), Do(Call("game_end", {Num(3)})));
    return ".code create\n" + create + ".code step\n" + step;
}

bytecode::GameParts UserResizeGameParts() {
    bytecode::GameParts parts = OneRoomGameParts([](datafile::Writer& w) {
        datafile::RoomRecord room = NamedRoom("rm_resize");
        room.width = room.height = kResizeStart;
        room.speed = 60;
        room.backgroundColour = kRoomRed;
        WriteOneObjectWorld(w, "obj_resize", {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}}, room);
    });
    auto header = parts.header;
    parts.header = [header](datafile::Gen8Info& h) {
        header(h);
        h.windowWidth = h.windowHeight = kResizeStart;
        h.optionFlags |= 0x40 | 0x10;  // resizable, keep aspect ratio
        h.displayName = kResizeTitle;
    };
    return parts;
}

TEST(WindowSizeWindow, AUsersResizeResetsTheDisplayAndKeepAspectLetterboxesTheNewSize) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    XSetErrorHandler(IgnoreXError);
    const ScratchFolder dir("user_resize");
    const fs::path game = dir / "game.win", data = dir / "data", out = dir / "out.txt";
    ASSERT_TRUE(AssembleGameFile(UserResizeGame(), UserResizeGameParts(), game));
    fs::create_directories(data);

    int status = -1;
    std::thread run([&] { status = std::system(WindowedRun(game, data, out).c_str()); });
    fs::path saveArea;
    Window window = 0;
    if (WaitFor([&] { return !(saveArea = SavedFileUnder(data, "ready.txt")).empty(); }))
        WaitFor([&] { return (window = WindowNamed(x, DefaultRootWindow(x), kResizeTitle)) != 0; });
    if (window) {
        // As a user dragging the window's frame: the window manager gives it the new size. The
        // pointer then rests over the left bar of the letterboxed picture.
        XResizeWindow(x, window, kResizedWidth, kResizedHeight);
        XWarpPointer(x, 0, window, 0, 0, 0, 0, 40, 96);
        XFlush(x);
    }
    uint32_t bar = 0, middle = 0;
    if (window && WaitFor([&] { return !SavedFileUnder(data, "shown.txt").empty(); })) {
        bar = ShownPixel(x, window, 8, 96);
        middle = ShownPixel(x, window, kResizedWidth / 2, 96);
    }
    if (!saveArea.empty()) std::ofstream(saveArea.parent_path() / "done.txt") << "done";
    run.join();
    XCloseDisplay(x);

    const std::string output = ReadText(out);
    ASSERT_NE(window, Window(0)) << "the game's window was not found\n" << output;
    ASSERT_TRUE(WIFEXITED(status)) << output;
    ASSERT_EQ(WEXITSTATUS(status), 0) << output;
    // The reset gave the display the window's new size: the draw rectangle is the letterboxed
    // square in its middle, and the mouse over the left bar maps into the room's left edge.
    EXPECT_EQ(LinesStartingWith(output, "facts"), std::vector<std::string>{"facts 256 192 32 0 224 192 5 64"}) << output;
    // The screenshot is the picture in the new back buffer: the draw rectangle's square.
    const fs::path shot = SavedFileUnder(data, "user.png");
    ASSERT_FALSE(shot.empty()) << output;
    EXPECT_EQ(PngSize(shot), std::make_pair(uint32_t(kResizedHeight), uint32_t(kResizedHeight)));
    // On the screen the picture is letterboxed, not the old frame stretched over the window.
    EXPECT_EQ(middle, 0xFF0000u);
    EXPECT_NE(bar, 0xFF0000u);
    // The reset's console text is a line of its own.
    const std::vector<std::string> resets = LinesStartingWith(output, "Resizing swap chain...");
    EXPECT_FALSE(resets.empty()) << output;
    for (const std::string& line : resets)
        EXPECT_TRUE(line == "Resizing swap chain..." || line == "Resizing swap chain...Resizing window...") << line;
}

constexpr char kBareTitle[] = "bare_fullscreen_probe";
constexpr int32_t kBareStart = 128;
constexpr int32_t kBareWidth = 1280, kBareHeight = 800;

// Goes full screen on step 5; on step 30 prints "full <window w h>", saves the screen as "full.png"
// and writes "full.txt"; once "go.txt" appears it goes back, and 60 steps later prints "back
// <window w h>", saves the screen as "back.png" and ends (3 when no "go.txt" comes).
std::string FullscreenRoundTripGame() {
    const Code size = Spaced({Call("window_get_width"), Call("window_get_height")});
    const Code goBack = And(Cmp(Get("self.back"), "eq", Num(0)), Truth(Call("file_exists", {Str("go.txt")})));
    const Code step =
        Inc("self.steps", 1) + If(Cmp(Get("self.steps"), "eq", Num(5)), Do(Call("window_set_fullscreen", {Num(1)}))) +
        If(Cmp(Get("self.steps"), "eq", Num(30)),
           Do(Call("show_debug_message", {Add(Str("full"), size)})) + Do(Call("screen_save", {Str("full.png")})) +
               TouchFile("full.txt")) +
        If(goBack, Do(Call("window_set_fullscreen", {Num(0)})) + Put("self.back", Get("self.steps"))) +
        If(And(Cmp(Get("self.back"), "gt", Num(0)), Cmp(Get("self.steps"), "eq", Add(Get("self.back"), Num(60)))),
           Do(Call("show_debug_message", {Add(Str("back"), size)})) + Do(Call("screen_save", {Str("back.png")})) +
               Do(Call("game_end", {Num(0)}))) +
        If(Cmp(Get("self.steps"), "gt", Num(3000)), Do(Call("game_end", {Num(3)})));
    return ".code create\n" + Put("self.steps", Num(0)) + Put("self.back", Num(0)) + ".code step\n" + step;
}

bytecode::GameParts BareGameParts() {
    bytecode::GameParts parts = OneRoomGameParts([](datafile::Writer& w) {
        datafile::RoomRecord room = NamedRoom("rm_bare");
        room.width = room.height = kBareStart;
        room.speed = 60;
        room.backgroundColour = kRoomRed;
        WriteOneObjectWorld(w, "obj_bare", {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}}, room);
    });
    auto header = parts.header;
    parts.header = [header](datafile::Gen8Info& h) {
        header(h);
        h.windowWidth = h.windowHeight = kBareStart;
        h.displayName = kBareTitle;
    };
    return parts;
}

struct ShownGeometry {
    int x = -1, y = -1;
    int width = 0, height = 0;
};

ShownGeometry GeometryOf(Display* x, Window window) {
    ShownGeometry g;
    XWindowAttributes attributes{};
    Window child = 0;
    if (!XGetWindowAttributes(x, window, &attributes) ||
        !XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &g.x, &g.y, &child))
        return ShownGeometry{};
    g.width = attributes.width;
    g.height = attributes.height;
    return g;
}

// Without a window manager nobody carries out the full-screen state the runner asks for: the runner
// gives its window the screen's size and place itself, and back in a window its old size.
TEST(WindowSizeWindow, OnABareScreenTheWindowCoversTheScreenInFullScreenAndReadsItsRealSizeBack) {
    const ScratchFolder dir("bare_fullscreen");
    const fs::path game = dir / "game.win", data = dir / "data", out = dir / "out.txt";
    ASSERT_TRUE(AssembleGameFile(FullscreenRoundTripGame(), BareGameParts(), game));
    fs::create_directories(data);
    const BareXServer server(kBareWidth, kBareHeight);
    if (server.Name().empty()) GTEST_SKIP() << "no virtual X server (Xvfb) could start";
    Display* x = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(x, nullptr);
    XSetErrorHandler(IgnoreXError);

    int status = -1;
    std::thread run([&] { status = std::system(WindowedRun(game, data, out, server.Name()).c_str()); });
    ShownGeometry full;
    uint32_t corners[2] = {};
    fs::path saveArea;
    if (WaitFor([&] { return !(saveArea = SavedFileUnder(data, "full.txt")).empty(); })) {
        if (const Window window = WindowNamed(x, DefaultRootWindow(x), kBareTitle)) full = GeometryOf(x, window);
        corners[0] = ShownPixel(x, DefaultRootWindow(x), 0, 0);
        corners[1] = ShownPixel(x, DefaultRootWindow(x), kBareWidth - 1, kBareHeight - 1);
        std::ofstream(saveArea.parent_path() / "go.txt") << "go";
    }
    run.join();
    XCloseDisplay(x);

    const std::string output = ReadText(out);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    ASSERT_EQ(WEXITSTATUS(status), 0) << output;
    // The window covers the screen, and the game's picture with it.
    EXPECT_EQ(full.x, 0);
    EXPECT_EQ(full.y, 0);
    EXPECT_EQ(full.width, kBareWidth);
    EXPECT_EQ(full.height, kBareHeight);
    EXPECT_EQ(corners[0], 0xFF0000u);
    EXPECT_EQ(corners[1], 0xFF0000u);
    EXPECT_EQ(LinesStartingWith(output, "full"), std::vector<std::string>{"full 1280 800"}) << output;
    const fs::path fullShot = SavedFileUnder(data, "full.png");
    ASSERT_FALSE(fullShot.empty()) << output;
    EXPECT_EQ(PngSize(fullShot), std::make_pair(uint32_t(kBareWidth), uint32_t(kBareHeight)));
    EXPECT_EQ(LinesStartingWith(output, "back"), std::vector<std::string>{"back 128 128"}) << output;
    const fs::path shot = SavedFileUnder(data, "back.png");
    ASSERT_FALSE(shot.empty()) << output;
    EXPECT_EQ(PngSize(shot), std::make_pair(uint32_t(kBareStart), uint32_t(kBareStart)));
}

// ----- sizes of 0 or less given to a room or a view port -----

struct NonPositiveSize {
    const char* name;
    bool views;  // the room shows view 0 (its 64 x 48 area on a 32 x 24 port: the ports drawn at twice their size)
    Code ask;    // made on step 2 of the room's first visit
    std::vector<std::string> fits;  // the screen fitted to the room on each visit
};

// On step 1 of each visit to the room the game prints "fit <visit> <display w h>"; on step 2 of its
// first visit it makes its request, and on step 3 of each visit it asks for a 200 x 150 window (a
// display reset). 30 steps after that it prints "went on <window w h>" and ends.
std::string NonPositiveGame(const NonPositiveSize& c) {
    const Code firstVisit = Cmp(Get("global.visits"), "eq", Num(1));
    const Code fit = Add(Str("fit"), Spaced({Get("global.visits"), Get("self.@browser_width"), Get("self.@browser_height")}));
    const Code step =
        Inc("self.steps", 1) + If(Cmp(Get("self.steps"), "eq", Num(1)), Do(Call("show_debug_message", {fit}))) +
        If(And(firstVisit, Cmp(Get("self.steps"), "eq", Num(2))), c.ask) +
        If(Cmp(Get("self.steps"), "eq", Num(3)), Do(Call("window_set_size", {Num(200), Num(150)}))) +
        If(Cmp(Get("self.steps"), "eq", Num(33)),
           Do(Call("show_debug_message",
                   {Add(Str("went on"), Spaced({Call("window_get_width"), Call("window_get_height")}))})) +
               Do(Call("game_end", {Num(0)})));
    const Code create = Put("self.steps", Num(0)) +
                        If(Not(Truth(Call("variable_global_exists", {Str("visits")}))), Put("global.visits", Num(0))) +
                        Inc("global.visits", 1);
    return ".code create\n" + create + ".code step\n" + step;
}

TEST(WindowSizeWindow, SizesOfZeroOrLessNeverReachTheDeviceAndTheRunGoesOn) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    const NonPositiveSize cases[] = {
        // The room entered again at its new height: the screen fitted to it keeps a pixel.
        {"room height", false, Do(Call("room_set_height", {Num(0), Num(-7)})) + Do(Call("room_goto", {Num(0)})),
         {"fit 1 64 48", "fit 2 64 1"}},
        {"port", true,
         PutAt("self.@view_wport", Num(0), Num(-2147483648.0)) + PutAt("self.@view_hport", Num(0), Num(-2147483648.0)),
         {"fit 1 32 24"}},
    };
    for (const NonPositiveSize& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFolder dir("non_positive");
        const fs::path game = dir / "game.win", data = dir / "data", out = dir / "out.txt";
        bytecode::GameParts parts = OneRoomGameParts(
            [views = c.views](datafile::Writer& w) {
                datafile::RoomRecord room = NamedRoom("rm_sizes");
                room.width = 64;
                room.height = 48;
                room.enableViews = views;
                room.views[0].enabled = views;
                room.views[0].viewWidth = 64;
                room.views[0].viewHeight = 48;
                room.views[0].portWidth = 32;
                room.views[0].portHeight = 24;
                WriteOneObjectWorld(w, "obj_sizes", {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}}, room);
            },
            60);
        auto header = parts.header;
        parts.header = [header](datafile::Gen8Info& h) {
            header(h);
            h.windowWidth = 64;
            h.windowHeight = 48;
        };
        ASSERT_TRUE(AssembleGameFile(NonPositiveGame(c), parts, game));
        fs::create_directories(data);
        const int status = std::system(WindowedRun(game, data, out).c_str());
        const std::string output = ReadText(out);
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(WEXITSTATUS(status), 0) << output;
        EXPECT_EQ(output.find("Win32 function failed"), std::string::npos) << output;
        EXPECT_EQ(LinesStartingWith(output, "went on"), std::vector<std::string>{"went on 200 150"}) << output;
        EXPECT_EQ(LinesStartingWith(output, "fit"), c.fits) << output;
    }
}

}  // namespace
