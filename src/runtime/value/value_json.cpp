// value_json.cpp - scalar values as json-c values.
#include "runtime/value/value_json.h"

#include <json-c/json.h>

#include <cinttypes>
#include <cstdio>

// Turns single values into json-c nodes and back, with one switch for each direction. The round
// trip does not keep the kind: integers and booleans come back as reals, and a pointer comes back
// as its hex text. Containers have no form here, which shows as nullptr on the way out and false
// on the way in.
json_object* Value_ScalarToJson(const RValue* v) {
    switch (v->Kind()) {
    case KIND_NUMBER: return json_object_new_double(v->val);
    case KIND_STRING: {
        const char* text = Value_StringTextOrNull(v);
        return json_object_new_string(text ? text : "");
    }
    case KIND_BOOL: return json_object_new_boolean(v->val != 0);
    case KIND_INT32: return json_object_new_int(v->v32);
    case KIND_INT64: return json_object_new_int64(v->v64);
    case KIND_PTR: {
        char text[32];
        // The zero padding keeps the width fixed: address 0x1F becomes "000000000000001F".
        std::snprintf(text, sizeof text, "%016" PRIX64, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v->ptr)));
        return json_object_new_string(text);
    }
    default: return nullptr;
    }
}

bool Json_ScalarToValue(json_object* j, RValue* out) {
    switch (j ? json_object_get_type(j) : json_type_null) {
    case json_type_null:
        // Release comes first, because the initialiser only overwrites and would lose what out
        // held.
        Value_Free(out);
        Value_InitUndefined(out);
        return true;
    case json_type_boolean: Value_SetReal(out, json_object_get_boolean(j) ? 1 : 0); return true;
    // json-c keeps integers as 64-bit values; their double reading keeps them whole up to 2^53.
    case json_type_double:
    // Above 2^53 neighbours merge: 9007199254740993 is stored as 9007199254740992.
    case json_type_int: Value_SetReal(out, json_object_get_double(j)); return true;
    case json_type_string: Value_AssignString(out, json_object_get_string(j)); return true;
    default: return false;
    }
}
