// interpreter.cpp - the bytecode interpreter on assembled programs: recursive fib(27), a numeric
// loop of 10M iterations, string concatenation, array fill and sum, mixed arithmetic.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/bytecode_runner.h"
#include "app/datafile/game_data.h"
#include "asm/assembler.h"
#include "interpreter_programs.h"
#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/script.h"
#include "runtime/value/value.h"
#include "runtime/vm/vm.h"

namespace {

// Loads a program and runs its "main" entry once per iteration.
void RunProgram(benchmark::State& state, const char* source, double expected) {
    BytecodeRunnerOptions options;
    options.headless = true;
    BytecodeRunner_Start(options);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!bytecode::Assemble(source, &bytes, &error)) {
        state.SkipWithError(error.c_str());
        BytecodeRunner_Stop();
        return;
    }
    GameData_SetImage(std::move(bytes));
    if (!LoadGameHeader() || !LoadGameData() || !Script_Prepare()) {
        state.SkipWithError("load failed");
        BytecodeRunner_Stop();
        return;
    }
    int32_t index = -1;
    for (size_t i = 0; i < g_CodeChunks.entries.size(); ++i)
        if (std::string(g_CodeChunks.entries[i].name) == "main") index = static_cast<int32_t>(i);
    CCode code(index, 0);
    for (auto _ : state) {
        RValue result;
        Value_InitUndefined(&result);
        VM_ExecuteCode(&code, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
        if (expected >= 0 && (result.Kind() != KIND_NUMBER || result.val != expected)) state.SkipWithError("wrong result");
        benchmark::DoNotOptimize(result);
        Value_Free(&result);
    }
    BytecodeRunner_Stop();
}

void BM_Fib27(benchmark::State& state) { RunProgram(state, kBenchFib, 196418); }
void BM_Loop10M(benchmark::State& state) { RunProgram(state, kBenchLoop, 49999995000000.0); }
void BM_Concat20k(benchmark::State& state) { RunProgram(state, kBenchConcat, -1); }
void BM_ArrayFillSum1M(benchmark::State& state) { RunProgram(state, kBenchArray, 499999500000.0); }
void BM_Arith3M(benchmark::State& state) { RunProgram(state, kBenchArith, -1); }

BENCHMARK(BM_Fib27)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loop10M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Concat20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayFillSum1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arith3M)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
