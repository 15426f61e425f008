// scriptlib_fixture.h - the script object core started over the real object model, with a global
// object and Object/Function prototypes, for tests of the standard objects. Calls routines
// directly and reads thrown errors as "Name: message".
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/code/function_registry.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables_object.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/object/object.h"
#include "runtime/object/object_services.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "support/runtime_error_fixture.h"

inline RValue Lib_Num(double d) { RValue v; v.flags = 0; v.kind = KIND_NUMBER; v.val = d; return v; }
inline RValue Lib_Kind(uint32_t k) { RValue v; v.v64 = 0; v.flags = 0; v.kind = k; return v; }
inline RValue Lib_Str(const char* s) { RValue v; Value_InitUndefined(&v); Value_AssignString(&v, s); return v; }
inline RValue Lib_Obj(JXObjectBase* o) { RValue v; v.flags = 7; v.kind = KIND_OBJECT; v.obj = o; return v; }
inline std::string Lib_Text(const RValue& v) { const char* t = Value_StringTextOrNull(&v); return t ? t : "<null>"; }

// Under the collector's torture switch (RUNNER_GC_TORTURE=1) the script core and the standard
// objects are set up with the collector on, a young collection before every allocation: what a
// game's global object keeps (the prototypes and the fixture's global object) are the roots, so
// that an object the set-up holds only in native locals while it makes it is freed at once. The
// test bodies then run with the collector off (ScriptCore_SetUpDoneForTests): they hold what they
// make in their own locals, which no collection can see.
inline void ScriptCore_EachPrototype(void (*fn)(JXObjectBase* obj, void* context), void* context) {
    const RuntimePrototypes& p = JS_Prototypes();
    for (JXObjectBase* obj : {p.objectPrototype, p.functionPrototype, p.arrayPrototype, p.booleanPrototype,
                              p.stringPrototype, p.numberPrototype, p.datePrototype, p.regexpPrototype,
                              p.errorPrototype, p.evalErrorPrototype, p.rangeErrorPrototype,
                              p.referenceErrorPrototype, p.syntaxErrorPrototype, p.typeErrorPrototype,
                              p.uriErrorPrototype, p.globalObject, p.globalScope})
        if (obj) fn(obj, context);
}
inline const GCRootSource kScriptCoreTestRoots{
    [](void*, CGCGeneration* gen) {
        ScriptCore_EachPrototype([](JXObjectBase* obj, void* g) { static_cast<CGCGeneration*>(g)->PushRoot(obj, true); }, gen);
    },
    [](void*, uint32_t* bits, int32_t limit) {
        struct Marking {
            uint32_t* bits;
            int32_t limit;
        } m{bits, limit};
        ScriptCore_EachPrototype([](JXObjectBase* obj, void* c) {
            auto* mk = static_cast<Marking*>(c);
            GC_Mark(obj, mk->bits, mk->limit);
        }, &m);
    },
    nullptr, nullptr};

// The object model, the variable tables and the script core as a game starts them, for tests of
// the script core and the standard objects.
inline void ScriptCore_StartForTests() {
    GC_Init();
    ObjectModel_Init();
    // As in a game: new objects have the instance-variable count as their slot count.
    Object_SetInstanceVariableCount(2);
    Code_Variable_Init(0, 0, 0);
    Variable_InstallObjectModel();
    // Ids 0 and 1 are the prototype and element-store members: keep script names off them.
    Code_Variable_SlotFor(nullptr, "[[FunctionPrototype]]");
    Code_Variable_SlotFor(nullptr, "[[Elements]]");
    ScriptCore_Init();
    if (GC_TortureEnabled()) {
        GC_SetGenerational(true);
        GC_AddRootSource(&kScriptCoreTestRoots);
    }
}

// The end of a fixture's set-up: the collector goes off again for the test body (see above).
inline void ScriptCore_SetUpDoneForTests() {
    if (GC_TortureEnabled()) GC_SetGenerational(false);
}

class ScriptLibFixture : public RuntimeErrorFixture {
protected:
    void SetUp() override {
        RuntimeErrorFixture::SetUp();
        ScriptCore_StartForTests();
        RValue tmp;
        Value_InitUndefined(&tmp);
        JXScriptObject* objectProto = JS_NewOrdinaryObject(&tmp);
        objectProto->prototype = nullptr;
        JS_Prototypes().objectPrototype = objectProto;
        JS_Prototypes().functionPrototype = JS_NewOrdinaryObject(&tmp);
        JS_Prototypes().globalObject = JS_NewOrdinaryObject(&tmp);
        JS_SetUnwinder(nullptr);
    }
    void TearDown() override {
        JS_ResetExceptionState();
        ScriptCore_Shutdown();
        Code_Function_Free();
        ObjectModel_Shutdown();
        GC_Shutdown();
        Code_Variable_Free();
        Object_SetServices(nullptr);
        RuntimeErrorFixture::TearDown();
    }
    JXObjectBase* Global(const char* name) {
        RValue v;
        JS_GetOwnProperty(JS_Prototypes().globalObject, &v, name);
        return v.Kind() == KIND_OBJECT ? v.obj : nullptr;
    }
    // Calls member `name` of `holder` with `self`; the result value (caller frees).
    RValue Call(JXObjectBase* holder, const char* name, std::vector<RValue> args, JXObjectBase* self = nullptr) {
        RValue fn;
        JS_GetProperty(holder, &fn, name);
        RValue result = Lib_Kind(KIND_UNDEFINED);
        EXPECT_EQ(fn.Kind(), KIND_OBJECT) << name;
        if (fn.Kind() != KIND_OBJECT) return result;
        auto* ref = static_cast<CScriptRef*>(fn.obj);
        ref->nativeRoutine(&result, JS_AsInstance(self ? self : holder), nullptr, static_cast<int32_t>(args.size()),
                           args.data());
        return result;
    }
    double CallNumber(JXObjectBase* holder, const char* name, std::vector<RValue> args, JXObjectBase* self = nullptr) {
        RValue r = Call(holder, name, std::move(args), self);
        EXPECT_EQ(r.Kind(), KIND_NUMBER) << name;
        return r.val;
    }
    std::string CallText(JXObjectBase* holder, const char* name, std::vector<RValue> args, JXObjectBase* self = nullptr) {
        RValue r = Call(holder, name, std::move(args), self);
        std::string text = r.Kind() == KIND_STRING ? Lib_Text(r) : "<kind " + std::to_string(r.Kind()) + ">";
        Value_Free(&r);
        return text;
    }
    // "Name: message" of the last thrown error, which is cleared; "" when none. With no interpreter
    // frames to unwind, a throw ends as an uncaught error: the value stays in the exception state.
    std::string TakeError() {
        if (JS_Exception().current.Kind() != KIND_OBJECT || !JS_Exception().current.obj) return "";
        RValue name, message;
        JXObjectBase* err = JS_Exception().current.obj;
        JS_GetProperty(err, &name, "name");
        JS_GetProperty(err, &message, "message");
        std::string text = Lib_Text(name) + ": " + Lib_Text(message);
        JS_ResetExceptionState();
        return text;
    }
};
