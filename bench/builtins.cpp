// Built-in call path: a math, a string and an array built-in called through the registry's
// routine pointer with script values as arguments, and a math one through compiled code's bridge;
// ns per call. Then max over 250, 500 and 1000 script objects, each converted by its valueOf: ms
// per call, which grows in step with the count.
#include <benchmark/benchmark.h>

#include <vector>

#include "data/builtins/builtins_math.h"
#include "bench_support.h"
#include "runtime/code/function_registry.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/scratch_text.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_function.h"
#include "runtime/value/native_frame.h"
#include "runtime/value/value.h"
#include "runtime/value/value_ops.h"
#include "runtime/vm/vm.h"

namespace {

// Calls one built-in a million times per iteration with the given arguments.
void CallMillion(benchmark::State& state, const char* name, std::vector<RValue> args) {
    TRoutine routine = Bench_Routine(name);
    RValue result;
    Value_InitUndefined(&result);
    for (auto _ : state) {
        for (int i = 0; i < 1000000; ++i) {
            routine(&result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
            benchmark::DoNotOptimize(result);
        }
    }
    Value_Free(&result);
    for (RValue& v : args) Value_Free(&v);
    state.SetItemsProcessed(state.iterations() * 1000000);
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1000000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

RValue Number(double d) { RValue v; Value_InitUndefined(&v); Value_SetReal(&v, d); return v; }
RValue Text(const char* s) { RValue v; Value_InitUndefined(&v); Value_AssignString(&v, s); return v; }

void BM_Math_Dsin(benchmark::State& state) { CallMillion(state, "dsin", {Number(30)}); }
void BM_String_Copy(benchmark::State& state) { CallMillion(state, "string_copy", {Text("h\xc3\xa9llo world"), Number(2), Number(5)}); }
void BM_Array_Get(benchmark::State& state) {
    RValue a;
    Value_InitUndefined(&a);
    for (int i = 0; i < 16; ++i) {
        RValue n = Number(i);
        Value_AssignIndexed(&a, &n, i);
    }
    CallMillion(state, "array_get", {a, Number(7)});
}

// The same built-in through the bridge compiled code calls (VM_CallBuiltin): the look-up, the
// argument copy and the current-name record around the routine.
void BM_Math_Dsin_CompiledBridge(benchmark::State& state) {
    int id = -1;
    Code_Function_Find("dsin", &id);
    RValue arg = Number(30);
    RValue* args[] = {&arg};
    RValue result;
    Value_InitUndefined(&result);
    for (auto _ : state) {
        for (int i = 0; i < 1000000; ++i) {
            VM_CallBuiltin(nullptr, nullptr, &result, 1, id, args);
            benchmark::DoNotOptimize(result);
        }
    }
    Value_Free(&result);
    state.SetItemsProcessed(state.iterations() * 1000000);
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1000000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Max_Numbers(benchmark::State& state) { CallMillion(state, "max", {Number(3), Number(9), Number(4), Number(1)}); }

// Each object's valueOf.
void ValueOfOne(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { Value_SetReal(result, 1); }

// max over state.range(0) objects whose valueOf is a function object, called as the interpreter
// calls a built-in with an object among its arguments: inside a native frame.
void BM_Max_ObjectArguments(benchmark::State& state) {
    Bench_StartScriptLibrary();
    const int32_t n = static_cast<int32_t>(state.range(0));
    RValue valueOf;
    Value_InitUndefined(&valueOf);
    JS_NewBuiltinFunction(&valueOf, ValueOfOne, 0, nullptr);
    std::vector<RValue> args(static_cast<size_t>(n));
    for (RValue& a : args) {
        Value_InitUndefined(&a);
        JS_NewOrdinaryObject(&a)->AddValue("valueOf", &valueOf, 0);
    }
    TRoutine max = Bench_Routine("max");
    RValue result;
    Value_InitUndefined(&result);
    for (auto _ : state) {
        NativeFrame_Run(&result, args.data(), n, [&] { max(&result, nullptr, nullptr, n, args.data()); });
        benchmark::DoNotOptimize(result);
    }
    Value_Free(&result);
}

BENCHMARK(BM_Math_Dsin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Math_Dsin_CompiledBridge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_String_Copy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Array_Get)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Max_Numbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Max_ObjectArguments)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Console_Init();
    Error_Init();
    ScratchText_Init();
    ValueOps_Init();
    InitMathFunctions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Code_Function_Free();
    ScratchText_Shutdown();
    Error_Shutdown();
    return 0;
}
