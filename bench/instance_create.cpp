// instance_create.cpp - the cost of making (and ending) an instance in a game on the generational
// collector, where every instance shows its built-in variables to script object code as accessor
// members: without the creation hook (what a game without that collector pays), with the hook as
// the runner installs it (the members made when a reader first looks for them), and with the
// members made at once (what the first look costs, paid at every creation). The collector runs
// every 1,000 instances in all three, inside the timing: it is what frees what they made.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/bytecode_runner.h"
#include "asm/assembler.h"
#include "datafile/game_data.h"
#include "runtime/code/script.h"
#include "runtime/gc/gc.h"
#include "runtime/instance/instance.h"
#include "runtime/instance/instance_services.h"
#include "runtime/object/object.h"
#include "runtime/object/variable_map.h"
#include "scriptlib/library/js_instance_accessors.h"

namespace {

enum class Members { kNoHook, kOnFirstLook, kAtCreation };

void CreateInstances(benchmark::State& state, Members members) {
    BytecodeRunnerOptions options;
    options.headless = true;
    BytecodeRunner_Start(options);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!bytecode::Assemble(".generational\n.code main\n    exit.i\n", &bytes, &error)) {
        state.SkipWithError(error.c_str());
        BytecodeRunner_Stop();
        return;
    }
    GameData_SetImage(std::move(bytes));
    if (!LoadGameHeader() || !LoadGameData() || !Script_Prepare() || !GC_IsGenerational()) {
        state.SkipWithError("load failed");
        BytecodeRunner_Stop();
        return;
    }
    // The part of the script library's set-up that installs the hook and the members' maker.
    JS_InstanceAccessors_Setup();
    if (members == Members::kNoHook) {
        InstanceServices services = Instance_Services();
        services.onInstanceCreated = nullptr;
        Instance_SetServices(services);
    }
    int32_t made = 0;
    for (auto _ : state) {
        auto* inst = new CInstance(0, 0, 100001 + made % 1000, -1, false);
        if (members == Members::kAtCreation) {
            Object_MakeVariableAccessors(inst, -1);
            if (!inst->variableMap || inst->variableMap->Count() < 50) {
                state.SkipWithError("the instance got no members");
                break;
            }
        }
        benchmark::DoNotOptimize(inst);
        CInstance_Destroy(inst);
        if (++made % 1000 == 0) GC_CollectFull();
    }
    state.SetItemsProcessed(state.iterations());
    BytecodeRunner_Stop();
}

void BM_InstanceCreate_NoHook(benchmark::State& state) { CreateInstances(state, Members::kNoHook); }
void BM_InstanceCreate_MembersOnFirstLook(benchmark::State& state) { CreateInstances(state, Members::kOnFirstLook); }
void BM_InstanceCreate_MembersAtCreation(benchmark::State& state) { CreateInstances(state, Members::kAtCreation); }

BENCHMARK(BM_InstanceCreate_NoHook)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_InstanceCreate_MembersOnFirstLook)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_InstanceCreate_MembersAtCreation)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
