// Buffer throughput: u8 items, f32 items, and 100 MB of mixed u8, s32 and f32 items written and
// read back through the buffer_write / buffer_read built-ins (as a script calls them), beside a
// plain per-item memcpy loop over the same items, the physical limit. The ratios of the rates are
// printed at the end.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ratio_reporter.h"
#include "data/buffer/buffer_table.h"
#include "bench_support.h"
#include "builtin_call.h"
#include "call_floor.h"
#include "runtime/code/function_registry.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/scratch_text.h"
#include "runtime/value/value.h"

namespace {

// Times storing small items and loading them back through the buffer built-ins, called either by
// routine pointer or through the interpreter's call path, against memcpy on a byte vector. An
// iteration fills the whole storage, returns to the start and reads everything, adding the values
// to a sum that is kept alive so the reads count. A built-in that does nothing goes through the
// same interpreter path to show the cost of the call alone. The benchmarks find the built-ins by
// name, so main has to register them before any benchmark runs.
constexpr int64_t kBytes = 100 * 1000 * 1000;
// One round: u8, s32, f32 (9 bytes).
constexpr int32_t kTypes[3] = {1, 6, 8};
constexpr int32_t kSizes[3] = {1, 4, 4};
// Integer division drops the remainder: 100000000 / 9 gives 11111111 rounds, which is 99999999
// bytes.
constexpr int64_t kRounds = kBytes / 9;

// Sets the kind as well as the number. After this the timed loops can change an argument by
// assigning val alone.
void Number(RValue* v, double d) { Value_InitUndefined(v); Value_SetReal(v, d); }

// Calls the routine pointers directly, as the BM_Routines_ benchmarks do, without the
// interpreter's value stack.
void BM_Builtins_Mixed100MB(benchmark::State& state) {
    TRoutine write = Bench_Routine("buffer_write");
    TRoutine read = Bench_Routine("buffer_read");
    TRoutine seek = Bench_Routine("buffer_seek");
    // Sized for exactly one pass of the rounds, so every pass has to seek back to the start first.
    int32_t index = Buffer_Create(static_cast<int32_t>(kRounds * 9), 0, 1);
    RValue args[3], result;
    Number(&args[0], index);
    Value_InitUndefined(&result);
    double sum = 0;
    for (auto _ : state) {
        // Slots 1 and 2 serve two calls: here they are the seek's operands, in the write loop the
        // type and the value. The write loop leaves its last values in them, so they are zeroed
        // again before the second seek.
        Number(&args[1], 0);
        Number(&args[2], 0);
        seek(&result, nullptr, nullptr, 3, args);
        for (int64_t i = 0; i < kRounds; ++i) {
            for (int k = 0; k < 3; ++k) {
                args[1].val = kTypes[k];
                // The mask keeps values within 0 to 127, which u8, s32 and f32 all hold exactly; i
                // = 130 writes 2.
                args[2].val = static_cast<double>(i & 0x7f);
                write(&result, nullptr, nullptr, 3, args);
            }
        }
        args[1].val = 0;
        args[2].val = 0;
        seek(&result, nullptr, nullptr, 3, args);
        for (int64_t i = 0; i < kRounds; ++i) {
            for (int k = 0; k < 3; ++k) {
                args[1].val = kTypes[k];
                read(&result, nullptr, nullptr, 2, args);
                // A read can answer a real, held in val, or an integer, held in v32, so the kind
                // decides which field is added.
                sum += result.Kind() == KIND_NUMBER ? result.val : result.v32;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    Buffer_Free(index);
    // Each byte counts twice, once written and once read: 199999998 per iteration.
    state.SetItemsProcessed(state.iterations() * kRounds * 9 * 2);  // bytes moved
}

// Packs each round into 9 bytes with no padding: u8 at 0, s32 at 1, f32 at 5. The four-byte items
// are therefore often misaligned, which memcpy permits and a direct pointer access would not.
void BM_Memcpy_Mixed100MB(benchmark::State& state) {
    std::vector<uint8_t> memory(static_cast<size_t>(kRounds * 9));
    double sum = 0;
    for (auto _ : state) {
        uint8_t* p = memory.data();
        for (int64_t i = 0; i < kRounds; ++i) {
            uint8_t u8 = static_cast<uint8_t>(i & 0x7f);
            int32_t s32 = static_cast<int32_t>(i & 0x7f);
            float f32 = static_cast<float>(i & 0x7f);
            std::memcpy(p, &u8, 1);
            std::memcpy(p + 1, &s32, 4);
            std::memcpy(p + 5, &f32, 4);
            p += 9;
        }
        // A barrier for the compiler, not the processor: it separates the write pass from the read
        // pass.
        benchmark::ClobberMemory();
        p = memory.data();
        for (int64_t i = 0; i < kRounds; ++i) {
            uint8_t u8;
            int32_t s32;
            float f32;
            std::memcpy(&u8, p, 1);
            std::memcpy(&s32, p + 1, 4);
            std::memcpy(&f32, p + 5, 4);
            sum += u8 + s32 + f32;
            p += 9;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRounds * 9 * 2);  // bytes moved
}

// One data type only, a script's per-item loop: buffer_write of every item, then buffer_read,
// through the routines called directly.
constexpr int64_t kItems = 20 * 1000 * 1000;

// Type is the code passed to the built-ins, and it also selects the item size. The sizing knows
// only two widths, one byte for type 1 and four for anything else, so a type of another width
// needs a change there. Type 1 makes a buffer of 20 million bytes, type 8 one of 80 million.
template <int32_t Type>
void BM_Routines_Single(benchmark::State& state) {
    TRoutine write = Bench_Routine("buffer_write");
    TRoutine read = Bench_Routine("buffer_read");
    TRoutine seek = Bench_Routine("buffer_seek");
    const int32_t size = Type == 1 ? 1 : 4;
    int32_t index = Buffer_Create(static_cast<int32_t>(kItems * size), 0, 1);
    RValue args[3], result;
    Number(&args[0], index);
    Number(&args[1], Type);
    Number(&args[2], 0);
    Value_InitUndefined(&result);
    double sum = 0;
    for (auto _ : state) {
        // The seek has its own arguments so that the type in args[1] survives both passes.
        RValue start[3];
        Number(&start[0], index);
        Number(&start[1], 0);
        Number(&start[2], 0);
        seek(&result, nullptr, nullptr, 3, start);
        for (int64_t i = 0; i < kItems; ++i) {
            args[2].val = static_cast<double>(i & 0x7f);
            write(&result, nullptr, nullptr, 3, args);
        }
        seek(&result, nullptr, nullptr, 3, start);
        for (int64_t i = 0; i < kItems; ++i) {
            // Passes only the first two entries, buffer and type; the value left in args[2] by the
            // write loop is not part of the call.
            read(&result, nullptr, nullptr, 2, args);
            sum += result.Kind() == KIND_NUMBER ? result.val : result.v32;  // u8 reads answer int32
        }
    }
    benchmark::DoNotOptimize(sum);
    Buffer_Free(index);
    state.SetItemsProcessed(state.iterations() * kItems * 2);  // items moved
}

// The same through the interpreter's built-in call, as a script's call.i makes it (arguments on
// the value stack, the result left there; instruction dispatch aside).
template <int32_t Type>
void BM_Builtins_Single(benchmark::State& state) {
    // Each object looks up its built-in's id once, here, so the search by name stays out of the
    // timed loop.
    BenchBuiltinCall write("buffer_write"), read("buffer_read"), seek("buffer_seek");
    const int32_t size = Type == 1 ? 1 : 4;
    int32_t index = Buffer_Create(static_cast<int32_t>(kItems * size), 0, 1);
    RValue args[3], start[3];
    Number(&args[0], index);
    Number(&args[1], Type);
    Number(&args[2], 0);
    Number(&start[0], index);
    Number(&start[1], 0);
    Number(&start[2], 0);
    double sum = 0;
    for (auto _ : state) {
        seek(start, 3);
        for (int64_t i = 0; i < kItems; ++i) {
            args[2].val = static_cast<double>(i & 0x7f);
            write(args, 3);
        }
        seek(start, 3);
        for (int64_t i = 0; i < kItems; ++i) {
            // The reference points at the result stored inside the read object, which its next
            // call overwrites, so the value is used at once.
            const RValue& item = read(args, 2);
            sum += item.Kind() == KIND_NUMBER ? item.val : item.v32;  // u8 reads answer int32
        }
    }
    benchmark::DoNotOptimize(sum);
    Buffer_Free(index);
    state.SetItemsProcessed(state.iterations() * kItems * 2);  // items moved
}

// The same loops calling a built-in that does nothing: the floor of a per-item call.
void BM_CallFloor_Single(benchmark::State& state) {
    // This name exists only after CallFloor_Register has run in main.
    BenchBuiltinCall nothing(kCallFloorName);
    RValue args[3];
    for (RValue& arg : args) Number(&arg, 0);
    double sum = 0;
    for (auto _ : state) {
        // Three arguments here and two in the loop below, matching the write and read calls whose
        // floor this is.
        for (int64_t i = 0; i < kItems; ++i) {
            args[2].val = static_cast<double>(i & 0x7f);
            nothing(args, 3);
        }
        for (int64_t i = 0; i < kItems; ++i) sum += nothing(args, 2).val;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kItems * 2);
}
// The item type makes no difference to an empty call. The body runs under two names so that both
// the U8 and the F32 memcpy results have a floor beside them.
void BM_CallFloor_U8(benchmark::State& state) { BM_CallFloor_Single(state); }
void BM_CallFloor_F32(benchmark::State& state) { BM_CallFloor_Single(state); }

template <typename T>
void BM_Memcpy_Single(benchmark::State& state) {
    std::vector<uint8_t> memory(static_cast<size_t>(kItems) * sizeof(T));
    double sum = 0;
    for (auto _ : state) {
        uint8_t* p = memory.data();
        for (int64_t i = 0; i < kItems; ++i) {
            T item = static_cast<T>(i & 0x7f);
            std::memcpy(p, &item, sizeof(T));
            p += sizeof(T);
        }
        // Divides the two passes, as in the mixed version.
        benchmark::ClobberMemory();
        p = memory.data();
        for (int64_t i = 0; i < kItems; ++i) {
            T item;
            std::memcpy(&item, p, sizeof(T));
            sum += item;
            p += sizeof(T);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kItems * 2);  // items moved
}

// Plain wrappers keep template arguments out of the registered names, leaving a prefix and a
// suffix such as U8.
void BM_Routines_U8(benchmark::State& state) { BM_Routines_Single<1>(state); }
void BM_Routines_F32(benchmark::State& state) { BM_Routines_Single<8>(state); }
void BM_Builtins_U8(benchmark::State& state) { BM_Builtins_Single<1>(state); }
void BM_Memcpy_U8(benchmark::State& state) { BM_Memcpy_Single<uint8_t>(state); }
void BM_Builtins_F32(benchmark::State& state) { BM_Builtins_Single<8>(state); }
void BM_Memcpy_F32(benchmark::State& state) { BM_Memcpy_Single<float>(state); }

// The count is fixed at three because one iteration is already long: 20 million writes and 20
// million reads.
BENCHMARK(BM_Routines_U8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Routines_F32)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Builtins_U8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Memcpy_U8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Builtins_F32)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Memcpy_F32)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CallFloor_U8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CallFloor_F32)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Builtins_Mixed100MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Memcpy_Mixed100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    Console_Init();
    Error_Init();
    ScratchText_Init();
    Buffer_Init();
    InitBufferFunctions();
    CallFloor_Register();
    benchmark::Initialize(&argc, argv);
    // All three prefixes are compared with the same memcpy baseline.
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{{"BM_Builtins_", "BM_Memcpy_"}, {"BM_Routines_", "BM_Memcpy_"}, {"BM_CallFloor_", "BM_Memcpy_"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Teardown starts only after the last benchmark, since each one creates and frees its own
    // buffer in this table.
    Buffer_Shutdown();
    Code_Function_Free();
    ScratchText_Shutdown();
    Error_Shutdown();
    return 0;
}
