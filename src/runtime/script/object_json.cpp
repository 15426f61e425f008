// object_json.cpp - the script object encoder: lists the enumerable own names with the property
// iterator and adds each value, written by the caller's encoder, under its name.
#include "runtime/script/object_json.h"

#include <json-c/json.h>

#include "runtime/script/property_iterator.h"
#include "runtime/script/script_property.h"

json_object* JS_ObjectToJson(const RValue* object, JSJsonValueEncoder encode, void* context) {
    if (object->Kind() != KIND_OBJECT || !object->obj) return nullptr;
    JXObjectBase* obj = object->obj;
    json_object* out = json_object_new_object();
    CPropertyIterator it(obj, true);
    RValue name;
    Value_InitUndefined(&name);
    while (it.Next(&name)) {
        const char* key = Value_StringTextOrNull(&name);
        RValue found;
        Value_InitUnset(&found);
        JS_LookupProperty(obj, &found, key ? key : "");  // a raw copy: nothing to release
        json_object_object_add(out, key ? key : "", encode ? encode(&found, context) : nullptr);
        Value_Free(&name);
    }
    return out;
}
