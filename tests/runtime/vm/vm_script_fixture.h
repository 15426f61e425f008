// vm_script_fixture.h - the interpreter joined to the script object core: exceptions, function
// objects and the script comparisons, error prototypes whose toString gives "name: message", and
// test built-ins that make objects whose accessors and conversions run (throwing) scripts.
#pragma once

#include <string>
#include <vector>

#include "runtime/code/variables.h"
#include "runtime/gc/gc.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "runtime/vm/vm_fixture.h"
#include "scriptlib/objects/script_equality.h"

class VMScriptFixture : public VMFixture {
protected:
    void SetUp() override {
        VMFixture::SetUp();
        ScriptCore_Init();
        JS_RegisterRuntimeBuiltins();
        VM_InstallScriptCore();
        JS_Equality_Setup();
        // run_nested(): runs the entry "nested" in a run of its own, as a getter call does.
        Code_Function_Add("run_nested", [](RValue* result, CInstance* self, CInstance* other, int, RValue*) {
            CCode code(EntryIndex("nested"), 0);
            VM_ExecuteCode(&code, self, other, result, nullptr, 0, nullptr, 0, nullptr);
        }, 0, 1);
        // call_thrower_fn(): makes a function value of script 0 and calls it from native code
        // through the script runner.
        Code_Function_Add("call_thrower_fn", [](RValue* result, CInstance*, CInstance*, int, RValue*) {
            RValue fn = ScriptFunction(0);
            EXPECT_EQ(JS_CallScriptFunction(fn.obj, result, fn.obj, 0, nullptr), 2);
            Value_Free(&fn);
        }, 0, 1);
        // thrower_object(member): an object whose member ("get", "set", "valueOf" or "toString")
        // runs script 0; "x" is a plain member.
        Code_Function_Add("thrower_object", [](RValue* result, CInstance*, CInstance*, int, RValue* args) {
            MakeThrowerObject(result, JXGS(args, 0));
        }, 1, 1);
        // get_prop(object, name) and put_prop(object, name, value): the property protocol.
        Code_Function_Add("get_prop", [](RValue* result, CInstance*, CInstance*, int, RValue* args) {
            Value_Free(result);
            JS_GetProperty(args[0].obj, result, JXGS(args, 1));
        }, 2, 1);
        Code_Function_Add("put_prop", [](RValue*, CInstance*, CInstance*, int, RValue* args) {
            JS_Put(args[0].obj, &args[2], JXGS(args, 1), true);
        }, 3, 1);
        // out_error(e): records "name: message" of an error object, else the value's text.
        Code_Function_Add("out_error", [](RValue*, CInstance*, CInstance*, int argc, RValue* args) {
            Out().push_back(argc > 0 ? ErrorText(args[0]) : "");
        }, 1, 1);
    }
    void TearDown() override {
        VM_RemoveScriptCore();
        JS_ResetExceptionState();
        ScriptCore_Shutdown();
        VMFixture::TearDown();
    }

    // Loads a program, then gives the error objects a prototype with a toString (after the load:
    // member names live in the loaded game's variable tables). The prototype is a member of the
    // global object, as the runtime's own are: no collection frees it while errors point at it.
    void LoadScript(const std::string& source) {
        Load(source);
        GCRootedValue holder;
        JXScriptObject* proto = JS_NewOrdinaryObject(&holder.v);
        Variable_GlobalObject()->AddObject("error_prototype", proto, 0);
        GCRootedValue fn;
        JS_NewBuiltinFunction(&fn.v, [](RValue* result, CInstance* self, CInstance*, int, RValue*) {
            RValue me;
            Value_InitUndefined(&me);
            me.kind = KIND_OBJECT;
            me.obj = JS_AsObject(self);
            Value_AssignString(result, ErrorText(me).c_str());
        }, 0, nullptr);
        proto->AddValue("toString", &fn.v, 6);
        RuntimePrototypes& p = JS_Prototypes();
        p.errorPrototype = p.typeErrorPrototype = p.referenceErrorPrototype = p.rangeErrorPrototype = proto;
    }

    static std::string ErrorText(const RValue& v) {
        if (v.Kind() != KIND_OBJECT || !v.obj) return JXGS(&v, 0);
        RValue name, message;
        Value_InitUnset(&name);
        Value_InitUnset(&message);
        JS_LookupProperty(v.obj, &name, "name");
        JS_LookupProperty(v.obj, &message, "message");
        const char* n = Value_StringTextOrNull(&name);
        const char* m = Value_StringTextOrNull(&message);
        return std::string(n ? n : "?") + ": " + (m ? m : "?");
    }

    // A function object that runs script `index`.
    static RValue ScriptFunction(int32_t index) {
        RValue fn, id;
        Value_InitUndefined(&fn);
        Value_SetReal(&id, 100000 + index);
        JS_ScriptRef(&fn, nullptr, nullptr, 1, &id);
        return fn;
    }

    static void MakeThrowerObject(RValue* out, const std::string& member) {
        Value_Free(out);
        JXObjectBase* obj = JS_NewOrdinaryObject(out);
        GC_PushContext(obj);
        RValue x;
        Value_InitUndefined(&x);
        Value_SetReal(&x, 1);
        obj->AddValue("x", &x, 7);
        RValue fn = ScriptFunction(0);
        if (member == "get" || member == "set") {
            JXObjectBase* acc = JS_NewAccessorObject();
            const int32_t half = member == "get" ? JS_ACCESSOR_GETTER : JS_ACCESSOR_SETTER;
            JS_SetObjectMember(acc, half, fn.obj, 0);
            acc->GetVariableSlot(half)->kind = KIND_ACCESSOR;
            RValue accessor;
            accessor.flags = PROP_CONFIGURABLE | PROP_ENUMERABLE;
            accessor.kind = KIND_OBJECT;
            accessor.obj = acc;
            JS_DefineOwnProperty(obj, "p", &accessor, false);
        } else {
            obj->AddValue(member.c_str(), &fn, 6);
        }
        Value_Free(&fn);
        GC_PopContext();
    }
};
