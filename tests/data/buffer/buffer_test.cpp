// IBuffer and Buffer_Standard: typed items at the end of each buffer type, alignment and the
// phase of a wrap buffer, seeking, resizing and half floats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "data/buffer/buffer.h"
#include "runtime/memory/memory_manager.h"
#include "support/value_fixture.h"

namespace {

class BufferTest : public RuntimeErrorFixture {
protected:
    // Hands back the code from Write, so a test can tell a stored item from a refused one.
    static int32_t WriteNumber(IBuffer& b, int32_t type, double d) {
        RValue v = Make(N(d));
        return b.Write(type, &v);
    }
    static std::vector<uint8_t> Bytes(const IBuffer& b) { return {b.m_data, b.m_data + b.m_size}; }
};

TEST_F(BufferTest, FixedBufferRefusesWhatDoesNotFit) {
    Buffer_Standard b(4, eBuffer_Fixed, 1);
    EXPECT_EQ(WriteNumber(b, eBuffer_U32, 7), 0);
    EXPECT_EQ(WriteNumber(b, eBuffer_U32, 8), -2);
    // The refused write must not leave part of the 8 behind.
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{7, 0, 0, 0}));
    RValue out = Make(U());
    EXPECT_EQ(b.Read(eBuffer_U32, &out), -1);
    EXPECT_EQ(Mismatch(out, N(-3)), "");
    EXPECT_EQ(b.Read(99, &out), -1);
}

TEST_F(BufferTest, GrowBufferDoublesOnTypedWrites) {
    Buffer_Standard one(1, eBuffer_Grow, 1);
    EXPECT_EQ(WriteNumber(one, eBuffer_U32, 1), 0);
    // Doubling goes from 1 through 2 to 4, the first size that holds the item.
    EXPECT_EQ(one.m_size, 4);

    Buffer_Standard four(4, eBuffer_Grow, 1);
    four.Seek(0, 4);
    RValue text = Make(S("hello"));
    EXPECT_EQ(four.Write(eBuffer_Text, &text), 0);
    // Five characters from offset 4 end at 9, so 4 doubles to 8 and then 16. Text adds no zero
    // byte, hence 9 used.
    EXPECT_EQ(four.m_size, 16);
    EXPECT_EQ(four.m_used, 9);
    Value_Free(&text);
}

TEST_F(BufferTest, WrapBufferKeepsAlignmentWithTheStreamOfBytes) {
    Buffer_Standard b(6, eBuffer_Wrap, 4);
    EXPECT_EQ(WriteNumber(b, eBuffer_U32, 0x04030201), 0);
    EXPECT_EQ(WriteNumber(b, eBuffer_U32, 0x08070605), 0);
    // The second item starts at 4: 5 and 6 fill the end, 7 and 8 wrap to 0 and 1. Wrapping took 6
    // bytes off the cursor, and 6 modulo 4 is the phase of 2.
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{7, 8, 3, 4, 5, 6}));
    EXPECT_EQ(b.m_cursor, 2);
    EXPECT_EQ(b.m_phase, 2);
    EXPECT_EQ(WriteNumber(b, eBuffer_U8, 9), 0);  // 2 + phase 2 is aligned: written at 2
    EXPECT_EQ(b.m_data[2], 9);
}

TEST_F(BufferTest, AlignmentRoundsItsLowNineBits) {
    // Only the low nine bits count, then the value rounds up to a power of two: 512 and 1024 leave
    // 0, which gives 1, while 300 gives 512.
    for (auto [asked, got] : {std::pair{1024, 1}, {512, 1}, {3, 4}, {300, 512}, {0, 1}, {8, 8}})
        EXPECT_EQ(Buffer_RoundAlignment(asked), got) << asked;
    Buffer_Standard b(16, eBuffer_Fixed, 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.m_data) % 4, 0u);
    WriteNumber(b, eBuffer_U8, 1);
    WriteNumber(b, eBuffer_U32, 2);  // aligned to offset 4
    EXPECT_EQ(b.m_data[4], 2);
    EXPECT_EQ(b.m_cursor, 8);
}

TEST_F(BufferTest, ReadsGiveTheDesignedKinds) {
    Buffer_Standard b(16, eBuffer_Fixed, 1);
    WriteNumber(b, eBuffer_U32, 4294967295.0);
    WriteNumber(b, eBuffer_F64, 2.5);
    b.Seek(0, 0);
    RValue out = Make(U());
    b.Read(eBuffer_U32, &out);
    EXPECT_EQ(Mismatch(out, L(4294967295LL)), "");
    b.Seek(0, 0);
    // The same four bytes, all FF, now read as signed. The cursor then stands at 4, where the F64
    // begins.
    b.Read(eBuffer_S32, &out);
    EXPECT_EQ(Mismatch(out, I(-1)), "");
    b.Read(eBuffer_F64, &out);
    EXPECT_EQ(Mismatch(out, N(2.5)), "");
}

TEST_F(BufferTest, StringsAndTheirEnds) {
    Buffer_Standard b(4, eBuffer_Fixed, 1);
    std::memcpy(b.m_data, "abcd", 4);  // no zero byte
    char* text = b.ReadString();
    EXPECT_STREQ(text, "abcd");
    // Without a zero byte the text stops at the buffer's end, but the cursor still counts one,
    // giving 5 in a 4-byte buffer. The caller frees the text.
    EXPECT_EQ(b.m_cursor, 5);
    MM_FREE(text);

    Buffer_Standard g(0, eBuffer_Grow, 1);
    EXPECT_EQ(g.WriteString(nullptr), 0);  // a missing text is the one-character text of code 4
    EXPECT_EQ(g.WriteString("hi"), 0);
    EXPECT_EQ(std::vector<uint8_t>(g.m_data, g.m_data + g.m_used), (std::vector<uint8_t>{4, 0, 'h', 'i', 0}));
}

TEST_F(BufferTest, SeekAndResize) {
    Buffer_Standard b(10, eBuffer_Fixed, 1);
    // Base 2 counts back from the end: 10 - 3 = 7. Base 1 is relative to the cursor, and a fixed
    // buffer stops at 0.
    EXPECT_EQ(b.Seek(2, 3), 7);
    EXPECT_EQ(b.Seek(1, -20), 0);
    b.Seek(0, 8);
    b.Resize(4);
    // A cursor beyond the new size goes back to 0, not to the new end.
    EXPECT_EQ(b.m_cursor, 0);
    EXPECT_EQ(b.m_size, 4);

    Buffer_Standard empty(0, eBuffer_Wrap, 4);  // a wrap buffer with nowhere to wrap to
    EXPECT_EQ(WriteNumber(empty, eBuffer_U8, 1), -2);
    EXPECT_EQ(empty.Seek(1, 5), 0);
}

TEST_F(BufferTest, HalfFloatsRoundTiesAwayAndSaturate) {
    EXPECT_EQ(Half_FromFloat(70000.f), 0x7C00);
    // This lies halfway between 0x3C00 and 0x3C01; rounding ties to even would give 0x3C00.
    EXPECT_EQ(Half_FromFloat(1.f + std::ldexp(1.f, -11)), 0x3C01);
    EXPECT_EQ(Half_FromFloat(NAN), 0x7E00);
    EXPECT_EQ(Half_FromFloat(65519.f), 0x7BFF);
    // 65520 is halfway between the largest half, 65504, and 65536, so it becomes infinity, while
    // 65519 still rounds down.
    EXPECT_EQ(Half_FromFloat(65520.f), 0x7C00);
    EXPECT_EQ(Half_FromFloat(-2.f), 0xC000);
    EXPECT_EQ(Half_FromFloat(std::ldexp(1.f, -24)), 0x0001);
    // The smallest half is 2 to the -24; a quarter of it rounds to zero.
    EXPECT_EQ(Half_FromFloat(std::ldexp(1.f, -26)), 0x0000);
    for (uint16_t h : {0x0001, 0x03FF, 0x3C00, 0x7BFF, 0xC000, 0x7C00}) EXPECT_EQ(Half_FromFloat(Half_ToFloat(h)), h);
    Buffer_Standard b(2, eBuffer_Fixed, 1);
    WriteNumber(b, eBuffer_F16, 70000);
    EXPECT_EQ(b.m_data[0] | b.m_data[1] << 8, 0x7C00);
}

}  // namespace
