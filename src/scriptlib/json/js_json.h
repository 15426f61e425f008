// json/: the JSON object: parse and stringify.
// js_json.h - the script-visible JSON object: parse (a reader of our own for the usual documents,
// json-c's tokener with its tree turned into plain objects and Arrays for the rest) and stringify
// (script values written as the text json-c prints).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/value/value.h"

class CInstance;
struct json_object;

// The deepest nesting of arrays and objects JSON.parse accepts (json-c's tokener refuses deeper
// texts, so the recursive conversion of the tree stays shallow).
constexpr int32_t JS_JSON_MAX_PARSE_DEPTH = 32;
// The deepest nesting JSON.stringify writes; deeper (acyclic) structures throw a RangeError.
constexpr int32_t JS_JSON_MAX_WRITE_DEPTH = 512;

// Makes the JSON object with parse and stringify and binds the global "JSON".
void JS_JSON_Setup();

void JS_JSON_parse(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_JSON_stringify(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// JSON.parse of a text of `length` bytes: the script value in *result, or a SyntaxError thrown
// (result untouched).
void JS_JsonParse(const char* text, size_t length, RValue* result);
// The two readers behind it. The direct one makes the values straight from the text and answers
// false, having done nothing at all, for every text whose reading it leaves to json-c (lenient
// forms, errors, repeated keys, deep nesting, ...); where it answers true, the result is the one
// the json-c path gives, down to the order in which member names are created.
bool JS_JsonParseDirect(const char* text, size_t length, RValue* result);
void JS_JsonParseThroughJsonC(const char* text, size_t length, RValue* result);

// A json-c value as a script value (objects become plain objects, arrays Arrays, null undefined).
void JS_JsonToValue(json_object* j, RValue* out);

// A script value as a new json-c value owned by the caller (null stands for JSON null). A cyclic
// structure throws TypeError "JSON.stringify - cyclic structure", one nested deeper than the limit
// a RangeError; *failed is then set and the answer is null.
json_object* JS_JsonFromValue(const RValue* v, bool* failed);

// The JSON text json-c prints for JS_JsonFromValue's tree of v (its spaced form), written
// directly; false (out untouched) after the same errors.
bool JS_JsonText(const RValue* v, std::string* out);
