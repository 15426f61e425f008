// The game in a window (an X server: run under xvfb-run): a recorded input file walks the player
// right and dives into a mushroom; after 300 steps the screen is saved and the picture shows the
// field, the player, the mushrooms, the burst's particles and the score line. The screenshot is
// kept beside the test program as artefacts/game_window.png for a reviewer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "draw/image/png_codec.h"
#include "room/particles/particle_system.h"
#include "runtime/memory/memory_manager.h"
#include "scenario.h"
#include "support/own_network.h"

namespace {

// The windowed game connects to its log listener like any other: in a network of its own.
::testing::Environment* const g_windowOwnNetwork = ::testing::AddGlobalTestEnvironment(new own_network::Environment);

using namespace scenario;

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Picture {
    int32_t width = 0, height = 0;
    uint8_t* pixels = nullptr;
    ~Picture() { MM_FREE(pixels); }
    uint32_t Rgb(int x, int y) const {
        const uint8_t* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    // Pixels that `match` accepts in a rectangle given in room coordinates: the window (and so the
    // screenshot) may be smaller than the room where the screen is, and shows the room scaled.
    template <class Match>
    int Count(int x0, int y0, int x1, int y1, Match match) const {
        const double sx = double(width) / game::kRoomWidth, sy = double(height) / game::kRoomHeight;
        int n = 0;
        for (int y = std::max(0, int(y0 * sy)); y < std::min(height, int(std::ceil(y1 * sy))); ++y)
            for (int x = std::max(0, int(x0 * sx)); x < std::min(width, int(std::ceil(x1 * sx))); ++x)
                n += match(Rgb(x, y)) ? 1 : 0;
        return n;
    }
};

constexpr uint32_t kField = 0x3A8C4C;  // the playing room's colour (0x4C8C3A as 0xBBGGRR)

bool White(uint32_t c) { return (c >> 16) > 0xE0 && ((c >> 8) & 0xFF) > 0xE0 && (c & 0xFF) > 0xE0; }

TEST(GameWindow, AfterThreeHundredStepsTheScreenShowsPlayerMushroomsParticlesAndTheScore) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    Files files;
    const std::string game = files.Save(gamedata::CompiledFile(), "data.win");
    // The player stands, then dives right at step 280 into a mushroom placed ahead of it.
    const KeyScript keys = Hold({}, 279) + Hold({kSpace}, 1) + Hold({}, 40);
    const std::string input = files.Save(Recording(keys), "input.rec");
    const fs::path data = files.dir / "save";
    fs::create_directories(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const ChildResult r = RunInChild([&] {
        Probe probe;
        probe.steps = 100000;
        probe.keepDirector = true;
        probe.onStep = [](int done) {
            // A mushroom in the dive's way, a few steps before it.
            if (done == 275 && Player()) Instance_Create(game::kObjMushroom, float(ReadVar(game::kObjPlayer, "x")) + 60, 360);
            if (done != 300) return;
            static game::Builtin save{"screen_save"};
            game::Val name("game_window.png"), result;
            game::Call(nullptr, nullptr, &result.v, save, {&name.v});
            std::printf("PLAYER %g\n", ReadVar(game::kObjPlayer, "x"));
            // Where the particles are: the frame before this step drew them there.
            for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i)
                if (ParticleSystem* system = ParticleSystem_Get(i))
                    for (const Particle& part : system->particles)
                        if (part.alive && part.size >= 0.3f) std::printf("PARTICLE %d %d\n", int(part.x), int(part.y));
            std::fflush(stdout);
            _exit(0);
        };
        g_probe = probe;
        Step_SetTrace(OnStage);
        Runner_Main({"runner", "-game", game, "-playback", input});
    });
    ASSERT_EQ(r.exitCode, 0) << r.output.substr(0, 4000);
    fs::path shot;
    for (const auto& entry : fs::recursive_directory_iterator(data))
        if (entry.path().filename() == "game_window.png") shot = entry.path();
    ASSERT_FALSE(shot.empty()) << "no screenshot was saved\n" << r.output.substr(0, 4000);
    const fs::path artefacts = fs::read_symlink("/proc/self/exe").parent_path() / "artefacts";
    fs::create_directories(artefacts);
    fs::copy_file(shot, artefacts / "game_window.png", fs::copy_options::overwrite_existing);

    const std::vector<uint8_t> png = ReadAll(shot);
    Picture p;
    p.pixels = PNG_DecodeBlock(png.data(), png.size(), 0, &p.width, &p.height);
    ASSERT_NE(p.pixels, nullptr);
    ASSERT_GT(p.width, 0);
    EXPECT_EQ(p.Rgb(5, p.height - 5), kField);
    // The score line: white text around (20, 20) in GUI coordinates, which are the room's here.
    EXPECT_GT(p.Count(20, 8, 400, 32, White), 60);
    // The player, drawn where it stands (its sprite's origin is at its feet).
    double playerX = 0;
    std::sscanf(r.output.c_str() + r.output.find("PLAYER "), "PLAYER %lf", &playerX);
    const int px = int(playerX);
    EXPECT_GT(p.Count(px - 24, 360 - 40, px + 24, 360 + 8, [](uint32_t c) { return c != kField; }), 100);
    // Mushrooms: drawn in yellow, which takes all blue out of their texels.
    EXPECT_GT(p.Count(0, 40, p.width, p.height, [](uint32_t c) { return c != kField && (c & 0xFF) < 0x10; }), 50);
    // The burst's particles: where the larger ones were, the field is covered.
    std::stringstream lines(r.output);
    int particles = 0, shown = 0;
    for (std::string line; std::getline(lines, line);) {
        int x = 0, y = 0;
        if (std::sscanf(line.c_str(), "PARTICLE %d %d", &x, &y) != 2 || x < 2 || y < 2 || x >= game::kRoomWidth - 2 ||
            y >= game::kRoomHeight - 2)
            continue;
        ++particles;
        shown += p.Count(x - 2, y - 2, x + 3, y + 3, [](uint32_t c) { return c != kField; }) > 0 ? 1 : 0;
    }
    EXPECT_GT(particles, 0) << r.output.substr(0, 4000);
    EXPECT_GT(shown, particles / 2);
}

}  // namespace
