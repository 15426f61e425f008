// interpreter_forms_runner.h - runs the programs of interpreter_forms.h on the interpreter: the
// runner started as the bytecode runner starts it (with the math and string built-ins, the built-in
// variables and the world's instance look-ups), every program in one data file, one registered
// instance as self and other. Shared by the forms benchmark and its test.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app/builtin_variables_global.h"
#include "app/bytecode_runner.h"
#include "asm/assembler.h"
#include "data/builtins/builtins_math.h"
#include "data/builtins/builtins_string.h"
#include "datafile/game_data.h"
#include "interpreter_forms.h"
#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/script.h"
#include "runtime/instance/instance.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/value/value.h"
#include "runtime/vm/vm.h"
#include "world/collision/instance_iteration.h"
#include "world/objects/event_names.h"

namespace forms {

inline double CpuMs() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A number as both sides print it (Lua's integers as the reals they equal).
inline std::string NumberText(double d) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", d);
    return buffer;
}

inline std::string ValueText(const RValue& v) {
    switch (v.Kind()) {
    case KIND_NUMBER: return NumberText(v.val);
    case KIND_INT32: return NumberText(double(v.v32));
    case KIND_INT64: return NumberText(double(v.v64));
    case KIND_STRING: return Value_StringTextOrNull(&v) ? Value_StringTextOrNull(&v) : "";
    default: return "<kind " + std::to_string(v.Kind()) + ">";
    }
}

class FormsRunner {
public:
    bool Start(const std::string& source, std::string* error) {
        BytecodeRunnerOptions options;
        options.headless = true;
        BytecodeRunner_Start(options);
        ScriptCore_Init();
        JS_RegisterRuntimeBuiltins();
        VM_InstallScriptCore();
        InitMathFunctions();
        InitStringFunctions();
        BuiltInVariables_RegisterAll();
        // The world's instance look-ups, as the runner installs them: an id on the stack finds
        // its instance through them.
        InstanceIteration_Install();
        Event_InstallErrorNames();
        std::vector<uint8_t> bytes;
        if (!bytecode::Assemble(source, &bytes, error)) return false;
        GameData_SetImage(std::move(bytes));
        if (!LoadGameHeader() || !LoadGameData() || !Script_Prepare()) {
            *error = "the programs failed to load";
            return false;
        }
        m_self = new CInstance(0, 0, forms::kInstanceId, 0, false);
        CInstance_Register(m_self);
        std::string ignored;
        Run("forms_init", &ignored);
        return true;
    }

    void Stop() {
        if (m_self) {
            CInstance_Unregister(m_self);
            delete m_self;
        }
        VM_RemoveScriptCore();
        JS_ResetExceptionState();
        ScriptCore_Shutdown();
        BytecodeRunner_Stop();
    }

    // Runs an entry with the instance as self and other and the arguments 1.5, 2, 3; its CPU time
    // in ms, its answer in *answer (or why it could not run).
    double Run(const std::string& entry, std::string* answer) {
        const int32_t index = EntryIndex(entry);
        if (index < 0) {
            *answer = "<no entry " + entry + ">";
            return 0;
        }
        CCode code(index, 0);
        RValue args[3];
        const double values[3] = {1.5, 2, 3};
        for (int k = 0; k < 3; ++k) {
            Value_InitUndefined(&args[k]);
            Value_SetReal(&args[k], values[k]);
        }
        RValue result;
        Value_InitUndefined(&result);
        const double start = CpuMs();
        VM_ExecuteCode(&code, m_self, m_self, &result, nullptr, 3, args, 0, nullptr);
        const double ms = CpuMs() - start;
        *answer = ValueText(result);
        Value_Free(&result);
        return ms;
    }

private:
    static int32_t EntryIndex(const std::string& name) {
        for (size_t i = 0; i < g_CodeChunks.entries.size(); ++i)
            if (name == g_CodeChunks.entries[i].name) return static_cast<int32_t>(i);
        return -1;
    }

    CInstance* m_self = nullptr;
};

}  // namespace forms
