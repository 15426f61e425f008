// js_setup_helpers.cpp - shared set-up and argument helpers of the standard objects.
#include "scriptlib/library/js_setup_helpers.h"

#include <cstring>

#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"

// Installs native functions and global objects, converts call arguments and writes call results. A
// function is built in a temporary value, added to its holder, and the temporary released. The
// number and string wrapper makers share one hook record, which is handed over again after each
// change.
JXScriptObject* JS_Lib_AddFunction(JXObjectBase* holder, const char* name, JSNativeRoutine routine, int32_t length,
                                 uint32_t attributes, JSConstructHook construct) {
    RValue fn;
    Value_InitUndefined(&fn);
    CScriptRef* ref = JS_NewBuiltinFunction(&fn, routine, length, construct);
    holder->AddValue(name, &fn, attributes);
    Value_Free(&fn);
    return ref;
}

void JS_Lib_AddGlobal(const char* name, JXObjectBase* value, uint32_t attributes) {
    if (JXObjectBase* global = JS_Prototypes().globalObject) global->AddObject(name, value, attributes);
}

double JS_Lib_DoubleFromBits(uint64_t bits) {
    double d;
    // Copies the bit pattern unchanged, with no numeric conversion: 0x3FF0000000000000 becomes
    // 1.0.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

bool JS_Lib_ArgNumber(const RValue* args, int32_t i, double* out) {
    RValue n;
    Value_InitUndefined(&n);
    const int32_t answer = F_JS_ToNumber(&n, &args[i]);
    // Only answer 1 raises the TypeError here; other nonzero answers just make the result false.
    if (answer == 1) JS_ThrowTypeError("NoMessage");
    *out = n.Kind() == KIND_NUMBER ? n.val : 0;
    Value_Free(&n);
    return answer == 0;
}

void JS_Lib_SetNumber(RValue* result, double d) {
    // The old content is released first, because overwriting kind and val would lose a reference
    // held there.
    Value_Free(result);
    result->kind = KIND_NUMBER;
    result->val = d;
}

void JS_Lib_SetText(RValue* result, const std::string& text) {
    Value_Free(result);
    Value_AssignString(result, text.c_str());
}

namespace {
ScriptWrapperHooks g_wrapperHooks;
}

void JS_Lib_SetNumberWrapper(void (*make)(RValue* out, const RValue* v)) {
    g_wrapperHooks.makeNumber = make;
    // The whole record is passed, so a string maker set earlier stays in place and the two setters
    // can run in either order.
    JS_SetWrapperHooks(&g_wrapperHooks);
}

void JS_Lib_SetStringWrapper(void (*make)(RValue* out, const RValue* v)) {
    g_wrapperHooks.makeString = make;
    JS_SetWrapperHooks(&g_wrapperHooks);
}

const RValue* JS_Lib_PrimitiveValue(CInstance* self) {
    JXObjectBase* obj = JS_AsObject(self);
    // Null when self is not an object.
    return obj ? obj->FindVariable("[[PrimitiveValue]]") : nullptr;
}
