// builtin_current.cpp - the record of the built-in being called.
#include "runtime/value/builtin_current.h"

const char* g_BuiltinCurrentName = nullptr;

const char* Builtin_CurrentName() { return g_BuiltinCurrentName ? g_BuiltinCurrentName : "<unknown>"; }

void Builtin_ResetCurrent() { g_BuiltinCurrentName = nullptr; }
