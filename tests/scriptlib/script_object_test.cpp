// script_object_test.cpp - Object.prototype and the Object constructor's static methods driven by
// name: prototype rules, create(null), atomic defineProperties, freeze and the names lists.
#include "scriptlib/script_library_fixture.h"
#include "scriptlib/objects/script_object.h"

namespace {

using namespace scriptlib_test;

class ScriptObjectTest : public ScriptLibraryTest {
protected:
    JXObjectBase* ObjectCtor() {
        RValue c;
        Value_InitUnset(&c);
        JS_GetProperty(JS_Prototypes().globalObject, &c, "Object");
        EXPECT_EQ(c.Kind(), static_cast<uint32_t>(KIND_OBJECT));
        return c.obj;
    }
    RValue Static(const char* method, std::vector<RValue> args) { return Call(ObjectCtor(), method, std::move(args)); }
    void Set(JXObjectBase* o, const char* name, RValue v) { JS_Put(o, &v, name, false); }
    // A descriptor object { value: v, enumerable: e } (and writable/configurable when asked).
    JXObjectBase* Descriptor(RValue v, bool enumerable, bool writableAndConfigurable = false) {
        JXObjectBase* d = Plain();
        Set(d, "value", v);
        Set(d, "enumerable", Bool(enumerable));
        if (writableAndConfigurable) {
            Set(d, "writable", Bool(true));
            Set(d, "configurable", Bool(true));
        }
        return d;
    }
};

TEST_F(ScriptObjectTest, ToStringAndPrototypeRules) {
    JXObjectBase* proto = JS_Prototypes().objectPrototype;
    EXPECT_EQ(proto->Prototype(), nullptr);
    EXPECT_EQ(Show(Call(proto, "toString")), "'[object [[Object]]]'");
    EXPECT_EQ(Show(Call(Plain(), "toString")), "'[object Object]'");
    RValue r = Static("getPrototypeOf", {Obj(proto)});
    EXPECT_EQ(r.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(r.obj, nullptr);
    EXPECT_EQ(Static("getPrototypeOf", {Obj(Plain())}).obj, proto);
    Static("getPrototypeOf", {Num(5)});
    EXPECT_EQ(PendingText(), "NoMessage");
    EXPECT_EQ(Prop(ObjectCtor(), "length"), "1");
    EXPECT_EQ(Prop(proto, "constructor"), "{object}");

    JXObjectBase* o = Plain();
    EXPECT_EQ(Show(Call(proto, "isPrototypeOf", {Obj(o)})), "true");
    EXPECT_EQ(Show(Call(o, "isPrototypeOf", {Obj(o)})), "false");
    EXPECT_EQ(Show(Call(proto, "isPrototypeOf", {Num(5)})), "false");
    Set(o, "a", Num(1));
    EXPECT_EQ(Show(Call(o, "hasOwnProperty", {Str("a")})), "true");
    EXPECT_EQ(Show(Call(o, "hasOwnProperty", {Str("toString")})), "false");
    EXPECT_EQ(Show(Call(o, "propertyIsEnumerable", {Str("a")})), "1");
    EXPECT_EQ(Show(Call(o, "propertyIsEnumerable", {Str("b")})), "0");
}

TEST_F(ScriptObjectTest, CallAndConstruct) {
    JXObjectBase* o = Plain();
    RValue r;
    Value_InitUndefined(&r);
    RValue args[1] = {Obj(o)};
    JS_Object_Call(&r, nullptr, nullptr, 1, args);
    EXPECT_EQ(r.obj, o);
    args[0] = Kind(KIND_NULL);
    JS_Object_Call(&r, nullptr, nullptr, 1, args);
    ASSERT_EQ(r.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_NE(r.obj, o);
    EXPECT_EQ(r.obj->Prototype(), JS_Prototypes().objectPrototype);
    args[0] = Bool(true);
    JS_Object_Call(&r, nullptr, nullptr, 1, args);
    ASSERT_EQ(r.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_STREQ(r.obj->ClassName(), "Boolean");
}

TEST_F(ScriptObjectTest, CreateAndDefine) {
    JXObjectBase* p = Plain();
    RValue r = Static("create", {Kind(KIND_NULL)});
    ASSERT_EQ(r.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(r.obj->Prototype(), nullptr);

    JXObjectBase* props = Plain();
    Set(props, "a", Obj(Descriptor(Num(1), true)));
    r = Static("create", {Obj(p), Obj(props)});
    ASSERT_EQ(r.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(r.obj->Prototype(), p);
    EXPECT_EQ(Prop(r.obj, "a"), "1");
    EXPECT_EQ(Prop(p, "a"), "_");
    Static("create", {Num(5)});
    EXPECT_EQ(PendingText(), "NoMessage");

    // One malformed descriptor (a getter that is not callable): nothing is defined.
    JXObjectBase* target = Plain();
    JXObjectBase* mixed = Plain();
    Set(mixed, "good", Obj(Descriptor(Num(2), true)));
    JXObjectBase* bad = Plain();
    Set(bad, "get", Num(3));
    Set(mixed, "bad", Obj(bad));
    Static("defineProperties", {Obj(target), Obj(mixed)});
    EXPECT_EQ(PendingText(), "NoMessage");
    EXPECT_EQ(Prop(target, "good"), "_");

    RValue d = Static("defineProperty", {Obj(target), Str("x"), Obj(Descriptor(Num(7), false))});
    EXPECT_EQ(d.obj, target);
    EXPECT_EQ(Prop(target, "x"), "7");
    RValue desc = Static("getOwnPropertyDescriptor", {Obj(target), Str("x")});
    ASSERT_EQ(desc.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(Prop(desc.obj, "value"), "7");
    EXPECT_EQ(Prop(desc.obj, "writable"), "false");
    // Redefining a non-configurable property as configurable is rejected.
    Static("defineProperty", {Obj(target), Str("x"), Obj(Descriptor(Num(8), true, true))});
    EXPECT_EQ(PendingText(), "NoMessage");
}

TEST_F(ScriptObjectTest, NamesAndRestrictions) {
    JXObjectBase* o = Plain();
    Set(o, "a", Num(1));
    Static("defineProperty", {Obj(o), Str("hidden"), Obj(Descriptor(Num(2), false))});
    EXPECT_EQ(Show(Static("keys", {Obj(o)})), "['a']");
    EXPECT_EQ(Show(Static("getOwnPropertyNames", {Obj(o)})), "['a','hidden']");
    Static("keys", {Num(1)});
    EXPECT_EQ(PendingText(), "NoMessage");

    struct Case { const char* method; const char* sealed; const char* frozen; const char* extensible; };
    const std::vector<Case> cases = {
        {nullptr, "false", "false", "true"},
        {"preventExtensions", "false", "false", "false"},
        {"seal", "true", "false", "false"},
        {"freeze", "true", "true", "false"},
    };
    for (const Case& c : cases) {
        JXObjectBase* t = Plain();
        Set(t, "a", Num(1));
        if (c.method) {
            EXPECT_EQ(Static(c.method, {Obj(t)}).obj, t);
        }
        EXPECT_EQ(Show(Static("isSealed", {Obj(t)})), c.sealed) << (c.method ? c.method : "none");
        EXPECT_EQ(Show(Static("isFrozen", {Obj(t)})), c.frozen) << (c.method ? c.method : "none");
        EXPECT_EQ(Show(Static("isExtensible", {Obj(t)})), c.extensible) << (c.method ? c.method : "none");
    }
    // Only enumerable properties count: a non-extensible object whose one writable property is
    // hidden counts as frozen.
    JXObjectBase* h = Plain();
    JXObjectBase* d = Descriptor(Num(1), false);
    Set(d, "writable", Bool(true));
    Static("defineProperty", {Obj(h), Str("w"), Obj(d)});
    Static("preventExtensions", {Obj(h)});
    EXPECT_EQ(Show(Static("isFrozen", {Obj(h)})), "true");
    // A frozen object refuses writes.
    JXObjectBase* f = Plain();
    Set(f, "a", Num(1));
    Static("freeze", {Obj(f)});
    Set(f, "a", Num(2));
    Set(f, "b", Num(3));
    EXPECT_EQ(Prop(f, "a"), "1");
    EXPECT_EQ(Prop(f, "b"), "_");
}

}  // namespace

namespace {

// Arrays keep their elements in a store and their length behind an accessor: seal, freeze and
// preventExtensions reach both, and the writes they forbid are ignored.
TEST_F(ScriptObjectTest, RestrictingArrays) {
    // isSealed and isFrozen look at enumerable properties only, and elements are not enumerable:
    // any array that is not extensible passes both.
    struct Case { const char* method; std::string afterWrites; bool sealed; bool frozen; };
    const std::vector<Case> cases = {
        // element 0 = 9, element 5 = 8, push(7), length = 1, pop()
        {"freeze", "[1,2,3]", true, true},
        {"seal", "[9,2,3]", true, true},
        {"preventExtensions", "[]", true, true},
    };
    for (const Case& c : cases) {
        JXObjectBase* a = Make({Num(1), Num(2), Num(3)});
        EXPECT_EQ(Show(Static(c.method, {Obj(a)})), "[1,2,3]") << c.method;
        EXPECT_EQ(PendingText(), "<none>") << c.method;
        Set(a, "0", Num(9));
        Set(a, "5", Num(8));
        Call(a, "push", {Num(7)});
        Set(a, "length", Num(1));
        if (std::string(c.method) == "preventExtensions") Call(a, "pop");
        EXPECT_EQ(ShowArray(a), c.afterWrites) << c.method;
        EXPECT_EQ(Show(Static("isSealed", {Obj(a)})), c.sealed ? "true" : "false") << c.method;
        EXPECT_EQ(Show(Static("isFrozen", {Obj(a)})), c.frozen ? "true" : "false") << c.method;
        EXPECT_EQ(Show(Static("isExtensible", {Obj(a)})), "false") << c.method;
        }
    // A gap filled with undefined is an ordinary element until the array closes; after seal it
    // reads as absent, while a written element stays writable.
    JXObjectBase* gaps = Make({Num(1)});
    Set(gaps, "3", Num(4));
    Set(gaps, "1", Num(2));
    Static("seal", {Obj(gaps)});
    Set(gaps, "2", Num(3));
    Set(gaps, "1", Num(5));
    EXPECT_EQ(ShowArray(gaps), "[1,5,u,4]");
    // pop of a frozen array cannot delete its last element: it takes nothing off and answers
    // undefined, as a refused push answers the length the array still has.
    JXObjectBase* frozen = Make({Num(1), Num(2)});
    Static("freeze", {Obj(frozen)});
    EXPECT_EQ(Show(Call(frozen, "pop")), "u");
    EXPECT_EQ(PendingText(), "<none>");
    EXPECT_EQ(ShowArray(frozen), "[1,2]");
}

}  // namespace
