// code_format.h - the format switches of the loaded game that the code loader and the name tables
// read: the bytecode version (newer format above 14) and header option bit 15 (generational collector).
#pragma once

#include <cstdint>

struct CodeFormat {
    int32_t bytecodeVersion = 15;
    bool newFormat = true;      // bytecodeVersion > 14
    bool generational = false;  // header option flag bit 15
};
extern CodeFormat g_CodeFormat;

// Back to the defaults (start of every run).
void CodeFormat_Reset();
void CodeFormat_SetVersion(int32_t bytecodeVersion);
