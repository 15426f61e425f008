// script_core_test.cpp - the script object core over the real object model and variable tables:
// conversions, attribute rules, accessors, descriptors, for-in order, UTF-16 units, the runtime
// built-ins, and exceptions unwinding a stand-in interpreter's frames.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/code/code_link.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/script.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables_object.h"
#include "runtime/gc/gc.h"
#include "runtime/object/object_services.h"
#include "runtime/object/object.h"
#include "runtime/script/object_json.h"
#include "runtime/script/property_iterator.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "support/runtime_error_fixture.h"
#include "support/scriptlib_fixture.h"

namespace {

// The flags are 0, so no attribute bit is set. A test that defines a property from this value has
// to set the bits it wants first, as DefineAttributeRules does.
RValue Num(double d) { RValue v; v.flags = 0; v.kind = KIND_NUMBER; v.val = d; return v; }
// The payload is cleared before the kind is set, so a kind that carries a value starts at zero.
// Tests then write the field that kind uses: val for a bool, v32 for an int32, v64 for an int64.
[[maybe_unused]] RValue Kind(uint32_t k) { RValue v; v.v64 = 0; v.flags = 0; v.kind = k; return v; }
[[maybe_unused]] RValue Str(const char* s) { RValue v; Value_InitUndefined(&v); Value_AssignString(&v, s); return v; }
// Only copies the pointer, without taking a reference or rooting the object. The default flags of
// 7 are the same ones the tests pass to AddValue for members that should be listed.
RValue Obj(JXObjectBase* o, uint32_t flags = 7) { RValue v; v.flags = flags; v.kind = KIND_OBJECT; v.obj = o; return v; }
// A value without text becomes "<null>". That avoids building a std::string from a null pointer
// and keeps an empty string distinguishable from no string at all.
std::string Text(const RValue& v) { const char* t = Value_StringTextOrNull(&v); return t ? t : "<null>"; }

// A stand-in interpreter: contexts of call frames, each frame with its try-record word.
struct FakeContext {
    // A null word means the frame has no try hook. The vector starts with one entry so that back()
    // is valid from the beginning. Its elements move when it grows, so a pointer to a word must
    // not be kept across a push_back.
    std::vector<TryHook*> frames{nullptr};  // frames[0] is the base frame
    // Last place jumpTo sent this context. Tests read it to see which catch or finally block was
    // chosen.
    int32_t position = 0;
    FakeContext* outer = nullptr;
    // Counts the popFrame calls, and so the frames a throw abandoned in this context.
    int popped = 0;
};
// A global because the unwinder's callbacks are captureless lambdas and cannot hold a context.
// Tests point it at a FakeContext on their own stack, so it is stale once the test body ends;
// SetUp clears it for the next one.
FakeContext* g_running = nullptr;

// The unwinder lets a throw walk FakeContexts: it looks at the innermost frame's try word, pops
// frames while that is allowed, moves on to the outer context and finally jumps to the block it
// found. Building it in a lambda that runs at once allows the object to be const, and its static
// lifetime lets tests pass its address to JS_SetUnwinder.
const ScriptUnwinder kUnwinder = [] {
    ScriptUnwinder u;
    u.currentContext = []() -> void* { return g_running; };
    u.outerContext = [](void* c) -> void* { return static_cast<FakeContext*>(c)->outer; };
    u.hasFrame = [](void*) { return true; };
    // Answers the address of the word and not its value, so that hooking and unhooking can rewrite
    // the frame's word in place.
    u.tryRecord = [](void* c) { return &static_cast<FakeContext*>(c)->frames.back(); };
    // The base frame is never popped. With a base and one call frame the size is 2, so one pop is
    // allowed; after it the size is 1 and the walk has to use the base frame's word or leave the
    // context.
    u.canPopFrame = [](void* c) { return static_cast<FakeContext*>(c)->frames.size() > 1; };
    u.popFrame = [](void* c) -> void* {
        auto* ctx = static_cast<FakeContext*>(c);
        while (ctx->frames.back()) JS_FreeInnermostTryHook(&ctx->frames.back());
        ctx->frames.pop_back();
        ++ctx->popped;
        return nullptr;
    };
    u.frameBase = [](void*) -> void* { return nullptr; };
    // Nothing is executed at the new position. The tests play the interpreter's part: they clear
    // the pending mark and call the finish_catch or finish_finally built-in themselves.
    u.jumpTo = [](void* c, int32_t p) { static_cast<FakeContext*>(c)->position = p; };
    return u;
}();

// Runs a runtime built-in the way compiled code reaches it, by registered name. The arguments are
// taken by value, so a routine that writes to them changes only this copy, and self is passed as
// both of the routine's instances.
void CallBuiltin(const char* name, RValue* result, std::vector<RValue> args, JXObjectBase* self = nullptr) {
    int id = -1;
    // A failed assertion returns from this helper only. The calling test goes on with its result
    // untouched, so the name streamed here is what points to the cause.
    ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
    RFunction* rec = nullptr;
    TRoutine routine = nullptr;
    int argc = 0;
    Code_Function_Get(id, &rec, &routine, &argc);
    routine(result, JS_AsInstance(self), JS_AsInstance(self), static_cast<int>(args.size()), args.data());
}

// "name: message" of an error object, as the standard library's toString gives it.
void ErrorToString(RValue* result, CInstance* self, CInstance*, int, RValue*) {
    // Self is the error object, because this runs as the toString of the shared error prototype.
    // That is where the "TypeError: ..." part of the expected uncaught messages comes from. Other
    // tests use this routine merely as some callable function.
    JXObjectBase* o = JS_AsObject(self);
    RValue name, message;
    JS_GetProperty(o, &name, "name");
    JS_GetProperty(o, &message, "message");
    Value_AssignString(result, (Text(name) + ": " + Text(message)).c_str());
}

// Gives each test a freshly started script core with just enough prototypes for objects and errors
// to work, and shuts it down afterwards. By default no unwinder is set, so a throw becomes a
// runtime error that ExpectRuntimeError can capture; tests about catching install kUnwinder and a
// FakeContext themselves.
class ScriptCoreTest : public RuntimeErrorFixture {
protected:
    void SetUp() override {
        RuntimeErrorFixture::SetUp();
        ScriptCore_StartForTests();
        JS_RegisterRuntimeBuiltins();
        RValue tmp;
        Value_InitUndefined(&tmp);
        JXScriptObject* objectProto = JS_NewOrdinaryObject(&tmp);
        // This object is the root of the prototype chain. Without a null link here a lookup of an
        // absent name would have no defined end.
        objectProto->prototype = nullptr;
        JS_Prototypes().objectPrototype = objectProto;
        JS_NewBuiltinFunction(&tmp, ErrorToString, 0, nullptr);
        JXScriptObject* errorProto = JS_NewOrdinaryObject(&tmp);
        // Held by the prototypes first: under the collector's torture switch they are the roots.
        JS_Prototypes().typeErrorPrototype = errorProto;
        // Both error kinds share one prototype and therefore one toString. What tells them apart
        // in a message is the "name" property that ErrorToString reads.
        JS_Prototypes().referenceErrorPrototype = errorProto;
        RValue fn;
        Value_InitUndefined(&fn);
        JS_NewBuiltinFunction(&fn, ErrorToString, 0, nullptr);
        errorProto->AddValue("toString", &fn, 6);
        // With no unwinder there are no frames to search for a handler, so a throw ends in the
        // runtime error path.
        JS_SetUnwinder(nullptr);
        g_running = nullptr;
        ScriptCore_SetUpDoneForTests();
    }
    void TearDown() override {
        // The unwinder goes first because g_running may still point at a FakeContext of the
        // finished test body; nothing in the shutdown below should be able to walk into it.
        JS_SetUnwinder(nullptr);
        ScriptCore_Shutdown();
        Code_Function_Free();
        ObjectModel_Shutdown();
        GC_Shutdown();
        Code_Variable_Free();
        // The services are dropped only after the object model is down, since deleting a record
        // can call one of them, such as the one that frees a script object's regex.
        Object_SetServices(nullptr);
        RuntimeErrorFixture::TearDown();
    }
    JXScriptObject* NewObject() {
        RValue v;
        Value_InitUndefined(&v);
        return JS_NewOrdinaryObject(&v);
    }
    // Runs f expecting the runtime error path; answers the message it reported.
    template <typename F>
    std::string ExpectRuntimeError(F f) {
        // Clears earlier reports, so that the message answered below can only come from this run
        // of f.
        ClearErrors();
        try {
            f();
        } catch (const ProcessExited&) {
            return LastMessage();
        }
        // Reached only when f returned normally. ADD_FAILURE is used because the fatal ASSERT
        // macros need a void function, and this one returns a string.
        ADD_FAILURE() << "no runtime error";
        return "";
    }
};

// Pins the string forms at their edges: surrounding blanks are ignored, so " 12 " gives 12 and "
// " gives 0. "0x" without digits, a lone "." and trailing text as in "12px" give NaN, and
// "Infinity" is matched with its capital letter. Null converts to 0 but undefined to NaN.
TEST_F(ScriptCoreTest, ToNumberTable) {
    const double nan = std::nan("");
    struct Case { RValue v; double want; };
    const Case cases[] = {
        {Str(" 12 "), 12}, {Str(""), 0}, {Str("   "), 0}, {Str("0x1A"), 26}, {Str("0x"), nan}, {Str("0xG"), nan},
        {Str("Infinity"), INFINITY}, {Str("-Infinity"), -INFINITY}, {Str("infinity"), nan}, {Str("1e3"), 1000},
        {Str(".5"), 0.5}, {Str("."), nan}, {Str("12px"), nan}, {Kind(KIND_NULL), 0}, {Kind(KIND_UNDEFINED), nan},
        {[] { RValue b = Kind(KIND_BOOL); b.val = 1; return b; }(), 1},
    };
    for (const Case& c : cases) {
        // Starts as undefined, so the kind check below proves that the conversion really wrote a
        // number.
        RValue out = Kind(KIND_UNDEFINED);
        EXPECT_EQ(F_JS_ToNumber(&out, &c.v), 0);
        ASSERT_EQ(out.Kind(), KIND_NUMBER);
        // NaN compares unequal to itself, so EXPECT_EQ could never pass for the NaN rows.
        if (std::isnan(c.want)) EXPECT_TRUE(std::isnan(out.val)) << Text(c.v);
        else EXPECT_EQ(out.val, c.want) << Text(c.v);
    }
}

TEST_F(ScriptCoreTest, ToStringAndIntegerConversions) {
    // The rows sit on both sides of the switch to exponent form: 123456789012345680000 and
    // 0.000001 are still written out, while 1e21 and 1e-7 are not. Negative zero loses its sign.
    const struct { double d; const char* text; } texts[] = {
        {1e21, "1e+21"}, {1e-7, "1e-7"}, {1e-6, "0.000001"}, {-0.0, "0"}, {-1.5, "-1.5"}, {123456789012345680000.0, "123456789012345680000"},
        {std::nan(""), "NaN"}, {-INFINITY, "-Infinity"}, {0.1, "0.1"}, {100, "100"},
    };
    for (const auto& t : texts) {
        RValue out = Kind(KIND_UNDEFINED), in = Num(t.d);
        EXPECT_EQ(F_JS_ToString(&out, &in), 0);
        EXPECT_EQ(Text(out), t.text);
        Value_Free(&out);
    }
    RValue out = Kind(KIND_UNDEFINED), unset = Kind(KIND_UNSET), i7 = Kind(KIND_INT32);
    i7.v32 = 7;
    F_JS_ToString(&out, &unset);
    EXPECT_EQ(Text(out), "[[unknown]]");
    F_JS_ToString(&out, &i7);
    EXPECT_EQ(Text(out), "7");
    Value_Free(&out);
    // The fraction is cut towards zero, then the result wraps modulo 4294967296. So 2147483648
    // becomes 2147483648 - 4294967296 = -2147483648 as a signed value, and -3.9 becomes -3, which
    // is 4294967293 unsigned.
    const struct { double in; double i32; double u32; } ints[] = {
        {2147483648.0, -2147483648.0, 2147483648.0}, {4294967296.0, 0, 0}, {-1, -1, 4294967295.0}, {3.9, 3, 3}, {-3.9, -3, 4294967293.0},
    };
    for (const auto& c : ints) {
        RValue in = Num(c.in), a = Kind(KIND_UNDEFINED), b = Kind(KIND_UNDEFINED);
        F_JS_ToInt32(&a, &in);
        F_JS_ToUint32(&b, &in);
        EXPECT_EQ(a.val, c.i32) << c.in;
        EXPECT_EQ(b.val, c.u32) << c.in;
    }
    // The string "0" is true because only the empty string is false; its numeric value plays no
    // part. NaN is false, and an int64 of -1 is true.
    RValue empty = Str(""), zero = Str("0"), nanv = Num(std::nan("")), i64 = Kind(KIND_INT64);
    i64.v64 = -1;
    EXPECT_FALSE(JS_ToBoolean(&empty));
    EXPECT_TRUE(JS_ToBoolean(&zero));
    EXPECT_FALSE(JS_ToBoolean(&nanv));
    EXPECT_TRUE(JS_ToBoolean(&i64));
    // SameValue: NaN never, +0 and -0 alike, bools never.
    RValue pz = Num(0), nz = Num(-0.0), t1 = Kind(KIND_BOOL), nul = Kind(KIND_NULL);
    t1.val = 1;
    EXPECT_FALSE(JS_SameValue(&nanv, &nanv));
    EXPECT_TRUE(JS_SameValue(&pz, &nz));
    EXPECT_FALSE(JS_SameValue(&t1, &t1));
    EXPECT_TRUE(JS_SameValue(&nul, &nul));
    Value_Free(&empty);
    Value_Free(&zero);
}

TEST_F(ScriptCoreTest, TypeofTable) {
    RValue fn = Kind(KIND_UNDEFINED);
    JS_NewBuiltinFunction(&fn, ErrorToString, 0, nullptr);
    RValue arr = Kind(KIND_UNDEFINED);
    // The array comes from the runtime's own built-in. It is a kind typeof has no name for, and
    // the table pins "[[unknown]]" as the answer.
    CallBuiltin("@@NewZSLArray@@", &arr, {Num(1)});
    const struct { RValue v; const char* want; } cases[] = {
        {Num(1), "number"}, {Kind(KIND_INT64), "number"}, {Str("x"), "string"}, {Kind(KIND_UNDEFINED), "undefined"},
        {Kind(KIND_UNSET), "undefined"}, {fn, "function"}, {Obj(NewObject()), "object"}, {Kind(KIND_NULL), "object"},
        {Kind(KIND_BOOL), "boolean"}, {arr, "[[unknown]]"},
    };
    for (const auto& c : cases) {
        RValue out = Kind(KIND_UNDEFINED);
        CallBuiltin("@@typeof@@", &out, {c.v});
        EXPECT_EQ(Text(out), c.want);
        Value_Free(&out);
    }
    Value_Free(&arr);
}

TEST_F(ScriptCoreTest, DefineAttributeRules) {
    JXScriptObject* o = NewObject();
    RValue v = Num(1);
    v.flags = PROP_ENUMERABLE;  // neither configurable nor writable
    EXPECT_EQ(JS_DefineOwnProperty(o, "x", &v, false), 1);
    // Three redefinitions of a locked member: "same" changes nothing and is accepted, "other"
    // changes the value of a non-writable member, and "widen" keeps the value but tries to turn
    // configurable on. The last two must be refused.
    RValue same = v, other = Num(2), widen = Num(1);
    other.flags = PROP_ENUMERABLE;
    widen.flags = PROP_ENUMERABLE | PROP_CONFIGURABLE;
    EXPECT_EQ(JS_DefineOwnProperty(o, "x", &same, false), 1);
    EXPECT_EQ(JS_DefineOwnProperty(o, "x", &other, false), 0);
    // The last argument asks for a strict refusal, and the answer turns from 0 into 2. The call
    // still returns here, without the runtime error that the strict delete further down raises.
    EXPECT_EQ(JS_DefineOwnProperty(o, "x", &other, true), 2);
    EXPECT_EQ(JS_DefineOwnProperty(o, "x", &widen, false), 0);
    RValue got;
    JS_GetProperty(o, &got, "x");
    // The refused definitions must not have changed the member part way, so the first value is
    // still there.
    EXPECT_EQ(got.val, 1);
    EXPECT_FALSE(JS_Put(o, &other, "x", false));
    // A non-extensible object refuses new names.
    o->flags &= ~OBJECT_FLAG_EXTENSIBLE;
    EXPECT_FALSE(JS_CanPut(o, "y"));
    EXPECT_EQ(JS_DefineOwnProperty(o, "y", &other, false), 0);
    // Plain delete of the non-configurable member answers false; strict delete throws.
    RValue out = Kind(KIND_UNDEFINED);
    JS_DefaultDeleteProperty(o, &out, "x", false);
    EXPECT_EQ(out.Kind(), KIND_BOOL);
    EXPECT_EQ(out.val, 0);
    EXPECT_EQ(ExpectRuntimeError([&] { JS_DefaultDeleteProperty(o, &out, "x", true); }),
              "Unable to find a handler for exception TypeError: Trying to delete a non-configurable variable in a "
              "strict mode script.\n\n");
    // Deleting a name the object never had counts as success, unlike deleting a member that is
    // present but locked.
    JS_DefaultDeleteProperty(o, &out, "never", false);
    EXPECT_EQ(out.val, 1);
}

int g_scriptSetterCalls = 0;
JXObjectBase* g_setterSelf = nullptr;

TEST_F(ScriptCoreTest, AccessorsRunOnTheReceiver) {
    JXScriptObject* proto = NewObject();
    // The getter comes first and the setter second. The accessor is put on the prototype while the
    // reads and writes go through an object that inherits it, so the test can tell receiver from
    // holder.
    JXObjectBase* acc = JS_NewBuiltinAccessorPair(
        [](RValue* r, CInstance*, CInstance*, int, RValue*) { Value_SetReal(r, 42); },
        [](RValue*, CInstance* self, CInstance*, int argc, RValue*) {
            // The routines are plain function pointers, so these lambdas cannot capture and report
            // through globals instead.
            ++g_scriptSetterCalls;
            g_setterSelf = JS_AsObject(self);
            EXPECT_EQ(argc, 1);
        });
    RValue a = Obj(acc, PROP_CONFIGURABLE);
    JS_DefineOwnProperty(proto, "p", &a, false);
    JXScriptObject* o = NewObject();
    o->prototype = proto;
    RValue got;
    JS_GetProperty(o, &got, "p");
    EXPECT_EQ(got.val, 42);
    RValue nine = Num(9);
    g_scriptSetterCalls = 0;
    EXPECT_TRUE(JS_Put(o, &nine, "p", true));
    EXPECT_EQ(g_scriptSetterCalls, 1);
    // The setter must see the object that was assigned to, not the prototype on which the accessor
    // was found.
    EXPECT_EQ(g_setterSelf, o);
    RValue own;
    JS_GetOwnProperty(o, &own, "p");
    EXPECT_EQ(own.Kind(), KIND_UNSET);  // the setter ran, nothing was defined
    // A getterless accessor reads undefined, makes assignment impossible, and absent names stay unset.
    RValue g = Obj(JS_NewBuiltinAccessorPair(nullptr, nullptr), PROP_CONFIGURABLE);
    JS_DefineOwnProperty(o, "q", &g, false);
    JS_GetProperty(o, &got, "q");
    // Undefined and unset are different answers: undefined means the name exists but has no getter
    // to run, unset means no object on the chain has the name.
    EXPECT_EQ(got.Kind(), KIND_UNDEFINED);
    EXPECT_FALSE(JS_CanPut(o, "q"));
    JS_GetProperty(o, &got, "nowhere");
    EXPECT_EQ(got.Kind(), KIND_UNSET);
}

// Collects what the iterator yields, in order, so tests can compare whole listings. The prototype
// switch is set before the first Next, and each name is copied into a std::string before its value
// is released.
std::vector<std::string> Names(JXObjectBase* o, bool followPrototype, bool enumerableOnly = true) {
    CPropertyIterator it(o, enumerableOnly);
    it.followPrototype = followPrototype;
    std::vector<std::string> names;
    RValue n;
    while (it.Next(&n)) {
        names.push_back(Text(n));
        Value_Free(&n);
    }
    return names;
}

TEST_F(ScriptCoreTest, DescriptorsInOrderAndValidated) {
    RValue prop = Num(3), desc = Kind(KIND_UNDEFINED);
    prop.flags = PROP_ENUMERABLE | PROP_WRITABLE;
    JS_FromPropertyDescriptor(&desc, &prop);
    EXPECT_EQ(Names(desc.obj, false), (std::vector<std::string>{"value", "writable", "enumerable", "configurable"}));
    RValue f;
    JS_GetProperty(desc.obj, &f, "configurable");
    EXPECT_EQ(f.Kind(), KIND_BOOL);
    // A missing attribute is written as false and not left out, so a descriptor object made from a
    // data property has all four fields.
    EXPECT_EQ(f.val, 0);
    // Builds a descriptor object from the fields, converts it and checks the answer: 0 for
    // accepted, 1 for refused. The flags are compared only on success. The converted value is
    // returned so that the caller can look at its kind.
    auto check = [&](std::vector<std::pair<const char*, RValue>> fields, int32_t answer, uint32_t flags) {
        JXObjectBase* d = NewObject();
        for (auto& [name, value] : fields) d->AddValue(name, &value, 7);
        RValue out = Kind(KIND_UNDEFINED), dv = Obj(d);
        EXPECT_EQ(JS_ToPropertyDescriptor(&out, &dv), answer);
        if (answer == 0) {
            EXPECT_EQ(out.flags, flags);
        }
        return out;
    };
    RValue fn = Kind(KIND_UNDEFINED), yes = Kind(KIND_BOOL);
    yes.val = 1;
    JS_NewBuiltinFunction(&fn, ErrorToString, 0, nullptr);
    // Refused because a descriptor may not have both a value and a getter. The next one is refused
    // because its getter is a number and cannot be called.
    check({{"value", Num(1)}, {"get", fn}}, 1, 0);
    check({{"get", Num(1)}}, 1, 0);
    // With no "value" field the result stays undefined, yet the enumerable bit is still carried in
    // its flags.
    RValue onlyEnum = check({{"enumerable", yes}}, 0, PROP_ENUMERABLE);
    EXPECT_EQ(onlyEnum.Kind(), KIND_UNDEFINED);
    RValue acc = check({{"get", fn}}, 0, 0);
    EXPECT_TRUE(JS_IsAccessorValue(&acc));
}

TEST_F(ScriptCoreTest, ForInOrderShadowingAndInternalNames) {
    JXScriptObject* proto = NewObject();
    RValue one = Num(1);
    JS_Put(proto, &one, "a", false);
    JS_Put(proto, &one, "shared", false);
    JXScriptObject* o = NewObject();
    o->prototype = proto;
    EXPECT_EQ(Names(o, true), (std::vector<std::string>{"a", "shared"}));  // no own members yet
    EXPECT_TRUE(Names(o, false).empty());
    JS_Put(o, &one, "shared", false);
    JS_Put(o, &one, "[[Hidden]]", false);
    JS_Put(o, &one, "[[", false);
    // The object's own names come first, in the order they were added, then the prototype's.
    // "shared" is listed once, at its own-member place. "[[Hidden]]" is left out as internal, but
    // "[[" is an ordinary name: the opening brackets alone do not hide it.
    EXPECT_EQ(Names(o, true), (std::vector<std::string>{"shared", "[[", "a"}));
    // The runtime built-ins give the same listing.
    RValue it = Kind(KIND_UNDEFINED), name = Kind(KIND_UNDEFINED);
    CallBuiltin("@@ForInIterator@@", &it, {Obj(o)});
    std::vector<std::string> seen;
    for (;;) {
        CallBuiltin("@@ForInIteratorGetNext@@", &name, {it});
        // The end of the listing is signalled by a result that is not a string, so that is the
        // loop's only exit.
        if (name.Kind() != KIND_STRING) break;
        seen.push_back(Text(name));
    }
    CallBuiltin("@@ForInIteratorDelete@@", &name, {it});
    EXPECT_EQ(seen, (std::vector<std::string>{"shared", "[[", "a"}));
    RValue none = Kind(KIND_UNDEFINED);
    CallBuiltin("@@ForInIterator@@", &none, {Kind(KIND_NULL)});
    EXPECT_EQ(none.Kind(), KIND_UNDEFINED);
}

// The test's value writer: numbers, strings and bools as themselves, objects through the encoder.
json_object* EncodeForTest(const RValue* v, void* calls) {
    // The context pointer is the test's call counter, and it is handed on unchanged when an object
    // member recurses through JS_ObjectToJson.
    ++*static_cast<int*>(calls);
    switch (v->Kind()) {
    case KIND_NUMBER: return json_object_new_double(v->val);
    case KIND_STRING: return json_object_new_string(Value_StringTextOrNull(v));
    case KIND_BOOL: return json_object_new_boolean(v->val != 0);
    case KIND_OBJECT: return JS_ObjectToJson(v, EncodeForTest, calls);
    // json-c represents a JSON null as a null pointer, which is how the undefined member "u" comes
    // out as null in the expected text.
    default: return nullptr;
    }
}

TEST_F(ScriptCoreTest, ObjectToJsonWritesTheEnumerableOwnMembers) {
    JXScriptObject* proto = NewObject();
    RValue one = Num(1);
    proto->AddValue("inherited", &one, 7);
    JXScriptObject* o = NewObject();
    o->prototype = proto;
    RValue a = Num(1.5), b = Str("x"), hidden = Num(2), undef = Kind(KIND_UNDEFINED), t = Kind(KIND_BOOL);
    t.val = 1;
    o->AddValue("a", &a, 7);
    o->AddValue("b", &b, 7);
    o->AddValue("hidden", &hidden, PROP_CONFIGURABLE | PROP_WRITABLE);
    o->AddValue("u", &undef, 7);
    JXObjectBase* inner = NewObject();
    inner->AddValue("t", &t, 7);
    RValue innerValue = Obj(inner);
    o->AddValue("inner", &innerValue, 7);
    // The test's own string can go before the encoding: the expected text still shows "x", so the
    // member holds its own reference.
    Value_Free(&b);
    int calls = 0;
    RValue ov = Obj(o);
    json_object* j = JS_ObjectToJson(&ov, EncodeForTest, &calls);
    ASSERT_NE(j, nullptr);
    EXPECT_STREQ(json_object_to_json_string_ext(j, JSON_C_TO_STRING_PLAIN), R"({"a":1.5,"b":"x","u":null,"inner":{"t":true}})");
    // One call for each visible member: a, b, u and inner, then t inside inner. The outermost
    // object is not counted, since the test passes it to JS_ObjectToJson directly, and neither are
    // the hidden and the inherited member.
    EXPECT_EQ(calls, 5);
    json_object_put(j);
    RValue n = Num(3);
    EXPECT_EQ(JS_ObjectToJson(&n, EncodeForTest, &calls), nullptr);
}

TEST_F(ScriptCoreTest, Utf16Units) {
    C_UTF16String smile("\xF0\x9F\x98\x80");
    // The four bytes encode U+1F600, which lies beyond 16 bits and needs a surrogate pair. 0x1F600
    // - 0x10000 = 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200, give
    // 0xDE00. The length counts units, not characters.
    ASSERT_EQ(smile.length, 2);
    EXPECT_EQ(smile.units[0], 0xD83D);
    EXPECT_EQ(smile.units[1], 0xDE00);
    C_UTF16String zhe("\xD0\x96");
    ASSERT_EQ(zhe.length, 1);
    EXPECT_EQ(zhe.units[0], 0x0416);
    C_UTF16String abc("abc"), empty(""), bc("bc");
    // An empty needle is found at the start position, but that is limited to the text's length: 7
    // becomes 3.
    EXPECT_EQ(abc.IndexOf(&empty, 7), 3);
    EXPECT_EQ(abc.IndexOf(&bc, 0), 1);
    EXPECT_EQ(abc.IndexOf(&bc, 2), -1);
}

TEST_F(ScriptCoreTest, NewInstanceofAndErrors) {
    RValue ctor = Kind(KIND_UNDEFINED);
    // Passing a construct routine is what makes this built-in usable with "@@new@@". The prototype
    // holder stored on it below is then what the new object inherits from and what instanceof
    // looks for.
    CScriptRef* fn = JS_NewBuiltinFunction(&ctor, ErrorToString, 0, JS_ScriptFunction_Construct);
    JXObjectBase* protoHolder = JS_NewPrototypeHolder(fn, nullptr);
    JS_SetObjectMember(fn, JS_PrototypeMember(), protoHolder, 6);
    RValue made = Kind(KIND_UNDEFINED), is = Kind(KIND_UNDEFINED);
    CallBuiltin("@@new@@", &made, {ctor});
    ASSERT_EQ(made.Kind(), KIND_OBJECT);
    EXPECT_EQ(made.obj->Prototype(), protoHolder);
    // The built-in takes the constructor first and the tested value second, the reverse of how the
    // expression is written. A number there simply answers false, while an unset value is a
    // ReferenceError.
    CallBuiltin("@@instanceof@@", &is, {ctor, made});
    EXPECT_EQ(is.val, 1);
    CallBuiltin("@@instanceof@@", &is, {ctor, Num(3)});
    EXPECT_EQ(is.val, 0);
    EXPECT_EQ(ExpectRuntimeError([&] { CallBuiltin("@@new@@", &made, {Num(1)}); }),
              "Unable to find a handler for exception TypeError: Trying to construct something which isn't an object\n\n");
    EXPECT_EQ(ExpectRuntimeError([&] { CallBuiltin("@@instanceof@@", &is, {ctor, Kind(KIND_UNSET)}); }),
              "Unable to find a handler for exception ReferenceError: lhs of instanceof does not exist\n\n");
    RValue five = Num(5);
    EXPECT_EQ(ExpectRuntimeError([&] { JS_Throw(&five); }), "Unable to find a handler for exception 5\nNO CALLSTACK\n");
    RValue err = Kind(KIND_UNDEFINED);
    JS_TypeError_Construct(&err, nullptr, nullptr, 0, nullptr);
    EXPECT_STREQ(err.obj->ClassName(), "Error");
    RValue msg;
    JS_GetProperty(err.obj, &msg, "message");
    // Without arguments the message is a real empty string. Were it absent, Text would give
    // "<null>".
    EXPECT_EQ(Text(msg), "");
}

TEST_F(ScriptCoreTest, ThrowUnwindsFramesToTheHandler) {
    JS_SetUnwinder(&kUnwinder);
    FakeContext outer, inner;
    inner.outer = &outer;
    g_running = &outer;
    RValue r = Kind(KIND_UNDEFINED);
    // The two numbers are the catch and the finally position, with -1 for a block the statement
    // does not have.
    CallBuiltin("@@try_hook@@", &r, {Num(40), Num(-1)});  // catch block at 40 in the base frame
    outer.frames.push_back(nullptr);                        // a call from inside the try block
    g_running = &inner;
    // Both contexts now have a base frame and one call frame, and the only hook is in outer's base
    // frame. The throw therefore has to pop one frame of inner, leave that context, and pop one
    // frame of outer before it finds position 40.
    inner.frames.push_back(nullptr);
    RValue text = Str("boom");
    CallBuiltin("@@throw@@", &r, {text});
    EXPECT_TRUE(JS_ExceptionPending());
    EXPECT_EQ(JS_Exception().catchContext, &outer);
    EXPECT_EQ(outer.position, 40);
    EXPECT_EQ(outer.popped, 1);
    EXPECT_EQ(inner.popped, 1);
    Value_Free(&text);  // the thrower's copy goes; the exception keeps its own reference
    EXPECT_EQ(Text(JS_Exception().current), "boom");
    JS_Exception().pending = false;
    g_running = &outer;
    CallBuiltin("@@finish_catch@@", &r, {});
    CallBuiltin("@@finish_finally@@", &r, {});  // handled: nothing rethrown
    EXPECT_FALSE(JS_ExceptionPending());
    CallBuiltin("@@try_unhook@@", &r, {});
    EXPECT_EQ(outer.frames[0], nullptr);
}

TEST_F(ScriptCoreTest, FinallyOnlyRethrowsToTheNextHandler) {
    JS_SetUnwinder(&kUnwinder);
    FakeContext ctx;
    g_running = &ctx;
    RValue r = Kind(KIND_UNDEFINED);
    CallBuiltin("@@try_hook@@", &r, {Num(8), Num(-1)});
    // Nested inside the first hook: the last one hooked is the innermost and gets the exception
    // first, although it has only a finally block.
    CallBuiltin("@@try_hook@@", &r, {Num(-1), Num(20)});
    CallBuiltin("@@throw@@", &r, {Num(7)});
    EXPECT_EQ(ctx.position, 20);  // the finally block runs first
    JS_Exception().pending = false;
    // The finished statement's hook has to go before finish_finally rethrows, so that the search
    // continues at the outer catch (8) instead of meeting the same finally (20) again.
    CallBuiltin("@@try_unhook@@", &r, {});
    CallBuiltin("@@finish_finally@@", &r, {});
    EXPECT_EQ(ctx.position, 8);
    EXPECT_EQ(r.val, 7);
    JS_Exception().pending = false;
    CallBuiltin("@@finish_catch@@", &r, {});
    CallBuiltin("@@try_unhook@@", &r, {});
    // No handler left: the finally's rethrow becomes the runtime error.
    CallBuiltin("@@try_hook@@", &r, {Num(-1), Num(30)});
    CallBuiltin("@@throw@@", &r, {Num(3)});
    CallBuiltin("@@try_unhook@@", &r, {});
    JS_Exception().pending = false;
    EXPECT_EQ(ExpectRuntimeError([&] { CallBuiltin("@@finish_finally@@", &r, {}); }),
              "Unable to find a handler for exception 3\nNO CALLSTACK\n");
}

TEST_F(ScriptCoreTest, ThrowsFromGetterAndValueOfStopConversions) {
    JS_SetUnwinder(&kUnwinder);
    FakeContext ctx;
    g_running = &ctx;
    RValue r = Kind(KIND_UNDEFINED);
    CallBuiltin("@@try_hook@@", &r, {Num(12), Num(-1)});
    JXScriptObject* o = NewObject();
    RValue valueOf = Kind(KIND_UNDEFINED);
    JS_NewBuiltinFunction(&valueOf, [](RValue*, CInstance*, CInstance*, int, RValue*) { JS_ThrowTypeError("v"); }, 0,
                          nullptr);
    o->AddValue("valueOf", &valueOf, 6);
    RValue ov = Obj(o), out = Kind(KIND_UNDEFINED);
    // The answer 2 means a throw cut the conversion short, so the output is not to be used. The
    // hook at 12 stays in place through the whole test and serves each of the three throws.
    EXPECT_EQ(F_JS_ToNumber(&out, &ov), 2);
    EXPECT_TRUE(JS_ExceptionPending());
    EXPECT_EQ(ctx.position, 12);
    JS_Exception().pending = false;
    // Reset so that the second check of 12 proves a new jump and not the one from the conversion
    // above.
    ctx.position = 0;
    RValue getterThrows = Obj(JS_NewBuiltinAccessorPair(
        [](RValue*, CInstance*, CInstance*, int, RValue*) { JS_ThrowRangeError("g"); }, nullptr), PROP_CONFIGURABLE);
    JS_DefineOwnProperty(o, "g", &getterThrows, false);
    JS_GetProperty(o, &out, "g");
    EXPECT_TRUE(JS_ExceptionPending());
    EXPECT_EQ(ctx.position, 12);
    // Value conversions of the value layer go through ToPrimitive too.
    JS_Exception().pending = false;
    RValue n = Kind(KIND_UNDEFINED);
    EXPECT_EQ(Value_HookToNumber(&n, &ov), 2);
    JS_Exception().pending = false;
    CallBuiltin("@@try_unhook@@", &r, {});
}

}  // namespace

namespace {

std::vector<uint32_t> g_compiledKinds;
JXObjectBase* g_compiledSelf = nullptr;

// Records what the function was called with. Unlike the built-ins, compiled routines get an array
// of pointers to their arguments and also return the result pointer. The result is the argument
// count, which makes any padding visible to the caller.
RValue* CompiledBody(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
    g_compiledSelf = JS_AsObject(self);
    g_compiledKinds.clear();
    for (int i = 0; i < argc; ++i) g_compiledKinds.push_back(args[i]->Kind());
    Value_SetReal(result, argc);
    return result;
}

TEST_F(ScriptCoreTest, CompiledScriptFunctionRunsItsRoutineWithPaddedArguments) {
    CompiledScriptEntry entry{};
    entry.name = "zsl_Script_f";
    entry.script = CompiledBody;
    CScript script;
    script.compiledEntry = &entry;
    RValue fv = Kind(KIND_UNDEFINED);
    CScriptRef* fn = Value_SetNewScriptRef(&fv);
    fn->script = &script;  // a compiled build: no code record
    // The declared length drives the padding: one argument is filled up with undefined to three,
    // while five arguments are passed on as five, with none cut off.
    fn->AddInt("length", 3, 0);
    JXObjectBase* self = NewObject();
    RValue result = Kind(KIND_UNDEFINED);
    std::vector<RValue> one{Num(1)};
    EXPECT_EQ(JS_CallScriptFunction(self, &result, fn, 1, one.data()), 0);
    EXPECT_EQ(result.val, 3);
    EXPECT_EQ(g_compiledSelf, self);
    EXPECT_EQ(g_compiledKinds, (std::vector<uint32_t>{KIND_NUMBER, KIND_UNDEFINED, KIND_UNDEFINED}));
    std::vector<RValue> five(5, Num(2));
    JS_CallScriptFunction(self, &result, fn, 5, five.data());
    EXPECT_EQ(result.val, 5);
    // Construction yields the new object whatever the body returns.
    RValue made = Kind(KIND_UNDEFINED);
    // The body answers a number here as well, so getting an object back shows that its result is
    // ignored. The body's self must be that same new object.
    JS_ScriptFunction_Construct(&made, fn, nullptr, 0, nullptr);
    ASSERT_EQ(made.Kind(), KIND_OBJECT);
    EXPECT_EQ(g_compiledSelf, made.obj);
    // The script is a local of this test while the function object lives on until teardown, so the
    // link must be cut before the local goes away.
    fn->script = nullptr;
}

}  // namespace

namespace {

TEST_F(ScriptCoreTest, LiteralsArgumentsAndKeyedAccess) {
    RValue o = Kind(KIND_UNDEFINED);
    RValue name = Str("k");
    CallBuiltin("@@NewObject@@", &o, {name, Num(4)});
    ASSERT_EQ(o.Kind(), KIND_OBJECT);
    RValue got;
    JS_GetOwnProperty(o.obj, &got, "k");
    EXPECT_EQ(got.val, 4);
    EXPECT_EQ(got.flags, PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE);
    RValue out = Kind(KIND_UNDEFINED);
    EXPECT_TRUE(JS_GetPropertyByKey(&o, &name, &out));
    EXPECT_EQ(out.val, 4);
    RValue missing = Str("zz");
    EXPECT_FALSE(JS_GetPropertyByKey(&o, &missing, &out));
    // "@@NewProperty@@" takes the setter first and the getter second.
    RValue getter = Kind(KIND_UNDEFINED), acc = Kind(KIND_UNDEFINED);
    JS_NewBuiltinFunction(&getter, [](RValue* r, CInstance*, CInstance*, int, RValue*) { Value_SetReal(r, 8); }, 0,
                          nullptr);
    CallBuiltin("@@NewProperty@@", &acc, {Kind(KIND_UNDEFINED), getter});
    acc.flags = PROP_CONFIGURABLE;
    JS_DefineOwnProperty(o.obj, "acc", &acc, false);
    JS_GetProperty(o.obj, &got, "acc");
    EXPECT_EQ(got.val, 8);
    RValue desc = Kind(KIND_UNDEFINED);
    JS_FromPropertyDescriptor(&desc, &acc);
    // An accessor is described by get and set in place of value and writable; the two common
    // attributes still follow in the same order.
    EXPECT_EQ(Names(desc.obj, false), (std::vector<std::string>{"get", "set", "enumerable", "configurable"}));
    // Arguments: elements through the store, padded to the function's length, callee, delete by index.
    RValue fv = Kind(KIND_UNDEFINED), args = Kind(KIND_UNDEFINED);
    JS_NewBuiltinFunction(&fv, ErrorToString, 3, nullptr);
    std::vector<RValue> values{Num(10), Num(20)};
    // Two values are passed to a function of length 3. Element "2" therefore exists and reads
    // undefined, while "length" still reports the 2 that were passed.
    JS_NewArgumentsObject(&args, fv.obj, 2, values.data(), false);
    JS_GetProperty(args.obj, &got, "1");
    EXPECT_EQ(got.val, 20);
    JS_GetProperty(args.obj, &got, "2");
    EXPECT_EQ(got.Kind(), KIND_UNDEFINED);
    JS_GetProperty(args.obj, &got, "length");
    EXPECT_EQ(got.val, 2);
    JS_GetProperty(args.obj, &got, "callee");
    EXPECT_EQ(got.obj, fv.obj);
    RValue nine = Num(9);
    EXPECT_TRUE(JS_Put(args.obj, &nine, "0", false));
    JS_GetProperty(args.obj, &got, "0");
    EXPECT_EQ(got.val, 9);
    JS_DefaultDeleteProperty(args.obj, &out, "0", false);
    EXPECT_EQ(out.val, 1);
    JS_GetProperty(args.obj, &got, "0");
    EXPECT_EQ(got.Kind(), KIND_UNDEFINED);
    // An index outside the arguments answers false, whereas an ordinary object answers true when
    // asked to delete a name it does not have.
    JS_DefaultDeleteProperty(args.obj, &out, "7", false);
    EXPECT_EQ(out.val, 0);
    Value_Free(&name);
    Value_Free(&missing);
}

TEST_F(ScriptCoreTest, ValueLayerConvertsObjectsThroughToPrimitive) {
    JXScriptObject* o = NewObject();
    RValue valueOf = Kind(KIND_UNDEFINED), toString = Kind(KIND_UNDEFINED);
    // The two methods give different results on purpose, 6 and "six", so each conversion shows
    // which one it asked: valueOf for a number, toString for a string.
    JS_NewBuiltinFunction(&valueOf, [](RValue* r, CInstance*, CInstance*, int, RValue*) { Value_SetReal(r, 6); }, 0,
                          nullptr);
    JS_NewBuiltinFunction(&toString, [](RValue* r, CInstance*, CInstance*, int, RValue*) { Value_AssignString(r, "six"); },
                          0, nullptr);
    o->AddValue("valueOf", &valueOf, 6);
    o->AddValue("toString", &toString, 6);
    RValue ov = Obj(o), n, s = Kind(KIND_UNDEFINED);
    EXPECT_EQ(Value_HookToNumber(&n, &ov), 0);
    EXPECT_EQ(n.val, 6);
    EXPECT_EQ(F_JS_ToString(&s, &ov), 0);
    EXPECT_EQ(Text(s), "six");
    Value_Free(&s);
    EXPECT_TRUE(Value_HookIsCallable(&valueOf));
    // A "Date" with no hint asks toString first.
    o->SetClassName("Date");
    RValue prim = Kind(KIND_UNDEFINED);
    EXPECT_EQ(F_JS_ToPrimitive(&prim, &ov, JS_HINT_NONE), 0);
    EXPECT_EQ(Text(prim), "six");
    Value_Free(&prim);
}

}  // namespace

namespace {

TEST_F(ScriptCoreTest, ToObjectForms) {
    RValue out = Kind(KIND_UNDEFINED), undef = Kind(KIND_UNDEFINED), t = Kind(KIND_BOOL), i64 = Kind(KIND_INT64);
    t.val = 1;
    EXPECT_EQ(F_JS_ToObject(&out, &undef), 1);
    EXPECT_EQ(JS_RequireObject(&out, &undef), 1);
    ASSERT_EQ(F_JS_ToObject(&out, &t), 0);
    ASSERT_EQ(out.Kind(), KIND_OBJECT);
    EXPECT_STREQ(out.obj->ClassName(), "Boolean");
    RValue prim;
    JS_GetOwnProperty(out.obj, &prim, "[[PrimitiveValue]]");
    EXPECT_EQ(prim.Kind(), KIND_BOOL);
    // The Number wrapper comes from its set-up: int32 is boxed through it, int64 only by F_JS_ToObject.
    ScriptWrapperHooks hooks;
    // Stands in for the real Number wrapper. The input is a zero int64, so 99 can only have come
    // through this hook.
    hooks.makeNumber = [](RValue* o, const RValue*) { Value_SetReal(o, 99); };
    JS_SetWrapperHooks(&hooks);
    RValue boxed = Kind(KIND_UNDEFINED);
    EXPECT_EQ(F_JS_ToObject(&boxed, &i64), 0);
    EXPECT_EQ(boxed.val, 99);
    // Here the int64 takes the other entry point, which does not box that kind and reports a
    // runtime error, even though the hook is still set.
    EXPECT_EQ(ExpectRuntimeError([&] { JS_Object_ToObject(&boxed, nullptr, nullptr, 1, &i64); }),
              "Calling ToObject on an unhandled type 10");
    // The hooks object is a local, so it is withdrawn before the test ends and no later test can
    // run into it.
    JS_SetWrapperHooks(nullptr);
}

}  // namespace
