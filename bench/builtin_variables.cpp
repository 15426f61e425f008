// builtin_variables.cpp - 10M reads and writes of the built-in variable `x` of an instance
// through the interpreter (x = x + 1), set beside the same loop on a local variable in the same run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/bytecode_runner.h"
#include "datafile/game_data.h"
#include "asm/assembler.h"
#include "ratio_reporter.h"
#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/script.h"
#include "runtime/instance/instance.h"
#include "runtime/value/value.h"
#include "runtime/vm/vm.h"

namespace {

// Runs an assembled bytecode loop that adds 1 to a variable, once with a local as the target and
// once with the instance's x. Each benchmark run starts its own headless runner, assembles and
// loads the program, executes its main chunk on a temporary instance and stops the runner again.
// This constant has to equal the limit written out in the assembly text, since the item rate and
// the final check rely on it.
constexpr int64_t kIterations = 10000000;

// for (i = 0; i < 10M; i += 1) TARGET = TARGET + 1; the target starts at 0.
std::string Loop(const std::string& target, const std::string& read) {
    // The counter is a local in both variants, so only access to the target differs. The target is
    // reset to 0 on entry, which lets the same code run again each iteration.
    return R"(
.code main
    push.i 0
    conv.i.v
    pop.v.v )" + target + R"(
    push.i 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.d 10000000
    set.d.v lt
    bf done
    )" + read + R"(
    push.d 1
    add.d.v
    pop.v.v )" + target + R"(
    push.l.v local.i
    push.d 1
    add.d.v
    pop.v.v local.i
    b top
done:
    push.i 0
    conv.i.v
    ret.v
)";
}

void RunLoop(benchmark::State& state, const std::string& source) {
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
    // The image takes over the assembled bytes; the loaders after it run in order, and the first
    // failure skips the rest.
    GameData_SetImage(std::move(bytes));
    if (!LoadGameHeader() || !LoadGameData() || !Script_Prepare()) {
        state.SkipWithError("load failed");
        BytecodeRunner_Stop();
        return;
    }
    int32_t index = -1;
    for (size_t i = 0; i < g_CodeChunks.entries.size(); ++i)
        if (std::string(g_CodeChunks.entries[i].name) == "main") index = static_cast<int32_t>(i);
    auto* self = new CInstance(0, 0, 100001, -1, false);
    CCode code(index, 0);
    for (auto _ : state) {
        RValue result;
        Value_InitUndefined(&result);
        VM_ExecuteCode(&code, self, self, &result, nullptr, 0, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(result);
        Value_Free(&result);
    }
    // x stays 0 in the local variant and ends at 10000000 in the other. That is below 2^24
    // (16777216), so single precision counts every step exactly.
    if (self->x != 0 && self->x != float(kIterations)) state.SkipWithError("x went wrong");
    state.SetItemsProcessed(state.iterations() * kIterations);
    CInstance_Destroy(self);
    BytecodeRunner_Stop();
}

void BM_Local_ReadWrite10M(benchmark::State& state) { RunLoop(state, Loop("local.v", "push.l.v local.v")); }
void BM_BuiltinX_ReadWrite10M(benchmark::State& state) { RunLoop(state, Loop("self.@x", "push.v self.@x")); }

BENCHMARK(BM_Local_ReadWrite10M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltinX_ReadWrite10M)->Unit(benchmark::kMillisecond);

}  // namespace

// No runtime is started here because RunLoop does it for each run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{{"BM_BuiltinX", "BM_Local"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
