// program_image.h - whether memory lies in the program's own image: its code, its literals and
// its static data, all of which stay in place for the whole run. Text found there (a built-in's
// name, say) can be kept by address where other text must be copied.
#pragma once

#include <cstdint>

// The linker's marks around the program's code and data (every linker the build uses sets them).
extern "C" const char __executable_start[];
extern "C" const char _edata[];

inline bool ProgramImage_Contains(const void* p) {
    const auto at = reinterpret_cast<uintptr_t>(p);
    return at >= reinterpret_cast<uintptr_t>(__executable_start) && at < reinterpret_cast<uintptr_t>(_edata);
}
