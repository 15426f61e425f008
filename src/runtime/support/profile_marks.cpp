// profile_marks.cpp - the profiler's active flag, kept where the interpreter can test it.
#include "runtime/support/profile_marks.h"

bool g_ProfilerActive = false;
