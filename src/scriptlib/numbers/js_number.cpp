// js_number.cpp - the Number constructor and prototype: boxing, valueOf, and the radix, fixed,
// exponential and precision texts of a number.
#include "scriptlib/numbers/js_number.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/gc/gc.h"
#include "runtime/object/script_ref.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "scriptlib/library/js_setup_helpers.h"
#include "scriptlib/library/script_library_util.h"

namespace {

// Indexed by digit value. The 36 characters match the largest radix that toString lets through, so
// a digit below the radix stays inside the table.
const char JS_RadixDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Goes by class name, not by prototype. Number.prototype passes as well, because JS_Number_Setup
// gives it the class name "Number".
bool IsNumberObject(CInstance* self) {
    JXObjectBase* obj = JS_AsObject(self);
    return obj && obj->ClassName() && std::strcmp(obj->ClassName(), "Number") == 0;
}

// This number: self's "[[PrimitiveValue]]" as a number (a Boolean's or a String's primitive is
// converted, not read as 0); 0 when the object has none.
double ThisNumber(CInstance* self) {
    const RValue* v = JS_Lib_PrimitiveValue(self);
    if (!v) return 0;
    switch (v->Kind()) {
        case KIND_NUMBER: return v->val;
        case KIND_BOOL: case KIND_INT32: case KIND_INT64: case KIND_STRING: {
            JSHeldValue n;
            // Both the answer code and the resulting kind are checked; a conversion that fails
            // either test yields NaN instead of an unset value.
            if (F_JS_ToNumber(&n.v, v) == 0 && n.v.Kind() == KIND_NUMBER) return n.v.val;
            return std::nan("");
        }
        default: return 0;
    }
}

// printf into a string of whatever length the text needs (large fixed texts pass 256 bytes).
std::string Format(const char* format, int digits, double d) {
    // snprintf returns the full length without the terminator even when it cuts the text. A length
    // of 256 therefore no longer fits, and the second pass reserves one byte more and then trims
    // it off.
    char small[256];
    const int n = std::snprintf(small, sizeof small, format, digits, d);
    if (n < static_cast<int>(sizeof small)) return small;
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format, digits, d);
    big.resize(static_cast<size_t>(n));
    return big;
}

// Converts a digit count or radix argument. Values outside int32_t are clamped before the cast,
// which would be undefined for them, so the callers' range tests still reject them: 1e10 becomes
// INT32_MAX and raises the RangeError. NaN counts as 0.
int32_t DigitCount(const RValue* arg) {
    const double d = F_JS_ToInteger(arg);
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

// Reads numberPrototype at the time of the call, so JS_Number_Setup must have stored it before the
// first number is boxed.
void MakeNumberWrapper(RValue* out, double d) {
    JXScriptObject* obj = Value_SetNewObject(out);
    if (!obj) return;
    JS_MakeOrdinary(obj, JS_Prototypes().numberPrototype, "Number");
    obj->AddReal("[[PrimitiveValue]]", d, 0);
}

void BoxNumber(RValue* out, const RValue* v) {
    RValue n;
    Value_InitUndefined(&n);
    F_JS_ToNumber(&n, v);
    // n stays undefined if the conversion writes nothing; the wrapper then holds 0.
    MakeNumberWrapper(out, n.Kind() == KIND_NUMBER ? n.val : 0);
}

// The digits of a whole non-negative number in a radix ("0" for zero).
void JS_NumberToRadixInteger(std::string* text, double integral, int radix) {
    // Zero needs its own branch, as the loop below would add no digit for it.
    if (integral == 0) {
        *text += '0';
        return;
    }
    std::string digits;
    // Digits come out lowest first and are appended in reverse. For 26 in radix 16 the remainders
    // are 10 and 1, collected as "a1" and appended as "1a".
    while (integral > 0) {
        digits += JS_RadixDigits[static_cast<int>(std::fmod(integral, radix))];
        integral = std::floor(integral / radix);
    }
    text->append(digits.rbegin(), digits.rend());
}

// The digits after the point of a fraction in 0..1 in a radix. Bounded for radices that are not
// powers of two, whose fractions may never reach 0 exactly.
void JS_NumberToRadixFraction(std::string* text, double fraction, int radix) {
    // Each step moves one digit in front of the point: 0.625 in radix 2 gives 1, 0, 1. The
    // smallest double is 2^-1074, so 1100 steps are enough for any binary fraction to finish.
    for (int n = 0; fraction > 0 && n < 1100; ++n) {
        fraction *= radix;
        double digit = 0;
        fraction = std::modf(fraction, &digit);
        *text += JS_RadixDigits[static_cast<int>(digit)];
    }
}

// The value must be finite, since dividing an infinity by the radix never brings the integer loop
// to 0; JS_Number_toString filters those out first.
std::string RadixText(double value, int radix) {
    std::string text;
    // The sign is taken off first because fmod and modf keep it, and a negative digit would index
    // before the table.
    if (value < 0) {
        text += '-';
        value = -value;
    }
    double integral = 0;
    const double fraction = std::modf(value, &integral);
    JS_NumberToRadixInteger(&text, integral, radix);
    if (fraction != 0) {
        text += '.';
        JS_NumberToRadixFraction(&text, fraction, radix);
    }
    return text;
}

}  // namespace

// Reads val without looking at the kind, so the caller must already know that v holds a real.
bool JS_IsNonFinite(const RValue* v) { return !std::isfinite(v->val); }

// Number(x) called as a plain function: it gives a primitive number, not a wrapper. Construction
// goes through JS_CreateNumberObject.
void JS_Number_Call(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) {
        JS_Lib_SetNumber(result, 0);
        return;
    }
    RValue n;
    Value_InitUndefined(&n);
    const int32_t answer = F_JS_ToNumber(&n, &args[0]);
    // Only answer 1 raises the TypeError here, but every nonzero answer leaves on the next line
    // without touching result.
    if (answer == 1) JS_ThrowTypeError("Could not convert to a number");
    if (answer != 0) return;
    JS_Lib_SetNumber(result, n.val);
}

void JS_CreateNumberObject(RValue* result, JXObjectBase*, CInstance*, int32_t argc, RValue* args) {
    RValue n;
    Value_InitUndefined(&n);
    if (argc > 0) F_JS_ToNumber(&n, &args[0]);
    // result is freed only after the argument has been converted, so its old value is still intact
    // while the conversion runs. With no argument n stays undefined and the new object wraps 0.
    Value_Free(result);
    MakeNumberWrapper(result, n.Kind() == KIND_NUMBER ? n.val : 0);
}

void JS_Number_toString(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    if (!IsNumberObject(self)) {
        JS_ThrowTypeError("Cannot use Number.prototype.toString on an object which is not of type Number.");
        return;
    }
    const double value = ThisNumber(self);
    int32_t radix = 10;
    if (argc == 1 && args[0].Kind() != KIND_UNDEFINED) {
        radix = DigitCount(&args[0]);
        // A NaN radix arrives here as 0 and is rejected like any other value below 2.
        if (radix != 10 && (radix < 2 || radix > 36)) {
            JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
            return;
        }
    }
    // NaN and the infinities take the ordinary number text in every radix, which also keeps
    // RadixText's loops finite.
    if (radix == 10 || !std::isfinite(value)) {
        JS_Lib_SetText(result, JS_NumberToText(value));
        return;
    }
    JS_Lib_SetText(result, RadixText(value, radix));
}

void JS_Number_toLocaleString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    if (!IsNumberObject(self)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    JS_Lib_SetText(result, JS_NumberToText(ThisNumber(self)));
}

void JS_Number_valueOf(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    if (!IsNumberObject(self)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    JS_Lib_SetNumber(result, ThisNumber(self));
}

void JS_Number_toFixed(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    // The count is converted and checked before the number is read, so a bad count throws whatever
    // self holds. Self's class is not tested; ThisNumber supplies 0 for an object without a
    // primitive.
    const int32_t digits = argc > 0 ? DigitCount(&args[0]) : 0;
    if (digits < 0 || digits > 20) {
        JS_ThrowRangeError("Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
        return;
    }
    const double value = ThisNumber(self);
    // Answered here because printf spells NaN in its own way, such as "nan".
    if (std::isnan(value)) return JS_Lib_SetText(result, "NaN");
    if (value >= 1e21) return JS_Lib_SetText(result, JS_NumberToText(value));
    JS_Lib_SetText(result, Format("%.*f", digits, value));
}

void JS_Number_toExponential(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    int32_t digits = 5;
    if (argc > 0 && args[0].Kind() != KIND_UNDEFINED) {
        digits = DigitCount(&args[0]);
        if (digits < 0 || digits > 20) {
            JS_ThrowRangeError("Number.prototype.toExponential fraction digits should be >= 1 and <= 20");
            return;
        }
    }
    const double value = ThisNumber(self);
    if (std::isnan(value)) return JS_Lib_SetText(result, "NaN");
    JS_Lib_SetText(result, Format("%.*e", digits, value));
}

void JS_Number_toPrecision(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1 || args[0].Kind() == KIND_UNDEFINED) {
        const double value = ThisNumber(self);
        if (std::isnan(value)) return JS_Lib_SetText(result, "NaN");
        return JS_Lib_SetText(result, JS_NumberToText(value));
    }
    // The count is settled before the number is read: its conversion may run script code.
    const int32_t precision = DigitCount(&args[0]);
    if (precision < 1 || precision > 20) {
        JS_ThrowRangeError("Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
        return;
    }
    const double value = ThisNumber(self);
    if (std::isnan(value)) return JS_Lib_SetText(result, "NaN");
    std::string text = Format("%.*g", precision, value);
    const int32_t length = static_cast<int32_t>(text.size());
    // %g drops trailing zeros, so a whole number may come out too short. For 5 with precision 3
    // the text is "5" of length 1, and it is printed again with 3 - 1 = 2 decimals as "5.00".
    if (precision > length && text.find('.') == std::string::npos)
        text = Format("%.*f", precision - length, value);
    JS_Lib_SetText(result, text);
}

void JS_Number_Setup() {
    RuntimePrototypes& protos = JS_Prototypes();
    JSHeldValue holder;
    JXScriptObject* proto = JS_NewOrdinaryObject(&holder.v);
    proto->SetClassName("Number");
    // Stored early so that everything that makes a number wrapper later finds this prototype.
    protos.numberPrototype = proto;

    static const struct { const char* name; JSNativeRoutine routine; int32_t length; } kMethods[] = {
        {"toString", JS_Number_toString, 0},   {"toLocaleString", JS_Number_toLocaleString, 0},
        {"valueOf", JS_Number_valueOf, 0},     {"toFixed", JS_Number_toFixed, 1},
        {"toExponential", JS_Number_toExponential, 1}, {"toPrecision", JS_Number_toPrecision, 1},
    };
    for (const auto& m : kMethods) JS_Lib_AddFunction(proto, m.name, m.routine, m.length, 6);
    // The prototype is itself a Number object holding 0, so valueOf called directly on it answers
    // 0.
    proto->AddReal("[[PrimitiveValue]]", 0, 0);

    // One function object serves both uses: JS_Number_Call answers a plain call and
    // JS_CreateNumberObject answers construction. Adding it under "constructor" also makes the
    // link from prototype to constructor; the member set below is the link back.
    JXScriptObject* ctor = JS_Lib_AddFunction(proto, "constructor", JS_Number_Call, 0, 0, JS_CreateNumberObject);
    ctor->prototype = protos.objectPrototype;
    JS_SetObjectMember(ctor, JS_PrototypeMember(), proto, 6);
    // Bit patterns give the exact limits: the largest finite double, and for MIN_VALUE the
    // smallest positive subnormal, not the most negative number.
    ctor->AddReal("MAX_VALUE", JS_Lib_DoubleFromBits(0x7FEFFFFFFFFFFFFFull), 0);
    ctor->AddReal("MIN_VALUE", JS_Lib_DoubleFromBits(0x0000000000000001ull), 0);
    ctor->AddReal("NaN", JS_Lib_DoubleFromBits(0x7FFFFFFFFFFFFFFFull), 0);
    ctor->AddReal("NEGATIVE_INFINITY", JS_Lib_DoubleFromBits(0xFFF0000000000000ull), 0);
    ctor->AddReal("POSITIVE_INFINITY", JS_Lib_DoubleFromBits(0x7FF0000000000000ull), 0);
    JS_Lib_AddGlobal("Number", ctor, 0);
    // Boxing is installed last, when the prototype that BoxNumber hands to its wrappers is
    // complete.
    JS_Lib_SetNumberWrapper(BoxNumber);
}
