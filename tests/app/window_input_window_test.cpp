// runner-bytecode in a window (an X server with a window manager: run under xvfb-run) while the
// test moves the pointer and the focus as a user would: the window's mouse position keeps the last
// one inside the window after the pointer jumps out of it, and while another window has the focus
// display_mouse_set leaves the pointer where it is and keyboard_check_direct still reads a key held
// on the keyboard. A key press the game makes types the character the keyboard's Shift and Caps
// Lock give it, as the user's own press would.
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

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using namespace gamedata::zasm;

constexpr char kTitle[] = "input_edges_probe";
constexpr int32_t kKeyK = 'K';
// Where the pointer comes to rest inside the game's window, then outside every window.
constexpr int kInsideX = 40, kInsideY = 30;
constexpr int kOutsideX = 900, kOutsideY = 700;
// Steps the game lets pass after a sign from the test before it reads: the events have arrived.
constexpr int32_t kSettle = 10;

Code Print(const std::string& label, std::initializer_list<Code> values) {
    Code line = Str(label);
    for (const Code& v : values) line = Add(Add(line, Str(" ")), Call("string", {v}));
    return Do(Call("show_debug_message", {line}));
}

Code Seen(const std::string& sign) { return Truth(Call("file_exists", {Str(sign)})); }

// Runs `then` kSettle steps after the file `sign` first appears (counted in self.<counter>).
Code After(const std::string& sign, const std::string& counter, const Code& then) {
    const std::string at = "self." + counter;
    return If(And(Cmp(Get(at), "eq", Num(0)), Seen(sign)), Put(at, Get("self.steps"))) +
           If(And(Cmp(Get(at), "gt", Num(0)), Cmp(Get("self.steps"), "eq", Add(Get(at), Num(kSettle)))), then);
}

// "ready.txt" once the window is up; "inside.txt" once the window's mouse position is the one
// inside. After "outside.txt" it prints "outside <window mouse x y>" and writes "outside_seen.txt".
// After "away.txt" it moves the pointer into its window by display_mouse_set and kSettle steps
// later prints "away <keyboard_check_direct(K)>" and writes "away_seen.txt".
// It ends at "done.txt" (3 when none comes).
std::string InputEdgesGame() {
    const Code mouseX = Call("window_mouse_get_x"), mouseY = Call("window_mouse_get_y");
    const Code inside = And(Cmp(mouseX, "eq", Num(kInsideX)), Cmp(mouseY, "eq", Num(kInsideY)));
    const Code moveIn = Do(Call("display_mouse_set", {Add(Call("window_get_x"), Num(20)), Add(Call("window_get_y"), Num(20))}));
    const Code step =
        Inc("self.steps", 1) + If(Cmp(Get("self.steps"), "eq", Num(5)), TouchFile("ready.txt")) +
        If(And(Cmp(Get("self.inside"), "eq", Num(0)), inside), Put("self.inside", Num(1)) + TouchFile("inside.txt")) +
        After("outside.txt", "out_at", Print("outside", {mouseX, mouseY}) + TouchFile("outside_seen.txt")) +
        After("away.txt", "away_at", moveIn + Put("self.moved", Get("self.steps"))) +
        If(And(Cmp(Get("self.moved"), "gt", Num(0)), Cmp(Get("self.steps"), "eq", Add(Get("self.moved"), Num(kSettle)))),
           Print("away", {Call("keyboard_check_direct", {Num(kKeyK)})}) +
               TouchFile("away_seen.txt")) +
        If(Seen("done.txt"), Do(Call("game_end", {Num(0)}))) +
        If(Cmp(Get("self.steps"), "gt", Num(3000)), Do(Call("game_end", {Num(3)})));
    Code create = Put("self.steps", Num(0));
    for (const char* name : {"self.inside", "self.out_at", "self.away_at", "self.moved"}) create += Put(name, Num(0));
    return ".code create\n" + create + ".code step\n" + step;
}

bytecode::GameParts InputEdgesParts() {
    return WindowedOneObjectGameParts("obj_edges", "rm_edges", {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}}, 200, 150, kTitle);
}

// A key held down through the X server's test extension, let go when the holder goes.
class HeldKey {
public:
    HeldKey(Display* x, KeySym symbol) : x_(x), code_(XKeysymToKeycode(x, symbol)) {
        XTestFakeKeyEvent(x_, code_, True, CurrentTime);
        XSync(x_, False);
    }
    ~HeldKey() {
        XTestFakeKeyEvent(x_, code_, False, CurrentTime);
        XSync(x_, False);
    }
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;

private:
    Display* x_;
    KeyCode code_;
};

// The test's X display, errors ignored, when it has the X test extension; null with the reason
// to skip otherwise.
Display* DisplayWithTestExtension(std::string* why) {
    if (!std::getenv("DISPLAY")) {
        *why = "needs an X display (run under xvfb-run)";
        return nullptr;
    }
    Display* x = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!x || !XTestQueryExtension(x, &event, &error, &major, &minor)) {
        if (x) XCloseDisplay(x);
        *why = x ? "the X server has no test extension" : "the X display does not open";
        return nullptr;
    }
    XSetErrorHandler(IgnoreXError);
    return x;
}

TEST(InputEdgesWindow, PointerAndKeyboardEdgesWhileThePointerAndTheFocusGoElsewhere) {
    std::string why;
    Display* x = DisplayWithTestExtension(&why);
    if (!x) GTEST_SKIP() << why;
    const ScratchFolder dir("input_edges");
    const fs::path game = dir / "game.win", data = dir / "data", out = dir / "out.txt";
    ASSERT_TRUE(AssembleGameFile(InputEdgesGame(), InputEdgesParts(), game));
    fs::create_directories(data);
    const Window root = DefaultRootWindow(x);

    int status = -1;
    std::thread run([&] { status = std::system(WindowedRun(game, data, out).c_str()); });
    fs::path saveArea;
    Window window = 0;
    auto Sign = [&](const char* name) {
        XSync(x, False);
        std::ofstream(saveArea.parent_path() / name) << name;
    };
    auto Shown = [&](const char* name) { return WaitFor([&] { return !SavedFileUnder(data, name).empty(); }); };
    bool steps[4] = {};
    int pointerX = -1, pointerY = -1;
    if (WaitFor([&] { return !(saveArea = SavedFileUnder(data, "ready.txt")).empty(); }) &&
        WaitFor([&] { return (window = WindowNamed(x, root, kTitle)) != 0; })) {
        // The pointer comes into the window, then jumps out of it.
        XWarpPointer(x, 0, window, 0, 0, 0, 0, kInsideX, kInsideY);
        XSync(x, False);
        steps[0] = Shown("inside.txt");
        XWarpPointer(x, 0, root, 0, 0, 0, 0, kOutsideX, kOutsideY);
        Sign("outside.txt");
        steps[1] = Shown("outside_seen.txt");
        // Another window takes the focus, and a key is held down in it.
        const Window other = XCreateSimpleWindow(x, root, 0, 0, 100, 100, 0, 0, 0);
        XStoreName(x, other, "input_edges_other");
        XMapRaised(x, other);
        XSync(x, False);
        steps[2] = WaitFor([&] {
            XSetInputFocus(x, other, RevertToParent, CurrentTime);
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(x, &focus, &revert);
            return focus == other;
        });
        {
            const HeldKey held(x, XK_k);
            Sign("away.txt");
            steps[3] = Shown("away_seen.txt");
        }
        Window under = 0, child = 0;
        int inX = 0, inY = 0;
        unsigned int buttons = 0;
        XQueryPointer(x, root, &under, &child, &pointerX, &pointerY, &inX, &inY, &buttons);
        XDestroyWindow(x, other);
    }
    if (!saveArea.empty()) Sign("done.txt");
    run.join();
    XCloseDisplay(x);

    const std::string output = ReadText(out);
    ASSERT_NE(window, Window(0)) << "the game's window was not found\n" << output;
    ASSERT_TRUE(WIFEXITED(status)) << output;
    ASSERT_EQ(WEXITSTATUS(status), 0) << output;
    for (bool reached : steps) EXPECT_TRUE(reached) << output;
    EXPECT_EQ(LinesStartingWith(output, "outside"),
              std::vector<std::string>{"outside " + std::to_string(kInsideX) + " " + std::to_string(kInsideY)})
        << output;
    // The pointer stays where the user left it; the key held in the other window reads as held.
    EXPECT_EQ(pointerX, kOutsideX);
    EXPECT_EQ(pointerY, kOutsideY);
    EXPECT_EQ(LinesStartingWith(output, "away"), std::vector<std::string>{"away 1"}) << output;
}

// ----- the character of a made key press -----

constexpr char kTypingTitle[] = "made_key_typing_probe";
constexpr int32_t kKeyB = 'B', kKeyShift = 16;

struct TypingStage {
    const char* sign;
    bool madeShift;  // the game holds Shift itself with keyboard_key_press
};
// Nothing held; the keyboard's Shift held; Caps Lock on; the game's own Shift.
const TypingStage kTypingStages[] = {
    {"plain.txt", false}, {"shift.txt", false}, {"caps.txt", false}, {"made.txt", true}};

// "ready.txt" once the window is up. On each stage's sign it presses and releases B (inside its own
// Shift press for a made Shift); kSettle steps later it prints "typed <keyboard_string>
// <keyboard_lastchar>" and writes "<sign>_seen.txt". Ends after the last stage (3 when a sign never
// comes).
std::string TypingGame() {
    Code step = Inc("self.steps", 1) + If(Cmp(Get("self.steps"), "eq", Num(5)), TouchFile("ready.txt"));
    double index = 0;
    for (const TypingStage& s : kTypingStages) {
        const Code stage = Cmp(Get("self.stage"), "eq", Num(index));
        Code press = Do(Call("keyboard_key_press", {Num(kKeyB)})) + Do(Call("keyboard_key_release", {Num(kKeyB)}));
        if (s.madeShift)
            press = Do(Call("keyboard_key_press", {Num(kKeyShift)})) + press +
                    Do(Call("keyboard_key_release", {Num(kKeyShift)}));
        const Code signalled = And(And(stage, Cmp(Get("self.at"), "eq", Num(0))), Seen(s.sign));
        step += If(signalled, press + Put("self.at", Get("self.steps")));
        step += If(And(stage, Cmp(Get("self.steps"), "eq", Add(Get("self.at"), Num(kSettle)))),
                   Print("typed", {Get("self.@keyboard_string"), Get("self.@keyboard_lastchar")}) +
                       TouchFile(std::string(s.sign) + "_seen.txt") + Put("self.at", Num(0)) + Inc("self.stage", 1));
        ++index;
    }
    step += If(Cmp(Get("self.stage"), "eq", Num(index)), Do(Call("game_end", {Num(0)})));
    step += If(Cmp(Get("self.steps"), "gt", Num(3000)), Do(Call("game_end", {Num(3)})));
    return ".code create\n" + Put("self.steps", Num(0)) + Put("self.stage", Num(0)) + Put("self.at", Num(0)) +
           ".code step\n" + step;
}

// A key pressed and let go through the X server's test extension (Caps Lock: toggled).
void Tap(Display* x, KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(x, symbol);
    XTestFakeKeyEvent(x, code, True, CurrentTime);
    XTestFakeKeyEvent(x, code, False, CurrentTime);
    XSync(x, False);
}

TEST(InputEdgesWindow, AMadeKeyPressTypesTheCharacterOfTheKeyboardsShiftAndCapsLock) {
    std::string why;
    Display* x = DisplayWithTestExtension(&why);
    if (!x) GTEST_SKIP() << why;
    const ScratchFolder dir("made_typing");
    const fs::path game = dir / "game.win", data = dir / "data", out = dir / "out.txt";
    const bytecode::GameParts parts = WindowedOneObjectGameParts(
        "obj_typing", "rm_typing", {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}}, 200, 150, kTypingTitle);
    ASSERT_TRUE(AssembleGameFile(TypingGame(), parts, game));
    fs::create_directories(data);

    int status = -1;
    std::thread run([&] { status = std::system(WindowedRun(game, data, out).c_str()); });
    fs::path saveArea;
    auto Stage = [&](const char* sign) {
        XSync(x, False);
        std::ofstream(saveArea.parent_path() / sign) << sign;
        return WaitFor([&] { return !SavedFileUnder(data, std::string(sign) + "_seen.txt").empty(); });
    };
    int reached = 0;
    if (WaitFor([&] { return !(saveArea = SavedFileUnder(data, "ready.txt")).empty(); })) {
        reached += Stage("plain.txt");
        {
            const HeldKey shift(x, XK_Shift_L);
            reached += Stage("shift.txt");
        }
        Tap(x, XK_Caps_Lock);
        reached += Stage("caps.txt");
        Tap(x, XK_Caps_Lock);  // the server's other clients find Caps Lock as it was
        reached += Stage("made.txt");
    }
    run.join();
    XCloseDisplay(x);

    const std::string output = ReadText(out);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    ASSERT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_EQ(reached, 4) << output;
    EXPECT_EQ(LinesStartingWith(output, "typed"),
              (std::vector<std::string>{"typed b b", "typed bB B", "typed bBB B", "typed bBBB B"}))
        << output;
}

}  // namespace
