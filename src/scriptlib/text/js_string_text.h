// js_string_text.h - small pieces the String and RegExp objects share: reading an argument that
// may be missing, the text and byte length of a string value, making a string from a byte range,
// the class-name test, and the UTF-16/UTF-8 rules of the String methods.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/object/object.h"

// Argument i, or undefined when the call passed fewer.
const RValue* JS_Str_Arg(int32_t argc, const RValue* args, int32_t i);
// The text of a string value ("" for a string without text) and its byte length.
const char* JS_Str_Text(const RValue* v);
int32_t JS_Str_Length(const RValue* v);
// Makes the result a new string of `length` bytes from `text`.
void JS_Str_SetRange(RValue* result, const char* text, int32_t length);
bool JS_Str_ClassIs(const JXObjectBase* obj, const char* name);
// F_JS_ToString of self as an object value; false after a TypeError "NoMessage" (or when an
// exception became pending).
bool JS_Str_SelfText(CInstance* self, RValue* out);
// F_JS_ToString of a value; a value that cannot be converted throws TypeError `failure`. False
// then and when a script exception is pending.
bool JS_Str_ToText(const RValue* v, RValue* out, const char* failure);

// A property of a RegExp read through the prototype chain (getters run). An absent property
// reads as false, 0 or the empty text, as it does on RegExp.prototype itself.
bool JS_Str_PropertyBool(JXObjectBase* obj, const char* name);
int32_t JS_Str_PropertyInt(JXObjectBase* obj, const char* name);
std::string JS_Str_PropertyText(JXObjectBase* obj, const char* name);
// Writes a number property through the put protocol; false when it was refused.
bool JS_Str_PutNumber(JXObjectBase* obj, const char* name, double d, bool throwFlag);

// Appends the UTF-8 form of a code point: the standard forms up to 0x10FFFF, the four-byte
// pattern up to 0x1FFFFF (only malformed input decodes to one), nothing above.
void JS_UTF8Append(std::string* out, uint32_t codePoint);
// Turns UTF-16 units into UTF-8: a high surrogate followed by a low one is one code point, one
// in the last position stands alone, one followed by anything else is dropped; a lone low
// surrogate stands alone; a unit 0 ends the text.
std::string JS_UTF16UnitsToUTF8(const uint16_t* units, int32_t count);
