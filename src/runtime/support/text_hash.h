// text_hash.h - the name tables' text hash (MurmurHash3, x86 32-bit, seed 0) as a constexpr
// function, so that the built-in names, known when the program is compiled, carry their hashes
// with them and start-up hashes none of them. The run-time hash is the same function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace text_hash_detail {

constexpr uint32_t TextHashRotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

// Blocks are little-endian: at compile time read byte by byte, at run time in one load.
constexpr uint32_t TextHashBlock(const char* s) {
    if (!std::is_constant_evaluated()) {
        uint32_t v;
        std::memcpy(&v, s, 4);
        return v;
    }
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

}  // namespace text_hash_detail

constexpr uint32_t Text_MurmurHash3Bytes(const char* text, size_t length, uint32_t seed) {
    constexpr uint32_t c1 = 0xcc9e2d51u, c2 = 0x1b873593u;
    uint32_t h = seed;
    const size_t blocks = length / 4;
    for (size_t i = 0; i < blocks; ++i) {
        uint32_t k = text_hash_detail::TextHashBlock(text + i * 4);
        k *= c1;
        k = text_hash_detail::TextHashRotl(k, 15);
        k *= c2;
        h ^= k;
        h = text_hash_detail::TextHashRotl(h, 13);
        h = h * 5 + 0xe6546b64u;
    }
    const char* tail = text + blocks * 4;
    uint32_t k = 0;
    switch (length & 3) {
        case 3: k ^= uint32_t(uint8_t(tail[2])) << 16; [[fallthrough]];
        case 2: k ^= uint32_t(uint8_t(tail[1])) << 8; [[fallthrough]];
        case 1:
            k ^= uint8_t(tail[0]);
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

constexpr uint32_t Text_MurmurHash3Const(const char* text) {
    size_t length = 0;
    while (text[length]) ++length;
    return Text_MurmurHash3Bytes(text, length, 0);
}

// The form a name table stores (bit 31 clear, never 0, which marks an empty entry); 0 below
// stands for "not known", so the one who reads it hashes the name itself.
constexpr int32_t Text_StoredHash(uint32_t h) {
    const int32_t masked = static_cast<int32_t>(h & 0x7fffffffu);
    return masked == 0 ? 1 : masked;
}
