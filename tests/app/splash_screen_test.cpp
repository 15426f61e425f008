// The start-up splash in the runner's own start-up on SDL's offscreen driver: "splash.png" beside
// the game is drawn fitted into the window on black for five frames, read back from the back
// buffer before each is presented; from the second frame on each waits half a second. No splash
// shows without the file, and a file that is not an image shows black frames and is said on the
// debug console. Also a whole run of runner-bytecode with a splash.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/shell.h"
#include "app/splash_screen.h"
#include "app/startup.h"
#include "datafile/code_chunks.h"
#include "datafile/header_chunks.h"
#include "datafile/run_state.h"
#include "datafile/texture_chunks.h"
#include "datafile/writer.h"
#include "gamedata/asm_text.h"
#include "gfx/device/device.h"
#include "gfx/texture/texture.h"
#include "runtime/memory/memory_manager.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

namespace fs = std::filesystem;
using SplashClock = std::chrono::steady_clock;

constexpr uint32_t kSplashRed = 0xFF0000FFu;  // 0xAABBGGRR
constexpr int32_t kSplashWindowWidth = 64, kSplashWindowHeight = 32;

// What one splash frame showed: the back buffer's pixels (0xAABBGGRR) and when.
struct SplashShot {
    int32_t frame = -1;
    SplashClock::time_point at;
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t Rgb(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu; }
};
std::vector<SplashShot> g_shots;

void ReadBackSplash(int32_t frame) {
    SplashShot shot;
    shot.frame = frame;
    shot.at = SplashClock::now();
    const CTexture* back = GR_D3D_GetBackBufferTexture();
    if (back) {
        shot.width = back->width, shot.height = back->height;
        if (uint8_t* block = GR_D3D_ReadBackBuffer(shot.width, shot.height, 0, 0, &shot.width, &shot.height)) {
            const auto* words = reinterpret_cast<const uint32_t*>(block);
            shot.pixels.assign(words, words + size_t(shot.width) * size_t(shot.height));
            MM_FREE(block);
        }
    }
    g_shots.push_back(std::move(shot));
}

class SplashScreen : public ::testing::Test {
protected:
    std::string dir;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;

    void SetUp() override {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_DATA_HOME"}) {
            const char* v = std::getenv(name);
            saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
            unsetenv(name);
        }
        dir = ::testing::TempDir() + "splash_screen_" + std::to_string(getpid()) + "/";
        fs::create_directories(dir + "xdg");
        setenv("XDG_DATA_HOME", (dir + "xdg").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        g_shots.clear();
        SplashScreen_SetFrameObserver(ReadBackSplash);
    }
    void TearDown() override {
        SplashScreen_SetFrameObserver(nullptr);
        Runner_SetFrame(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
        for (const auto& [name, value] : saved) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
    }

    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // The runner's start-up on an empty game of a 64 x 32 window, ended in its first frame.
    void Start(bool headless = false) {
        datafile::Writer w;
        datafile::CodeChunkWriter code(w, true);
        datafile::Gen8Info header;
        header.windowWidth = kSplashWindowWidth;
        header.windowHeight = kSplashWindowHeight;
        datafile::WriteGen8(w, header);
        code.Code({});
        WriteFile("game.win", w.Finish());
        Runner_SetFrame([] { g_Run.running = false; });
        std::vector<std::string> args = {"runner", "-game", dir + "game.win"};
        if (headless) args.push_back("-headless");
        Runner_SetBytecodeOnly(true);
        Runner_Main(args);
        Runner_SetBytecodeOnly(false);
    }
};

TEST_F(SplashScreen, FiveFramesOfTheImageFittedOnBlackHalfASecondApart) {
    // A square image in a window twice as wide: the middle half of the width, the full height.
    WriteFile("splash.png", datafile::MakePngImage(16, 16, std::vector<uint32_t>(256, kSplashRed)));
    Start();
    ASSERT_EQ(g_shots.size(), 5u);
    for (size_t i = 0; i < g_shots.size(); ++i) {
        const SplashShot& s = g_shots[i];
        EXPECT_EQ(s.frame, int32_t(i));
        ASSERT_EQ(s.width, kSplashWindowWidth);
        ASSERT_EQ(s.height, kSplashWindowHeight);
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{17, 1}, {32, 16}, {46, 30}})
            EXPECT_EQ(s.Rgb(x, y), 0x0000FFu) << "frame " << i << " at " << x << "," << y;
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{2, 16}, {14, 2}, {50, 16}, {62, 30}})
            EXPECT_EQ(s.Rgb(x, y), 0u) << "frame " << i << " at " << x << "," << y;
    }
    // The first frame is presented at once; each later one waits before its present.
    for (size_t i = 2; i < g_shots.size(); ++i)
        EXPECT_GE(g_shots[i].at - g_shots[i - 1].at, std::chrono::milliseconds(450)) << "frame " << i;
}

TEST_F(SplashScreen, NoSplashWithoutTheFileOrHeadless) {
    Start();
    EXPECT_TRUE(g_shots.empty());
    WriteFile("splash.png", datafile::MakePngImage(4, 4, std::vector<uint32_t>(16, kSplashRed)));
    Start(true);
    EXPECT_TRUE(g_shots.empty());
}

TEST_F(SplashScreen, AFileThatIsNoImageShowsBlackFrames) {
    WriteFile("splash.png", {'n', 'o', 't', ' ', 'p', 'n', 'g'});
    Start();
    ASSERT_EQ(g_shots.size(), 5u);
    ASSERT_EQ(g_shots[0].width, kSplashWindowWidth);
    EXPECT_EQ(g_shots[0].Rgb(32, 16), 0u);
}

// runner-bytecode on a data file with "splash.png" beside it: the splash's four waits come before
// the game's first step, which ends the game.
TEST(SplashScreenRun, TheRunnerShowsTheSplashBeforeTheFirstStep) {
    using namespace gamedata::zasm;
    const ScratchFolder images("splash_run");
    const std::string splash = images / "splash.png";
    WriteBytesFile(splash, datafile::MakePngImage(8, 8, std::vector<uint32_t>(64, kSplashRed)));
    BytecodeRunOptions options;
    options.draw = true;
    options.noDisplay = true;
    options.leakCheck = true;
    options.timeoutSeconds = 60;
    options.besideGame = {{splash, "splash.png"}};
    const std::string program = ".code create\n" + Do(Call("game_end", {Num(0)}));
    const bytecode::GameParts parts = OneRoomGameParts(
        [](datafile::Writer& w) { WriteOneObjectWorld(w, "obj_end", {{EVENT_CREATE, 0, 0}}, NamedRoom("rm_end")); });
    const SplashClock::time_point start = SplashClock::now();
    const BytecodeRun run = RunBytecodeGame(program, parts, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_GE(SplashClock::now() - start, std::chrono::seconds(2)) << run.output;
    EXPECT_EQ(run.output.find("Splash:"), std::string::npos) << run.output;
}

}  // namespace
