// Variable access by id: built-ins and slots of one instance, the global object and its scope chain,
// targets, and the globals' part of a saved game. Objects are small test objects behind the access seam.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "runtime/support/error.h"
#include "runtime/code/function_registry.h"
#include "runtime/instance/save_buffer.h"
#include "runtime/value/value.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables.h"

namespace {

// Reads, writes, deletes and saves variables by id, where 100000 and up stand for slots (100002 is
// slot 2) and the built-in "x" has id 0. The code under test reaches the test objects through two
// function tables, kAccess for slots, scopes and accessors and kWorld for picking instances. SetUp
// installs both together with the global object, and TearDown takes them out again because all of
// this is process-wide state. A fatal error ends in the exit hook, which throws Exited, so a test
// can catch it and then check the exit code and the reported text.
struct Exited {
    int code;
};

// A test object: a slot array (empty means no variables), an outer scope, an accessor marker.
struct TestObject {
    // Keeps the size given at construction: kAccess hands out pointers into this vector, and
    // resizing would leave them dangling.
    std::vector<RValue> slots;
    // The next object to ask when this one does not hold a variable; null ends the chain.
    TestObject* outer = nullptr;
    std::string objectName = "obj_test";
    // When false, kWorld passes the object over, whether it is asked for by object index or
    // through -3.
    bool live = true;
    int32_t objectIndex = 0;
    // Slots start unset, not undefined, because unset marks a slot nobody has written: such a slot
    // gets default flags on its first write and is skipped by the scope chain.
    explicit TestObject(size_t n = 0) : slots(n) {
        for (RValue& v : slots) Value_InitUnset(&v);
    }
    // Releases what the slots still hold, such as strings. The tests pass objects by address, so
    // each slot is released by one owner.
    ~TestObject() {
        for (RValue& v : slots) Value_Free(&v);
    }
};

// These casts only make a round trip: a pointer given out as JXObjectBase or CInstance becomes a
// TestObject again before its fields are read here. Code that read the real type's fields directly
// would find the wrong layout.
JXObjectBase* AsBase(TestObject* o) { return reinterpret_cast<JXObjectBase*>(o); }
TestObject* AsTest(JXObjectBase* o) { return reinterpret_cast<TestObject*>(o); }
CInstance* AsInstance(TestObject* o) { return reinterpret_cast<CInstance*>(o); }

// Accessor pairs are values of kind pointer whose payload is this marker; the getter yields 42.
int g_accessorMarker;
// The values passed to the accessor setter, in call order; SetUp empties it.
std::vector<double> g_setterCalls;

void Routine(RValue*, CInstance*, CInstance*, int, RValue*) {}
// Answers 7 whatever the instance or index, so a 7 read back came from the getter and not from a
// slot.
bool GetX(CInstance*, int32_t, RValue* out) {
    Value_SetReal(out, 7);
    return true;
}

// Borrowed pointers to objects local to a test. SetUp empties the list so that no test walks
// objects of an earlier one.
std::vector<TestObject*> g_room;  // instances of the test world, in room order

// SetUp registers the address of this table, so it has to live as long as the tests do; the lambda
// fills it once at start-up.
const VariableObjectAccess kAccess = [] {
    VariableObjectAccess a;
    a.slotCount = [](JXObjectBase* o) { return static_cast<int32_t>(AsTest(o)->slots.size()); };
    // Null tells the caller that the object has no such slot. Only the upper end is compared, so s
    // must not be negative.
    a.slot = [](JXObjectBase* o, int32_t s) {
        auto& slots = AsTest(o)->slots;
        return s < static_cast<int32_t>(slots.size()) ? &slots[s] : nullptr;
    };
    a.outerScope = [](JXObjectBase* o) { return AsBase(AsTest(o)->outer); };
    // Instance and object are the same TestObject here, so a cast is enough.
    a.instanceObject = [](CInstance* i) { return reinterpret_cast<JXObjectBase*>(i); };
    // False means the slot holds a plain value, which the caller then reads itself; true means out
    // already has the getter's result.
    a.accessorGet = [](JXObjectBase*, const RValue* slot, RValue* out) {
        if (slot->Kind() != KIND_PTR || slot->ptr != &g_accessorMarker) return false;
        Value_SetReal(out, 42);
        return true;
    };
    // Works like accessorGet: false leaves the write to the caller, true means the setter has
    // taken the value and the slot stays as it was.
    a.accessorSet = [](JXObjectBase*, const RValue* slot, RValue* value) {
        if (slot->Kind() != KIND_PTR || slot->ptr != &g_accessorMarker) return false;
        g_setterCalls.push_back(value->val);
        return true;
    };
    // The method value is just the routine's address, so a test can compare it with &Routine.
    a.makeBuiltinMethod = [](RValue* out, TRoutine routine) { Value_SetPointer(out, reinterpret_cast<void*>(routine)); };
    return a;
}();

const VariableWorldAccess kWorld = [] {
    VariableWorldAccess w;
    // Target -3 matches every live object, 100000 and above match nothing, and other targets match
    // live objects with that index. A visitor ends the walk by returning false, which lets a read
    // stop at the first instance while a write goes on to the rest.
    w.select = [](int32_t target, VariableSelect, VariableVisitFn visit, void* ctx) {
        for (TestObject* o : g_room) {
            const bool match = target == -3 ? o->live : target >= 100000 ? false : (o->live && o->objectIndex == target);
            if (match && !visit(AsInstance(o), ctx)) return;
        }
    };
    // Index 3 alone has a name; null for the others is what makes the report for target 8 say
    // '(null)'.
    w.objectName = [](int32_t index) -> const char* { return index == 3 ? "obj_three" : nullptr; };
    w.instanceObjectName = [](CInstance* i) { return reinterpret_cast<TestObject*>(i)->objectName.c_str(); };
    return w;
}();

// A first-in, first-out buffer in memory. Integers and values sit in separate queues, so it keeps
// the order within each kind but not between them.
class VariablesSaveBuffer : public ISaveBuffer {
public:
    std::deque<int32_t> ints;
    std::deque<RValue> values;
    ~VariablesSaveBuffer() override {
        for (RValue& v : values) Value_Free(&v);
    }
    void WriteS32(int32_t v) override { ints.push_back(v); }
    void WriteU32(uint32_t v) override { ints.push_back(static_cast<int32_t>(v)); }
    void WriteF32(float) override {}
    void WriteString(const char*) override {}
    void WriteValue(const RValue* v) override {
        RValue copy;
        // The queue needs a value of its own: the round-trip test frees the saved string's slot
        // before loading it back.
        Value_CopyConstruct(&copy, v);
        values.push_back(copy);
    }
    int32_t ReadS32() override {
        // Reading past the end gives 0, so a loader that reads too far still gets a defined
        // number.
        if (ints.empty()) return 0;
        const int32_t v = ints.front();
        ints.pop_front();
        return v;
    }
    uint32_t ReadU32() override { return static_cast<uint32_t>(ReadS32()); }
    float ReadF32() override { return 0; }
    char* ReadString() override { return nullptr; }
    void ReadValue(RValue* v) override {
        if (values.empty()) {
            Value_InitUndefined(v);
            return;
        }
        *v = values.front();
        // The entry is dropped without being freed, because the reader now owns what it held.
        values.pop_front();
    }
    // Counts 4 bytes for an integer and 16 for a value. With one integer and four values unread
    // that is 4 + 64 = 68, far below a claimed byte length of 1 << 30.
    int64_t Remaining() const override { return static_cast<int64_t>(ints.size()) * 4 + static_cast<int64_t>(values.size()) * 16; }
};

class VariablesTest : public ::testing::Test {
protected:
    // Four slots, the same number SetUp passes as the global count. nameSpace is the scope outside
    // it.
    TestObject global{4};
    TestObject nameSpace{4};

    void SetUp() override {
        Error_Init();
        Error_ResetEnvironment();
        g_ErrorSettings.headless = true;
        // Throwing keeps control from returning to the code that raised the fatal error, and
        // carries the exit code to the test.
        Process_SetExitHook([](int code) { throw Exited{code}; });
        Variable_SetObjectAccess(&kAccess);
        Variable_SetWorldAccess(&kWorld);
        global.outer = &nameSpace;
        Variable_SetGlobalObject(AsBase(&global));
        Variable_SetGlobalCount(4);
        Variable_BuiltIn_Init();
        // The first built-in added, hence id 0; the null setter makes it read-only.
        Variable_BuiltIn_Add("x", GetX, nullptr);
        Code_Function_Add("fn_a", Routine, 0, 0);
        Code_Variable_Init(4, 4, 0);
        g_setterCalls.clear();
        g_room.clear();
    }
    void TearDown() override {
        Variable_SetObjectAccess(nullptr);
        Variable_SetWorldAccess(nullptr);
        // The global object is a member of the fixture, so its registration must end before the
        // fixture is destroyed.
        Variable_SetGlobalObject(nullptr);
        Variable_SetGlobalCount(0);
        Variable_Free();
        Code_Variable_Free();
        Code_Function_Free();
        Process_SetExitHook(nullptr);
        Error_ResetEnvironment();
        Error_Shutdown();
    }
    static RValue Real(double d) {
        RValue v;
        Value_InitUndefined(&v);
        Value_SetReal(&v, d);
        return v;
    }
    // Empty when no error has been recorded, so a search in it fails instead of following a null
    // pointer.
    std::string LastError() const { return g_ErrorState.lastError ? g_ErrorState.lastError->text : ""; }
    // The message as its own line of the fatal report.
    bool Reported(const std::string& message) const { return LastError().find("\n" + message + "\n") != std::string::npos; }
};

TEST_F(VariablesTest, OneInstance) {
    TestObject inst(2), noSlots;
    RValue out, v = Real(5);
    Value_InitUndefined(&out);
    EXPECT_TRUE(Variable_GetValue(AsInstance(&inst), 0, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.val, 7.0);
    // A built-in registered without a setter refuses the write.
    EXPECT_FALSE(Variable_SetValue(AsInstance(&inst), 0, ARRAY_INDEX_NONE, &v));
    EXPECT_TRUE(Variable_SetValue(AsInstance(&inst), 100001, ARRAY_INDEX_NONE, &v));
    EXPECT_EQ(inst.slots[1].val, 5.0);
    EXPECT_TRUE(Variable_GetValue(AsInstance(&inst), 100001, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.val, 5.0);
    // An object without slots holds no variables: false, out unset, a write is ignored.
    EXPECT_FALSE(Variable_GetValue(AsInstance(&noSlots), 100001, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.Kind(), KIND_UNSET);
    EXPECT_TRUE(Variable_SetValue(AsInstance(&noSlots), 100001, ARRAY_INDEX_NONE, &v));
    // 9999 is below 100000 and so is taken as a built-in id, but "x" is the only one registered.
    EXPECT_FALSE(Variable_GetValue(AsInstance(&inst), 9999, ARRAY_INDEX_NONE, &out));
}

TEST_F(VariablesTest, SetGlobalGivesFreshSlotsDefaultFlagsAndKeepsOldOnes) {
    // Slot 1 already holds a value with flags of its own. The write below must replace the value
    // alone, while the unset slot 0 gets the default flags 7.
    global.slots[1] = Real(1);
    global.slots[1].flags = PROP_ENUMERABLE;
    RValue v = Real(9);
    Variable_SetGlobal(100000, ARRAY_INDEX_NONE, &v);
    Variable_SetGlobal(100001, ARRAY_INDEX_NONE, &v);
    EXPECT_EQ(global.slots[0].flags, 7u);
    EXPECT_EQ(global.slots[1].flags, PROP_ENUMERABLE);
    EXPECT_EQ(global.slots[1].val, 9.0);
    // Array element writes make the slot an array.
    Variable_SetGlobal(100002, 1 * ARRAY_INDEX_STRIDE + 2, &v);
    RValue out;
    Value_InitUndefined(&out);
    // The index packs the pair 1 and 2 into one number, and the read must pack it the same way to
    // reach the element.
    EXPECT_TRUE(Variable_GetGlobal(100002, 1 * ARRAY_INDEX_STRIDE + 2, &out));
    EXPECT_EQ(out.val, 9.0);
    EXPECT_EQ(global.slots[2].flags, 7u);
}

TEST_F(VariablesTest, UnsetGlobalNamedLikeABuiltInReadsAsAMethod) {
    // Only the name is bound. Slot 0 stays unset, which sends the read to the function table,
    // where SetUp registered "fn_a".
    Code_Variable_Define("fn_a", VARIABLE_SCOPE_GLOBAL, 0);
    Code_Variable_Define("plain", VARIABLE_SCOPE_GLOBAL, 1);
    RValue out;
    Value_InitUndefined(&out);
    EXPECT_TRUE(Variable_GetGlobal(100000, ARRAY_INDEX_NONE, &out));
    ASSERT_EQ(out.Kind(), KIND_PTR);
    EXPECT_EQ(out.ptr, reinterpret_cast<void*>(&Routine));
    // No function is called "plain", so the unset slot itself comes back and replaces the pointer
    // left by the read before.
    Variable_GetGlobal(100001, ARRAY_INDEX_NONE, &out);
    EXPECT_EQ(out.Kind(), KIND_UNSET);
}

TEST_F(VariablesTest, ScopeChainReadsWritesAndDeletes) {
    // The global object's own slot 2 is unset, so the search passes on to the namespace.
    nameSpace.slots[2] = Real(3);
    nameSpace.slots[2].flags = PROP_ENUMERABLE;  // not configurable
    nameSpace.slots[3].kind = KIND_PTR;
    nameSpace.slots[3].ptr = &g_accessorMarker;
    RValue out, v = Real(11);
    Value_InitUndefined(&out);
    EXPECT_TRUE(Variable_GetGlobalScoped(100002, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.val, 3.0);
    EXPECT_TRUE(Variable_GetGlobalScoped(100003, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.val, 42.0);
    Variable_GetGlobalScoped(100001, ARRAY_INDEX_NONE, &out);  // held by no scope
    EXPECT_EQ(out.Kind(), KIND_UNSET);

    Variable_SetGlobalScoped(100002, ARRAY_INDEX_NONE, &v);  // the namespace holds it
    EXPECT_EQ(nameSpace.slots[2].val, 11.0);
    EXPECT_EQ(global.slots[2].Kind(), KIND_UNSET);
    Variable_SetGlobalScoped(100003, ARRAY_INDEX_NONE, &v);  // an accessor: its setter runs
    EXPECT_EQ(g_setterCalls, std::vector<double>{11.0});
    Variable_SetGlobalScoped(100001, ARRAY_INDEX_NONE, &v);  // nobody holds it: the global object
    EXPECT_EQ(global.slots[1].val, 11.0);
    EXPECT_EQ(global.slots[1].flags, 7u);

    // Refused, because the namespace's slot 2 is enumerable only. The next delete works because
    // the scoped write created global slot 1 with the default flags.
    EXPECT_FALSE(Variable_DeleteGlobal(100002, ARRAY_INDEX_NONE));
    EXPECT_TRUE(Variable_DeleteGlobal(100001, ARRAY_INDEX_NONE));
    EXPECT_EQ(global.slots[1].Kind(), KIND_UNSET);
    EXPECT_TRUE(Variable_DeleteGlobal(100000, ARRAY_INDEX_NONE));  // held by no scope
}

TEST_F(VariablesTest, GlobalBytes) {
    // Reads 0 even before the byte table has been set up.
    EXPECT_EQ(Variable_GetGlobalByte(100000), 0);
    Variable_ResetGlobalBytes();
    // 10000 bytes cover ids 100000 to 109999, so 99999 and 110000 below lie just outside either
    // end and read 0.
    EXPECT_EQ(Variable_GlobalByteCount(), 10000);
    Variable_SetGlobalByte(100010, 1);
    EXPECT_EQ(Variable_GetGlobalByte(100010), 1);
    EXPECT_EQ(Variable_GetGlobalByte(99999), 0);
    EXPECT_EQ(Variable_GetGlobalByte(110000), 0);
}

TEST_F(VariablesTest, SavedGlobalsRoundTrip) {
    global.slots[0] = Real(1.5);
    Value_AssignString(&global.slots[2], "kept");
    Variable_ResetGlobalBytes();
    Variable_SetGlobalByte(100003, 1);
    VariablesSaveBuffer buffer;
    Variable_SaveGlobals(buffer);
    ASSERT_EQ(buffer.ints.front(), 4);
    // Integer 0 is the global count, 1 the byte length, and the bytes follow, so 2 + 3 is the byte
    // of id 100003. The load turns the 5 into 1.
    buffer.ints[2 + 3] = 5;  // a saved byte of 5
    // Wipes the live state, so whatever the checks find must have come from the buffer.
    global.slots[0] = Real(0);
    Value_Free(&global.slots[2]);
    Variable_ResetGlobalBytes();
    EXPECT_TRUE(Variable_LoadGlobals(buffer));
    EXPECT_EQ(global.slots[0].val, 1.5);
    ASSERT_EQ(global.slots[2].Kind(), KIND_STRING);
    EXPECT_STREQ(global.slots[2].str->text, "kept");
    EXPECT_EQ(Variable_GetGlobalByte(100003), 1);
    EXPECT_EQ(Variable_GlobalByteCount(), 10000);
}

TEST_F(VariablesTest, DamagedSavedGlobalsRaiseTheFormatError) {
    struct Case {
        const char* name;
        int32_t count;
        int32_t byteLength;
    };
    // One field is wrong per case: the count is 3 where four globals exist, or the byte length is
    // too large or below zero. All three must end in the same error.
    for (const Case& c : {Case{"another global count", 3, 0}, Case{"byte table longer than the save", 4, 1 << 30},
                          Case{"negative byte table", 4, -2}}) {
        SCOPED_TRACE(c.name);
        VariablesSaveBuffer buffer;
        buffer.WriteS32(c.count);
        for (int i = 0; i < 4; ++i) {
            RValue v = Real(i);
            buffer.WriteValue(&v);
        }
        buffer.WriteS32(c.byteLength);
        int code = 0;
        try {
            Variable_LoadGlobals(buffer);
        } catch (const Exited& e) {
            code = e.code;
        }
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(Reported("Save game format has changed")) << LastError();
        Error_Init();
    }
}

TEST_F(VariablesTest, TargetsReadTheFirstAndWriteEveryInstance) {
    TestObject a(2), b(2), sleeping(2);
    // Target 1 covers both a and b, while target 3 fits only an object that is not live and so
    // finds nothing.
    a.objectIndex = b.objectIndex = 1;
    sleeping.objectIndex = 3;
    sleeping.live = false;
    a.objectName = "obj_one";
    g_room = {&a, &b, &sleeping};
    RValue v = Real(4), out;
    Value_InitUndefined(&out);
    EXPECT_TRUE(Variable_SetOnTarget(1, 100000, ARRAY_INDEX_NONE, &v));
    EXPECT_EQ(a.slots[0].val, 4.0);
    EXPECT_EQ(b.slots[0].val, 4.0);
    EXPECT_TRUE(Variable_GetFromTarget(-3, 100000, ARRAY_INDEX_NONE, &out));
    EXPECT_FALSE(g_VariableNotFound);
    EXPECT_FALSE(Variable_GetFromTarget(3, 100000, ARRAY_INDEX_NONE, &out));
    EXPECT_TRUE(g_VariableNotFound);
    // A negative target other than "all" selects nothing either.
    for (int32_t target : {-1, -4, -7}) {
        // A read that succeeds comes first, so the flag checked after the next read was raised by
        // that read and is not left over.
        EXPECT_TRUE(Variable_GetFromTarget(-3, 100000, ARRAY_INDEX_NONE, &out));
        EXPECT_FALSE(Variable_GetFromTarget(target, 100000, ARRAY_INDEX_NONE, &out));
        EXPECT_TRUE(g_VariableNotFound) << target;
    }
    // Takes a bare slot number, 1 here, where the target calls above take the id 100001 for the
    // same slot.
    EXPECT_TRUE(Variable_SetOnObject(1, 1, ARRAY_INDEX_NONE, &v));
    EXPECT_EQ(b.slots[1].val, 4.0);
    EXPECT_TRUE(Variable_GetFromObject(1, 1, ARRAY_INDEX_NONE, &out));
    // For -3 the name comes from the first live instance. For 3 it comes from the object index,
    // although no live instance has it.
    EXPECT_STREQ(Variable_ObjectNameForTarget(-3), "obj_one");
    EXPECT_STREQ(Variable_ObjectNameForTarget(3), "obj_three");
    EXPECT_STREQ(Variable_ObjectNameForTarget(-7), "<unknown_object>");

    struct Case {
        int32_t target;
        const char* message;
    };
    // A write that finds no instance is fatal, unlike a read, which returns false. The name part
    // appears for 3 and 8 but not for 100123.
    for (const Case& c : {Case{3, "Unable to find any instance for object index '3' name 'obj_three'"},
                          Case{8, "Unable to find any instance for object index '8' name '(null)'"},
                          Case{100123, "Unable to find any instance for object index '100123'"}}) {
        int code = 0;
        try {
            Variable_SetOnTarget(c.target, 100000, ARRAY_INDEX_NONE, &v);
        } catch (const Exited& e) {
            code = e.code;
        }
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(Reported(c.message)) << LastError();
        Error_Init();
    }
    // With an empty room even -3 selects nothing, and its report carries no name part.
    g_room.clear();
    try {
        Variable_SetOnTarget(-3, 100000, ARRAY_INDEX_NONE, &v);
    } catch (const Exited&) {
    }
    EXPECT_TRUE(Reported("Unable to find any instance for object index '-3'")) << LastError();
}

}  // namespace
