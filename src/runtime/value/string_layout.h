// string_layout.h - where the characters of a text lie, remembered on its string record: the
// character count, the length of its leading run of one-byte characters and, for texts past that
// run that are read by position, a sparse index of character offsets. Texts never change once
// made, so what is remembered never goes stale; the index is freed with the record.
//
// Characters are stepped as the string built-ins step them: a lead byte below 0x80 is one byte;
// 0xF0-0xF7 leads four, other bytes with bit 0x20 three, the rest two; a step stops early at the
// terminator. Everything reads the text up to its first zero byte.
#pragma once

#include <cstdint>

#include "runtime/value/value.h"

struct TextLayout {
    int32_t chars;        // characters up to the terminator
    int32_t asciiPrefix;  // leading bytes below 0x80: each one character, at its own byte offset
    bool cleanEnd;        // the last character was not cut short by the terminator
};

// The record's layout word, when it holds the counts themselves: bit 0 set, bit 1 the clean end,
// bits 2-32 the characters, bits 33-63 the prefix. (Otherwise zero, not known yet, or the address
// of a block holding them with the index.)
constexpr uint64_t STRING_LAYOUT_PACKED = 1, STRING_LAYOUT_CLEAN_END = 2;
constexpr int STRING_LAYOUT_CHARS_SHIFT = 2, STRING_LAYOUT_PREFIX_SHIFT = 33;
constexpr uint64_t STRING_LAYOUT_COUNT_MASK = 0x7FFFFFFF;

inline TextLayout StringLayout_Unpack(uint64_t word) {
    return TextLayout{static_cast<int32_t>((word >> STRING_LAYOUT_CHARS_SHIFT) & STRING_LAYOUT_COUNT_MASK),
                      static_cast<int32_t>((word >> STRING_LAYOUT_PREFIX_SHIFT) & STRING_LAYOUT_COUNT_MASK),
                      (word & STRING_LAYOUT_CLEAN_END) != 0};
}

// StringLayout_Of for a record whose word holds no counts yet.
TextLayout StringLayout_Find(StringRecord* rec);

// The layout of a record's text (a null text reads as the empty one): worked out on first use,
// then read from the record (in line: the built-ins read it on every call).
inline TextLayout StringLayout_Of(StringRecord* rec) {
    if (!rec || !rec->text) return TextLayout{0, 0, true};
    const uint64_t word = rec->layout.load(std::memory_order_acquire);
    if (word & STRING_LAYOUT_PACKED) return StringLayout_Unpack(word);
    return StringLayout_Find(rec);
}

// The byte offset of 0-based character `index` (past the last character: the end of the text).
int32_t StringLayout_CharOffset(StringRecord* rec, int64_t index);

// The 0-based character index of the character starting at byte `offset` (the end of the text
// gives the character count).
int32_t StringLayout_CharIndexAt(StringRecord* rec, int32_t offset);

// Gives `joined`, whose text is a's text followed by b's (either record may be null: the empty
// text), the layout known for the two parts, when both are known and a's last character is whole
// (then no character spans the seam). A text without a known part stays unknown.
void StringLayout_Join(StringRecord* joined, const StringRecord* a, const StringRecord* b);

// Frees what a record's layout word owns (its last reference is gone).
void StringLayout_Free(uint64_t word);
