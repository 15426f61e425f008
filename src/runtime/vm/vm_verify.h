// vm_verify.h - the bytecode verifier: run once per code entry when a game loads, before any code
// runs. It walks every path of an entry's instruction stream with a model of the typed value stack
// (the width and kind of each entry, the with-records) and refuses code that the interpreter could
// not run without reading or writing outside what the code itself pushed: pops that do not match
// the pushes, a stack that goes below the frame, calls with more arguments than are on the stack,
// branches and with-distances that leave the code, and operands out of range. Code it accepts
// needs no per-instruction checks of these things while it runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DataChunk;

// What the verifier checks calls against; VM_VerifyEnvOfLoadedGame gives the loaded game's.
struct VMVerifyEnv {
    // The declared argument count of built-in `id` (-1: any count), or false when no built-in has it.
    bool (*builtin)(int32_t id, int32_t* argc) = nullptr;
    int32_t scriptCount = 0;
    // The function id of "@@try_hook@@" (-1 when there is none): its two constant arguments are the
    // handler positions where an exception enters the code with the thrown value on the stack.
    int32_t tryHookId = -1;
};

// Where and why a code entry was refused.
struct VMVerifyFailure {
    int32_t position = 0;
    std::string reason;
};

// Verifies the bytecode [code, code + length) run from byte offset `entry`. True when every path
// is sound; false with the first fault found.
bool VM_VerifyCode(const uint8_t* code, int32_t length, int32_t entry, const VMVerifyEnv& env, VMVerifyFailure* failure);

// The built-in table, script table and try hook of the running process.
VMVerifyEnv VM_VerifyEnvOfLoadedGame();

// Every code entry the loader kept for the interpreter. A refused entry ends the load through the
// damage report of `codeChunk`, naming the entry and the position; the answer is then false.
bool VM_VerifyLoadedCode(const DataChunk& codeChunk);

// The stack model of a code entry that verifies, at the start of the instruction at `position`
// (reached from `entry`): the kinds of its entries, bottom first (the type codes of the entries,
// 7 for a with-record), and how many of them, from the bottom, that instruction leaves where they
// are (it neither pops nor moves them). False when the code does not verify or never reaches
// that position as an instruction. What a stopped run's stack holds is read through it.
bool VM_StackShapeAt(const uint8_t* code, int32_t length, int32_t entry, int32_t position, const VMVerifyEnv& env,
                     std::vector<uint8_t>* kinds, int32_t* untouched);
constexpr uint8_t VM_VERIFY_WITH_RECORD = 7;

// The deepest value stack one code entry may build, in bytes (with-records counted at their
// largest): what a run's 32 KB block holds beside its base frame and the guard below the top.
// Calls into further code still grow the block as they go; the loop's guard stays for them.
constexpr int32_t VM_VERIFY_MAX_STACK_BYTES = 30 * 1024;
