// debugger_messages.cpp - the remote debugger's message list as the lower layers reach it (see
// debugger_messages.h).
#include "runtime/support/debugger_messages.h"

#include <cstdarg>
#include <cstdio>

#include "runtime/support/seam_registry.h"

namespace {

// The list keeps each text in this many characters (the terminating zero included).
constexpr size_t kMessageTextLimit = 512;

Seam<DebuggerMessageSink> g_sink{"DebuggerMessages_SetSink"};

}  // namespace

void DebuggerMessages_SetSink(DebuggerMessageSink sink) { g_sink = sink; }

void DebuggerMessages_Queue(uint16_t category, const char* format, ...) {
    const DebuggerMessageSink sink = g_sink;
    if (!sink) return;
    char text[kMessageTextLimit];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    sink(category, text);
}
