// script_array_test.cpp - the Array object and its methods driven by name over the real object
// model: construction and length rules, element growth, the digit-name hooks, the quirks of the
// iteration, sort, text and slicing methods, callbacks that change the array under the method,
// and the equality and relational comparisons they rely on.
#include "scriptlib/objects/script_equality.h"
#include "scriptlib/script_library_fixture.h"

namespace {

using namespace scriptlib_test;

// Callbacks as built-in function objects.
int g_calls = 0;
// For `reduce` and `reduceRight` the first argument is the running total and the second the
// element, so the call count shows whether a start value was given.
void SumTwo(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { ++g_calls; Value_SetReal(r, JXGR(a, 0) + JXGR(a, 1)); }
void Double(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { ++g_calls; Value_SetReal(r, JXGR(a, 0) * 2); }
// The cast drops any fraction before the remainder is taken. This callback leaves `g_calls` alone.
void IsOdd(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Value_SetBool(r, static_cast<int64_t>(JXGR(a, 0)) % 2 != 0); }
// Answers with the difference, not a truth value: 1.5 against 1.2 gives about 0.3, so a sort that
// cut the answer to an integer would see equality.
void Less(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Value_SetReal(r, JXGR(a, 0) - JXGR(a, 1)); }
void Half(RValue* r, CInstance*, CInstance*, int32_t, RValue*) { Value_SetReal(r, 0.5); }
void Zero(RValue* r, CInstance*, CInstance*, int32_t, RValue*) { Value_SetReal(r, 0); }
// Orders by the whole part only: 1.1 and 1.3 are equal keys.
void ByWhole(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    // Counted so that tests can put a limit on the number of comparisons a sort makes.
    ++g_calls;
    Value_SetReal(r, std::floor(JXGR(a, 0)) - std::floor(JXGR(a, 1)));
}
// Throws on its fifth call.
void ThrowsLate(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    // The count runs on across sorts, so a test must start from `g_calls` at 0 for the throw to
    // come on the fifth comparison. The result is left unwritten on that call.
    if (++g_calls == 5) return JS_ThrowTypeError("late");
    Value_SetReal(r, JXGR(a, 0) - JXGR(a, 1));
}
void Thrower(RValue*, CInstance*, CInstance*, int32_t, RValue*) { JS_ThrowTypeError("from callback"); }
// Empties the array given as the callback's third argument (or the sort's captured array).
JXObjectBase* g_victim = nullptr;
// Every comparison sets the victim's length to 0 before it reads its own arguments, so the values
// under comparison must not depend on the array still holding them. The answer stays consistent
// and is never 0, which leaves one possible order for distinct numbers.
void Emptier(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    RValue zero = Num(0);
    JS_Put(g_victim, &zero, "length", false);
    Value_SetReal(r, JXGR(a, 0) < JXGR(a, 1) ? -1 : 1);
}

class ScriptArrayTest : public ScriptLibraryTest {
protected:
    // The base set-up runs first; the call counter is a global and would otherwise carry over from
    // the test before.
    void SetUp() override {
        ScriptLibraryTest::SetUp();
        g_calls = 0;
    }
};

// A single number is taken as a length and must be a whole number from 0 to 4294967295; a single
// value of another kind, or several values, become the elements. Rows that expect an error have no
// result to compare, so their `shown` stays empty.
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
        // The constructor takes a pointer to mutable values and the table is const, so each row is
        // copied first.
        std::vector<RValue> args = c.args;
        JS_Array_Construct(&r, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        EXPECT_EQ(PendingText(), c.error) << c.shown;
        if (c.error == "<none>") {
            EXPECT_EQ(Show(r), c.shown);
        }
    }
    JXObjectBase* a = Make({Num(1), Num(2), Num(3)});
    // Elements here carry flags 6, while those made by `JS_NewArrayBuiltin` are expected to carry
    // 7, so the two ways of building an array are not interchangeable.
    EXPECT_EQ(JS_Array_Store(a)->slots[2].flags, 6u);
    EXPECT_EQ(Prop(a, "length"), "3");
}

TEST_F(ScriptArrayTest, ElementGrowthAndLength) {
    RValue r;
    Value_InitUndefined(&r);
    // The second argument is room, not length: the array starts with 5 slots of capacity and a
    // count of 0.
    JXScriptObject* store = JS_Array_Store(JS_NewArrayObject(&r, 5));
    EXPECT_EQ(store->slotCount, 0);
    RValue seven = Num(7);
    JS_Array_SetElement(store, 7, &seven);
    EXPECT_EQ(store->slotCapacity, 8);  // 5 * 3 / 2 = 7 is not above 7
    // Writing element 7 of an empty array raises the count to 8 and fills positions 0 to 6 with
    // undefined, not with holes.
    EXPECT_EQ(Show(r), "[u,u,u,u,u,u,u,7]");

    // `r` now holds a second array, while `store` still points at the first for the limit check at
    // the end.
    JXScriptObject* big = JS_Array_Store(JS_NewArrayObject(&r, 100));
    JS_Array_SetElement(big, 0, &seven);
    JS_Array_SetElement(big, 1, &seven);
    // Jumping from index 1 to 10 stays inside the capacity of 100, so nothing is reallocated, yet
    // the skipped positions 2 to 9 still have to become undefined.
    JS_Array_SetElement(big, 10, &seven);
    EXPECT_EQ(big->slotCapacity, 100);
    EXPECT_EQ(Show(r), "[7,7,u,u,u,u,u,u,u,u,7]");

    std::vector<RValue> five = {Num(1), Num(2), Num(3), Num(4), Num(5)};
    JS_Array_Construct(&r, nullptr, nullptr, 5, five.data());  // capacity 5
    JXObjectBase* a = r.obj;
    RValue len = Num(2);
    // Shrinking to 2 must also clear the dropped slots. Slot 3 is read directly from the store
    // because the shown array stops at the new length.
    JS_Put(a, &len, "length", false);
    EXPECT_EQ(ShowArray(a), "[1,2]");
    EXPECT_EQ(JS_Array_Store(a)->slots[3].Kind(), static_cast<uint32_t>(KIND_UNSET));
    len = Num(4);  // within the capacity: the new positions stay absent
    JS_Put(a, &len, "length", false);
    EXPECT_EQ(ShowArray(a), "[1,2,_,_]");
    len = Num(10);  // beyond it: undefined
    JS_Put(a, &len, "length", false);
    // Positions 2 to 4 lie in the old capacity of 5 and remain absent; only 5 to 9, which the
    // growth added, are undefined. The two fills differ, so a change to the growth code shows up
    // here.
    EXPECT_EQ(ShowArray(a), "[1,2,_,_,_,u,u,u,u,u]");

    // An index past the limit reports a RangeError instead of allocating.
    EXPECT_FALSE(JS_Array_SetElement(store, JS_ARRAY_MAX_LENGTH, &seven));
    EXPECT_EQ(PendingText(), "Invalid array length");
    // The refusal comes before any growth, so the capacity is still the 8 reached above.
    EXPECT_EQ(store->slotCapacity, 8);
}

// A name made up of digits alone is read as an element index, leading zeros included, so "002" is
// element 2. The empty name has no other character in it and addresses element 0. One non-digit,
// as in "1a", makes it an ordinary named member that leaves the elements untouched.
TEST_F(ScriptArrayTest, DigitNamesAddressElements) {
    JXObjectBase* a = Make({Str("zero"), Str("one"), Str("two")});
    EXPECT_EQ(Prop(a, ""), "'zero'");
    EXPECT_EQ(Prop(a, "002"), "'two'");
    RValue v = Str("named");
    JS_Put(a, &v, "1a", false);
    EXPECT_EQ(Prop(a, "1a"), "'named'");
    EXPECT_EQ(ShowArray(a), "['zero','one','two']");
    v = Str("five");
    // Writing "5" to an array of three goes through the same growth as a direct element write:
    // positions 3 and 4 become undefined.
    JS_Put(a, &v, "5", false);
    EXPECT_EQ(ShowArray(a), "['zero','one','two',u,u,'five']");
    // `v` still holds 'five', so element 0 is replaced by it. The definition hook answers 1 when
    // it has handled the name.
    EXPECT_EQ(JS_Array_DefineOwnProperty(a, "0", &v, false), 1);
    EXPECT_EQ(Prop(a, "0"), "'five'");

    RValue result;
    Value_InitUndefined(&result);
    RValue args[1] = {Obj(a)};
    JS_Array_isArray(&result, nullptr, nullptr, 1, args);
    EXPECT_EQ(Show(result), "true");
    // The array prototype itself does not count as an array, and neither does a call with no
    // argument.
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
    // The routine has to be registered under this name as well as work when called directly, as it
    // is below.
    ASSERT_TRUE(Code_Function_Find("@@NewArray@@", &id));
    RValue args[3] = {Num(1), Str("b"), Kind(KIND_NULL)};
    RValue r;
    Value_InitUndefined(&r);
    JS_NewArrayBuiltin(&r, nullptr, nullptr, 3, args);
    EXPECT_EQ(Show(r), "[1,'b',n]");
    // Three elements sit in a capacity of 8 here, whereas the constructor gives five arguments a
    // capacity of exactly 5.
    EXPECT_EQ(JS_Array_Store(r.obj)->slotCapacity, 8);
    EXPECT_EQ(JS_Array_Store(r.obj)->slots[0].flags, 7u);
}

TEST_F(ScriptArrayTest, SortOrders) {
    // A null `compare` means `sort` is called without an argument and orders by text, which puts
    // 10 before 9; undefined elements go last whatever their text.
    struct Case { std::vector<RValue> items; JSNativeRoutine compare; std::string sorted; };
    const std::vector<Case> cases = {
        {{Num(3), Num(1), Num(2)}, nullptr, "[1,2,3]"},
        {{Num(10), Num(9), Num(1)}, nullptr, "[1,10,9]"},
        {{Kind(KIND_UNDEFINED), Num(2), Kind(KIND_UNDEFINED), Num(1)}, nullptr, "[1,2,u,u]"},
        {{Str("b"), Str("a"), Str("c")}, nullptr, "['a','b','c']"},
        {{Num(10), Num(9), Num(1), Num(100)}, Less, "[1,9,10,100]"},
        // Only the sign of the answer counts: differences below 1 still order.
        {{Num(2.7), Num(1.5), Num(1.2), Num(0.9)}, Less, "[0.9,1.2,1.5,2.7]"},
        {{Num(0.3), Num(-0.2), Num(0.1)}, Less, "[-0.2,0.1,0.3]"},
        // An answer of 0.5 says "after the pivot" (the middle element, here 1).
        {{Num(1), Num(2)}, Half, "[1,2]"},
        // Everything equal: only the pivot's move to the front changes the order.
        {{Num(3), Num(1), Num(2)}, Zero, "[1,3,2]"},
        {{}, nullptr, "[]"},
        // Equal texts of different values, and an element whose text comes from its object.
        {{Num(1), Str("1"), Num(2), Str("1"), Num(1)}, nullptr, "[1,'1','1',1,2]"},
        {{Str("b"), Kind(KIND_NULL), Num(-1), Bool(true), Kind(KIND_UNDEFINED), Str("a")}, nullptr, "[-1,'a','b',n,true,u]"},
        {{Num(3), Obj(Plain()), Num(1), Str("[z")}, nullptr, "[1,3,{object},'[z']"},
    };
    for (const Case& c : cases) {
        JXObjectBase* a = Make(c.items);
        std::vector<RValue> args;
        // The callback is passed only when the row has one, since any argument that cannot be
        // called is an error, as checked below.
        if (c.compare) args.push_back(Obj(Fn(c.compare)));
        // What is shown is the value `sort` returns. With `Zero` on [3,1,2], the middle element 1
        // is exchanged with the 3 in front and nothing else moves, giving [1,3,2].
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
    // An exception raised inside the callback must come through with its own text; the "Could not
    // call" message is only for a value that is not callable.
    Call(b, "sort", {Obj(Fn(Thrower))});
    EXPECT_EQ(PendingText(), "from callback");
}

// Equal keys are grouped around the pivot and never compared again; the orders below pin where
// the equal elements of each group end up.
TEST_F(ScriptArrayTest, SortOrdersWithManyEqualKeys) {
    // `ByWhole` sees only the whole part, so the fraction serves as a label that tells equal
    // elements apart. In 2.1, 2.2, 2.3, 2.4 all keys are equal: the middle element 2.2 changes
    // places with 2.1 and the rest stay put. The sort is not stable, and these rows fix the exact
    // order it leaves.
    struct Case { std::vector<double> items; std::string sorted; };
    const std::vector<Case> cases = {
        {{1.1, 0.2, 1.3, 0.4, 1.5, 0.6}, "[0.4,0.2,0.6,1.3,1.5,1.1]"},
        {{2.1, 2.2, 2.3, 2.4}, "[2.2,2.1,2.3,2.4]"},
        {{3.1, 1.1, 2.1, 1.2, 3.2, 2.2, 1.3, 3.3, 2.3}, "[1.2,1.3,1.1,2.3,2.2,2.1,3.1,3.3,3.2]"},
        {{0.9, 0.8, 0.7, 1.9, 1.8, 1.7}, "[0.7,0.8,0.9,1.7,1.8,1.9]"},
        {{5.5, 4.5, 3.5, 2.5, 1.5, 1.25, 2.25, 3.25, 4.25, 5.25}, "[1.5,1.25,2.25,2.5,3.25,3.5,4.25,4.5,5.5,5.25]"},
    };
    for (const Case& c : cases) {
        std::vector<RValue> items;
        for (double d : c.items) items.push_back(Num(d));
        EXPECT_EQ(Show(Call(Make(items), "sort", {Obj(Fn(ByWhole))})), c.sorted);
    }
    // 8,000 numbers of four values: a pass per group, not a pass per element.
    std::vector<RValue> few;
    // The keys repeat as 0, 3, 2, 1, so each of the four values occurs 2,000 times.
    for (int i = 0; i < 8000; ++i) few.push_back(Num((i * 7) % 4 + 0.5));
    g_calls = 0;
    JXObjectBase* a = Make(few);
    Call(a, "sort", {Obj(Fn(ByWhole))});
    // With each pass settling a whole group of equal keys, four groups need fewer than four
    // passes' worth of comparisons, 32,000. Settling one element per pass would take millions.
    EXPECT_LT(g_calls, 8000 * 4);
    JXScriptObject* store = JS_Array_Store(a);
    // Asserting stops at the first pair out of order instead of printing thousands of failures.
    for (int i = 1; i < 8000; ++i) ASSERT_LE(store->slots[i - 1].val, store->slots[i].val) << i;
    // Inputs laid out against a middle pivot still sort within n log n comparisons.
    std::vector<RValue> organ;
    // The values climb from 0 to 2047 and fall back to 0, so the largest ones sit in the middle,
    // where a plain middle pivot splits off almost nothing.
    for (int i = 0; i < 4096; ++i) organ.push_back(Num(i < 2048 ? i : 4095 - i));
    g_calls = 0;
    a = Make(organ);
    Call(a, "sort", {Obj(Fn(ByWhole))});
    // For 4,096 elements n log n is 4,096 * 12 = 49,152, so the limit of 163,840 leaves room for
    // overhead. Removing only one equal pair per pass would need about four million comparisons.
    EXPECT_LT(g_calls, 4096 * 40);
    store = JS_Array_Store(a);
    for (int i = 1; i < 4096; ++i) ASSERT_LE(store->slots[i - 1].val, store->slots[i].val) << i;
}

// A comparison that throws part-way leaves the array as it was, and so does a frozen array.
TEST_F(ScriptArrayTest, ThrowingComparatorLeavesTheArray) {
    // Six elements in falling order need more than four comparisons, so the throw arrives while
    // the sort is under way. The order must be worked out apart from the array and written back
    // only on success.
    JXObjectBase* a = Make({Num(5), Num(4), Num(3), Num(2), Num(1), Num(0)});
    g_calls = 0;
    Call(a, "sort", {Obj(Fn(ThrowsLate))});
    EXPECT_EQ(PendingText(), "late");
    EXPECT_EQ(ShowArray(a), "[5,4,3,2,1,0]");
    // Without a comparison function the sort would turn this into [0,1,2,3,4,5], so the unchanged
    // order shows that the restriction held.
    JS_Array_Restrict(a, PROP_CONFIGURABLE | PROP_WRITABLE);
    Call(a, "sort");
    EXPECT_EQ(ShowArray(a), "[5,4,3,2,1,0]");
}

TEST_F(ScriptArrayTest, ComparatorThatEmptiesTheArray) {
    std::vector<RValue> items;
    // Strings, not numbers, because a string freed too early during the sort would show up as
    // damaged text.
    for (int i = 0; i < 50; ++i) items.push_back(Str(std::to_string(50 - i).c_str()));
    JXObjectBase* a = Make(items);
    // Has to be set before the sort, since `Emptier` writes to the array through this global.
    g_victim = a;
    Call(a, "sort", {Obj(Fn(Emptier))});
    // The snapshot kept every string alive; the sorted order went back into the array.
    JXScriptObject* store = JS_Array_Store(a);
    // The comparisons set the length to 0 again and again, but writing the result back restores
    // all 50 elements. This is asserted because slot 49 is read next.
    ASSERT_EQ(store->slotCount, 50);
    EXPECT_EQ(Show(store->slots[0]), "'1'");
    // `Emptier` compares the texts as numbers, so '50' comes last; plain text order would have
    // ended with '9'.
    EXPECT_EQ(Show(store->slots[49]), "'50'");
}

TEST_F(ScriptArrayTest, IterationMethods) {
    JXObjectBase* sum = Fn(SumTwo);
    g_calls = 0;
    // Without a start value the first element is the total: 1+2, then 3+3, two calls for three
    // elements. With a start of 10 every element gets a call, three in all.
    EXPECT_EQ(Show(Call(Make({Num(1), Num(2), Num(3)}), "reduce", {Obj(sum)})), "6");
    EXPECT_EQ(g_calls, 2);
    g_calls = 0;
    EXPECT_EQ(Show(Call(Make({Num(1), Num(2), Num(3)}), "reduce", {Obj(sum), Num(10)})), "16");
    EXPECT_EQ(g_calls, 3);
    EXPECT_EQ(Show(Call(Make({Num(1), Num(2)}), "reduceRight", {Obj(sum), Num(0.5)})), "3.5");
    // An empty array with no start value gives undefined from both directions.
    EXPECT_EQ(Show(Call(Make({}), "reduce", {Obj(sum)})), "u");
    EXPECT_EQ(Show(Call(Make({}), "reduceRight", {Obj(sum)})), "u");

    // With no element to test, `every` answers true and `some` false, whatever the callback would
    // say.
    EXPECT_EQ(Show(Call(Make({}), "every", {Obj(sum)})), "true");
    EXPECT_EQ(Show(Call(Make({}), "some", {Obj(sum)})), "false");
    EXPECT_EQ(Show(Call(Make({}), "map", {Obj(sum)})), "[]");
    EXPECT_EQ(Show(Call(Make({Num(1), Num(2), Num(3)}), "filter", {Obj(Fn(IsOdd))})), "[1,3]");
    EXPECT_EQ(Show(Call(Make({Num(1), Num(3)}), "every", {Obj(Fn(IsOdd))})), "true");
    EXPECT_EQ(Show(Call(Make({Num(2), Num(4)}), "some", {Obj(Fn(IsOdd))})), "false");
    g_calls = 0;
    // The hole is skipped by the callback, hence two calls, but keeps its position in the result.
    EXPECT_EQ(Show(Call(WithHole(), "map", {Obj(Fn(Double))})), "[2,_,6]");
    EXPECT_EQ(g_calls, 2);

    for (const char* m : {"every", "some", "forEach", "map", "filter", "reduce", "reduceRight"}) {
        Call(Make({Num(1)}), m, {Num(1)});
        EXPECT_EQ(PendingText(), std::string("Could not call comparison function from Array.prototype.") + m);
        // Two elements are needed here: `reduce` without a start value takes the first as its
        // total and would never call the callback for an array of one.
        Call(Make({Num(1), Num(2)}), m, {Obj(Fn(Thrower))});
        EXPECT_EQ(PendingText(), "from callback");
    }
}

TEST_F(ScriptArrayTest, SearchMethods) {
    // Position 1 holds a text and position 2 a boolean, so the search shows which kinds strict
    // equality keeps apart: "1" is found only at 1, while a search for the number 1 from position
    // 1 stops at true. A start of -1 finds nothing in either direction, and `lastIndexOf` cuts a
    // start of 99 back to the last element.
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
    // A hole disappears together with its separator, whereas null and undefined below each become
    // an empty text and keep theirs.
    EXPECT_EQ(Show(Call(WithHole(), "join")), "'1,3'");
    EXPECT_EQ(Show(Call(Make({Kind(KIND_NULL), Kind(KIND_UNDEFINED), Num(1)}), "join", {Str("-")})), "'--1'");
    EXPECT_EQ(Show(Call(Make({Num(1), Num(2)}), "toString")), "'1,2'");
    // Booleans box and reach Object.prototype.toLocaleString; numbers box to Number wrappers.
    EXPECT_EQ(Show(Call(Make({Bool(true), Kind(KIND_NULL), Bool(false)}), "toLocaleString")), "'true,,false'");
    EXPECT_EQ(Show(Call(Make({Num(1), Num(2.5)}), "toLocaleString")), "'1,2.5'");
    EXPECT_EQ(PendingText(), "<none>");
    // A plain number argument arrives in the result as text, while the elements of an array
    // argument keep their kind. Holes are dropped, so the second result is shorter than its
    // source.
    EXPECT_EQ(Show(Call(Make({Num(1)}), "concat", {Num(2), Obj(Make({Num(3)}))})), "[1,'2',3]");
    EXPECT_EQ(Show(Call(WithHole(), "concat")), "[1,3]");
    // Reversing exchanges the ends and leaves the hole in the middle as a hole.
    EXPECT_EQ(Show(Call(WithHole(), "reverse")), "[3,_,1]");

    JXObjectBase* a = Make({Str("x")});
    // `push` and `unshift` answer with the new length, and with no argument they just report the
    // current one. `unshift` puts its arguments in front in the order given.
    EXPECT_EQ(Show(Call(a, "push", {Num(2)})), "2");
    EXPECT_EQ(Show(Call(a, "push")), "2");
    EXPECT_EQ(Show(Call(a, "unshift", {Str("a"), Str("b")})), "4");
    EXPECT_EQ(ShowArray(a), "['a','b','x',2]");
    EXPECT_EQ(Show(Call(a, "unshift")), "4");
    EXPECT_EQ(Show(Call(a, "pop")), "2");
    EXPECT_EQ(Show(Call(a, "shift")), "'a'");
    EXPECT_EQ(ShowArray(a), "['b','x']");
    JXObjectBase* empty = Make({});
    // Taking from an empty array gives undefined and must leave the length at 0, not below it.
    EXPECT_EQ(Show(Call(empty, "pop")), "u");
    EXPECT_EQ(Show(Call(empty, "shift")), "u");
    EXPECT_EQ(Prop(empty, "length"), "0");

    // `result` is what the method returns and `after` the array it was called on. For the splice
    // at -1, the start is 3 - 1 = 2, the count of 5 is cut to the one element left, and 9 takes
    // its place.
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
        // A new array for each row, because `splice` changes the one it is called on.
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
    // `join` is taken from the array prototype and run with `o` as its this object. It needs only
    // a "length" member and members named by position, not an array store.
    JS_GetProperty(JS_Prototypes().arrayPrototype, &fn, "join");
    RValue result;
    Value_InitUndefined(&result);
    RValue sep = Str("+");
    JS_CallScriptFunction(o, &result, fn.obj, 1, &sep);
    EXPECT_EQ(Show(result), "'p+q'");
}

TEST_F(ScriptArrayTest, EqualityAndComparison) {
    // `loose` is the shown form of a result value, where 1 and 0 stand for true and false;
    // `strict` is a plain bool. Strict equality lets true match 1 but not the text "1".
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
        // The return value is a status, 0 for success; the verdict itself is written to `r`.
        EXPECT_EQ(JS_AbstractEquality(&r, &c.x, &c.y), 0);
        EXPECT_EQ(Show(r), c.loose) << Show(c.x) << " == " << Show(c.y);
        EXPECT_EQ(JS_StrictEquality(&c.x, &c.y), c.strict) << Show(c.x) << " === " << Show(c.y);
    }
    RValue i5;
    Value_InitUndefined(&i5);
    Value_SetInt32(&i5, 5);
    RValue r5 = Num(5);
    // An integer 5 and a real 5 are stored as different kinds but must still be strictly equal.
    EXPECT_TRUE(JS_StrictEquality(&i5, &r5));

    // Two texts compare character by character, so "2" is not less than "10", but one number makes
    // the comparison numeric. A NaN gives undefined, which callers must tell apart from false.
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
