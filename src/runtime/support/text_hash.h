// text_hash.h - the name tables' text hash (MurmurHash3, x86 32-bit, seed 0) as a constexpr
// function, so that the built-in names, known when the program is compiled, carry their hashes
// with them and start-up hashes none of them. It must give exactly what Text_MurmurHash3 gives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace text_hash_detail {

constexpr uint32_t TextHashRotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }
constexpr uint32_t TextHashByte(const char* s, size_t i) { return static_cast<uint8_t>(s[i]); }

}  // namespace text_hash_detail

constexpr uint32_t Text_MurmurHash3Const(const char* text) {
    size_t length = 0;
    while (text[length]) ++length;
    constexpr uint32_t c1 = 0xcc9e2d51u, c2 = 0x1b873593u;
    uint32_t h = 0;
    const size_t blocks = length / 4;
    for (size_t i = 0; i < blocks; ++i) {
        const size_t at = i * 4;
        // Blocks are read little-endian, as the run-time form reads them on our targets.
        uint32_t k = text_hash_detail::TextHashByte(text, at) | text_hash_detail::TextHashByte(text, at + 1) << 8 | text_hash_detail::TextHashByte(text, at + 2) << 16 | text_hash_detail::TextHashByte(text, at + 3) << 24;
        k *= c1;
        k = text_hash_detail::TextHashRotl(k, 15);
        k *= c2;
        h ^= k;
        h = text_hash_detail::TextHashRotl(h, 13);
        h = h * 5 + 0xe6546b64u;
    }
    const size_t tail = blocks * 4;
    uint32_t k = 0;
    switch (length & 3) {
        case 3: k ^= text_hash_detail::TextHashByte(text, tail + 2) << 16; [[fallthrough]];
        case 2: k ^= text_hash_detail::TextHashByte(text, tail + 1) << 8; [[fallthrough]];
        case 1:
            k ^= text_hash_detail::TextHashByte(text, tail);
            k *= c1;
            k = text_hash_detail::TextHashRotl(k, 15);
            k *= c2;
            h ^= k;
    }
    h ^= static_cast<uint32_t>(length);
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

// The form a name table stores (bit 31 clear, never 0, which marks an empty entry); 0 below
// stands for "not known", so the one who reads it hashes the name itself.
constexpr int32_t Text_StoredHash(uint32_t h) {
    const int32_t masked = static_cast<int32_t>(h & 0x7fffffffu);
    return masked == 0 ? 1 : masked;
}
