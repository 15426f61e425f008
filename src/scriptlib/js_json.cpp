// js_json.cpp - the JSON object. parse runs json-c's tokener over the text and converts the tree:
// objects become plain script objects (members in json-c's order, attributes 7), arrays become
// Arrays, null becomes undefined, booleans the numbers 1 and 0. stringify writes the value as a
// json-c tree and returns json-c's text of it; containers on the path being written are tracked,
// so a structure that contains itself throws instead of recursing without end.
#include "scriptlib/js_json.h"

#include <json-c/json.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/gc/gc.h"
#include "runtime/object/script_ref.h"
#include "runtime/script/object_json.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_property.h"
#include "runtime/value/value_json.h"
#include "scriptlib/script_array.h"
#include "scriptlib/script_library_util.h"

namespace {

void JS_JsonObjectToValue(json_object* j, RValue* out) {
    JXObjectBase* obj = JS_NewOrdinaryObject(out);
    JSContextScope scope(obj);
    json_object_object_foreach(j, key, member) {
        JSHeldValue value;
        JS_JsonToValue(member, &value.v);
        obj->AddValue(key, &value.v, PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE);
    }
}

void JS_JsonArrayToValue(json_object* j, RValue* out) {
    const size_t n = json_object_array_length(j);
    JXObjectBase* arr = JS_NewArrayObject(out, static_cast<uint32_t>(n));
    JSContextScope scope(arr);
    JXObjectBase* store = JS_Array_Store(arr);
    for (size_t i = 0; i < n; ++i) {
        JSHeldValue element;
        JS_JsonToValue(json_object_array_get_idx(j, i), &element.v);
        if (!JS_Array_SetElement(store, static_cast<uint32_t>(i), &element.v)) return;
    }
}

// The writer's state: the containers open on the current path.
struct JsonWriter {
    std::vector<const void*> open;
    bool failed = false;

    bool Enter(const void* container) {
        if (open.size() >= static_cast<size_t>(JS_JSON_MAX_WRITE_DEPTH)) {
            JS_ThrowRangeError("JSON.stringify - structure too deep");
            failed = true;
            return false;
        }
        for (const void* c : open)
            if (c == container) {
                JS_ThrowTypeError("JSON.stringify - cyclic structure");
                failed = true;
                return false;
            }
        open.push_back(container);
        return true;
    }
    void Leave() { open.pop_back(); }
};

json_object* Write(const RValue* v, JsonWriter* w);

// Adds a written element to a json-c array; false (with the array freed) once writing failed.
bool AddElement(json_object* array, const RValue* v, JsonWriter* w) {
    json_object* e = Write(v, w);
    if (w->failed) return false;
    json_object_array_add(array, e);
    return true;
}

// An Array's elements in order; holes write as null.
json_object* WriteArrayObject(JXObjectBase* arr, JsonWriter* w) {
    if (!w->Enter(arr)) return nullptr;
    json_object* array = json_object_new_array();
    JXObjectBase* store = JS_Array_Store(arr);
    for (int32_t i = 0; store && i < store->slotCount; ++i) {
        if (!AddElement(array, &store->slots[i], w)) {
            json_object_put(array);
            return nullptr;
        }
    }
    w->Leave();
    return array;
}

json_object* WriteMember(const RValue* value, void* writer) { return Write(value, static_cast<JsonWriter*>(writer)); }

// Any other object: its enumerable own properties, through the script core's object encoder.
json_object* WriteObject(const RValue* v, JsonWriter* w) {
    if (!w->Enter(v->obj)) return nullptr;
    json_object* out = JS_ObjectToJson(v, WriteMember, w);
    if (w->failed) {
        json_object_put(out);
        return nullptr;
    }
    w->Leave();
    return out;
}

// An engine array: one flat array of every element, row after row.
json_object* WriteEngineArray(const ArrayRecord* rec, JsonWriter* w) {
    json_object* array = json_object_new_array();
    if (!rec) return array;
    if (!w->Enter(rec)) {
        json_object_put(array);
        return nullptr;
    }
    for (int32_t r = 0; r < rec->rowCount; ++r)
        for (int32_t c = 0; c < rec->rows[r].length; ++c)
            if (!AddElement(array, &rec->rows[r].values[c], w)) {
                json_object_put(array);
                return nullptr;
            }
    w->Leave();
    return array;
}

json_object* Write(const RValue* v, JsonWriter* w) {
    if (w->failed) return nullptr;  // one error per stringify: the rest is not written
    switch (v->Kind()) {
    case KIND_ARRAY: return WriteEngineArray(v->arr, w);
    case KIND_OBJECT:
        if (!v->obj) return nullptr;
        return JS_IsArrayObject(v) ? WriteArrayObject(v->obj, w) : WriteObject(v, w);
    default: return Value_ScalarToJson(v);  // undefined and the kinds JSON has no form for: null
    }
}

}  // namespace

void JS_JsonToValue(json_object* j, RValue* out) {
    Value_Free(out);
    Value_InitUndefined(out);
    switch (json_object_get_type(j)) {
    case json_type_object: JS_JsonObjectToValue(j, out); break;
    case json_type_array: JS_JsonArrayToValue(j, out); break;
    case json_type_boolean: Value_SetReal(out, json_object_get_boolean(j) ? 1 : 0); break;
    // json-c keeps integers as 64-bit signed or unsigned; its double reading covers both.
    case json_type_double:
    case json_type_int: Value_SetReal(out, json_object_get_double(j)); break;
    case json_type_string: Value_AssignString(out, json_object_get_string(j)); break;
    case json_type_null: default: break;
    }
}

json_object* JS_JsonFromValue(const RValue* v, bool* failed) {
    JsonWriter w;
    json_object* j = Write(v, &w);
    if (failed) *failed = w.failed;
    return j;
}

void JS_JSON_parse(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    JSHeldValue text;
    RValue missing;
    Value_InitUndefined(&missing);
    const int32_t answer = F_JS_ToString(&text.v, argc > 0 ? &args[0] : &missing);
    if (answer == 2) return;
    const char* chars = answer == 0 ? Value_StringTextOrNull(&text.v) : nullptr;
    if (answer == 1 || text.v.Kind() != KIND_STRING) {
        JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
        return;
    }
    if (!chars) chars = "";
    const size_t length = std::strlen(chars);
    json_tokener* tok = length < INT32_MAX ? json_tokener_new_ex(JS_JSON_MAX_PARSE_DEPTH) : nullptr;
    if (!tok) {
        JS_ThrowSyntaxError("JSON.parse - error parsing input data");
        return;
    }
    // The terminating NUL is handed over too: it ends a bare number or literal, which the tokener
    // would otherwise wait on for more input. The reported end never counts it.
    json_object* tree = json_tokener_parse_ex(tok, chars, static_cast<int>(length) + 1);
    const bool error = json_tokener_get_error(tok) != json_tokener_success;
    const size_t end = json_tokener_get_parse_end(tok);
    json_tokener_free(tok);
    if (end < length) {
        char message[96];
        std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input",
                      static_cast<int>(end));
        json_object_put(tree);
        JS_ThrowSyntaxError(message);
        return;
    }
    if (error) {
        json_object_put(tree);
        JS_ThrowSyntaxError("JSON.parse - error parsing input data");
        return;
    }
    JS_JsonToValue(tree, result);
    json_object_put(tree);
}

void JS_JSON_stringify(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue missing;
    Value_InitUndefined(&missing);
    bool failed = false;
    json_object* tree = JS_JsonFromValue(argc > 0 ? &args[0] : &missing, &failed);
    if (failed) return;
    Value_Free(result);
    Value_AssignString(result, json_object_to_json_string(tree));
    json_object_put(tree);
}

void JS_JSON_Setup() {
    JSHeldValue holder;
    JXObjectBase* json = JS_NewOrdinaryObject(&holder.v);
    json->className = "JSON";
    GC_PushContext(json);
    JS_Lib_AddFunction(json, "parse", JS_JSON_parse, 0, 6);
    JS_Lib_AddFunction(json, "stringify", JS_JSON_stringify, 0, 6);
    JS_Lib_AddGlobal("JSON", json, 0);
    GC_PopContext();
}
