// packed_names.h - the names of a compile-time table laid out in one block of text, each found by
// its offset. A table of pointers to names is rewritten by the loader at every start (the program
// is position independent), and each page of it it writes costs a copy and two traps into the
// system; a block of text and a list of offsets are plain read-only data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "runtime/support/text_hash.h"

namespace packed_names_detail {

constexpr size_t Length(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

}  // namespace packed_names_detail

// `Table` is a constexpr array of records with a `name` member (a C string). Only the packed forms
// reach the program: the table itself stays a compile-time value as long as nothing reads it at
// run time.
template <const auto& Table>
struct PackedNames {
    static constexpr size_t kCount = std::size(Table);
    static constexpr size_t kBytes = [] {
        size_t bytes = 0;
        for (const auto& e : Table) bytes += packed_names_detail::Length(e.name) + 1;
        return bytes;
    }();
    static_assert(kBytes <= UINT32_MAX);
    static constexpr std::array<char, kBytes> kText = [] {
        std::array<char, kBytes> text{};
        size_t at = 0;
        for (const auto& e : Table) {
            for (const char* c = e.name; *c; ++c) text[at++] = *c;
            text[at++] = '\0';
        }
        return text;
    }();
    static constexpr std::array<uint32_t, kCount> kOffsets = [] {
        std::array<uint32_t, kCount> offsets{};
        uint32_t at = 0;
        for (size_t i = 0; i < kCount; ++i) {
            offsets[i] = at;
            at += uint32_t(packed_names_detail::Length(Table[i].name) + 1);
        }
        return offsets;
    }();

    // The names' stored hashes (see text_hash.h), made only for a table that asks for them.
    static constexpr std::array<int32_t, kCount> kHashes = [] {
        std::array<int32_t, kCount> hashes{};
        for (size_t i = 0; i < kCount; ++i) hashes[i] = Text_StoredHash(Text_MurmurHash3Const(Table[i].name));
        return hashes;
    }();

    static constexpr const char* Name(size_t i) { return kText.data() + kOffsets[i]; }
};
