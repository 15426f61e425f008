// builtins_random.cpp - random reals and integers, choose, seeding and reseeding from the clock.
#include "data/builtins/builtins_random.h"

#include <cmath>
#include <limits>

#include "data/builtins/builtin_table.h"
#include "runtime/support/random.h"
#include "runtime/support/timing.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

// n plus one step away from zero; the largest magnitudes stay as they are.
int64_t Outward(int64_t n) {
    int64_t m = 0;
    // Overflow can happen just at the two ends of the 64-bit range, where n is returned unchanged.
    // Otherwise 5 gives 6, -5 gives -6 and 0 gives 1.
    if (__builtin_add_overflow(n, n >= 0 ? 1 : -1, &m)) return n;
    return m;
}

// The index of the chosen value: a draw below count, through a float and floored.
int ChooseIndex(int count) {
    // A float holds whole numbers exactly up to 16777216; beyond that a draw may round up. With a
    // count of 16777220, the draw 16777219 becomes 16777220.
    int index = static_cast<int>(std::floor(static_cast<float>(Random_Int(count))));
    // Brings such a rounded draw back to the last index, so the callers never index past their
    // values.
    return index < count - 1 ? index : count - 1;
}

#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

BUILTIN(F_Random) { (void)argc; Value_SetReal(result, Math_Random(JXGR(args, 0))); }
BUILTIN(F_RandomRange) {
    (void)argc;
    double a = JXGR(args, 0), b = JXGR(args, 1);
    Value_SetReal(result, Math_RandomRange(a, b));
}
BUILTIN(F_IRandom) {
    (void)argc;
    // The bound is stepped in integers here, while Math_IRandom steps it in double, so the two can
    // differ for magnitudes past 2^53.
    Value_SetReal(result, static_cast<double>(Random_Int64(Outward(JXGI64(args, 0)))));
}
BUILTIN(F_IRandomRange) {
    (void)argc;
    int64_t a = JXGI64(args, 0), b = JXGI64(args, 1);
    Value_SetReal(result, static_cast<double>(Math_IRandomRange(a, b)));
}
BUILTIN(F_RandomUseOldVersion) {
    (void)argc;
    Random_SetVariant(JXGI32(args, 0) > 0);
    Value_SetReal(result, 0);
}
BUILTIN(F_RandomSetSeed) {
    (void)argc;
    // The unsigned reading keeps the 32 bits of a large seed: 4000000000 is passed on as
    // -294967296.
    Random_Seed(static_cast<int32_t>(JXGU32(args, 0)));
    Value_SetReal(result, 0);
}
BUILTIN(F_RandomGetSeed) {
    (void)argc;
    (void)args;
    // The cast shows a negative seed as its unsigned counterpart, so -1 reads as 4294967295.
    Value_SetReal(result, static_cast<uint32_t>(Random_GetSeed()));
}
BUILTIN(F_Randomize) {
    (void)argc;
    (void)args;
    uint64_t t = Timing_Time() + Timing_StartCount();
    uint32_t lo = static_cast<uint32_t>(t), hi = static_cast<uint32_t>(t >> 32);
    // Folds the 64-bit clock sum into 32 bits. With lo 0x00010002 and hi 3, the sum 0x00010005 is
    // combined with 0x00000001 and 0x00020000 to give 0x00030004.
    uint32_t seed = (lo + hi) ^ (lo >> 16) ^ (lo << 16);
    Random_Seed(static_cast<int32_t>(seed));
    Value_SetReal(result, seed);
}

#undef BUILTIN

}  // namespace

double Math_Random(double x) { return Random_Real(1) * x; }

// The absolute span and the smaller end make the order of a and b irrelevant: 10 and 4 scale the
// draw by 6 and add 4.
double Math_RandomRange(double a, double b) { return Random_Real(1) * std::fabs(b - a) + std::fmin(a, b); }

int64_t Math_IRandom(int64_t n) {
    double d = static_cast<double>(n) + (n >= 0 ? 1.0 : -1.0);
    // 2^63 is the first double outside the 64-bit range.
    int64_t m = d >= 9223372036854775808.0 ? std::numeric_limits<int64_t>::max()
              : d < -9223372036854775808.0 ? std::numeric_limits<int64_t>::min()
                                           : static_cast<int64_t>(d);
    return Random_Int64(m);
}

int64_t Math_IRandomRange(int64_t a, int64_t b) {
    int64_t lo = a < b ? a : b;
    // Subtracting as unsigned keeps the span exact even from the lowest to the highest 64-bit
    // value, where signed arithmetic would overflow.
    uint64_t span = static_cast<uint64_t>(a < b ? b : a) - static_cast<uint64_t>(lo);
    // A span of the whole 64-bit range has no count that fits: the widest draw stands for it.
    int64_t count = span >= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                        ? std::numeric_limits<int64_t>::max()
                        : static_cast<int64_t>(span + 1);
    // The addition wraps as unsigned for the same reason. For -3 and 2 the span is 5 and the count
    // 6, so draws 0 to 5 land on -3 to 2.
    return static_cast<int64_t>(static_cast<uint64_t>(lo) + static_cast<uint64_t>(Random_Int64(count)));
}

void Math_Choose(RValue* result, int count, RValue** values) {
    // The storage is raw, so it must become a valid value before Value_SetReal may touch it;
    // F_Choose gets a live result and assigns instead.
    Value_InitUndefined(result);
    if (count <= 0) {
        Value_SetReal(result, 0);
        return;
    }
    Value_CopyConstruct(result, values[ChooseIndex(count)]);
}

void F_Choose(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc <= 0) {
        Value_SetReal(result, 0);
        return;
    }
    Value_Assign(result, &args[ChooseIndex(argc)]);
}

void InitRandomFunctions() {
    // The table is a template argument, which requires static storage.
    static constexpr BuiltinEntry kEntries[] = {
        {"random", F_Random, 1},
        {"random_range", F_RandomRange, 2},
        {"irandom", F_IRandom, 1},
        {"irandom_range", F_IRandomRange, 2},
        {"random_use_old_version", F_RandomUseOldVersion, 1},
        {"random_set_seed", F_RandomSetSeed, 1},
        {"random_get_seed", F_RandomGetSeed, 0},
        {"randomize", F_Randomize, 0},
        {"randomise", F_Randomize, 0},
    };
    Builtins_AddTable<kEntries>();
}
