// object_json.h - a script object as a json-c object, one member per enumerable own property.
// The values are written by the engine's value-to-JSON writer (above the script core), which
// hands itself in and calls back here for the script objects it meets.
#pragma once

#include "runtime/value/value.h"

struct json_object;

// Writes one property value as a new json-c value (null for JSON null); `context` is passed through.
using JSJsonValueEncoder = json_object* (*)(const RValue* value, void* context);

// A new json-c object holding the object's enumerable own properties in listing order (the
// prototype chain is not followed), each value found by lookup and written by `encode`. Null
// when the value is not an object.
json_object* JS_ObjectToJson(const RValue* object, JSJsonValueEncoder encode, void* context);
