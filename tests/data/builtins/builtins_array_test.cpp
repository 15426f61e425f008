// The array built-ins: creation, backwards copies within one array, comparison within the
// epsilon, measurement of non-arrays, packed two-dimensional indexes, the pre and post forms,
// and the runtime errors in their order with their texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/builtins/builtins_array.h"
#include "data/builtins/builtins_math.h"
#include "runtime/code/function_registry.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/value/value_ops.h"
#include "support/builtin_call_fixture.h"

namespace {

// Runs the array built-ins by name through the call fixture and checks the array record behind the
// returned value. Array builds its input with array_create and array_set, and Numbers reads one
// row back as plain doubles, so most checks compare whole rows. Values passed to Call share their
// array record, which is why a store made by a call shows up in the test's own variable. Tests
// release the arrays they create with Value_Free.
class BuiltinsArrayTest : public BuiltinCallFixture {
protected:
    void SetUp() override {
        BuiltinCallFixture::SetUp();
        InitMathFunctions();
    }
    // Calls with the given values: arrays are shared, as in a script call.
    static RValue Call(const char* name, std::vector<RValue> values) { return CallValues(name, values); }
    // Starts from an empty array and stores at index 0, 1, 2 and so on, so each array_set grows
    // the row by one element.
    static RValue Array(std::vector<double> numbers) {
        RValue a = Call("array_create", {Real(0)});
        for (size_t i = 0; i < numbers.size(); ++i) Call("array_set", {a, Real(double(i)), Real(numbers[i])});
        return a;
    }
    // Gives an empty list for a non-array, a missing record or a row past the end. It reads val
    // without looking at the element's kind, so it suits numeric rows only.
    static std::vector<double> Numbers(const RValue& a, int row = 0) {
        std::vector<double> out;
        if (a.kind != KIND_ARRAY || !a.arr || row >= a.arr->rowCount) return out;
        for (int32_t i = 0; i < a.arr->rows[row].length; ++i) out.push_back(a.arr->rows[row].values[i].val);
        return out;
    }
};

TEST_F(BuiltinsArrayTest, CreateCopyAndCompare) {
    RValue three = Call("array_create", {Real(3)});
    EXPECT_EQ(Numbers(three), (std::vector<double>{0, 0, 0}));
    // A size of zero and a negative size both give a real, empty array and not an error.
    for (double n : {0.0, -2.0}) {
        RValue empty = Call("array_create", {Real(n)});
        EXPECT_EQ(empty.kind, KIND_ARRAY);
        EXPECT_EQ(Call("array_length_1d", {empty}).val, 0);
        Value_Free(&empty);
    }
    RValue x = Str("x");
    RValue xs = Call("array_create", {Real(2), x});
    ASSERT_EQ(xs.arr->rows[0].length, 2);
    EXPECT_EQ(xs.arr->rows[0].values[0].str, xs.arr->rows[0].values[1].str);  // one shared string record
    EXPECT_EQ(Mismatch(xs.arr->rows[0].values[1], S("x")), "");

    RValue a = Array({1, 2, 3});
    // Source and destination overlap by two elements, so the copy must run from the end: 3 goes to
    // index 3, then 2 to index 2, then 1 to index 1. Running forwards would overwrite 2 before it
    // was read and give {1, 1, 1, 1}.
    Call("array_copy", {a, Real(1), a, Real(0), Real(3)});
    EXPECT_EQ(Numbers(a), (std::vector<double>{1, 1, 2, 3}));

    // Against p, q differs by 0.000001 and still counts as equal, r is shorter, and s differs by
    // 0.1, which is too much.
    RValue p = Array({1, 2}), q = Array({1, 2.000001}), r = Array({1}), s = Array({1, 2.1});
    EXPECT_EQ(Mismatch(Call("array_equals", {p, q}), B(1)), "");
    EXPECT_EQ(Mismatch(Call("array_equals", {r, p}), B(0)), "");
    EXPECT_EQ(Mismatch(Call("array_equals", {p, s}), B(0)), "");
    for (RValue* v : {&three, &x, &xs, &a, &p, &q, &r, &s}) Value_Free(v);
}

TEST_F(BuiltinsArrayTest, MeasuresAndPackedIndexes) {
    // Measuring a non-array answers 0 without an error, and so does asking for the length of a row
    // that does not exist.
    EXPECT_EQ(Call("array_length_1d", {Real(5)}).val, 0);
    RValue a = Array({1, 2});
    EXPECT_EQ(Call("array_length_2d", {a, Real(5)}).val, 0);
    EXPECT_EQ(Call("array_length_2d", {a, Real(0)}).val, 2);
    EXPECT_EQ(Call("array_height_2d", {a}).val, 1);
    Call("array_set", {a, Real(40000), Real(9)});  // row 1, column 8000
    ASSERT_EQ(a.arr->rowCount, 2);
    // The new row reaches only as far as the stored column: 8000 is the last index, so the length
    // is 8001.
    EXPECT_EQ(a.arr->rows[1].length, 8001);
    EXPECT_EQ(a.arr->rows[1].values[8000].val, 9);
    EXPECT_EQ(Call("array_get_2D", {a, Real(1), Real(8000)}).val, 9);
    Call("array_set_2D", {a, Real(2), Real(1), Real(7)});
    EXPECT_EQ(Call("array_length_2d", {a, Real(2)}).val, 2);
    // The packed index is row * 32000 + column, so 2 * 32000 + 1 = 64001 names the cell just
    // stored through the 2D form.
    EXPECT_EQ(Call("array_get", {a, Real(64001)}).val, 7);

    // The pre form returns the value just stored, the post form the one it replaced. Index 0 goes
    // from 1 to 5 to 6, so both calls return 5.
    RValue pre = Call("array_set_pre", {a, Real(0), Real(5)});
    EXPECT_EQ(pre.val, 5);
    RValue post = Call("array_set_post", {a, Real(0), Real(6)});
    EXPECT_EQ(post.val, 5);
    EXPECT_EQ(Call("array_get", {a, Real(0)}).val, 6);
    EXPECT_EQ(Call("array_set_2D_post", {a, Real(0), Real(1), Real(8)}).val, 2);
    EXPECT_EQ(Call("array_set_2D_pre", {a, Real(0), Real(1), Real(4)}).val, 4);
    Value_Free(&a);
}

TEST_F(BuiltinsArrayTest, ErrorsInTheirOrder) {
    RValue a = Array({1, 2});
    // Has the array kind but no record behind it; array_get answers it with the argument-count
    // text and not the "not an array" one.
    RValue noRecord = Kind(KIND_ARRAY);
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    // Range texts give [row,column] and then [row count,row length]. With one row of two elements,
    // index 7 reads "[0,7] out of range [1,2]"; when the row itself does not exist, its length is
    // shown as -1. The post form rejects index 5 here, although array_set grows the array for an
    // index past the end. Texts are compared exactly, including the 2D and 2d spellings.
    const std::vector<Case> cases = {
        {"array_get", {Real(5), Real(0)}, "array_get :: argument 0 is not an array"},
        {"array_get", {noRecord, Real(0)}, "array_get :: takes 2 arguments"},
        {"array_get", {a, Real(7)}, "array_get :: Index [0,7] out of range [1,2]"},
        {"array_set", {a, Real(0)}, "array_set :: takes 3 arguments"},
        {"array_set", {Real(1), Real(0), Real(0)}, "array_set :: argument 0 is not an array"},
        {"array_set", {a, Real(-1), Real(0)}, "array_set :: variable Index [0,-1] out of range [1,2]"},
        {"array_set_pre", {a, Real(-1), Real(0)}, "array_set_pre :: variable Index [0,-1] out of range [1,2]"},
        {"array_set_post", {a, Real(5), Real(0)}, "array_set_post :: variable Index [0,5] out of range [1,2]"},
        {"array_get_2D", {a, Real(0)}, "array_get_2D :: takes 3 arguments"},
        {"array_get_2D", {Real(0), Real(0), Real(0)}, "array_get_2D :: argument 0 is not an array"},
        {"array_get_2D", {a, Real(3), Real(0)}, "array_get_2d :: variable Index [3,0] out of range [1,-1]"},
        {"array_set_2D", {a, Real(0), Real(0)}, "array_set_2d :: takes 4 arguments"},
        {"array_set_2D_post", {a, Real(2), Real(0), Real(0)},
         "array_set_2d_post :: variable Index [2,0] out of range [1,-1]"},
        {"array_equals", {a}, "array_equals :: takes 2 arguments"},
        {"array_equals", {Real(1), a}, "array_equals :: argument 0 is not an array"},
        {"array_equals", {a, Real(1)}, "array_equals :: argument 1 is not an array"},
        {"array_copy", {a, Real(0), a, Real(0)}, "array_copy :: takes 5 arguments"},
        {"array_copy", {Real(0), Real(0), a, Real(0), Real(1)}, "array_copy :: argument 0 is not an array"},
        {"array_copy", {a, Real(0), Real(0), Real(0), Real(1)}, "array_copy :: argument 2 is not an array"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] { RValue r = Call(c.name, c.args); Value_Free(&r); }), c.message) << c.name;
    }
    EXPECT_EQ(Numbers(a), (std::vector<double>{1, 2}));  // no failed store changed the array
    Value_Free(&a);
}

TEST_F(BuiltinsArrayTest, DirectRoutines) {
    RValue a = Array({1, 2});
    RValue out;
    Array_Get(&out, &a, 1);
    EXPECT_EQ(out.val, 2);
    RValue five = Real(5);
    // The direct routine gives undefined for a non-array, where the array_get built-in raises an
    // error.
    Array_Get(&out, &five, 0);
    EXPECT_EQ(out.kind, KIND_UNDEFINED);
    // Index 2 is one past the end, so the store extends the row.
    Array_Set(&a, 2, &five);
    EXPECT_EQ(Numbers(a), (std::vector<double>{1, 2, 5}));
    RValue copy;
    // Copying shares the record and adds a reference, so the count is 2 until the copy is freed. A
    // non-array source leaves the target unset.
    Value_CopyArrayOnly(&copy, &a);
    EXPECT_EQ(copy.arr, a.arr);
    EXPECT_EQ(a.arr->refCount.load(), 2);
    Value_Free(&copy);
    Value_CopyArrayOnly(&copy, &five);
    EXPECT_EQ(copy.Kind(), KIND_UNSET);
    PtrArray list;
    // The pointers are just the numbers 1 to 40 and are never dereferenced; only the items block
    // itself has to be freed.
    for (intptr_t i = 1; i <= 40; ++i) PtrArray_Push(&list, reinterpret_cast<void*>(i));
    EXPECT_EQ(list.count, 40);
    EXPECT_EQ(list.items[39], reinterpret_cast<void*>(40));
    MM_FREE(list.items);
    Value_Free(&a);
}

TEST_F(BuiltinsArrayTest, HugeRequestsAreErrorsAndLongCopiesStopAtTheSource) {
    // Given a value up front so that Value_Free has something valid to release when the call fails
    // before assigning.
    RValue r = Undefined();
    EXPECT_EQ(ErrorOf([&] { r = Call("array_create", {Real(1e9)}); }),
              "array_create :: size 1000000000 is past the limit of 67108864 elements");
    Value_Free(&r);
    // Past one packed row every row up to the last element is filled with zeros.
    RValue wide = Call("array_create", {Real(40000)});
    ASSERT_EQ(wide.arr->rowCount, 2);
    EXPECT_EQ(wide.arr->rows[0].length, ARRAY_INDEX_STRIDE);
    // With rows of 32000, the remaining 8000 elements go into row 1.
    EXPECT_EQ(wide.arr->rows[1].length, 40000 - ARRAY_INDEX_STRIDE);
    EXPECT_EQ(wide.arr->rows[0].values[5].kind, KIND_NUMBER);
    Value_Free(&wide);
    // A length of 2^31 - 1 over a 4-element source copies the 4 elements and stops.
    RValue source = Array({1, 2, 3, 4}), dest = Array({9});
    Call("array_copy", {dest, Real(1), source, Real(0), Real(2147483647.0)});
    EXPECT_EQ(Numbers(dest), (std::vector<double>{9, 1, 2, 3, 4}));
    // Source positions -2 and -1 hold nothing, so destination 0 and 1 keep their 9 and 1, and the
    // four source elements fill indexes 2 to 5.
    Call("array_copy", {dest, Real(0), source, Real(-2), Real(2147483647.0)});
    EXPECT_EQ(Numbers(dest), (std::vector<double>{9, 1, 1, 2, 3, 4}));  // source 0 lands at 0 + 2
    // Within one array the backwards order still holds.
    Call("array_copy", {source, Real(2), source, Real(0), Real(1000)});
    EXPECT_EQ(Numbers(source), (std::vector<double>{1, 2, 1, 2, 3, 4}));
    Value_Free(&source);
    Value_Free(&dest);
}

}  // namespace
