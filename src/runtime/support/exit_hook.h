// exit_hook.h - the process exit's hook as it stands, for code that puts its own in place for a
// while (the start-up) and must hand the exit on to the one it replaced.
#pragma once

#include "runtime/support/error.h"

// The hook Process_Exit calls now; null when it ends the process at once.
ProcessExitHook Process_CurrentExitHook();
