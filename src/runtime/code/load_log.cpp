// load_log.cpp - the loader's log lines and their test hook.
#include "runtime/code/load_log.h"

#include "runtime/support/console.h"
#include "runtime/support/seam_registry.h"

namespace {
// Both log functions hand their line to one shared hook if set, otherwise to their own console
// through "%s", so percent signs print literally.
Seam<LoadLogFn> g_log{"Load_SetLog", SeamNeed::kOptional};
}

void Load_SetLog(LoadLogFn fn) { g_log = fn; }

void Load_Log(const char* text) {
    if (!text) return;
    if (g_log)
        g_log(text);
    else
        StartupLog->Output("%s", text);
}

void Load_Debug(const char* text) {
    // Null is dropped here, so a hook never receives it.
    if (!text) return;
    if (g_log)
        g_log(text);
    else
        DebugConsole->Output("%s", text);
}
