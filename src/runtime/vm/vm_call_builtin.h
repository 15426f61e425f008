// vm_call_builtin.h - the interpreter's call of a built-in over the value stack, as a call.i
// instruction makes it (the benchmarks of the per-item built-ins measure through it).
#pragma once

#include <cstdint>

struct VMExecContext;

// Calls built-in `id` with the n argument entries (16 bytes each) at `sp`: all-number calls go to
// the built-in's number entry when it has one and takes them, every other call to its routine.
// The arguments are consumed and the result takes their place; answers the new stack top.
uint8_t* VM_CallBuiltinEntries(int32_t id, int32_t n, uint8_t* sp, VMExecContext* ctx);
