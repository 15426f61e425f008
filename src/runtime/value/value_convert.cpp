// value_convert.cpp - the runtime's value conversions and the interpreter's string operand reading.
#include "runtime/value/value_convert.h"

#include "runtime/support/c_locale.h"
#include "runtime/support/error.h"
#include "runtime/value/value_parse.h"

// A pointer payload is read whole: pointers are full 64-bit values in this runner.
static intptr_t PointerBits(const RValue* v) { return reinterpret_cast<intptr_t>(v->ptr); }

// Numbers are true only above 0.5, so 0.5 and every negative value are false; integers likewise
// need to be above 0. Undefined is quietly false here, while the integer, pointer and real
// conversions below report it.
bool Value_ToBool(const RValue* v) {
    switch (v->Kind()) {
        case KIND_NUMBER: case KIND_BOOL: return v->val > 0.5;
        case KIND_STRING: {
            const char* text = Value_StringTextOrNull(v);
            // A string without text is false and raises no error.
            if (!text) return false;
            bool b;
            // `b` has no value until the parser succeeds, so the failure path must return before
            // reading it.
            if (!String_ToBool(text, &b)) {
                Error_Runtime("unable to convert string \"%s\" to bool", text);
                return false;
            }
            return b;
        }
        case KIND_ARRAY: Error_Runtime("bool argument is array"); return false;
        case KIND_PTR: Error_Runtime("bool argument is ptr"); return false;
        case KIND_UNDEFINED: return false;
        case KIND_INT32: return v->v32 > 0;
        case KIND_INT64: return v->v64 > 0;
        case KIND_UNSET: Error_Runtime("bool argument is unset"); return false;
        default: Error_Runtime("bool argument incorrect type %d", static_cast<int>(v->Kind())); return false;
    }
}

// Error_Runtime can return when errors are captured, so each refused kind also returns 0 for the
// caller to go on with.
int32_t Value_ToInt32(const RValue* v) {
    switch (v->Kind()) {
        case KIND_NUMBER: case KIND_BOOL: return Number_TruncInt32(v->val);
        case KIND_STRING: {
            const char* text = Value_StringTextOrNull(v);
            // Starting at 0 gives a string with null text a defined result without any error.
            int32_t i = 0;
            if (text && !String_ToInt32(text, &i)) Error_Runtime("unable to convert string \"%s\" to integer", text);
            return i;
        }
        case KIND_ARRAY: Error_Runtime("I32 argument is array"); return 0;
        case KIND_PTR: return static_cast<int32_t>(PointerBits(v));
        case KIND_UNDEFINED: Error_Runtime("I32 argument is undefined"); return 0;
        case KIND_INT32: return v->v32;
        // Only the low 32 bits are kept: 4294967298 becomes 2. The pointer case above cuts the
        // address in the same way.
        case KIND_INT64: return static_cast<int32_t>(v->v64);
        case KIND_UNSET: Error_Runtime("I32 argument is unset"); return 0;
        default: Error_Runtime("I32 argument incorrect type %d", static_cast<int>(v->Kind())); return 0;
    }
}

// Follows the same pattern as Value_ToInt32, but keeps int64 and pointer payloads whole.
int64_t Value_ToInt64(const RValue* v) {
    switch (v->Kind()) {
        case KIND_NUMBER: case KIND_BOOL: return Number_TruncInt64(v->val);
        case KIND_STRING: {
            const char* text = Value_StringTextOrNull(v);
            int64_t i = 0;
            if (text && !String_ToInt64(text, &i)) Error_Runtime("unable to convert string \"%s\" to int64", text);
            return i;
        }
        case KIND_ARRAY: Error_Runtime("INT64 argument is array"); return 0;
        case KIND_PTR: return PointerBits(v);
        case KIND_UNDEFINED: Error_Runtime("I64 argument is undefined"); return 0;
        // Widening keeps the sign, so -1 stays -1.
        case KIND_INT32: return v->v32;
        case KIND_INT64: return v->v64;
        case KIND_UNSET: Error_Runtime("I64 argument is unset"); return 0;
        default: Error_Runtime("I64 argument incorrect type %d", static_cast<int>(v->Kind())); return 0;
    }
}

intptr_t Value_ToPtr(const RValue* v) {
    switch (v->Kind()) {
        case KIND_NUMBER: case KIND_BOOL: return static_cast<intptr_t>(Number_TruncInt64(v->val));
        case KIND_STRING: {
            const char* text = Value_StringTextOrNull(v);
            // Text is read as hexadecimal, so "10" gives 16. No end pointer is requested, so
            // trailing characters are ignored, and unlike the other conversions this one reports
            // nothing for text that is not a number.
            return text ? static_cast<intptr_t>(CLocale_StrToULL(text, nullptr, 16)) : 0;
        }
        case KIND_ARRAY: Error_Runtime("PTR argument is array"); return 0;
        case KIND_PTR: return PointerBits(v);
        case KIND_UNDEFINED: Error_Runtime("PTR argument is undefined"); return 0;
        case KIND_INT32: return v->v32;
        case KIND_INT64: return static_cast<intptr_t>(v->v64);
        // This is the only conversion here that accepts an object, giving its address; the others
        // send that kind to their default error.
        case KIND_OBJECT: return reinterpret_cast<intptr_t>(v->obj);
        case KIND_UNSET: Error_Runtime("PTR argument is unset"); return 0;
        default: Error_Runtime("PTR argument incorrect type %d", static_cast<int>(v->Kind())); return 0;
    }
}

// Numbers and bools share `val`, so both are returned unchanged. The arithmetic operators rely on
// this conversion for their operands, including text.
double Value_ToReal(const RValue* v) {
    switch (v->Kind()) {
        case KIND_NUMBER: case KIND_BOOL: return v->val;
        case KIND_STRING: {
            const char* text = Value_StringTextOrNull(v);
            double d = 0.0;
            if (text && !String_ToReal(text, &d)) Error_Runtime("unable to convert string \"%s\" to number", text);
            return d;
        }
        case KIND_ARRAY: Error_Runtime("REAL argument is array"); return 0.0;
        // Addresses and int64 values above 2^53 may be rounded, as a double has only 53 bits of
        // precision.
        case KIND_PTR: return static_cast<double>(PointerBits(v));
        case KIND_UNDEFINED: Error_Runtime("REAL argument is undefined"); return 0.0;
        case KIND_INT32: return v->v32;
        case KIND_INT64: return static_cast<double>(v->v64);
        case KIND_UNSET: Error_Runtime("REAL argument is unset"); return 0.0;
        default: Error_Runtime("REAL argument incorrect type %d", static_cast<int>(v->Kind())); return 0.0;
    }
}

// Replaces a string operand with its number: the result goes to `target`, `slot` is redirected to
// it and both type bytes change together. `target` must therefore live as long as `slot` is read.
bool VM_StringOperandToReal(const void** slot, double* target, uint8_t* typeA, uint8_t* typeB, uint8_t newType,
                            const char* text, const char* errorText, VMExecContext* context) {
    double d;
    // Parsing into a local first means that a failure leaves `target`, `slot` and both types as
    // they were.
    if (!String_ToReal(text, &d)) {
        Error_Runtime("unable to convert string \"%s\" to float", text ? text : "");
        // The message is passed as an argument, not as the format, so a percent sign in it is
        // printed literally. A null message becomes empty text.
        VM_Error(context, "%s", errorText ? errorText : "");
        return false;
    }
    *target = d;
    *slot = target;
    *typeA = newType;
    *typeB = newType;
    return true;
}
