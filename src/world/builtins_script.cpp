// builtins_script.cpp - the script built-ins of the resource family: script_exists,
// script_get_name, script_get_text and script_execute, which runs a script chosen at run time (or,
// in games built for function values, calls a function value) with the caller's arguments.
#include "world/builtins_script.h"

#include <cstdio>
#include <string>

#include "data/builtins/builtin_table.h"
#include "runtime/code/code_format.h"
#include "runtime/code/script.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_function.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

#define BUILTIN(name)                                                                                 \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// A script sees at most this many arguments (argument0 ... argument15 less the script itself).
constexpr int32_t kArgumentSlots = 16;

BUILTIN(F_ScriptExists) { Value_SetReal(result, Script_Exists(JXGI32(args, 0)) ? 1 : 0); }

BUILTIN(F_ScriptGetName) { Value_AssignString(result, Script_GetName(JXGI32(args, 0))); }

BUILTIN(F_ScriptGetText) {
    const CScript* script = Script_Get(JXGI32(args, 0));
    if (!script) {
        Value_AssignString(result, "");
        return;
    }
    char* text = script->GetText();
    Value_AssignString(result, text ? text : "");
    delete[] text;
}

bool IsFunctionValue(const RValue& v) { return v.Kind() == KIND_OBJECT && v.obj && JS_IsFunctionObject(v.obj); }

BUILTIN(F_ScriptExecute) {
    // Games built for function values may pass one in place of a script index; it takes every
    // argument that follows.
    if (argc >= 1 && g_CodeFormat.generational && IsFunctionValue(args[0])) {
        JS_CallValueIfFunction(JS_AsObject(self), result, &args[0], argc - 1, args + 1);
        return;
    }
    const int32_t index = argc >= 1 ? JXGI32(args, 0) : -1;
    if (!Script_Exists(index)) {
        Error_Report("Trying to execute non-existing script.", false);
        return;
    }
    // Arguments past the sixteenth value are dropped without a word.
    const int32_t n = argc < kArgumentSlots ? argc : kArgumentSlots;
    RValue passed[kArgumentSlots];
    for (RValue& v : passed) {
        Value_InitUndefined(&v);
        Value_SetReal(&v, 0);
    }
    for (int32_t i = 1; i < n; ++i) Value_Assign(&passed[i - 1], &args[i]);
    RValue local;
    Value_InitUndefined(&local);
    Value_SetReal(&local, 0);
    ScriptArgumentBlock block{n - 1, passed};
    // The argument count the script reads is set (and restored) by Script_Execute.
    const bool pendingBefore = g_ErrorState.pending;
    Script_Execute(index, self, other, n - 1, &local, &block);
    if (g_ErrorState.pending) {
        const StringRecord* last = g_ErrorState.lastError;
        std::string text = std::string("In script ") + Script_GetName(index) + ":\n";
        if (last && last->text) text += last->text;
        Error_Report(text.c_str(), false);
    }
    g_ErrorState.pending = g_ErrorState.pending || pendingBefore;
    Value_Assign(result, &local);
    Value_Free(&local);
    // Freed values are left undefined, so the ones Script_Execute already dropped free as nothing.
    for (RValue& v : passed) Value_Free(&v);
}

constexpr BuiltinEntry kScriptBuiltins[] = {
    {"script_exists", F_ScriptExists, 1},
    {"script_get_name", F_ScriptGetName, 1},
    {"script_get_text", F_ScriptGetText, 1},
    {"script_execute", F_ScriptExecute, -1},
};

}  // namespace

void Script_RegisterResourceBuiltins() { Builtins_AddTable<kScriptBuiltins>(); }

#undef BUILTIN
