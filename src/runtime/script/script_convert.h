// script_convert.h - conversions between script values (to primitive, number, string, object,
// integers, boolean) and the type tests of the object model. Conversions that can run script code
// answer 0 success, 1 not convertible, 2 a script exception became pending.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/object/object.h"

class CInstance;

constexpr int32_t JS_HINT_NUMBER = 0;
constexpr int32_t JS_HINT_STRING = 1;
constexpr int32_t JS_HINT_NONE = -1;

int32_t F_JS_ToPrimitive(RValue* out, const RValue* v, int32_t hint);
int32_t JS_Object_DefaultValue(JXObjectBase* obj, RValue* out, int32_t hint);
int32_t F_JS_ToNumber(RValue* out, const RValue* v);
int32_t F_JS_ToString(RValue* out, const RValue* v);
// The Boolean wrapper exists here; Number and String wrappers come from their set-ups (hooks).
int32_t F_JS_ToObject(RValue* out, const RValue* v);
// The Object function's form: int64 values are not boxed; unknown kinds answer 0 after the error.
int32_t JS_Object_ToObject(RValue* out, CInstance* self, CInstance* other, int32_t argc, RValue* v);
// The properties argument of Object.defineProperties: objects only (answer 0).
int32_t JS_RequireObject(RValue* out, const RValue* v);
double F_JS_ToInteger(const RValue* v);
int32_t F_JS_ToInt32(RValue* out, const RValue* v);
int32_t F_JS_ToUint32(RValue* out, const RValue* v);
bool JS_ToBoolean(const RValue* v);

bool JS_IsPrimitive(const RValue* v);
bool JS_IsCallable(const RValue* v);
bool JS_IsFunctionObject(const JXObjectBase* obj);
bool JS_TypesDiffer(uint32_t kindA, uint32_t kindB);
bool JS_SameValue(const RValue* a, const RValue* b);

// The number-to-text rule of the script language (shortest round-trip digits).
std::string JS_NumberToText(double d);

// The wrapper makers of the Number and String objects, installed by their set-ups.
struct ScriptWrapperHooks {
    void (*makeNumber)(RValue* out, const RValue* v) = nullptr;
    void (*makeString)(RValue* out, const RValue* v) = nullptr;
};
void JS_SetWrapperHooks(const ScriptWrapperHooks* hooks);

// The comparisons of script values (==, ===, <) belong to the standard objects, which install
// them at their set-up; the interpreter's script comparisons call them through here.
struct ScriptComparisonHooks {
    // KIND_NUMBER 1.0 or 0.0 into result; non-zero when a conversion failed or threw.
    int32_t (*abstractEquality)(RValue* result, const RValue* x, const RValue* y) = nullptr;
    bool (*strictEquality)(const RValue* x, const RValue* y) = nullptr;
    // x < y as KIND_NUMBER 1.0 / 0.0, or undefined; leftFirst: x is converted before y.
    int32_t (*abstractRelational)(RValue* result, const RValue* x, const RValue* y, bool leftFirst) = nullptr;
};
void JS_SetComparisonHooks(const ScriptComparisonHooks* hooks);
const ScriptComparisonHooks& JS_ComparisonHooks();
