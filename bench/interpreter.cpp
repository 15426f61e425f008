// interpreter.cpp - the bytecode interpreter on assembled programs: recursive fib(27), a numeric
// loop of 10M iterations, string concatenation, array fill and sum, mixed arithmetic, calls of a
// built-in.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/bytecode_runner.h"
#include "datafile/game_data.h"
#include "asm/assembler.h"
#include "interpreter_programs.h"
#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/script.h"
#include "runtime/instance/instance.h"
#include "runtime/value/value.h"
#include "runtime/vm/vm.h"

namespace {

// Starts the runner and loads a program; false (with the benchmark skipped) when it fails.
bool LoadProgram(benchmark::State& state, const char* source) {
    BytecodeRunnerOptions options;
    options.headless = true;
    BytecodeRunner_Start(options);
    // A built-in of the usual shape (one number in, one out) for the call benchmark.
    Code_Function_Add("abs", [](RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
        Value_SetReal(result, argc > 0 && args[0].Kind() == KIND_NUMBER && args[0].val < 0 ? -args[0].val : argc > 0 ? args[0].val : 0);
    }, 1, 1);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!bytecode::Assemble(source, &bytes, &error)) {
        state.SkipWithError(error.c_str());
        BytecodeRunner_Stop();
        return false;
    }
    GameData_SetImage(std::move(bytes));
    if (!LoadGameHeader() || !LoadGameData() || !Script_Prepare()) {
        state.SkipWithError("load failed");
        BytecodeRunner_Stop();
        return false;
    }
    return true;
}

int32_t EntryIndex(const char* name) {
    for (size_t i = 0; i < g_CodeChunks.entries.size(); ++i)
        if (std::string(g_CodeChunks.entries[i].name) == name) return static_cast<int32_t>(i);
    return -1;
}

// One run of a code (apart, so that an instruction-count profile can single it out).
[[gnu::noinline]] void RunOnce(CCode* code, RValue* result) {
    VM_ExecuteCode(code, nullptr, nullptr, result, nullptr, 0, nullptr, 0, nullptr);
}

// Loads a program and runs its "main" entry once per iteration.
void RunProgram(benchmark::State& state, const char* source, double expected) {
    if (!LoadProgram(state, source)) return;
    CCode code(EntryIndex("main"), 0);
    for (auto _ : state) {
        RValue result;
        Value_InitUndefined(&result);
        RunOnce(&code, &result);
        if (expected >= 0 && (result.Kind() != KIND_NUMBER || result.val != expected)) state.SkipWithError("wrong result");
        benchmark::DoNotOptimize(result);
        Value_Free(&result);
    }
    BytecodeRunner_Stop();
}

// Resident bytes of the process, from /proc.
long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

// n registered instances whose "init" code gave each its four variables.
std::vector<CInstance*> MakeInstances(int32_t n) {
    CCode init(EntryIndex("init"), 0);
    std::vector<CInstance*> made;
    made.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        auto* inst = new CInstance(0, 0, 100001 + i, 0, false);
        CInstance_Register(inst);
        VM_ExecuteCode(&init, inst, inst, nullptr, nullptr, 0, nullptr, 0, nullptr);
        made.push_back(inst);
    }
    return made;
}

void FreeInstances(std::vector<CInstance*>& made) {
    for (CInstance* inst : made) {
        CInstance_Unregister(inst);
        delete inst;
    }
    made.clear();
}

// One pass of a code over the instances (apart, so that an instruction-count profile can single it out).
[[gnu::noinline]] void StepPass(CCode* step, const std::vector<CInstance*>& made) {
    for (CInstance* inst : made) VM_ExecuteCode(step, inst, inst, nullptr, nullptr, 0, nullptr, 0, nullptr);
}

// The step code of 10,000 instances, run as the world runs an event: one run per instance with
// the instance as self. Reports ns per instance.
void BM_GameStep10k(benchmark::State& state) {
    if (!LoadProgram(state, kBenchStep)) return;
    constexpr int32_t kInstances = 10000;
    std::vector<CInstance*> made = MakeInstances(kInstances);
    CCode step(EntryIndex("main"), 0);
    for (auto _ : state) StepPass(&step, made);
    state.counters["ns_per_instance"] =
        benchmark::Counter(double(state.iterations()) * kInstances, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    FreeInstances(made);
    BytecodeRunner_Stop();
}

// The memory of a live instance with four variables: resident bytes added by 100,000 of them.
void BM_InstanceMemory(benchmark::State& state) {
    if (!LoadProgram(state, kBenchStep)) return;
    constexpr int32_t kInstances = 100000;
    double perInstance = 0;
    for (auto _ : state) {
        const long before = ResidentBytes();
        std::vector<CInstance*> made = MakeInstances(kInstances);
        perInstance = double(ResidentBytes() - before) / kInstances;
        state.PauseTiming();
        FreeInstances(made);
        state.ResumeTiming();
    }
    state.counters["bytes_per_instance"] = perInstance;
    BytecodeRunner_Stop();
}

void BM_Fib27(benchmark::State& state) { RunProgram(state, kBenchFib, 196418); }
void BM_Loop10M(benchmark::State& state) { RunProgram(state, kBenchLoop, 49999995000000.0); }
void BM_Concat20k(benchmark::State& state) { RunProgram(state, kBenchConcat, -1); }
void BM_ArrayFillSum1M(benchmark::State& state) { RunProgram(state, kBenchArray, 499999500000.0); }
void BM_Arith3M(benchmark::State& state) { RunProgram(state, kBenchArith, -1); }
void BM_BuiltinCall1M(benchmark::State& state) { RunProgram(state, kBenchBuiltinCall, 499999500000.0); }

BENCHMARK(BM_Fib27)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loop10M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Concat20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayFillSum1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arith3M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameStep10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltinCall1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstanceMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
