// Window sizes past what the graphics device can draw into, asked for by a game on runner-bytecode
// drawing offscreen: the run goes on through each display reset, the window and the back buffer
// stop at the bound (the largest target the device takes, and the desktop), and a size one past
// that bound stops there too. An ordinary size asked for in between is taken as it is.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

constexpr int32_t kLargestAsked = 2147483647;
// Steps between two requests: the display reset comes ten steps after each.
constexpr int32_t kBoundSettle = 14;

struct BoundRequest {
    const char* name;  // the label of the line printed once the reset is over
    Code ask;          // the request, made on its step
};

Code BoundText(const Code& value) { return Call("string", {value}); }

// "<label> <window width> <height> <display width> <height>" on the console.
Code ShowBoundSizes(const std::string& label) {
    Code line = Str(label);
    for (const char* fn : {"window_get_width", "window_get_height", "display_get_gui_width", "display_get_gui_height"})
        line = Add(Add(line, Str(" ")), BoundText(Call(fn)));
    return Do(Call("show_debug_message", {line}));
}

// The requests in order, each on its own step; the sizes are shown kBoundSettle steps after each.
std::string BoundGame(const std::vector<BoundRequest>& requests) {
    Code step = Inc("self.steps", 1);
    int32_t at = 2;
    for (const BoundRequest& r : requests) {
        step += If(Cmp(Get("self.steps"), "eq", Num(at)), r.ask);
        at += kBoundSettle;
        step += If(Cmp(Get("self.steps"), "eq", Num(at)), ShowBoundSizes(r.name));
    }
    step += If(Cmp(Get("self.steps"), "eq", Num(at)),
               Do(Call("screen_save", {Str("bound.png")})) + Do(Call("game_end")));
    return ".code create\n" + Put("self.steps", Num(0)) + ".code step\n" + step;
}

struct BoundSizes {
    int32_t width = 0, height = 0, displayWidth = 0, displayHeight = 0;
};

// The sizes shown under each request's label (a line may start with what the console printed
// before it without a line end).
std::map<std::string, BoundSizes> ReadBoundSizes(const std::string& output, const std::vector<BoundRequest>& requests) {
    std::map<std::string, BoundSizes> shown;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        for (const BoundRequest& r : requests) {
            const size_t at = line.find(std::string(r.name) + " ");
            if (at == std::string::npos) continue;
            std::istringstream in(line.substr(at + std::string(r.name).size()));
            BoundSizes s;
            if (in >> s.width >> s.height >> s.displayWidth >> s.displayHeight) shown[r.name] = s;
        }
    }
    return shown;
}

TEST(WindowSizeBoundRun, SizesPastTheBoundStopThereAndTheRunGoesOn) {
    const Code width = Call("window_get_width"), height = Call("window_get_height");
    const std::vector<BoundRequest> requests = {
        {"huge", Do(Call("window_set_size", {Num(kLargestAsked), Num(kLargestAsked)}))},
        // One past the bound the first request stopped at.
        {"past", Do(Call("window_set_size", {Add(width, Num(1)), Add(height, Num(1))}))},
        {"normal", Do(Call("window_set_size", {Num(96), Num(72)}))},
        {"rectangle", Do(Call("window_set_rectangle", {Num(0), Num(0), Num(kLargestAsked), Num(kLargestAsked)}))},
    };
    bytecode::GameParts parts = OneRoomGameParts(
        [](datafile::Writer& w) {
            WriteOneObjectWorld(w, "obj_sizer", {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}}, NamedRoom("rm_bound"));
        },
        60);
    auto header = parts.header;
    parts.header = [header](datafile::Gen8Info& h) {
        header(h);
        h.windowWidth = 64;
        h.windowHeight = 48;
    };
    BytecodeRunOptions options;
    options.draw = true;
    options.timeoutSeconds = 120;
    options.screenshot = "bound.png";
    const BytecodeRun run = RunBytecodeGame(BoundGame(requests), parts, options);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::map<std::string, BoundSizes> shown = ReadBoundSizes(run.output, requests);
    for (const BoundRequest& r : requests) ASSERT_TRUE(shown.count(r.name)) << r.name << "\n" << run.output;

    const BoundSizes& huge = shown.at("huge");
    EXPECT_GT(huge.width, 64);
    EXPECT_GT(huge.height, 48);
    // No device here draws into a target past 16384 a side (the texture layer's largest).
    EXPECT_LE(huge.width, 16384);
    EXPECT_LE(huge.height, 16384);
    for (const char* name : {"huge", "past", "rectangle"}) {
        SCOPED_TRACE(name);
        const BoundSizes& s = shown.at(name);
        EXPECT_EQ(s.width, huge.width);
        EXPECT_EQ(s.height, huge.height);
        // The picture drawn (the application surface, whose size the GUI layer takes) follows.
        EXPECT_EQ(s.displayWidth, huge.width);
        EXPECT_EQ(s.displayHeight, huge.height);
    }
    // The back buffer, saved at the end, has the last of those sizes.
    EXPECT_EQ(run.width, huge.width);
    EXPECT_EQ(run.height, huge.height);
    const BoundSizes& normal = shown.at("normal");
    EXPECT_EQ(normal.width, 96);
    EXPECT_EQ(normal.height, 72);
    EXPECT_EQ(normal.displayWidth, 96);
    EXPECT_EQ(normal.displayHeight, 72);
}

}  // namespace
