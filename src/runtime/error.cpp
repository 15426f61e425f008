// error.cpp - the runtime error path: capture mode, the report and the end of the run.
#include "runtime/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "runtime/value.h"

ErrorState g_ErrorState;

namespace {
ProcessExitHook g_exitHook = nullptr;
}

void Process_SetExitHook(ProcessExitHook hook) { g_exitHook = hook; }

void Process_Exit(int code) {
    std::fflush(stdout);
    if (g_exitHook) g_exitHook(code);
    // A hook that returns must not let the run continue past a fatal error.
    std::exit(code);
}

void Error_Report(const char* message, bool fatal) {
    g_ErrorState.exitCode = 1;
    if (g_ErrorState.fatalShown) return;
    StringRecord* old = g_ErrorState.lastError;
    g_ErrorState.lastError = StringRecord::New(message ? message : "");
    StringRecord::Release(old);
    if (!g_ErrorState.capture) std::printf("ERROR!!! :: %s%s\n", fatal ? "FATAL " : "", message ? message : "");
    g_ErrorState.occurred = true;
    if (fatal) g_ErrorState.fatalShown = true;
}

void Error_Runtime(const char* format, ...) {
    if (g_ErrorState.capture) {
        g_ErrorState.pending = true;
        return;
    }
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    Error_Report(text, true);
    Process_Exit(1);
}
