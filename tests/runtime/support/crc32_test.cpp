// crc32_test.cpp - CRC-32 without the final inversion: each value is the standard CRC-32 of the
// same bytes with all bits flipped.
#include <gtest/gtest.h>

#include <string>

#include "runtime/support/crc32.h"

TEST(Crc32, GoldenValues) {
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
    struct Case { std::string bytes; uint32_t crc; };
    const Case cases[] = {
        {"abc", 0xCADBBE3Du},                                          // standard 0x352441C2
        {"123456789", 0x340BC6D9u},                                    // standard 0xCBF43926
        {"The quick brown fox jumps over the lazy dog", 0xBEB05CC6u},  // standard 0x414FA339
        {all, 0xD6FA738Cu},
    };
    CRC32_InitTable();
    EXPECT_TRUE(CRC32_TableReady());
    for (const Case& c : cases) {
        EXPECT_EQ(CRC32_Buffer(c.bytes.data(), static_cast<int64_t>(c.bytes.size())), c.crc);
        if (c.bytes.find('\0') == std::string::npos) {
            EXPECT_EQ(CRC32_String(c.bytes.c_str()), c.crc);
        }
    }
    EXPECT_EQ(CRC32_Buffer(all.data(), 1), 0x2DFD1072u);  // a single zero byte: standard 0xD202EF8D
}

TEST(Crc32, EmptyAndMissingInputsGiveTheStartValue) {
    EXPECT_EQ(CRC32_Buffer("abc", 0), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_Buffer("abc", -5), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_Buffer(nullptr, 3), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_String(""), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_String(nullptr), 0xFFFFFFFFu);
}

// The eight-byte steps and the byte tail must agree with the plain bitwise sum at every length
// and start offset (the tail and the misaligned loads are where a folded loop goes wrong).
TEST(Crc32, EveryLengthAndOffsetMatchesTheBitwiseSum) {
    auto bitwise = [](const uint8_t* p, size_t n) {
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i) {
            crc ^= p[i];
            for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
        return crc;
    };
    uint8_t bytes[64];
    for (int i = 0; i < 64; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t n = 1; n + offset <= 64; ++n)
            ASSERT_EQ(CRC32_Buffer(bytes + offset, static_cast<int64_t>(n)), bitwise(bytes + offset, n))
                << "offset " << offset << " length " << n;
}
