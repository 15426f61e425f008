// value_fixture.cpp - the table value makers and their descriptions.
#include "support/value_fixture.h"

#include <cmath>
#include <cstring>

// Turns a tagged table row into a live script value and checks a result against such a row. Make
// picks the setter by the row's tag; Mismatch tests kind and payload by the same tag and, only
// when they differ, builds the wanted value with Make so that Describe can print both sides.
// Whoever calls Make frees the value, as Mismatch does with Value_Free.
RValue Make(const ValueDesc& desc) {
    RValue v;
    Value_InitUndefined(&v);
    switch (desc.tag) {
    case 'n': Value_SetReal(&v, desc.d); break;
    case 'b': Value_SetReal(&v, desc.d); v.kind = KIND_BOOL; break;
    case 'i': Value_SetInt32(&v, static_cast<int32_t>(desc.i)); break;
    case 'l': Value_SetInt64(&v, desc.i); break;
    case 's': Value_AssignString(&v, desc.s); break;
    case 'p': Value_SetPointer(&v, reinterpret_cast<void*>(desc.i)); break;
    case 'a': {
        RValue one, two;
        Value_InitUndefined(&one);
        Value_InitUndefined(&two);
        Value_SetReal(&one, 1);
        Value_SetReal(&two, 2);
        Value_AssignIndexed(&v, &one, 0);
        Value_AssignIndexed(&v, &two, 1);
        break;
    }
    default: break;
    }
    return v;
}

std::string Describe(const RValue& v) {
    // A longer text is cut to 159 characters and its terminator.
    char text[160];
    switch (v.Kind()) {
    // Seventeen significant digits keep different doubles apart: 0.1 prints as
    // 0.10000000000000001.
    case KIND_NUMBER: std::snprintf(text, sizeof text, "number %.17g", v.val); break;
    case KIND_BOOL: std::snprintf(text, sizeof text, "bool %.17g", v.val); break;
    case KIND_INT32: std::snprintf(text, sizeof text, "int32 %d", v.v32); break;
    case KIND_INT64: std::snprintf(text, sizeof text, "int64 %lld", static_cast<long long>(v.v64)); break;
    case KIND_STRING:
        std::snprintf(text, sizeof text, "string \"%s\"", v.str && v.str->text ? v.str->text : "<null>");
        break;
    default: std::snprintf(text, sizeof text, "kind %u", v.kind); break;
    }
    return text;
}

std::string Mismatch(const RValue& v, const ValueDesc& desc) {
    bool same = false;
    switch (desc.tag) {
    case 'n':
    case 'b':
        // NaN never equals itself, so two NaNs are matched separately; 0 and -0 count as equal.
        same = v.kind == (desc.tag == 'n' ? KIND_NUMBER : KIND_BOOL) &&
               (v.val == desc.d || (std::isnan(v.val) && std::isnan(desc.d)));
        break;
    case 'i': same = v.kind == KIND_INT32 && v.v32 == static_cast<int32_t>(desc.i); break;
    case 'l': same = v.kind == KIND_INT64 && v.v64 == desc.i; break;
    case 's': same = v.kind == KIND_STRING && v.str && v.str->text && std::strcmp(v.str->text, desc.s) == 0; break;
    case 'u': same = v.kind == KIND_UNDEFINED; break;
    case 'p': same = v.kind == KIND_PTR && reinterpret_cast<int64_t>(v.ptr) == desc.i; break;
    // Only the kind is compared, not the elements.
    case 'a': same = v.kind == KIND_ARRAY; break;
    // A tag without a case here never matches, even against an undefined value.
    default: break;
    }
    if (same) return "";
    RValue want = Make(desc);
    std::string text = "got " + Describe(v) + ", want " + Describe(want);
    Value_Free(&want);
    return text;
}
