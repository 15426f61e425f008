// vm_call_builtin.h - the interpreter's call of a built-in over the value stack, as a call.i
// instruction makes it: the number-entry form in line (the loop's own call case and the
// benchmarks of the per-item built-ins run it), everything else out of line.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/code/function_registry.h"
#include "runtime/value/value.h"

struct VMExecContext;

// The number entries take the per-item calls, which have few arguments.
constexpr int32_t VM_NUMBER_ENTRY_ARGS = 4;

// A call of built-in `id` with n argument entries (16 bytes each) at `sp`, taken by its number
// entry in place: every argument a plain number, the stack aligned for values, an entry that takes
// the call. The result is then in the last argument's place, which is answered (numbers need no
// release). Null when any of that fails, with nothing changed: the full call takes it. The entry
// is looked up on every call, so a routine replaced since (which drops its entry) is seen at once.
[[gnu::always_inline]] inline uint8_t* VM_CallNumberEntryInPlace(int32_t id, int32_t n, uint8_t* sp) {
    static_assert(KIND_NUMBER == 0 && VM_NUMBER_ENTRY_ARGS == 4, "a number's kind word is 0; four arguments at most");
    const TNumberEntry entry = Code_Function_NumberEntry(id);
    if (!entry || reinterpret_cast<uintptr_t>(sp) % alignof(RValue) != 0) return nullptr;
    // The kind words taken together, without a loop over a count the interpreter knows only at
    // run time: one test and branch for all of them.
    auto kindAt = [sp](int32_t i) {
        uint32_t kind;
        std::memcpy(&kind, sp + 16 * i + 12, sizeof kind);
        return kind;
    };
    uint32_t kinds = 0;
    switch (n) {
    case 4: kinds |= kindAt(3); [[fallthrough]];
    case 3: kinds |= kindAt(2); [[fallthrough]];
    case 2: kinds |= kindAt(1); [[fallthrough]];
    case 1: kinds |= kindAt(0); [[fallthrough]];
    case 0: break;
    default: return nullptr;
    }
    if ((kinds & KIND_MASK) != KIND_NUMBER) return nullptr;
    uint8_t* at = sp + 16 * n - 16;
    return entry(reinterpret_cast<RValue*>(at), reinterpret_cast<const RValue*>(sp), n) ? at : nullptr;
}

// Calls built-in `id` with the n argument entries at `sp` when the number entry does not take
// it: the routine (or the entry over an aligned copy of misaligned arguments), with its errors.
// The arguments are consumed and the result takes their place; answers the new stack top.
uint8_t* VM_CallBuiltinFull(int32_t id, int32_t n, uint8_t* sp, VMExecContext* ctx);

// The whole call: all-number calls go to the built-in's number entry when it has one and takes
// them, every other call to its routine.
inline uint8_t* VM_CallBuiltinEntries(int32_t id, int32_t n, uint8_t* sp, VMExecContext* ctx) {
    if (uint8_t* top = VM_CallNumberEntryInPlace(id, n, sp)) return top;
    return VM_CallBuiltinFull(id, n, sp, ctx);
}
