// runner-bytecode in a window (an X server with a window manager: run under xvfb-run) whose game
// asks for another window size: the window has it from the next step on and keeps its place while
// the display reset counts down, and the reset still comes and leaves the back buffer (a screenshot)
// at that size.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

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
};
// A smaller window first, then a larger one than the game started with.
const SizeRequest kRequests[] = {
    {"smaller", 2, 200, 150},
    {"larger", 32, 480, 360},
};

std::string SizeText(const Code& value) { return Call("string", {value}); }

// Each step prints "@<step> <window width> <height> <display width> <height> <window x> <y>";
// on a request's step (after printing) it asks for the size, and kShotDelay steps later saves the
// screen as "size_<step>.png". The game ends after the last screenshot.
std::string SizeGame() {
    Code line = Add(Str("@"), SizeText(Get("self.steps")));
    for (const char* fn : {"window_get_width", "window_get_height", "display_get_gui_width", "display_get_gui_height",
                           "window_get_x", "window_get_y"})
        line = Add(Add(line, Str(" ")), SizeText(Call(fn)));
    Code step = Inc("self.steps", 1) + Do(Call("show_debug_message", {line}));
    int32_t last = 0;
    for (const SizeRequest& r : kRequests) {
        step += If(Cmp(Get("self.steps"), "eq", Num(r.step)),
                   Do(Call("window_set_size", {Num(r.width), Num(r.height)})));
        step += If(Cmp(Get("self.steps"), "eq", Num(r.step + kShotDelay)),
                   Do(Call("screen_save", {Str("size_" + std::to_string(r.step) + ".png")})));
        last = r.step + kShotDelay;
    }
    step += If(Cmp(Get("self.steps"), "eq", Num(last)), Do(Call("game_end", {Num(0)})));
    return ".code create\n" + Put("self.steps", Num(0)) + ".code step\n" + step;
}

bytecode::GameParts SizeGameParts() {
    bytecode::GameParts parts = OneRoomGameParts(
        [](datafile::Writer& w) {
            WriteOneObjectWorld(w, "obj_sizer", {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}}, NamedRoom("rm_size"));
        },
        60);
    auto header = parts.header;
    parts.header = [header](datafile::Gen8Info& h) {
        header(h);
        h.windowWidth = kStartWidth;
        h.windowHeight = kStartHeight;
    };
    return parts;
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

fs::path SavedFileUnder(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == name) return it->path();
    return {};
}

TEST(WindowSizeWindow, ASizeAskedForShowsOnTheNextStepAndTheResetStillComes) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    const ScratchFolder dir("window_size");
    const fs::path game = dir / "game.win", data = dir / "data", out = dir / "out.txt";
    ASSERT_TRUE(AssembleGameFile(SizeGame(), SizeGameParts(), game));
    fs::create_directories(data);
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode";
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 XDG_DATA_HOME=" + data.string() +
                                " SDL_VIDEODRIVER=x11 timeout 60 " + exe.string() + " -game " + game.string() +
                                " -noaudio > " + out.string() + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
            // The window keeps its top-left corner while the reset counts down.
            EXPECT_EQ(f.x, asked.x);
            EXPECT_EQ(f.y, asked.y);
        }
        const StepFacts& after = steps.at(r.step + kShotDelay);
        EXPECT_EQ(after.width, r.width);
        EXPECT_EQ(after.height, r.height);
        EXPECT_EQ(after.displayWidth, r.width);
        EXPECT_EQ(after.displayHeight, r.height);
        const fs::path shot = SavedFileUnder(data, "size_" + std::to_string(r.step) + ".png");
        ASSERT_FALSE(shot.empty()) << "no screenshot\n" << output;
        EXPECT_EQ(PngSize(shot), std::make_pair(uint32_t(r.width), uint32_t(r.height)));
        oldWidth = r.width;
        oldHeight = r.height;
    }
}

}  // namespace
