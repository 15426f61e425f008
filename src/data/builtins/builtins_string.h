// builtins_string.h - the string built-ins (characters counted by code point, positions 1-based)
// and the conversion of any value to its text.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

// Registers string_format ... string_hash_to_newline in their designed order.
void InitStringFunctions();
// `string`, which the math family registers among its conversions.
void F_String(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

// The value's text form in a new memory-manager block (the caller frees it).
char* Math_ValueToText(const RValue* value);
void Value_ToNewText(const RValue* value, int32_t capacity, char** out);
// The byte rule of string_byte_at and the first code point, for compiled scripts.
int32_t String_ByteAt(const char* text, int32_t position);
int32_t String_FirstChar(const char* text);
