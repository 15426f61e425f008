// profile_marks.h - the profiler's active flag and the kinds of the markers the script runtime
// opens: around a code entry the interpreter runs (kind 1, its code index) and around each
// built-in call the interpreter makes (kind 0, the built-in's index). The profiler sits above the
// runtime: it sets the flag and installs the opening and closing of markers through the instance
// services (InstanceProfileMark). Every site tests the flag first and reaches the marker out of
// line, so that a run without profiling pays one predictable test per site.
#pragma once

#include <cstdint>

constexpr int32_t PROFILER_KIND_BUILTIN = 0;
constexpr int32_t PROFILER_KIND_CODE = 1;

// On only inside a profiled frame (set by the profiler).
extern bool g_ProfilerActive;
