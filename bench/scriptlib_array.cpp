// Array.prototype.sort over a million elements: numbers with a comparison function (each
// comparison a call of a function object) and strings with the default text comparison, each
// beside std::sort of the same data for scale; and 100k numbers of 100 distinct values beside
// Lua 5.4's table.sort of the same numbers (the ratio of the rates is printed after the run).
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "ratio_reporter.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables_object.h"
#include "runtime/gc/gc.h"
#include "runtime/object/object.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "runtime/value/arg_readers.h"
#include "scriptlib/array/script_array.h"
#include "scriptlib/library/script_library.h"

namespace {

// Each script sort is timed as one call of the array's own sort method, found by property lookup
// as a script would find it. Sorting happens in place, so every iteration builds a fresh unsorted
// array with the clock paused and only the call is timed. The data come from fixed seeds, which
// gives both sides of a comparison the same input. Only the repeated-key pair reports an item
// count, and that is what the ratio reporter needs to print a line.
constexpr int kCount = 1000000;

// The sign of the difference gives the order: 3 against 5 yields -2, so 3 goes first. It reads val
// directly, so both arguments must already be real numbers.
void Ascending(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Value_SetReal(r, a[0].val - a[1].val); }

std::vector<double> Numbers() {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> d(0, 1e9);
    std::vector<double> v(kCount);
    for (double& x : v) x = d(rng);
    return v;
}

// Decimal texts of 32-bit values, compared as text and not by size, so "10" sorts before "9".
std::vector<std::string> Texts() {
    std::mt19937 rng(7);
    std::vector<std::string> v(kCount);
    for (std::string& s : v) s = std::to_string(rng());
    return v;
}

// 100k numbers drawn from 100 distinct values.
constexpr int kRepeatedCount = 100000;
std::vector<double> RepeatedKeys() {
    std::mt19937 rng(5);
    std::vector<double> v(kRepeatedCount);
    // The keys are 0 to 99, so each occurs about 1000 times and many comparisons end in a tie.
    for (double& x : v) x = static_cast<double>(rng() % 100);
    return v;
}

// Fills the element store directly, through one scratch value that is released after the loop. T
// is double or a type with c_str().
template <typename T>
JXObjectBase* MakeArray(RValue* holder, const std::vector<T>& items) {
    JXObjectBase* a = JS_NewArrayObject(holder, static_cast<uint32_t>(items.size()));
    JXScriptObject* store = JS_Array_Store(a);
    RValue v;
    Value_InitUndefined(&v);
    for (size_t i = 0; i < items.size(); ++i) {
        // The choice must be made at compile time, since c_str() would not compile for a double.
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
    // The comparator is made once, outside the loop, so its creation is never timed.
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
        // Copied while paused: sorting the same vector again would time input already in order.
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
        // With no arguments the method falls back to its default order, by text.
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

void BM_Ours_SortRepeatedKeys(benchmark::State& state) {
    Bench_StartScriptLibrary();
    const std::vector<double> data = RepeatedKeys();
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
    // Both sides count the same number of items per iteration, so the ratio of rates is the
    // inverse ratio of times: 40 ms here against 20 ms in Lua would print 0.50x.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRepeatedCount);
}

// The yardstick: table.sort of the same numbers with Lua's own comparison.
void BM_Lua_SortRepeatedKeys(benchmark::State& state) {
    const std::vector<double> data = RepeatedKeys();
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_getglobal(L, "table");
    lua_getfield(L, -1, "sort");
    // luaL_ref pops the function and keeps it in the registry, so the loop can fetch it without a
    // name lookup; the pop below removes the table library.
    const int sort = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    for (auto _ : state) {
        state.PauseTiming();
        lua_createtable(L, kRepeatedCount, 0);
        for (int i = 0; i < kRepeatedCount; ++i) {
            lua_pushnumber(L, data[static_cast<size_t>(i)]);
            // Lua arrays start at 1, hence i + 1. The call pops the number, leaving the table on
            // top.
            lua_rawseti(L, -2, i + 1);
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, sort);
        // The stack is now table, sort, table. The call consumes the function and the copy, and
        // the pop after it drops the original, so the stack is level again for the next iteration.
        lua_pushvalue(L, -2);
        state.ResumeTiming();
        lua_call(L, 1, 0);
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRepeatedCount);
    lua_close(L);
}

// Fixed counts keep the run short, as the paused setup is costly too. The reporter strips the
// "/iterations:10" this adds to the name before it pairs the runs.
BENCHMARK(BM_Ours_SortRepeatedKeys)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Lua_SortRepeatedKeys)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ScriptSort_NumbersWithComparator)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdSort_Numbers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScriptSort_StringsDefault)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdSort_Strings)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The prefix is swapped and the rest of the name must match: BM_Ours_SortRepeatedKeys is set
// beside BM_Lua_SortRepeatedKeys. A new pair needs the same ending on both names.
RATIO_BENCHMARK_MAIN({"BM_Ours_", "BM_Lua_"});
