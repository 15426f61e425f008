// script_function_global_test.cpp - Function.prototype's call, apply, bind and toString with the
// this rule, and the global functions and the engine namespace object.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/code/constants.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/object/variable_map.h"
#include "runtime/script/property_iterator.h"
#include "scriptlib/library/script_global.h"
#include "scriptlib/script_library_fixture.h"

namespace {

using namespace scriptlib_test;

// Records the this object and the arguments of its last call.
JXObjectBase* g_seenThis = nullptr;
std::string g_seenArgs;
void Recorder(RValue* r, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    g_seenThis = JS_AsObject(self);
    g_seenArgs.clear();
    for (int32_t i = 0; i < argc; ++i) g_seenArgs += (i ? "," : "") + Show(args[i]);
    Value_SetReal(r, argc);
}

class ScriptFunctionGlobalTest : public ScriptLibraryTest {
protected:
    JXObjectBase* Recording(int32_t length) {
        RValue v;
        Value_InitUndefined(&v);
        return JS_NewBuiltinFunction(&v, Recorder, length, nullptr);
    }
    RValue Global(const char* fn, std::vector<RValue> args) { return Call(JS_Prototypes().globalObject, fn, std::move(args)); }
    // The global object's "JSON" member (null, and a failure, when it is not an object).
    static JXObjectBase* JsonObject() {
        RValue j;
        Value_InitUnset(&j);
        JS_GetProperty(JS_Prototypes().globalObject, &j, "JSON");
        EXPECT_EQ(j.Kind(), static_cast<uint32_t>(KIND_OBJECT));
        return j.Kind() == KIND_OBJECT ? j.obj : nullptr;
    }
};

TEST_F(ScriptFunctionGlobalTest, CallApplyAndTheThisRule) {
    JXObjectBase* f = Recording(3);
    JXScriptObject* o = Plain();
    JS_Prototypes().globalScope = o;  // stands for the scope object the loader makes
    Call(f, "call", {Kind(KIND_NULL), Num(1), Num(2)});
    EXPECT_EQ(g_seenThis, o);
    EXPECT_EQ(g_seenArgs, "1,2");
    Call(f, "call", {Bool(true)});
    ASSERT_NE(g_seenThis, nullptr);
    EXPECT_STREQ(g_seenThis->ClassName(), "Boolean");
    EXPECT_EQ(g_seenArgs, "");
    Call(f, "call");
    EXPECT_EQ(g_seenThis, o);

    JXObjectBase* target = Plain();
    for (RValue none : {Kind(KIND_UNDEFINED), Kind(KIND_NULL)}) {
        g_seenArgs = "x";
        Call(f, "apply", {Obj(target), none});
        EXPECT_EQ(g_seenThis, target);
        EXPECT_EQ(g_seenArgs, "");
    }
    Call(f, "apply", {Obj(target), Num(3)});
    EXPECT_EQ(PendingText(), "Second argument to Function.prototype.apply is not an object");
    // A list of length 2 with only element 0: the missing one arrives absent.
    JXObjectBase* list = Plain();
    RValue v = Num(2);
    JS_Put(list, &v, "length", false);
    v = Str("a");
    JS_Put(list, &v, "0", false);
    Call(f, "apply", {Obj(target), Obj(list)});
    EXPECT_EQ(g_seenArgs, "'a',_");
    RValue fn;
    Value_InitUnset(&fn);
    JS_GetProperty(f, &fn, "apply");
    RValue r;
    Value_InitUndefined(&r);
    JS_CallScriptFunction(target, &r, fn.obj, 0, nullptr);
    EXPECT_EQ(PendingText(), "Using Function.prototype.apply on a non-callable object");
}

TEST_F(ScriptFunctionGlobalTest, BindAndToString) {
    struct Case { int32_t length; std::vector<RValue> args; const char* boundLength; };
    const std::vector<Case> cases = {
        {3, {Kind(KIND_NULL), Num(1)}, "2"},
        {0, {Kind(KIND_NULL), Num(1)}, "0"},
        {2, {Kind(KIND_NULL)}, "2"},
        {2, {}, "2"},
    };
    for (const Case& c : cases) {
        RValue b = Call(Recording(c.length), "bind", c.args);
        ASSERT_EQ(b.Kind(), static_cast<uint32_t>(KIND_OBJECT));
        EXPECT_EQ(Prop(b.obj, "length"), c.boundLength);
    }
    JXObjectBase* target = Plain();
    RValue b = Call(Recording(1), "bind", {Obj(target), Num(5)});
    EXPECT_EQ(Prop(b.obj, "[[BoundArgs]]"), "[5]");
    RValue r;
    Value_InitUndefined(&r);
    JS_CallScriptFunction(nullptr, &r, b.obj, 0, nullptr);
    EXPECT_EQ(g_seenThis, target);
    Prop(b.obj, "caller");
    EXPECT_EQ(PendingText(), "NoMessage");
    Prop(b.obj, "arguments");
    EXPECT_EQ(PendingText(), "NoMessage");

    const std::string text = Show(Call(Recording(0), "toString"));
    EXPECT_EQ(text.rfind("'function ", 0), 0u) << text;
    EXPECT_NE(text.find("() {}"), std::string::npos) << text;
    Call(JS_Prototypes().functionPrototype, "toString");
    EXPECT_EQ(PendingText(), "NoMessage");
    EXPECT_STREQ(JS_Prototypes().functionPrototype->ClassName(), "[[Function]]");
}

TEST_F(ScriptFunctionGlobalTest, ParseAndNumberTests) {
    struct Case { const char* fn; std::vector<RValue> args; const char* shown; };
    const std::vector<Case> cases = {
        {"parseInt", {Str("  -12px")}, "-12"},
        {"parseInt", {Str("0x1F")}, "31"},
        {"parseInt", {Str("1F"), Num(16)}, "31"},
        {"parseInt", {Str("0x1F"), Num(16)}, "31"},
        {"parseInt", {Str("0x1F"), Num(10)}, "0"},
        {"parseInt", {Str("z"), Num(36)}, "35"},
        {"parseInt", {Str("10"), Num(1)}, "NaN"},
        {"parseInt", {Str("10"), Num(37)}, "NaN"},
        {"parseInt", {Str("")}, "NaN"},
        {"parseInt", {Str("2147483648")}, "-2147483648"},
        {"parseInt", {Str("\v7")}, "NaN"},
        {"parseInt", {}, "NaN"},
        {"parseFloat", {Str("  3.5abc")}, "3.5"},
        {"parseFloat", {Str("abc")}, "NaN"},
        {"parseFloat", {Str("1e999")}, "NaN"},
        {"parseFloat", {Str("0x10")}, "16"},
        {"isNaN", {Str("abc")}, "true"},
        {"isFinite", {Str("abc")}, "false"},
        {"isFinite", {Str("1e308")}, "true"},
        {"isFinite", {Str("1e309")}, "false"},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(Global(c.fn, c.args)), c.shown) << c.fn << " " << (c.args.empty() ? "" : Show(c.args[0]));
    Global("encodeURI", {Str("x")});
    EXPECT_EQ(PendingText(), "unimplemented function");
}

TEST_F(ScriptFunctionGlobalTest, GlobalObjectAndNamespace) {
    JXObjectBase* global = JS_Prototypes().globalObject;
    EXPECT_EQ(Prop(global, "NaN"), "NaN");
    RValue inf;
    Value_InitUnset(&inf);
    JS_GetProperty(global, &inf, "Infinity");
    EXPECT_TRUE(inf.Kind() == KIND_NUMBER && std::isinf(inf.val) && inf.val > 0);
    EXPECT_EQ(Prop(global, "undefined"), "u");
    RValue g;
    Value_InitUnset(&g);
    JS_GetProperty(global, &g, "global");
    EXPECT_EQ(g.obj, global);
    JXObjectBase* ns = JS_EngineNamespace();
    ASSERT_NE(ns, nullptr);
    EXPECT_EQ(global->OuterScope(), ns);
    // Every built-in registered before the set-up is an enumerable function object.
    ASSERT_GT(Code_Function_Count(), 0);
    for (int i = 0; i < Code_Function_Count(); ++i) {
        RFunction* rec = nullptr;
        TRoutine routine = nullptr;
        int argc = 0;
        Code_Function_Get(i, &rec, &routine, &argc);
        RValue fn;
        Value_InitUnset(&fn);
        JS_GetOwnProperty(ns, &fn, rec->Name());
        ASSERT_EQ(fn.Kind(), static_cast<uint32_t>(KIND_OBJECT)) << rec->Name();
        EXPECT_TRUE(JS_IsFunctionObject(fn.obj)) << rec->Name();
        EXPECT_TRUE(fn.flags & PROP_ENUMERABLE) << rec->Name();
        EXPECT_EQ(static_cast<CScriptRef*>(fn.obj)->nativeRoutine, routine) << rec->Name();
        // "length" is the registered argument count, read-only, hidden and permanent.
        RValue length;
        Value_InitUnset(&length);
        JS_GetOwnProperty(fn.obj, &length, "length");
        ASSERT_EQ(length.Kind(), static_cast<uint32_t>(KIND_NUMBER)) << rec->Name();
        EXPECT_EQ(length.val, argc) << rec->Name();
        EXPECT_EQ(length.flags, 0u) << rec->Name();
    }
    EXPECT_TRUE(JS_IsGlobalBuiltinVariableName("view_camera"));
    EXPECT_TRUE(JS_IsGlobalBuiltinVariableName("argument15"));
    EXPECT_FALSE(JS_IsGlobalBuiltinVariableName("Room"));
}

// The namespace holds the members (numbers, values and attributes) that adding each built-in
// function, constant and variable by name in table order gives, in a map of the size that build
// reaches: the namespace is made in bulk, so it must end as the member-by-member build would.
// (Walks order members by number, so these say what a script can see.)
TEST_F(ScriptFunctionGlobalTest, NamespaceHoldsWhatAMemberByMemberBuildHolds) {
    // As many built-ins as a game runner registers (one listed twice), and the namespace made again.
    for (int i = 0; i < 3000; ++i) Code_Function_Add(("extra_builtin_" + std::to_string(i)).c_str(), Recorder, i % 4, 0);
    Code_Function_Add("extra_builtin_7", Recorder, 2, 0);
    JS_Global_Setup();
    JXObjectBase* ns = JS_EngineNamespace();
    ASSERT_NE(ns, nullptr);
    std::vector<const char*> names;
    for (int i = 0; i < Code_Function_Count(); ++i) {
        RFunction* rec = nullptr;
        TRoutine routine = nullptr;
        int argc = 0;
        Code_Function_Get(i, &rec, &routine, &argc);
        if (rec) names.push_back(rec->Name());
    }
    for (int32_t i = 0; i < Code_Constant_Count(); ++i)
        if (const char* name = Code_Constant_NameAt(i); name && std::strcmp(name, "global") != 0) names.push_back(name);
    for (int32_t i = 0; i < Variable_BuiltIn_Count(); ++i)
        if (const char* name = Variable_BuiltIn_GetName(i); JS_IsGlobalBuiltinVariableName(name)) names.push_back(name);
    ASSERT_GT(names.size(), 1000u) << "enough members for the map to grow many times";
    JXObjectBase* mirror = Plain();
    for (const char* name : names) {
        RValue member;
        Value_InitUnset(&member);
        JS_GetOwnProperty(ns, &member, name);
        ASSERT_NE(member.Kind(), static_cast<uint32_t>(KIND_UNSET)) << name;
        mirror->AddValue(name, &member, member.flags);
    }
    ASSERT_NE(ns->variableMap, nullptr);
    EXPECT_EQ(ns->variableMap->Capacity(), mirror->variableMap->Capacity());
    ASSERT_EQ(ns->variableMap->Count(), mirror->variableMap->Count());
    int32_t cursor = 0, key = 0;
    while (const RValue* m = mirror->variableMap->Next(&cursor, &key)) {
        const RValue* v = ns->variableMap->FindEntry(key);
        ASSERT_NE(v, nullptr) << key;
        EXPECT_EQ(v->kind, m->kind) << key;
        EXPECT_EQ(v->flags, m->flags) << key;
        if (v->Kind() == KIND_OBJECT || v->Kind() == KIND_ACCESSOR) EXPECT_EQ(v->obj, m->obj) << key;
        else EXPECT_EQ(Show(*v), Show(*m)) << key;
    }
}

bool ReadScore(CInstance*, int32_t, RValue* v) {
    Value_SetReal(v, 7);
    return true;
}
bool WriteScore(CInstance*, int32_t, RValue*) { return true; }

// The members of an accessor function ("[[Call_Cpp_Builtin]]", "length") in walk order.
std::string AccessorFunctionMembers(JXObjectBase* acc, int32_t half) {
    RValue* fn = acc->FindVariableSlot(half);
    if (!fn) return "none";
    if (fn->Kind() != KIND_ACCESSOR || !fn->obj || !fn->obj->variableMap) return "not a function";
    std::string text;
    int32_t cursor = 0, key = 0;
    while (const RValue* m = fn->obj->variableMap->Next(&cursor, &key))
        text += std::to_string(key) + ":" + std::to_string(m->kind) + "/" + std::to_string(m->flags) + "=" +
                (m->Kind() == KIND_PTR ? std::to_string(reinterpret_cast<uintptr_t>(m->ptr)) : Show(*m)) + " ";
    return text;
}

// The engine variables' accessor functions, made with their member numbers resolved once for
// all of them, hold what a pair made by name holds (a getter alone too), and the variables read
// through them.
TEST_F(ScriptFunctionGlobalTest, NamespaceVariablesHoldWhatAPairMadeByNameHolds) {
    Variable_BuiltIn_Add("score", ReadScore, WriteScore);
    Variable_BuiltIn_Add("fps", ReadScore, nullptr);
    JS_Global_Setup();
    JXObjectBase* ns = JS_EngineNamespace();
    ASSERT_NE(ns, nullptr);
    for (const char* name : {"score", "fps"}) {
        RValue* member = ns->FindVariable(name);
        ASSERT_NE(member, nullptr) << name;
        ASSERT_EQ(member->Kind(), static_cast<uint32_t>(KIND_OBJECT)) << name;
        EXPECT_EQ(member->flags, static_cast<uint32_t>(PROP_ENUMERABLE)) << name;
        const bool writable = std::strcmp(name, "score") == 0;
        JXObjectBase* byName = JS_NewCppAccessorPair(ReadScore, writable ? WriteScore : nullptr);
        for (int32_t half : {JS_ACCESSOR_GETTER, JS_ACCESSOR_SETTER})
            EXPECT_EQ(AccessorFunctionMembers(member->obj, half), AccessorFunctionMembers(byName, half)) << name << " " << half;
        EXPECT_EQ(Prop(ns, name), "7") << name;
    }
}

// Every own and inherited name the walk gives, with the value read by name.
std::string Walk(JXObjectBase* o) {
    std::string text;
    CPropertyIterator it(o, false);
    RValue name;
    Value_InitUndefined(&name);
    while (it.Next(&name)) {
        const char* n = Value_StringTextOrNull(&name);
        RValue v;
        Value_InitUnset(&v);
        JS_GetProperty(o, &v, n ? n : "");
        text += std::string(n ? n : "?") + "=" + Show(v) + " ";
        Value_Free(&name);
        Value_InitUndefined(&name);
    }
    return text;
}

// A built-in function made in bulk is born without a member map, its "length" put in one when
// anything first looks into its members: whatever a script does first, it sees what it sees of a
// function made with its map at once.
TEST_F(ScriptFunctionGlobalTest, BuiltinBornWithoutMembersShowsWhatOneBornWithThemShows) {
    JXObjectBase* json = JsonObject();
    ASSERT_NE(json, nullptr);
    using Step = std::function<std::string(JXObjectBase*)>;
    const std::vector<std::pair<const char*, Step>> steps = {
        {"walk", [](JXObjectBase* f) { return Walk(f); }},
        {"length", [this](JXObjectBase* f) { return Prop(f, "length"); }},
        {"own length", [](JXObjectBase* f) {
             RValue v;
             Value_InitUnset(&v);
             JS_GetOwnProperty(f, &v, "length");
             return Show(v) + " flags " + std::to_string(v.flags) + (f->HasVariable("length") ? " held" : " absent");
         }},
        {"write length", [this](JXObjectBase* f) {
             RValue v = Num(9);
             JS_Put(f, &v, "length", false);
             v = Num(10);
             JS_Put(f, &v, "length", true);
             return Prop(f, "length") + " " + PendingText();
         }},
        {"write member", [](JXObjectBase* f) {
             RValue v = Str("x");
             JS_Put(f, &v, "extra", true);
             return Walk(f);
         }},
        {"delete", [this](JXObjectBase* f) {
             RValue out;
             Value_InitUndefined(&out);
             JS_DefaultDeleteProperty(f, &out, "length", false);
             std::string t = Show(out);
             JS_DefaultDeleteProperty(f, &out, "extra", false);
             return t + " " + Show(out) + " " + Prop(f, "length") + " " + PendingText();
         }},
        {"json", [this, json](JXObjectBase* f) {
             JXObjectBase* holder = Plain();
             RValue v = Obj(f);
             JS_Put(holder, &v, "f", false);
             v = Num(1);
             JS_Put(holder, &v, "n", false);
             return Show(Call(json, "stringify", {Obj(f)})) + " " + Show(Call(json, "stringify", {Obj(holder)}));
         }},
        {"bind and call", [this](JXObjectBase* f) {
             JXObjectBase* target = Plain();
             const RValue bound = Call(f, "bind", {Obj(target), Num(1)});
             if (bound.Kind() != KIND_OBJECT) return std::string("no bound function");
             Call(bound.obj, "call", {Num(0), Num(2)});
             const std::string seen = g_seenArgs + (g_seenThis == target ? " on target" : " elsewhere");
             return Prop(bound.obj, "length") + " " + seen + " " + Prop(f, "length");
         }},
    };
    const int32_t lengthId = Object_Services().slotFor(JS_EngineNamespace(), "length");
    ASSERT_GE(lengthId, 0);
    // Each step first (what the map is made by), then all of them in order.
    for (size_t first = 0; first < steps.size(); ++first) {
        RValue made;
        Value_InitUndefined(&made);
        CScriptRef* born = JS_NewBuiltinFunctionWithLengthId(&made, Recorder, 3, nullptr, lengthId);
        ASSERT_NE(born, nullptr);
        EXPECT_EQ(born->variableMap, nullptr) << "no member map at birth";
        JXObjectBase* eager = Recording(3);
        ASSERT_NE(eager->variableMap, nullptr);
        std::vector<size_t> order = {first};
        for (size_t i = 0; i < steps.size(); ++i) order.push_back(i);
        for (size_t i : order) {
            const std::string seen = steps[i].second(born), expected = steps[i].second(eager);
            EXPECT_EQ(seen, expected) << steps[i].first << " (first step " << steps[first].first << ")";
        }
    }
    // What both show: the length, in a walk of every name too, permanent and read-only.
    JXObjectBase* eager = Recording(3);
    EXPECT_EQ(steps[2].second(eager), "3 flags 0 held");
    EXPECT_EQ(steps[3].second(eager).substr(0, 2), "3 ");
    EXPECT_NE(Walk(eager).find("length=3 "), std::string::npos) << Walk(eager);
}


// Every member of a namespace by number: kind, attributes and what it holds (a function's routine
// and length, an accessor pair's getter, a value as text).
std::string NamespaceMembers(JXObjectBase* ns) {
    if (!ns->variableMap) return "no members";
    std::vector<int32_t> keys;
    int32_t cursor = 0, key = 0;
    while (ns->variableMap->Next(&cursor, &key)) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    std::string text;
    for (int32_t k : keys) {
        const RValue* v = ns->variableMap->FindEntry(k);
        text += std::to_string(k) + ":" + std::to_string(v->kind) + "/" + std::to_string(v->flags) + "=";
        if (v->Kind() == KIND_OBJECT && JS_IsFunctionObject(v->obj)) {
            auto* fn = static_cast<CScriptRef*>(v->obj);
            RValue length;
            Value_InitUnset(&length);
            JS_GetOwnProperty(fn, &length, "length");
            text += "fn " + std::to_string(reinterpret_cast<uintptr_t>(fn->nativeRoutine)) + " " + Show(length);
        } else if (v->Kind() == KIND_OBJECT && v->obj && v->obj->objectKind == OBJECT_KIND_ACCESSOR) {
            text += "accessor";
        } else {
            text += Show(*v);
        }
        text += " ";
    }
    return text;
}

// The namespace's members are made when something first looks into it. Whatever looks first (a
// function value taken from it, a constant, an engine variable through its accessor, a walk, a
// read by member number as the global scope chain reads, a write, JSON), it and everything after
// see what a namespace built whole at its set-up shows.
TEST_F(ScriptFunctionGlobalTest, NamespaceMadeOnFirstLookShowsWhatOneBuiltWholeShows) {
    Code_Function_Add("nslazy_fn", Recorder, 2, 0);
    Code_Constant_AddReal("nslazy_constant", 42);
    Variable_BuiltIn_Add("score", ReadScore, WriteScore);
    JXObjectBase* json = JsonObject();
    ASSERT_NE(json, nullptr);
    using Step = std::function<std::string(JXObjectBase*)>;
    const std::vector<std::pair<const char*, Step>> steps = {
        {"function value", [this](JXObjectBase* ns) {
             RValue fn;
             Value_InitUnset(&fn);
             JS_GetProperty(ns, &fn, "nslazy_fn");
             if (fn.Kind() != KIND_OBJECT || !JS_IsFunctionObject(fn.obj)) return std::string("no function");
             const RValue r = Call(ns, "nslazy_fn", {Num(4), Num(5)});
             return Prop(fn.obj, "length") + " " + Show(r) + " " + g_seenArgs;
         }},
        {"constant", [this](JXObjectBase* ns) { return Prop(ns, "nslazy_constant"); }},
        {"engine variable", [this](JXObjectBase* ns) { return Prop(ns, "score"); }},
        {"walk", [](JXObjectBase* ns) { return Walk(ns); }},
        {"member by number", [](JXObjectBase* ns) {
             const RValue* v = ns->GetVariableSlot(Code_Variable_Find(ns, "nslazy_constant"));
             return v ? Show(*v) + "/" + std::to_string(v->flags) : std::string("none");
         }},
        {"has", [](JXObjectBase* ns) { return std::string(ns->HasVariable("nslazy_fn") ? "held" : "absent"); }},
        {"write", [this](JXObjectBase* ns) {
             RValue v = Num(5);
             JS_Put(ns, &v, "nslazy_constant", false);
             v = Num(6);
             JS_Put(ns, &v, "nslazy_new_member", false);
             return Prop(ns, "nslazy_constant") + " " + Prop(ns, "nslazy_new_member");
         }},
        {"json", [this, json](JXObjectBase* ns) { return Show(Call(json, "stringify", {Obj(ns)})); }},
    };
    for (const auto& [label, step] : steps) {
        JS_Global_Setup();
        JXObjectBase* lazy = JS_EngineNamespace();
        ASSERT_NE(lazy, nullptr);
        ASSERT_EQ(lazy->variableMap, nullptr) << "members made before anything looked";
        std::string seen = step(lazy);
        seen += " | " + NamespaceMembers(lazy);
        // The same set-up with the names resolved through another entry of the member-name
        // service: the namespace is then built whole, member by member.
        const ObjectServices saved = Object_Services();
        ObjectServices byName = saved;
        byName.slotFor = [](JXObjectBase* o, const char* name) { return Code_Variable_SlotFor(o, name); };
        Object_SetServices(&byName);
        JS_Global_Setup();
        Object_SetServices(&saved);
        JXObjectBase* whole = JS_EngineNamespace();
        ASSERT_NE(whole->variableMap, nullptr);
        std::string expected = step(whole);
        expected += " | " + NamespaceMembers(whole);
        EXPECT_EQ(seen, expected) << label;
        EXPECT_EQ(PendingText(), "<none>") << label;
    }
}

// The namespace's names take their member numbers at the set-up, in the order of a whole build
// (functions, constants, then the engine variables), after the names the game had; a name the
// game adds before or after the members are made gets the number it got before.
TEST_F(ScriptFunctionGlobalTest, NamespaceNamesNumberedAtTheSetUpInBuildOrder) {
    const int32_t gameName = Code_Variable_SlotFor(Plain(), "nsnum_known_to_the_game");
    std::vector<std::string> fresh;  // the namespace's new names in the order they are numbered
    for (int i = 0; i < 40; ++i) {
        fresh.push_back("nsnum_fn_" + std::to_string(i));
        Code_Function_Add(fresh.back().c_str(), Recorder, i % 3, 0);
    }
    Code_Function_Add("nsnum_fn_3", Recorder, 1, 0);               // listed twice
    Code_Function_Add("nsnum_known_to_the_game", Recorder, 1, 0);  // keeps the game's number
    Code_Constant_AddReal("nsnum_constant", 1);
    fresh.push_back("nsnum_constant");
    Code_Constant_AddReal("nsnum_fn_5", 2);  // a constant named as a function
    const bool livesNew = Code_Variable_Find(Plain(), "lives") < 0;
    Variable_BuiltIn_Add("lives", ReadScore, WriteScore);
    if (livesNew) fresh.push_back("lives");
    const int32_t first = Code_Variable_InstanceCount();
    JS_Global_Setup();
    JXObjectBase* ns = JS_EngineNamespace();
    const int32_t added = Code_Variable_SlotFor(Plain(), "nsnum_added_by_the_game");
    EXPECT_EQ(added, first + static_cast<int32_t>(fresh.size()));
    const auto numbers = [&] {
        std::string text;
        for (const std::string& name : fresh) text += name + "=" + std::to_string(Code_Variable_Find(ns, name.c_str())) + " ";
        return text;
    };
    std::string expected;
    for (size_t i = 0; i < fresh.size(); ++i) expected += fresh[i] + "=" + std::to_string(first + static_cast<int32_t>(i)) + " ";
    EXPECT_EQ(numbers(), expected);
    EXPECT_EQ(Code_Variable_Find(ns, "nsnum_known_to_the_game"), gameName);
    // Making the members adds no name and moves none; they sit at those numbers. A built-in
    // registered after the set-up is none of them.
    Code_Function_Add("nsnum_registered_later", Recorder, 0, 0);
    EXPECT_EQ(Prop(ns, "nsnum_fn_5"), "2");
    EXPECT_EQ(Code_Variable_Find(ns, "nsnum_registered_later"), -1);
    EXPECT_EQ(numbers(), expected);
    EXPECT_EQ(Code_Variable_InstanceCount(), added + 1);
    EXPECT_EQ(Code_Variable_SlotFor(Plain(), "nsnum_added_later"), added + 1);
    for (const std::string& name : fresh) EXPECT_NE(ns->variableMap->FindEntry(Code_Variable_Find(ns, name.c_str())), nullptr) << name;
    EXPECT_NE(ns->variableMap->FindEntry(gameName), nullptr);
}

}  // namespace
