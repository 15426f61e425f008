// ds_map_json.cpp - conversion between ds maps (with their nested maps and lists) and JSON, over
// json-c. Containers already on the path being written are written as null, so a map nested in
// itself cannot recurse forever.
#include "data/ds/ds_map_json.h"

#include <json-c/json.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "data/ds/ds_list.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_tables.h"
#include "data/ds/ds_value.h"
#include "runtime/gc/gc.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/c_locale.h"
#include "runtime/script/object_json.h"
#include "runtime/value/value_convert.h"
#include "runtime/value/value_json.h"
#include "runtime/value/value_text.h"

namespace {

// Nesting deeper than this is written as null: a script-built chain of nested containers must
// not exhaust the machine stack.
constexpr size_t MAX_ENCODE_DEPTH = 256;

struct EncodePath {
    std::vector<const void*> open;
    bool exactNumbers = false;  // reals in the shortest text that reads back as the same number
    bool Enter(const void* container) {
        if (open.size() >= MAX_ENCODE_DEPTH) return false;
        for (const void* c : open)
            if (c == container) return false;
        open.push_back(container);
        return true;
    }
    void Leave() { open.pop_back(); }
};

json_object* EncodeValue(const RValue* v, EncodePath* path);

json_object* EncodeMember(const RValue* value, void* path) {
    return EncodeValue(value, static_cast<EncodePath*>(path));
}

// Values the encoder walks, copied aside and held (rooted for the collector) for the whole walk:
// writing a key's text may run script (an object's toString in an array key), and that script may
// change or destroy the container, or drop the objects and arrays it held. The walk goes on over
// what the container held when the walk came to it.
class HeldValues {
public:
    void Add(const RValue* value) {
        Value_AssignIndexed(&m_values.v, value, m_count);
        ++m_count;
    }
    int32_t Count() const { return m_count; }
    const RValue* At(int32_t i) { return Array_ArgElement(&m_values.v, i); }

private:
    GCRootedValue m_values;
    int32_t m_count = 0;
};

// The text of a map key that is no string (its container marks left off).
std::string KeyText(const RValue* key) {
    RValue plain = *key;
    plain.kind &= ~DS_MARKS;
    int32_t position = 0, capacity = 0;
    char* text = nullptr;
    Value_AppendText(&position, &text, &capacity, &plain);
    std::string name = text ? text : "";
    MM_FREE(text);
    return name;
}

json_object* EncodeMap(const CDS_Map* map, EncodePath* path) {
    if (!map || !path->Enter(map)) return nullptr;
    // A string key is kept as its text (the map lends it for the call only); any other key and
    // every value are held, the key's text made when the walk comes to it.
    std::vector<std::string> names;
    std::vector<bool> named;
    HeldValues pairs;
    RValue none;
    Value_InitUndefined(&none);
    map->ForEachPair([&](const RValue* key, const RValue* value) {
        const bool text = key->Kind() == KIND_STRING;
        const char* name = text ? Value_StringTextOrNull(key) : nullptr;
        names.emplace_back(name ? name : "");
        named.push_back(text);
        pairs.Add(text ? &none : key);
        pairs.Add(value);
    });
    json_object* obj = json_object_new_object();
    for (size_t i = 0; i < names.size(); ++i) {
        const int32_t at = 2 * static_cast<int32_t>(i);
        const std::string name = named[i] ? names[i] : KeyText(pairs.At(at));
        json_object_object_add(obj, name.c_str(), EncodeValue(pairs.At(at + 1), path));
    }
    path->Leave();
    return obj;
}

json_object* EncodeList(CDS_List* list, EncodePath* path) {
    if (!list || !path->Enter(list)) return nullptr;
    HeldValues items;
    for (int32_t i = 0; i < list->GetCount(); ++i) items.Add(list->GetItem(i));
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < items.Count(); ++i) json_object_array_add(array, EncodeValue(items.At(i), path));
    path->Leave();
    return array;
}

// An array's elements row after row, the array held meanwhile and its sizes read again after
// every element: an element's encoding may run script that changes the array.
json_object* EncodeArray(const RValue* v, EncodePath* path) {
    json_object* array = json_object_new_array();
    GCRootedValue held;
    Value_Assign(&held.v, v);
    const ArrayRecord* rec = held.v.arr;
    if (rec && path->Enter(rec)) {
        for (int32_t r = 0; r < rec->rowCount; ++r)
            for (int32_t c = 0; c < rec->rows[r].length; ++c)
                json_object_array_add(array, EncodeValue(&rec->rows[r].values[c], path));
        path->Leave();
    }
    return array;
}

// Member by member through the script object model, the object rooted meanwhile.
json_object* EncodeObject(const RValue* v, EncodePath* path) {
    if (!v->obj || !path->Enter(v->obj)) return nullptr;
    GCRootedValue held;
    Value_Assign(&held.v, v);
    json_object* obj = JS_ObjectToJson(&held.v, EncodeMember, path);
    path->Leave();
    return obj;
}

int32_t NestedIndex(const RValue* v) {
    RValue plain = *v;
    plain.kind &= ~DS_MARKS;
    switch (plain.Kind()) {
    case KIND_NUMBER: case KIND_BOOL: return Number_TruncInt32(plain.val);
    case KIND_INT32: return plain.v32;
    case KIND_INT64: return static_cast<int32_t>(plain.v64);
    default: return -1;
    }
}

json_object* EncodeValue(const RValue* v, EncodePath* path) {
    if (v->kind & KIND_FLAG_DS_MAP) return EncodeMap(g_DsMaps.Get(NestedIndex(v)), path);
    if (v->kind & KIND_FLAG_DS_LIST) return EncodeList(g_DsLists.Get(NestedIndex(v)), path);
    switch (v->Kind()) {
    case KIND_ARRAY: return EncodeArray(v, path);  // one flat array of every element, row after row
    case KIND_OBJECT: return EncodeObject(v, path);  // cycles as null
    // The stored text form: a real with six decimals ("1.000000"), an address as text. A 64-bit
    // integer stays whole (cut to 32 bits, a saved map would come back with another number).
    case KIND_NUMBER: {
        char text[512];
        if (path->exactNumbers && std::isfinite(v->val)) {
            char* end = std::to_chars(text, text + sizeof text - 3, v->val).ptr;
            // A whole number keeps a fraction, so it reads back as a real (-0 keeps its sign).
            if (!std::memchr(text, '.', size_t(end - text)) && !std::memchr(text, 'e', size_t(end - text))) {
                *end++ = '.';
                *end++ = '0';
            }
            *end = '\0';
            return json_object_new_double_s(v->val, text);
        }
        CLocale_Format(text, sizeof text, "%lf", v->val);
        return json_object_new_double_s(v->val, text);
    }
    case KIND_PTR: {
        char text[32];
        std::snprintf(text, sizeof text, "%p", v->ptr);
        return json_object_new_string(text);
    }
    default: return Value_ScalarToJson(v);  // undefined and every kind JSON has no form for: null
    }
}


// A JSON value as a container slot; nested objects and arrays become owned containers.
void DecodeSlot(json_object* j, RValue* out) {
    Value_Free(out);
    switch (json_object_get_type(j)) {
    case json_type_object:
        Value_SetReal(out, Json_ToNewMap(j));
        out->kind = KIND_FLAG_DS_MAP;
        break;
    case json_type_array:
        Value_SetReal(out, Json_ToNewList(j));
        out->kind = KIND_FLAG_DS_LIST;
        break;
    default: Json_ScalarToValue(j, out); break;
    }
}

// Adds the object's members to the map; nested objects and arrays become containers it owns.
void AddMembers(CDS_Map* map, json_object* obj) {
    RValue key, value;
    Value_InitUndefined(&key);
    Value_InitUndefined(&value);
    json_object_object_foreach(obj, name, member) {
        Value_Free(&key);
        Value_SetString(&key, name);
        DecodeSlot(member, &value);
        if (!map->Add(&key, &value)) DsSlot_DestroyNested(&value);
        value.kind &= ~DS_MARKS;
    }
    Value_Free(&key);
    Value_Free(&value);
}

}  // namespace

json_object* Json_FromValue(const RValue* v) {
    EncodePath path;
    return EncodeValue(v, &path);
}

json_object* Json_FromMap(const CDS_Map* map) {
    EncodePath path;
    return EncodeMap(map, &path);
}

json_object* Json_FromList(CDS_List* list) {
    EncodePath path;
    return EncodeList(list, &path);
}

int32_t Json_ToNewMap(json_object* obj) {
    auto* map = new CDS_Map();
    AddMembers(map, obj);
    return g_DsMaps.Store(map);
}

int32_t Json_ToNewList(json_object* array, const char* key) {
    if (key) json_object_object_get_ex(array, key, &array);
    int32_t index = DsList_Create();
    CDS_List* list = g_DsLists.Get(index);
    RValue value;
    Value_InitUndefined(&value);
    size_t n = json_object_array_length(array);
    for (size_t i = 0; i < n; ++i) {
        DecodeSlot(json_object_array_get_idx(array, i), &value);
        if (list) list->Add(&value);
        value.kind &= ~DS_MARKS;
    }
    Value_Free(&value);
    return index;
}


bool Json_MapToText(int32_t mapIndex, std::string* out, bool exactNumbers) {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    CDS_Map* map = g_DsMaps.Get(mapIndex);
    if (!map) return false;
    EncodePath path;
    path.exactNumbers = exactNumbers;
    json_object* obj = EncodeMap(map, &path);
    *out = json_object_to_json_string_ext(obj, JSON_C_TO_STRING_SPACED);
    json_object_put(obj);
    return true;
}

int32_t Json_DecodeIntoMap(const char* text, int32_t mapIndex) {
    if (!text) return -1;
    json_object* root = json_tokener_parse(text);
    if (!root) return -1;
    int32_t index = -1;
    if (json_object_get_type(root) == json_type_object) {
        std::lock_guard<CMutex> lock(DsMutex_Get());
        if (mapIndex < 0) {
            index = Json_ToNewMap(root);
        } else if (CDS_Map* map = g_DsMaps.Get(mapIndex)) {
            AddMembers(map, root);
        }
    }
    json_object_put(root);
    return index;
}
