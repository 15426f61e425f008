// profile_marks.cpp - the active flag and the installed marker hooks.
#include "runtime/support/profile_marks.h"

#include "runtime/support/seam_registry.h"

bool g_ProfilerActive = false;

namespace {

// Installed only where the profiler starts (a game whose header asks for no profiling has none).
Seam<ProfileMarkHooks> g_hooks{"ProfileMarks_Install", SeamNeed::kOptional};

}  // namespace

void ProfileMarks_Install(const ProfileMarkHooks& hooks) { g_hooks = hooks; }

void ProfileMarks_Begin(int32_t kind, int32_t id) {
    if (g_hooks.begin) g_hooks.begin(kind, id);
}

void ProfileMarks_End() {
    if (g_hooks.end) g_hooks.end();
}
