// console.h - the console interface through which the runtime prints, its implementations, and
// the three process-wide consoles (MainConsole, DebugConsole, StartupLog).
#pragma once

#include <cstdarg>
#include <cstdint>

struct tagIConsole {
    virtual ~tagIConsole() = default;
    // Kept for callers of the interface; every console of the runner answers true.
    virtual bool Query(int32_t, int32_t) { return true; }
    // printf-like output.
    [[gnu::format(printf, 2, 3)]] void Output(const char* format, ...);
    virtual void OutputV(const char* format, va_list args) = 0;
};

enum ConsoleKind : uint8_t {
    CONSOLE_OUTPUT = 0,  // copies to the -output file
    CONSOLE_DEBUG = 1,   // copies to the -debugoutput file
};

// Prints to standard output, the remote debugger, the system-debugger stream and the
// console's file. Formats into a buffer on the caller's stack, so threads may print at once.
struct TConsole : tagIConsole {
    constexpr explicit TConsole(ConsoleKind kind) : m_kind(kind) {}
    void OutputV(const char* format, va_list args) override;
    ConsoleKind Kind() const { return m_kind; }

private:
    ConsoleKind m_kind;
};

struct DummyConsole : tagIConsole {
    constexpr DummyConsole() = default;
    void OutputV(const char*, va_list) override {}
};

// Collects text in a growing memory-manager block (the error reports' call-stack and header
// texts). Main thread only.
struct TErrStreamConsole : tagIConsole {
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;
    void OutputV(const char* format, va_list args) override;
    const char* Text() const { return m_text ? m_text : ""; }
    int32_t Length() const { return m_length; }
    int32_t Capacity() const { return m_capacity; }

private:
    int32_t m_capacity;
    int32_t m_length = 0;
    char* m_text;
};

// Never null. StartupLog discards its text unless a -debugoutput file is set, when it
// writes like the debug console.
extern tagIConsole* MainConsole;
extern tagIConsole* DebugConsole;
extern tagIConsole* StartupLog;

// Resets the file copies, switches and hooks and points StartupLog at the discarding console.
void Console_Init();
void Console_Shutdown();

// The command line's -output and -debugoutput files (null or "" for none). Each line is
// appended to the file and the file closed again, so the file is complete at any time.
void Console_SetOutputFile(const char* path);
void Console_SetDebugOutputFile(const char* path);

// "OutputDebugOn" / "OutputDebugOff": copy every console text to standard error.
void Console_SetSystemDebuggerOutput(bool on);
bool Console_GetSystemDebuggerOutput();

// Called with every console text; the remote debugger installs it and forwards the text
// while a connection exists (null: none).
using ConsoleTextHook = void (*)(const char* text);
void Console_SetDebuggerHook(ConsoleTextHook hook);
ConsoleTextHook Console_DebuggerHook();

// Registers the console built-ins (show_debug_message).
void Builtins_RegisterConsole();
// show_debug_message's work, also called by compiled scripts: the value's text on the main
// console, one line up to 1024 bytes, longer texts in pieces of 1023 bytes and the rest.
// The text also goes to the remote debugger's message list (user output).
struct RValue;
void ShowDebugMessage(const RValue* value);
