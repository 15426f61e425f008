// code_format.cpp - the loaded game's format switches.
#include "runtime/code/code_format.h"

CodeFormat g_CodeFormat;

void CodeFormat_Reset() { g_CodeFormat = CodeFormat{}; }

void CodeFormat_SetVersion(int32_t bytecodeVersion) {
    g_CodeFormat.bytecodeVersion = bytecodeVersion;
    g_CodeFormat.newFormat = bytecodeVersion > 14;
}
