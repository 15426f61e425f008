// script_library_fixture.h - the standard script objects set up over the real object model and
// variable tables, with a driver that calls a method by name and shows values as text.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/code/function_registry.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables_object.h"
#include "runtime/gc/gc.h"
#include "runtime/object/object.h"
#include "runtime/object/object_services.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "runtime/value/arg_readers.h"
#include "scriptlib/array/script_array.h"
#include "scriptlib/library/script_library.h"
#include "support/runtime_error_fixture.h"
#include "support/scriptlib_fixture.h"

namespace scriptlib_test {


// Brings up the real script runtime for each test and gives the test short ways to build values,
// call methods and compare results as text. Values from the small makers go into objects built by
// Make or Plain, Call looks a method up by name and runs it, and Show or Prop turns the outcome
// into a string. A script throw stays pending instead of ending the test, until PendingText reads
// and clears it. Strings from Str sit in one global list, which tear-down has to empty before the
// runtime shuts down.
inline RValue Num(double d) { RValue v; v.flags = 0; v.kind = KIND_NUMBER; v.val = d; return v; }
// Zeroing all 64 payload bits first means a null or undefined value carries no stray pointer or
// number.
inline RValue Kind(uint32_t k) { RValue v; v.v64 = 0; v.flags = 0; v.kind = k; return v; }
inline RValue Bool(bool b) { RValue v; v.flags = 0; v.kind = KIND_BOOL; v.val = b ? 1 : 0; return v; }
inline RValue Obj(JXObjectBase* o) { RValue v; v.flags = 0; v.kind = KIND_OBJECT; v.obj = o; return v; }

// Strings made by tests, released at tear-down.
inline std::vector<RValue> g_strings;
// The list keeps its own copy of the value for TearDown to free, so a test must not free the one
// it gets back.
inline RValue Str(const char* s) {
    RValue v;
    Value_InitUndefined(&v);
    Value_AssignString(&v, s);
    g_strings.push_back(v);
    return v;
}

// Declared ahead because Show and ShowArray call each other for nested arrays; an array that
// contains itself would never finish.
inline std::string Show(const RValue& v);

// An array's elements as text: "_" an absent element, "u" undefined, "n" null, strings quoted.
inline std::string ShowArray(JXObjectBase* arr) {
    JXScriptObject* store = JS_Array_Store(arr);
    std::string out = "[";
    // A null store gives "[]", the same text as an empty array.
    for (int32_t i = 0; store && i < store->slotCount; ++i) {
        if (i) out += ",";
        out += Show(store->slots[i]);
    }
    return out + "]";
}

inline std::string Show(const RValue& v) {
    // The text keeps kinds apart: Num(1) shows as 1, Bool(true) as true and Str("1") as '1'.
    switch (v.Kind()) {
        case KIND_UNSET: return "_";
        case KIND_UNDEFINED: return "u";
        case KIND_NULL: return "n";
        case KIND_BOOL: return v.val != 0 ? "true" : "false";
        case KIND_NUMBER: return JS_NumberToText(v.val);
        case KIND_STRING: return "'" + std::string(Value_StringTextOrNull(&v)) + "'";
        case KIND_OBJECT: return JS_IsArrayObject(&v) ? ShowArray(v.obj) : "{object}";
        default: return "?";
    }
}

// A stand-in interpreter whose base frame has a try block: throws become pending exceptions.
inline TryHook g_catchAll{nullptr, 1, -1};
inline TryHook* g_tryRecord = &g_catchAll;
inline int g_context = 0;
// There is a single context with no outer one and no frame to pop, so the search for a handler
// ends at g_tryRecord. Since jumpTo does nothing, control simply returns to the C++ caller.
inline const ScriptUnwinder kUnwinder = [] {
    ScriptUnwinder u;
    u.currentContext = []() -> void* { return &g_context; };
    u.outerContext = [](void*) -> void* { return nullptr; };
    u.hasFrame = [](void*) { return true; };
    u.tryRecord = [](void*) { return &g_tryRecord; };
    u.canPopFrame = [](void*) { return false; };
    u.popFrame = [](void*) -> void* { return nullptr; };
    u.frameBase = [](void*) -> void* { return nullptr; };
    u.jumpTo = [](void*, int32_t) {};
    return u;
}();

class ScriptLibraryTest : public RuntimeErrorFixture {
protected:
    void SetUp() override {
        RuntimeErrorFixture::SetUp();
        ScriptCore_StartForTests();
        JS_RegisterRuntimeBuiltins();
        Builtins_RegisterScriptArray();
        JS_Library_Setup();
        JS_SetUnwinder(&kUnwinder);
        ScriptCore_SetUpDoneForTests();
    }
    void TearDown() override {
        for (RValue& s : g_strings) Value_Free(&s);
        // The list outlives the fixture, so leaving entries here would free them again after the
        // next test.
        g_strings.clear();
        JS_ResetExceptionState();
        JS_SetUnwinder(nullptr);
        JS_SetElementHooks(nullptr);
        ScriptCore_Shutdown();
        Code_Function_Free();
        ObjectModel_Shutdown();
        GC_Shutdown();
        Code_Variable_Free();
        Object_SetServices(nullptr);
        RuntimeErrorFixture::TearDown();
    }

    // An array of exactly these elements (the constructor reads one number as a length).
    JXObjectBase* Make(std::vector<RValue> items) {
        RValue r;
        Value_InitUndefined(&r);
        JXObjectBase* a = JS_NewArrayObject(&r, 0);
        // Elements are stored by index, so Make({Num(3)}) holds the one element 3 rather than
        // having length 3.
        for (size_t i = 0; i < items.size(); ++i) JS_Array_SetElement(JS_Array_Store(a), static_cast<uint32_t>(i), &items[i]);
        return a;
    }
    // [1, absent, 3]
    JXObjectBase* WithHole() {
        JXObjectBase* a = Make({Num(1), Num(2), Num(3)});
        RValue out;
        Value_InitUndefined(&out);
        JS_DefaultDeleteProperty(a, &out, "1", true);
        // The slot is marked unset directly, so ShowArray gives "[1,_,3]" whatever value the
        // delete leaves there.
        Value_InitUnset(&JS_Array_Store(a)->slots[1]);
        return a;
    }
    JXObjectBase* Fn(JSNativeRoutine routine) {
        RValue v;
        Value_InitUndefined(&v);
        return JS_NewBuiltinFunction(&v, routine, 1, nullptr);
    }
    JXScriptObject* Plain() {
        RValue v;
        Value_InitUndefined(&v);
        return JS_NewOrdinaryObject(&v);
    }
    // Calls the method by name with self as this.
    RValue Call(JXObjectBase* self, const char* method, std::vector<RValue> args = {}) {
        RValue fn;
        Value_InitUnset(&fn);
        // The lookup follows the prototype chain, which lets a plain object answer toString.
        JS_GetProperty(self, &fn, method);
        EXPECT_EQ(fn.Kind(), static_cast<uint32_t>(KIND_OBJECT)) << method;
        RValue result;
        Value_InitUndefined(&result);
        JS_CallScriptFunction(self, &result, fn.obj, static_cast<int32_t>(args.size()), args.data());
        return result;
    }
    std::string Prop(JXObjectBase* o, const char* name) {
        RValue v;
        // Starts as unset so that a missing property reads "_", distinct from "u" for one holding
        // undefined.
        Value_InitUnset(&v);
        JS_GetProperty(o, &v, name);
        return Show(v);
    }
    std::string PendingText() {
        if (!JS_ExceptionPending()) return "<none>";
        RValue m;
        Value_InitUnset(&m);
        JS_GetProperty(JS_Exception().current.obj, &m, "message");
        std::string t = Value_StringTextOrNull(&m) ? Value_StringTextOrNull(&m) : "?";
        JS_ResetExceptionState();
        return t;
    }
};

}  // namespace scriptlib_test
