// vm_ops_script.cpp - the script modes of the computing instructions: operands are read as whole
// values, converted by the script object model's conversions (to primitive, number, string, int32,
// boolean), and failures are thrown as script exceptions. The result is a number variable (or a
// typed bool for the comparisons and logical not) where the operands ended.
#include <cmath>
#include <cstring>
#include <string>

#include "runtime/script/script_convert.h"
#include "runtime/script/script_property.h"
#include "runtime/support/error.h"
#include "runtime/value/value_convert.h"
#include "runtime/value/value_ops_internal.h"
#include "runtime/vm/vm_internal.h"

namespace {

// The kind codes handed to VM_Throw: failed conversions and a bad right side of 'in' throw with
// the first, missing operands with the second.
constexpr int kTypeError = 0;
constexpr int kReferenceError = 1;

// A value that owns what it holds for the length of one operation.
using Held = valueops::TempValue;

// The right then the left operand of a binary operation, consumed from the stack.
struct Operands {
    // The right side was pushed last, so it lies on top and is read first. As Held values both
    // sides are released on every way out of an operation, including the early returns after a
    // throw.
    Held right, left;
    // Serves twice: a result is stored so that it ends here, and after a failure this address
    // itself is returned, which leaves the operands popped and no result in their place.
    uint8_t* after = nullptr;  // the address just past both entries
};

void ReadOperands(uint32_t word, uint8_t* sp, Operands* ops) {
    // The low type field of the instruction word describes the top entry, the right operand. Each
    // read returns the address where the entry ended, so the second read has to start from the
    // first one's answer; swapping them would exchange the operands and decode them with the wrong
    // types.
    const uint8_t* p = Value_FromStackEntry(&ops->right.v, VM_Type1(word), sp);
    p = Value_FromStackEntry(&ops->left.v, VM_Type2(word), p);
    ops->after = const_cast<uint8_t*>(p);
}

// Throws the ReferenceError of a missing operand; true when one was missing.
bool MissingOperand(const Operands& ops, VMExecContext* ctx, const char* before, const char* after) {
    // The left side is tested first, so when both are missing only the left text is thrown.
    if (ops.left.v.Kind() == KIND_UNSET) {
        VM_Throw(ctx, kReferenceError, "%s", before);
        return true;
    }
    if (ops.right.v.Kind() == KIND_UNSET) {
        VM_Throw(ctx, kReferenceError, "%s", after);
        return true;
    }
    return false;
}

// A conversion's answer: 0 goes on; 1 throws the TypeError; anything else is an exception in flight.
bool ScriptConverted(int32_t answer, VMExecContext* ctx, const char* text) {
    if (answer == 0) return true;
    // The text goes in as an argument of "%s" and not as the format itself, because some texts
    // contain a percent sign, such as those of the '%' operator.
    if (answer == 1) VM_Throw(ctx, kTypeError, "%s", text);
    return false;
}

using Converter = int32_t (*)(RValue* out, const RValue* v);

// Converts left then right; false (after the throw) when either fails.
bool ConvertBoth(Converter convert, Operands& ops, Held* l, Held* r, VMExecContext* ctx, const char* leftText,
                 const char* rightText) {
    // The && keeps the order and stops at the first failure: if the left side fails, the right
    // converter is not called, so a second exception cannot be raised over the first.
    return ScriptConverted(convert(&l->v, &ops.left.v), ctx, leftText) && ScriptConverted(convert(&r->v, &ops.right.v), ctx, rightText);
}

// Anything that is not a plain real reads as NaN, so arithmetic on such a value gives NaN and does
// not read an unrelated field.
double ScriptNumberOf(const Held& h) { return h.v.Kind() == KIND_NUMBER ? h.v.val : std::nan(""); }

// The quiet NaN the script operations write (all bits but the sign set).
double QuietNaN() {
    // All exponent bits and the top fraction bit are set, which makes it a quiet NaN with a clear
    // sign. The bits are copied with memcpy because reading an integer through a double pointer
    // would break the aliasing rules.
    const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Pushes a number variable ending at `after`.
uint8_t* PushNumber(uint8_t* after, double d) { return VM_PushReal(after, d); }

// Stores a typed bool, which takes 4 bytes instead of the 16 of a whole value entry. The stack
// grows downwards, so the entry starts 4 below `after` and its address is the new stack pointer.
uint8_t* ScriptPushBool(uint8_t* after, bool b) {
    VM_Store<int32_t>(after - 4, b ? 1 : 0);
    return after - 4;
}

// Texts of one numeric binary operation's script mode.
struct NumericTexts {
    const char* missingLeft;
    const char* missingRight;
    const char* convertLeft;
    const char* convertRight;
};

// The frame shared by sub, mul, div, mod and add's mode 2: both sides to numbers, then op.
template <typename Op>
uint8_t* NumericBinary(uint32_t word, uint8_t* sp, VMExecContext* ctx, const NumericTexts& t, Op op) {
    Operands ops;
    ReadOperands(word, sp, &ops);
    if (MissingOperand(ops, ctx, t.missingLeft, t.missingRight)) return ops.after;
    Held l, r;
    if (!ConvertBoth(F_JS_ToNumber, ops, &l, &r, ctx, t.convertLeft, t.convertRight)) return ops.after;
    return PushNumber(ops.after, op(ScriptNumberOf(l), ScriptNumberOf(r)));
}

// The remainder of the script language: NaN for a NaN side, an infinite dividend or a zero divisor;
// the dividend for an infinite divisor or a zero dividend; fmod otherwise.
double ScriptRemainder(double n, double d) {
    // These tests come before the infinite-divisor shortcut below, so infinity % infinity and 0 %
    // 0 both give NaN.
    if (std::isnan(n) || std::isnan(d) || std::isinf(n) || d == 0) return QuietNaN();
    // Returning n itself keeps the sign of a zero dividend: -0 % 5 stays -0, and 5 % infinity is
    // 5.
    if (std::isinf(d) || n == 0) return n;
    // fmod takes the sign of the dividend, as the script language asks: -7 % 3 is -1, not 2.
    return std::fmod(n, d);
}

// A new string value holding a followed by b.
void Concatenate(RValue* out, const RValue* a, const RValue* b) {
    // A side without text counts as empty. The joined text is passed on as a C string, so it ends
    // at the first zero byte.
    const char* x = Value_StringTextOrNull(a);
    const char* y = Value_StringTextOrNull(b);
    std::string text = x ? x : "";
    text += y ? y : "";
    Value_AssignString(out, text.c_str());
}

}  // namespace

uint8_t* VMScript_Add(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
    // Mode 2 skips the string case and adds as numbers whatever the operands are: "3" and 4 give 7
    // here, while the general path below gives "34".
    if (VM_Mode(word) == 2) {
        static const NumericTexts kTexts{"could not find variable before '+'", "could not find variable after '+'",
                                         "Could not convert left-hand-side of add operator to a number # 2",
                                         "Could not convert right-hand-side of add operator to a number # 2"};
        return NumericBinary(word, sp, ctx, kTexts, [](double a, double b) { return a + b; });
    }
    Operands ops;
    ReadOperands(word, sp, &ops);
    if (MissingOperand(ops, ctx, "could not find variable before '+' operator", "could not find variable after '+' operator"))
        return ops.after;
    // Objects must become primitives before the choice between adding and joining, since an object
    // may turn into a string. That is why the kinds tested below are those of pl and pr, not of
    // the operands.
    Held pl, pr;
    auto toPrimitive = [](RValue* out, const RValue* v) { return F_JS_ToPrimitive(out, v, JS_HINT_NUMBER); };
    if (!ConvertBoth(toPrimitive, ops, &pl, &pr, ctx, "Could not convert left-hand-side of add operator to a primitive",
                     "Could not convert right-hand-side of add operator to a primitive"))
        return ops.after;
    Held l, r;
    // One string side is enough to make this a concatenation; numbers are added only when neither
    // side is a string.
    if (pl.v.Kind() != KIND_STRING && pr.v.Kind() != KIND_STRING) {
        if (!ScriptConverted(F_JS_ToNumber(&l.v, &pl.v), ctx, "Could not convert left-hand-side of add operator to a number") ||
            !ScriptConverted(F_JS_ToNumber(&r.v, &pr.v), ctx, "Could not convert right-hand-side of add operator to a number"))
            return ops.after;
        return PushNumber(ops.after, ScriptNumberOf(l) + ScriptNumberOf(r));
    }
    // Both inputs are primitives by now, so a number next to a string becomes its text: 1 + "2"
    // gives "12".
    F_JS_ToString(&l.v, &pl.v);
    F_JS_ToString(&r.v, &pr.v);
    RValue sum;
    Value_InitUndefined(&sum);
    Concatenate(&sum, &l.v, &r.v);
    // A whole value entry is 16 bytes, so the string goes 16 below `after`. sum is a plain RValue
    // and not a Held, so the stored string is not released when the function ends.
    VM_StoreValue(ops.after - 16, sum);
    return ops.after - 16;
}

uint8_t* VMScript_Sub(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
    static const NumericTexts kTexts{"could not find variable before '-'", "could not find variable after '-'",
                                     "Could not convert left-hand-side of subtraction operator to a number",
                                     "Could not convert right-hand-side of subtraction operator to a number"};
    return NumericBinary(word, sp, ctx, kTexts, [](double a, double b) { return a - b; });
}

// Division reports its conversions with the multiplication's texts.
constexpr const char* kMulLeft = "Could not convert left-hand-side of '*' operator to a number";
constexpr const char* kMulRight = "Could not convert right-hand-side of '*' operator to a number";

uint8_t* VMScript_Mul(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
    static const NumericTexts kTexts{"could not find lhs variable on multiply", "could not find lhs variable on multiply",
                                     kMulLeft, kMulRight};
    return NumericBinary(word, sp, ctx, kTexts, [](double a, double b) { return a * b; });
}

uint8_t* VMScript_Div(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
    static const NumericTexts kTexts{"could not find lhs variable on div", "could not find lhs variable on div", kMulLeft,
                                     kMulRight};
    // A zero divisor needs no test, because floating-point division already gives the script's
    // answers: 1 / 0 is infinity and 0 / 0 is NaN.
    return NumericBinary(word, sp, ctx, kTexts, [](double a, double b) { return a / b; });
}

uint8_t* VMScript_Mod(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
    static const NumericTexts kTexts{"could not find lhs variable on mod", "could not find lhs variable on mod",
                                     "Could not convert left-hand-side of '%' operator to a number",
                                     "Could not convert right-hand-side of '%' operator to a number"};
    return NumericBinary(word, sp, ctx, kTexts, ScriptRemainder);
}

// ----- bitwise and shifts: 32-bit integer views of both sides -----

namespace {

struct IntegerTexts {
    const char* symbol;  // for the missing-operand texts: "&"
    const char* convertLeft;
    const char* convertRight;
};

// Works like NumericBinary, but takes a converter for each side, because the signed right shift
// wants a signed value and an unsigned count.
template <typename Op>
uint8_t* IntegerBinary(uint32_t word, uint8_t* sp, VMExecContext* ctx, const IntegerTexts& t, Converter left,
                       Converter right, Op op) {
    Operands ops;
    ReadOperands(word, sp, &ops);
    const std::string before = std::string("could not find variable before '") + t.symbol + "'";
    const std::string after = std::string("could not find variable after '") + t.symbol + "'";
    if (MissingOperand(ops, ctx, before.c_str(), after.c_str())) return ops.after;
    Held l, r;
    if (!ScriptConverted(left(&l.v, &ops.left.v), ctx, t.convertLeft) || !ScriptConverted(right(&r.v, &ops.right.v), ctx, t.convertRight))
        return ops.after;
    // The conversions leave exact 32-bit values in their reals.
    const int64_t a = Number_TruncInt64(ScriptNumberOf(l)), b = Number_TruncInt64(ScriptNumberOf(r));
    // The operation receives 64-bit integers, which hold the signed and the unsigned 32-bit range
    // alike; each one narrows them to the view it needs.
    return PushNumber(ops.after, op(a, b));
}

}  // namespace

// `which` picks both the texts and the operation: 0 is and, 1 is or, 2 is exclusive or. It indexes
// kTexts directly, so it must stay within 0 to 2. For 5 and 3 the results are 1, 7 and 6.
uint8_t* VMScript_Bitwise(uint32_t word, uint8_t* sp, VMExecContext* ctx, int which) {
    static const IntegerTexts kTexts[3] = {
        {"&", "DoAdd - could not convert lhs expr to a number", "DoAdd - could not convert rhs expr to a number"},
        {"|", "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"},
        {"^", "DoXor - could not convert lhs expr to a number", "DoXor - could not convert rhs expr to a number"},
    };
    return IntegerBinary(word, sp, ctx, kTexts[which], F_JS_ToInt32, F_JS_ToInt32, [which](int64_t a, int64_t b) {
        const auto x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
        return static_cast<double>(which == 0 ? (x & y) : which == 1 ? (x | y) : (x ^ y));
    });
}

uint8_t* VMScript_Shl(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
    static const IntegerTexts kTexts{"<<", "DoOr - could not convert lhs expr to a number",
                                     "DoOr - could not convert rhs expr to a number"};
    return IntegerBinary(word, sp, ctx, kTexts, F_JS_ToInt32, F_JS_ToInt32, [](int64_t a, int64_t b) {
        // Shifting the unsigned view avoids overflow of a signed value, and the cast back restores
        // the sign: 1 << 31 gives -2147483648. The mask keeps the count within 0 to 31, so 1 << 33
        // shifts by 1 and gives 2.
        return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(a) << (static_cast<uint32_t>(b) & 31)));
    });
}

uint8_t* VMScript_Shr(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
    // Bit 0x8000 of the instruction word selects the unsigned shift. Its result stays unsigned on
    // the way to a real, so -1 shifted by 0 gives 4294967295 and -8 shifted by 1 gives 2147483644.
    if (word & 0x8000) {  // unsigned: zeros fill from the left
        static const IntegerTexts kTexts{">>", "DoOr - could not convert lhs expr to a number #1",
                                         "DoOr - could not convert rhs expr to a number #1"};
        return IntegerBinary(word, sp, ctx, kTexts, F_JS_ToUint32, F_JS_ToUint32, [](int64_t a, int64_t b) {
            return static_cast<double>(static_cast<uint32_t>(a) >> (static_cast<uint32_t>(b) & 31));
        });
    }
    static const IntegerTexts kTexts{">>", "DoOr - could not convert lhs expr to a number #2",
                                     "DoOr - could not convert rhs expr to a number #2"};
    // Here the left side stays signed and the sign fills from the left: -8 >> 1 is -4. Only the
    // count is converted as unsigned.
    return IntegerBinary(word, sp, ctx, kTexts, F_JS_ToInt32, F_JS_ToUint32, [](int64_t a, int64_t b) {
        return static_cast<double>(static_cast<int32_t>(a) >> (static_cast<uint32_t>(b) & 31));
    });
}

// ----- unary -----

namespace {

// Reads the only operand; a missing one throws `missing`. Answers the address past it, null when missing.
uint8_t* ReadUnary(uint32_t word, uint8_t* sp, Held* v, VMExecContext* ctx, const char* missing, uint8_t** after) {
    *after = const_cast<uint8_t*>(Value_FromStackEntry(&v->v, VM_Type1(word), sp));
    // `*after` is set before this test, so callers can return it as the new stack pointer even
    // when the answer is null.
    if (v->v.Kind() != KIND_UNSET) return *after;
    VM_Throw(ctx, kReferenceError, "%s", missing);
    return nullptr;
}

}  // namespace

uint8_t* VMScript_Neg(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
    // Mode 2 is the unary plus, which only converts its operand to a number; the other modes
    // negate.
    const bool plus = VM_Mode(word) == 2;
    Held v, n;
    uint8_t* after;
    if (!ReadUnary(word, sp, &v, ctx, plus ? "could not find lhs variable in unary - #2" : "could not find lhs variable in unary-", &after))
        return after;
    if (!ScriptConverted(F_JS_ToNumber(&n.v, &v.v), ctx, "Unary - could not convert expr to a number")) return after;
    const double d = ScriptNumberOf(n);
    // Negating a NaN could flip its sign bit, so the fixed NaN is written instead. A zero does
    // change sign: 0 becomes -0.
    return PushNumber(after, plus ? d : std::isnan(d) ? QuietNaN() : -d);
}

uint8_t* VMScript_Not(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
    Held v, n;
    uint8_t* after;
    // Mode 1 is the logical not, which pushes a 4-byte bool and has no failing conversion. Any
    // other mode is the bitwise not, which pushes a number: ~5 is -6.
    if (VM_Mode(word) == 1) {
        if (!ReadUnary(word, sp, &v, ctx, "could not find lhs variable in logical not", &after)) return after;
        return ScriptPushBool(after, !JS_ToBoolean(&v.v));
    }
    if (!ReadUnary(word, sp, &v, ctx, "could not find lhs variable in binary not", &after)) return after;
    if (!ScriptConverted(F_JS_ToInt32(&n.v, &v.v), ctx, "Unary ~ could not convert expr to a number")) return after;
    return PushNumber(after, static_cast<double>(~static_cast<int32_t>(Number_TruncInt64(ScriptNumberOf(n)))));
}

uint8_t* VMScript_Conv(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
    Held v, n;
    uint8_t* after;
    if (!ReadUnary(word, sp, &v, ctx, "could not find lhs variable on conv", &after)) return after;
    // An odd mode converts to a typed bool, an even one to a number; the two leave entries of
    // different sizes on the stack.
    if (VM_Mode(word) & 1) return ScriptPushBool(after, JS_ToBoolean(&v.v));
    if (!ScriptConverted(F_JS_ToNumber(&n.v, &v.v), ctx, "DoConv - could not convert expr to a number")) return after;
    return PushNumber(after, ScriptNumberOf(n));
}

// ----- comparisons of the script language -----

uint8_t* VMScript_Set(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
    // The mode is the comparison code: up to 10 relational (7 is <, 8 is >, 9 is <=, 10 is >=), 11
    // is 'in', 12 and 13 are == and !=, 14 is ===, and what remains is !==.
    const int32_t code = VM_Mode(word);
    Operands ops;
    ReadOperands(word, sp, &ops);
    const ScriptComparisonHooks& compare = JS_ComparisonHooks();
    const RValue* l = &ops.left.v;
    const RValue* r = &ops.right.v;
    if (code <= 10) {
        if (MissingOperand(ops, ctx, "could not find lhs variable on assignment", "could not find lhs variable on assignment"))
            return ops.after;
        // The hook may be unset, so it is tested before the call. This is reported through
        // VM_Error, not thrown as a script exception.
        if (!compare.abstractRelational) {
            VM_Error(ctx, "DoSet :: comparison %d needs the script comparisons", code);
            return ops.after;
        }
        // > and <= swap the sides (and convert the right side first); <= and >= test for false.
        const bool swapped = code == 8 || code == 9;
        Held result;
        // Only "less than" is ever asked, so 3 <= 5 becomes "is 5 less than 3", and the false
        // answer makes the result true. A nonzero answer of the hook ends the operation without
        // pushing a result.
        if (compare.abstractRelational(&result.v, swapped ? r : l, swapped ? l : r, !swapped) != 0) return ops.after;
        // Two separate flags are needed because the answer has a third state: with a NaN side it
        // is undefined, not a number, and both flags stay false. So both 1 < NaN and 1 <= NaN are
        // false, which a plain negation would get wrong.
        const bool isTrue = result.v.Kind() == KIND_NUMBER && result.v.val != 0;
        const bool isFalse = result.v.Kind() == KIND_NUMBER && result.v.val == 0;
        return ScriptPushBool(ops.after, code == 7 || code == 8 ? isTrue : isFalse);
    }
    if (code == 11) {
        if (MissingOperand(ops, ctx, "could not find variable before 'in'", "could not find variable after 'in'")) return ops.after;
        // Checked before the left side is converted, so with a right side that is not an object
        // the name conversion does not run.
        if (r->Kind() != KIND_OBJECT || !r->obj) {
            VM_Throw(ctx, kTypeError, "right-hand side of in operator must be an object");
            return ops.after;
        }
        Held name;
        if (!ScriptConverted(F_JS_ToString(&name.v, l), ctx, "could not convert left-hand side of in operator to a string"))
            return ops.after;
        const char* text = Value_StringTextOrNull(&name.v);
        RValue found;
        // Starts as unset so that a lookup that finds nothing is recognised below by the kind
        // being unchanged.
        Value_InitUnset(&found);
        JS_LookupProperty(r->obj, &found, text ? text : "");  // a raw copy: nothing to release
        return ScriptPushBool(ops.after, found.Kind() != KIND_UNSET);
    }
    if (code == 12 || code == 13) {
        if (MissingOperand(ops, ctx, "could not find variable before comparison", "could not find variable after comparison"))
            return ops.after;
        if (!compare.abstractEquality) {
            VM_Error(ctx, "DoSet :: comparison %d needs the script comparisons", code);
            return ops.after;
        }
        Held result;
        if (compare.abstractEquality(&result.v, l, r) != 0) return ops.after;
        const bool equal = result.v.Kind() == KIND_NUMBER && result.v.val != 0.0;  // NaN is not 0.0
        // Unlike the relational codes, != is the exact opposite of ==, so one hook call and a
        // negation serve both.
        return ScriptPushBool(ops.after, code == 12 ? equal : !equal);
    }
    if (MissingOperand(ops, ctx, "could not find variable before '==='/'!=='", "could not find variable after '==='/'!=='"))
        return ops.after;
    if (!compare.strictEquality) {
        VM_Error(ctx, "DoSet :: comparison %d needs the script comparisons", code);
        return ops.after;
    }
    // Strict equality answers a plain bool, so there is no result value to decode and no exception
    // to pass on.
    const bool same = compare.strictEquality(l, r);
    return ScriptPushBool(ops.after, code == 14 ? same : !same);
}
