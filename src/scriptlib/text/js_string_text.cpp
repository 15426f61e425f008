// js_string_text.cpp - shared helpers of the String and RegExp objects.
#include "scriptlib/text/js_string_text.h"

#include <cstdint>
#include <cstring>

#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_property.h"
#include "runtime/value/arg_readers.h"
#include "scriptlib/library/script_library_util.h"

namespace {
// One shared value stands in for missing arguments, so JS_Str_Arg can hand out a pointer without
// making anything the caller would have to free.
const RValue kUndefined = [] {
    RValue v;
    Value_InitUndefined(&v);
    return v;
}();
}  // namespace

const RValue* JS_Str_Arg(int32_t argc, const RValue* args, int32_t i) { return i < argc ? &args[i] : &kUndefined; }

// The pointer belongs to the value's string record, so it must not be used after that value is
// freed or overwritten.
const char* JS_Str_Text(const RValue* v) {
    const char* t = v->Kind() == KIND_STRING ? Value_StringTextOrNull(v) : nullptr;
    return t ? t : "";
}

int32_t JS_Str_Length(const RValue* v) {
    if (v->Kind() != KIND_STRING || !v->str || !v->str->text) return 0;
    return v->str->length;
}

// The new record is built before the old result is released, so the text can still be read when it
// lies in the result's own string. A negative length counts as 0.
void JS_Str_SetRange(RValue* result, const char* text, int32_t length) {
    StringRecord* rec = StringRecord::New(text, static_cast<size_t>(length > 0 ? length : 0));
    Value_Free(result);
    result->str = rec;
    result->kind = KIND_STRING;
}

bool JS_Str_ClassIs(const JXObjectBase* obj, const char* name) {
    return obj && obj->ClassName() && std::strcmp(obj->ClassName(), name) == 0;
}

// Only answer 1 raises the TypeError here; another nonzero answer just returns false, so an
// exception already pending is not replaced.
bool JS_Str_ToText(const RValue* v, RValue* out, const char* failure) {
    const int32_t answer = F_JS_ToString(out, v);
    if (answer == 1) JS_ThrowTypeError(failure);
    return answer == 0 && out->Kind() == KIND_STRING;
}

bool JS_Str_SelfText(CInstance* self, RValue* out) {
    RValue selfValue;
    Value_InitUndefined(&selfValue);
    // The object is put in without taking a reference, which is why selfValue is not freed.
    // Without an object it stays undefined and is converted as such.
    if (JXObjectBase* obj = JS_AsObject(self)) {
        selfValue.kind = KIND_OBJECT;
        selfValue.obj = obj;
    }
    return JS_Str_ToText(&selfValue, out, "NoMessage");
}

namespace {
RValue Property(JXObjectBase* obj, const char* name) {
    RValue v;
    Value_InitUnset(&v);
    JS_GetProperty(obj, &v, name);
    // Absent becomes undefined here, so callers have one kind to test.
    if (v.Kind() == KIND_UNSET) Value_InitUndefined(&v);
    return v;
}
}  // namespace

bool JS_Str_PropertyBool(JXObjectBase* obj, const char* name) {
    const RValue v = Property(obj, name);
    return JXGB(&v, 0);
}

int32_t JS_Str_PropertyInt(JXObjectBase* obj, const char* name) {
    // A script may have stored any value there: read as the script language reads an integer
    // (a text, an object's valueOf), never as a wrong-kind error that ends the game. The getter's
    // answer, if any, owns a reference.
    RValue raw;
    Value_InitUnset(&raw);
    JS_LookupProperty(obj, &raw, name);
    JSHeldValue v;
    // A getter is run with the object as its owner; a plain value is copied, so v holds its own
    // reference in both cases.
    if (JS_IsAccessorValue(&raw)) JS_CallGetter(obj, &v.v, &raw);
    else if (raw.Kind() != KIND_UNSET) Value_CopyConstruct(&v.v, &raw);
    if (v.v.Kind() == KIND_UNSET) return 0;
    const double d = F_JS_ToInteger(&v.v);
    // The limits are applied before the cast because casting an out-of-range double to int32_t is
    // undefined: 3000000000 gives 2147483647.
    if (d <= -2147483648.0) return INT32_MIN;
    if (d >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(d);
}

std::string JS_Str_PropertyText(JXObjectBase* obj, const char* name) {
    const RValue v = Property(obj, name);
    // The text is copied into the returned string while v is still alive.
    return v.Kind() == KIND_UNDEFINED ? "" : JXGS(&v, 0);
}

bool JS_Str_PutNumber(JXObjectBase* obj, const char* name, double d, bool throwFlag) {
    RValue v;
    Value_InitUndefined(&v);
    Value_SetReal(&v, d);
    return JS_Put(obj, &v, name, throwFlag);
}

// Each continuation byte carries six bits: 0x20AC becomes E2 82 AC. Surrogate values are not
// refused and take the three-byte form.
void JS_UTF8Append(std::string* out, uint32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x1FFFFF) {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string JS_UTF16UnitsToUTF8(const uint16_t* units, int32_t count) {
    std::string out;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t u = units[i];
        if (u == 0) break;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 == count) {
                JS_UTF8Append(&out, u);
            } else if (units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                // Each half gives ten bits: D83D DE00 is 0x3D * 0x400 + 0x200 + 0x10000 = 0x1F600.
                JS_UTF8Append(&out, (u - 0xD800) * 0x400 + (units[i + 1] - 0xDC00u) + 0x10000);
                // The low unit is already used; without this step it would be appended again on
                // its own.
                ++i;
            }
            continue;
        }
        JS_UTF8Append(&out, u);
    }
    return out;
}
