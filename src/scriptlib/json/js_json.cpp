// js_json.cpp - the JSON object. parse reads the usual documents itself (js_json_parse.cpp); for
// the rest it runs json-c's tokener over the text and converts the tree:
// objects become plain script objects (members in json-c's order, attributes 7), arrays become
// Arrays, null becomes undefined, booleans the numbers 1 and 0. stringify writes the text json-c
// would print for the value straight from the script values (JS_JsonFromValue builds the json-c
// tree itself for callers that want one); containers on the path being written are tracked, so a
// structure that contains itself throws instead of recursing without end.
#include "scriptlib/json/js_json.h"

#include <json-c/json.h>

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/gc/gc.h"
#include "runtime/object/script_ref.h"
#include "runtime/script/object_json.h"
#include "runtime/code/variable_names.h"
#include "runtime/object/variable_map.h"
#include "runtime/script/property_iterator.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_property.h"
#include "runtime/value/value_json.h"
#include "scriptlib/array/script_array.h"
#include "scriptlib/library/script_library_util.h"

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

// Each element is converted straight into its slot of the store (made with room for all of
// them); objects among them pass the write barrier with the store as container.
void JS_JsonArrayToValue(json_object* j, RValue* out) {
    const size_t length = json_object_array_length(j);
    const uint32_t n = length < JS_ARRAY_MAX_LENGTH ? static_cast<uint32_t>(length) : JS_ARRAY_MAX_LENGTH;
    JXObjectBase* arr = JS_NewArrayObject(out, n);
    JSContextScope scope(arr);
    JXScriptObject* store = JS_Array_Store(arr);
    JSContextScope storeScope(store);
    for (uint32_t i = 0; i < n; ++i) {
        RValue* slot = &store->slots[i];
        Value_InitUndefined(slot);
        store->slotCount = static_cast<int32_t>(i + 1);
        JS_JsonToValue(json_object_array_get_idx(j, i), slot);
        slot->flags = PROP_CONFIGURABLE | PROP_WRITABLE;
        if (slot->Kind() == KIND_OBJECT && slot->obj) GC_WriteBarrier(store, slot->obj);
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
    JXScriptObject* store = JS_Array_Store(arr);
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

// ---- JSON.stringify's text, written straight from the values ----
// The same text json-c prints for the tree JS_JsonFromValue would build (its spaced form:
// "{ \"a\": 1 }", "[ 1, 2 ]", "{ }", "[ ]"; reals by "%.17g" with ".0" added to whole
// numbers; "/" escaped), without building that tree first.

void AppendEscaped(std::string* out, const char* text) {
    static const char kHex[] = "0123456789abcdef";
    *out += '"';
    const char* run = text;
    for (const char* p = text;; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/') continue;
        out->append(run, static_cast<size_t>(p - run));
        if (c == 0) break;
        run = p + 1;
        switch (c) {
            case '\b': *out += "\\b"; break;
            case '\n': *out += "\\n"; break;
            case '\r': *out += "\\r"; break;
            case '\t': *out += "\\t"; break;
            case '\f': *out += "\\f"; break;
            case '"': *out += "\\\""; break;
            case '\\': *out += "\\\\"; break;
            case '/': *out += "\\/"; break;
            default:
                *out += "\\u00";
                *out += kHex[c >> 4];
                *out += kHex[c & 15];
        }
    }
    *out += '"';
}

void AppendReal(std::string* out, double d) {
    if (std::isnan(d)) {
        *out += "NaN";
        return;
    }
    if (std::isinf(d)) {
        *out += d > 0 ? "Infinity" : "-Infinity";
        return;
    }
    // printf's "%.17g" form, which to_chars gives exactly and without the locale and its buffers.
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 17).ptr;
    out->append(buf, static_cast<size_t>(end - buf));
    if (std::find_if(buf, end, [](char c) { return c == '.' || c == 'e'; }) == end) *out += ".0";  // as json-c does
}

struct TextWriter : JsonWriter {
    std::string out;
    std::vector<int32_t> ids;
};

void WriteText(const RValue* v, TextWriter* w);

void WriteArrayText(JXObjectBase* arr, TextWriter* w) {
    if (!w->Enter(arr)) return;
    w->out += '[';
    JXScriptObject* store = JS_Array_Store(arr);
    for (int32_t i = 0; store && i < store->slotCount && !w->failed; ++i) {
        w->out += i ? ", " : " ";
        WriteText(&store->slots[i], w);
    }
    if (w->failed) return;
    w->out += " ]";
    w->Leave();
}

void WriteMemberText(const char* key, const RValue* value, bool* first, TextWriter* w) {
    w->out += *first ? " " : ", ";
    *first = false;
    AppendEscaped(&w->out, key);
    w->out += ": ";
    WriteText(value, w);
}

// A plain object (class "Object", the ordinary own-property read, no element store) lists
// exactly its map's members in ascending id order, and a lookup of each name answers the member
// itself: the members are walked directly, without the iterator's name texts and lookups.
bool IsPlainObject(JXObjectBase* obj) {
    return obj->variableMap && obj->ClassName() && std::strcmp(obj->ClassName(), "Object") == 0 &&
           JS_ResolveGetOwnHook(obj) == JS_DefaultGetOwnProperty && obj->variableMap->FindIndex(JS_MEMBER_ELEMENTS) < 0;
}

void WritePlainMembers(JXObjectBase* obj, TextWriter* w) {
    std::vector<int32_t>& ids = w->ids;
    const size_t base = ids.size();  // nested objects share the one vector
    int32_t cursor = 0, key = 0;
    while (obj->variableMap->Next(&cursor, &key)) ids.push_back(key);
    std::sort(ids.begin() + static_cast<std::ptrdiff_t>(base), ids.end());
    bool first = true;
    for (size_t i = base; i < ids.size() && !w->failed; ++i) {
        const RValue* member = obj->variableMap->FindEntry(ids[i]);
        if (!member || member->Kind() == KIND_UNSET || !(member->flags & PROP_ENUMERABLE)) continue;
        const char* name = Code_Variable_InstanceName(ids[i]);
        if (!name || (name[0] == '[' && name[1] == '[' && name[2] != 0)) continue;
        WriteMemberText(name, member, &first, w);
    }
    ids.resize(base);
}

// Enumerable own properties in iterator order, each read as the object encoder reads it.
void WriteObjectText(JXObjectBase* obj, TextWriter* w) {
    if (!w->Enter(obj)) return;
    w->out += '{';
    if (IsPlainObject(obj)) {
        WritePlainMembers(obj, w);
        if (w->failed) return;
        w->out += " }";
        w->Leave();
        return;
    }
    CPropertyIterator it(obj, true);
    RValue name;
    Value_InitUndefined(&name);
    bool first = true;
    while (!w->failed && it.Next(&name)) {
        const char* key = Value_StringTextOrNull(&name);
        RValue found;
        Value_InitUnset(&found);
        JS_LookupProperty(obj, &found, key ? key : "");  // a raw copy: nothing to release
        WriteMemberText(key ? key : "", &found, &first, w);
        Value_Free(&name);
    }
    Value_Free(&name);
    if (w->failed) return;
    w->out += " }";
    w->Leave();
}

void WriteEngineArrayText(const ArrayRecord* rec, TextWriter* w) {
    if (!rec) {
        w->out += "[ ]";
        return;
    }
    if (!w->Enter(rec)) return;
    w->out += '[';
    bool first = true;
    for (int32_t r = 0; r < rec->rowCount && !w->failed; ++r)
        for (int32_t c = 0; c < rec->rows[r].length && !w->failed; ++c) {
            w->out += first ? " " : ", ";
            first = false;
            WriteText(&rec->rows[r].values[c], w);
        }
    if (w->failed) return;
    w->out += " ]";
    w->Leave();
}

void WriteText(const RValue* v, TextWriter* w) {
    if (w->failed) return;
    char buf[32];
    switch (v->Kind()) {
        case KIND_NUMBER: return AppendReal(&w->out, v->val);
        case KIND_STRING: {
            const char* text = Value_StringTextOrNull(v);
            return AppendEscaped(&w->out, text ? text : "");
        }
        case KIND_BOOL: w->out += v->val != 0 ? "true" : "false"; return;
        case KIND_INT32: w->out += std::to_string(v->v32); return;
        case KIND_INT64: w->out += std::to_string(v->v64); return;
        case KIND_PTR:
            std::snprintf(buf, sizeof buf, "%016" PRIX64, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v->ptr)));
            return AppendEscaped(&w->out, buf);
        case KIND_ARRAY: return WriteEngineArrayText(v->arr, w);
        case KIND_OBJECT:
            if (!v->obj) break;
            return JS_IsArrayObject(v) ? WriteArrayText(v->obj, w) : WriteObjectText(v->obj, w);
        default: break;
    }
    w->out += "null";  // undefined and the kinds JSON has no form for
}

}  // namespace

bool JS_JsonText(const RValue* v, std::string* out) {
    TextWriter w;
    WriteText(v, &w);
    if (w.failed) return false;
    *out = std::move(w.out);
    return true;
}

void JS_JsonToValue(json_object* j, RValue* out) {
    Value_Free(out);
    Value_InitUndefined(out);
    switch (json_object_get_type(j)) {
    case json_type_object: JS_JsonObjectToValue(j, out); break;
    case json_type_array: JS_JsonArrayToValue(j, out); break;
    default: Json_ScalarToValue(j, out); break;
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
    JS_JsonParse(chars ? chars : "", chars ? std::strlen(chars) : 0, result);
}

void JS_JsonParse(const char* text, size_t length, RValue* result) {
    if (!JS_JsonParseDirect(text, length, result)) JS_JsonParseThroughJsonC(text, length, result);
}

void JS_JsonParseThroughJsonC(const char* chars, size_t length, RValue* result) {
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
    std::string text;
    if (!JS_JsonText(argc > 0 ? &args[0] : &missing, &text)) return;
    Value_Free(result);
    Value_AssignString(result, text.c_str());
}

void JS_JSON_Setup() {
    JSHeldValue holder;
    JXObjectBase* json = JS_NewOrdinaryObject(&holder.v);
    json->SetClassName("JSON");
    GC_PushContext(json);
    JS_Lib_AddFunction(json, "parse", JS_JSON_parse, 0, 6);
    JS_Lib_AddFunction(json, "stringify", JS_JSON_stringify, 0, 6);
    JS_Lib_AddGlobal("JSON", json, 0);
    GC_PopContext();
}
