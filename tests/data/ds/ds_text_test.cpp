// ds_text_test.cpp - the text forms of the ds containers: the known texts, round trips of every
// value kind through every container kind, the older and legacy modes, the legacy map form, and
// damaged texts that must leave the container as it was.
#include "data/ds/ds_fixture.h"

#include <functional>

#include "data/ds/ds_grid.h"
#include "data/ds/ds_list.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_priority.h"
#include "data/ds/ds_queue.h"
#include "data/ds/ds_stack.h"
#include "data/file/stream.h"
#include "runtime/memory/memory_manager.h"

namespace {

// Checks the texts that the ds containers write and read back: hex digits of a stream holding a
// container code, its counts or sizes, and then each value as a kind and a payload. Write and Hex
// produce such texts from a container or from a hand-built stream, and the tests feed them to
// ReadFromString of another container. AllKinds and Same provide the values and the comparison for
// the round trips. The other tests cover the older layouts, and the line between a text that
// merely ends early, which is filled with zeros, and a damaged one, which is refused.
class DsText : public DsFixture {
protected:
    template <typename T>
    static std::string Write(const T& container) {
        // The container allocates the text and the caller owns it, so it is copied into a
        // std::string and released with MM_FREE. A null text reads as empty.
        char* text = nullptr;
        container.WriteToString(&text);
        std::string s = text ? text : "";
        MM_FREE(text);
        return s;
    }
    // Turns a stream built by hand into the same text form that ReadFromString takes, which lets a
    // test write layouts the containers themselves would not produce.
    static std::string Hex(CStream& s) {
        char* text = nullptr;
        s.ToHexString(&text);
        std::string out = text ? text : "";
        MM_FREE(text);
        return out;
    }
    // One value of every kind the text form carries, an array holding a nested array among them.
    static std::vector<RValue> AllKinds() {
        std::vector<RValue> v;
        v.push_back(Real(1.5));
        v.push_back(Str("text"));
        v.push_back(Str(""));
        v.push_back(Bool(1));
        v.push_back(I32(-7));
        // 2^40 does not fit in 32 bits, so a value cut to an int32 on the way would come back as
        // 0.
        v.push_back(I64(int64_t(1) << 40));
        v.push_back(Undefined());
        v.push_back(Ptr(0x12345678));
        RValue arr = Undefined();
        RValue one = Real(1), inner = Undefined(), word = Str("w");
        Value_AssignIndexed(&inner, &word, 0);
        Value_AssignIndexed(&arr, &one, 0);
        Value_AssignIndexed(&arr, &inner, ARRAY_INDEX_STRIDE + 1);  // row 1, column 1
        // The arrays hold their own references to inner and word, so the local ones are dropped.
        // arr is not freed, because its reference passes to the vector, and the caller releases
        // everything with FreeAll.
        Value_Free(&inner);
        Value_Free(&word);
        v.push_back(arr);
        return v;
    }
    static void FreeAll(std::vector<RValue>& v) {
        for (RValue& x : v) Value_Free(&x);
    }
    // Same kind and payload, arrays compared element by element.
    static bool Same(const RValue& a, const RValue& b) {
        if (a.kind != b.kind) return false;
        switch (a.Kind()) {
        // A missing string and an empty one count as equal, so the empty text may come back in
        // either form.
        case KIND_STRING: return std::string(a.str && a.str->text ? a.str->text : "") ==
                                 std::string(b.str && b.str->text ? b.str->text : "");
        case KIND_ARRAY: {
            // Rows may differ in length, so each row's length is compared before its elements, and
            // nested arrays are handled by recursion.
            if (a.arr->rowCount != b.arr->rowCount) return false;
            for (int32_t r = 0; r < a.arr->rowCount; ++r) {
                if (a.arr->rows[r].length != b.arr->rows[r].length) return false;
                for (int32_t c = 0; c < a.arr->rows[r].length; ++c)
                    if (!Same(a.arr->rows[r].values[c], b.arr->rows[r].values[c])) return false;
            }
            return true;
        }
        // An undefined value has no meaningful payload, so its bits are not compared.
        case KIND_UNDEFINED: return true;
        // Compares all 64 payload bits, so reals must match exactly and not just nearly.
        default: return a.v64 == b.v64;
        }
    }
};

TEST_F(DsText, KnownTexts) {
    CDS_List list;
    // Integers are written low byte first: 2E010000 is 0x12E, the list code 302, followed by a
    // count of 0.
    EXPECT_EQ(Write(list), "2E01000000000000");
    RValue one = Real(1);
    list.Add(&one);
    // After the code come the count 1, the kind 0 for a real, and the eight bytes of 1.0, whose
    // usual form 3FF0000000000000 appears reversed.
    EXPECT_EQ(Write(list), "2E010000" "01000000" "00000000" "000000000000F03F");
    CDS_Grid grid(2, 1);
    RValue two = Real(2);
    grid.SetCell(1, 0, &two);
    // code 602, width 2, height 1, then cell (0,0) = 0 and cell (1,0) = 2.
    EXPECT_EQ(Write(grid), "5A020000" "02000000" "01000000" "00000000" "0000000000000000" "00000000" "0000000000000040");

    CDS_List read;
    ASSERT_TRUE(read.ReadFromString("2e0100000100000000000000000000000000f03f", false));  // either case
    ASSERT_EQ(read.GetCount(), 1);
    EXPECT_EQ(read.GetItem(0)->val, 1);
}

TEST_F(DsText, EveryKindRoundTripsThroughEveryContainer) {
    std::vector<RValue> values = AllKinds();
    const size_t n = values.size();
    // Each container kind filled with the values, written, read into a fresh one and read back.
    struct Kind {
        const char* name;
        std::function<std::vector<RValue>(const std::vector<RValue>&)> roundTrip;
    };
    // The slots point into a container that is destroyed when the lambda returns, so each value is
    // copied out with a reference of its own.
    auto copies = [](std::vector<RValue*> slots) {
        std::vector<RValue> out;
        for (RValue* s : slots) {
            RValue c = Undefined();
            Value_Assign(&c, s);
            out.push_back(c);
        }
        return out;
    };
    const Kind kinds[] = {
        {"list", [&](const std::vector<RValue>& in) {
             CDS_List a, b;
             for (const RValue& v : in) a.Add(&v);
             EXPECT_TRUE(b.ReadFromString(Write(a).c_str(), false));
             std::vector<RValue*> slots;
             for (int32_t i = 0; i < b.GetCount(); ++i) slots.push_back(b.GetItem(i));
             return copies(slots);
         }},
        {"stack", [&](const std::vector<RValue>& in) {
             CDS_Stack a, b;
             for (const RValue& v : in) a.Push(&v);
             EXPECT_TRUE(b.ReadFromString(Write(a).c_str(), false));
             // Popping gives the last value first, so each slot is inserted at the front to
             // restore the order of the input. The slots are read only after the loop, which
             // relies on Pop leaving the value in the stack's storage.
             std::vector<RValue*> slots;
             while (RValue* s = b.Pop()) slots.insert(slots.begin(), s);
             return copies(slots);
         }},
        {"queue", [&](const std::vector<RValue>& in) {
             CDS_Queue a, b;
             // Enqueuing and dequeuing one value first moves the head to 1, so the text has to
             // describe a queue that does not start at slot 0.
             RValue gone = Str("dequeued");
             a.Enqueue(&gone);
             a.Dequeue();
             Value_Free(&gone);
             for (const RValue& v : in) a.Enqueue(&v);
             EXPECT_TRUE(b.ReadFromString(Write(a).c_str(), false));
             // Head and capacity come back as they were: the used-up front slot is kept in the
             // text instead of being packed away.
             EXPECT_EQ(b.GetHeadIndex(), 1);
             EXPECT_EQ(b.GetCapacity(), a.GetCapacity());
             std::vector<RValue*> slots;
             while (RValue* s = b.Dequeue()) slots.push_back(s);
             return copies(slots);
         }},
        {"priority", [&](const std::vector<RValue>& in) {
             CDS_Priority a, b;
             for (size_t i = 0; i < in.size(); ++i) {
                 // The priority is the input index, so taking the minimum each time returns the
                 // values in their original order.
                 RValue p = Real(double(i));
                 a.Add(&in[i], &p);
             }
             EXPECT_TRUE(b.ReadFromString(Write(a).c_str(), false));
             std::vector<RValue> out;
             for (size_t i = 0; i < in.size(); ++i) {
                 RValue r = Undefined();
                 b.DeleteMin(&r);
                 // The removed value now belongs to r, and that reference moves on into the
                 // result, so nothing is freed here.
                 out.push_back(r);
             }
             return out;
         }},
        {"grid", [&](const std::vector<RValue>& in) {
             // The values go into row 1 and row 0 stays at zero, which would expose width and
             // height being swapped. The target starts with no cells and takes its size from the
             // text.
             CDS_Grid a(int32_t(in.size()), 2), b(0, 0);
             for (size_t i = 0; i < in.size(); ++i) a.SetCell(int32_t(i), 1, &in[i]);
             EXPECT_TRUE(b.ReadFromString(Write(a).c_str(), false));
             EXPECT_EQ(b.GetHeight(), 2);
             std::vector<RValue*> slots;
             for (int32_t x = 0; x < b.GetWidth(); ++x) slots.push_back(b.Cell(x, 1));
             return copies(slots);
         }},
        {"map values and keys", [&](const std::vector<RValue>& in) {
             CDS_Map a, b;
             for (size_t i = 0; i < in.size(); ++i) {
                 // Each value is stored under its index and looked up by it, so the order in which
                 // the map writes its entries does not matter.
                 RValue k = Real(double(i));
                 a.Add(&k, &in[i]);
             }
             // Adds a text key next to the number keys, so both kinds of key go through the text.
             RValue textKey = Str("key"), flag = Bool(1);
             a.Add(&textKey, &flag);
             EXPECT_TRUE(b.ReadFromString(Write(a).c_str()));
             EXPECT_EQ(b.GetCount(), int32_t(in.size()) + 1);
             EXPECT_TRUE(b.Exists(&textKey));
             Value_Free(&textKey);
             std::vector<RValue*> slots;
             for (size_t i = 0; i < in.size(); ++i) {
                 RValue k = Real(double(i));
                 CDS_Map::Entry* e = b.Find(&k);
                 slots.push_back(e ? &e->value : nullptr);
             }
             return copies(slots);
         }},
    };
    for (const Kind& k : kinds) {
        std::vector<RValue> back = k.roundTrip(values);
        // Stops here on a wrong count, since the loop below indexes both vectors up to n.
        ASSERT_EQ(back.size(), n) << k.name;
        for (size_t i = 0; i < n; ++i) EXPECT_TRUE(Same(back[i], values[i])) << k.name << " value " << i << ": " << Describe(back[i]);
        FreeAll(back);
    }
    FreeAll(values);
}

TEST_F(DsText, NestedContainersAreWrittenAsTheirIndex) {
    int32_t l = DsList_Create();
    int32_t m = DsMap_Create();
    DsList_AddMap(l, m);
    CDS_List copy;
    // The mark that made the list the owner of the map is not part of the text; only the index is
    // written, as an ordinary number.
    ASSERT_TRUE(copy.ReadFromString(Write(*g_DsLists.Get(l)).c_str(), false));
    EXPECT_EQ(copy.GetItem(0)->kind, KIND_NUMBER);  // unmarked: the copy does not own the map
    EXPECT_EQ(copy.GetItem(0)->val, m);
    copy.Clear();
    EXPECT_NE(g_DsMaps.Get(m), nullptr);
}

TEST_F(DsText, OlderAndLegacyModes) {
    // Code 301 with reals, strings and arrays reads like 302.
    CDS_List list;
    RValue r = Real(2), s = Str("ab");
    list.Add(&r);
    list.Add(&s);
    std::string current = Write(list);
    // Only the lowest byte of the code changes, from 2E to 2D, which turns 302 into 301 and leaves
    // the values as they were.
    std::string older = "2D" + current.substr(2);
    CDS_List a, b;
    ASSERT_TRUE(a.ReadFromString(current.c_str(), false));
    ASSERT_TRUE(b.ReadFromString(older.c_str(), false));
    EXPECT_TRUE(Same(*a.GetItem(0), *b.GetItem(0)));
    EXPECT_TRUE(Same(*a.GetItem(1), *b.GetItem(1)));

    // In the older mode a kind other than 0, 1 or 2 consumes no payload.
    CStream st;
    st.WriteInt32(301);
    st.WriteInt32(2);
    // The next kind must be read directly after this one. A reader that took four payload bytes
    // here would swallow KIND_NUMBER and then read half of the real 3 as a kind.
    st.WriteInt32(KIND_INT32);  // no payload follows in this mode
    st.WriteInt32(KIND_NUMBER);
    st.WriteReal(3);
    CDS_List c;
    ASSERT_TRUE(c.ReadFromString(Hex(st).c_str(), false));
    EXPECT_EQ(c.GetItem(0)->kind, KIND_INT32);
    EXPECT_EQ(c.GetItem(0)->v32, 0);
    EXPECT_EQ(c.GetItem(1)->val, 3);

    // Legacy: kind, real and text per value; every value becomes the text.
    CStream lg;
    // The code is the current 302, so nothing in the text marks it as legacy; the caller selects
    // that layout with the second argument.
    lg.WriteInt32(302);
    lg.WriteInt32(1);
    lg.WriteInt32(KIND_NUMBER);
    lg.WriteReal(9);
    lg.WriteString("nine");
    CDS_List d;
    ASSERT_TRUE(d.ReadFromString(Hex(lg).c_str(), true));
    // The stored kind said number and the real was 9, but both are dropped in favour of the text
    // "nine".
    ASSERT_EQ(d.GetItem(0)->Kind(), KIND_STRING);
    EXPECT_STREQ(d.GetItem(0)->str->text, "nine");
    Value_Free(&s);
}

TEST_F(DsText, LegacyMapForm) {
    struct Case {
        const char* text;
        bool ok;
        int32_t count;
    };
    // Each entry is a type, a key and a value, separated by a comma or a colon. Type 0 has two
    // numbers, 1 a text key and a number, and 3 two texts, with texts given as hex bytes. So
    // 3:41:42 stores "B" under "A", and 1:41:3FF0000000000000 adds a second entry under "A".
    // Numbers take exactly 16 digits, high byte first, the reverse of the current form.
    const Case cases[] = {
        {"1:41,3FF0000000000000", true, 1},                            // key "A", number 1
        {"1:41,3FF0000000000000,", true, 1},                           // a trailing separator
        {"3:41:42,1:41:3FF0000000000000", true, 2},                    // repeated keys stay repeated
        {"0:3FF0000000000000:4000000000000000", true, 1},              // number key, number value
        {"1:41,3FF00000000000001", false, 0},                          // a number of 17 digits
        {"1:41,3FF00", false, 0},                                      // too few digits
        {"1:4,3FF0000000000000", false, 0},                            // half a byte
        {"9:41,3FF0000000000000", false, 0},                           // no such type
        {"1:41", false, 0},                                            // no value
    };
    for (const Case& c : cases) {
        CDS_Map map;
        RValue keep = Str("keep");
        // An entry that is there beforehand tells the outcomes apart: a good text replaces it, so
        // it is missing from the count, while a damaged one must leave it in place.
        map.Add(&keep, &keep);
        EXPECT_EQ(map.ReadFromString(c.text), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(map.GetCount(), c.count) << c.text;
        else EXPECT_TRUE(map.Exists(&keep)) << c.text;  // damaged: unchanged
        Value_Free(&keep);
    }
    CDS_Map map;
    ASSERT_TRUE(map.ReadFromString("1:41,3FF0000000000000"));
    // Looks the entry up by its decoded key, which proves that 41 became "A" and was not kept as
    // digits.
    RValue a = Str("A");
    EXPECT_EQ(map.Find(&a)->value.val, 1);
    Value_Free(&a);
}

TEST_F(DsText, MapTextsWithoutACodeEmptyTheMap) {
    // Here no map code can be read: nothing at all, half a byte, characters that are not hex, and
    // the code of a list.
    for (const char* text : {"", "2", "ZZ", "2E01000000000000"}) {
        CDS_Map map;
        RValue k = Real(1);
        map.Add(&k, &k);
        EXPECT_FALSE(map.ReadFromString(text)) << text;
        // The read reports failure and still clears the map, so a caller cannot take false to mean
        // that the old content survives.
        EXPECT_EQ(map.GetCount(), 0) << text;
    }
    CDS_Map map;
    EXPECT_FALSE(map.ReadFromString(nullptr));
    // The first of two equal keys wins in the hex form.
    CStream st;
    st.WriteInt32(402);
    st.WriteInt32(2);
    // Writes the same key twice, with the values 1 and 2. Unlike the legacy form, which keeps
    // repeated keys, this one ends with a single entry holding 1.
    for (double v : {1.0, 2.0}) {
        st.WriteInt32(KIND_STRING);
        st.WriteString("k");
        st.WriteInt32(KIND_NUMBER);
        st.WriteReal(v);
    }
    ASSERT_TRUE(map.ReadFromString(Hex(st).c_str()));
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(map.FindFirst()->value.val, 1);
}

TEST_F(DsText, DamagedTextsLeaveTheContainerAsItWas) {
    // Each damaged text is offered to every kind with a matching code; none may change.
    auto code = [](int32_t c, std::initializer_list<int32_t> ints, int extraBytes) {
        // Builds a text from the container code, the given integers and a number of zero bytes, so
        // a case can stop at any byte.
        CStream s;
        s.WriteInt32(c);
        for (int32_t i : ints) s.WriteInt32(i);
        for (int i = 0; i < extraBytes; ++i) s.WriteBytes("\0", 1);
        char* text = nullptr;
        s.ToHexString(&text);
        std::string out = text;
        MM_FREE(text);
        return out;
    };
    struct Case {
        const char* name;
        std::string text;
    };
    // A text is refused when it ends inside a value or promises far more values than it holds. The
    // truncated real has a count of 1, the kind 0 and then three of its eight bytes. The truncated
    // string announces 100 characters and supplies four bytes.
    const Case lists[] = {
        {"count far beyond the data", code(302, {100000}, 0)},
        {"huge count", code(302, {0x7fffffff}, 4)},
        {"negative count", code(302, {-1}, 0)},
        {"truncated real", code(302, {1, 0}, 3)},
        {"truncated string", code(302, {1, KIND_STRING, 100}, 4)},
        {"array rows beyond the data", code(302, {1, KIND_ARRAY, 1000000}, 0)},
        {"wrong code", code(303, {0}, 0)},
    };
    for (const Case& c : lists) {
        CDS_List list;
        RValue keep = Real(42);
        list.Add(&keep);
        EXPECT_FALSE(list.ReadFromString(c.text.c_str(), false)) << c.name;
        // The refusal must come without side effects, so the old item is still the only one, and
        // asserting the count first guards the access below.
        ASSERT_EQ(list.GetCount(), 1) << c.name;
        EXPECT_EQ(list.GetItem(0)->val, 42) << c.name;
    }
    // The queue header is tail, head, capacity, so {1, 2, 3} has its head beyond its tail and {4,
    // 0, 2} its tail beyond its capacity. The grid sizes target 32-bit products: 0x10000 squared
    // wraps to 0 and 0x7fffffff squared wraps to 1, both of which would pass for small grids. The
    // short grid stops in the middle of its first real.
    const Case others[] = {
        {"stack", code(102, {5}, 4)},
        {"queue head past tail", code(202, {1, 2, 3, 0, 0, 0}, 0)},
        {"queue tail past capacity", code(202, {4, 0, 2, 0, 0}, 0)},
        {"queue far short", code(202, {1, 0, 90000}, 0)},
        {"priority far short", code(502, {20000, 0, 0, 0}, 0)},
        {"grid huge", code(602, {0x10000, 0x10000}, 0)},
        {"grid whose cell count overflows", code(602, {0x7fffffff, 0x7fffffff}, 0)},
        {"grid negative", code(602, {-1, 2}, 0)},
        {"grid short", code(602, {2, 2, 0, 0}, 0)},
    };
    RValue keep = Real(42);
    CDS_Stack stack;
    stack.Push(&keep);
    CDS_Queue queue;
    queue.Enqueue(&keep);
    CDS_Priority pq;
    pq.Add(&keep, &keep);
    CDS_Grid grid(1, 1);
    grid.SetCell(0, 0, &keep);
    CDS_Map map;
    map.Add(&keep, &keep);
    for (const Case& c : others) {
        const char* t = c.text.c_str();
        // Every text goes to all four containers, since || moves on as long as each read returns
        // false. Three of them therefore also see a code that is not their own.
        EXPECT_FALSE(stack.ReadFromString(t, false) || queue.ReadFromString(t, false) || pq.ReadFromString(t, false) ||
                     grid.ReadFromString(t, false))
            << c.name;
    }
    // A map text of the right code but cut short (a text without one empties the map instead).
    EXPECT_FALSE(map.ReadFromString(code(402, {2, KIND_NUMBER}, 0).c_str()));
    // The containers were filled once and went through all the texts, so a change made by any
    // single read would still show here.
    EXPECT_EQ(stack.Top()->val, 42);
    EXPECT_EQ(queue.Head()->val, 42);
    EXPECT_EQ(pq.FindMax()->val, 42);
    EXPECT_EQ(grid.Cell(0, 0)->val, 42);
    EXPECT_EQ(map.Find(&keep)->value.val, 42);
}

TEST_F(DsText, TextsCutShortReadTheMissingValuesAsZero) {
    // Each text holds the real 1.5 and then ends; the count promises more.
    auto cut = [](std::initializer_list<int32_t> header) {
        // Writes the header integers and then exactly one complete value. The text thus ends on
        // the boundary between two values, which is what separates it from the damaged texts.
        CStream s;
        for (int32_t i : header) s.WriteInt32(i);
        s.WriteInt32(KIND_NUMBER);
        s.WriteReal(1.5);
        char* text = nullptr;
        s.ToHexString(&text);
        std::string out = text;
        MM_FREE(text);
        return out;
    };
    CDS_List list;
    // The count is 3 and one value follows, so items 1 and 2 are filled in as the real 0.
    ASSERT_TRUE(list.ReadFromString(cut({302, 3}).c_str(), false));
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetItem(0)->val, 1.5);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(list.GetItem(i)->kind, KIND_NUMBER);
        EXPECT_EQ(list.GetItem(i)->val, 0);
    }
    CDS_Stack stack;
    ASSERT_TRUE(stack.ReadFromString(cut({102, 2}).c_str(), false));
    EXPECT_EQ(stack.GetCount(), 2);
    // The values are stored from the bottom up, so the 1.5 is at the bottom and the zero that was
    // filled in is on top.
    EXPECT_EQ(stack.Top()->val, 0);
    CDS_Queue queue;
    // Tail 2, head 0 and capacity 4 give a size of 2: the head reads the stored 1.5 and the second
    // value is filled in.
    ASSERT_TRUE(queue.ReadFromString(cut({202, 2, 0, 4}).c_str(), false));
    EXPECT_EQ(queue.GetSize(), 2);
    EXPECT_EQ(queue.Head()->val, 1.5);
    EXPECT_EQ(queue.Tail()->val, 0);
    CDS_Priority pq;
    ASSERT_TRUE(pq.ReadFromString(cut({502, 2}).c_str(), false));
    EXPECT_EQ(pq.GetCount(), 2);
    CDS_Grid grid(1, 1);
    // The 2 x 2 size replaces the 1 x 1 grid; the stored value goes to the first cell and the
    // other three become 0.
    ASSERT_TRUE(grid.ReadFromString(cut({602, 2, 2}).c_str(), false));
    EXPECT_EQ(grid.Cell(0, 0)->val, 1.5);
    EXPECT_EQ(grid.Cell(1, 1)->val, 0);
    // A map whose second pair is missing gains the key 0 with the value 0.
    CStream m;
    m.WriteInt32(402);
    m.WriteInt32(2);
    m.WriteInt32(KIND_STRING);
    m.WriteString("k");
    m.WriteInt32(KIND_NUMBER);
    m.WriteReal(3);
    CDS_Map map;
    ASSERT_TRUE(map.ReadFromString(Hex(m).c_str()));
    EXPECT_EQ(map.GetCount(), 2);
    RValue zero = Real(0);
    // The missing key and the missing value are both read as the real 0, so the entry is found
    // under that key.
    ASSERT_NE(map.Find(&zero), nullptr);
    EXPECT_EQ(map.Find(&zero)->value.val, 0);
    // Up to 4096 values past the data are read as zeros; further than that the count is damage.
    EXPECT_TRUE(list.ReadFromString(cut({302, 4096 + 3}).c_str(), false));
    EXPECT_EQ(list.GetCount(), 4096 + 3);
    EXPECT_FALSE(list.ReadFromString(cut({302, 4096 + 4}).c_str(), false));
    // One value more is refused, and the list keeps the 4099 items from the read before.
    EXPECT_EQ(list.GetCount(), 4096 + 3);
}

}  // namespace
