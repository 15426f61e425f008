// machine_stack.h - how much of the running thread's machine stack is left: what lets code that
// nests without a bound of its own (interpreter runs started from native code) stop with a report
// before the stack runs out, whatever each level takes in this build.
#pragma once

#include <cstddef>
#include <cstdint>

// The lowest address of the running thread's stack, found once per thread; 0 when the system
// does not tell.
uintptr_t MachineStack_Low();

// Bytes of the running thread's stack below `at` (an address on it, such as a frame's); SIZE_MAX
// when the stack's extent is unknown.
inline size_t MachineStack_LeftBelow(const void* at) {
    const uintptr_t low = MachineStack_Low();
    if (!low) return SIZE_MAX;
    const uintptr_t here = reinterpret_cast<uintptr_t>(at);
    return here > low ? here - low : 0;
}
