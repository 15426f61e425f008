// The common operators of compiled code on numbers and strings: compound and binary forms,
// string concatenation and repetition, and Value_Compare.
#include <benchmark/benchmark.h>

#include "runtime/value/value_ops.h"

namespace {

// Small constructors build operands of a chosen kind, and each benchmark feeds them to one or two
// operators in a tight loop. The operands are made before the loop, so only the operator is timed,
// plus the release of its result where that is a string. DoNotOptimize keeps the compiler from
// dropping results that nothing else reads.
RValue Number(double d) { RValue v; Value_InitUndefined(&v); Value_SetReal(&v, d); return v; }
RValue Int32(int32_t i) { RValue v; Value_InitUndefined(&v); Value_SetInt32(&v, i); return v; }
// The returned value holds a string, so the benchmarks that use it release it with Value_Free once
// their loop is done.
RValue Str(const char* s) { RValue v; Value_InitUndefined(&v); Value_AssignString(&v, s); return v; }

void BM_AddAssignNumber(benchmark::State& state) {
    // The accumulator carries over from pass to pass, so each addition depends on the one before.
    // Steps of 0.5 are exact in binary, so no rounding creeps in.
    RValue acc = Number(0), step = Number(0.5);
    for (auto _ : state) {
        Value_AddAssign(&acc, &step);
        benchmark::DoNotOptimize(acc.val);
    }
}
BENCHMARK(BM_AddAssignNumber);

void BM_AddAssignInt32(benchmark::State& state) {
    // Both operands are 32-bit integers and the integer field is the one observed, unlike the
    // double case above.
    RValue acc = Int32(0), step = Int32(3);
    for (auto _ : state) {
        Value_AddAssign(&acc, &step);
        benchmark::DoNotOptimize(acc.v32);
    }
}
BENCHMARK(BM_AddAssignInt32);

void BM_AddNumbers(benchmark::State& state) {
    RValue a = Number(1.25), b = Number(2.5), r;
    for (auto _ : state) {
        Value_Add(&r, &a, &b);
        benchmark::DoNotOptimize(r.val);
    }
}
BENCHMARK(BM_AddNumbers);

void BM_MulDivMixed(benchmark::State& state) {
    // An integer times a real gives 7 * 1.5 = 10.5, and dividing that by 1.5 gives 7 again. The
    // division takes the product as its input, so neither step can be skipped.
    RValue a = Int32(7), b = Number(1.5), r, q;
    for (auto _ : state) {
        Value_Mul(&r, &a, &b);
        Value_Div(&q, &r, &b);
        benchmark::DoNotOptimize(q.val);
    }
}
BENCHMARK(BM_MulDivMixed);

void BM_ConcatStrings(benchmark::State& state) {
    RValue a = Str("player_name_"), b = Str("suffix"), r;
    for (auto _ : state) {
        Value_Add(&r, &a, &b);
        benchmark::DoNotOptimize(r.str);
        // Each pass produces a new string in r; without this release the loop would pile them up.
        Value_Free(&r);
    }
    Value_Free(&a);
    Value_Free(&b);
}
BENCHMARK(BM_ConcatStrings);

void BM_RepeatString(benchmark::State& state) {
    RValue text = Str("ab"), r;
    for (auto _ : state) {
        // The count comes first and the text second: 3 yields "ababab", 64 yields 128 characters.
        Value_RealMul(&r, static_cast<double>(state.range(0)), &text);
        benchmark::DoNotOptimize(r.str);
        Value_Free(&r);
    }
    Value_Free(&text);
}
BENCHMARK(BM_RepeatString)->Arg(3)->Arg(64);

void BM_CompareNumbers(benchmark::State& state) {
    // The values differ by one millionth, so whether they count as equal rests on the tolerance
    // passed in.
    RValue a = Number(1.0), b = Number(1.000001);
    for (auto _ : state) benchmark::DoNotOptimize(Value_Compare(&a, &b, MathEpsilon, false));
}
BENCHMARK(BM_CompareNumbers);

void BM_CompareStrings(benchmark::State& state) {
    // The strings share their first ten characters and differ only in the last, so the comparison
    // has to go through the whole common prefix.
    RValue a = Str("enemy_small"), b = Str("enemy_smalm");
    for (auto _ : state) benchmark::DoNotOptimize(Value_Compare(&a, &b, MathEpsilon, false));
    Value_Free(&a);
    Value_Free(&b);
}
BENCHMARK(BM_CompareStrings);

void BM_CompareNumberWithText(benchmark::State& state) {
    // The kinds differ although the text spells the same number. Only b holds a string, so only b
    // is freed.
    RValue a = Number(12.5), b = Str("12.5");
    for (auto _ : state) benchmark::DoNotOptimize(Value_Compare(&a, &b, MathEpsilon, false));
    Value_Free(&b);
}
BENCHMARK(BM_CompareNumberWithText);

}  // namespace

BENCHMARK_MAIN();
