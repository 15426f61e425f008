// crash_handlers.cpp - what a headless run does when it crashes: the script call stack and the
// failing code entry on standard output, a runtime error naming the fault, and exit code 1.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/shell.h"
#include "runtime/code/script_frame.h"
#include "runtime/support/error.h"

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];
std::terminate_handler g_previousTerminate = nullptr;
bool g_installed = false;
// A stack of its own, so that a stack overflow can still be reported. It is mapped apart from the
// heap: a run that never crashes never writes it, and in the heap its pages would be brought in
// with the heap's first megabyte.
constexpr size_t kAltStackSize = 64 * 1024;
void* g_altStack = nullptr;

void* MapAltStack() {
    void* p = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}
volatile sig_atomic_t g_inHandler = 0;

void OnSignal(int signal, siginfo_t* info, void*) {
    // A fault inside the report itself ends the process at once.
    if (g_inHandler) _exit(1);
    g_inHandler = 1;
    Runner_HeadlessExceptionFilter(signal, info ? info->si_addr : nullptr);
}

void ExitNow(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

void OnTerminate() {
    const char* text = "terminate called";
    std::string what;
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            what = e.what();
            text = what.c_str();
        } catch (...) {
            text = "unknown exception";
        }
    }
    Runner_HeadlessRuntimeErrorHandler(0, "<unknown>", 0, text);
}

}  // namespace

void Runner_InstallCrashHandlers() {
    if (g_installed) return;
    if (!g_altStack) g_altStack = MapAltStack();
    if (g_altStack) {
        stack_t stack{};
        stack.ss_sp = g_altStack;
        stack.ss_size = kAltStackSize;
        sigaltstack(&stack, nullptr);
    }
    struct sigaction action{};
    action.sa_sigaction = OnSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
    g_previousTerminate = std::set_terminate(OnTerminate);
    g_installed = true;
}

void Runner_RemoveCrashHandlers() {
    if (!g_installed) return;
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    std::set_terminate(g_previousTerminate);
    stack_t stack{};
    stack.ss_flags = SS_DISABLE;
    sigaltstack(&stack, nullptr);
    if (g_altStack) munmap(g_altStack, kAltStackSize);
    g_altStack = nullptr;
    g_installed = false;
}

void Runner_HeadlessExceptionFilter(int code, const void* address) {
    std::printf("\n");
    std::printf("Exception detected during headless!\n");
    std::printf("ZSL stack frame is!\n");
    // As debug_get_callstack lists it: innermost first, "name:line" with the line counted from 1.
    for (const ScriptStackFrame* f = ScriptFrame_Head(); f; f = f->previous) {
        const char* name = f->name ? f->name : "";
        if (f->line < 0)
            std::printf("%s\n", name);
        else
            std::printf("%s:%d\n", name, f->line + 1);
    }
    VMRunReport run;
    if (g_ErrorHooks.currentRun && g_ErrorHooks.currentRun(&run) && !run.codeName.empty())
        std::printf("Failing function is\n%s", run.codeName.c_str());
    std::fflush(stdout);
    // The fault's address in the runner's one pointer form: 16 upper-case hex digits.
    char where[17];
    std::snprintf(where, sizeof where, "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
    // Whatever the error path does (a launched game would only end its game), the process ends,
    // and without running exit handlers: the fault may have left any lock held.
    g_ErrorSettings.launchedByGame = false;
    Process_SetExitHook(ExitNow);
    Error_Runtime("Exception happened code=%08x address=%s", static_cast<unsigned>(code), where);
    Process_Exit(1);
}

void Runner_HeadlessRuntimeErrorHandler(int type, const char* file, int line, const char* text) {
    std::printf("Error type %d at %s line %d in %s", type, file ? file : "", line, text ? text : "");
    Process_Exit(1);
}
