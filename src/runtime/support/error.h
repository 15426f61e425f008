// error.h - the runtime's one error path: runtime errors end the run (unless captured), reports
// name where the game was, and the dialog, console line and error_last show them.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/support/error_hooks.h"

struct StringRecord;
struct VMExecContext;

struct ErrorState {
    bool capture = false;       // errors only set `pending`
    bool pending = false;       // set by every captured error and every VM_Error
    bool fatalShown = false;    // once set, nothing more is shown
    bool occurred = false;      // error_occurred
    StringRecord* lastError = nullptr;  // error_last
    int32_t exitCode = 0;       // returned by the program's entry; 1 after any report
};
extern ErrorState g_ErrorState;

// Clears the error state (start-up runs twice in one process); shutdown drops error_last.
void Error_Init();
void Error_Shutdown();

// Formats the message (cut to 1024 bytes), reports it as fatal and ends the run: through the
// game's end when another game launched this run, else by a process exit with code 1.
// In capture mode only the pending flag is set and the call returns at once.
[[gnu::format(printf, 1, 2)]] void Error_Runtime(const char* format, ...);
// The interpreter's form: always sets the pending flag; in capture mode it stops the run of
// `context` and returns; otherwise as Error_Runtime with exit code -1.
[[gnu::format(printf, 2, 3)]] void VM_Error(VMExecContext* context, const char* format, ...);

// Ends the run after a fatal report: through the game's end when another game launched this
// run (it resumes, and the call returns), else by a process exit with `exitCode`.
void Error_EndRun(int exitCode);

// Builds the full report (context header, interpreted position, call stack) and shows it.
void Error_Report(const char* message, bool fatal);
// Shows a report: dialog, input cleared, error_last, console line, flags; a fatal one ends the game.
void Error_Show(const char* text, bool fatal);
// Shows the error dialog; true when the user chose to abort.
bool Error_ShowDialog(const char* text, bool ignoreAllowed);
// The dialog's text: a rule line, then the message with CR LF line ends and tabs as 7 blanks.
std::string Error_DialogText(const char* text);

// The script name given to error objects.
const char* VM_CurrentScriptName();

// Every process exit of the runtime goes through this hook so tests can observe it.
using ProcessExitHook = void (*)(int code);
void Process_SetExitHook(ProcessExitHook hook);  // null restores std::exit
[[noreturn]] void Process_Exit(int code);
