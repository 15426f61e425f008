// crc32.cpp - the CRC-32 table and sums.
#include "runtime/support/crc32.h"

#include <array>
#include <cstring>

namespace {
constexpr std::array<uint32_t, 256> CRC32_MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = CRC32_MakeTable();
bool g_tableReady = false;
}  // namespace

void CRC32_InitTable() { g_tableReady = true; }
bool CRC32_TableReady() { return g_tableReady; }

uint32_t CRC32_Buffer(const void* bytes, int64_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    if (!bytes || length <= 0) return crc;
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (int64_t i = 0; i < length; ++i) crc = (crc >> 8) ^ kCrcTable[(crc ^ p[i]) & 0xff];
    return crc;
}

uint32_t CRC32_String(const char* text) {
    if (!text) return 0xFFFFFFFFu;
    return CRC32_Buffer(text, static_cast<int64_t>(std::strlen(text)));
}
