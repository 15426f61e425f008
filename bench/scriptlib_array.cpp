// Array.prototype.sort over a million elements: numbers with a comparison function (each
// comparison a call of a function object) and strings with the default text comparison, each
// beside std::sort of the same data for scale.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables_object.h"
#include "runtime/gc/gc.h"
#include "runtime/object/object.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "runtime/value/arg_readers.h"
#include "scriptlib/script_array.h"
#include "scriptlib/script_library.h"

namespace {

constexpr int kCount = 1000000;

void Ascending(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Value_SetReal(r, a[0].val - a[1].val); }

std::vector<double> Numbers() {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> d(0, 1e9);
    std::vector<double> v(kCount);
    for (double& x : v) x = d(rng);
    return v;
}

std::vector<std::string> Texts() {
    std::mt19937 rng(7);
    std::vector<std::string> v(kCount);
    for (std::string& s : v) s = std::to_string(rng());
    return v;
}

template <typename T>
JXObjectBase* MakeArray(RValue* holder, const std::vector<T>& items) {
    JXObjectBase* a = JS_NewArrayObject(holder, kCount);
    JXObjectBase* store = JS_Array_Store(a);
    RValue v;
    Value_InitUndefined(&v);
    for (size_t i = 0; i < items.size(); ++i) {
        if constexpr (std::is_same_v<T, double>) Value_SetReal(&v, items[i]);
        else Value_AssignString(&v, items[i].c_str());
        JS_Array_SetElement(store, static_cast<uint32_t>(i), &v);
    }
    Value_Free(&v);
    return a;
}

RValue SortMethod(JXObjectBase* arr) {
    RValue fn;
    Value_InitUnset(&fn);
    JS_GetProperty(arr, &fn, "sort");
    return fn;
}

void BM_ScriptSort_NumbersWithComparator(benchmark::State& state) {
    Bench_StartScriptLibrary();
    const std::vector<double> data = Numbers();
    RValue cmp;
    Value_InitUndefined(&cmp);
    JS_NewBuiltinFunction(&cmp, Ascending, 2, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        RValue holder;
        Value_InitUndefined(&holder);
        JXObjectBase* arr = MakeArray(&holder, data);
        RValue fn = SortMethod(arr);
        RValue result;
        Value_InitUndefined(&result);
        state.ResumeTiming();
        JS_CallScriptFunction(arr, &result, fn.obj, 1, &cmp);
        benchmark::DoNotOptimize(result);
    }
}

void BM_StdSort_Numbers(benchmark::State& state) {
    const std::vector<double> data = Numbers();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<double> v = data;
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_ScriptSort_StringsDefault(benchmark::State& state) {
    Bench_StartScriptLibrary();
    const std::vector<std::string> data = Texts();
    for (auto _ : state) {
        state.PauseTiming();
        RValue holder;
        Value_InitUndefined(&holder);
        JXObjectBase* arr = MakeArray(&holder, data);
        RValue fn = SortMethod(arr);
        RValue result;
        Value_InitUndefined(&result);
        state.ResumeTiming();
        JS_CallScriptFunction(arr, &result, fn.obj, 0, nullptr);
        benchmark::DoNotOptimize(result);
    }
}

void BM_StdSort_Strings(benchmark::State& state) {
    const std::vector<std::string> data = Texts();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> v = data;
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
}

BENCHMARK(BM_ScriptSort_NumbersWithComparator)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdSort_Numbers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScriptSort_StringsDefault)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdSort_Strings)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
