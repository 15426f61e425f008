// error.cpp - the runtime error path: capture mode, the report with its context header and call
// stack, showing it, and the end of the run.
#include "runtime/support/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/support/c_locale.h"
#include "runtime/support/console.h"
#include "runtime/code/script_frame.h"
#include "runtime/support/seam_registry.h"
#include "runtime/value/value.h"

ErrorState g_ErrorState;
ErrorReportContext g_ErrorContext;
ErrorSettings g_ErrorSettings;
// The graphics need no preparation before a modal dialog on this platform.
Seam<ErrorHooks> g_ErrorHooks{"g_ErrorHooks", SeamNeed::kAlways, &ErrorHooks::prepareDialog};

namespace {
// Without one the process ends the plain way.
Seam<ProcessExitHook> g_exitHook{"Process_SetExitHook", SeamNeed::kOptional};

constexpr size_t kMessageSize = 1024;      // a runtime error's message, terminator included
constexpr size_t kHeaderSize = 32768;      // the report header, terminator included
constexpr int32_t kRoomCodeEndGame = -400;

const char kDashLine[] =
    "--------------------------------------------------------------------------------------------\n";
const char kHashLine[] =
    "############################################################################################\n";

std::string FormatHeaderPiece(const char* format, ...) {
    std::string text(kHeaderSize, '\0');
    va_list ap;
    va_start(ap, format);
    int n = CLocale_VFormat(text.data(), text.size(), format, ap);
    va_end(ap);
    if (n < 0) n = 0;
    text.resize(static_cast<size_t>(n) < kHeaderSize ? static_cast<size_t>(n) : kHeaderSize - 1);
    return text;
}

const char* NameOr(const char* (*hook)(int32_t), int32_t index) {
    const char* name = hook ? hook(index) : nullptr;
    return name ? name : "<undefined>";
}

const char* EventName(int32_t type, int32_t sub) {
    const char* name = g_ErrorHooks.eventName ? g_ErrorHooks.eventName(type, sub) : nullptr;
    return name ? name : "<undefined>";
}

// The number written by the decimal digits that end a name; false when it ends otherwise.
bool TrailingNumber(const std::string& name, int32_t* out) {
    size_t start = name.size();
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    if (start == name.size()) return false;
    int64_t value = 0;
    for (size_t i = start; i < name.size() && value <= INT32_MAX; ++i) value = value * 10 + (name[i] - '0');
    *out = value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
    return true;
}

void CallStackText(TErrStreamConsole& text) {
    text.Output("%s", kDashLine);
    for (const ScriptStackFrame* f = ScriptFrame_Head(); f; f = f->previous) {
        const char* name = f->name ? f->name : "";
        if (f->line < 0)
            text.Output("called from - %s\n", name);
        else
            text.Output("called from - %s (line %d)\n", name, f->line);
    }
}

std::string HeaderText(const char* prefix, int32_t action, const char* message) {
    const ErrorReportContext& ctx = g_ErrorContext;
    switch (ctx.eventType) {
        case ERROR_EVENT_ROOM_CREATION:
            return FormatHeaderPiece("%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", prefix,
                                     NameOr(g_ErrorHooks.roomName, ctx.roomIndex), message);
        case ERROR_EVENT_SHADER:
            return FormatHeaderPiece("%s%s\n\n\n%s\n",
                                     ctx.shaderIsFragment
                                         ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                         : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ",
                                     ctx.shaderName ? ctx.shaderName : "", message);
        case ERROR_EVENT_TIMELINE:
            return FormatHeaderPiece("%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", prefix,
                                     action, ctx.eventSubNumber, NameOr(g_ErrorHooks.timeLineName, ctx.objectIndex),
                                     message);
        default:
            return FormatHeaderPiece("%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix, action,
                                     EventName(ctx.eventType, ctx.eventSubNumber),
                                     NameOr(g_ErrorHooks.objectName, ctx.objectIndex), message);
    }
}

// Formats a runtime error's message into its fixed-size buffer (cut to fit).
void FormatMessage(char* text, const char* format, va_list ap) {
    if (CLocale_VFormat(text, kMessageSize, format, ap) < 0) text[0] = '\0';
}

}  // namespace

void Error_ResetEnvironment() {
    g_ErrorContext = ErrorReportContext{};
    g_ErrorSettings = ErrorSettings{};
    g_ErrorHooks = ErrorHooks{};
}

void Error_Init() {
    Error_Shutdown();
    g_ErrorState = ErrorState{};
}

void Error_Shutdown() {
    StringRecord* last = g_ErrorState.lastError;
    g_ErrorState.lastError = nullptr;
    StringRecord::Release(last);
}

void Process_SetExitHook(ProcessExitHook hook) { g_exitHook = hook; }
ProcessExitHook Process_CurrentExitHook() { return g_exitHook; }

void Process_Exit(int code) {
    std::fflush(stdout);
    // A hook that throws (a test's or a fuzzer's) leaves the runs' frames behind for good, and a
    // later start-up in the same process must not reach them.
    if (g_ErrorHooks.abandonRuns) g_ErrorHooks.abandonRuns();
    // Taken once: a failure reported while the files are written must not write them again.
    if (void (*writeBack)() = g_ErrorHooks.writeBackFiles) {
        g_ErrorHooks.writeBackFiles = nullptr;
        writeBack();
    }
    if (g_exitHook) g_exitHook(code);
    // A hook that returns must not let the run continue past a fatal error.
    std::exit(code);
}

void Error_EndRun(int exitCode) {
    if (g_ErrorSettings.launchedByGame) {
        // The launching game resumes: end this game instead of the process.
        if (g_ErrorHooks.endGame) g_ErrorHooks.endGame();
        return;
    }
    Process_Exit(exitCode);
}

void Error_Show(const char* text, bool fatal) {
    if (g_ErrorState.fatalShown) return;
    if (!text) text = "";
    fatal = fatal || g_ErrorSettings.allErrorsFatal;
    // On the console before the box comes up: a run ended while the box is up (Ctrl+C, SIGTERM)
    // still leaves the reason where it was started from.
    if (!g_ErrorState.capture) MainConsole->Output("ERROR!!! :: %s\n", text);
    if (!g_ErrorSettings.headless) {
        if (g_ErrorHooks.prepareDialog) g_ErrorHooks.prepareDialog();
        if (g_ErrorSettings.dialogsOn) {
            bool abort = Error_ShowDialog(text, !fatal);
            if (!fatal) fatal = abort;
        }
    }
    if (g_ErrorHooks.clearInput) g_ErrorHooks.clearInput();
    StringRecord* old = g_ErrorState.lastError;
    g_ErrorState.lastError = StringRecord::New(text);
    StringRecord::Release(old);
    g_ErrorState.occurred = true;
    if (fatal) {
        g_ErrorState.fatalShown = true;
        if (g_ErrorHooks.setPendingRoomCode) g_ErrorHooks.setPendingRoomCode(kRoomCodeEndGame);
        if (g_ErrorHooks.postQuit) g_ErrorHooks.postQuit();
    }
}

void Error_Report(const char* message, bool fatal) {
    if (!message) message = "";
    g_ErrorState.exitCode = 1;
    const char* prefix = fatal ? "FATAL " : "";

    int32_t action = g_ErrorContext.actionIndex + 1;
    VMRunReport run;
    const bool haveRun = g_ErrorHooks.currentRun && g_ErrorHooks.currentRun(&run);
    if (haveRun && run.hasDebugInfo && run.scriptName.compare(0, 10, "zsl_Object") == 0)
        TrailingNumber(run.scriptName, &action);  // compiled object events end in their action number

    TErrStreamConsole callStack;
    CallStackText(callStack);
    std::string header = HeaderText(prefix, action, message);

    TErrStreamConsole full;
    full.Output("%s", kHashLine);
    full.Output("%s\n", header.c_str());
    if (haveRun) {
        if (run.hasDebugInfo) {
            const std::string& where = run.scriptName.empty() ? run.codeName : run.scriptName;
            full.Output(" at %s (line %d) - %s\n", where.c_str(), run.line, run.lineText.c_str());
        } else {
            full.Output("at %s\n", run.codeName.c_str());
        }
    }
    full.Output("%s", kHashLine);
    full.Output("%s", callStack.Text());

    if (!g_ErrorState.fatalShown) Error_Show(full.Text(), fatal);
}

void Error_Runtime(const char* format, ...) {
    if (g_ErrorState.capture) {
        g_ErrorState.pending = true;
        return;
    }
    char text[kMessageSize];
    va_list ap;
    va_start(ap, format);
    FormatMessage(text, format, ap);
    va_end(ap);
    Error_Report(text, true);
    Error_EndRun(1);
}

void VM_Error(VMExecContext* context, const char* format, ...) {
    g_ErrorState.pending = true;
    if (g_ErrorState.capture) {
        if (g_ErrorHooks.stopRun && context) g_ErrorHooks.stopRun(context);
        return;
    }
    char text[kMessageSize];
    va_list ap;
    va_start(ap, format);
    FormatMessage(text, format, ap);
    va_end(ap);
    Error_Report(text, true);
    Error_EndRun(-1);
}

const char* VM_CurrentScriptName() { return ""; }
