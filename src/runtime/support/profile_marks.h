// profile_marks.h - the profiler's markers as the script runtime opens them: around a code entry
// the interpreter runs (kind 1, its code index) and around each built-in call the interpreter
// makes (kind 0, the built-in's index). The profiler sits above the runtime: it keeps the active
// flag and installs the opening and closing. Every site tests the flag first and reaches the
// markers out of line, so that a run without profiling pays one predictable test per site.
#pragma once

#include <cstdint>

constexpr int32_t PROFILER_KIND_BUILTIN = 0;
constexpr int32_t PROFILER_KIND_CODE = 1;

// On only inside a profiled frame (set by the profiler).
extern bool g_ProfilerActive;

struct ProfileMarkHooks {
    void (*begin)(int32_t kind, int32_t id);
    void (*end)();
};

// The profiler's start installs its markers; its shutdown empties them (`hooks` of nulls).
void ProfileMarks_Install(const ProfileMarkHooks& hooks);

// Opens and closes a marker through the installed hooks (nothing when none is installed).
void ProfileMarks_Begin(int32_t kind, int32_t id);
void ProfileMarks_End();

// A marker around a run or a call, for the sites' profiled path: closed on every way out.
class ProfileMarkScope {
public:
    ProfileMarkScope(int32_t kind, int32_t id) { ProfileMarks_Begin(kind, id); }
    ~ProfileMarkScope() { ProfileMarks_End(); }
    ProfileMarkScope(const ProfileMarkScope&) = delete;
    ProfileMarkScope& operator=(const ProfileMarkScope&) = delete;
};
