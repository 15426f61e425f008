// Ownership rules of values: reference counts, copy on write through the array owner, growth,
// the bounds report and the error texts of bad indexing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/support/error.h"
#include "runtime/value/value.h"
#include "support/runtime_error_fixture.h"

namespace {

class ValueTest : public RuntimeErrorFixture {
protected:
    void SetUp() override {
        RuntimeErrorFixture::SetUp();
        g_ArrayBoundsReport = ArrayBoundsReport{};
    }

    static int32_t Idx(int row, int col) { return row * ARRAY_INDEX_STRIDE + col; }
    static void Store(RValue* target, int32_t index, double d) {
        RValue tmp = Real(d);
        Value_AssignIndexed(target, &tmp, index);
    }
    static double Read(RValue* src, int32_t index) {
        RValue out = Undefined();
        Array_GetElement(&out, src, index);
        double d = out.val;
        Value_Free(&out);
        return d;
    }
};

TEST_F(ValueTest, RValueIsSixteenBytesAndPointersKeepAllBits) {
    static_assert(sizeof(RValue) == 16);
    const uintptr_t high = uintptr_t{0x7f12345678ab} & ~uintptr_t{7};
    for (uint32_t kind : {KIND_PTR, KIND_ITERATOR}) {
        RValue src = Undefined(), dst = Undefined();
        src.kind = kind;
        src.ptr = reinterpret_cast<void*>(high);
        Value_Assign(&dst, &src);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(dst.ptr), high) << kind;
        RValue cc;
        Value_CopyConstruct(&cc, &src);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(cc.ptr), high) << kind;
    }
}

TEST_F(ValueTest, AssignmentCountsReferences) {
    RValue a = Str("hello"), b = Undefined(), c = Real(1);
    Value_Assign(&b, &a);
    Value_Assign(&c, &a);
    ASSERT_EQ(a.str, b.str);
    EXPECT_EQ(a.str->refCount.load(), 3);
    Value_Assign(&a, &a);  // self-assignment changes nothing
    EXPECT_EQ(a.str->refCount.load(), 3);
    Value_Free(&b);
    EXPECT_EQ(b.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(a.str->refCount.load(), 2);
    Value_Free(&c);
    Value_Free(&a);
}

TEST_F(ValueTest, AssigningAStringToItsOwnTextIsSafe) {
    RValue a = Str("abc");
    Value_AssignString(&a, a.str->text);
    EXPECT_STREQ(Value_StringTextOrNull(&a), "abc");
    Value_Free(&a);
}

TEST_F(ValueTest, ArraySelfAssignmentAndAssignmentIntoOwnElementKeepTheArray) {
    RValue a = Undefined();
    Store(&a, Idx(0, 0), 1);
    Store(&a, Idx(0, 1), 2);
    ArrayRecord* rec = a.arr;
    Value_Assign(&a, &a);
    EXPECT_EQ(a.arr, rec);
    EXPECT_EQ(rec->refCount.load(), 1);

    // a[0] = a: the element now holds the record itself, which must survive.
    RValue* elem = Value_ArrayElement(&a, Idx(0, 0));
    Value_Assign(elem, &a);
    EXPECT_EQ(rec->refCount.load(), 2);
    EXPECT_EQ(elem->Kind(), KIND_ARRAY);
    EXPECT_EQ(Read(&a, Idx(0, 1)), 2.0);
    // Break the cycle before releasing.
    Value_SetReal(Value_ArrayElement(&a, Idx(0, 0)), 0);
    Value_Free(&a);
}

// a = a[0] where a is the only holder: releasing a frees the element, so its content must be
// taken first. One case per element kind that holds a reference.
TEST_F(ValueTest, AssigningAnElementToItsOnlyHolderKeepsTheElement) {
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "array element" : "string element");
        RValue a = Undefined(), inner = Undefined();
        if (nested) {
            Store(&inner, Idx(0, 2), 7);
            Value_AssignIndexed(&a, &inner, Idx(0, 0));
            Value_Free(&inner);
        } else {
            RValue text = Str("kept");
            Value_AssignIndexed(&a, &text, Idx(0, 0));
            Value_Free(&text);
        }
        Value_Assign(&a, Value_ArrayElement(&a, Idx(0, 0)));
        if (nested) {
            ASSERT_EQ(a.Kind(), KIND_ARRAY);
            EXPECT_EQ(a.arr->refCount.load(), 1);
            EXPECT_EQ(Read(&a, Idx(0, 2)), 7.0);
        } else {
            ASSERT_EQ(a.Kind(), KIND_STRING);
            EXPECT_EQ(a.str->refCount.load(), 1);
            EXPECT_STREQ(Value_StringTextOrNull(&a), "kept");
        }
        Value_Free(&a);
    }
}

// The destination owned the shared record; after assigning it the other holder's value, that
// holder owns it.
TEST_F(ValueTest, AssignmentHandsOwnershipToTheSourceWhenTheOwnerIsOverwritten) {
    RValue owner = Undefined(), sharer = Undefined();
    Store(&owner, 0, 1);
    Value_Assign(&sharer, &owner);
    ASSERT_EQ(owner.arr->owner, &owner);
    Value_Assign(&owner, &sharer);
    EXPECT_EQ(owner.arr, sharer.arr);
    EXPECT_EQ(owner.arr->refCount.load(), 2);
    EXPECT_EQ(owner.arr->owner, &sharer);
    Value_Free(&owner);
    Value_Free(&sharer);
}

TEST_F(ValueTest, CopyOnWriteThroughNonOwnerAndSharedOwnerWrites) {
    RValue owner = Undefined(), sharer = Undefined(), other = Undefined();
    Store(&owner, 0, 10);
    Value_Assign(&sharer, &owner);
    Value_Assign(&other, &owner);
    ASSERT_EQ(owner.arr, sharer.arr);
    EXPECT_EQ(owner.arr->owner, &owner);

    // A write through a holder that is not the owner gives it a private copy.
    Store(&sharer, 0, 20);
    EXPECT_NE(sharer.arr, owner.arr);
    EXPECT_EQ(Read(&owner, 0), 10.0);
    EXPECT_EQ(Read(&sharer, 0), 20.0);
    EXPECT_EQ(sharer.arr->owner, &sharer);

    // The owner writes in place: every holder still sharing the record sees it.
    Store(&owner, 0, 30);
    EXPECT_EQ(owner.arr, other.arr);
    EXPECT_EQ(Read(&other, 0), 30.0);
    EXPECT_EQ(Read(&sharer, 0), 20.0);
    for (RValue* v : {&owner, &sharer, &other}) Value_Free(v);
}

TEST_F(ValueTest, WritingTwoFiveIntoEmptyArrayGrowsRowsAndColumns) {
    RValue a = Undefined();
    Store(&a, Idx(2, 5), 7);
    ArrayRecord* rec = a.arr;
    ASSERT_EQ(rec->rowCount, 3);
    EXPECT_EQ(rec->rows[0].length, 0);
    EXPECT_EQ(rec->rows[1].length, 0);
    ASSERT_EQ(rec->rows[2].length, 6);
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(rec->rows[2].values[c].Kind(), KIND_NUMBER);
        EXPECT_EQ(rec->rows[2].values[c].val, 0.0);
    }
    EXPECT_EQ(rec->rows[2].values[5].val, 7.0);
    Value_Free(&a);
}

// Rows grow by doubling so that appends are amortised, yet the visible length is always the
// highest index written + 1 and every newly visible element reads 0, also when the block already
// had room because the row was made shorter.
// A fill running past a full row makes the next row whole at once (no growth step by step), and
// shows only what it wrote: elements it skips read 0 though the room was made ahead of them.
TEST_F(ValueTest, AFillPastAFullRowMakesTheNextRowWhole) {
    RValue a = Undefined();
    for (int i = 0; i < ARRAY_INDEX_STRIDE + 1; ++i) Store(&a, i, 1.5);
    ASSERT_EQ(a.arr->rowCount, 2);
    EXPECT_EQ(a.arr->rows[1].length, 1);
    EXPECT_EQ(a.arr->rows[1].capacity, ARRAY_INDEX_STRIDE);
    Store(&a, ARRAY_INDEX_STRIDE + 40, 2);
    EXPECT_EQ(a.arr->rows[1].length, 41);
    for (int c = 1; c < 40; ++c) EXPECT_EQ(Read(&a, ARRAY_INDEX_STRIDE + c), 0.0) << c;
    EXPECT_EQ(Read(&a, ARRAY_INDEX_STRIDE + 40), 2.0);
    Value_Free(&a);
}

TEST_F(ValueTest, AppendsGrowGeometricallyButShowOnlyWrittenLength) {
    RValue a = Undefined();
    for (int i = 0; i < 1000; ++i) {
        Store(&a, i, i + 0.5);
        ASSERT_EQ(a.arr->rows[0].length, i + 1);
    }
    EXPECT_GE(a.arr->rows[0].capacity, 1000);
    for (int i = 0; i < 1000; i += 97) EXPECT_EQ(Read(&a, i), i + 0.5);

    ArrayRow& row = a.arr->rows[0];
    for (int i = 10; i < row.length; ++i) Value_Free(&row.values[i]);
    row.length = 10;  // as a shrinking built-in leaves it
    Store(&a, 20, 9);
    EXPECT_EQ(row.length, 21);
    for (int i = 10; i < 20; ++i) {
        EXPECT_EQ(row.values[i].Kind(), KIND_NUMBER) << i;
        EXPECT_EQ(Read(&a, i), 0.0) << i;
    }

    Store(&a, Idx(6, 2), 3);
    ASSERT_EQ(a.arr->rowCount, 7);
    for (int r = 1; r < 6; ++r) EXPECT_EQ(a.arr->rows[r].length, 0) << r;
    EXPECT_EQ(a.arr->rows[6].length, 3);

    RValue copy = Undefined();
    Value_Assign(&copy, &a);
    Store(&copy, 0, -1);  // a private copy holds exactly the visible elements
    EXPECT_EQ(copy.arr->rows[0].length, 21);
    EXPECT_EQ(Read(&a, 0), 0.5);
    Value_Free(&copy);
    Value_Free(&a);
}

// Counted elements (strings) keep their texts and references through a row's growth, a second
// row and private copies of short and long rows.
TEST_F(ValueTest, ElementsKeepTheirValuesAcrossGrownBlocksAndCopies) {
    constexpr int kShort = 5;
    auto text = [](int i) { return "item " + std::to_string(i); };
    auto storeText = [&](RValue* a, int32_t index, int i) {
        RValue s = Undefined();
        Value_SetString(&s, text(i).c_str());
        Value_AssignIndexed(a, &s, index);
        Value_Free(&s);
    };
    auto readText = [](RValue* a, int32_t index) {
        RValue out = Undefined();
        Array_GetElement(&out, a, index);
        const char* t = Value_StringTextOrNull(&out);
        std::string result = t ? t : "<none>";
        Value_Free(&out);
        return result;
    };
    for (int length : {1, kShort, kShort + 1, 3 * kShort}) {
        for (bool secondRow : {false, true}) {
            SCOPED_TRACE(testing::Message() << "length " << length << (secondRow ? ", two rows" : ""));
            RValue a = Undefined();
            for (int i = 0; i < length; ++i) storeText(&a, i, i);
            if (secondRow) storeText(&a, Idx(1, 2), 100);
            RValue copy = Undefined();
            Value_Assign(&copy, &a);
            storeText(&copy, 0, -1);  // a private copy
            // The original grows, then both are read back whole.
            for (int i = length; i < length + kShort + 1; ++i) storeText(&a, i, i);
            for (int i = 0; i < length + kShort + 1; ++i) ASSERT_EQ(readText(&a, i), text(i)) << i;
            ASSERT_EQ(a.arr->rows[0].length, length + kShort + 1);
            EXPECT_EQ(readText(&copy, 0), text(-1));
            for (int i = 1; i < length; ++i) EXPECT_EQ(readText(&copy, i), text(i)) << i;
            EXPECT_EQ(copy.arr->rows[0].length, length);
            if (secondRow) {
                EXPECT_EQ(readText(&a, Idx(1, 2)), text(100));
                EXPECT_EQ(readText(&copy, Idx(1, 2)), text(100));
            }
            Value_Free(&copy);
            Value_Free(&a);
        }
    }
}

TEST_F(ValueTest, NegativePackedIndexesNeverGrowAnything) {
    for (int32_t index : {-1, -32000, -32001, -32003}) {
        SCOPED_TRACE(index);
        RValue a = Undefined();
        Store(&a, 0, 1);  // one row, one element
        g_ArrayBoundsReport = ArrayBoundsReport{};
        Store(&a, index, 9);
        EXPECT_EQ(a.arr->rowCount, 1);
        EXPECT_EQ(a.arr->rows[0].length, 1);
        EXPECT_EQ(g_ArrayBoundsReport.failed, 1);
        EXPECT_EQ(Array_ElementForWrite(&a, index), nullptr);
        EXPECT_EQ(a.arr->rowCount, 1);
        EXPECT_EQ(a.arr->rows[0].length, 1);
        Value_Free(&a);
    }
}

TEST_F(ValueTest, OutOfRangeReadGivesZeroAndFalseAndFillsReport) {
    struct Case {
        int32_t index;
        int32_t row, column, rowCount, rowLength;
    };
    const Case cases[] = {
        {Idx(0, 3), 0, 3, 2, 2},   // column past the row
        {Idx(5, 0), 5, 0, 2, -1},  // no such row
        {-1, 0, -1, 2, 2},         // negative column in row 0
        {Idx(1, 0), 1, 0, 2, 0},   // empty row
    };
    RValue a = Undefined();
    Store(&a, Idx(0, 1), 1);
    Value_ArrayElement(&a, 0);
    Array_ElementForWrite(&a, Idx(1, 0));  // row 1 exists with one element...
    a.arr->rows[1].length = 0;             // ...made empty to test the empty-row case
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        g_ArrayBoundsReport = ArrayBoundsReport{};
        RValue dst = Str("old");
        StringRecord* old = dst.str;
        old->IncRef();
        EXPECT_FALSE(Array_GetElement(&dst, &a, c.index));
        EXPECT_EQ(dst.Kind(), KIND_NUMBER);
        EXPECT_EQ(dst.val, 0.0);
        EXPECT_EQ(old->refCount.load(), 1) << "the destination's old string was released";
        old->DecRef();
        EXPECT_EQ(g_ArrayBoundsReport.failed, 1);
        EXPECT_EQ(g_ArrayBoundsReport.row, c.row);
        EXPECT_EQ(g_ArrayBoundsReport.column, c.column);
        EXPECT_EQ(g_ArrayBoundsReport.rowCount, c.rowCount);
        EXPECT_EQ(g_ArrayBoundsReport.rowLength, c.rowLength);
    }
    a.arr->rows[1].length = 1;
    Value_Free(&a);
}

TEST_F(ValueTest, ReleasingTheOwnerClearsItAndTheNextIndexerBecomesOwner) {
    RValue first = Undefined(), second = Undefined(), third = Undefined();
    Store(&first, 0, 5);
    Value_Assign(&second, &first);
    Value_Assign(&third, &first);
    ArrayRecord* rec = first.arr;
    Value_Free(&first);
    EXPECT_EQ(rec->owner, nullptr);
    EXPECT_EQ(rec->refCount.load(), 2);
    EXPECT_EQ(Read(&third, 0), 5.0);
    EXPECT_EQ(rec->owner, &third);
    // The new owner writes in place; the other holder sees it.
    Store(&third, 0, 6);
    EXPECT_EQ(third.arr, rec);
    EXPECT_EQ(Read(&second, 0), 6.0);
    Value_Free(&second);
    Value_Free(&third);
}

TEST_F(ValueTest, ElementStoreThroughOnlyHolderOfOwnerlessArrayTakesOwnership) {
    RValue a = Undefined(), b = Undefined();
    Store(&a, 0, 1);
    Value_Assign(&b, &a);
    Value_Free(&a);  // b holds the only reference; the record has no owner
    ASSERT_EQ(b.arr->owner, nullptr);
    Store(&b, 1, 2);
    EXPECT_EQ(b.arr->owner, &b);
    RValue c = Undefined();
    Value_Assign(&c, &b);
    Store(&b, 0, 3);  // owner writes in place, c sees it
    EXPECT_EQ(b.arr, c.arr);
    EXPECT_EQ(Read(&c, 0), 3.0);
    Value_Free(&b);
    Value_Free(&c);
}

TEST_F(ValueTest, ElementCopiedFromItsOwnArrayIntoALaterColumn) {
    // The source element lives in the row that grows; the stored value must not be lost.
    RValue a = Str("x"), arr = Undefined();
    Value_AssignIndexed(&arr, &a, 0);
    Value_Free(&a);
    RValue* src = Value_ArrayElement(&arr, 0);
    Value_AssignIndexed(&arr, src, 100);
    RValue out = Undefined();
    ASSERT_TRUE(Array_GetElement(&out, &arr, 100));
    EXPECT_STREQ(Value_StringTextOrNull(&out), "x");
    Value_Free(&out);
    Value_Free(&arr);
}

TEST_F(ValueTest, StringRecordCopyGivesIndependentStrings) {
    StringRecord* caption = StringRecord::New("Score: ");
    RValue a = Undefined(), b = Undefined();
    Value_SetStringRecordCopy(&a, caption);
    Value_SetStringRecordCopy(&b, caption);
    EXPECT_NE(a.str, b.str);
    EXPECT_NE(a.str, caption);
    Value_Free(&a);
    Value_Free(&b);
    EXPECT_EQ(caption->refCount.load(), 1);
    EXPECT_STREQ(caption->text, "Score: ");
    StringRecord_Destroy(caption);

    RValue none = Undefined();
    Value_SetStringRecordCopy(&none, nullptr);
    EXPECT_STREQ(Value_StringTextOrNull(&none), "");
    Value_Free(&none);
}

TEST_F(ValueTest, BadIndexingReportsTheExactTexts) {
    struct Case {
        const char* what;
        std::string expected;
    };
    RValue arr = Undefined();
    Store(&arr, Idx(0, 1), 1);
    RValue num = Real(3);
    auto run = [&](const char* what) {
        if (!std::strcmp(what, "not array")) Value_ArrayElement(&num, 0);
        if (!std::strcmp(what, "row")) Value_ArrayElement(&arr, Idx(4, 0));
        if (!std::strcmp(what, "column")) Value_ArrayElement(&arr, Idx(0, 7));
        if (!std::strcmp(what, "get")) { RValue d = Undefined(); Array_GetElement(&d, &num, 2); }
        if (!std::strcmp(what, "unset")) { RValue u; Value_InitUnset(&u); Array_ArgElement(&u, 0); }
    };
    const Case cases[] = {
        {"not array", "trying to index variable that is not an array"},
        {"row", "first index out of bounds request 4 maximum size is 1"},
        {"column", "second index out of bounds request 0,7 maximum size is 1"},
        {"get", "trying to index a variable which is not an array"},
        {"unset", "ARRAY argument is unset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_ErrorState.fatalShown = false;
        try {
            run(c.what);
            ADD_FAILURE() << "no process exit";
        } catch (const ProcessExited& e) {
            EXPECT_EQ(e.code, 1);
        }
        EXPECT_NE(LastError().find(c.expected), std::string::npos) << LastError();
    }
    // In capture mode the same faults only set the pending flag and answer as documented.
    g_ErrorState.capture = true;
    EXPECT_EQ(Value_ArrayElement(&num, 0), &num);
    EXPECT_EQ(Value_ArrayElement(&arr, Idx(4, 0)), nullptr);
    EXPECT_TRUE(g_ErrorState.pending);
    Value_Free(&arr);
}

TEST_F(ValueTest, StackEntriesDecodeByType) {
    uint8_t buf[16] = {};
    struct Case {
        int type;
        int size;
        uint32_t kind;
        double val;
    };
    const double d = 2.5;
    const float f = -1.5f;
    const int32_t i = -7;
    const int64_t l = 1234567890123;
    const Case cases[] = {{0, 8, KIND_NUMBER, 2.5}, {1, 4, KIND_NUMBER, -1.5}, {2, 4, KIND_NUMBER, -7},
                          {3, 8, KIND_NUMBER, 1234567890123.0}, {4, 4, KIND_BOOL, -7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        if (c.type == 0) std::memcpy(buf, &d, 8);
        if (c.type == 1) std::memcpy(buf, &f, 4);
        if (c.type == 2 || c.type == 4) std::memcpy(buf, &i, 4);
        if (c.type == 3) std::memcpy(buf, &l, 8);
        RValue v = Undefined();
        EXPECT_EQ(Value_FromStackEntry(&v, c.type, buf), buf + c.size);
        EXPECT_EQ(v.Kind(), c.kind);
        EXPECT_EQ(v.val, c.val);
    }
    RValue v = Real(4);
    EXPECT_EQ(Value_FromStackEntry(&v, 9, buf), buf);
    EXPECT_EQ(v.Kind(), KIND_UNDEFINED);
    v = Real(4);
    EXPECT_EQ(Value_FromStackEntry(&v, 7, buf), buf);
    EXPECT_EQ(v.Kind(), KIND_UNSET);
}

// A string entry is a 4-byte handle that the interpreter's taker turns back into its record.
StringRecord* g_takenRecord = nullptr;
uint32_t g_takenHandle = 0;

TEST_F(ValueTest, StringStackEntriesAreFourByteHandles) {
    g_takenRecord = StringRecord::New("handled");
    Value_SetStackStringTaker([](uint32_t handle) {
        g_takenHandle = handle;
        return g_takenRecord;
    });
    uint8_t buf[8] = {};
    const uint32_t handle = 0x01020304;
    std::memcpy(buf, &handle, 4);
    RValue v = Undefined();
    EXPECT_EQ(Value_FromStackEntry(&v, 6, buf), buf + 4);
    EXPECT_EQ(g_takenHandle, handle);
    EXPECT_EQ(v.Kind(), KIND_STRING);
    EXPECT_EQ(v.str, g_takenRecord);
    Value_SetStackStringTaker(nullptr);
    Value_Free(&v);
}

}  // namespace

// A join reads each side up to its first zero byte, whatever the sides' lengths (the short ones
// are scanned and copied without a call, in words that overlap), and keeps the text terminated.
TEST(StringRecordJoin, EveryLengthAndAZeroByteWithin) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (size_t la : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 40}) {
        for (size_t lb : {0, 1, 3, 4, 8, 12, 16, 17, 33}) {
            const std::string left = letters.substr(0, la), right = letters.substr(letters.size() - lb);
            StringRecord* a = StringRecord::New(left.c_str());
            StringRecord* b = StringRecord::New(right.c_str());
            StringRecord* joined = StringRecord_Join(a, b);
            ASSERT_NE(joined, nullptr);
            EXPECT_EQ(std::string(joined->text), left + right) << la << " + " << lb;
            EXPECT_EQ(joined->length, static_cast<int32_t>(la + lb));
            StringRecord::Release(joined);
            StringRecord::Release(a);
            StringRecord::Release(b);
        }
    }
    // Made from a buffer, a text may hold a zero byte: the join stops there, as it always did.
    for (size_t length : {5, 20}) {
        std::string bytes(length, 'x');
        bytes[2] = '\0';
        StringRecord* held = StringRecord::New(bytes.data(), bytes.size());
        StringRecord* tail = StringRecord::New("yz");
        StringRecord* joined = StringRecord_Join(held, tail);
        EXPECT_STREQ(joined->text, "xxyz") << length;
        EXPECT_EQ(joined->length, 4);
        StringRecord::Release(joined);
        StringRecord::Release(held);
        StringRecord::Release(tail);
    }
    StringRecord* none = StringRecord_Join(nullptr, nullptr);
    EXPECT_STREQ(none->text, "");
    StringRecord::Release(none);
}
