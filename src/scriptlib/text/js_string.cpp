// js_string.cpp - the String object: wrappers that hold their text and its UTF-16 length, and
// answer each position on demand from a UTF-16 view made at the first read (the property
// iterator lists the positions through the count this file registers); the methods without
// patterns, which count positions in UTF-16 units; String.fromCharCode.
#include "scriptlib/text/js_string.h"

#include "scriptlib/text/utf8proc_library.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/gc/gc.h"
#include "runtime/script/property_iterator.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "runtime/value/arg_readers.h"
#include "scriptlib/text/js_string_pattern.h"
#include "scriptlib/text/js_string_text.h"
#include "scriptlib/library/script_global.h"
#include "scriptlib/library/script_library_util.h"

namespace {

// Implements script strings that are stored as UTF-8 but addressed by UTF-16 unit. Methods such as
// trim and concat turn self into text through JS_Str_SelfText and work on its bytes or code
// points, while indexOf, lastIndexOf, slice and substring build a temporary UTF-16 view through
// SelfView. JS_CreateStringObject makes the wrappers, whose hook JS_String_OwnProperty answers
// names such as "0" from a StringView that the wrapper keeps under this member name.
// JS_String_Setup has to run before the first wrapper is made, because wrappers take the prototype
// it stores.
constexpr const char* kViewName = "[[PrimitiveValue_UTF16]]";

// The view a wrapper owns; it also keeps the one-unit strings its position properties have
// answered, since an own-property answer is a raw copy that the caller never releases.
class StringView : public C_UTF16String {
public:
    explicit StringView(const char* text) : C_UTF16String(text) {}
    // The cached strings end with the view, so a raw copy taken from CharAt stays valid only as
    // long as the view does.
    ~StringView() override {
        for (RValue& v : chars) Value_Free(&v);
    }
    // Needs p in 0..length-1; the caller checks it. The vector is sized once and never grows
    // again, so the pointers handed out stay valid for the life of the view.
    const RValue* CharAt(int32_t p) {
        if (chars.empty()) {
            chars.resize(static_cast<size_t>(length));
            for (RValue& v : chars) Value_InitUnset(&v);
        }
        RValue& v = chars[static_cast<size_t>(p)];
        // An unset slot marks a unit nobody has read yet. Its string is made once and then shared
        // by later reads of the same position.
        if (v.Kind() == KIND_UNSET) {
            const std::string text = JS_UTF16UnitsToUTF8(&units[p], 1);
            Value_InitUndefined(&v);
            Value_AssignString(&v, text.c_str());
        }
        return &v;
    }
    std::vector<RValue> chars;
};

// A position argument: the integer part, and -2147483648 for anything outside 32 bits.
int32_t PositionArg(const RValue* v) {
    // The test is written negated so that NaN, which fails both comparisons, also takes the
    // INT32_MIN path and never reaches the cast.
    const double d = F_JS_ToInteger(v);
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
}

// The self text with its UTF-16 view.
struct SelfView {
    JSHeldValue text;
    std::unique_ptr<C_UTF16String> view;
    // On false there is no view and the calling method returns at once, leaving its result as it
    // was.
    bool Load(CInstance* self) {
        if (!JS_Str_SelfText(self, &text.v)) return false;
        view = std::make_unique<C_UTF16String>(JS_Str_Text(&text.v));
        return true;
    }
};

void SetUnitsText(RValue* result, const uint16_t* units, int32_t count) {
    const std::string text = JS_UTF16UnitsToUTF8(units, count);
    JS_Lib_SetText(result, text);
}

// Rewrites every code point of the self text through a simple case mapping.
void MapCase(RValue* result, CInstance* self, utf8proc_int32_t (*map)(utf8proc_int32_t)) {
    JSHeldValue text;
    if (!JS_Str_SelfText(self, &text.v)) return;
    UTF8Reader r{JS_Str_Text(&text.v), 0, JS_Str_Length(&text.v)};
    std::string out;
    out.reserve(static_cast<size_t>(r.length));
    while (r.cursor < r.length) {
        uint32_t c = JS_UTF8NextCodePoint(&r);
        // A zero code point ends the text here, as it does in UTF16Length, JS_UTF8CodeUnitAt and
        // trim.
        if (c == 0) break;
        // The mapping goes from one code point to one code point, so no character expands into
        // several. Values above 0x10FFFF lie outside Unicode and are copied through unmapped.
        if (c <= 0x10FFFF) c = static_cast<uint32_t>(map(static_cast<utf8proc_int32_t>(c)));
        JS_UTF8Append(&out, c);
    }
    JS_Lib_SetText(result, out);
}

// Takes decoded code points, not bytes: 0xA0 is the no-break space and 0x2028 and 0x2029 are the
// line and paragraph separators, which take two or three bytes each in UTF-8.
bool IsTrimmed(uint32_t c) {
    switch (c) {
        case 9: case 10: case 12: case 13: case 32: case 0xA0: case 0x2028: case 0x2029: return true;
        default: return false;
    }
}

// The number of UTF-16 units of a text, counted exactly as the view decodes it (a run of ASCII
// bytes goes eight at a time): a wrapper knows its length without building the view.
int32_t UTF16Length(const char* text, int32_t length) {
    UTF8Reader r{text, 0, length};
    int32_t count = 0;
    while (r.cursor < r.length) {
        uint64_t word;
        if (r.length - r.cursor >= 8) {
            // The copy makes the read legal at any alignment. The mask picks the top bit of each
            // byte, which is clear in ASCII, so a zero result means eight bytes that are one unit
            // each.
            std::memcpy(&word, text + r.cursor, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                r.cursor += 8;
                count += 8;
                continue;
            }
        }
        const uint32_t c = JS_UTF8NextCodePoint(&r);
        if (c == 0) break;
        // Code points from 0x10000 up need a surrogate pair. A text of "a", U+00E9 and U+1F600 is
        // 1 + 2 + 4 = 7 bytes, too short for the fast path, and counts 1 + 1 + 2 = 4 units.
        count += c >= 0x10000 ? 2 : 1;
    }
    return count;
}

// A wrapper's position count: its "length" member (0 for any other object).
int32_t PositionCount(JXObjectBase* obj) {
    // Also serves as the callback given to JS_SetIndexedNameCount, so it must accept objects that
    // are not strings and answer 0 for them.
    if (!JS_Str_ClassIs(obj, "String") || !obj->HasVariable("length")) return 0;
    const RValue* v = obj->FindVariable("length");
    return v && v->Kind() == KIND_NUMBER ? static_cast<int32_t>(v->val) : 0;
}

// The wrapper's UTF-16 view, made the first time a position is read: most wrappers live for
// one method call and never need it.
StringView* ViewOf(JXObjectBase* obj) {
    // The view sits in a member of the wrapper, so later reads find it here and the cached
    // one-unit strings survive between reads.
    const RValue* v = obj->HasVariable(kViewName) ? obj->FindVariable(kViewName) : nullptr;
    if (v && v->Kind() == KIND_PTR) return static_cast<StringView*>(v->owned);
    const RValue* text = obj->HasVariable("[[PrimitiveValue]]") ? obj->FindVariable("[[PrimitiveValue]]") : nullptr;
    auto* view = new StringView(text && text->Kind() == KIND_STRING ? Value_StringTextOrNull(text) : "");
    // The wrapper is the GC context while the member is added. The owned flag passes the view to
    // the member, so callers must not delete the returned pointer.
    GC_PushContext(obj);
    obj->AddPointer(kViewName, view, VALUE_FLAG_OWNED);
    GC_PopContext();
    return view;
}

// Adapts the constructor to the boxing callback that JS_String_Setup registers. The cast only
// satisfies the native routine signature; the constructor just converts the argument to text.
void BoxString(RValue* out, const RValue* v) { JS_CreateStringObject(out, nullptr, nullptr, 1, const_cast<RValue*>(v)); }

// The canonical decimal name of a position: "01", "-1" and "1.0" are not position names.
bool PositionName(const char* name, int32_t* p) {
    JSHeldValue key;
    Value_AssignString(&key.v, name);
    *p = PositionArg(&key.v);
    char digits[16];
    // Prints the absolute value and compares it with the name: "01" gives 1 and "1" differs from
    // "01", and "-1" fails the same way. The name "2147483648" becomes INT32_MIN, whose absolute
    // value prints identically, so it passes with a negative p; callers must still check the sign.
    std::snprintf(digits, sizeof digits, "%lld", std::llabs(static_cast<long long>(*p)));
    return std::strcmp(digits, name) == 0;
}

}  // namespace

// Walks from the start of the text on each call, so the cost grows with the position, but no view
// is allocated. A negative position, a null text or a position past the end gives 0.
uint16_t JS_UTF8CodeUnitAt(const char* text, int32_t position) {
    if (position < 0 || !text) return 0;
    UTF8Reader r{text, 0, static_cast<int32_t>(std::strlen(text))};
    int32_t at = 0;
    while (r.cursor < r.length) {
        const uint32_t c = JS_UTF8NextCodePoint(&r);
        if (c == 0) return 0;
        if (c < 0x10000) {
            if (at == position) return static_cast<uint16_t>(c);
            ++at;
            continue;
        }
        // Splits the 20-bit offset above 0x10000 into two halves of ten bits. For U+1F600 the
        // offset is 0xF600: the high half 0x3D gives 0xD83D and the low half 0x200 gives 0xDE00.
        const uint32_t v = c - 0x10000;
        if (at == position) return static_cast<uint16_t>(0xD800 + ((v >> 10) & 0x3FF));
        if (at + 1 == position) return static_cast<uint16_t>(0xDC00 + (v & 0x3FF));
        at += 2;
    }
    return 0;
}

// Checks no bounds: start and count must lie inside the view. The slice and substring methods
// clamp their arguments before calling.
void JS_UTF16ToUTF8Range(RValue* result, const C_UTF16String* view, int32_t start, int32_t count) {
    SetUnitsText(result, view->units + start, count);
}

void JS_String_Call(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Only a missing or unset argument gives the empty text; an explicit undefined goes on to the
    // conversion below.
    if (argc == 0 || args[0].Kind() == KIND_UNSET) return JS_Lib_SetText(result, "");
    JSHeldValue text;
    if (!JS_Str_ToText(&args[0], &text.v, "NoMessage")) return;
    Value_Free(result);
    *result = text.v;
    // The record has moved into the result by a plain copy. Resetting the holder leaves a single
    // owner, so the text is not released twice.
    Value_InitUndefined(&text.v);
}

void JS_CreateStringObject(RValue* result, JXObjectBase*, CInstance*, int32_t argc, RValue* args) {
    JSHeldValue text;
    if (argc > 0) {
        // Converting before the result is released means that a failed conversion leaves the
        // result untouched and makes no object.
        if (!JS_Str_ToText(&args[0], &text.v, "Could not convert argument to a string in new String")) return;
    } else {
        Value_AssignString(&text.v, "");
    }
    Value_Free(result);
    JXScriptObject* obj = JS_NewOrdinaryObject(result);
    JS_MakeOrdinary(obj, JS_Prototypes().stringPrototype, "String");
    obj->SetGetOwnPropertyHook(JS_String_OwnProperty);
    GC_PushContext(obj);
    obj->AddValue("[[PrimitiveValue]]", &text.v, 0);
    // The length is stored without write, enumerate or configure rights. PositionCount reads it
    // back to bound the position names, so it has to agree with the units the view will hold.
    obj->AddReal("length", UTF16Length(JS_Str_Text(&text.v), JS_Str_Length(&text.v)), 0);
    GC_PopContext();
}

void JS_String_OwnProperty(JXObjectBase* obj, RValue* out, const char* name) {
    // Real members such as "length" win; a name is tried as a position only when the default
    // lookup finds nothing.
    JS_DefaultGetOwnProperty(obj, out, name);
    if (out->Kind() != KIND_UNDEFINED && out->Kind() != KIND_UNSET) return;
    int32_t p = 0;
    if (!PositionName(name, &p)) {
        Value_InitUnset(out);
        return;
    }
    // The range is tested before ViewOf is called, so a miss never builds a view. The sign test
    // also stops the INT32_MIN that PositionName can let through.
    StringView* view = p >= 0 && p < PositionCount(obj) ? ViewOf(obj) : nullptr;
    if (!view || p < 0 || p >= view->length) {
        Value_InitUnset(out);  // past the text there is no such property
        return;
    }
    *out = *view->CharAt(p);
    // Position properties are enumerable but neither writable nor configurable.
    out->flags = PROP_ENUMERABLE;
}

void JS_String_valueOf(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    JXObjectBase* obj = JS_AsObject(self);
    // Accepts String objects only, unlike the methods that read self through JS_Str_SelfText. It
    // is installed as both toString and valueOf.
    if (!JS_Str_ClassIs(obj, "String")) return JS_ThrowTypeError("NoMessage");
    const RValue* v = obj->HasVariable("[[PrimitiveValue]]") ? obj->FindVariable("[[PrimitiveValue]]") : nullptr;
    if (v && v->Kind() == KIND_STRING) {
        // Texts are never written in place: sharing the record is a new string value.
        Value_Free(result);
        Value_CopyConstruct(result, v);
        // The flags field carries property attributes, as in JS_String_OwnProperty, and a returned
        // value is not a property.
        result->flags = 0;
        return;
    }
    JS_Lib_SetText(result, v ? JXGS(v, 0) : "");
}

void JS_String_charAt(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JSHeldValue text;
    if (!JS_Str_SelfText(self, &text.v)) return;
    const int32_t p = PositionArg(JS_Str_Arg(argc, args, 0));
    const uint16_t unit = JS_UTF8CodeUnitAt(JS_Str_Text(&text.v), p);
    SetUnitsText(result, &unit, 1);
}

void JS_String_charCodeAt(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JSHeldValue text;
    if (!JS_Str_SelfText(self, &text.v)) return;
    const int32_t p = PositionArg(JS_Str_Arg(argc, args, 0));
    JS_Lib_SetNumber(result, JS_UTF8CodeUnitAt(JS_Str_Text(&text.v), p));
}

void JS_String_concat(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JSHeldValue text;
    if (!JS_Str_SelfText(self, &text.v)) return;
    std::string out(JS_Str_Text(&text.v), static_cast<size_t>(JS_Str_Length(&text.v)));
    for (int32_t i = 0; i < argc; ++i) {
        // The holder is reused for each argument, which is fine because its earlier text has
        // already been copied into out. A failed conversion abandons the whole result.
        if (!JS_Str_ToText(&args[i], &text.v, "NoMessage")) return;
        out.append(JS_Str_Text(&text.v), static_cast<size_t>(JS_Str_Length(&text.v)));
    }
    JS_Str_SetRange(result, out.data(), static_cast<int32_t>(out.size()));
}

void JS_String_indexOf(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    SelfView s;
    if (!s.Load(self)) return;
    JSHeldValue needleText;
    if (!JS_Str_ToText(JS_Str_Arg(argc, args, 0), &needleText.v, "NoMessage")) return;
    C_UTF16String needle(JS_Str_Text(&needleText.v));
    int32_t start = argc > 1 ? PositionArg(&args[1]) : 0;
    // Clamps the start to 0..length: in a text of 3 units, -5 becomes 0 and 9 becomes 3.
    if (start < 0) start = 0;
    if (start > s.view->length) start = s.view->length;
    JS_Lib_SetNumber(result, s.view->IndexOf(&needle, start));
}

void JS_String_lastIndexOf(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    SelfView s;
    if (!s.Load(self)) return;
    JSHeldValue needleText;
    if (!JS_Str_ToText(JS_Str_Arg(argc, args, 0), &needleText.v, "NoMessage")) return;
    C_UTF16String needle(JS_Str_Text(&needleText.v));
    const int32_t length = s.view->length;
    int64_t start = argc > 1 ? PositionArg(&args[1]) : length;
    // Keeps the comparison inside the view. For "bc" in "abcabc" the last possible start is 6 - 2
    // = 4, which matches at once. A needle longer than the text makes the start negative, so the
    // loop is skipped and the answer is -1; an empty needle matches at the start itself.
    if (start > length - needle.length) start = length - needle.length;
    int32_t found = -1;
    for (int64_t p = start; p >= 0; --p) {
        if (std::memcmp(s.view->units + p, needle.units, sizeof(uint16_t) * static_cast<size_t>(needle.length)) == 0) {
            found = static_cast<int32_t>(p);
            break;
        }
    }
    JS_Lib_SetNumber(result, found);
}

void JS_String_localeCompare(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JSHeldValue a, b;
    if (!JS_Str_SelfText(self, &a.v) || !JS_Str_ToText(JS_Str_Arg(argc, args, 0), &b.v, "NoMessage")) return;
    // No locale rules apply: the bytes are compared, which for UTF-8 is code point order. The sign
    // is reduced to -1, 0 or 1 because strcmp promises only a sign.
    const int c = std::strcmp(JS_Str_Text(&a.v), JS_Str_Text(&b.v));
    JS_Lib_SetNumber(result, c < 0 ? -1 : c > 0 ? 1 : 0);
}

void JS_String_slice(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    SelfView s;
    if (!s.Load(self)) return;
    const int32_t length = s.view->length;
    // Negative positions count from the end and stop at 0. With "hello", slice(-3, -1) gives
    // bounds 2 and 4, hence "ll". Even INT32_MIN is fine here, since adding a non-negative length
    // to it cannot overflow.
    auto bound = [length](int32_t v) { return v < 0 ? (length + v < 0 ? 0 : length + v) : (v > length ? length : v); };
    const int32_t start = bound(PositionArg(JS_Str_Arg(argc, args, 0)));
    const RValue* endArg = JS_Str_Arg(argc, args, 1);
    const int32_t end = endArg->Kind() == KIND_UNDEFINED ? length : bound(PositionArg(endArg));
    // Bounds that cross give a count of 0, so the result is empty and not swapped as in substring.
    JS_UTF16ToUTF8Range(result, s.view.get(), start, end > start ? end - start : 0);
}

void JS_String_substring(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    SelfView s;
    if (!s.Load(self)) return;
    const int32_t length = s.view->length;
    auto clamp = [length](int32_t v) { return v < 0 ? 0 : (v > length ? length : v); };
    const int32_t a = clamp(PositionArg(JS_Str_Arg(argc, args, 0)));
    const RValue* endArg = JS_Str_Arg(argc, args, 1);
    const int32_t b = endArg->Kind() == KIND_UNDEFINED ? length : clamp(PositionArg(endArg));
    // The smaller bound is the start whichever argument it came from: "hello".substring(4, 1)
    // starts at 1 and takes 3 units, "ell".
    JS_UTF16ToUTF8Range(result, s.view.get(), a < b ? a : b, a < b ? b - a : a - b);
}

void JS_String_toLowerCase(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    MapCase(result, self, utf8proc_tolower);
}

void JS_String_toUpperCase(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    MapCase(result, self, utf8proc_toupper);
}

void JS_String_trim(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    JSHeldValue text;
    if (!JS_Str_SelfText(self, &text.v)) return;
    UTF8Reader r{JS_Str_Text(&text.v), 0, JS_Str_Length(&text.v)};
    // Both are byte offsets: first is where the first kept code point begins, last is just after
    // the latest one. Inner spaces survive because a later kept character moves last on: "  a b "
    // gives 2 and 5, the three bytes "a b".
    int32_t first = -1, last = 0;
    while (r.cursor < r.length) {
        const int32_t at = r.cursor;
        const uint32_t c = JS_UTF8NextCodePoint(&r);
        if (c == 0) break;
        if (IsTrimmed(c)) continue;
        if (first < 0) first = at;
        last = r.cursor;
    }
    if (first < 0) return JS_Lib_SetText(result, "");
    JS_Str_SetRange(result, r.text + first, last - first);
}

void JS_String_fromCharCode(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    std::vector<uint16_t> units(static_cast<size_t>(argc > 0 ? argc : 0));
    for (int32_t i = 0; i < argc; ++i) {
        JSHeldValue n;
        F_JS_ToNumber(&n.v, &args[i]);
        const double d = n.v.Kind() == KIND_NUMBER ? n.v.val : 0;
        // The fraction is dropped and the low 16 bits are kept: 65601 is 65536 + 65 and gives "A",
        // and -1 gives 0xFFFF. NaN and the infinities have no integer value and become 0. A
        // character above 0xFFFF therefore needs two arguments, its surrogates.
        units[static_cast<size_t>(i)] =
            d == 0 || std::isinf(d) || std::isnan(d) ? 0 : static_cast<uint16_t>(static_cast<int64_t>(d) & 0xFFFF);
    }
    SetUnitsText(result, units.data(), argc);
}

void JS_String_Setup() {
    RuntimePrototypes& protos = JS_Prototypes();
    JSHeldValue holder;
    JXScriptObject* proto = JS_NewOrdinaryObject(&holder.v);
    // Differs from the "String" class given to wrappers, which is the name PositionCount and
    // valueOf ask for.
    proto->SetClassName("[[String]]");
    protos.stringPrototype = proto;
    // The prototype stays the GC context until its members, the constructor and the global are in
    // place; the pop below has to match this push.
    GC_PushContext(proto);
    static const struct { const char* name; JSNativeRoutine routine; int32_t length; } kMethods[] = {
        {"toString", JS_String_valueOf, 0},       {"valueOf", JS_String_valueOf, 0},
        {"charAt", JS_String_charAt, 1},          {"charCodeAt", JS_String_charCodeAt, 1},
        {"concat", JS_String_concat, 1},          {"indexOf", JS_String_indexOf, 1},
        {"lastIndexOf", JS_String_lastIndexOf, 1}, {"localeCompare", JS_String_localeCompare, 1},
        {"match", JS_String_match, 1},            {"replace", JS_String_replace, 2},
        {"search", JS_String_search, 1},          {"slice", JS_String_slice, 2},
        {"split", JS_String_split, 2},            {"substring", JS_String_substring, 2},
        {"toLowerCase", JS_String_toLowerCase, 0}, {"toLocaleLowerCase", JS_Unimplemented, 0},
        {"toUpperCase", JS_String_toUpperCase, 0}, {"toLocaleUpperCase", JS_Unimplemented, 0},
        {"trim", JS_String_trim, 0},
    };
    for (const auto& m : kMethods) JS_Lib_AddFunction(proto, m.name, m.routine, m.length, PROP_CONFIGURABLE | PROP_WRITABLE);
    // The prototype carries the same two members as a wrapper of the empty text.
    proto->AddReal("length", 0, 0);
    proto->AddString("[[PrimitiveValue]]", "", 0);

    JSHeldValue ctorValue;
    // One function object serves both uses: a plain call runs JS_String_Call and returns a string
    // value, while construction runs JS_CreateStringObject and returns a wrapper.
    CScriptRef* ctor = JS_NewBuiltinFunction(&ctorValue.v, JS_String_Call, 1, JS_CreateStringObject);
    JS_Lib_AddFunction(ctor, "fromCharCode", JS_String_fromCharCode, 1, 0);
    proto->AddValue("constructor", &ctorValue.v, 0);
    // Closes the loop between the two objects: the prototype names its constructor just above, and
    // the constructor names its prototype here.
    JS_SetObjectMember(ctor, JS_PrototypeMember(), proto, 0);
    JS_Lib_AddGlobal("String", ctor, 0);
    GC_PopContext();
    // Registers the two callbacks: one boxes a string value into a wrapper, the other gives the
    // number of position names an object has.
    JS_Lib_SetStringWrapper(BoxString);
    JS_SetIndexedNameCount(PositionCount);
}
