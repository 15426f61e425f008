// interpreter.cpp - the bytecode interpreter on assembled programs: recursive fib(27), a numeric
// loop of 10M iterations, string concatenation, array fill and sum, mixed arithmetic, method calls
// on a script object, calls of a built-in.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/bytecode_runner.h"
#include "data/builtins/builtins_string.h"
#include "datafile/game_data.h"
#include "asm/assembler.h"
#include "interpreter_programs.h"
#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/script.h"
#include "runtime/instance/instance.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/value/value.h"
#include "runtime/vm/vm.h"

namespace {

// The runner's start-up for the benchmark, with the script object core (objects, function values,
// exceptions) the runner installs; and its end.
void StartRunner() {
    BytecodeRunnerOptions options;
    options.headless = true;
    BytecodeRunner_Start(options);
    ScriptCore_Init();
    JS_RegisterRuntimeBuiltins();
    VM_InstallScriptCore();
}

void StopRunner() {
    VM_RemoveScriptCore();
    JS_ResetExceptionState();
    ScriptCore_Shutdown();
    BytecodeRunner_Stop();
}

// Starts the runner and loads a program; false (with the benchmark skipped) when it fails.
bool LoadProgram(benchmark::State& state, const char* source) {
    StartRunner();
    InitStringFunctions();  // the text-reading programs call them
    // A built-in of the usual shape (one number in, one out) for the call benchmark.
    Code_Function_Add("abs", [](RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
        Value_SetReal(result, argc > 0 && args[0].Kind() == KIND_NUMBER && args[0].val < 0 ? -args[0].val : argc > 0 ? args[0].val : 0);
    }, 1, 1);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!bytecode::Assemble(source, &bytes, &error)) {
        state.SkipWithError(error.c_str());
        StopRunner();
        return false;
    }
    GameData_SetImage(std::move(bytes));
    if (!LoadGameHeader() || !LoadGameData() || !Script_Prepare()) {
        state.SkipWithError("load failed");
        StopRunner();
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

// What a program's run must answer: a number (or any number when NaN), or a string of a length.
struct Expected {
    double number = 0;
    int32_t stringLength = -1;
};

bool ResultIsExpected(const RValue& result, const Expected& expected) {
    if (expected.stringLength >= 0)
        return result.Kind() == KIND_STRING && result.str && result.str->length == expected.stringLength;
    if (result.Kind() != KIND_NUMBER) return false;
    return std::isnan(expected.number) || result.val == expected.number;
}

// Loads a program and runs its "main" entry once per iteration.
void RunProgram(benchmark::State& state, const std::string& source, Expected expected) {
    if (!LoadProgram(state, source.c_str())) return;
    CCode code(EntryIndex("main"), 0);
    for (auto _ : state) {
        RValue result;
        Value_InitUndefined(&result);
        RunOnce(&code, &result);
        if (!ResultIsExpected(result, expected)) state.SkipWithError("wrong result");
        benchmark::DoNotOptimize(result);
        Value_Free(&result);
    }
    StopRunner();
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
void RunGameStep(benchmark::State& state, const char* source) {
    if (!LoadProgram(state, source)) return;
    constexpr int32_t kInstances = 10000;
    std::vector<CInstance*> made = MakeInstances(kInstances);
    CCode step(EntryIndex("main"), 0);
    for (auto _ : state) StepPass(&step, made);
    // Every instance moved by the same steps: the first one's x tells the passes were run.
    RValue x;
    Value_InitUndefined(&x);
    CCode read(EntryIndex("read_x"), 0);
    if (EntryIndex("read_x") >= 0) {
        VM_ExecuteCode(&read, made[0], made[0], &x, nullptr, 0, nullptr, 0, nullptr);
        if (x.Kind() != KIND_NUMBER || x.val <= 0) state.SkipWithError("wrong result");
    }
    Value_Free(&x);
    state.counters["ns_per_instance"] =
        benchmark::Counter(double(state.iterations()) * kInstances, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    FreeInstances(made);
    StopRunner();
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
    StopRunner();
}

// The generic idiom of a typed program: every local read through push.v.
std::string Generic(const char* typed) {
    std::string text(typed);
    for (size_t at = text.find("push.l.v "); at != std::string::npos; at = text.find("push.l.v ", at)) text.replace(at, 9, "push.v ");
    return text;
}

// A Methods program with the methods of kMethodsWithLocals; the game builder's idiom reads their
// locals with push.v.
std::string WithLocalMethods(const char* program, bool game) {
    const std::string text(program);
    const std::string methods = game ? Generic(kMethodsWithLocals) : std::string(kMethodsWithLocals);
    return methods + text.substr(text.find(".code main"));
}

// The game-logic step with the entry that reads self.x back.
std::string WithReadX(const char* source) { return std::string(source) + ".code read_x\n    push.v self.x\n    ret.v\n"; }

// x after the mixed arithmetic, computed the same way.
double ArithResult() {
    double x = 0.5;
    for (int32_t i = 0; i < 3000000; ++i) {
        const int32_t k = i * 3 + 1;
        if (k % 7 < 3)
            x = x * 1.000001 + k / 1000.0;
        else
            x = x - 0.25;
    }
    return x;
}

const Expected kFib{196418}, kLoop{49999995000000.0}, kArray{499999500000.0}, kConcat{0, 40000};
// The sum of x + y = 3k after the k-th move, k = 1..300000.
const Expected kMethods{3.0 * 300000 * 300001 / 2};

// Each program in three idioms: typed reads and constants, generic reads, the game builder's.
#define BENCH_IDIOMS(name, typed, game, expected)                                                      \
    void BM_##name##_Typed(benchmark::State& state) { RunProgram(state, typed, expected); }          \
    void BM_##name##_Generic(benchmark::State& state) { RunProgram(state, Generic(typed), expected); } \
    void BM_##name##_Game(benchmark::State& state) { RunProgram(state, game, expected); }            \
    BENCHMARK(BM_##name##_Typed)->Unit(benchmark::kMillisecond);                                      \
    BENCHMARK(BM_##name##_Generic)->Unit(benchmark::kMillisecond);                                    \
    BENCHMARK(BM_##name##_Game)->Unit(benchmark::kMillisecond);

BENCH_IDIOMS(Fib27, kBenchFib, kGameFib, kFib)
BENCH_IDIOMS(Loop10M, kBenchLoop, kGameLoop, kLoop)
BENCH_IDIOMS(LoopLocalBound10M, kBenchLoopLocalBound, kGameLoopLocalBound, kLoop)
BENCH_IDIOMS(Arith3M, kBenchArith, kGameArith, Expected{ArithResult()})
BENCH_IDIOMS(ArrayFillSum1M, kBenchArray, kGameArray, kArray)
BENCH_IDIOMS(Concat20k, kBenchConcat, kGameConcat, kConcat)
BENCH_IDIOMS(Methods300k, kBenchMethods, kGameMethods, kMethods)
BENCH_IDIOMS(MethodsLocals300k, WithLocalMethods(kBenchMethods, false).c_str(), WithLocalMethods(kGameMethods, true).c_str(),
             kMethods)
#undef BENCH_IDIOMS

// The step's typed and generic idioms are one program: instance variables have no typed read.
void BM_GameStep10k_Typed(benchmark::State& state) { RunGameStep(state, WithReadX(kBenchStep).c_str()); }
void BM_GameStep10k_Generic(benchmark::State& state) { RunGameStep(state, WithReadX(kBenchStep).c_str()); }
void BM_GameStep10k_Game(benchmark::State& state) { RunGameStep(state, WithReadX(kGameStep).c_str()); }
void BM_BuiltinCall1M(benchmark::State& state) { RunProgram(state, kBenchBuiltinCall, Expected{499999500000.0}); }
void BM_BuiltinCallFloor1M(benchmark::State& state) { RunProgram(state, kBenchBuiltinCallFloor, Expected{499999500000.0}); }

// The grow-and-read program with a piece of `chars` characters: n is the sum of the lengths.
std::string GrowAndRead(const char* piece) {
    std::string text(kBenchGrowAndRead);
    text.replace(text.find("%PIECE%"), 7, piece);
    return text;
}
double GrowAndReadSum(int32_t chars) { return chars * 20000.0 * 20001.0 / 2; }
// One-byte characters, and 2- and 3-byte ones ("e" with an acute accent, the euro sign).
void BM_GrowAndReadAscii20k(benchmark::State& state) { RunProgram(state, GrowAndRead("ab"), Expected{GrowAndReadSum(2)}); }
void BM_GrowAndReadUtf8_20k(benchmark::State& state) {
    RunProgram(state, GrowAndRead("\xc3\xa9\xe2\x82\xac"), Expected{GrowAndReadSum(2)});
}

BENCHMARK(BM_GameStep10k_Typed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameStep10k_Generic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameStep10k_Game)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltinCall1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltinCallFloor1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrowAndReadAscii20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrowAndReadUtf8_20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstanceMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
