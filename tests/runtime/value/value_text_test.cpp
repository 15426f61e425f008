// Display texts of values, kind names, and the scratch text arena behind the text reader.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/value/arg_readers.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/scratch_text.h"
#include "runtime/value/value_text.h"
#include "support/runtime_error_fixture.h"

namespace {

// Turns values into display text and compares the result exactly, then does the same for kind
// names, for the growth of a text block and for the arena behind JXGS. Most tests build a value,
// pass it through Text, which starts from an empty block, and free the value afterwards. Array
// tests build their records through Store, and use Link and Unlink to make shared or self-holding
// records that plain stores would not show as directly. Object tests install script hooks, which
// are state shared by the process, so they switch objectsPrint back off at the end.
class ValueTextTest : public RuntimeErrorFixture {
protected:
    // Starting from a null block with zero capacity leaves the allocation to Value_AppendText; the
    // block then belongs to this helper, which copies it and frees it. The length comes from
    // position, not from the terminator, so a wrong position shows up as a wrong text. A block
    // that is still null reads as the empty string.
    static std::string Text(const RValue& v) {
        int32_t position = 0, capacity = 0;
        char* block = nullptr;
        Value_AppendText(&position, &block, &capacity, &v);
        std::string out = block ? std::string(block, static_cast<size_t>(position)) : std::string();
        if (block) MM_FREE(block);
        return out;
    }
    // Row and column are folded into one index: row 1, column 1 becomes ARRAY_INDEX_STRIDE + 1. An
    // undefined target becomes an array on its first store.
    static void Store(RValue* target, int row, int col, const RValue& value) {
        Value_AssignIndexed(target, &value, row * ARRAY_INDEX_STRIDE + col);
    }
    // Makes an element of `holder` refer to `inner`'s record without copying it.
    static void Link(RValue* holder, int col, const RValue& inner) {
        RValue& slot = holder->arr->rows[0].values[col];
        // The old element has to be released before its fields are overwritten, or whatever it
        // held would be lost.
        Value_Free(&slot);
        slot.arr = inner.arr;
        slot.kind = KIND_ARRAY;
        // The slot now counts as one more owner of the record; Unlink takes exactly this count
        // back.
        inner.arr->IncRef();
    }
    static void Unlink(RValue* holder, int col) {
        RValue& slot = holder->arr->rows[0].values[col];
        // Lowers the count directly instead of calling Value_Free, so the record is not released
        // here even when the holder is the record itself. The slot is then made undefined, so that
        // freeing the holder does not drop the same reference again.
        slot.arr->refCount.fetch_sub(1);
        slot.kind = KIND_UNDEFINED;
        slot.v64 = 0;
    }
};

TEST_F(ValueTextTest, ScalarTexts) {
    RValue noText = Str("x");
    // Gives up the record's reference while the pointer is still known; what remains is a string
    // value with a null record.
    StringRecord::Release(noText.str);
    noText.str = nullptr;
    // Whole reals within int64 print without decimals, others with two. 1e20 is whole but above
    // the int64 limit of about 9.22e18, so it gets ".00", while -2^63 still fits. Bool 0.25 prints
    // 1, where cutting it to an integer would give 0.
    struct Case {
        const char* label;
        RValue value;
        const char* text;
    } cases[] = {
        {"whole real", Real(3.0), "3"},
        {"1e15", Real(1e15), "1000000000000000"},
        {"1e20 beyond int64", Real(1e20), "100000000000000000000.00"},
        {"0.1", Real(0.1), "0.10"},
        {"negative fraction", Real(-2.345), "-2.35"},
        {"minus zero", Real(-0.0), "0"},
        {"lowest int64", Real(-9223372036854775808.0), "-9223372036854775808"},
        {"NaN", Real(NAN), "NaN"},
        {"infinity", Real(INFINITY), "inf"},
        {"string", Str("hello"), "hello"},
        {"string record without text", noText, ""},
        {"ptr", Ptr(0xabc123), "0000000000ABC123"},
        {"undefined", Undefined(), "undefined"},
        {"null object", Object(0), "null"},
        {"int32", I32(-42), "-42"},
        {"int64", I64(-5000000000LL), "-5000000000"},
        {"bool false", Bool(0.0), "0"},
        {"bool true", Bool(0.25), "1"},
        {"vec3", Kind(KIND_VEC3), ""},
        {"null", Kind(KIND_NULL), ""},
        {"iterator", Kind(KIND_ITERATOR), ""},
    };
    for (Case& c : cases) {
        EXPECT_EQ(Text(c.value), c.text) << c.label;
        Value_Free(&c.value);
    }
}

TEST_F(ValueTextTest, UnsetIsAnError) {
    RValue v = Unset();
    EXPECT_THROW(Text(v), ProcessExited);
    EXPECT_EQ(LastMessage(), "STRING argument is unset");
    ClearErrors();
    // With capture on, the same error is left pending instead of ending in ProcessExited, and the
    // text stays empty.
    g_ErrorState.capture = true;
    EXPECT_EQ(Text(v), "");
    EXPECT_TRUE(g_ErrorState.pending);
}

TEST_F(ValueTextTest, ArraysPrintRowByRowAndEachRecordOncePerOutermostCall) {
    RValue a = Undefined();
    Store(&a, 0, 0, Real(1));
    Store(&a, 0, 1, Real(2.5));
    RValue s = Str("a");
    Store(&a, 0, 2, s);
    Value_Free(&s);
    // Each row adds "{ items }, " and the array closes with " }", hence the two spaces before the
    // last brace.
    EXPECT_EQ(Text(a), "{ { 1,2.50,a },  }");
    // Printing again starts a new outermost call: the record prints again.
    EXPECT_EQ(Text(a), "{ { 1,2.50,a },  }");

    RValue empty = Undefined();
    empty.kind = KIND_ARRAY;
    empty.arr = Array_NewRecord(&empty);
    EXPECT_EQ(Text(empty), "{  }");
    // An array value with no record at all, unlike the one above, whose record has no rows.
    RValue none = Kind(KIND_ARRAY);
    EXPECT_EQ(Text(none), "{ undefined }");

    RValue two = Undefined();
    Store(&two, 0, 0, Real(1));
    Store(&two, 1, 0, Real(2));
    Store(&two, 1, 1, Real(3));
    EXPECT_EQ(Text(two), "{ { 1 }, { 2,3 },  }");

    // A record shared twice prints once; a record holding itself does not recurse.
    RValue shared = Undefined();
    // Link overwrites existing elements, so both slots must be stored first.
    Store(&shared, 0, 0, Real(0));
    Store(&shared, 0, 1, Real(0));
    Link(&shared, 0, a);
    Link(&shared, 1, a);
    // The first slot prints the whole of a; the second meets the same record again and prints "{
    // undefined }".
    EXPECT_EQ(Text(shared), "{ { { { 1,2.50,a },  },{ undefined } },  }");
    Unlink(&shared, 0);
    Unlink(&shared, 1);
    Link(&shared, 1, shared);
    // The plain undefined is slot 0, emptied by Unlink; "{ undefined }" is the record met inside
    // itself.
    EXPECT_EQ(Text(shared), "{ { undefined,{ undefined } },  }");
    // Without this the record would keep a reference to itself, and the Value_Free below could not
    // bring its count to zero.
    Unlink(&shared, 1);

    for (RValue* v : {&a, &empty, &two, &shared}) Value_Free(v);
}

// Arrays nested a hundred thousand deep (a = [a] in a loop): printing and releasing them walk the
// nesting without a native stack that deep.
TEST_F(ValueTextTest, DeeplyNestedArraysPrintAndReleaseWithoutDeepRecursion) {
    constexpr int kDepth = 100000;
    RValue cur = Real(7);
    for (int i = 0; i < kDepth; ++i) {
        // Each round wraps cur in a new one-element array. Freeing next afterwards leaves cur as
        // the only owner, so the single Value_Free at the end has to release the whole chain.
        RValue next = Undefined();
        Value_AssignIndexed(&next, &cur, 0);
        Value_Assign(&cur, &next);
        Value_Free(&next);
    }
    const std::string text = Text(cur);
    // One level around 7 prints "{ { 7 },  }", so each level adds "{ { " in front and " },  }"
    // behind.
    std::string opening, closing;
    for (int i = 0; i < kDepth; ++i) opening += "{ { ";
    for (int i = 0; i < kDepth; ++i) closing += " },  }";
    EXPECT_EQ(text, opening + "7" + closing);
    Value_Free(&cur);
    EXPECT_EQ(cur.Kind(), KIND_UNDEFINED);
}

// A script object of the tests: the answer of its toString, and the objects its toString prints
// inside its own text, as one that prints its members.
struct FakeObject {
    // Null makes the hook return false, and the object prints as an empty text.
    const char* text = nullptr;
    // Not owned; an object may list itself or the same member twice.
    std::vector<FakeObject*> members;
};

TEST_F(ValueTextTest, ObjectsPrintTheirToStringOncePerOutermostCall) {
    ValueScriptHooks& hooks = Value_ScriptHooks();
    hooks.objectsPrint = true;
    hooks.callToString = [](JXObjectBase* obj, RValue* result) {
        auto* fake = reinterpret_cast<FakeObject*>(obj);
        if (!fake->text) return false;
        std::string text = fake->text;
        for (FakeObject* member : fake->members) {
            RValue inner = Object(reinterpret_cast<uintptr_t>(member));
            int32_t position = 0, capacity = 0;
            char* block = nullptr;
            // Runs while the outer Value_AppendText is still waiting for this hook, so it belongs
            // to the same outermost call although it fills a block of its own. A member already
            // printed in that call comes back empty and leaves "()".
            Value_AppendText(&position, &block, &capacity, &inner);
            text += "(" + std::string(block ? block : "") + ")";
            if (block) MM_FREE(block);
        }
        Value_InitUndefined(result);
        Value_AssignString(result, text.c_str());
        return true;
    };
    FakeObject plain{"plain", {}};
    FakeObject silent{nullptr, {}};
    FakeObject self{"self", {}};
    self.members = {&self};
    FakeObject shared{"shared", {}};
    FakeObject both{"both", {&shared, &shared}};  // one object reached twice, no cycle
    FakeObject outer{"outer", {&both, &self}};
    // In the last row, both prints shared once and gets nothing for the second mention, giving
    // "both(shared)()"; self then asks for itself and gives "self()".
    struct Case {
        FakeObject* printed;
        const char* text;
    } cases[] = {
        {&plain, "plain"},
        {&plain, "plain"},  // a new outermost text prints it again
        {&silent, ""},
        {&self, "self()"},
        {&both, "both(shared)()"},
        {&outer, "outer(both(shared)())(self())"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(Object(reinterpret_cast<uintptr_t>(c.printed))), c.text) << c.text;
    hooks.objectsPrint = false;  // no object model: objects print nothing
    EXPECT_EQ(Text(Object(reinterpret_cast<uintptr_t>(&plain))), "");
}

// Texts made on two threads at once (a worker's console line beside the main thread's): each
// keeps its own set of objects printed so far, so each text comes out whole every time.
TEST_F(ValueTextTest, TextsMadeOnTwoThreadsAtOnceComeOutWhole) {
    ValueScriptHooks& hooks = Value_ScriptHooks();
    hooks.objectsPrint = true;
    hooks.callToString = [](JXObjectBase* obj, RValue* result) {
        auto* fake = reinterpret_cast<FakeObject*>(obj);
        std::string text = fake->text;
        for (FakeObject* member : fake->members) {
            RValue inner = Object(reinterpret_cast<uintptr_t>(member));
            int32_t position = 0, capacity = 0;
            char* block = nullptr;
            Value_AppendText(&position, &block, &capacity, &inner);
            text += "(" + std::string(block ? block : "") + ")";
            if (block) MM_FREE(block);
        }
        Value_InitUndefined(result);
        Value_AssignString(result, text.c_str());
        return true;
    };
    FakeObject self{"self", {}};
    self.members = {&self};
    FakeObject shared{"shared", {}};
    FakeObject both{"both", {&shared, &shared}};
    FakeObject outer{"outer", {&both, &self}};
    // Both threads count mismatches here, and the total is checked after the join.
    std::atomic<int> wrong{0};
    auto printMany = [&](FakeObject* printed, const char* expected) {
        for (int i = 0; i < 2000; ++i)
            if (Text(Object(reinterpret_cast<uintptr_t>(printed))) != expected) ++wrong;
    };
    // The worker's outer contains the very both and shared that the main thread is printing, so a
    // set common to the two threads would make members vanish from one of the texts.
    std::thread worker(printMany, &outer, "outer(both(shared)())(self())");
    printMany(&both, "both(shared)()");
    worker.join();
    EXPECT_EQ(wrong.load(), 0);
    hooks.objectsPrint = false;
}

TEST_F(ValueTextTest, KindNames) {
    // Ordered by kind number, since the loop uses k both as the kind and as the index.
    const char* names[] = {"number", "string", "array", "ptr",  "vec3", "undefined", "object",  "int32",
                           "vec4",   "vec44",  "int64", "accessor", "null", "bool", "iterator"};
    for (uint32_t k = 0; k < 15; ++k) {
        RValue v = Kind(k);
        EXPECT_STREQ(Value_KindName(&v), names[k]);
    }
    // The flag bits are masked off before the name is looked up, so the flagged int32 is still
    // named "int32".
    RValue unset = Unset(), odd = Kind(99), flagged = Kind(KIND_FLAG_DS_MAP | KIND_INT32);
    EXPECT_STREQ(Value_KindName(&unset), "unknown");
    EXPECT_STREQ(Value_KindName(&odd), "unknown");
    EXPECT_STREQ(Value_KindName(&flagged), "int32");
    // This hook looks only at whether the pointer is null, so 0x10 counts as callable and gives
    // "method", while the null object stays "object".
    Value_ScriptHooks().isCallable = [](const RValue* v) { return v->obj != nullptr; };
    RValue method = Object(0x10), object = Object(0);
    EXPECT_STREQ(Value_KindName(&method), "method");
    EXPECT_STREQ(Value_KindName(&object), "object");
}

TEST_F(ValueTextTest, TextAppendGrowsToTwiceTheCapacityOrTheNeed) {
    int32_t position = 0, capacity = 16;
    char* block = static_cast<char*>(MM_ALLOC(16, true));
    Text_Append(&position, &block, &capacity, "0123456789abcde");  // 15 + terminator fit
    EXPECT_EQ(capacity, 16);
    // Position 15 plus one character and the terminator needs 17 bytes; doubling 16 to 32 covers
    // it.
    Text_Append(&position, &block, &capacity, "f");
    EXPECT_EQ(capacity, 32);
    std::string big(100, 'x');
    Text_Append(&position, &block, &capacity, big.c_str());
    // 16 + 100 + 1 = 117 exceeds twice 32, so the capacity becomes the need itself. Position
    // leaves out the terminator, hence 116.
    EXPECT_EQ(capacity, 117);
    EXPECT_EQ(position, 116);
    EXPECT_EQ(std::string(block), "0123456789abcdef" + big);
    MM_FREE(block);
}

TEST_F(ValueTextTest, ScratchTextsStayValidUntilTheResetAlsoWhenTheArenaGrows) {
    Builtin_SetCurrentName("show_message");
    RValue args[2] = {Real(1.5), I32(123456)};
    const char* first = JXGS(args, 0);
    EXPECT_EQ(ScratchText_Capacity(), 24u);  // 3/2 of the first 16-byte text block
    const char* second = JXGS(args, 1);      // does not fit: the arena grows
    EXPECT_EQ(ScratchText_Capacity(), 48u);
    // Read only after the arena has grown: the earlier block must outlive the growth for first to
    // hold its text.
    EXPECT_STREQ(first, "1.50");
    EXPECT_STREQ(second, "123456");
    // After the reset the largest block is kept and filled from its start.
    ScratchText_Reset();
    EXPECT_EQ(ScratchText_Used(), 0u);
    EXPECT_EQ(ScratchText_Capacity(), 48u);
    const char* third = JXGS(args, 0);
    // Compares addresses, not texts: second was the first text placed in the 48-byte block, so an
    // equal pointer shows that filling restarted there.
    EXPECT_EQ(third, second);
    // A string argument is handed over as its own text, without a copy.
    RValue s = Str("as is");
    EXPECT_EQ(JXGS(&s, 0), s.str->text);
    Value_Free(&s);
}

}  // namespace
