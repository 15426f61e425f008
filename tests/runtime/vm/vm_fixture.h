// vm_fixture.h - a fixture for interpreter tests: the runner's start-up with the compiled-build
// switch off, programs assembled by the project's assembler and loaded by the real loader, test
// built-ins that record what they see, and the process exit turned into an exception.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/bytecode_runner.h"
#include "datafile/game_data.h"
#include "asm/assembler.h"
#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/script.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "runtime/vm/vm.h"

struct VMExited {
    int code;
};

class VMFixture : public ::testing::Test {
protected:
    static std::vector<std::string>& Out() {
        static std::vector<std::string> out;
        return out;
    }

    void SetUp() override {
        BytecodeRunnerOptions options;
        options.headless = true;
        BytecodeRunner_Start(options);
        Process_SetExitHook([](int code) { throw VMExited{code}; });
        Out().clear();
        // out(v): records v's text.
        Code_Function_Add("out", [](RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
            (void)result;
            Out().push_back(argc > 0 ? JXGS(args, 0) : "");
        }, 1, 1);
        // argc(...): the number of arguments it got.
        Code_Function_Add("count_args", [](RValue* result, CInstance*, CInstance*, int argc, RValue*) {
            Value_SetReal(result, argc);
        }, -1, 1);
    }

    void TearDown() override {
        Process_SetExitHook(nullptr);
        BytecodeRunner_Stop();
    }

    // Assembles and loads a program (with the chunks `parts` adds); the game's
    // global-initialisation codes run.
    void Load(const std::string& source, const bytecode::GameParts& parts = {}) {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(bytecode::Assemble(source, &bytes, &error, parts)) << error;
        GameData_SetImage(std::move(bytes));
        ASSERT_TRUE(LoadGameHeader());
        ASSERT_TRUE(LoadGameData());
        ASSERT_TRUE(Script_Prepare());
    }

    static int32_t EntryIndex(const std::string& name) {
        for (size_t i = 0; i < g_CodeChunks.entries.size(); ++i)
            if (g_CodeChunks.entries[i].name == name) return static_cast<int32_t>(i);
        return -1;
    }

    // Runs a code entry; the run's result (undefined when it left none).
    RValue Run(const std::string& name, CInstance* self = nullptr, std::vector<RValue> args = {}) {
        RValue result;
        Value_InitUndefined(&result);
        const int32_t index = EntryIndex(name);
        EXPECT_GE(index, 0) << name;
        if (index < 0) return result;
        CCode code(index, 0);
        VM_ExecuteCode(&code, self, self, &result, nullptr, static_cast<int32_t>(args.size()), args.data(), 0, nullptr);
        for (RValue& a : args) Value_Free(&a);
        return result;
    }

    // Runs and expects the run to end through the error path; answers the report's message.
    std::string RunExpectingError(const std::string& name, CInstance* self = nullptr) {
        try {
            RValue r = Run(name, self);
            Value_Free(&r);
        } catch (const VMExited&) {
            return LastMessage();
        }
        ADD_FAILURE() << "the run did not end with an error";
        return "";
    }

    static std::string LastMessage() {
        const StringRecord* rec = g_ErrorState.lastError;
        std::string report = rec && rec->text ? rec->text : "";
        size_t start = report.find("\n\n\n");
        if (start == std::string::npos) return report;
        start += 3;
        size_t end = report.find("\n####", start);
        // The line naming the interpreted code follows the message.
        const size_t at = report.rfind("\nat ", end);
        if (at != std::string::npos && at >= start) end = at;
        return report.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }

    static double Real(const RValue& v) { return v.val; }
    static std::string Text(const RValue& v) { return v.Kind() == KIND_STRING && v.str && v.str->text ? v.str->text : "<not a string>"; }
};
