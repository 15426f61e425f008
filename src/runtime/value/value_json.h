// value_json.h - the JSON form of a single (non-container) value, shared by every encoder of
// values as json-c trees: the ds containers' and the script JSON object's.
#pragma once

#include "runtime/value/value.h"

struct json_object;

// A new json-c value for a number, string, boolean, integer or pointer (the pointer as its fixed
// 16-digit upper-case hex text); null (JSON null) for every other kind, containers included.
json_object* Value_ScalarToJson(const RValue* v);
// A json-c scalar as a value: null (or none) undefined, a boolean 1 or 0, a number a real, a text a
// new string. Objects and arrays leave the value untouched: false.
bool Json_ScalarToValue(json_object* j, RValue* out);
