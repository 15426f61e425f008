// text/: String and RegExp, their shared text pieces, and the regular-expression and Unicode
// libraries they open on first use.
// js_string.h - the String object: the wrapper with its UTF-16 view and position properties,
// String.prototype's methods that take no pattern, String.fromCharCode, and the UTF-16 position
// rules they share. The pattern methods are in js_string_pattern.h.
#pragma once

#include <cstdint>

#include "runtime/object/object.h"

class CInstance;
class C_UTF16String;

void JS_String_Call(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_CreateStringObject(RValue* result, JXObjectBase* fn, CInstance* other, int32_t argc, RValue* args);
void JS_String_OwnProperty(JXObjectBase* obj, RValue* out, const char* name);

void JS_String_valueOf(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_String_charAt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_String_charCodeAt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_String_concat(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_String_indexOf(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_String_lastIndexOf(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_String_localeCompare(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_String_slice(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_String_substring(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_String_toLowerCase(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_String_toUpperCase(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_String_trim(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_String_fromCharCode(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// The UTF-16 unit at a position of a UTF-8 text (a surrogate for half of a code point of two
// positions); 0 when the text ends first or the position is negative.
uint16_t JS_UTF8CodeUnitAt(const char* text, int32_t position);
// Makes the result the UTF-8 text of units start .. start + count - 1 of a view.
void JS_UTF16ToUTF8Range(RValue* result, const C_UTF16String* view, int32_t start, int32_t count);

// Installs String.prototype, the String constructor and the boxing of string values.
void JS_String_Setup();
