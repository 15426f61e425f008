// CStream: growth, little-endian typed items, texts, reads past the end and the hex form.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data/file/stream.h"
#include "runtime/memory/memory_manager.h"

namespace {

std::vector<uint8_t> StreamBytes(const CStream& s) {
    return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetPosition());
}

std::string Hex(const CStream& s) {
    char* text = nullptr;
    s.ToHexString(&text);
    std::string out = text ? text : "<none>";
    if (text) MM_FREE(text);
    return out;
}

TEST(StreamTest, TypedWritesAreLittleEndianAndGrowByDoubling) {
    CStream s;
    s.WriteInt32(1);
    EXPECT_EQ(s.GetSize(), 4);
    EXPECT_EQ(s.GetPosition(), 4);
    EXPECT_EQ(StreamBytes(s), (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(Hex(s), "01000000");

    s.WriteInt64(-2);
    s.WriteReal(1.0);
    EXPECT_EQ(s.GetSize(), 24);  // max(2 x size, needed): 12 for the int64, then 24 for the real
    EXPECT_EQ(Hex(s), "01000000FEFFFFFFFFFFFFFF000000000000F03F");

    CStream full(10);
    full.Seek(0, 2);
    full.WriteInt32(7);
    EXPECT_EQ(full.GetSize(), 20);
}

TEST(StreamTest, TextsAreLengthPrefixedWithoutTerminator) {
    CStream s;
    s.WriteString("ab");
    s.WriteString(nullptr);
    EXPECT_EQ(StreamBytes(s), (std::vector<uint8_t>{2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0}));

    s.SetPosition(0);
    char* text = nullptr;
    EXPECT_EQ(s.ReadString(&text), 2);
    EXPECT_STREQ(text, "ab");
    MM_FREE(text);
    EXPECT_EQ(s.ReadString(&text), 0);
    EXPECT_EQ(text, nullptr);
}

TEST(StreamTest, ReadsPastTheEndGiveZeroAndDoNotMove) {
    CStream s;
    s.WriteInt32(0x01020304);
    s.SetPosition(1);
    EXPECT_EQ(s.ReadInt32(), 0);
    EXPECT_EQ(s.GetPosition(), 1);
    EXPECT_EQ(s.ReadInt64(), 0);
    EXPECT_EQ(s.ReadReal(), 0.0);
    uint8_t out[8] = {};
    EXPECT_EQ(s.ReadBytes(out, 8), 3);  // never more than are left
    EXPECT_EQ(out[2], 1);

    // A text whose length promises more bytes than exist gets only what is there.
    CStream t(6);
    t.WriteInt32(1000);
    t.WriteBytes("xy", 2);
    t.SetPosition(0);
    char* text = nullptr;
    EXPECT_EQ(t.ReadString(&text), 2);
    EXPECT_STREQ(text, "xy");
    MM_FREE(text);
}

TEST(StreamTest, HexFormRoundTrips) {
    CStream s;
    s.FromHexString("0aFFx1");
    EXPECT_EQ(s.GetSize(), 2);
    EXPECT_EQ(Hex(s), "<none>");  // the position is 0 after reading hex
    s.Seek(0, 2);
    EXPECT_EQ(Hex(s), "0AFF");

    CStream odd;
    odd.FromHexString("ABC");
    EXPECT_EQ(odd.GetSize(), 1);
    EXPECT_EQ(odd.GetBuffer()[0], 0xAB);

    // A position moved past the end prints only the bytes that exist.
    s.SetPosition(100);
    EXPECT_EQ(Hex(s), "0AFF");
}

TEST(StreamTest, BorrowedBytesAreNeverFreedOrMoved) {
    uint8_t outside[4] = {1, 2, 3, 4};
    {
        CStream s;
        s.SetBorrowed(true);
        s.Attach(outside, 4);
        EXPECT_EQ(s.ReadInt32(), 0x04030201);
        EXPECT_EQ(s.WriteBytes("x", 1), 0);  // no room, and the bytes are not ours to grow
        EXPECT_EQ(s.GetBuffer(), outside);
    }
    EXPECT_EQ(outside[0], 1);
}

}  // namespace
