// load_log.cpp - the loader's start-up log hook.
#include "runtime/load_log.h"

namespace {
LoadLogFn g_log = nullptr;
}

void Load_SetLog(LoadLogFn fn) { g_log = fn; }

void Load_Log(const char* text) {
    if (g_log && text) g_log(text);
}
