// The stream form and the buffer form of values: golden bytes written by hand, round trips with
// nested arrays, and data that is cut short, malformed or cyclic.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/file/stream.h"
#include "data/text/value_serialise.h"
#include "runtime/support/console.h"
#include "support/value_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian pieces for writing the expected bytes by hand.
Bytes LE32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// Lowest byte first: -2 becomes FE followed by seven FF.
Bytes LE64(uint64_t v) {
    Bytes b;
    for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The stream form puts a length before a text and no zero after it; the buffer form does the
// reverse, so the caller picks the ending.
Bytes Txt(const char* s, bool terminator) {
    Bytes b(s, s + std::strlen(s));
    if (terminator) b.push_back(0);
    return b;
}
const Bytes kOne = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};  // the double 1.0

// Turns values into the bytes of either form and compares values read back. The static helpers
// need no test state; the console members catch the messages printed for unsupported kinds.
class ValueSerialiseTest : public RuntimeErrorFixture {
protected:
    // The debug console is swapped for one that keeps its text.
    void SetUp() override {
        RuntimeErrorFixture::SetUp();
        m_saved = DebugConsole;
        DebugConsole = &m_debug;
    }
    void TearDown() override {
        // The global must stop pointing at m_debug before this object is destroyed, so the saved
        // console goes back first.
        DebugConsole = m_saved;
        RuntimeErrorFixture::TearDown();
    }
    std::string Debugged() const { return m_debug.Text(); }

    TErrStreamConsole m_debug;
    tagIConsole* m_saved = nullptr;

    static Bytes StreamForm(const RValue& v) {
        CStream s;
        WriteValue(&s, &v);
        // Copies up to the position, not the size, because a growing stream can hold unused bytes
        // behind the last write.
        return Bytes(s.GetBuffer(), s.GetBuffer() + s.GetPosition());
    }
    static Bytes BufferForm(const RValue& v, int32_t alignment = 1) {
        Buffer_Standard b(0, eBuffer_Grow, alignment);
        Value_WriteToBuffer(&v, &b);
        // m_used counts the written bytes, including any padding that the alignment adds.
        return Bytes(b.m_data, b.m_data + b.m_used);
    }

    // [ int32 5, [ "x" ] ]: one row holding an int32 and a nested array of one string.
    static RValue Nested() {
        RValue inner = Make(S("x")), outer = Make(I(5)), arr = Make(U()), nested = Make(U());
        Value_AssignIndexed(&nested, &inner, 0);
        Value_AssignIndexed(&arr, &outer, 0);
        Value_AssignIndexed(&arr, &nested, 1);
        // The array keeps its own hold on the string and the nested array, so freeing these locals
        // leaves the returned value whole. The int32 owns nothing and needs no release.
        Value_Free(&inner);
        Value_Free(&nested);
        return arr;
    }

    // Same kinds, rows and payloads, recursively.
    static void ExpectSame(const RValue& a, const RValue& b) {
        // The whole kind word is compared here, flags included, while the switch below uses the
        // masked kind.
        ASSERT_EQ(a.kind, b.kind);
        switch (a.Kind()) {
        case KIND_STRING:
            // A missing string record or a null text counts as an empty string.
            EXPECT_STREQ(a.str && a.str->text ? a.str->text : "", b.str && b.str->text ? b.str->text : "");
            break;
        case KIND_ARRAY: {
            ASSERT_EQ(Array_RowCount(a.arr), Array_RowCount(b.arr));
            for (int32_t r = 0; r < Array_RowCount(a.arr); ++r) {
                // A failed assertion returns from this call, so the loop below never indexes a row
                // of b that is shorter than the one in a.
                ASSERT_EQ(a.arr->rows[r].length, b.arr->rows[r].length);
                for (int32_t c = 0; c < a.arr->rows[r].length; ++c)
                    ExpectSame(a.arr->rows[r].values[c], b.arr->rows[r].values[c]);
            }
            break;
        }
        case KIND_UNDEFINED:
            break;
        default:
            // The raw 64 bits are compared, so a real must come back bit for bit, without a
            // tolerance.
            EXPECT_EQ(a.v64, b.v64);
        }
    }
};

// Has bits set above the low 32, so a pointer cut to 32 bits on its way through would show.
constexpr int64_t kHighPointer = 0x7f12345678abLL;

TEST_F(ValueSerialiseTest, StreamFormGoldenBytes) {
    struct Case {
        ValueDesc v;
        Bytes want;
    };
    // A value is a 4-byte kind and then its payload: 4 bytes for an int32, 8 for reals, bools,
    // int64s and pointers, length and characters for a text, and nothing for undefined.
    const Case cases[] = {
        {I(7), Cat({LE32(7), LE32(7)})},
        {N(1.0), Cat({LE32(0), kOne})},
        {B(1.0), Cat({LE32(13), kOne})},
        {S("ab"), Cat({LE32(1), LE32(2), Txt("ab", false)})},
        {L(-2), Cat({LE32(10), LE64(uint64_t(-2))})},
        {P(kHighPointer), Cat({LE32(3), LE64(kHighPointer)})},  // all 64 bits of the pointer
        {U(), LE32(5)},
    };
    for (const Case& c : cases) {
        RValue v = Make(c.v);
        EXPECT_EQ(StreamForm(v), c.want) << Describe(v);
        Value_Free(&v);
    }

    RValue nested = Nested();
    // Read in order: array, 1 row, 2 items; int32 5; then array, 1 row, 1 item; string of length
    // 1, "x".
    EXPECT_EQ(StreamForm(nested), Cat({LE32(2), LE32(1), LE32(2), LE32(7), LE32(5), LE32(2), LE32(1), LE32(1), LE32(1),
                                       LE32(1), Txt("x", false)}));
    Value_Free(&nested);

    RValue noRecord = Make(U()), noText = Make(U()), flagged = Make(N(1.0));
    // Only the kind is changed here, which makes an array without a record; it is written as
    // having zero rows.
    noRecord.kind = KIND_ARRAY;
    noText.kind = KIND_STRING;
    noText.str = StringRecord::New(nullptr);
    flagged.kind |= KIND_FLAG_DS_MAP;  // the stream form writes the masked kind
    EXPECT_EQ(StreamForm(noRecord), Cat({LE32(2), LE32(0)}));
    EXPECT_EQ(StreamForm(noText), Cat({LE32(1), LE32(0)}));
    EXPECT_EQ(StreamForm(flagged), Cat({LE32(0), kOne}));
    Value_Free(&noText);
}

TEST_F(ValueSerialiseTest, StreamFormOfUnsupportedKindsIsTheKindAlone) {
    RValue obj = Make(U());
    obj.kind = KIND_NULL;
    EXPECT_EQ(StreamForm(obj), LE32(12));
    // The kind is still written, so the stream holds 4 bytes, and the debug console names the
    // masked kind number.
    EXPECT_EQ(Debugged(), "Attempting to WriteValue for unsupported type 12\n");
}

TEST_F(ValueSerialiseTest, BufferFormGoldenBytes) {
    struct Case {
        ValueDesc v;
        Bytes want;
    };
    const Case cases[] = {
        {I(7), Cat({LE32(7), LE32(7)})},
        {N(1.0), Cat({LE32(0), kOne})},
        {S("ab"), Cat({LE32(1), Txt("ab", true)})},
        {L(-2), Cat({LE32(10), LE64(uint64_t(-2))})},
        {P(kHighPointer), Cat({LE32(3), LE64(kHighPointer)})},
        {U(), LE32(5)},
    };
    for (const Case& c : cases) {
        RValue v = Make(c.v);
        EXPECT_EQ(BufferForm(v), c.want) << Describe(v);
        Value_Free(&v);
    }

    RValue nested = Nested();
    EXPECT_EQ(BufferForm(nested),
              Cat({LE32(2), LE32(1), LE32(2), LE32(7), LE32(5), LE32(2), LE32(1), LE32(1), LE32(1), Txt("x", true)}));
    Value_Free(&nested);

    // The buffer form keeps the whole kind word and writes nothing after a flagged one.
    RValue flagged = Make(N(1.0)), noText = Make(U());
    flagged.kind |= KIND_FLAG_DS_LIST;
    noText.kind = KIND_STRING;
    noText.str = StringRecord::New(nullptr);
    // The real kind is 0, so the word written is the flag alone, and the 1.0 is not stored.
    EXPECT_EQ(BufferForm(flagged), LE32(KIND_FLAG_DS_LIST));
    EXPECT_EQ(BufferForm(noText), Cat({LE32(1), Bytes{4, 0}}));
    Value_Free(&noText);

    // Items go through the buffer's typed writes, so its alignment pads after a text.
    RValue row = Make(U()), ab = Make(S("ab")), seven = Make(I(7));
    Value_AssignIndexed(&row, &ab, 0);
    Value_AssignIndexed(&row, &seven, 1);
    // The text takes offsets 16 to 18 with its zero. One padding byte moves the next item's kind
    // to offset 20, a multiple of 4.
    EXPECT_EQ(BufferForm(row, 4),
              Cat({LE32(2), LE32(1), LE32(2), LE32(1), Txt("ab", true), Bytes{0}, LE32(7), LE32(7)}));
    for (RValue* v : {&row, &ab}) Value_Free(v);
}

TEST_F(ValueSerialiseTest, BothFormsRoundTripNestedArrays) {
    RValue original = Nested();
    RValue more = Make(P(kHighPointer)), big = Make(L(INT64_MIN)), real = Make(N(-0.25));
    // The index packs row and column as row times the stride plus column, so this is row 1, column
    // 0. The three rows end up with 2, 2 and 4 items.
    Value_AssignIndexed(&original, &more, ARRAY_INDEX_STRIDE + 0);  // row 1
    Value_AssignIndexed(&original, &big, ARRAY_INDEX_STRIDE + 1);
    Value_AssignIndexed(&original, &real, 2 * ARRAY_INDEX_STRIDE + 3);  // row 2, columns 0..2 zero

    CStream s;
    WriteValue(&s, &original);
    // Writing leaves the position at the end, so without this the read would find no data.
    s.SetPosition(0);
    RValue fromStream = Make(S("old content is released"));
    EXPECT_TRUE(ReadValue(&fromStream, &s, eValueStream_Current));
    ExpectSame(original, fromStream);
    // An array's owner is the address of the value that holds it, so the reader must set it for
    // the final place. The buffer check below tests the same for a nested array's element.
    EXPECT_EQ(fromStream.arr->owner, &fromStream);

    Buffer_Standard b(0, eBuffer_Grow, 1);
    Value_WriteToBuffer(&original, &b);
    b.Seek(0, 0);
    RValue fromBuffer;
    EXPECT_TRUE(Value_ReadFromBuffer(&fromBuffer, &b));
    ExpectSame(original, fromBuffer);
    EXPECT_EQ(fromBuffer.arr->owner, &fromBuffer);
    EXPECT_EQ(fromBuffer.arr->rows[0].values[1].arr->owner, &fromBuffer.arr->rows[0].values[1]);

    for (RValue* v : {&original, &more, &fromStream, &fromBuffer}) Value_Free(v);
}

TEST_F(ValueSerialiseTest, BufferFormReadsFlaggedAndObjectKindsWithoutPayload) {
    Buffer_Standard b(0, eBuffer_Grow, 1);
    RValue flagged = Make(N(1.0)), obj = Make(U());
    flagged.kind |= KIND_FLAG_DS_MAP;
    obj.kind = KIND_OBJECT;
    // Any non-null pointer will do: reading back null shows that the pointer itself was not
    // stored.
    obj.ptr = &b;
    Value_WriteToBuffer(&flagged, &b);
    Value_WriteToBuffer(&obj, &b);
    b.Seek(0, 0);
    RValue a, o;
    a.flags = o.flags = PROP_WRITABLE;
    EXPECT_TRUE(Value_ReadFromBuffer(&a, &b));
    EXPECT_TRUE(Value_ReadFromBuffer(&o, &b));
    // The full kind word survives with its flag, but the payload is 0 since none was written.
    EXPECT_EQ(a.kind, KIND_NUMBER | KIND_FLAG_DS_MAP);
    EXPECT_EQ(a.v64, 0);
    EXPECT_EQ(a.flags, PROP_WRITABLE);  // the flags word is not touched
    EXPECT_EQ(o.kind, KIND_OBJECT);
    EXPECT_EQ(o.ptr, nullptr);
}

TEST_F(ValueSerialiseTest, OlderAndLegacyStreamModes) {
    CStream s;
    // The next kind follows at once. A reader that took a payload here would swallow it, and the
    // later reads would go wrong.
    s.WriteInt32(KIND_INT32);  // older containers: an int32 kind reads no payload
    s.WriteInt32(KIND_UNDEFINED);
    s.WriteInt32(KIND_BOOL);  // legacy: kind, real and text, kept as the text
    s.WriteReal(3);
    s.WriteString("kept");
    s.SetPosition(0);
    RValue v = Make(U());
    EXPECT_TRUE(ReadValue(&v, &s, eValueStream_Older));
    EXPECT_EQ(v.kind, KIND_INT32);
    EXPECT_EQ(v.v64, 0);
    EXPECT_TRUE(ReadValue(&v, &s, eValueStream_Older));
    EXPECT_TRUE(ReadValue(&v, &s, eValueStream_Legacy));
    // In legacy mode the stored text wins over the kind: a bool with real 3 and text "kept"
    // becomes the string.
    EXPECT_EQ(Mismatch(v, S("kept")), "");
    Value_Free(&v);

    CStream odd;
    odd.WriteInt32(KIND_VEC3);
    odd.SetPosition(0);
    RValue u = Make(U());
    // An unsupported kind is no failure: the read returns true, leaves undefined and prints the
    // kind number.
    EXPECT_TRUE(ReadValue(&u, &odd, eValueStream_Current));
    EXPECT_EQ(u.kind, KIND_UNDEFINED);
    EXPECT_EQ(Debugged(), "Attempting to ReadValue for unsupported type 4\n");
}

TEST_F(ValueSerialiseTest, CutShortOrMalformedDataStopsWithAValidValue) {
    RValue original = Nested();
    Bytes whole = StreamForm(original);
    // Every cut of the stream form reads back as false, never past the end.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        CStream s;
        s.WriteBytes(whole.data(), static_cast<int64_t>(cut));
        s.SetPosition(0);
        RValue v = Make(U());
        EXPECT_FALSE(ReadValue(&v, &s, eValueStream_Current)) << cut;
        Value_Free(&v);
    }
    Bytes buffered = BufferForm(original);
    for (size_t cut = 0; cut < buffered.size(); ++cut) {
        // The fixed buffer is exactly as long as the cut data, so there are no spare bytes from
        // which a missing field could be read. At cut 0 there is nothing to copy.
        Buffer_Standard b(static_cast<int32_t>(cut), eBuffer_Fixed, 1);
        if (cut) std::memcpy(b.m_data, buffered.data(), cut);
        RValue v;
        EXPECT_FALSE(Value_ReadFromBuffer(&v, &b)) << cut;
        Value_Free(&v);
    }
    Value_Free(&original);

    // Counts that promise more than the data holds are refused before anything is allocated.
    for (uint32_t rows : {0x7fffffffu, 0x80000000u}) {
        // The two counts are the largest positive int32 and, read as signed, the most negative
        // one. Only 4 bytes follow the count.
        Bytes bad = Cat({LE32(2), LE32(rows), LE32(0)});
        CStream s;
        s.WriteBytes(bad.data(), static_cast<int64_t>(bad.size()));
        s.SetPosition(0);
        RValue v = Make(U());
        EXPECT_FALSE(ReadValue(&v, &s, eValueStream_Current));
        // A refused read still leaves a proper empty array that can be released.
        EXPECT_EQ(v.Kind(), KIND_ARRAY);
        EXPECT_EQ(Array_RowCount(v.arr), 0);
        Value_Free(&v);

        Buffer_Standard b(static_cast<int32_t>(bad.size()), eBuffer_Fixed, 1);
        std::memcpy(b.m_data, bad.data(), bad.size());
        RValue w;
        EXPECT_FALSE(Value_ReadFromBuffer(&w, &b));
        Value_Free(&w);
    }
}

TEST_F(ValueSerialiseTest, NestingIsBoundedAndCyclesAreCut) {
    // Arrays nested far deeper than any game builds are refused, not recursed into.
    Bytes deep;
    // Every round adds one level of 12 bytes: array kind, 1 row, 1 item. The data is well formed
    // down to the undefined at its core, so only the depth can make the read fail.
    for (int i = 0; i < VALUE_SERIALISE_MAX_DEPTH + 10; ++i) deep = Cat({deep, LE32(2), LE32(1), LE32(1)});
    deep = Cat({deep, LE32(5)});
    CStream s;
    s.WriteBytes(deep.data(), static_cast<int64_t>(deep.size()));
    s.SetPosition(0);
    RValue v = Make(U());
    EXPECT_FALSE(ReadValue(&v, &s, eValueStream_Current));
    Value_Free(&v);

    // An array that holds itself is written once, its inner self as an empty array.
    RValue a = Make(U()), one = Make(N(1));
    Value_AssignIndexed(&a, &one, 0);
    // Slot 1 now refers to the array that contains it. A writer that simply followed items would
    // never finish.
    Value_Assign(Array_ElementForWrite(&a, 1), &a);
    // The outer array has the real 1.0 and then itself, which appears as kind 2 with 0 rows.
    EXPECT_EQ(StreamForm(a), Cat({LE32(2), LE32(1), LE32(2), LE32(0), kOne, LE32(2), LE32(0)}));
    EXPECT_EQ(BufferForm(a), Cat({LE32(2), LE32(1), LE32(2), LE32(0), kOne, LE32(2), LE32(0)}));
    Value_SetReal(Array_ElementForWrite(&a, 1), 0);  // break the cycle before releasing
    Value_Free(&a);
}

}  // namespace
