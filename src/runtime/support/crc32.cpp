// crc32.cpp - the CRC-32 tables and sums.
#include "runtime/support/crc32.h"

#include <array>
#include <cstring>

namespace {
// Eight tables: table k gives the sum of a byte followed by k zero bytes, so a loop step folds
// eight bytes with eight lookups and no carried dependency between them (map keys are short
// texts, hashed on every call).
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables CRC32_MakeTables() {
    CrcTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        tables[0][i] = c;
    }
    for (size_t k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xff];
    return tables;
}

constexpr CrcTables kCrcTables = CRC32_MakeTables();
bool g_tableReady = false;

// Little-endian read of four bytes at any alignment.
inline uint32_t CRC32_Load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

void CRC32_InitTable() { g_tableReady = true; }
bool CRC32_TableReady() { return g_tableReady; }

uint32_t CRC32_Buffer(const void* bytes, int64_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    if (!bytes || length <= 0) return crc;
    const auto* p = static_cast<const uint8_t*>(bytes);
    const auto& t = kCrcTables;
    for (; length >= 8; length -= 8, p += 8) {
        uint32_t one = CRC32_Load32(p) ^ crc;
        uint32_t two = CRC32_Load32(p + 4);
        crc = t[7][one & 0xff] ^ t[6][(one >> 8) & 0xff] ^ t[5][(one >> 16) & 0xff] ^ t[4][one >> 24] ^
              t[3][two & 0xff] ^ t[2][(two >> 8) & 0xff] ^ t[1][(two >> 16) & 0xff] ^ t[0][two >> 24];
    }
    // Four bytes in one step too: the tail of a short key is otherwise a chain of byte steps.
    if (length >= 4) {
        uint32_t one = CRC32_Load32(p) ^ crc;
        crc = t[3][one & 0xff] ^ t[2][(one >> 8) & 0xff] ^ t[1][(one >> 16) & 0xff] ^ t[0][one >> 24];
        p += 4;
        length -= 4;
    }
    for (; length > 0; --length) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xff];
    return crc;
}

uint32_t CRC32_String(const char* text) {
    if (!text) return 0xFFFFFFFFu;
    return CRC32_Buffer(text, static_cast<int64_t>(std::strlen(text)));
}
