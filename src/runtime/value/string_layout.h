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

// The layout of a record's text (a null text reads as the empty one): worked out on first use,
// then read from the record.
TextLayout StringLayout_Of(StringRecord* rec);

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
