// code_load_fixture.h - a test fixture for the code loader: resets every code-side table, turns the
// process exit into an exception, and provides a small compiled-code link whose routines record calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/code_chunks.h"
#include "datafile/writer.h"
#include "runtime/code/code_link.h"

struct ProcessExitedError {
    int code;
};

// One recorded call of a test routine.
struct RecordedCall {
    std::string routine;
    CInstance* self;
    CInstance* other;
    std::vector<double> args;  // real arguments seen by a script routine
};

// The link the fixture installs: entry 0 "zsl_Script_scr_move" (script), entry 1
// "zsl_Object_obj_player_Step_0" (event), entry 2 "zsl_Script_scr_init" (script).
struct TestLink {
    std::vector<NameBinding> variables;
    std::vector<NameBinding> builtins;
    std::vector<NameBinding*> variablePointers;
    std::vector<NameBinding*> builtinPointers;
    std::vector<CompiledScriptEntry> scripts;
    int32_t globalCount = 2;
    int32_t instanceCount = 2;
    ScriptStackFrame* frameHead = nullptr;
    std::vector<std::string> names;  // backing store of the binding names
};

std::vector<RecordedCall>& CodeLoadFixture_Calls();
TestLink& CodeLoadFixture_Link();

class CodeLoadFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The built-in functions registered for every test: "fn_a" (0), "fn_b" (1), "fn_c" (2).
    // The built-in variables: "x" (0), "y" (1).
    static std::vector<RecordedCall>& Calls();
    static TestLink& Link();

    // Loads an image through both passes; answers LoadGameChunks' result. Exit becomes ProcessExitedError.
    bool Load(std::vector<uint8_t> bytes);
    // Loads and expects the run to end with exit code 1; returns the reported text.
    std::string LoadExpectingExit(std::vector<uint8_t> bytes);
    uint32_t WordAt(size_t offset) const;
    std::string LastError() const;
    std::vector<std::string>& LogLines() { return s_log; }

    static std::vector<std::string> s_log;
};

// Bytecode builder: words and operands, little-endian.
struct Program {
    std::vector<uint8_t> bytes;
    // An instruction with a 4-byte operand; returns the instruction's offset.
    int32_t WithOperand(uint32_t word, uint32_t operand);
    int32_t Plain(uint32_t word);
    // "call" of a function: the operand becomes the function id.
    int32_t Call(uint32_t chainSeed = 0) { return WithOperand(datafile::Instr(0xD9, 2, 0, 0), chainSeed); }
    // "push" of a variable: the operand is a variable reference.
    int32_t PushVar(uint32_t operand = 0) { return WithOperand(datafile::Instr(0xC0, 5, 0, 0), operand); }
};
