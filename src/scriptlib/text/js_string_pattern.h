// js_string_pattern.h - the String methods that take a pattern (a RegExp or a text): match,
// search, replace and split. Every position they report or use is a byte offset into the UTF-8
// text.
#pragma once

#include <cstdint>

#include "runtime/object/object.h"

class CInstance;

void JS_String_match(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_String_search(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_String_replace(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_String_split(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Whether the separator's bytes lie in the text at `position`; *end is then the position after them.
bool JS_StringSplitMatch(const char* text, int32_t length, int32_t position, const char* separator,
                         int32_t separatorLength, int32_t* end);
