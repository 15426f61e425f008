// game_frame.cpp - frame time of the game itself on the compiled runner, in a window on the
// headless device (Mesa's software GL, SDL's offscreen driver), without frame pacing: the player
// walks the field in a square and dives without pause from a recorded input file while the
// director keeps ten mushrooms on the field, so bursts of particles fly all the time. After a
// warm-up that fills the field, each frame is timed in two parts: the step (the events from
// begin step to end step) and the rest (the particle update, the room render and the present),
// reported as three manually timed benchmarks (step, render, whole frame).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/shell.h"
#include "app/step.h"
#include "game/manifest.h"
#include "game/zsl.h"
#include "gamedata/game_datafile.h"
#include "input/io_record.h"
#include "input/io_state.h"
#include "world/collision/instance_iteration.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 400, kFrames = 1200;

struct Sample {
    double step, render;
};

std::vector<Sample> g_samples;
int g_frame = 0;
Clock::time_point g_begin, g_endStep;
int g_mushrooms = 0;

// One record a step: the loader's step, then legs of 60 steps (right, down, left, up) with Space
// pressed every 36 steps, so that a dive follows each cooldown.
std::vector<uint8_t> Recording(int steps) {
    const int32_t legs[] = {68, 83, 65, 87};
    std::vector<uint8_t> bytes;
    std::set<int32_t> previous;
    for (int step = 0; step < steps; ++step) {
        std::set<int32_t> keys;
        if (step > 0) {
            keys.insert(legs[((step - 1) / 60) % 4]);
            if (step % 36 == 0) keys.insert(32);
        }
        IOInputState state;
        for (int32_t k : keys) {
            state.keyDown[k] = 1;
            if (!previous.count(k)) state.keyPressed[k] = 1;
        }
        for (int32_t k : previous)
            if (!keys.count(k)) state.keyReleased[k] = 1;
        uint8_t record[IO_RECORD_SIZE];
        IO_EncodeRecord(state, record);
        bytes.insert(bytes.end(), record, record + IO_RECORD_SIZE);
        previous = keys;
    }
    return bytes;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void OnStage(const char* stage) {
    const std::string s = stage;
    if (s == "begin step") {
        Frame_SetWaitEnabled(false);
        g_begin = Clock::now();
    } else if (s == "end step") {
        g_endStep = Clock::now();
    }
    // The render part runs from the end step to the next begin step, so it holds the present too.
    if (s != "begin step") return;
    static Clock::time_point lastBegin;
    if (g_frame > kWarmUp && g_frame <= kWarmUp + kFrames)
        g_samples.push_back({Seconds(g_endStep - lastBegin), Seconds(g_begin - g_endStep)});
    lastBegin = g_begin;
    ++g_frame;
    if (g_frame == kWarmUp) g_mushrooms = Instance_Number(game::kObjMushroom);
    if (g_frame > kWarmUp + kFrames) {
        static game::Builtin end{"game_end"};
        game::Val r;
        game::Call(nullptr, nullptr, &r.v, end, {});
    }
}

void Report(benchmark::State& state, double Sample::*part) {
    size_t i = 0;
    for (auto _ : state) {
        const Sample& s = g_samples[i++ % g_samples.size()];
        state.SetIterationTime(part ? s.*part : s.step + s.render);
    }
    state.counters["mushrooms"] = g_mushrooms;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const fs::path dir = fs::temp_directory_path() / ("bench_game_frame_" + std::to_string(getpid()));
    fs::create_directories(dir / "save");
    const std::vector<uint8_t> game = gamedata::CompiledFile();
    std::ofstream(dir / "data.win", std::ios::binary).write(reinterpret_cast<const char*>(game.data()), std::streamsize(game.size()));
    const std::vector<uint8_t> input = Recording(kWarmUp + kFrames + 10);
    std::ofstream(dir / "input.rec", std::ios::binary).write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("XDG_DATA_HOME", (dir / "save").c_str(), 1);
    // The game traces every mushroom's step: keep the console quiet.
    std::fflush(stdout);
    const int saved = dup(1);
    std::freopen("/dev/null", "w", stdout);
    Step_SetTrace(OnStage);
    Runner_Main({"runner", "-game", (dir / "data.win").string(), "-playback", (dir / "input.rec").string()});
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (g_samples.empty()) {
        std::fprintf(stderr, "the game ended before any frame was timed\n");
        return 1;
    }
    benchmark::RegisterBenchmark("GameFrame/step", [](benchmark::State& s) { Report(s, &Sample::step); })
        ->UseManualTime()->Iterations(int64_t(g_samples.size()))->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("GameFrame/particles_render_present", [](benchmark::State& s) { Report(s, &Sample::render); })
        ->UseManualTime()->Iterations(int64_t(g_samples.size()))->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("GameFrame/whole", [](benchmark::State& s) { Report(s, nullptr); })
        ->UseManualTime()->Iterations(int64_t(g_samples.size()))->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
