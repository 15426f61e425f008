// js_json.h - the script-visible JSON object: parse (json-c's tokener, the tree turned into plain
// objects and Arrays) and stringify (script values written as json-c values, printed by json-c).
#pragma once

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

// A json-c value as a script value (objects become plain objects, arrays Arrays, null undefined).
void JS_JsonToValue(json_object* j, RValue* out);

// A script value as a new json-c value owned by the caller (null stands for JSON null). A cyclic
// structure throws TypeError "JSON.stringify - cyclic structure", one nested deeper than the limit
// a RangeError; *failed is then set and the answer is null.
json_object* JS_JsonFromValue(const RValue* v, bool* failed);

// The JSON text json-c prints for JS_JsonFromValue's tree of v (its spaced form), written
// directly; false (out untouched) after the same errors.
bool JS_JsonText(const RValue* v, std::string* out);
