// bytecode_fuzz.cpp - any bytes as the bytecode of a game's code entry: the data file made around
// them is loaded (the verifier walks the entry) and, when the load accepts it, the entry runs on
// the interpreter with a branch budget. A refused entry ends the load with the damage message;
// nothing may crash, and no sanitizer may object either way.
//
// The game around the input: a helper script (code entry 1, script 0) that answers its first
// argument, a few variable slots, and the built-ins of the bytecode runner plus the try hooks.
#include <cstdio>
#include <string>
#include <vector>

#include "app/bytecode_runner.h"
#include "datafile/game_data.h"
#include "asm/assembler.h"
#include "datafile/code_chunks.h"
#include "datafile/writer.h"
#include "fuzz/fuzz_harness.h"
#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/script.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/support/error.h"
#include "runtime/vm/vm.h"
#include "runtime/vm/vm_internal.h"  // the script hooks the budget wraps

using namespace datafile;

namespace {

// A run ends (through the process exit, which the harness turns into a throw) after this many
// message pumps (each one 4096 branches), or this many exceptions: a handler that throws again
// re-enters itself without a branch. Stopping the run in place would not do: the branch or the
// exception that follows moves the position again.
constexpr int kPumpBudget = 16;
constexpr int kThrowBudget = 256;
constexpr size_t kMaxInput = 4096;
int g_pumps = 0;
int g_throws = 0;
void (*g_throwError)(int, const char*) = nullptr;

void StopWhenSpent() {
    if (++g_pumps >= kPumpBudget) Process_Exit(0);
}

void CountThrow() {
    if (++g_throws >= kThrowBudget) Process_Exit(0);
}

void CountedThrowError(int kind, const char* text) {
    CountThrow();
    g_throwError(kind, text);
}
void CountedThrowBuiltin(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
    CountThrow();
    JS_ThrowBuiltin(result, self, other, argc, args);
}
void CountedFinishFinally(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
    CountThrow();
    JS_FinishFinally(result, self, other, argc, args);
}

void Start() {
    BytecodeRunnerOptions options;
    options.headless = true;
    BytecodeRunner_Start(options);
    ScriptCore_Init();
    VM_InstallScriptCore();
    g_throwError = g_VMScriptHooks.throwError;
    VMScriptHooks hooks = g_VMScriptHooks;
    hooks.throwError = CountedThrowError;
    VM_SetScriptHooks(&hooks);
    Code_Function_Add("@@try_hook@@", JS_TryHook, 2, 1);
    Code_Function_Add("@@try_unhook@@", JS_TryUnhook, 0, 1);
    Code_Function_Add("@@throw@@", CountedThrowBuiltin, 1, 1);
    Code_Function_Add("@@finish_catch@@", JS_FinishCatch, 0, 1);
    Code_Function_Add("@@finish_finally@@", CountedFinishFinally, 0, 1);
    g_pumps = 0;
    g_throws = 0;
    VM_SetMessagePump(StopWhenSpent);
}

void Stop() {
    VM_RemoveScriptCore();
    JS_ResetExceptionState();
    ScriptCore_Shutdown();
    BytecodeRunner_Stop();
}

// "push.v arg.0" then "ret.v".
std::vector<uint8_t> HelperBytecode() {
    std::vector<uint8_t> out;
    PutU32(out, Instr(0xC0, 5, 0, 0xFFF3) | (1u << 30));
    PutU32(out, 0xA0000000u);
    PutU32(out, Instr(0x9C, 5));
    return out;
}

std::vector<uint8_t> Game(const uint8_t* data, size_t size) {
    Writer w;
    CodeChunkWriter code{w, true};
    WriteHeader(w, HeaderInfo{});
    code.Code({{"main", std::vector<uint8_t>(data, data + size), 4}, {"helper", HelperBytecode(), 0, 1}});
    code.Vari(2, 2, 4, {{"g0", -5, 0}, {"inst_a", -1, 1}, {"t", -7, 0}});
    code.Scripts({ScriptRecord{"helper", 1}});
    return w.Finish();
}

void LoadAndRun(const std::vector<uint8_t>& file) {
    GameData_SetImage(file);
    if (!LoadGameHeader() || !LoadGameData()) return;
    CCode main(0, 0);
    RValue result;
    Value_InitUndefined(&result);
    VM_ExecuteCode(&main, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
    Value_Free(&result);
}

// Seeds: programs in the assembler's text, loaded once so that their calls and variables are
// bound, and their bytecode taken from the loaded image.
const char* const kPrograms[] = {
    // The hostile forms: a number stored as a value, arguments from nowhere, dup and swap reaching down.
    "push.i 1\n push.i 0\n push.l 0x4141414141414141\n pop.v.v local.t\n exit.i\n",
    "call.i show_debug_message 2000\n exit.i\n",
    "push.i 1\n dup.i imm=0x8005\n exit.i\n",
    "push.d 1\n conv.d.v\n pop.e.v 4 0\n exit.i\n",
    // Sound code: a counted loop, calls, a with over self, a caught throw.
    "push.i 3\nloop:\n dup.i 0\n conv.i.v\n call.i show_debug_message 1\n popz.v\n push.i 1\n sub.i.i\n dup.i 0\n"
    " push.i 0\n set.i.i gt\n bt loop\n popz.i\n push.d 2\n conv.d.v\n call.i helper 1\n pop.v.v local.t\n exit.i\n",
    "push.i -1\n pushenv done\nbody:\n push.s \"in\"\n conv.s.v\n call.i show_debug_message 1\n popz.v\ndone:\n"
    " popenv body\n push.v self.inst_a\n pop.v.v global.g0\n exit.i\n",
    "push.d -1\n conv.d.v\n push.d 76\n conv.d.v\n call.i @@try_hook@@ 2\n popz.v\n push.d 5\n conv.d.v\n"
    " call.i @@throw@@ 1\n popz.v\n exit.i\n call.i show_debug_message 1\n popz.v\n call.i @@try_unhook@@ 0\n popz.v\n"
    " call.i @@finish_catch@@ 0\n popz.v\n exit.i\n",
    "push.s \"a\"\n conv.s.v\n push.s \"b\"\n conv.s.v\n pop.e.v 4 0\n dup.v 1\n dup.v imm=0x0111\n add.v.v\n"
    " popz.v\n popz.v\n pop.v.~ local.t\n ret.v\n",
};

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    const std::string helper = ".code helper args=1\n.script helper\n push.v arg.0\n ret.v\n";
    for (const char* program : kPrograms) {
        std::vector<uint8_t> file;
        std::string error;
        if (!bytecode::Assemble(std::string(".code main\n") + program + helper, &file, &error)) {
            std::fprintf(stderr, "bytecode fuzz: a seed does not assemble: %s\n", error.c_str());
            continue;
        }
        Start();
        // Hostile seeds are refused by the load: their bytecode is read from the image either way.
        const bool loaded = Fuzz_Guarded([&] {
            GameData_SetImage(file);
            if (LoadGameHeader()) LoadGameChunks();
        });
        std::fprintf(stderr, "bytecode fuzz: seed %zu %s\n", out.size(), loaded ? "loads" : "is refused");
        if (!g_CodeChunks.entries.empty() && g_CodeChunks.image) {
            const CodeEntryInfo& e = g_CodeChunks.entries[0];
            const uint8_t* code = g_CodeChunks.image->Data() + e.bytecodeOffset;
            out.emplace_back(reinterpret_cast<const char*>(code), static_cast<size_t>(e.length));
        }
        Stop();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    const std::vector<uint8_t> file = Game(data, size);
    Start();
    Fuzz_Guarded([&] { LoadAndRun(file); });
    Stop();
    return 0;
}
