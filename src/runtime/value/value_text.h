// value_text.h - display texts of values: the kind names and the growable display text that
// string conversion, messages and the text readers of built-ins use.
#pragma once

#include <atomic>

#include <cstddef>
#include <cstdint>

#include "runtime/value/value.h"

// The name of a value's kind ("number", "string", ... "iterator"); a callable object is
// "method"; KIND_UNSET and unknown kinds are "unknown".
const char* Value_KindName(const RValue* v);

// Appends `length` bytes of `text` at *position of the NUL-terminated memory-manager text
// *block of *capacity bytes, growing it (to the larger of twice the capacity and the need plus
// one) when the text and its terminator do not fit. *block may start null with capacity 0.
void Text_Append(int32_t* position, char** block, int32_t* capacity, const char* text, size_t length);
void Text_Append(int32_t* position, char** block, int32_t* capacity, const char* text);

// Appends the display text of `v` (numbers as integers when whole, else with two decimals;
// arrays as "{ { a,b },  }"; each array or object printed once per outermost call).
void Value_AppendText(int32_t* position, char** block, int32_t* capacity, const RValue* v);

// Whether the display text being made holds objects printed so far (then a record made now must
// leave their set: ValueText_ForgetPrinted). Read in line by every object record's construction.
extern std::atomic<bool> g_textPrintedObjects;
void ValueText_ForgetPrinted(const JXObjectBase* obj);

// Resets the display-text visit state (start-up runs twice in one process).
void ValueText_Init();
void ValueText_Shutdown();
