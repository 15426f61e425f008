// builtins_console.cpp - the built-ins that print on the consoles: show_debug_message.
#include <cstring>

#include "runtime/code/function_registry.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"
#include "runtime/support/debugger_messages.h"
#include "runtime/value/value.h"
#include "runtime/value/value_text.h"

namespace {

// Texts up to this length go out as one line; longer ones in pieces of one byte less.
constexpr int32_t kLineLimit = 1024;
constexpr int32_t kPiece = kLineLimit - 1;

// A short text goes out in one call with its line break. A longer one becomes several calls, of
// which only the last ends the line, so the pieces join up on the console.
void WriteMessage(const char* text, int32_t length) {
    if (length <= kLineLimit) {
        MainConsole->Output("%s\n", text);
        return;
    }
    // Subtracting 1 keeps the rest between 1 and 1023 bytes, never empty: length 1025 gives 1
    // piece and a rest of 2, length 2046 gives 1 piece and a rest of 1023.
    const int32_t pieces = (length - 1) / kPiece;
    for (int32_t i = 0; i < pieces; ++i) MainConsole->Output("%.*s", kPiece, text + size_t(i) * kPiece);
    MainConsole->Output("%s\n", text + size_t(pieces) * kPiece);
}

void F_ShowDebugMessage(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    (void)result;
    // A call without arguments prints the text of undefined rather than reading args[0].
    RValue undefined;
    Value_InitUndefined(&undefined);
    ShowDebugMessage(argc > 0 ? &args[0] : &undefined);
}

}  // namespace

void ShowDebugMessage(const RValue* value) {
    if (const char* own = Value_StringTextOrNull(value); own && value->Kind() == KIND_STRING) {
        WriteMessage(own, int32_t(std::strlen(own)));
        DebuggerMessages_Queue(DEBUGGER_MESSAGE_USER_OUTPUT, "%s", own);
        return;
    }
    int32_t position = 0, capacity = 256;
    char* block = static_cast<char*>(MM_ALLOC(size_t(capacity), true));
    if (!block) return;
    // The block goes in by address because appending may replace it, so the pointer printed and
    // freed afterwards must be the one left here.
    Value_AppendText(&position, &block, &capacity, value);
    WriteMessage(block, position);
    DebuggerMessages_Queue(DEBUGGER_MESSAGE_USER_OUTPUT, "%s", block);
    MM_FREE(block);
}

void Builtins_RegisterConsole() { Code_Function_Add("show_debug_message", F_ShowDebugMessage, 1, 1); }
