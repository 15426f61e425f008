// debugger_messages.h - the remote debugger's message list as the layers below the debugger reach
// it: user output (show_debug_message, dialogs) and game events (restarts, room switches, saves and
// loads). The debugger installs the sink at start-up and decides there whether a message is kept
// (the version-2 mode, the header's switch that silences debugger messages, a server to send to);
// without a sink every message is dropped.
#pragma once

#include <cstdint>

constexpr uint16_t DEBUGGER_MESSAGE_USER_OUTPUT = 1;
constexpr uint16_t DEBUGGER_MESSAGE_GAME_EVENT = 2;
constexpr uint16_t DEBUGGER_MESSAGE_SURFACES = 4;

using DebuggerMessageSink = void (*)(uint16_t category, const char* text);
void DebuggerMessages_SetSink(DebuggerMessageSink sink);

// Formats the message (cut to the list's 512 characters) and hands it to the sink.
void DebuggerMessages_Queue(uint16_t category, const char* format, ...) __attribute__((format(printf, 2, 3)));
