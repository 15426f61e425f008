// script_boolean_error_test.cpp - Boolean.prototype's methods and the error prototypes with their
// shared toString.
#include "scriptlib/objects/script_error.h"
#include "scriptlib/script_library_fixture.h"

namespace {

using namespace scriptlib_test;

class ScriptBooleanErrorTest : public ScriptLibraryTest {};

TEST_F(ScriptBooleanErrorTest, BooleanMethods) {
    // The prototype is itself a Boolean that holds false, so its methods can be called on it
    // directly.
    JXObjectBase* proto = JS_Prototypes().booleanPrototype;
    EXPECT_EQ(Show(Call(proto, "toString")), "'false'");
    EXPECT_EQ(Show(Call(proto, "valueOf")), "false");
    RValue wrapped;
    Value_InitUndefined(&wrapped);
    RValue t = Bool(true);
    JS_Boolean_Construct(&wrapped, nullptr, nullptr, 1, &t);
    EXPECT_EQ(Show(Call(wrapped.obj, "toString")), "'true'");
    EXPECT_EQ(Show(Call(wrapped.obj, "valueOf")), "true");
    // The primitive is not configurable: only the engine can take it away.
    Value_InitUnset(wrapped.obj->FindVariable("[[PrimitiveValue]]"));
    // With the stored primitive gone, `toString` falls back to a fixed text instead of raising an
    // error.
    EXPECT_EQ(Show(Call(wrapped.obj, "toString")), "'unknown-bool'");
    EXPECT_EQ(Show(Call(wrapped.obj, "valueOf")), "u");  // left as it was
    RValue fn;
    Value_InitUnset(&fn);
    JS_GetProperty(proto, &fn, "toString");
    RValue r;
    Value_InitUndefined(&r);
    // An object that was never a Boolean is rejected with an error, unlike the Boolean above that
    // had lost its primitive.
    JS_CallScriptFunction(Plain(), &r, fn.obj, 0, nullptr);
    EXPECT_EQ(PendingText(), "Boolean.toString : object is not a Boolean");
}

TEST_F(ScriptBooleanErrorTest, ErrorPrototypesAndToString) {
    RuntimePrototypes& p = JS_Prototypes();
    // Specific errors inherit from the general error prototype, and through it from the object
    // prototype.
    EXPECT_EQ(p.typeErrorPrototype->prototype, p.errorPrototype);
    EXPECT_EQ(p.errorPrototype->prototype, p.objectPrototype);
    EXPECT_EQ(Prop(p.typeErrorPrototype, "name"), "'TypeError'");
    EXPECT_EQ(Prop(p.typeErrorPrototype, "message"), "''");
    Call(p.errorPrototype, "toString");
    EXPECT_EQ(PendingText(), "NoMessage");

    // The ": " appears only when name and message are both non-empty; otherwise the one that is
    // set stands alone.
    struct Case { const char* name; const char* message; const char* text; };
    const std::vector<Case> cases = {
        {"TypeError", "bad", "'TypeError: bad'"}, {"TypeError", "", "'TypeError'"}, {"", "bad", "'bad'"}};
    for (const Case& c : cases) {
        RValue e;
        Value_InitUndefined(&e);
        RValue m = Str(c.message);
        // Each row starts as a TypeError made with the message; its stored name is then
        // overwritten, which allows the empty-name case.
        JS_TypeError_Construct(&e, nullptr, nullptr, 1, &m);
        RValue n = Str(c.name);
        Value_Assign(e.obj->FindVariable("name"), &n);  // read-only to scripts
        EXPECT_EQ(Show(Call(e.obj, "toString")), c.text);
    }
    RValue ctor;
    Value_InitUnset(&ctor);
    JS_GetProperty(p.globalObject, &ctor, "RangeError");
    ASSERT_EQ(ctor.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    RValue made;
    Value_InitUndefined(&made);
    RValue m = Str("x");
    // Constructing through the global function must link the object to the RangeError prototype,
    // not the general one, and `toString` must then give that name.
    static_cast<CScriptRef*>(ctor.obj)->construct(&made, ctor.obj, nullptr, 1, &m);
    EXPECT_EQ(made.obj->Prototype(), p.rangeErrorPrototype);
    EXPECT_EQ(Show(Call(made.obj, "toString")), "'RangeError: x'");
}

}  // namespace
