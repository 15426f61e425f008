// value_binary.cpp - binary operator forms of compiled code: each runs its compound operator on a
// temporary copy of the left operand and hands the temporary over as the result.
#include "runtime/value/value_ops.h"
#include "runtime/value/value_ops_internal.h"

using namespace valueops;

namespace {

// Copies `left` into a temporary, applies `op` to it and moves it into the raw `result`.
template <typename Op>
RValue* Binary(RValue* result, const RValue* left, Op op) {
    TempValue tmp;
    Value_CopyConstruct(&tmp.v, left);
    op(&tmp.v);
    MoveValue(result, &tmp.v);
    return result;
}

// The same for a native left operand wrapped in a value.
template <typename Op>
RValue* BinaryFromNumber(RValue* result, double left, Op op) {
    TempValue tmp;
    SetNumber(&tmp.v, left);
    op(&tmp.v);
    MoveValue(result, &tmp.v);
    return result;
}

// Two plain numbers (whole kind words, no kind flags) take the double operation directly; the
// result is what the compound form gives: the left operand's flags and the number kind.
inline bool BothNumbers(const RValue* left, const RValue* right) {
    return left->kind == KIND_NUMBER && right->kind == KIND_NUMBER;
}

inline RValue* NumberResult(RValue* result, double d, const RValue* left) {
    result->val = d;
    result->flags = left->flags;
    result->kind = KIND_NUMBER;
    return result;
}

}  // namespace

RValue* Value_Add(RValue* result, const RValue* left, const RValue* right) {
    if (BothNumbers(left, right)) return NumberResult(result, left->val + right->val, left);
    return Binary(result, left, [&](RValue* t) { Value_AddAssign(t, right); });
}

RValue* Value_Sub(RValue* result, const RValue* left, const RValue* right) {
    if (BothNumbers(left, right)) return NumberResult(result, left->val - right->val, left);
    return Binary(result, left, [&](RValue* t) { Value_SubAssign(t, right); });
}

RValue* Value_Mul(RValue* result, const RValue* left, const RValue* right) {
    if (BothNumbers(left, right)) return NumberResult(result, left->val * right->val, left);
    return Binary(result, left, [&](RValue* t) { Value_MulAssign(t, right); });
}

RValue* Value_Div(RValue* result, const RValue* left, const RValue* right) {
    if (BothNumbers(left, right)) return NumberResult(result, left->val / right->val, left);
    return Binary(result, left, [&](RValue* t) { Value_DivAssign(t, right); });
}

RValue* Value_AddInt(RValue* result, const RValue* left, int32_t right) {
    return Binary(result, left, [&](RValue* t) { Value_AddAssignInt(t, right); });
}

RValue* Value_SubInt(RValue* result, const RValue* left, int32_t right) {
    RValue r;
    SetNumber(&r, right);
    return Binary(result, left, [&](RValue* t) { Value_SubAssign(t, &r); });
}

RValue* Value_MulInt(RValue* result, const RValue* left, int32_t right) {
    RValue r;
    SetNumber(&r, right);
    return Binary(result, left, [&](RValue* t) { Value_MulAssign(t, &r); });
}

RValue* Value_MulReal(RValue* result, const RValue* left, double right) {
    RValue r;
    SetNumber(&r, right);
    return Binary(result, left, [&](RValue* t) { Value_MulAssign(t, &r); });
}

RValue* Value_DivReal(RValue* result, const RValue* left, double right) {
    RValue r;
    SetNumber(&r, right);
    return Binary(result, left, [&](RValue* t) { Value_DivAssign(t, &r); });
}

RValue* Value_IntAdd(RValue* result, int32_t left, const RValue* right) {
    return BinaryFromNumber(result, left, [&](RValue* t) { Value_AddAssign(t, right); });
}

RValue* Value_RealMul(RValue* result, double left, const RValue* right) {
    return BinaryFromNumber(result, left, [&](RValue* t) { Value_MulAssign(t, right); });
}

RValue* Value_RealSub(RValue* result, double left, const RValue* right) {
    return BinaryFromNumber(result, left, [&](RValue* t) { Value_SubAssign(t, right); });
}

RValue* Value_Int64Sub(RValue* result, int64_t left, const RValue* right) {
    TempValue tmp;
    SetInt64(&tmp.v, left);
    Value_SubAssign(&tmp.v, right);
    MoveValue(result, &tmp.v);
    return result;
}
