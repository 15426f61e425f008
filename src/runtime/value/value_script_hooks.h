// value_script_hooks.h - what the value conversions and display texts need from the script
// object model, as hooks the object model installs when it starts. Until then objects convert
// to nothing, are not callable and print nothing, and strings convert by the script number rule.
#pragma once

#include <cstdint>

#include "runtime/value/value.h"

struct ValueScriptHooks {
    // The script number conversion of any value into out (a KIND_NUMBER; out holds nothing to
    // release on entry): 0 success,
    // 1 not convertible, 2 a script exception became pending. Null: Value_DefaultToNumber.
    int (*toNumber)(RValue* out, const RValue* v) = nullptr;
    // Whether a value is a callable script object. Null: never.
    bool (*isCallable)(const RValue* v) = nullptr;
    // Whether script objects print in display texts (each once per outermost text); while
    // false, an object prints nothing.
    bool objectsPrint = false;
    // Looks "toString" up along the object's prototype chain and, when callable, calls it on the
    // object with no arguments, writing the answer into result (raw on entry). Answers whether
    // it was called. Null: never called.
    bool (*callToString)(JXObjectBase* obj, RValue* result) = nullptr;
};

// The installed hooks; members may be set one by one. Value_ResetScriptHooks restores the defaults.
ValueScriptHooks& Value_ScriptHooks();
void Value_ResetScriptHooks();

// The script number conversion without an object model: numbers, booleans, integers, null,
// undefined and strings as the script language reads them; objects answer 1; other kinds leave
// out as it was and answer 0.
int Value_DefaultToNumber(RValue* out, const RValue* v);
// The script language's reading of a text as a number: surrounding white space ignored, empty
// gives 0, "0x" hex (wrapping in 32 bits), "Infinity" with an optional sign, else the decimal
// reading of the C library; anything left over gives NaN.
double Value_ScriptTextToNumber(const char* text);
// The quiet NaN the script language writes (bit pattern 0x7FFFFFFFFFFFFFFF).
double Value_ScriptNaN();

// Calls through the hooks (with their defaults).
int Value_HookToNumber(RValue* out, const RValue* v);
bool Value_HookIsCallable(const RValue* v);
