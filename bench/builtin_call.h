// builtin_call.h - a built-in called the way the interpreter's call.i calls it: the arguments
// stored as 16-byte entries on a value stack, the call over them, the result read back from
// their place. Only the instruction dispatch is left out.
#pragma once

#include <cstdint>

#include "runtime/code/function_registry.h"
#include "runtime/value/value.h"
#include "runtime/vm/vm_call_builtin.h"
#include "runtime/vm/vm_internal.h"

class BenchBuiltinCall {
public:
    explicit BenchBuiltinCall(const char* name) { Code_Function_Find(name, &m_id); }

    // Up to four arguments, which the call consumes (numbers, in the benchmarks).
    const RValue& operator()(const RValue* args, int32_t n) {
        uint8_t* sp = m_stack + sizeof m_stack - 16 * n;
        for (int32_t i = 0; i < n; ++i) VM_StoreValue(sp + 16 * i, args[i]);
        m_result = VM_LoadValue(VM_CallBuiltinEntries(m_id, n, sp, &m_ctx));
        return m_result;
    }

private:
    int m_id = -1;
    VMExecContext m_ctx;
    alignas(16) uint8_t m_stack[64];
    RValue m_result{};
};
