// debug_code.h - the code blocks a debugger sends for watches and breakpoint conditions: bytecode
// with fix-ups of variable ids, function indexes and text pushes. A block is read whole, its
// fix-ups applied, and it passes the load-time verifier before it may run; it then runs as an
// interpreted call named "watch" with the self, other and Locals object of the code the game is
// in (outside any code: a spare instance of the debugger's own), its errors captured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/debugger/debug_wire.h"

struct RValue;

struct DebugCodeBlock {
    std::vector<uint8_t> code;
    std::vector<std::string> texts;
};

// Reads one block from the request and applies its fix-ups. False (with the reason) when the
// request ends early (the request is then failed), a fix-up points outside the code, or a name
// is unknown (the whole block is read all the same).
bool DebugCode_Read(DebugRequest& request, DebugCodeBlock* out, std::string* why);
// Reads one block and checks its shape only (lengths, and fix-ups and text pushes inside the
// code), resolving no name: a breakpoint's condition names what the code it stops in can see.
// False (with the reason) as DebugCode_Read, but never for an unknown name.
bool DebugCode_CheckShape(DebugRequest& request, std::string* why);
// The load-time verifier over the block: false with the reason when it would not run soundly.
bool DebugCode_Verify(const DebugCodeBlock& block, std::string* why);
// Runs a verified block. False when it raised an error: `result` is then the string
// "Unable to evaluate".
bool DebugCode_Run(const DebugCodeBlock& block, RValue* result);
// Read, verify and run in one step (a watch): false and "Unable to evaluate" on any failure.
bool DebugCode_Evaluate(DebugRequest& request, RValue* result);
// Frees the instance watches run on outside any code (debugger shutdown).
void DebugCode_DropSpareInstance();
