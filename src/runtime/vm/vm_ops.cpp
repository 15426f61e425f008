// vm_ops.cpp - the computing instructions in their typed modes: add, sub, mul, div, rem, mod, the
// bitwise and shift operations, neg, not, the typed comparisons of set and conv (their script
// modes are in vm_ops_script.cpp). Operands are read in place (right on top, then left), variables
// classified by kind, and the result placed where the instruction's type codes say.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/memory/memory_manager.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value_convert.h"
#include "runtime/value/value_ops.h"
#include "runtime/value/value_ops_internal.h"
#include "runtime/value/value_parse.h"
#include "runtime/value/value_text.h"
#include "runtime/vm/vm_internal.h"

namespace {

// Effective operand codes beyond the stack types.
constexpr int32_t kUnclassified = 5;
// OpsPair keeps four bits of each code, so two undefined operands give the pair 0xFF, which
// CompareTyped lists, while one undefined operand beside any other code lands in its default case.
constexpr int32_t kUndefinedCode = 15;

// One operand: its effective code, payload, and the value that owns its string reference.
struct Opnd {
    // The starting code 5 equals the variable type code and is in no operation's pair list, so an
    // operand whose kind was rejected makes compute answer false rather than being read as a
    // number.
    int32_t code = kUnclassified;
    double d = 0;
    float f = 0;
    int32_t i = 0;
    int64_t l = 0;
    const char* text = nullptr;
    // Texts read from a string operand point into this value's record, so they are valid only
    // until the value is freed.
    RValue hold;  // released when the operation ends
};

// Texts of one routine's operand errors.
struct OpTexts {
    // The name is more than message text: ReadOpnd and OpsBinary compare it to choose a wording,
    // so changing it also changes which message an operand error gets.
    const char* name;        // "DoAdd"
    const char* unmatched;   // "DoAdd :: Execution Error"
    const char* stringText;  // for operations that read strings as reals, else null
    bool plainRight = false; // DoMul and DoShl report the right operand without ":1:"
};

int64_t Trunc64(double d) { return Number_TruncInt64(d); }
int32_t Trunc32(double d) { return Number_TruncInt32(d); }

// Reads one entry of `type` at p; a variable is classified by kind (set: its own table).
uint8_t* ReadOpnd(int32_t type, uint8_t* p, Opnd* o, VMExecContext* ctx, const OpTexts& t, int side, bool forSet) {
    // Every operand leaves here with a valid hold, even a typed number that owns nothing, because
    // the callers free both holds without looking at the code.
    Value_InitUndefined(&o->hold);
    switch (type) {
    // Each case returns the address just past its entry. That is how the caller finds the left
    // operand, which lies directly above the right one in memory.
    case VM_TYPE_REAL: o->code = 0; o->d = VM_Load<double>(p); return p + 8;
    // Code 1 is listed by no arithmetic or bitwise pair, so a typed float there ends in the
    // unmatched error. Only conv and the comparisons with a string read the f payload.
    case VM_TYPE_FLOAT: o->code = 1; o->f = VM_Load<float>(p); return p + 4;
    case VM_TYPE_INT32: o->code = 2; o->i = VM_Load<int32_t>(p); return p + 4;
    case VM_TYPE_INT64: o->code = 3; o->l = VM_Load<int64_t>(p); return p + 8;
    // A typed bool keeps its own code 4, whereas a bool inside a variable is read below as a real
    // with code 0. The same truth value therefore takes different pairs depending on how it was
    // pushed.
    case VM_TYPE_BOOL: o->code = 4; o->i = VM_Load<int32_t>(p); return p + 4;
    case VM_TYPE_STRING:
        // The stack holds a string as a 4-byte entry, not a pointer. It is turned into a value
        // first, and the text is then taken from that value's record.
        VMString_ToValue(VM_Load<uint32_t>(p), &o->hold);
        o->code = 6;
        o->text = o->hold.str ? o->hold.str->text : nullptr;
        return p + 4;
    case VM_TYPE_VARIABLE: break;
    default: o->code = 99; return p;
    }
    // The 16 bytes are copied out, so the hold now stands for the stack entry's reference. The
    // caller frees the hold and then writes the result over the old entry without releasing that
    // entry again.
    o->hold = VM_LoadValue(p);
    const RValue& v = o->hold;
    switch (v.Kind()) {
    case KIND_NUMBER:
    // Bools in variables store their truth in the same real payload as numbers, so both are read
    // through val and take part in arithmetic as 0.0 or 1.0.
    case KIND_BOOL: o->code = 0; o->d = v.val; return p + 16;
    case KIND_STRING: o->code = 6; o->text = v.str ? v.str->text : nullptr; return p + 16;
    case KIND_INT32: o->code = 2; o->i = v.v32; return p + 16;
    case KIND_INT64: o->code = 3; o->l = v.v64; return p + 16;
    default: break;
    }
    if (forSet) {
        // For set, an array, pointer or object counts as an int32 made of the low 32 bits of its
        // address, so CompareTyped handles it through the int32 pairs.
        if (v.Kind() == KIND_ARRAY || v.Kind() == KIND_PTR || v.Kind() == KIND_OBJECT) {
            o->code = 2;
            o->i = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v.ptr)));
            return p + 16;
        }
        if (v.Kind() == KIND_UNDEFINED) {
            // Undefined gets its own code, so it can match only another undefined operand. Against
            // a number or a string no pair is listed, and only the "not equal" comparison answers
            // true.
            o->code = kUndefinedCode;
            o->i = v.v32;
            return p + 16;
        }
        VM_Error(ctx, "DoSet :%d: Malformed variable", side);
        return p + 16;
    }
    // From here on the kind cannot be used as an operand. The code stays at 5 and the remaining
    // lines only choose how the error is worded.
    const char* what = v.Kind() == KIND_PTR         ? "illegal pointer use"
                       : v.Kind() == KIND_UNDEFINED ? "undefined value"
                       : v.Kind() == KIND_ARRAY     ? "illegal array use"
                                                    : "Malformed variable";
    // DoMul words these errors differently: the message carries neither routine name nor side, and
    // an array on the left (side 2) is called malformed while one on the right is an illegal array
    // use.
    if (t.plainRight && std::string(t.name) == "DoMul") {
        if (v.Kind() == KIND_ARRAY && side == 2) what = "Variable is malformed";
        if (std::string(what) == "Malformed variable") what = "Variable is malformed";
        VM_Error(ctx, "%s", what);
    } else if (t.plainRight && side == 1) {
        // For the right operand of DoShl the side number is dropped, giving for example "DoShl ::
        // undefined value" where DoShr would report "DoShr :1: undefined value".
        VM_Error(ctx, "%s :: %s", t.name, what);
    } else {
        VM_Error(ctx, "%s :%d: %s", t.name, side, what);
    }
    // The full entry is stepped over even after an error, so the left operand is still found and
    // the result is still placed at the right address.
    return p + 16;
}

// Operations that read strings as numbers: a string operand becomes a real.
bool StringToReal(Opnd* o, VMExecContext* ctx, const char* errorText) {
    // Numbers pass through untouched, so callers can run this on both operands without checking
    // their codes first.
    if (o->code != 6) return true;
    double d;
    if (!String_ToReal(o->text, &d)) {
        Error_Runtime("unable to convert string \"%s\" to float", o->text ? o->text : "");
        VM_Error(ctx, "%s", errorText);
        // The code stays 6 after a failed conversion. OpsBinary does not look at the answer, and
        // the pair then matches none of the operation's numeric cases.
        return false;
    }
    // Only the code and the real change; hold still owns the string record, which the caller frees
    // as usual.
    o->code = 0;
    o->d = d;
    return true;
}

// The zero defaults matter. A computation that reports a zero divisor sets only the code, and an
// unmatched pair sets nothing, so a zero of the right width (a real 0 in the unmatched case) is
// still written and the stack stays balanced.
struct Res {
    int32_t code = 0;  // 0 real, 2 int32, 3 int64, 4 bool, 6 string
    double d = 0;
    int32_t i = 0;
    int64_t l = 0;
    StringRecord* s = nullptr;  // new record, count 1
};

// Bytes of a typed result entry: reals and int64 take 8, while int32, bool and the string entry
// take 4. Results placed as variables do not use this, as they take 16.
int32_t ResultWidth(int32_t code) { return code == 0 || code == 3 ? 8 : 4; }

// Writes the result ending at `after` (the address past both operands): a variable when either
// operand was one, else a typed entry of its own width. Returns the new top.
uint8_t* WriteResult(uint8_t* after, bool asVariable, const Res& r) {
    // A variable result occupies the 16 bytes that end at after. With two variables on the stack
    // after is sp + 32 and the result lands at sp + 16, exactly over the left operand.
    if (asVariable) {
        RValue v;
        Value_InitUndefined(&v);
        switch (r.code) {
        case 2: v.v32 = r.i; v.kind = KIND_INT32; break;
        case 3: v.v64 = r.l; v.kind = KIND_INT64; break;
        case 4: v.val = r.i ? 1.0 : 0.0; v.kind = KIND_BOOL; break;
        // The new record's single reference moves into the stack entry, so nothing here may free
        // it.
        case 6: v.str = r.s; v.kind = KIND_STRING; break;
        default: v.val = r.d; v.kind = KIND_NUMBER; break;
        }
        VM_StoreValue(after - 16, v);
        return after - 16;
    }
    // The width comes from the result, not from the operands. An int32 with a real on top ends at
    // sp + 12, and the 8-byte real result therefore starts at sp + 4.
    uint8_t* at = after - ResultWidth(r.code);
    switch (r.code) {
    case 2:
    case 4: VM_Store<int32_t>(at, r.i); break;
    case 3: VM_Store<int64_t>(at, r.l); break;
    // A typed string result is stored as the 4-byte entry that VMString_Put returns for the
    // record.
    case 6: VM_Store<uint32_t>(at, VMString_Put(r.s)); break;
    default: VM_Store<double>(at, r.d); break;
    }
    return at;
}

Res Real(double d) { Res r; r.code = 0; r.d = d; return r; }
Res Int32(int32_t i) { Res r; r.code = 2; r.i = i; return r; }
Res Int64(int64_t l) { Res r; r.code = 3; r.l = l; return r; }
Res Bool(bool b) { Res r; r.code = 4; r.i = b ? 1 : 0; return r; }

// Numeric view of an operand of code 0, 2 or 3.
double AsReal(const Opnd& o) { return o.code == 0 ? o.d : o.code == 2 ? o.i : static_cast<double>(o.l); }
// Int32 and bool share the i field, and everything that is neither those nor int64 is truncated
// from the real. Callers must rule out strings first, since for them the real is just 0.
int64_t AsInt64(const Opnd& o) { return o.code == 2 || o.code == 4 ? o.i : o.code == 3 ? o.l : Trunc64(o.d); }

// The pair LR of two effective codes.
int32_t OpsPair(const Opnd& l, const Opnd& r) { return ((l.code & 0xF) << 4) | (r.code & 0xF); }

// The common frame of a typed binary operation. compute(left, right, &res) answers false for a
// pair the operation does not list.
template <typename Compute>
uint8_t* OpsBinary(uint32_t word, uint8_t* sp, VMExecContext* ctx, const OpTexts& t, Compute compute) {
    // The right operand is on top of the stack and is read first. The address returned for it is
    // where the left one starts, so the two reads cannot be swapped.
    Opnd r, l;
    uint8_t* after = ReadOpnd(VM_Type1(word), sp, &r, ctx, t, 1, false);
    after = ReadOpnd(VM_Type2(word), after, &l, ctx, t, 2, false);
    // This looks at the type codes in the instruction, not at the effective codes. An int32 held
    // in a variable plus an int32 entry thus computes as int32 but is written back as a variable.
    bool asVariable = VM_Type1(word) == VM_TYPE_VARIABLE || VM_Type2(word) == VM_TYPE_VARIABLE;
    // Operations with a stringText turn string operands into reals before the pair is formed, so
    // their compute functions only see numeric codes unless a conversion failed. Add and mul leave
    // it null and handle strings themselves.
    if (t.stringText) {
        // A string in a variable on the right of DoDiv or DoRem is reported with ":1:" in the
        // message; every other failed conversion uses the operation's shared text.
        StringToReal(&r, ctx, (r.code == 6 && VM_Type1(word) == VM_TYPE_VARIABLE && std::string(t.name) != "DoSub" &&
                               std::string(t.name) != "DoMod" && (std::string(t.name) == "DoDiv" || std::string(t.name) == "DoRem"))
                                  ? (std::string(t.name) == "DoDiv" ? "DoDiv :1: Execution Engine - Cannot operate on string type"
                                                                    : "DoRem :1: Execution Engine - Cannot operate on string type")
                                  : t.stringText);
        StringToReal(&l, ctx, t.stringText);
    }
    Res res;
    // An unlisted pair is reported, and execution then goes on with the default result, so one
    // entry still replaces the two operands.
    if (!compute(l, r, &res)) VM_Error(ctx, "%s", t.unmatched);
    // The operands are released only after compute, which may still read their texts. The result
    // does not depend on them, since string results are new records.
    Value_Free(&r.hold);
    Value_Free(&l.hold);
    return WriteResult(after, asVariable, res);
}

// With no stringText, string operands reach DoAdd's own pairs, where two strings are joined and a
// number on the left takes in the string on the right.
const OpTexts kAdd{"DoAdd", "DoAdd :: Execution Error", nullptr};
const OpTexts kSub{"DoSub", "DoSub:: Execution Error", "DoSub :: Execution Engine - Cannot operate on string type"};
// Mul also keeps strings as they are, because a number times a string repeats the text. The last
// field selects its separate error wording in ReadOpnd.
const OpTexts kMul{"DoMul", "DoMul :: Execution Error", nullptr, true};
const OpTexts kDiv{"DoDiv", "DoDiv :: Execution Error", "DoDiv :: Execution Engine - Cannot operate on string type"};
const OpTexts kRem{"DoRem", "DoRem :: Execution Error", "DoRem :: Execution Engine - Cannot operate on string type"};
const OpTexts kMod{"DoMod", "DoMod :: Execution Error", "DoMod :: Execution Engine - Cannot operate on string type"};
const OpTexts kAnd{"DoAnd", "DoAnd :: Execution Error", "DoAnd :: Execution Engine - Cannot operate on string type"};
const OpTexts kOr{"DoOr", "DoOr :: Execution Error", "DoOr :: Execution Engine - Cannot operate on string type"};
const OpTexts kXor{"DoXor", "DoXor :: Execution Error", "DoXor :: Execution Engine - Cannot operate on string type"};
const OpTexts kShl{"DoShl", "DoShl :: Execution Error", "DoShl :: Execution Engine - Cannot operate on string type", true};
const OpTexts kShr{"DoShr", "DoShr :: Execution Error", "DoShr :: Execution Engine - Cannot operate on string type"};

int32_t Mode(uint32_t word) { return VM_Mode(word); }

// Integer division and remainder never trap: a zero divisor was reported by the caller, and the
// lowest integer by -1 wraps (the remainder is shared with compiled code's operators).
int32_t Div32(int32_t a, int32_t b) { return VM_Quotient32(a, b); }
int64_t Div64(int64_t a, int64_t b) { return VM_Quotient64(a, b); }
using valueops::Rem32;
using valueops::Rem64;

// The hot mixed pairs of a number variable and a typed real (0x50: the real on top, 0x05: the
// variable on top): the result is a number variable where the operands ended. Null otherwise.
template <typename Op>
uint8_t* NumberVariableWithReal(uint32_t pair, uint8_t* sp, Op op) {
    // The left type is in the high digit of the pair. The real occupies sp to sp + 8 and the
    // variable starts at sp + 8, which puts its kind word at sp + 20.
    if (pair == 0x50 && VM_Load<uint32_t>(sp + 20) == KIND_NUMBER) {
        // The left value's payload is overwritten in place. Its kind word already says number, so
        // only the payload and the flags need writing before 8 bytes are popped.
        VM_Store<double>(sp + 8, op(VM_Load<double>(sp + 8), VM_Load<double>(sp)));
        VM_Store<uint32_t>(sp + 16, 0);  // a computed number carries no property flags
        return sp + 8;
    }
    if (pair == 0x05 && VM_Load<uint32_t>(sp + 12) == KIND_NUMBER) {
        // Both operands must be loaded before anything is stored: the 16-byte result at sp + 8
        // overlaps the tail of the variable on top and all of the real beneath it.
        const double r = VM_Load<double>(sp), l = VM_Load<double>(sp + 16);
        RValue v;
        v.val = op(l, r);
        v.flags = 0;
        v.kind = KIND_NUMBER;
        VM_StoreValue(sp + 8, v);
        return sp + 8;
    }
    // Null means nothing on the stack was changed, so the caller can still run the general path on
    // the same operands.
    return nullptr;
}

// The hot real pairs of a typed operation in mode 0: two reals, two number variables, or one of
// each. Null for any other pair.
template <typename Op>
uint8_t* RealPairs(uint32_t pair, uint8_t* sp, Op op) {
    if (pair == 0x00) {
        VM_Store<double>(sp + 8, op(VM_Load<double>(sp + 8), VM_Load<double>(sp)));
        return sp + 8;
    }
    // Both kind words are checked, at 12 bytes into each 16-byte value. Strings, arrays and int
    // variables fail the test and take the general path, which also does the releasing.
    if (pair == 0x55 && VM_Load<uint32_t>(sp + 12) == KIND_NUMBER && VM_Load<uint32_t>(sp + 28) == KIND_NUMBER) {
        VM_Store<double>(sp + 16, op(VM_Load<double>(sp + 16), VM_Load<double>(sp)));
        // The left entry's old flags would otherwise stay attached to the computed number.
        VM_Store<uint32_t>(sp + 24, 0);
        return sp + 16;
    }
    return NumberVariableWithReal(pair, sp, op);
}

}  // namespace

// ----- arithmetic -----

uint8_t* DoAdd(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    // The hot pairs first: two int32 entries, two reals, two number variables.
    const uint32_t pair = (word >> 16) & 0xFF;
    // Bits 8 to 11 hold the mode, and the shortcuts apply only to mode 0, so script modes are not
    // caught by them.
    if ((word & 0xF00) == 0) {
        if (pair == 0x22) {
            // The sum wraps at 32 bits: 2147483647 + 1 gives -2147483648. The result replaces the
            // left entry and 4 bytes are popped.
            VM_Store<int32_t>(sp + 4, valueops::Wrap32Add(VM_Load<int32_t>(sp + 4), VM_Load<int32_t>(sp)));
            return sp + 4;
        }
        if (uint8_t* top = RealPairs(pair, sp, [](double l, double r) { return l + r; })) return top;
    }
    if (Mode(word) == 1 || Mode(word) == 2) return VMScript_Add(word, sp, ctx);
    return OpsBinary(word, sp, ctx, kAdd, [ctx](Opnd& l, Opnd& r, Res* out) {
        switch (OpsPair(l, r)) {
        // One real operand is enough to make the result real, whichever side it is on and
        // whichever integer width the other has.
        case 0x00: case 0x20: case 0x02: case 0x30: case 0x03: *out = Real(AsReal(l) + AsReal(r)); return true;
        case 0x22: *out = Int32(valueops::Wrap32Add(l.i, r.i)); return true;
        // If either side is an int64 the other is widened first, so an int32 -1 plus an int64 1
        // gives an int64 0.
        case 0x23: case 0x32: case 0x33: *out = Int64(valueops::Wrap64Add(AsInt64(l), AsInt64(r))); return true;
        // Two strings are joined left then right into a new record, and the operands' own records
        // are released afterwards by OpsBinary.
        case 0x66: out->code = 6; out->s = StringRecord_Join(l.hold.str, r.hold.str); return true;
        // A string on the right of a real is read as a number and cut to an int32 before adding,
        // so 1.5 + "2.7" gives 3.5. The opposite order, 0x60, is not listed and is reported as
        // unmatched.
        case 0x06: {
            // The flag is required by the converter but not examined, so whatever number the
            // conversion returns goes into the sum.
            bool failed = false;
            *out = Real(l.d + Trunc32(String_ToRealChecked(r.text, true, &failed)));
            return true;
        }
        // Beside an int32 the text is read as an int64 and then narrowed, so only its low 32 bits
        // take part in the sum.
        case 0x26: {
            bool failed = false;
            *out = Int32(valueops::Wrap32Add(l.i, static_cast<int32_t>(String_ToInt64Checked(r.text, true, &failed))));
            return true;
        }
        // Here the text keeps its full 64 bits and the result is an int64, with the sum wrapping
        // on overflow.
        case 0x36: {
            bool failed = false;
            *out = Int64(valueops::Wrap64Add(l.l, String_ToInt64Checked(r.text, true, &failed)));
            return true;
        }
        default: (void)ctx; return false;
        }
    });
}

uint8_t* DoSub(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    const uint32_t pair = (word >> 16) & 0xFF;
    if ((word & 0xF00) == 0) {
        if (pair == 0x22) {
            VM_Store<int32_t>(sp + 4, valueops::Wrap32Sub(VM_Load<int32_t>(sp + 4), VM_Load<int32_t>(sp)));
            return sp + 4;
        }
        if (uint8_t* top = RealPairs(pair, sp, [](double l, double r) { return l - r; })) return top;
    }
    // Only mode 1 goes to the script routine here, while DoAdd also sends mode 2 there.
    if (Mode(word) == 1) return VMScript_Sub(word, sp, ctx);
    // Strings have already become reals by this point. A string variable "7" minus an int32 entry
    // 2 arrives as the pair 0x02 and gives the real 5, written as a number variable.
    return OpsBinary(word, sp, ctx, kSub, [](Opnd& l, Opnd& r, Res* out) {
        switch (OpsPair(l, r)) {
        case 0x00: case 0x20: case 0x02: case 0x30: case 0x03: *out = Real(AsReal(l) - AsReal(r)); return true;
        case 0x22: *out = Int32(valueops::Wrap32Sub(l.i, r.i)); return true;
        case 0x23: case 0x32: case 0x33: *out = Int64(valueops::Wrap64Sub(AsInt64(l), AsInt64(r))); return true;
        default: return false;
        }
    });
}

uint8_t* DoMul(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    const uint32_t pair = (word >> 16) & 0xFF;
    if ((word & 0xF00) == 0) {
        if (pair == 0x22) {
            // The product keeps its low 32 bits: 65536 * 65536 gives 0.
            VM_Store<int32_t>(sp + 4, valueops::Wrap32Mul(VM_Load<int32_t>(sp + 4), VM_Load<int32_t>(sp)));
            return sp + 4;
        }
        if (uint8_t* top = RealPairs(pair, sp, [](double l, double r) { return l * r; })) return top;
    }
    if (Mode(word) == 1) return VMScript_Mul(word, sp, ctx);
    return OpsBinary(word, sp, ctx, kMul, [](Opnd& l, Opnd& r, Res* out) {
        switch (OpsPair(l, r)) {
        case 0x00: case 0x20: case 0x02: case 0x30: case 0x03: *out = Real(AsReal(l) * AsReal(r)); return true;
        case 0x22: *out = Int32(valueops::Wrap32Mul(l.i, r.i)); return true;
        case 0x23: case 0x32: case 0x33: *out = Int64(valueops::Wrap64Mul(AsInt64(l), AsInt64(r))); return true;
        // A number on the left and a string on the right repeat the text: 3 * "ab" gives "ababab".
        // With the string on the left no case matches and the pair is reported.
        case 0x06:
        case 0x26: {
            // A real count is truncated, so 2.9 repeats twice. Zero or a negative count never
            // enters the loop and yields an empty string, as does a missing text.
            const int32_t count = l.code == 2 ? l.i : Trunc32(l.d);
            std::string text;
            for (int32_t k = 0; k < count && r.text; ++k) text += r.text;
            out->code = 6;
            out->s = StringRecord::New(text.c_str(), text.size());
            return true;
        }
        default: return false;
        }
    });
}

uint8_t* DoDiv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    // Real division never reports a zero divisor: the hot real pairs go straight through.
    const uint32_t pair = (word >> 16) & 0xFF;
    // Unlike add, sub and mul, there is no shortcut for two int32 entries, because their divisor
    // must first be tested for zero in the general path.
    if ((word & 0xF00) == 0) {
        if (uint8_t* top = RealPairs(pair, sp, [](double l, double r) { return l / r; })) return top;
    }
    if (Mode(word) == 1) return VMScript_Div(word, sp, ctx);
    return OpsBinary(word, sp, ctx, kDiv, [ctx](Opnd& l, Opnd& r, Res* out) {
        const int32_t pair = OpsPair(l, r);
        switch (pair) {
        // When either side is real the division is done in reals, so a zero divisor, even an
        // integer one, gives an infinity or NaN instead of an error.
        case 0x00: case 0x20: case 0x02: case 0x30: case 0x03: *out = Real(AsReal(l) / AsReal(r)); return true;
        case 0x22:
            // The code is set before the divisor is tested, so a reported division by zero still
            // leaves an int32 0 of the expected width on the stack.
            out->code = 2;
            if (r.i == 0) VM_Error(ctx, "DoDiv :: Divide by zero");
            else out->i = Div32(l.i, r.i);
            return true;
        // The divisor is tested after widening to 64 bits, so one test serves both an int32 and an
        // int64 on the right.
        case 0x23: case 0x32: case 0x33:
            out->code = 3;
            if (AsInt64(r) == 0) VM_Error(ctx, "DoDiv :: Divide by zero");
            else out->l = Div64(AsInt64(l), AsInt64(r));
            return true;
        default: return false;
        }
    });
}

// The result is the whole quotient, not what is left over: 7 and 2 give 3. The leftover is
// computed by DoMod. There is no mode test, so every mode runs this typed path.
uint8_t* DoRem(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    return OpsBinary(word, sp, ctx, kRem, [ctx](Opnd& l, Opnd& r, Res* out) {
        const int32_t pair = OpsPair(l, r);
        auto zero = [ctx]() { VM_Error(ctx, "DoRem :: Divide by zero"); };
        switch (pair) {
        // Both sides are cut to 64-bit integers before dividing, and the quotient is written as a
        // real: 7.9 by 2.9 becomes 7 by 2 and gives 3.0.
        case 0x00: case 0x30: {
            out->code = 0;
            // The zero test is made on the truncated divisor, so 0.5 counts as zero here and is
            // reported, although DoDiv would divide by it.
            const int64_t d = Trunc64(r.d);
            if (d == 0) zero();
            else out->d = static_cast<double>(Div64(AsInt64(l), d));
            return true;
        }
        case 0x20: {
            out->code = 0;
            const int32_t d = Trunc32(r.d);
            if (Trunc64(r.d) == 0) zero();
            else out->d = Div32(l.i, d);
            return true;
        }
        case 0x02:
            out->code = 0;
            if (r.i == 0) zero();
            else out->d = static_cast<double>(Div64(Trunc64(l.d), r.i));
            return true;
        // A real on the left of an int64 gives an int64 quotient, whereas the reverse order, 0x30,
        // gives a real. Swapping the operands thus changes the result type as well as the value.
        case 0x03: case 0x23: case 0x32: case 0x33:
            out->code = 3;
            if (AsInt64(r) == 0) zero();
            else out->l = Div64(AsInt64(l), AsInt64(r));
            return true;
        case 0x22:
            out->code = 2;
            if (r.i == 0) zero();
            else out->i = Div32(l.i, r.i);
            return true;
        default: return false;
        }
    });
}

uint8_t* DoMod(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    // Two int32 entries and a divisor other than 0 (which is reported below).
    if ((word & 0xF00) == 0 && ((word >> 16) & 0xFF) == 0x22 && VM_Load<int32_t>(sp) != 0) {
        // The zero divisor was excluded by the condition, so Rem32 can be called directly and the
        // remainder replaces the left entry.
        VM_Store<int32_t>(sp + 4, Rem32(VM_Load<int32_t>(sp + 4), VM_Load<int32_t>(sp)));
        return sp + 4;
    }
    if (Mode(word) == 1) return VMScript_Mod(word, sp, ctx);
    return OpsBinary(word, sp, ctx, kMod, [ctx](Opnd& l, Opnd& r, Res* out) {
        const int32_t pair = OpsPair(l, r);
        auto zero = [ctx]() { VM_Error(ctx, "DoMod :: Divide by zero"); };
        switch (pair) {
        // A real divisor keeps its fraction: 5.5 mod 2.0 gives 1.5. As fmod takes the sign of the
        // left operand, -7.0 mod 3.0 gives -1.0.
        case 0x00: case 0x20: case 0x30:
            out->code = 0;
            // Any divisor closer to zero than 1e-10, on either side of it, is reported as zero.
            // VM_FORM_MOD_VV makes its own test for this and leaves such divisors to this routine.
            if (std::fabs(r.d) < 1e-10) zero();
            else out->d = std::fmod(AsReal(l), r.d);
            return true;
        // The divisor is an integer here, so an exact zero test is enough and the tolerance of the
        // real case is not needed.
        case 0x02: case 0x03:
            out->code = 0;
            if (AsInt64(r) == 0) zero();
            else out->d = std::fmod(l.d, AsReal(r));
            return true;
        case 0x22:
            out->code = 2;
            if (r.i == 0) zero();
            else out->i = Rem32(l.i, r.i);
            return true;
        case 0x23: case 0x32: case 0x33:
            out->code = 3;
            if (AsInt64(r) == 0) zero();
            else out->l = Rem64(AsInt64(l), AsInt64(r));
            return true;
        default: return false;
        }
    });
}

// ----- bitwise -----

namespace {

// The number in which selects the operation, 0 for and, 1 for or, 2 for xor. It must agree with
// op, because op handles the integers while which drives the bool cases and is also handed to the
// script routine.
template <typename Op>
uint8_t* Bitwise(uint32_t word, uint8_t* sp, VMExecContext* ctx, const OpTexts& t, int which, Op op) {
    if (Mode(word) != 0) return VMScript_Bitwise(word, sp, ctx, which);
    return OpsBinary(word, sp, ctx, t, [which, op](Opnd& l, Opnd& r, Res* out) {
        switch (OpsPair(l, r)) {
        // Reals are truncated to 64-bit integers, combined, and turned back into a real: 6.7 and
        // 3.2 under and become 6 & 3, giving 2.0.
        case 0x00: case 0x20: case 0x02: case 0x30: case 0x03:
            *out = Real(static_cast<double>(op(AsInt64(l), AsInt64(r))));
            return true;
        // The operands are sign-extended to 64 bits for op. And, or and xor work bit by bit, so
        // cutting the result back to 32 bits loses nothing.
        case 0x22: *out = Int32(static_cast<int32_t>(op(l.i, r.i))); return true;
        case 0x23: case 0x32: case 0x33: *out = Int64(op(AsInt64(l), AsInt64(r))); return true;
        case 0x40: case 0x04: {
            if (which == 2) return false;  // xor of a bool and a real has no meaning here
            // The bool may be on either side. Picking it out by code lets one body serve both
            // orders, which is harmless as the operations are symmetric.
            const Opnd& b = l.code == 4 ? l : r;
            const Opnd& d = l.code == 4 ? r : l;
            // And uses the stored integer of the bool as it is, while or counts it as 1 only when
            // it is exactly 1.
            const int64_t bv = which == 0 ? static_cast<int64_t>(b.i) : (b.i == 1 ? 1 : 0);
            *out = Real(static_cast<double>(op(bv, Trunc64(d.d))));
            return true;
        }
        // Both sides are first reduced to true or false, so stored integers such as 1 and 2 agree.
        // Since bool variables arrive with code 0, this pair comes only from two typed bool
        // entries.
        case 0x44: {
            const bool a = l.i != 0, c = r.i != 0;
            *out = Bool(which == 0 ? (a && c) : which == 1 ? (a || c) : (a != c));
            return true;
        }
        default: return false;
        }
    });
}

// 64-bit shifts by a count of 0..255: 64 or more leaves nothing (left) or the sign (right).
int64_t Shl64(int64_t v, uint32_t count) { return VM_Shl64(v, count); }
int64_t Sar64(int64_t v, uint32_t count) { return VM_Sar64(v, count); }
// Shift counts keep only their low byte: 257 shifts by 1, and -1 becomes 255, which is beyond 63
// and so shifts everything out.
uint32_t LowByte(int64_t v) { return static_cast<uint32_t>(v) & 0xFF; }

}  // namespace

uint8_t* DoAnd(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    return Bitwise(word, sp, ctx, kAnd, 0, [](int64_t a, int64_t b) { return a & b; });
}
uint8_t* DoOr(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    return Bitwise(word, sp, ctx, kOr, 1, [](int64_t a, int64_t b) { return a | b; });
}
uint8_t* DoXor(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    return Bitwise(word, sp, ctx, kXor, 2, [](int64_t a, int64_t b) { return a ^ b; });
}

uint8_t* DoShl(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    if (Mode(word) != 0) return VMScript_Shl(word, sp, ctx);
    return OpsBinary(word, sp, ctx, kShl, [](Opnd& l, Opnd& r, Res* out) {
        switch (OpsPair(l, r)) {
        case 0x00: case 0x02: case 0x03: *out = Real(static_cast<double>(Shl64(AsInt64(l), LowByte(AsInt64(r))))); return true;
        // With an int32 on the left the shift stays 32 bits wide and the count is taken modulo 32,
        // so 1 shifted by 33.0 gives 2.0. The 64-bit cases use the low byte of the count instead.
        case 0x20:
            *out = Real(static_cast<int32_t>(static_cast<uint32_t>(l.i) << (static_cast<uint32_t>(Trunc64(r.d)) & 31)));
            return true;
        case 0x30: *out = Real(static_cast<double>(Shl64(l.l, LowByte(Trunc64(r.d))))); return true;
        case 0x32: case 0x33: case 0x23: *out = Int64(Shl64(AsInt64(l), LowByte(AsInt64(r)))); return true;
        // The shift is done on the unsigned form, so bits moved into or past the sign position
        // simply wrap.
        case 0x22: *out = Int32(static_cast<int32_t>(static_cast<uint32_t>(l.i) << (static_cast<uint32_t>(r.i) & 31))); return true;
        default: return false;
        }
    });
}

uint8_t* DoShr(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    if (Mode(word) != 0) return VMScript_Shr(word, sp, ctx);
    const uint64_t mask = VM_ShrMask32(word);
    // The instruction's 32-bit mask is applied to the upper half only, while the low 32 bits pass
    // through unchanged. The 32-bit cases below use the mask itself on the whole result.
    const uint64_t highMask = (mask << 32) | 0xFFFFFFFFull;
    return OpsBinary(word, sp, ctx, kShr, [mask, highMask](Opnd& l, Opnd& r, Res* out) {
        switch (OpsPair(l, r)) {
        // The shift carries the sign down first and the mask is applied afterwards. For a real
        // result the masked bits are read as unsigned, so it is not negative; the int32 and int64
        // pairs read the same kind of bits as signed.
        case 0x00: case 0x02: case 0x03: case 0x30: {
            const uint64_t v = static_cast<uint64_t>(Sar64(AsInt64(l), LowByte(AsInt64(r)))) & highMask;
            *out = Real(static_cast<double>(v));
            return true;
        }
        case 0x20: {
            const uint32_t v = static_cast<uint32_t>(l.i >> (static_cast<uint32_t>(Trunc64(r.d)) & 31)) & static_cast<uint32_t>(mask);
            *out = Real(v);
            return true;
        }
        case 0x22:
            *out = Int32(static_cast<int32_t>(static_cast<uint32_t>(l.i >> (static_cast<uint32_t>(r.i) & 31)) & static_cast<uint32_t>(mask)));
            return true;
        case 0x23: case 0x32: case 0x33:
            *out = Int64(static_cast<int64_t>(static_cast<uint64_t>(Sar64(AsInt64(l), LowByte(AsInt64(r)))) & highMask));
            return true;
        default: return false;
        }
    });
}

// ----- unary -----

namespace {

// A typed string operand of neg/not becomes a 16-byte real variable (the stack grows by 12).
uint8_t* StringToNumberVariable(uint8_t* sp, VMExecContext* ctx, const char* errorText, double (*apply)(double), double fallback) {
    RValue s;
    VMString_ToValue(VM_Load<uint32_t>(sp), &s);
    double d;
    // The fallback is what apply gives for zero, -0.0 for neg and -1.0 for not, so an unreadable
    // string behaves like the number 0 after the error is reported.
    double result = fallback;
    if (String_ToReal(s.str ? s.str->text : nullptr, &d)) {
        result = apply(d);
    } else {
        Error_Runtime("unable to convert string \"%s\" to float", s.str && s.str->text ? s.str->text : "");
        VM_Error(ctx, "%s", errorText);
    }
    // The value is freed only here because the error message above may still print its text.
    Value_Free(&s);
    // The 4-byte entry ends at sp + 4, and the new 16-byte value is pushed from there, so it
    // reaches below the old top.
    return VM_PushReal(sp + 4, result);
}

double Negate(double d) { return -d; }
// The fraction is dropped before the bits are flipped: 5.7 becomes 5 and gives -6.0.
double BitNot(double d) { return static_cast<double>(~Trunc64(d)); }

}  // namespace

// Apart from a typed string, each operand is changed in place and keeps its type and width, so the
// returned top is the one that came in.
uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    if (Mode(word) == 1 || Mode(word) == 2) return VMScript_Neg(word, sp, ctx);
    switch (VM_Type1(word)) {
    case VM_TYPE_REAL: VM_Store<double>(sp, -VM_Load<double>(sp)); return sp;
    case VM_TYPE_FLOAT: VM_Store<float>(sp, -VM_Load<float>(sp)); return sp;
    case VM_TYPE_INT32:
    // Subtracting from zero in unsigned arithmetic makes the lowest integer map to itself instead
    // of overflowing. A typed bool is negated as an integer, so 1 becomes -1.
    case VM_TYPE_BOOL: VM_Store<int32_t>(sp, static_cast<int32_t>(0u - VM_Load<uint32_t>(sp))); return sp;
    case VM_TYPE_INT64: VM_Store<int64_t>(sp, static_cast<int64_t>(0ull - VM_Load<uint64_t>(sp))); return sp;
    case VM_TYPE_STRING: return StringToNumberVariable(sp, ctx, "DoNeg :: Execution Engine - Cannot operate on string type", Negate, -0.0);
    case VM_TYPE_VARIABLE: break;
    default: return sp;
    }
    RValue v = VM_LoadValue(sp);
    switch (v.Kind()) {
    case KIND_NUMBER:
    // Only the payload changes, so a bool variable stays a bool and the entry keeps its flags.
    case KIND_BOOL: v.val = -v.val; break;
    case KIND_INT32: v.v32 = static_cast<int32_t>(0u - static_cast<uint32_t>(v.v32)); break;
    case KIND_INT64: v.v64 = static_cast<int64_t>(0ull - static_cast<uint64_t>(v.v64)); break;
    case KIND_STRING: {
        double d = 0;
        if (!String_ToReal(v.str ? v.str->text : nullptr, &d)) {
            Error_Runtime("unable to convert string \"%s\" to float", v.str && v.str->text ? v.str->text : "");
            VM_Error(ctx, "DoNeg :: Execution Engine - Cannot operate on string type");
        }
        // The record must be released before val is written, because the real and the string
        // pointer share the same payload bytes.
        Value_Free(&v);
        v.val = -d;
        v.kind = KIND_NUMBER;
        break;
    }
    // On these errors the value stays on the stack untouched, so it still holds its reference and
    // the depth is unchanged.
    case KIND_PTR: VM_Error(ctx, "DoNeg :1: illegal pointer use"); return sp;
    case KIND_UNDEFINED: VM_Error(ctx, "DoNeg :1: undefined value"); return sp;
    case KIND_ARRAY: VM_Error(ctx, "DoNeg :1: illegal array use"); return sp;
    default: VM_Error(ctx, "DoNeg :1: Malformed variable"); return sp;
    }
    VM_StoreValue(sp, v);
    return sp;
}

uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    if (Mode(word) == 1 || Mode(word) == 2) return VMScript_Not(word, sp, ctx);
    switch (VM_Type1(word)) {
    case VM_TYPE_REAL: VM_Store<double>(sp, BitNot(VM_Load<double>(sp))); return sp;
    case VM_TYPE_FLOAT: VM_Store<float>(sp, static_cast<float>(~Trunc32(VM_Load<float>(sp)))); return sp;
    case VM_TYPE_INT32: VM_Store<int32_t>(sp, ~VM_Load<int32_t>(sp)); return sp;
    case VM_TYPE_INT64: VM_Store<int64_t>(sp, ~VM_Load<int64_t>(sp)); return sp;
    // A typed bool is inverted logically, so any nonzero entry becomes 0. A bool held in a
    // variable takes the bitwise path below instead.
    case VM_TYPE_BOOL: VM_Store<int32_t>(sp, VM_Load<int32_t>(sp) == 0 ? 1 : 0); return sp;
    case VM_TYPE_STRING: return StringToNumberVariable(sp, ctx, "DoNot :: Execution Engine - Cannot operate on string type", BitNot, -1.0);
    case VM_TYPE_VARIABLE: break;
    default: return sp;
    }
    RValue v = VM_LoadValue(sp);
    switch (v.Kind()) {
    case KIND_INT64: v.v64 = ~v.v64; break;
    case KIND_INT32: v.v32 = ~v.v32; break;
    case KIND_NUMBER:
    case KIND_BOOL: v.val = BitNot(v.val); break;
    case KIND_STRING: {
        double d = 0;
        if (!String_ToReal(v.str ? v.str->text : nullptr, &d)) {
            Error_Runtime("unable to convert string \"%s\" to float", v.str && v.str->text ? v.str->text : "");
            VM_Error(ctx, "DoNot :: Execution Engine - Cannot operate on string type");
        }
        // As in DoNeg, the string is released while its pointer is still in the value, and only
        // then is the payload replaced by the complement.
        Value_Free(&v);
        v.val = BitNot(d);
        v.kind = KIND_NUMBER;
        break;
    }
    case KIND_ARRAY: VM_Error(ctx, "DoNot :: illegal array use"); return sp;
    default: VM_Error(ctx, "DoNot :: Malformed variable"); return sp;
    }
    VM_StoreValue(sp, v);
    return sp;
}

// ----- comparisons -----

namespace {

// Turns a three-way result into the answer for a comparison code: 1 to 6 stand for <, <=, ==, !=,
// >= and >. Any other code is false.
bool ApplySign(int32_t code, int c) {
    switch (code) {
    case 1: return c < 0;
    case 2: return c <= 0;
    case 3: return c == 0;
    case 4: return c != 0;
    case 5: return c >= 0;
    case 6: return c > 0;
    default: return false;
    }
}

// Byte comparison; a missing text equals an empty one and is above a non-empty one.
int CompareTexts(const char* a, const char* b) {
    const bool aEmpty = !a || !*a, bEmpty = !b || !*b;
    if (!a || !b) return aEmpty && bEmpty ? 0 : 1;
    for (;; ++a, ++b) {
        // Bytes are compared as unsigned, so those above 127 sort after ASCII whatever the
        // platform's char sign is.
        const auto x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x != y) return x < y ? -1 : 1;
        // Both texts ended at the same place. If only one had ended, its zero byte would have
        // differed above and made it the smaller.
        if (!x) return 0;
    }
}

bool CompareTyped(int32_t code, Opnd& l, Opnd& r) {
    const bool ordering = code == 1 || code == 2 || code == 5 || code == 6;
    const int32_t pair = OpsPair(l, r);
    // The answer for operands that cannot be compared: true only for "not equal", false for
    // equality and for every ordering.
    const bool noMatch = code == 4;
    switch (pair) {
    case 0x00: return VM_CompareReals(code, l.d, r.d);
    case 0x02: case 0x20: case 0x03: case 0x30: return VM_CompareDifference(code, AsReal(l) - AsReal(r));
    case 0x22: case 0x24: case 0x42: case 0x44:
        // The operands are widened before subtracting, so 2147483647 against -1 gives a difference
        // of 2147483648 and not a wrapped negative number.
        return VM_CompareDifference(code, static_cast<double>(static_cast<int64_t>(l.i) - static_cast<int64_t>(r.i)));
    case 0x23: case 0x32: case 0x33:
        return VM_CompareDifference(code, static_cast<double>(valueops::Wrap64Sub(AsInt64(l), AsInt64(r))));
    // For a typed bool against a real, the difference is cut to a whole number before it is
    // judged, so any gap smaller than 1 counts as 0.
    case 0x04: case 0x40: {
        const double a = l.code == 4 ? l.i : l.d, b = r.code == 4 ? r.i : r.d;
        return VM_CompareDifference(code, static_cast<double>(Trunc32(a - b)));
    }
    case 0x66: return ApplySign(code, CompareTexts(l.text, r.text));
    case 0x46: case 0x64: case 0x26: case 0x62: case 0x36: case 0x63: case 0x06: case 0x60: case 0x16: case 0x61: {
        Opnd& s = l.code == 6 ? l : r;
        Opnd& n = l.code == 6 ? r : l;
        bool failed = false;
        double sv;
        // The string is read in the other operand's own type: as a bool beside a bool, as a 64-bit
        // integer beside an integer, and as a real beside a real or float.
        if (n.code == 4) {
            sv = String_ToBoolChecked(s.text, ordering, &failed) ? 1 : 0;
        } else if (n.code == 2 || n.code == 3) {
            sv = static_cast<double>(String_ToInt64Checked(s.text, ordering, &failed));
        } else {
            sv = String_ToRealChecked(s.text, ordering, &failed);
        }
        // For == and != unreadable text simply means "different". For an ordering it counts as 0
        // instead, so "abc" < 5 is judged as 0 < 5.
        if (failed && !ordering) return noMatch;
        if (failed) sv = 0;
        const double nv = n.code == 1 ? n.f : n.code == 4 || n.code == 2 ? n.i : n.code == 3 ? static_cast<double>(n.l) : n.d;
        // The operands go back to their original sides before comparing, since an ordering is not
        // symmetric: "10" < 9 must be judged as 10 < 9.
        const double lv = l.code == 6 ? sv : nv, rv = l.code == 6 ? nv : sv;
        return VM_CompareReals(code, lv, rv);
    }
    case 0xFF: return VM_CompareDifference(code, static_cast<double>(static_cast<int64_t>(l.i) - static_cast<int64_t>(r.i)));
    default: return noMatch;
    }
}

}  // namespace

// The result is a 4-byte bool entry even when both operands were variables, unlike the arithmetic
// routines. It ends where the left operand ended, which explains the offsets in the shortcuts
// below.
uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    const int32_t code = Mode(word);
    if (code >= 7) return VMScript_Set(word, sp, ctx);
    // The hot pairs: int32 entries, and reals or number variables on either side.
    const uint32_t pair = (word >> 16) & 0xFF;
    switch (pair) {
    case 0x22: {
        // The difference is taken in 64 bits so that two int32 values of opposite sign cannot
        // overflow.
        const int64_t d = static_cast<int64_t>(VM_Load<int32_t>(sp + 4)) - VM_Load<int32_t>(sp);
        VM_Store<int32_t>(sp + 4, VM_CompareDifference(code, static_cast<double>(d)) ? 1 : 0);
        return sp + 4;
    }
    case 0x00: {
        const double l = VM_Load<double>(sp + 8), r = VM_Load<double>(sp);
        // Two reals end at sp + 16, so the 4-byte truth goes to sp + 12 and the other 12 bytes are
        // popped.
        VM_Store<int32_t>(sp + 12, VM_CompareReals(code, l, r) ? 1 : 0);
        return sp + 12;
    }
    case 0x50:  // left variable, right real
        if (VM_Load<uint32_t>(sp + 20) == KIND_NUMBER) {
            const double l = VM_Load<double>(sp + 8), r = VM_Load<double>(sp);
            // The truth is written over the variable's kind word. That needs no release, as the
            // check has shown it to be a plain number.
            VM_Store<int32_t>(sp + 20, VM_CompareReals(code, l, r) ? 1 : 0);
            return sp + 20;
        }
        break;
    case 0x05:  // left real, right variable
        if (VM_Load<uint32_t>(sp + 12) == KIND_NUMBER) {
            const double l = VM_Load<double>(sp + 16), r = VM_Load<double>(sp);
            VM_Store<int32_t>(sp + 20, VM_CompareReals(code, l, r) ? 1 : 0);
            return sp + 20;
        }
        break;
    case 0x55:
        if (VM_Load<uint32_t>(sp + 12) == KIND_NUMBER && VM_Load<uint32_t>(sp + 28) == KIND_NUMBER) {
            const double l = VM_Load<double>(sp + 16), r = VM_Load<double>(sp);
            // The two variables end at sp + 32, so the truth takes the last word of the left one
            // and 28 bytes are popped.
            VM_Store<int32_t>(sp + 28, VM_CompareReals(code, l, r) ? 1 : 0);
            return sp + 28;
        }
        break;
    default: break;
    }
    static const OpTexts kSet{"DoSet", "", nullptr};
    Opnd r, l;
    uint8_t* after = ReadOpnd(VM_Type1(word), sp, &r, ctx, kSet, 1, true);
    after = ReadOpnd(VM_Type2(word), after, &l, ctx, kSet, 2, true);
    // The comparison must come before the two frees below, because string operands are compared
    // through texts their holds own.
    const bool result = CompareTyped(code, l, r);
    Value_Free(&r.hold);
    Value_Free(&l.hold);
    after -= 4;
    VM_Store<int32_t>(after, result ? 1 : 0);
    return after;
}

// ----- conversion -----

namespace {

// Here after is the address just past the source entry, and each target is written so that it ends
// there. The top therefore moves up for a narrower target and down for a wider one.
uint8_t* PlaceConverted(uint8_t* after, int32_t target, const Opnd& o, VMExecContext* ctx) {
    char text[64];
    switch (target) {
    case 0: {
        double d = 0;
        switch (o.code) {
        case 0: d = o.d; break;
        case 1: d = Trunc32(o.f); break;
        case 2: d = o.i; break;
        case 3: d = static_cast<double>(o.l); break;
        case 4: d = o.i ? 1.0 : 0.0; break;
        case 6: { bool failed = false; d = String_ToRealChecked(o.text, true, &failed); break; }
        default: break;
        }
        VM_Store<double>(after - 8, d);
        return after - 8;
    }
    case 1: {
        float f = 0;
        switch (o.code) {
        case 0: f = static_cast<float>(o.d); break;
        case 1: f = o.f; break;
        case 2: f = static_cast<float>(o.i); break;
        case 3: f = static_cast<float>(static_cast<double>(o.l)); break;
        case 4: f = o.i ? 1.0f : 0.0f; break;
        case 6: { bool failed = false; f = static_cast<float>(String_ToRealChecked(o.text, true, &failed)); break; }
        default: break;
        }
        VM_Store<float>(after - 4, f);
        return after - 4;
    }
    case 2:
    case 3: {
        int64_t v = 0;
        switch (o.code) {
        // The truncation is chosen by target width, while a string below is read as an int64 in
        // both cases.
        case 0: v = target == 2 ? Trunc32(o.d) : Trunc64(o.d); break;
        case 1: v = target == 2 ? Trunc32(o.f) : Trunc64(o.f); break;
        case 2: v = o.i; break;
        case 3: v = o.l; break;
        case 4: v = o.i ? 1 : 0; break;
        case 6: { bool failed = false; v = String_ToInt64Checked(o.text, true, &failed); break; }
        default: break;
        }
        if (target == 2) {
            // For an int32 target an int64 or string value keeps only its low 32 bits, so
            // 4294967297 becomes 1.
            VM_Store<int32_t>(after - 4, static_cast<int32_t>(static_cast<uint64_t>(v)));
            return after - 4;
        }
        VM_Store<int64_t>(after - 8, v);
        return after - 8;
    }
    case 4: {
        bool b = false;
        switch (o.code) {
        // A real is true only above one half, so 0.5 and every negative number are false. Integers
        // below need to be greater than 0, so -1 is false as well.
        case 0: b = o.d > 0.5; break;
        case 1: b = o.f > 0.5f; break;
        case 2: b = o.i > 0; break;
        case 3: b = o.l > 0; break;
        case 4: b = o.i != 0; break;
        case 6: {
            if (!String_ToBool(o.text, &b)) {
                Error_Runtime("unable to convert string \"%s\" to bool", o.text ? o.text : "");
                // An unreadable string is reported and then counts as false, and the conversion
                // still leaves its 4-byte result.
                b = false;
            }
            break;
        }
        default: break;
        }
        VM_Store<int32_t>(after - 4, b ? 1 : 0);
        return after - 4;
    }
    case 5: {
        RValue v;
        Value_InitUndefined(&v);
        switch (o.code) {
        case 0: v.val = o.d; v.kind = KIND_NUMBER; break;
        case 1: v.val = o.f; v.kind = KIND_NUMBER; break;
        // An int32 becomes a plain number variable, not an int32 one, while an int64 keeps its own
        // kind and so its exact value.
        case 2: v.val = o.i; v.kind = KIND_NUMBER; break;
        case 3: v.v64 = o.l; v.kind = KIND_INT64; break;
        case 4: v.val = o.i ? 1.0 : 0.0; v.kind = KIND_BOOL; break;
        // The text is copied into a new record because DoConv frees the source's hold as soon as
        // this function returns.
        case 6: v.str = o.hold.str ? StringRecord::New(o.text) : nullptr; v.kind = KIND_STRING; break;
        default: break;
        }
        VM_StoreValue(after - 16, v);
        return after - 16;
    }
    case 6: {
        switch (o.code) {
        // The format gives six significant digits, so 1234567.0 becomes "1.23457e+06".
        case 0: std::snprintf(text, sizeof text, "%g", o.d); break;
        case 1: std::snprintf(text, sizeof text, "%g", static_cast<double>(o.f)); break;
        case 2: std::snprintf(text, sizeof text, "%d", o.i); break;
        case 3: std::snprintf(text, sizeof text, "%lld", static_cast<long long>(o.l)); break;
        case 4: std::snprintf(text, sizeof text, "%s", o.i ? "true" : "false"); break;
        case 6: std::snprintf(text, sizeof text, "%s", ""); break;
        default: text[0] = 0; break;
        }
        // String sources bypass the 64-byte buffer and are copied from their own text, so long
        // strings are not cut. A missing text stays a null record.
        StringRecord* rec = o.code == 6 ? (o.text ? StringRecord::New(o.text) : nullptr) : StringRecord::New(text);
        VM_Store<uint32_t>(after - 4, VMString_Put(rec));
        return after - 4;
    }
    default: (void)ctx; return after;
    }
}

}  // namespace

uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    const int32_t mode = Mode(word);
    if (mode & 3) return VMScript_Conv(word, sp, ctx);
    const int32_t source = VM_Type1(word), target = VM_Type2(word);
    // Equal types need no work. Two variables are excluded here and go on to the error below,
    // since this path converts to or from a typed entry.
    if (source == target && source != VM_TYPE_VARIABLE) return sp;
    // The hot conversions: a number variable to an int32 entry, an int32 entry to a real.
    if (source == VM_TYPE_VARIABLE && target == VM_TYPE_INT32 && VM_Load<uint32_t>(sp + 12) == KIND_NUMBER) {
        // The real is loaded before the int32 is stored over the variable's kind word, the last 4
        // of its 16 bytes. The remaining 12 bytes are popped.
        VM_Store<int32_t>(sp + 12, Trunc32(VM_Load<double>(sp)));
        return sp + 12;
    }
    if (source == VM_TYPE_INT32 && target == VM_TYPE_REAL) {
        // The real needs 8 bytes where the int32 had 4, so the stack grows by 4. The entry is read
        // before the store covers it.
        VM_Store<double>(sp - 4, static_cast<double>(VM_Load<int32_t>(sp)));
        return sp - 4;
    }
    if (source > VM_TYPE_STRING || target > VM_TYPE_STRING || (source == VM_TYPE_VARIABLE && target == VM_TYPE_VARIABLE)) {
        VM_Error(ctx, "DoConv :: Execution Error");
        return sp;
    }
    Opnd o;
    // The variable branch fills the operand without calling ReadOpnd, so the hold has to be made
    // valid here for the Value_Free at the end.
    Value_InitUndefined(&o.hold);
    uint8_t* after;
    if (source == VM_TYPE_VARIABLE) {
        RValue v = VM_LoadValue(sp);
        after = sp + 16;
        switch (v.Kind()) {
        case KIND_NUMBER:
        case KIND_BOOL: o.code = 0; o.d = v.val; break;
        // The hold takes over the stack entry's string reference, which is then released once the
        // converted result has been placed.
        case KIND_STRING: o.code = 6; o.hold = v; o.text = v.str ? v.str->text : nullptr; break;
        case KIND_INT32: o.code = 2; o.i = v.v32; break;
        case KIND_INT64: o.code = 3; o.l = v.v64; break;
        case KIND_UNSET:
            VM_Error(ctx, "DoConv :1: Could not find variable");
            return after;
        default: {
            // Undefined and null convert to bool as false without any error, while every other
            // target reports them.
            if ((v.Kind() == KIND_UNDEFINED || v.Kind() == KIND_NULL) && target == VM_TYPE_BOOL) {
                o.code = 4;
                o.i = 0;
                break;
            }
            VM_Error(ctx, "%s", v.Kind() == KIND_UNDEFINED || v.Kind() == KIND_NULL ? "DoConv :1: illegal undefined/null use"
                                : v.Kind() == KIND_PTR                              ? "DoConv :1: illegal pointer use"
                                : v.Kind() == KIND_ARRAY                            ? "DoConv :1: illegal array use"
                                                                                    : "DoConv :1: Malformed variable");
            // The argument readers convert what they can and report the rest.
            switch (target) {
            case 0: o.code = 0; o.d = JXGR(&v, 0); break;
            case 1: o.code = 1; o.f = JXGF(&v, 0); break;
            case 2: o.code = 2; o.i = JXGI32(&v, 0); break;
            case 3: o.code = 3; o.l = JXGI64(&v, 0); break;
            case 4: o.code = 4; o.i = JXGB(&v, 0) ? 1 : 0; break;
            default: {
                // The value is written as text into a block that the helper allocates. The default
                // case means a string target, since two variables were turned away earlier.
                int32_t position = 0, capacity = 0;
                char* block = nullptr;
                Value_AppendText(&position, &block, &capacity, &v);
                o.code = 6;
                o.hold.str = StringRecord::New(block ? block : "");
                // The new record now belongs to the hold, so PlaceConverted copies its text and
                // the final free releases it.
                o.hold.kind = KIND_STRING;
                o.text = o.hold.str->text;
                if (block) MM_FREE(block);
                break;
            }
            }
            // In this branch the loaded value was not moved into the hold, so it is released here,
            // after the readers have used it.
            Value_Free(&v);
            break;
        }
        }
    } else {
        static const OpTexts kConv{"DoConv", "", nullptr};
        after = ReadOpnd(source, sp, &o, ctx, kConv, 1, false);
    }
    uint8_t* top = PlaceConverted(after, target, o, ctx);
    Value_Free(&o.hold);
    return top;
}


// ----- the single-instruction forms chosen at load -----

namespace {

// Expects the address of the kind word itself, 12 bytes into a value, not the address of the
// value.
inline uint32_t FormKindAt(const uint8_t* p) { return VM_Load<uint32_t>(p); }
inline bool FormNumberOrBool(uint32_t kind) { return kind == KIND_NUMBER || kind == KIND_BOOL; }

// The form `form` of a value operation for plain numbers: the new top, or null to leave the
// instruction to its table routine (texts, arrays, unset, other kinds, a divisor of 0...).
[[gnu::noinline]] uint8_t* RunValueForm(VMValueForm form, uint32_t word, const uint8_t* operand, uint8_t* sp,
                                                     const VMExecContext* ctx) {
    // Two int32 entries: the int32 result takes the left one's place.
    const int32_t li = VM_Load<int32_t>(sp + 4), ri = VM_Load<int32_t>(sp);
    const auto int32s = [sp](int32_t result) {
        VM_Store<int32_t>(sp + 4, result);
        return sp + 4;
    };
    // Two number values, each truncated to 64 bits for the integer operations: the real result, a
    // number value without flags, takes the left one's place.
    const bool numbers = FormKindAt(sp + 12) == KIND_NUMBER && FormKindAt(sp + 28) == KIND_NUMBER;
    // Two 16-byte values end at sp + 32, so the result reuses the left one at sp + 16. Its kind
    // word already says number, and only payload and flags are written.
    const auto number = [sp](double result) {
        VM_Store<double>(sp + 16, result);
        VM_Store<uint32_t>(sp + 24, 0);
        return sp + 16;
    };
    // These are functions so that the truncation runs only after numbers has been checked; for
    // other kinds the payload is not a real.
    const auto l64 = [sp] { return Trunc64(VM_Load<double>(sp + 16)); };
    const auto r64 = [sp] { return Trunc64(VM_Load<double>(sp)); };
    switch (form) {
    case VM_FORM_ARITH_IV: {  // a number value at sp + 4, an int32 on top: the number takes the value's place
        // The value starts at sp + 4, above the 4-byte int32, which puts its kind word at sp + 16.
        if (FormKindAt(sp + 16) != KIND_NUMBER) return nullptr;
        const double l = VM_Load<double>(sp + 4), r = ri;
        // One form serves four instructions, told apart by the low five bits of the opcode byte:
        // 12 is add, 13 sub, 9 div, and what remains is taken as mul.
        const uint32_t opcode = VM_OpcodeIndex(word);
        VM_Store<double>(sp + 4, opcode == 12 ? l + r : opcode == 13 ? l - r : opcode == 9 ? l / r : l * r);
        VM_Store<uint32_t>(sp + 12, 0);  // a computed number carries no property flags
        return sp + 4;
    }
    case VM_FORM_SET_IV:  // the truth in the value's last word
        if (FormKindAt(sp + 16) != KIND_NUMBER) return nullptr;
        VM_Store<int32_t>(sp + 16, VM_CompareDifference(Mode(word), VM_Load<double>(sp + 4) - static_cast<double>(ri)) ? 1 : 0);
        return sp + 16;
    case VM_FORM_AND_II: return int32s(li & ri);
    case VM_FORM_OR_II: return int32s(li | ri);
    case VM_FORM_XOR_II: return int32s(li ^ ri);
    case VM_FORM_SHL_II: return int32s(static_cast<int32_t>(static_cast<uint32_t>(li) << (static_cast<uint32_t>(ri) & 31)));
    case VM_FORM_SHR_II:
        return int32s(static_cast<int32_t>(static_cast<uint32_t>(li >> (static_cast<uint32_t>(ri) & 31)) & VM_ShrMask32(word)));
    // Like DoRem, this yields the whole quotient, so 7 and 2 give 3.
    case VM_FORM_REM_II: return ri == 0 ? nullptr : int32s(VM_Quotient32(li, ri));  // the routine reports the division by zero
    case VM_FORM_AND_VV: return numbers ? number(static_cast<double>(l64() & r64())) : nullptr;
    case VM_FORM_OR_VV: return numbers ? number(static_cast<double>(l64() | r64())) : nullptr;
    case VM_FORM_XOR_VV: return numbers ? number(static_cast<double>(l64() ^ r64())) : nullptr;
    case VM_FORM_SHL_VV: return numbers ? number(static_cast<double>(VM_Shl64(l64(), LowByte(r64())))) : nullptr;
    case VM_FORM_SHR_VV: {
        if (!numbers) return nullptr;
        // The same mask as in DoShr. The two must stay alike, or the result would depend on
        // whether the form or the table routine ran.
        const uint64_t highMask = (static_cast<uint64_t>(VM_ShrMask32(word)) << 32) | 0xFFFFFFFFull;
        return number(static_cast<double>(static_cast<uint64_t>(VM_Sar64(l64(), LowByte(r64()))) & highMask));
    }
    case VM_FORM_REM_VV:  // the routine reports the division by zero
        return numbers && r64() != 0 ? number(static_cast<double>(VM_Quotient64(l64(), r64()))) : nullptr;
    case VM_FORM_DIV_VV: return numbers ? number(VM_Load<double>(sp + 16) / VM_Load<double>(sp)) : nullptr;
    case VM_FORM_MOD_VV:  // the routine reports the divisor
        if (!numbers || VM_ModDivisorTooSmall(VM_Load<double>(sp))) return nullptr;
        return number(std::fmod(VM_Load<double>(sp + 16), VM_Load<double>(sp)));
    // Numbers and bools are read by their real: the unary operations keep the value's kind and flags.
    case VM_FORM_CONV_VAR_BOOL:  // true above one half
        if (!FormNumberOrBool(FormKindAt(sp + 12))) return nullptr;
        VM_Store<int32_t>(sp + 12, VM_Load<double>(sp) > 0.5 ? 1 : 0);
        return sp + 12;
    case VM_FORM_NOT_BOOL: VM_Store<int32_t>(sp, ri == 0 ? 1 : 0); return sp;
    case VM_FORM_NOT_VAR:  // the complement of the real's 64-bit integer
        if (!FormNumberOrBool(FormKindAt(sp + 12))) return nullptr;
        // The kind word is left alone, so a bool stays a bool, just as in the table routine.
        VM_Store<double>(sp, BitNot(VM_Load<double>(sp)));
        return sp;
    case VM_FORM_NEG_REAL: VM_Store<double>(sp, -VM_Load<double>(sp)); return sp;
    case VM_FORM_NEG_VAR:
        if (!FormNumberOrBool(FormKindAt(sp + 12))) return nullptr;
        VM_Store<double>(sp, -VM_Load<double>(sp));
        return sp;
    case VM_FORM_DUP_VALUE:
        // The routine's room check; in halves, as the push before it wrote the entry (a 16-byte
        // load of it stalls).
        if (FormKindAt(sp + 12) != KIND_NUMBER || sp - ctx->stackBlock < 16 + 1024) return nullptr;
        // The stack grows downward, so the copy goes 16 bytes below the original. A plain number
        // owns nothing, so no reference has to be added.
        VM_StoreValue(sp - 16, VM_LoadValue(sp));
        return sp - 16;
    case VM_FORM_POP_LOCAL_REAL: {  // the general store's whole copy of a number without flags
        const JXScriptObject* locals = ctx->locals;
        // The low 28 bits are the variable's id. Casting the difference to unsigned turns an id
        // below VARIABLE_SLOT_BASE into a huge index, which the single range check below rejects
        // together with ids that are too high.
        const auto s = static_cast<uint32_t>(static_cast<int32_t>(VM_Load<uint32_t>(operand) & 0x0FFFFFFFu) - VARIABLE_SLOT_BASE);
        if (!locals || !locals->slots || locals->slotCount <= 0 || s >= static_cast<uint32_t>(locals->slotCount)) return nullptr;
        RValue* slot = &locals->slots[s];
        // A number or nothing there: nothing to release, no object.
        if (slot->Kind() != KIND_NUMBER && slot->Kind() != KIND_UNSET) return nullptr;
        g_ArrayBoundsReport.failed = 0;
        slot->val = VM_Load<double>(sp);
        slot->flags = 0;
        slot->kind = KIND_NUMBER;
        // The source is a typed real, so 8 bytes are popped; the argument form below pops a whole
        // 16-byte value.
        return sp + 8;
    }
    case VM_FORM_POP_ARGUMENT: {  // the general store's whole copy of a number over an argument holding nothing counted
        const uint32_t n = VM_Load<uint32_t>(operand) & 0xFF;
        // Both tests come before any write, so an argument number out of range or a value of
        // another kind reaches the general store with the stack intact.
        if (n >= static_cast<uint32_t>(g_ScriptArguments.count) || FormKindAt(sp + 12) != KIND_NUMBER) return nullptr;
        uint8_t* entry = reinterpret_cast<uint8_t*>(g_ScriptArguments.values) + 16 * n;
        const RValue old = VM_LoadValue(entry);
        // An old value that holds a counted reference must be released before it is overwritten,
        // and that is left to the table routine.
        if (Value_NeedsRelease(&old)) return nullptr;
        g_ArrayBoundsReport.failed = 0;
        VM_StoreValue(entry, VM_LoadValue(sp));
        return sp + 16;
    }
    default: return nullptr;
    }
}

// Tries the shortcut and otherwise runs the table routine on the same operands. This works only
// because RunValueForm returns null before it has written anything, a rule every new form must
// keep.
template <VMValueForm kForm>
uint8_t* DoValueForm(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx) {
    if (uint8_t* top = RunValueForm(kForm, word, operand, sp, ctx)) return top;
    // The table is indexed by the low five bits of the opcode byte, so the instruction word must
    // still carry its original opcode when a form is used.
    return VM_TableRoutine(VM_OpcodeIndex(word))(word, sp, operand, ctx);
}

}  // namespace

// The form is a template argument, so each gets a routine of its own with the table routines'
// signature. A new form needs a case in RunValueForm and an entry here; without the entry this
// answers null.
VMRoutine VM_ValueFormRoutine(VMValueForm form) {
    switch (form) {
#define VALUE_FORM(form) \
    case form: return DoValueForm<form>;
        VALUE_FORM(VM_FORM_ARITH_IV) VALUE_FORM(VM_FORM_SET_IV) VALUE_FORM(VM_FORM_AND_II) VALUE_FORM(VM_FORM_OR_II)
        VALUE_FORM(VM_FORM_XOR_II) VALUE_FORM(VM_FORM_SHL_II) VALUE_FORM(VM_FORM_SHR_II) VALUE_FORM(VM_FORM_REM_II)
        VALUE_FORM(VM_FORM_AND_VV) VALUE_FORM(VM_FORM_OR_VV) VALUE_FORM(VM_FORM_XOR_VV) VALUE_FORM(VM_FORM_SHL_VV)
        VALUE_FORM(VM_FORM_SHR_VV) VALUE_FORM(VM_FORM_REM_VV) VALUE_FORM(VM_FORM_DIV_VV) VALUE_FORM(VM_FORM_MOD_VV)
        VALUE_FORM(VM_FORM_CONV_VAR_BOOL)
        VALUE_FORM(VM_FORM_NOT_BOOL) VALUE_FORM(VM_FORM_NOT_VAR) VALUE_FORM(VM_FORM_NEG_REAL) VALUE_FORM(VM_FORM_NEG_VAR)
        VALUE_FORM(VM_FORM_DUP_VALUE) VALUE_FORM(VM_FORM_POP_LOCAL_REAL) VALUE_FORM(VM_FORM_POP_ARGUMENT)
#undef VALUE_FORM
    default: return nullptr;
    }
}

namespace {
// DoValueForm does not consult this switch, so turning it off does not change a form routine that
// has already been chosen.
bool g_valueForms = true;
}  // namespace

void VM_SetValueForms(bool on) { g_valueForms = on; }
bool VM_ValueFormsOn() { return g_valueForms; }
