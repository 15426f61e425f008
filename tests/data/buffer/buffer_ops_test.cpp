// Buffer operations beyond the cursor: every buffer type against every data type, peek and poke
// at the ends, block writes, fill, copies between types and plain memory, digests, Base64,
// compression, the fast buffer, surfaces, and the wrap buffer with nowhere to wrap to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/text/base64.h"
#include "data/buffer/buffer_digest.h"
#include "data/buffer/buffer_graphics.h"
#include "runtime/memory/memory_manager.h"
#include "support/value_fixture.h"

namespace {

// The helpers work on m_data and m_used directly, so a test can set up or inspect a buffer without
// moving its cursor or going through the operation being tested.
class BufferOpsTest : public RuntimeErrorFixture {
protected:
    // Copies all m_size bytes, not just the used ones, so an expected vector must have exactly as
    // many entries as the buffer and thereby checks its size too.
    static std::vector<uint8_t> Bytes(const IBuffer& b) { return {b.m_data, b.m_data + b.m_size}; }
    // The bytes must fit in m_size, because memcpy checks nothing. m_used becomes their count and
    // the cursor stays where it was.
    static void SetBytes(IBuffer& b, const std::vector<uint8_t>& bytes) {
        std::memcpy(b.m_data, bytes.data(), bytes.size());
        b.m_used = static_cast<int32_t>(bytes.size());
    }
    // A value that is no string, or has no text, gives a marker instead of a null dereference, so
    // the comparison fails readably. The value is not freed here.
    static std::string Text(const RValue& v) { return v.Kind() == KIND_STRING && v.str->text ? v.str->text : "<none>"; }
};

struct TypeCase {
    int32_t type;
    // Written and read values are kept apart because reading picks its own kind: N(200) stored as
    // U8 reads back as I(200), and U32 reads as L since 4294967295 does not fit an int32.
    ValueDesc written;
    ValueDesc read;
    // The stored bytes, lowest first: -2 as S16 is 0xFFFE and lies as FE FF. String carries a
    // closing zero byte and Text does not.
    std::vector<uint8_t> bytes;
};

// Two rows worked out: the half float 1.5 has exponent 15, which gives 0x3C00, plus 0x200 for its
// fraction, so 0x3E00 lies as 00 3E; and 1 shifted by 40 sets only byte 5 of the eight. Bool
// stores 1 for the 3 it is given.
const std::vector<TypeCase>& TypeCases() {
    static const std::vector<TypeCase> cases = {
        {eBuffer_U8, N(200), I(200), {200}},
        {eBuffer_S8, N(-5), I(-5), {0xFB}},
        {eBuffer_U16, N(65535), I(65535), {0xFF, 0xFF}},
        {eBuffer_S16, N(-2), I(-2), {0xFE, 0xFF}},
        {eBuffer_U32, N(4294967295.0), L(4294967295LL), {0xFF, 0xFF, 0xFF, 0xFF}},
        {eBuffer_S32, N(-7), I(-7), {0xF9, 0xFF, 0xFF, 0xFF}},
        {eBuffer_F16, N(1.5), N(1.5), {0x00, 0x3E}},
        {eBuffer_F32, N(0.25), N(0.25), {0, 0, 0x80, 0x3E}},
        {eBuffer_F64, N(0.1), N(0.1), {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}},
        {eBuffer_Bool, N(3), I(1), {1}},
        {eBuffer_String, S("h\xc3\xa9"), S("h\xc3\xa9"), {'h', 0xC3, 0xA9, 0}},
        {eBuffer_U64, L(int64_t(1) << 40), L(int64_t(1) << 40), {0, 0, 0, 0, 0, 1, 0, 0}},
        {eBuffer_Text, S("abc"), S("abc"), {'a', 'b', 'c'}},
    };
    return cases;
}

TEST_F(BufferOpsTest, EveryBufferTypeWritesReadsPeeksAndPokesEveryDataType) {
    // eBuffer_Fast is left out because Buffer_Fast accepts only U8 items; it has its own test
    // below.
    for (int32_t bufferType : {eBuffer_Fixed, eBuffer_Grow, eBuffer_Wrap, eBuffer_VBuffer}) {
        for (const TypeCase& c : TypeCases()) {
            SCOPED_TRACE("buffer type " + std::to_string(bufferType) + ", data type " + std::to_string(c.type));
            // Sixteen bytes hold the widest item, 8 bytes, at 0 and again at offset 8, and
            // alignment 1 adds no padding, so the used count below is exactly the item's length.
            Buffer_Standard b(16, bufferType, 1);
            RValue v = Make(c.written);
            ASSERT_EQ(b.Write(c.type, &v), 0);
            EXPECT_EQ(std::vector<uint8_t>(b.m_data, b.m_data + c.bytes.size()), c.bytes);
            EXPECT_EQ(b.m_used, static_cast<int32_t>(c.bytes.size()));
            // The write left the cursor behind the item, so the read has to go back to its start.
            b.Seek(0, 0);
            RValue out = Make(U());
            EXPECT_EQ(b.Read(c.type, &out), 0);
            EXPECT_EQ(Mismatch(out, c.read), "");
            // Strings cannot be peeked; fixed-size types peek as they read.
            RValue peeked = Make(U());
            b.Peek(0, c.type, &peeked);
            // Buffer_SizeOf gives 0 for the two text types, and for those the peek yields the
            // number 0 instead of the text.
            EXPECT_EQ(Mismatch(peeked, Buffer_SizeOf(c.type) ? c.read : N(0)), "");
            // A poke at offset 8 stores the same bytes without moving the cursor.
            int32_t cursor = b.m_cursor;
            b.Poke(8, c.type, &v);
            EXPECT_EQ(std::vector<uint8_t>(b.m_data + 8, b.m_data + 8 + c.bytes.size()), c.bytes);
            EXPECT_EQ(b.m_cursor, cursor);
            Value_Free(&v);
            Value_Free(&out);
            Value_Free(&peeked);
        }
    }
}

TEST_F(BufferOpsTest, AtTheEndFixedRefusesGrowGrowsWrapWraps) {
    for (const TypeCase& c : TypeCases()) {
        // The peek at the end of this loop expects the value that a read gives, which the text
        // types do not provide.
        if (c.type == eBuffer_String || c.type == eBuffer_Text) continue;
        SCOPED_TRACE("data type " + std::to_string(c.type));
        int32_t n = static_cast<int32_t>(c.bytes.size());
        RValue v = Make(c.written);
        RValue out = Make(U());

        // With n + 1 bytes, an item of n bytes fits exactly once from offset 1. For U32 that is
        // bytes 1 to 4 of 5, so the second write starts at the end and is refused.
        Buffer_Standard fixed(n + 1, eBuffer_Fixed, 1);
        fixed.Seek(0, 1);
        EXPECT_EQ(fixed.Write(c.type, &v), 0);
        EXPECT_EQ(fixed.Write(c.type, &v), -2);
        fixed.Seek(0, 2);
        // From offset 2 only n - 1 bytes are left. For n = 1, offset 2 is already the end of the
        // 2-byte buffer and no value crosses it, hence the condition.
        if (n > 1) { EXPECT_EQ(fixed.Read(c.type, &out), -1); }  // the value would cross the end
        // A failed read still sets the result, to the number -3.
        if (n > 1) { EXPECT_EQ(Mismatch(out, N(-3)), ""); }

        Buffer_Standard grow(1, eBuffer_Grow, 1);
        grow.Seek(0, 1);
        EXPECT_EQ(grow.Write(c.type, &v), 0);
        // Only the lower bound is checked, since growing may leave spare room behind the item.
        EXPECT_GE(grow.m_size, n + 1);

        Buffer_Standard wrap(n + 1, eBuffer_Wrap, 1);
        wrap.Seek(0, 2);
        EXPECT_EQ(wrap.Write(c.type, &v), 0);  // bytes 2.. then 0..
        std::vector<uint8_t> want(n + 1, 0);
        // For S32 -7 the buffer has 5 bytes: F9 FF FF go to offsets 2, 3 and 4 and the last FF to
        // 0, giving FF 00 F9 FF FF. Offset 1 must stay zero.
        for (int32_t i = 0; i < n; ++i) want[(2 + i) % (n + 1)] = c.bytes[i];
        if (n > 1) { EXPECT_EQ(Bytes(wrap), want); }
        wrap.Seek(0, 2);
        EXPECT_EQ(wrap.Read(c.type, &out), 0);
        EXPECT_EQ(Mismatch(out, c.read), "");
        RValue peeked = Make(U());
        // For n = 4 the offset is 2 + 15 = 17, and 17 modulo 5 is 2 again, the place of the
        // wrapped item.
        wrap.Peek(2 + (n + 1) * 3, c.type, &peeked);  // offsets reduce modulo the size
        EXPECT_EQ(Mismatch(peeked, c.read), "");
        Value_Free(&v);
        Value_Free(&out);
        Value_Free(&peeked);
    }
}

TEST_F(BufferOpsTest, PeekAndPokeOutsideTheBufferTouchNothing) {
    Buffer_Standard b(4, eBuffer_Fixed, 1);
    RValue v = Make(N(0x01020304));
    // In four bytes, U32 at 1 and U16 at 3 each need one byte too many, -1 and 4 lie outside, and
    // 0 and 14 are not data types, which run from 1 to 13.
    struct { int32_t offset; int32_t type; } refused[] = {{1, eBuffer_U32}, {-1, eBuffer_U8}, {4, eBuffer_U8},
                                                          {3, eBuffer_U16}, {0, 0}, {0, 14}};
    for (auto r : refused) {
        b.Poke(r.offset, r.type, &v);
        // A string is put in first so that a result written by a refused peek shows. For the two
        // unknown types the result is left unchecked.
        RValue marker = Make(S("untouched"));
        b.Peek(r.offset, r.type, &marker);
        if (r.type >= 1 && r.type <= 13) { EXPECT_EQ(Mismatch(marker, S("untouched")), "") << r.offset; }
        Value_Free(&marker);
    }
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(b.m_used, 0);
    // U16 keeps the low 16 bits of 0x01020304, which is 0x0304, stored as 4 then 3. The poke ends
    // at 4, and m_used rises to that end.
    b.Poke(2, eBuffer_U16, &v);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0, 0, 4, 3}));
    EXPECT_EQ(b.m_used, 4);

    RValue text = Make(S("hi"));
    Buffer_Standard s(4, eBuffer_Fixed, 1);
    s.Poke(1, eBuffer_String, &text);  // the text and its zero byte
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0, 'h', 'i', 0}));
    // The text needs bytes 2 to 4 and the buffer ends at 4. It is refused as a whole: no first
    // part is stored.
    s.Poke(2, eBuffer_String, &text);  // would cross the end
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0, 'h', 'i', 0}));

    Buffer_Standard w(6, eBuffer_Wrap, 1);
    // The low byte 4 goes to offset 5, and 3, 2, 1 continue at offsets 0 to 2. A poke that wraps
    // counts the whole buffer as used.
    w.Poke(5, eBuffer_U32, &v);
    EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{3, 2, 1, 0, 0, 4}));
    EXPECT_EQ(w.m_used, 6);
    Value_Free(&v);
    Value_Free(&text);
}

TEST_F(BufferOpsTest, WriteBlockMustEndBeforeTheEndOfAFixedBuffer) {
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Buffer_Standard fixed(4, eBuffer_Fixed, 4);
    // Four bytes would be in range of the type check's concern only for U8; another item type is
    // refused with -4 before anything is stored.
    EXPECT_EQ(fixed.WriteBlock(eBuffer_U16, bytes, 2), -4);
    // Four bytes would fill the buffer exactly, yet the block must end below m_size, so three is
    // the most that a 4-byte fixed buffer takes from offset 0.
    EXPECT_EQ(fixed.WriteBlock(eBuffer_U8, bytes, 4), -2);
    EXPECT_EQ(fixed.WriteBlock(eBuffer_U8, bytes, 3), 0);
    EXPECT_EQ(fixed.m_cursor, 3);  // no alignment
    EXPECT_EQ(fixed.m_used, 3);

    Buffer_Standard grow(4, eBuffer_Grow, 1);
    EXPECT_EQ(grow.WriteBlock(eBuffer_U8, bytes, 4), 0);
    // The same strict limit makes a grow buffer double although the block would just fit: ending
    // at 4 of 4 gives 8 bytes. The next block ends at 12, past 8, and gives 16.
    EXPECT_EQ(grow.m_size, 8);
    EXPECT_EQ(grow.WriteBlock(eBuffer_U8, bytes, 8), 0);
    EXPECT_EQ(grow.m_size, 16);
    EXPECT_EQ(grow.m_used, 12);
}

TEST_F(BufferOpsTest, FillPlacesValuesAtAlignedPositionsAndZeroesTheGaps) {
    struct Case {
        // A fillSize of -1 runs to the end, and one of 100 from offset 6 is cut there. Offset 14
        // in the 8-byte wrap buffer is 6, so four values land at 6, 7, 0 and 1. Offset 8 in a
        // fixed buffer is the end, and nothing is filled.
        int32_t bufferType, size, alignment, offset, fillSize, type;
        double value;
        // With -1 the step follows from the value's size and the alignment: U8 with alignment 4
        // lands at 0 and 4. A stride of 3 gives 0, 3 and 6. A stride of 2 under a U32 keeps only
        // its first two bytes, 1 and 2, at each step.
        int32_t stride;
        // Zeroing covers bytes in the range that no whole value reaches. Five bytes of U16 hold
        // two values, and the fifth byte becomes 0. Starting at offset 1 with alignment 4 zeroes 1
        // to 3 and leaves byte 0 alone.
        bool zeroGaps;
        std::vector<uint8_t> want;
        int32_t used;
    } cases[] = {
        {eBuffer_Fixed, 8, 4, 0, -1, eBuffer_U8, 7, -1, true, {7, 0, 0, 0, 7, 0, 0, 0}, 8},
        {eBuffer_Fixed, 8, 1, 0, 5, eBuffer_U16, 0x0201, -1, true, {1, 2, 1, 2, 0, 9, 9, 9}, 5},
        {eBuffer_Fixed, 8, 4, 1, -1, eBuffer_U8, 7, -1, true, {9, 0, 0, 0, 7, 0, 0, 0}, 8},
        {eBuffer_Fixed, 8, 1, 0, 8, eBuffer_U8, 5, 3, false, {5, 9, 9, 5, 9, 9, 5, 9}, 8},
        {eBuffer_Fixed, 8, 1, 0, 8, eBuffer_U32, 0x04030201, 2, true, {1, 2, 1, 2, 1, 2, 1, 2}, 8},
        {eBuffer_Wrap, 8, 1, 14, 4, eBuffer_U8, 3, -1, true, {3, 3, 9, 9, 9, 9, 3, 3}, 8},
        {eBuffer_Fixed, 8, 1, 8, 4, eBuffer_U8, 3, -1, true, {9, 9, 9, 9, 9, 9, 9, 9}, 0},
        {eBuffer_Fixed, 8, 1, 6, 100, eBuffer_U8, 3, -1, true, {9, 9, 9, 9, 9, 9, 3, 3}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + " type " + std::to_string(c.type));
        Buffer_Standard b(c.size, c.bufferType, c.alignment);
        // The 9s tell bytes that were left alone from bytes that were zeroed.
        SetBytes(b, std::vector<uint8_t>(c.size, 9));
        // SetBytes marked everything as used; starting again from 0 makes the later check measure
        // what Fill alone does to m_used.
        b.m_used = 0;
        RValue v = Make(N(c.value));
        b.Fill(c.offset, c.fillSize, c.type, &v, c.stride, c.zeroGaps);
        EXPECT_EQ(Bytes(b), c.want);
        EXPECT_EQ(b.m_used, c.used);
    }
    // A value without bytes still ends: the range is zeroed.
    Buffer_Standard b(4, eBuffer_Fixed, 1);
    SetBytes(b, {9, 9, 9, 9});
    RValue empty = Make(S(""));
    b.Fill(0, -1, eBuffer_Text, &empty, -1, true);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0, 0, 0, 0}));
    Value_Free(&empty);
}

TEST_F(BufferOpsTest, CopyMemoryClipsGrowsAndWraps) {
    const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
    struct Case {
        const char* what;
        // A source offset of 99 becomes 5, the last of six bytes, so the size of 5 shrinks to 1.
        // With a wrapping source, -1 also means 5, and the copy goes on with 6, 1, 2, 3.
        int32_t destType, destSize, srcOffset, size, destOffset;
        // A grow buffer grows only when mayGrow is set; otherwise it cuts like a fixed one.
        bool mayGrow, destWraps, srcWraps;
        // The end offset of the copy in the destination, not the number of bytes: 6 bytes placed
        // at 1 give 7. A copy that wraps gives the whole size, and -1 means that nothing was
        // copied.
        int32_t result;
        // The length matters as well: the grow case ends at 3 + 4 = 7 and the buffer becomes
        // exactly 7 bytes, without the doubling of typed writes. In the wrap case bytes 5 and 6
        // overwrite 1 and 2 at offsets 2 and 3.
        std::vector<uint8_t> want;
    } cases[] = {
        {"whole into fixed", eBuffer_Fixed, 8, 0, -1, 1, true, false, false, 7, {0, 1, 2, 3, 4, 5, 6, 0}},
        {"fixed cuts at its end", eBuffer_Fixed, 4, 0, -1, 2, true, false, false, 4, {0, 0, 1, 2}},
        {"fixed refuses an offset past its end", eBuffer_Fixed, 4, 0, -1, 4, true, false, false, -1, {0, 0, 0, 0}},
        {"negative destination offset counts as 0", eBuffer_Fixed, 4, 4, 2, -3, true, false, false, 2, {5, 6, 0, 0}},
        {"source offset clamped, size cut", eBuffer_Fixed, 4, 99, 5, 0, true, false, false, 1, {6, 0, 0, 0}},
        {"grow destination grows", eBuffer_Grow, 2, 0, 4, 3, true, false, false, 7, {0, 0, 0, 1, 2, 3, 4}},
        {"grow without leave is cut", eBuffer_Grow, 2, 0, 4, 0, false, false, false, 2, {1, 2}},
        {"wrap destination wraps", eBuffer_Wrap, 4, 0, 6, 2, true, true, false, 4, {3, 4, 5, 6}},
        {"wrap source wraps", eBuffer_Fixed, 8, 4, 5, 0, true, false, true, 5, {5, 6, 1, 2, 3, 0, 0, 0}},
        {"both wrap", eBuffer_Wrap, 3, -1, 4, 5, true, true, true, 3, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Buffer_Standard b(c.destSize, c.destType, 1);
        EXPECT_EQ(Buffer_CopyMemory(&b, src, 6, c.srcOffset, c.size, c.destOffset, c.mayGrow, c.destWraps, c.srcWraps),
                  c.result);
        EXPECT_EQ(Bytes(b), c.want);
    }
    Buffer_Standard b(4, eBuffer_Fixed, 1);
    // An empty source and a null destination both answer -1.
    EXPECT_EQ(Buffer_CopyMemory(&b, src, 0, 0, -1, 0, true, false, false), -1);
    EXPECT_EQ(Buffer_CopyMemory(nullptr, src, 6, 0, -1, 0, true, false, false), -1);

    uint8_t plain[4] = {};
    // Plain memory follows the same rules but cannot grow. Bytes 4, 5 and 6 land at offsets 1 to
    // 3, and the result is again the end offset.
    EXPECT_EQ(Buffer_CopyToMemory(plain, 4, src, 6, 3, -1, 1, false, false), 4);
    EXPECT_EQ(std::vector<uint8_t>(plain, plain + 4), (std::vector<uint8_t>{0, 4, 5, 6}));
    EXPECT_EQ(Buffer_CopyToMemory(plain, 4, src, 6, 0, 6, 2, true, false), 4);
    EXPECT_EQ(std::vector<uint8_t>(plain, plain + 4), (std::vector<uint8_t>{3, 4, 5, 6}));
    EXPECT_EQ(Buffer_CopyToMemory(plain, 4, src, 6, 0, 2, 4, false, false), -1);
}

// Copy takes wrapping and growing from the types of the two buffers. Four bytes placed at 3 in a
// wrap buffer continue at 0, and three read from offset 3 of a wrap buffer give 4, 1, 2. The
// vbuffer destination cuts at its end as a fixed one does.
TEST_F(BufferOpsTest, CopyBetweenBufferTypes) {
    struct Case {
        int32_t fromType, toType;
        int32_t srcOffset, size, destOffset;
        std::vector<uint8_t> want;
    } cases[] = {
        {eBuffer_Fixed, eBuffer_Fixed, 1, 2, 0, {2, 3, 0, 0}},
        {eBuffer_Fixed, eBuffer_Wrap, 0, 4, 3, {2, 3, 4, 1}},
        {eBuffer_Wrap, eBuffer_Fixed, 3, 3, 0, {4, 1, 2, 0}},
        {eBuffer_Fixed, eBuffer_Grow, 0, -1, 2, {0, 0, 1, 2, 3, 4}},
        {eBuffer_Fast, eBuffer_VBuffer, 0, -1, 1, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromType) + " to " + std::to_string(c.toType));
        Buffer_Standard from(4, c.fromType, 1);
        SetBytes(from, {1, 2, 3, 4});
        Buffer_Standard to(4, c.toType, 1);
        from.Copy(c.srcOffset, c.size, &to, c.destOffset);
        EXPECT_EQ(Bytes(to), c.want);
        // A copy leaves the destination's cursor alone.
        EXPECT_EQ(to.m_cursor, 0);
    }
}

TEST_F(BufferOpsTest, FastBufferMovesOnlyBytes) {
    Buffer_Fast b(3, eBuffer_Fast, 8);
    // 257 is 0x101, so each U8 write stores its low byte, 1.
    RValue v = Make(N(257));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b.Write(eBuffer_U8, &v), 0);
    EXPECT_EQ(b.Write(eBuffer_U8, &v), -2);
    EXPECT_EQ(b.m_used, 3);
    EXPECT_EQ(b.m_cursor, 3);  // no alignment
    // The type is what is refused here, with -4; running out of room gives -2.
    EXPECT_EQ(b.Write(eBuffer_U16, &v), -4);
    b.Seek(0, 0);
    RValue out = Make(U());
    EXPECT_EQ(b.Read(eBuffer_U16, &out), -4);
    // The refused read still sets the result, to 0.
    EXPECT_EQ(Mismatch(out, N(0)), "");
    EXPECT_EQ(b.Read(eBuffer_U8, &out), 0);
    EXPECT_EQ(Mismatch(out, N(1)), "");  // a number, not an int32
    b.Peek(2, eBuffer_U8, &out);
    EXPECT_EQ(Mismatch(out, N(1)), "");
    // A peek at the end gives 0 here, whereas Buffer_Standard leaves the result as it was.
    b.Peek(3, eBuffer_U8, &out);
    EXPECT_EQ(Mismatch(out, N(0)), "");
    RValue seven = Make(N(7));
    b.Poke(2, eBuffer_U8, &seven);
    // Neither this poke, at the end, nor the next one, whose type is not U8, may change a byte,
    // even though S8 is just as wide.
    b.Poke(3, eBuffer_U8, &seven);
    b.Poke(0, eBuffer_S8, &seven);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 1, 7}));
}

TEST_F(BufferOpsTest, DigestsHashTheWholeSizeAndWrap) {
    Buffer_Standard b(3, eBuffer_Fixed, 1);
    SetBytes(b, {'a', 'b', 'c'});
    b.m_used = 0;  // digests ignore the used size
    RValue out = Make(U());
    b.MD5(&out, 0, -1);
    EXPECT_EQ(Text(out), "900150983cd24fb0d6963f7d28e17f72");
    b.SHA1(&out, -5, 99);  // offset clamped to 0, range cut at the end
    EXPECT_EQ(Text(out), "a9993e364706816aba3e25717850c26c9cd0d89d");
    b.MD5(&out, 2, 1);
    BufferDigest c(BufferDigest::kMD5);
    c.Update(reinterpret_cast<const uint8_t*>("c"), 1);
    EXPECT_EQ(Text(out), c.FinishHex());

    Buffer_Standard w(3, eBuffer_Wrap, 1);
    SetBytes(w, {'a', 'b', 'c'});
    // Offset 4 is 1 modulo 3, and five bytes from there run past the end twice: b c, a b c. A
    // range may thus be longer than a wrap buffer.
    w.SHA1(&out, 4, 5);  // "bcabc"
    BufferDigest d(BufferDigest::kSHA1);
    d.Update(reinterpret_cast<const uint8_t*>("bcabc"), 5);
    EXPECT_EQ(Text(out), d.FinishHex());

    BufferDigest empty(BufferDigest::kMD5);
    EXPECT_EQ(empty.FinishHex(), "d41d8cd98f00b204e9800998ecf8427e");
    // With no bytes at all the result is left as it was; it does not become the digest of empty
    // input checked above.
    Buffer_Standard none(0, eBuffer_Wrap, 1);
    RValue untouched = Make(N(5));
    none.MD5(&untouched, 0, -1);
    EXPECT_EQ(Mismatch(untouched, N(5)), "");
    Value_Free(&out);
}

TEST_F(BufferOpsTest, Base64OfTheUsedPartAndBack) {
    // Decoding stops at a character outside the alphabet: the space leaves YW, whose 12 bits hold
    // one whole byte. Skipping it would have given YWI and two bytes.
    struct { const char* text; int32_t length; std::vector<uint8_t> bytes; } decodes[] = {
        {"YWJj", 3, {'a', 'b', 'c'}}, {"YWI=", 2, {'a', 'b'}}, {"YW I", 1, {'a'}},
        {"YWJjZA==", 4, {'a', 'b', 'c', 'd'}}, {"", 0, {}},
    };
    for (const auto& d : decodes) {
        EXPECT_EQ(Base64_DecodedLength(d.text), d.length) << d.text;
        uint8_t out[8] = {};
        // The 8 is the room in the output; the returned count is what was really stored.
        int32_t n = Base64_Decode(d.text, 8, out, false);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), d.bytes) << d.text;
    }
    uint8_t tiny[1];
    EXPECT_EQ(Base64_Decode("YWJj", 1, tiny, false), 1);  // never past the output

    Buffer_Standard b(16, eBuffer_Fixed, 1);
    SetBytes(b, {'a', 'b', 'c', 'd'});
    RValue out = Make(U());
    b.Base64Encode(&out, 0, -1);  // the used part only
    EXPECT_EQ(Text(out), "YWJjZA==");
    b.Base64Encode(&out, 1, 2);
    EXPECT_EQ(Text(out), "YmM=");
    b.Base64Encode(&out, 9, -1);  // offset clamped to the last used byte
    EXPECT_EQ(Text(out), "ZA==");

    // A default buffer grows to take the decoded bytes: three at offset 2 make it 5 bytes long,
    // with zeros in front. Empty or null text returns false.
    Buffer_Standard g;
    EXPECT_TRUE(g.Base64Decode("YWJj", 2, -1));
    EXPECT_EQ(Bytes(g), (std::vector<uint8_t>{0, 0, 'a', 'b', 'c'}));
    EXPECT_FALSE(g.Base64Decode("", 0, -1));
    EXPECT_FALSE(g.Base64Decode(nullptr, 0, -1));
    Value_Free(&out);
}

TEST_F(BufferOpsTest, CompressionRoundTripsAndRefusesBrokenStreams) {
    Buffer_Standard b(4096, eBuffer_Fixed, 1);
    for (int i = 0; i < 3000; ++i) b.m_data[i] = static_cast<uint8_t>(i % 7);
    // Bytes stored straight into m_data do not count as used, so the count is set by hand; a size
    // of -1 compresses only the used part.
    b.m_used = 3000;
    int32_t packedSize = 0;
    uint8_t* packed = b.Compress(0, -1, &packedSize);
    ASSERT_NE(packed, nullptr);
    EXPECT_LT(packedSize, 3000);
    Buffer_Standard z(packed, packedSize, eBuffer_Fixed, 1, true);
    // Decompress reads m_used bytes, so the packed length has to be set before the call.
    z.m_used = packedSize;
    int32_t size = 0;
    uint8_t* plain = z.Decompress(&size);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(size, 3000);
    EXPECT_EQ(std::memcmp(plain, b.m_data, 3000), 0);
    MM_FREE(plain);

    std::string console;
    // The hook is a lambda without captures, which can reach a static but not the local string, so
    // a static pointer leads to it.
    static std::string* sink;
    sink = &console;
    Console_SetDebuggerHook([](const char* text) { *sink += text; });
    z.m_used = packedSize / 2;  // the stream ends early
    EXPECT_EQ(z.Decompress(&size), nullptr);
    EXPECT_EQ(size, 0);
    std::memset(z.m_data, 0xAB, 8);
    EXPECT_EQ(z.Decompress(&size), nullptr);
    // The hook goes before console is destroyed, or later output would follow a dangling pointer.
    // The checks since it was set are EXPECTs, which do not leave the test early.
    Console_SetDebuggerHook(nullptr);
    EXPECT_NE(console.find("inflate failed with error:"), std::string::npos) << console;

    // Nothing has been used in this buffer, so there is no input in either direction.
    Buffer_Standard empty(8, eBuffer_Fixed, 1);
    EXPECT_EQ(empty.Compress(0, -1, &size), nullptr);
    EXPECT_EQ(empty.Decompress(&size), nullptr);
}

// Reducing a position modulo a size of 0 would divide by zero, so every operation here has to deal
// with the empty buffer before it wraps. The codes are those of an ordinary end: -2 for a write
// and -1 for a read.
TEST_F(BufferOpsTest, AWrapBufferWithNowhereToWrapToTouchesNothing) {
    Buffer_Standard w(0, eBuffer_Wrap, 4);
    RValue v = Make(N(1));
    RValue out = Make(U());
    EXPECT_EQ(w.Write(eBuffer_U8, &v), -2);
    EXPECT_EQ(w.Read(eBuffer_U8, &out), -1);
    w.Peek(3, eBuffer_U8, &out);
    w.Poke(3, eBuffer_U8, &v);
    w.Fill(0, 4, eBuffer_U8, &v, -1, true);
    EXPECT_EQ(w.Seek(1, -9), 0);
    uint8_t bytes[2] = {1, 2};
    EXPECT_EQ(w.WriteBytes(bytes, 1, 2), 0);
    EXPECT_EQ(w.ReadBytes(bytes, 1, 2), 0);
    Buffer_Standard src(2, eBuffer_Fixed, 1);
    // Two bytes for offset 5 of an empty wrap buffer have no place to go, and m_used stays 0.
    src.Copy(0, -1, &w, 5);
    EXPECT_EQ(w.m_used, 0);
}

// The phase is the distance covered by wraps, taken modulo the alignment. It has to come from the
// number of wraps by arithmetic, since stepping one buffer length at a time would take 333333334
// rounds for the longest seek here.
TEST_F(BufferOpsTest, FarWrapPositionsReduceAtOnceKeepingThePhase) {
    Buffer_Standard w(6, eBuffer_Wrap, 4);
    EXPECT_EQ(w.Seek(1, -7), 5);  // two wraps back, each moving the phase back by 6 mod 4
    EXPECT_EQ(w.m_phase, 0);
    EXPECT_EQ(w.Seek(1, 3), 2);  // one wrap forward
    EXPECT_EQ(w.m_phase, 2);
    EXPECT_EQ(w.Seek(1, -2000000001), 5);  // 333333334 wraps back, in one step
    EXPECT_EQ(w.m_phase, 2);                // an even number of wraps by 2 leaves the phase
    Buffer_Standard one(1, eBuffer_Wrap, 1);
    one.Seek(0, 2147483647);  // far past the end: the next write reduces the cursor at once
    RValue v = Make(N(9));
    EXPECT_EQ(one.Write(eBuffer_U8, &v), 0);
    EXPECT_EQ(one.m_data[0], 9);
    Buffer_Standard fixed(4, eBuffer_Fixed, 512);
    fixed.Seek(0, 2147483647);
    EXPECT_EQ(fixed.Write(eBuffer_U8, &v), -2);  // aligning near the largest cursor does not overflow
    Buffer_Standard grow(4, eBuffer_Grow, 1);
    grow.Resize(2147483647);  // no block can hold that with its alignment: nothing changes
    EXPECT_EQ(grow.m_size, 4);
}

// A 2 × 2 surface 7 whose pixels are 1..16, kept in memory.
struct FakeSurface {
    static inline uint8_t pixels[16];
    // The size is filled in for every surface number; only the return value says whether the
    // surface exists.
    static bool Size(int32_t s, int32_t* w, int32_t* h) { *w = 2; *h = 2; return s == 7; }
    // Always yields 1 to 16 and does not look at pixels, so what Write stored cannot leak into a
    // later read.
    static bool Read(int32_t, uint8_t* out) { for (int i = 0; i < 16; ++i) out[i] = uint8_t(i + 1); return true; }
    static bool Write(int32_t, const uint8_t* in) { std::memcpy(pixels, in, 16); return true; }
};

TEST_F(BufferOpsTest, SurfacePixelsRowByRowWithAModulo) {
    // The service is registered by address, so it is static to outlive the registration.
    static const BufferSurfaceService service = {FakeSurface::Size, FakeSurface::Read, FakeSurface::Write};
    BufferGraphics_SetSurfaceService(&service);
    Buffer_Standard b(20, eBuffer_Fixed, 1);
    // A row is 2 pixels of 4 bytes. The modulo of 2 skips bytes 9 and 10, the second row starts at
    // 1 + 8 + 2 = 11, and its end, 19, becomes m_used.
    b.GetSurface(7, 0, 1, 2);  // rows of 8 bytes at 1 and 11
    EXPECT_EQ(b.m_data[1], 1);
    EXPECT_EQ(b.m_data[8], 8);
    EXPECT_EQ(b.m_data[9], 0);
    EXPECT_EQ(b.m_data[11], 9);
    EXPECT_EQ(b.m_data[18], 16);
    EXPECT_EQ(b.m_used, 19);
    Buffer_Standard small(20, eBuffer_Fixed, 1);
    // The rows would lie at 0 to 7 and 16 to 23, and the buffer ends at 20. The first row fits but
    // is not copied either.
    small.GetSurface(7, 0, 0, 8);  // the second row would pass the end: nothing is copied
    EXPECT_EQ(small.m_used, 0);
    small.GetSurface(8, 0, 0, 0);  // no such surface
    EXPECT_EQ(small.m_used, 0);
    // With a modulo of 0 the 16 bytes from offset 1 are taken in one run, so pixel byte 8 comes
    // from offset 9, in the gap that GetSurface left at zero.
    b.SetSurface(7, 1, 0);
    EXPECT_EQ(FakeSurface::pixels[0], 1);
    EXPECT_EQ(FakeSurface::pixels[8], 0);
    FakeSurface::pixels[0] = 99;
    b.SetSurface(7, 5, 0);  // 5 + 16 bytes pass the end
    EXPECT_EQ(FakeSurface::pixels[0], 99);
    // Unregistered so that later tests do not find the fake surface.
    BufferGraphics_SetSurfaceService(nullptr);
}

}  // namespace
