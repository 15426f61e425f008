// script_array_test.cpp - the Array object and its methods driven by name over the real object
// model: construction and length rules, element growth, the digit-name hooks, the quirks of the
// iteration, sort, text and slicing methods, callbacks that change the array under the method,
// and the equality and relational comparisons they rely on.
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
#include "scriptlib/script_array.h"
#include "scriptlib/script_equality.h"
#include "scriptlib/script_library.h"
#include "support/runtime_error_fixture.h"

namespace {

RValue Num(double d) { RValue v; v.flags = 0; v.kind = KIND_NUMBER; v.val = d; return v; }
[[maybe_unused]] RValue Kind(uint32_t k) { RValue v; v.v64 = 0; v.flags = 0; v.kind = k; return v; }
[[maybe_unused]] RValue Bool(bool b) { RValue v; v.flags = 0; v.kind = KIND_BOOL; v.val = b ? 1 : 0; return v; }
RValue Obj(JXObjectBase* o) { RValue v; v.flags = 0; v.kind = KIND_OBJECT; v.obj = o; return v; }

// Strings made by tests, released at tear-down.
std::vector<RValue> g_strings;
[[maybe_unused]] RValue Str(const char* s) {
    RValue v;
    Value_InitUndefined(&v);
    Value_AssignString(&v, s);
    g_strings.push_back(v);
    return v;
}

std::string Show(const RValue& v);

// An array's elements as text: "_" an absent element, "u" undefined, "n" null, strings quoted.
std::string ShowArray(JXObjectBase* arr) {
    JXObjectBase* store = JS_Array_Store(arr);
    std::string out = "[";
    for (int32_t i = 0; store && i < store->slotCount; ++i) {
        if (i) out += ",";
        out += Show(store->slots[i]);
    }
    return out + "]";
}

std::string Show(const RValue& v) {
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

// Callbacks as built-in function objects.
int g_calls = 0;
void SumTwo(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { ++g_calls; Value_SetReal(r, JXGR(a, 0) + JXGR(a, 1)); }
void Double(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { ++g_calls; Value_SetReal(r, JXGR(a, 0) * 2); }
void IsOdd(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Value_SetBool(r, static_cast<int64_t>(JXGR(a, 0)) % 2 != 0); }
void Less(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Value_SetReal(r, JXGR(a, 0) - JXGR(a, 1)); }
void Half(RValue* r, CInstance*, CInstance*, int32_t, RValue*) { Value_SetReal(r, 0.5); }
void Thrower(RValue*, CInstance*, CInstance*, int32_t, RValue*) { JS_ThrowTypeError("from callback"); }
// Empties the array given as the callback's third argument (or the sort's captured array).
JXObjectBase* g_victim = nullptr;
void Emptier(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    RValue zero = Num(0);
    JS_Put(g_victim, &zero, "length", false);
    Value_SetReal(r, JXGR(a, 0) < JXGR(a, 1) ? -1 : 1);
}

// A stand-in interpreter whose base frame has a try block: throws become pending exceptions.
TryHook g_catchAll{nullptr, 1, -1};
TryHook* g_tryRecord = &g_catchAll;
int g_context = 0;
const ScriptUnwinder kUnwinder = [] {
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

class ScriptArrayTest : public RuntimeErrorFixture {
protected:
    void SetUp() override {
        RuntimeErrorFixture::SetUp();
        GC_Init();
        ObjectModel_Init();
        Object_SetInstanceVariableCount(2);
        Code_Variable_Init(0, 0, 0);
        Variable_InstallObjectModel();
        // Ids 0 and 1 are the prototype and element-store members: keep script names off them.
        Code_Variable_SlotFor(nullptr, "[[FunctionPrototype]]");
        Code_Variable_SlotFor(nullptr, "[[Elements]]");
        ScriptCore_Init();
        JS_RegisterRuntimeBuiltins();
        Builtins_RegisterScriptArray();
        RValue tmp;
        Value_InitUndefined(&tmp);
        // Error objects of the throws this suite provokes need a prototype to hang on.
        JXObjectBase* errorProto = JS_NewOrdinaryObject(&tmp);
        JS_Prototypes().typeErrorPrototype = errorProto;
        JS_Prototypes().rangeErrorPrototype = errorProto;
        JS_Library_Setup();
        JS_SetUnwinder(&kUnwinder);
        g_calls = 0;
    }
    void TearDown() override {
        for (RValue& s : g_strings) Value_Free(&s);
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
        for (size_t i = 0; i < items.size(); ++i) JS_Array_SetElement(JS_Array_Store(a), static_cast<uint32_t>(i), &items[i]);
        return a;
    }
    // [1, absent, 3]
    JXObjectBase* WithHole() {
        JXObjectBase* a = Make({Num(1), Num(2), Num(3)});
        RValue out;
        Value_InitUndefined(&out);
        JS_DefaultDeleteProperty(a, &out, "1", true);
        Value_InitUnset(&JS_Array_Store(a)->slots[1]);
        return a;
    }
    JXObjectBase* Fn(JSNativeRoutine routine) {
        RValue v;
        Value_InitUndefined(&v);
        return JS_NewBuiltinFunction(&v, routine, 1, nullptr);
    }
    // Calls Array.prototype's method by name with self as this.
    RValue Call(JXObjectBase* self, const char* method, std::vector<RValue> args = {}) {
        RValue fn;
        Value_InitUnset(&fn);
        JS_GetProperty(self, &fn, method);
        EXPECT_EQ(fn.Kind(), static_cast<uint32_t>(KIND_OBJECT)) << method;
        RValue result;
        Value_InitUndefined(&result);
        JS_CallScriptFunction(self, &result, fn.obj, static_cast<int32_t>(args.size()), args.data());
        return result;
    }
    std::string Prop(JXObjectBase* o, const char* name) {
        RValue v;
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

TEST_F(ScriptArrayTest, ConstructorLengthRules) {
    struct Case { std::vector<RValue> args; std::string shown; std::string error; };
    const std::vector<Case> cases = {
        {{Num(5)}, "[_,_,_,_,_]", "<none>"},
        {{Num(5.5)}, "", "NoMessage"},
        {{Num(-1)}, "", "NoMessage"},
        {{Num(4294967296.0)}, "", "NoMessage"},
        {{Num(NAN)}, "", "NoMessage"},
        {{Str("x")}, "['x']", "<none>"},
        {{Num(1), Num(2), Num(3)}, "[1,2,3]", "<none>"},
        {{}, "[]", "<none>"},
        // A valid length the memory manager should not be asked for.
        {{Num(4294967295.0)}, "", "Invalid array length"},
    };
    for (const Case& c : cases) {
        RValue r;
        Value_InitUndefined(&r);
        std::vector<RValue> args = c.args;
        JS_Array_Construct(&r, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        EXPECT_EQ(PendingText(), c.error) << c.shown;
        if (c.error == "<none>") {
            EXPECT_EQ(Show(r), c.shown);
        }
    }
    JXObjectBase* a = Make({Num(1), Num(2), Num(3)});
    EXPECT_EQ(JS_Array_Store(a)->slots[2].flags, 6u);
    EXPECT_EQ(Prop(a, "length"), "3");
}

TEST_F(ScriptArrayTest, ElementGrowthAndLength) {
    RValue r;
    Value_InitUndefined(&r);
    JXObjectBase* store = JS_Array_Store(JS_NewArrayObject(&r, 5));
    EXPECT_EQ(store->slotCount, 0);
    RValue seven = Num(7);
    JS_Array_SetElement(store, 7, &seven);
    EXPECT_EQ(store->slotCapacity, 8);  // 5 * 3 / 2 = 7 is not above 7
    EXPECT_EQ(Show(r), "[u,u,u,u,u,u,u,7]");

    JXObjectBase* big = JS_Array_Store(JS_NewArrayObject(&r, 100));
    JS_Array_SetElement(big, 0, &seven);
    JS_Array_SetElement(big, 1, &seven);
    JS_Array_SetElement(big, 10, &seven);
    EXPECT_EQ(big->slotCapacity, 100);
    EXPECT_EQ(Show(r), "[7,7,u,u,u,u,u,u,u,u,7]");

    std::vector<RValue> five = {Num(1), Num(2), Num(3), Num(4), Num(5)};
    JS_Array_Construct(&r, nullptr, nullptr, 5, five.data());  // capacity 5
    JXObjectBase* a = r.obj;
    RValue len = Num(2);
    JS_Put(a, &len, "length", false);
    EXPECT_EQ(ShowArray(a), "[1,2]");
    EXPECT_EQ(JS_Array_Store(a)->slots[3].Kind(), static_cast<uint32_t>(KIND_UNSET));
    len = Num(4);  // within the capacity: the new positions stay absent
    JS_Put(a, &len, "length", false);
    EXPECT_EQ(ShowArray(a), "[1,2,_,_]");
    len = Num(10);  // beyond it: undefined
    JS_Put(a, &len, "length", false);
    EXPECT_EQ(ShowArray(a), "[1,2,_,_,_,u,u,u,u,u]");

    // An index past the limit reports a RangeError instead of allocating.
    EXPECT_FALSE(JS_Array_SetElement(store, JS_ARRAY_MAX_LENGTH, &seven));
    EXPECT_EQ(PendingText(), "Invalid array length");
    EXPECT_EQ(store->slotCapacity, 8);
}

TEST_F(ScriptArrayTest, DigitNamesAddressElements) {
    JXObjectBase* a = Make({Str("zero"), Str("one"), Str("two")});
    EXPECT_EQ(Prop(a, ""), "'zero'");
    EXPECT_EQ(Prop(a, "002"), "'two'");
    RValue v = Str("named");
    JS_Put(a, &v, "1a", false);
    EXPECT_EQ(Prop(a, "1a"), "'named'");
    EXPECT_EQ(ShowArray(a), "['zero','one','two']");
    v = Str("five");
    JS_Put(a, &v, "5", false);
    EXPECT_EQ(ShowArray(a), "['zero','one','two',u,u,'five']");
    EXPECT_EQ(JS_Array_DefineOwnProperty(a, "0", &v, false), 1);
    EXPECT_EQ(Prop(a, "0"), "'five'");

    RValue result;
    Value_InitUndefined(&result);
    RValue args[1] = {Obj(a)};
    JS_Array_isArray(&result, nullptr, nullptr, 1, args);
    EXPECT_EQ(Show(result), "true");
    args[0] = Obj(JS_Prototypes().arrayPrototype);
    JS_Array_isArray(&result, nullptr, nullptr, 1, args);
    EXPECT_EQ(Show(result), "false");
    JS_Array_isArray(&result, nullptr, nullptr, 0, args);
    EXPECT_EQ(Show(result), "false");

    RValue fn;
    Value_InitUnset(&fn);
    JS_GetProperty(JS_Prototypes().globalObject, &fn, "Array");
    ASSERT_EQ(fn.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(Prop(JS_Prototypes().arrayPrototype, "constructor"), "{object}");
}

TEST_F(ScriptArrayTest, NewArrayBuiltin) {
    int id = -1;
    ASSERT_TRUE(Code_Function_Find("@@NewArray@@", &id));
    RValue args[3] = {Num(1), Str("b"), Kind(KIND_NULL)};
    RValue r;
    Value_InitUndefined(&r);
    JS_NewArrayBuiltin(&r, nullptr, nullptr, 3, args);
    EXPECT_EQ(Show(r), "[1,'b',n]");
    EXPECT_EQ(JS_Array_Store(r.obj)->slotCapacity, 8);
    EXPECT_EQ(JS_Array_Store(r.obj)->slots[0].flags, 7u);
}

TEST_F(ScriptArrayTest, SortOrders) {
    struct Case { std::vector<RValue> items; JSNativeRoutine compare; std::string sorted; };
    const std::vector<Case> cases = {
        {{Num(3), Num(1), Num(2)}, nullptr, "[1,2,3]"},
        {{Num(10), Num(9), Num(1)}, nullptr, "[1,10,9]"},
        {{Kind(KIND_UNDEFINED), Num(2), Kind(KIND_UNDEFINED), Num(1)}, nullptr, "[1,2,u,u]"},
        {{Str("b"), Str("a"), Str("c")}, nullptr, "['a','b','c']"},
        {{Num(10), Num(9), Num(1), Num(100)}, Less, "[1,9,10,100]"},
        // 0.5 truncates to 0: equal, left in partition order.
        {{Num(2), Num(1)}, Half, "[2,1]"},
        {{}, nullptr, "[]"},
    };
    for (const Case& c : cases) {
        JXObjectBase* a = Make(c.items);
        std::vector<RValue> args;
        if (c.compare) args.push_back(Obj(Fn(c.compare)));
        RValue r = Call(a, "sort", args);
        EXPECT_EQ(Show(r), c.sorted);
    }
    // Many equal elements: the work stack, not the machine stack, holds the ranges.
    std::vector<RValue> same(3000, Num(7));
    JXObjectBase* a = Make(same);
    Call(a, "sort", {Obj(Fn(Less))});
    EXPECT_FALSE(JS_ExceptionPending());

    JXObjectBase* b = Make({Num(1), Num(2)});
    Call(b, "sort", {Num(3)});
    EXPECT_EQ(PendingText(), "Could not call comparison function from Array.prototype.sort");
    Call(b, "sort", {Obj(Fn(Thrower))});
    EXPECT_EQ(PendingText(), "from callback");
}

TEST_F(ScriptArrayTest, ComparatorThatEmptiesTheArray) {
    std::vector<RValue> items;
    for (int i = 0; i < 50; ++i) items.push_back(Str(std::to_string(50 - i).c_str()));
    JXObjectBase* a = Make(items);
    g_victim = a;
    Call(a, "sort", {Obj(Fn(Emptier))});
    // The snapshot kept every string alive; the sorted order went back into the array.
    JXObjectBase* store = JS_Array_Store(a);
    ASSERT_EQ(store->slotCount, 50);
    EXPECT_EQ(Show(store->slots[0]), "'1'");
    EXPECT_EQ(Show(store->slots[49]), "'50'");
}

TEST_F(ScriptArrayTest, IterationMethods) {
    JXObjectBase* sum = Fn(SumTwo);
    g_calls = 0;
    EXPECT_EQ(Show(Call(Make({Num(1), Num(2), Num(3)}), "reduce", {Obj(sum)})), "6");
    EXPECT_EQ(g_calls, 2);
    g_calls = 0;
    EXPECT_EQ(Show(Call(Make({Num(1), Num(2), Num(3)}), "reduce", {Obj(sum), Num(10)})), "16");
    EXPECT_EQ(g_calls, 3);
    EXPECT_EQ(Show(Call(Make({Num(1), Num(2)}), "reduceRight", {Obj(sum), Num(0.5)})), "3.5");
    EXPECT_EQ(Show(Call(Make({}), "reduce", {Obj(sum)})), "u");
    EXPECT_EQ(Show(Call(Make({}), "reduceRight", {Obj(sum)})), "u");

    EXPECT_EQ(Show(Call(Make({}), "every", {Obj(sum)})), "true");
    EXPECT_EQ(Show(Call(Make({}), "some", {Obj(sum)})), "false");
    EXPECT_EQ(Show(Call(Make({}), "map", {Obj(sum)})), "[]");
    EXPECT_EQ(Show(Call(Make({Num(1), Num(2), Num(3)}), "filter", {Obj(Fn(IsOdd))})), "[1,3]");
    EXPECT_EQ(Show(Call(Make({Num(1), Num(3)}), "every", {Obj(Fn(IsOdd))})), "true");
    EXPECT_EQ(Show(Call(Make({Num(2), Num(4)}), "some", {Obj(Fn(IsOdd))})), "false");
    g_calls = 0;
    EXPECT_EQ(Show(Call(WithHole(), "map", {Obj(Fn(Double))})), "[2,_,6]");
    EXPECT_EQ(g_calls, 2);

    for (const char* m : {"every", "some", "forEach", "map", "filter", "reduce", "reduceRight"}) {
        Call(Make({Num(1)}), m, {Num(1)});
        EXPECT_EQ(PendingText(), std::string("Could not call comparison function from Array.prototype.") + m);
        Call(Make({Num(1), Num(2)}), m, {Obj(Fn(Thrower))});
        EXPECT_EQ(PendingText(), "from callback");
    }
}

TEST_F(ScriptArrayTest, SearchMethods) {
    JXObjectBase* a = Make({Num(1), Str("1"), Bool(true), Num(1)});
    struct Case { const char* method; std::vector<RValue> args; const char* index; };
    const std::vector<Case> cases = {
        {"indexOf", {Num(1)}, "0"},          {"indexOf", {Str("1")}, "1"},
        {"indexOf", {Num(1), Num(1)}, "2"},  // true === 1 in this model
        {"indexOf", {Num(1), Num(-1)}, "-1"}, {"indexOf", {Num(5)}, "-1"},
        {"lastIndexOf", {Num(1)}, "3"},      {"lastIndexOf", {Str("1"), Num(0)}, "-1"},
        {"lastIndexOf", {Num(1), Num(99)}, "3"}, {"lastIndexOf", {Num(1), Num(-1)}, "-1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(Call(a, c.method, c.args)), c.index) << c.method;
}

TEST_F(ScriptArrayTest, TextAndShapeMethods) {
    EXPECT_EQ(Show(Call(WithHole(), "join")), "'1,3'");
    EXPECT_EQ(Show(Call(Make({Kind(KIND_NULL), Kind(KIND_UNDEFINED), Num(1)}), "join", {Str("-")})), "'--1'");
    EXPECT_EQ(Show(Call(Make({Num(1), Num(2)}), "toString")), "'1,2'");
    EXPECT_EQ(Show(Call(Make({Num(1)}), "concat", {Num(2), Obj(Make({Num(3)}))})), "[1,'2',3]");
    EXPECT_EQ(Show(Call(WithHole(), "concat")), "[1,3]");
    EXPECT_EQ(Show(Call(WithHole(), "reverse")), "[3,_,1]");

    JXObjectBase* a = Make({Str("x")});
    EXPECT_EQ(Show(Call(a, "push", {Num(2)})), "2");
    EXPECT_EQ(Show(Call(a, "push")), "2");
    EXPECT_EQ(Show(Call(a, "unshift", {Str("a"), Str("b")})), "4");
    EXPECT_EQ(ShowArray(a), "['a','b','x',2]");
    EXPECT_EQ(Show(Call(a, "unshift")), "4");
    EXPECT_EQ(Show(Call(a, "pop")), "2");
    EXPECT_EQ(Show(Call(a, "shift")), "'a'");
    EXPECT_EQ(ShowArray(a), "['b','x']");
    JXObjectBase* empty = Make({});
    EXPECT_EQ(Show(Call(empty, "pop")), "u");
    EXPECT_EQ(Show(Call(empty, "shift")), "u");
    EXPECT_EQ(Prop(empty, "length"), "0");

    struct Case { const char* method; std::vector<RValue> args; const char* result; const char* after; };
    const std::vector<Case> cases = {
        {"slice", {Num(-2)}, "[2,3]", "[1,2,3]"},
        {"slice", {Num(1), Num(-1)}, "[2]", "[1,2,3]"},
        {"slice", {}, "[1,2,3]", "[1,2,3]"},
        {"splice", {Num(1), Num(1), Str("a"), Str("b")}, "[2]", "[1,'a','b',3]"},
        {"splice", {Num(0), Num(2)}, "[1,2]", "[3]"},
        {"splice", {Num(-1), Num(5), Num(9)}, "[3]", "[1,2,9]"},
        {"splice", {}, "[]", "[1,2,3]"},
    };
    for (const Case& c : cases) {
        JXObjectBase* s = Make({Num(1), Num(2), Num(3)});
        EXPECT_EQ(Show(Call(s, c.method, c.args)), c.result) << c.method;
        EXPECT_EQ(ShowArray(s), c.after) << c.method;
    }
}

TEST_F(ScriptArrayTest, GenericMethodsOnPlainObjects) {
    RValue tmp;
    Value_InitUndefined(&tmp);
    JXObjectBase* o = JS_NewOrdinaryObject(&tmp);
    RValue v = Num(2);
    JS_Put(o, &v, "length", false);
    v = Str("p");
    JS_Put(o, &v, "0", false);
    v = Str("q");
    JS_Put(o, &v, "1", false);
    RValue join = Call(JS_Prototypes().arrayPrototype, "join");  // length 0 on the prototype
    EXPECT_EQ(Show(join), "''");
    RValue fn;
    Value_InitUnset(&fn);
    JS_GetProperty(JS_Prototypes().arrayPrototype, &fn, "join");
    RValue result;
    Value_InitUndefined(&result);
    RValue sep = Str("+");
    JS_CallScriptFunction(o, &result, fn.obj, 1, &sep);
    EXPECT_EQ(Show(result), "'p+q'");
}

TEST_F(ScriptArrayTest, EqualityAndComparison) {
    struct Case { RValue x, y; const char* loose; bool strict; };
    const std::vector<Case> cases = {
        {Kind(KIND_NULL), Kind(KIND_UNDEFINED), "1", false},
        {Kind(KIND_NULL), Num(0), "0", false},
        {Kind(KIND_UNDEFINED), Bool(false), "0", false},
        {Str("1"), Num(1), "1", false},
        {Bool(true), Num(1), "1", true},
        {Str("true"), Bool(true), "0", false},
        {Num(NAN), Num(NAN), "0", false},
        {Num(0), Num(-0.0), "1", true},
    };
    for (const Case& c : cases) {
        RValue r;
        Value_InitUndefined(&r);
        EXPECT_EQ(JS_AbstractEquality(&r, &c.x, &c.y), 0);
        EXPECT_EQ(Show(r), c.loose) << Show(c.x) << " == " << Show(c.y);
        EXPECT_EQ(JS_StrictEquality(&c.x, &c.y), c.strict) << Show(c.x) << " === " << Show(c.y);
    }
    RValue i5;
    Value_InitUndefined(&i5);
    Value_SetInt32(&i5, 5);
    RValue r5 = Num(5);
    EXPECT_TRUE(JS_StrictEquality(&i5, &r5));

    struct Rel { RValue x, y; const char* less; };
    const std::vector<Rel> rels = {
        {Num(2), Str("10"), "1"}, {Str("2"), Str("10"), "0"}, {Str("ab"), Str("abc"), "1"},
        {Str("abc"), Str("ab"), "0"}, {Str("ab"), Str("ab"), "0"}, {Num(1), Num(NAN), "u"},
        {Num(-INFINITY), Num(1), "1"},
    };
    for (const Rel& c : rels) {
        RValue r;
        Value_InitUndefined(&r);
        EXPECT_EQ(JS_AbstractRelational(&r, &c.x, &c.y, true), 0);
        EXPECT_EQ(Show(r), c.less) << Show(c.x) << " < " << Show(c.y);
    }
}

}  // namespace
