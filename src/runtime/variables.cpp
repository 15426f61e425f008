// variables.cpp - variable access by id on instances, the global object and the global scope chain.
#include "runtime/variables.h"

namespace {
JXObjectBase* g_global = nullptr;
}

void Variable_SetGlobalObject(JXObjectBase* global) { g_global = global; }
JXObjectBase* Variable_GlobalObject() { return g_global; }
