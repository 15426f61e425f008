// builtin_current.cpp - the record of the built-in being called.
#include "runtime/value/builtin_current.h"

namespace {
const char* g_currentBuiltin = nullptr;
}

const char* Builtin_CurrentName() { return g_currentBuiltin ? g_currentBuiltin : "<unknown>"; }

const char* Builtin_SetCurrentName(const char* name) {
    const char* previous = g_currentBuiltin;
    g_currentBuiltin = name;
    return previous;
}

void Builtin_ResetCurrent() { g_currentBuiltin = nullptr; }
