// console.cpp - the consoles: standard output, remote-debugger and file copies of the runtime's
// text, the in-memory error-report console, and the three process-wide console objects.
#include "runtime/support/console.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "runtime/code/header_flags.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/seam_registry.h"

namespace {
constexpr size_t kConsoleTextSize = 4096;
constexpr size_t kErrStreamFormatSize = 16384;
constexpr int32_t kErrStreamInitialCapacity = 102400;
constexpr size_t kPathSize = 4096;

// Constant initialisation makes these objects usable from other static constructors, before
// Console_Init has run.
constinit TConsole g_mainConsole{CONSOLE_OUTPUT};
constinit TConsole g_debugConsole{CONSOLE_DEBUG};
// The start-up log's form once a -debugoutput file is given.
constinit TConsole g_startupDebugConsole{CONSOLE_DEBUG};
constinit DummyConsole g_dummyConsole;

// Set while the command line is read, before other threads exist.
char g_outputPath[kPathSize];
char g_debugOutputPath[kPathSize];
std::atomic<bool> g_systemDebuggerOutput{false};
std::atomic<ConsoleTextHook> g_debuggerHook{nullptr};

// A null path leaves the slot empty, which means no file; a path over 4095 bytes is cut.
void Console_StorePath(char* slot, const char* path) {
    slot[0] = '\0';
    if (path) std::snprintf(slot, kPathSize, "%s", path);
}

void Console_AppendToFile(const char* path, const char* text) {
    if (path[0] == '\0') return;
    FILE* f = std::fopen(path, "a+");
    if (!f) return;
    std::fputs(text, f);
    std::fclose(f);
}

// Standard output of the newer header: CR LF and LF CR pairs become one LF.
void Console_PrintNormalised(const char* text) {
    // Looking at p[1] stays inside the text, since at the last character it is the terminator. The
    // extra step skips the pair's second half, so CR LF CR LF gives two LFs; a lone CR passes
    // unchanged.
    for (const char* p = text; *p; ++p) {
        if ((p[0] == '\r' && p[1] == '\n') || (p[0] == '\n' && p[1] == '\r')) {
            std::fputc('\n', stdout);
            ++p;
        } else {
            std::fputc(*p, stdout);
        }
    }
}
}  // namespace

tagIConsole* MainConsole = &g_mainConsole;
tagIConsole* DebugConsole = &g_debugConsole;
tagIConsole* StartupLog = &g_dummyConsole;

void tagIConsole::Output(const char* format, ...) {
    va_list args;
    va_start(args, format);
    OutputV(format, args);
    va_end(args);
}

// With the older header the text goes straight to standard output at full length. The hook,
// standard error and the file get the buffered copy, cut to 4095 bytes, and so does standard
// output with the newer header.
void TConsole::OutputV(const char* format, va_list args) {
    if (!format) return;
    const bool newHeader = Header_GetVersionFlag();
    if (!newHeader) {
        va_list direct;
        // The arguments are read a second time by vsnprintf below, and a va_list can't be reused
        // once vprintf has consumed it.
        va_copy(direct, args);
        std::vprintf(format, direct);
        va_end(direct);
    }
    char text[kConsoleTextSize];
    if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';

    // The hook is loaded once into a local, so another thread clearing it between the test and the
    // call can't cause a call through null.
    if (ConsoleTextHook hook = g_debuggerHook.load(std::memory_order_acquire)) hook(text);
    if (g_systemDebuggerOutput.load(std::memory_order_relaxed)) {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
    Console_AppendToFile(m_kind == CONSOLE_OUTPUT ? g_outputPath : g_debugOutputPath, text);
    if (newHeader) Console_PrintNormalised(text);
    std::fflush(stdout);
}

TErrStreamConsole::TErrStreamConsole()
    : m_capacity(kErrStreamInitialCapacity),
      m_text(static_cast<char*>(MM_ALLOC(kErrStreamInitialCapacity, true))) {}

TErrStreamConsole::~TErrStreamConsole() { MM_FREE(m_text); }

// If the constructor got no block, m_text is null and output is dropped.
void TErrStreamConsole::OutputV(const char* format, va_list args) {
    if (!format || !m_text) return;
    char piece[kErrStreamFormatSize];
    int n = std::vsnprintf(piece, sizeof piece, format, args);
    if (n < 0) return;
    // vsnprintf returns the length the whole text would have had, so a cut piece counts as the
    // 16383 bytes actually in the buffer.
    const int32_t added = n < static_cast<int>(sizeof piece) ? n : static_cast<int32_t>(sizeof piece - 1);
    // The margin keeps room for the terminator. With 102000 bytes held and 500 added, 102502
    // reaches the capacity of 102400, and the block grows to 103924.
    if (m_length + added + 2 >= m_capacity) {
        const int32_t grown = m_capacity + added + 1024;
        char* text = static_cast<char*>(MM_REALLOC(m_text, static_cast<size_t>(grown)));
        // The members change only after success; on failure this piece is dropped and length and
        // capacity stay as they were.
        if (!text) return;
        m_text = text;
        m_capacity = grown;
    }
    std::memcpy(m_text + m_length, piece, static_cast<size_t>(added));
    m_length += added;
    m_text[m_length] = '\0';
}

// File paths, the switch and the hook must be set after this call, because it clears them.
void Console_Init() {
    g_outputPath[0] = '\0';
    g_debugOutputPath[0] = '\0';
    g_systemDebuggerOutput.store(false);
    g_debuggerHook.store(nullptr);
    MainConsole = &g_mainConsole;
    DebugConsole = &g_debugConsole;
    StartupLog = &g_dummyConsole;
}

void Console_Shutdown() { Console_Init(); }

void Console_SetOutputFile(const char* path) { Console_StorePath(g_outputPath, path); }

void Console_SetDebugOutputFile(const char* path) {
    Console_StorePath(g_debugOutputPath, path);
    // Setting null or an empty path later turns the start-up log back to the discarding console.
    StartupLog = g_debugOutputPath[0] ? static_cast<tagIConsole*>(&g_startupDebugConsole)
                                      : static_cast<tagIConsole*>(&g_dummyConsole);
}

void Console_SetSystemDebuggerOutput(bool on) { g_systemDebuggerOutput.store(on); }
bool Console_GetSystemDebuggerOutput() { return g_systemDebuggerOutput.load(); }

void Console_SetDebuggerHook(ConsoleTextHook hook) { g_debuggerHook.store(hook); }
ConsoleTextHook Console_DebuggerHook() { return g_debuggerHook.load(); }
const SeamCheck kConsoleDebuggerSeam("Console_SetDebuggerHook", SeamNeed::kAlways, [] { return g_debuggerHook.load() != nullptr; });
