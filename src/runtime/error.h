// error.h - the runtime's one error path.
#pragma once

#include <cstdint>

struct StringRecord;

struct ErrorState {
    bool capture = false;       // errors only set `pending`
    bool pending = false;       // set by every captured error
    bool fatalShown = false;    // once set, nothing more is shown
    bool occurred = false;      // error_occurred
    StringRecord* lastError = nullptr;  // error_last
    int32_t exitCode = 0;       // returned by the program's entry
};
extern ErrorState g_ErrorState;

// Formats the message (cut to 1024 bytes), reports it as fatal and ends the run.
[[gnu::format(printf, 1, 2)]] void Error_Runtime(const char* format, ...);
void Error_Report(const char* message, bool fatal);

// Every process exit of the runtime goes through this hook so tests can observe it.
using ProcessExitHook = void (*)(int code);
void Process_SetExitHook(ProcessExitHook hook);  // null restores std::exit
[[noreturn]] void Process_Exit(int code);
