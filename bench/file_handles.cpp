// file_handles.cpp - the file handles behind the text and binary file built-ins, on a save area in
// a fresh folder of the temporary folder ($TMPDIR, else /tmp; a real disk shows what a sync costs):
// - open, write a line and close a small file, the cycle of a game that keeps a log line or an
//   autosave each frame (and an append of one line to a file that grows);
// - a file written a byte at a time (file_bin_write_byte, a one-character file_text_write_string)
//   at two sizes ten times apart: a linear write takes about ten times the time for the larger;
// - a text file of numbers read back with file_text_read_real at two sizes ten times apart, the
//   same.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/file/file_names.h"
#include "data/file/load_save_file.h"
#include "data/file/platform_files.h"
#include "runtime/support/console.h"

namespace {

namespace fs = std::filesystem;

// A game folder and a save area of their own, made once for the program and removed at its end.
struct BenchFileArea {
    fs::path root;
    BenchFileArea() {
        const char* tmp = std::getenv("TMPDIR");
        root = fs::path(tmp && *tmp ? tmp : "/tmp") / ("bench_file_handles_" + std::to_string(getpid()));
        fs::create_directories(root / "game");
        fs::create_directories(root / "save");
        Console_Init();
        LoadSave_Init();
        const std::string game = (root / "game").string() + "/", save = (root / "save").string() + "/";
        Files_SetWorkingDirectory(game);
        LoadSave_SetGameFolder(game.c_str());
        LoadSave_SetWorkingFolder(game.c_str());
        LoadSave_SetSaveArea(save.c_str());
    }
    ~BenchFileArea() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void NeedArea() { static BenchFileArea area; }

constexpr char kLine[] = "frame 12345: x=102.5 y=88.25 hp=97 score=1234567\n";

void BM_OpenWriteClose_SmallFile(benchmark::State& state) {
    NeedArea();
    for (auto _ : state) {
        CLoadSaveFile* f = LoadSave_FOpen("autosave.txt", "w");
        LoadSave_FWriteText(f, kLine);
        benchmark::DoNotOptimize(LoadSave_FClose(f));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenWriteClose_SmallFile)->Unit(benchmark::kMicrosecond);

// The log grows by a line each cycle; started afresh for each run of the benchmark.
void BM_OpenAppendClose_GrowingLog(benchmark::State& state) {
    NeedArea();
    LoadSave_DeleteSaveFile("log.txt");
    for (auto _ : state) {
        CLoadSaveFile* f = LoadSave_FOpen("log.txt", "at");
        LoadSave_FWriteText(f, kLine);
        benchmark::DoNotOptimize(LoadSave_FClose(f));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenAppendClose_GrowingLog)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_WriteByteAtATime(benchmark::State& state) {
    NeedArea();
    const int64_t bytes = state.range(0);
    for (auto _ : state) {
        CLoadSaveFile* f = LoadSave_FOpen("bytes.bin", "wb");
        for (int64_t i = 0; i < bytes; ++i) {
            const unsigned char byte = static_cast<unsigned char>(i);
            LoadSave_FWrite(f, &byte, 1, 1);
        }
        LoadSave_FClose(f);
    }
    state.SetItemsProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_WriteByteAtATime)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadRealNumbers(benchmark::State& state) {
    NeedArea();
    const int64_t count = state.range(0);
    {
        std::string text;
        for (int64_t i = 0; i < count; ++i) text += std::to_string(i * 7 % 100000) + ".25\n";
        CLoadSaveFile* f = LoadSave_FOpen("numbers.txt", "w");
        LoadSave_FWrite(f, text.data(), 1, static_cast<int32_t>(text.size()));
        LoadSave_FClose(f);
    }
    for (auto _ : state) {
        CLoadSaveFile* f = LoadSave_FOpen("numbers.txt", "rt");
        double sum = 0, value = 0;
        for (int64_t i = 0; i < count; ++i) {
            LoadSave_FReadReal(f, &value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
        LoadSave_FClose(f);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ReadRealNumbers)->Arg(16000)->Arg(160000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
