// utf8.cpp - UTF-8 walks by lead byte, encoding, comparisons, searches and the text builder.
#include "data/text/utf8.h"

#include <cstring>
#include <cwctype>

#include "runtime/memory/memory_manager.h"

namespace {

// The character's byte count by its lead byte alone.
int32_t LeadLength(uint8_t lead) {
    // The order of the tests matters: 0xF0 to 0xF7 also carry the bit 0x20, so the four-byte test
    // has to come before the three-byte one. Malformed leads still get a length, 0x80 counts as 2
    // and 0xA0 or 0xF8 as 3, so a walk never stalls on them.
    if (lead < 0x80) return 1;
    if ((lead & 0xF8) == 0xF0) return 4;
    if (lead & 0x20) return 3;
    return 2;
}

}  // namespace

uint32_t UTF8_GetChar(const char** text) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*text);
    int32_t n = LeadLength(p[0]);
    // The mask keeps the payload bits of the lead, and each following byte adds six more. For E2
    // 82 AC the value goes 0x2, 0x82, 0x20AC.
    uint32_t c = n == 1 ? p[0] : n == 2 ? (p[0] & 0x1F) : n == 3 ? (p[0] & 0x0F) : (p[0] & 0x07);
    if (p[0] == 0) return 0;  // the end: the pointer stays on the terminator
    ++p;
    for (int32_t i = 1; i < n && *p; ++i, ++p) c = c << 6 | (*p & 0x3F);
    *text = reinterpret_cast<const char*>(p);
    return c;
}

void UTF8_PutChar(char** out, uint32_t c) {
    // The caller provides room for up to four bytes, and no terminator is written. 0xE9 takes the
    // two-byte branch and becomes C3 A9.
    uint8_t* p = reinterpret_cast<uint8_t*>(*out);
    if (c < 0x80) {
        *p++ = static_cast<uint8_t>(c);
    } else if (c < 0x800) {
        *p++ = static_cast<uint8_t>(0xC0 | ((c >> 6) & 0x1F));
        *p++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = static_cast<uint8_t>(0xE0 | ((c >> 12) & 0x0F));
        *p++ = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
    } else {
        *p++ = static_cast<uint8_t>(0xF0 | ((c >> 18) & 0x07));
        *p++ = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
        *p++ = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
    }
    *out = reinterpret_cast<char*>(p);
}

int32_t UTF8_Length(const char* text) {
    int32_t n = 0;
    if (!text) return 0;
    // A nonzero lead moves the pointer by at least one byte, so the loop ends at the terminator
    // even in malformed text.
    while (*text) {
        UTF8_GetChar(&text);
        ++n;
    }
    return n;
}

const char* UTF8_Skip(const char* text, int64_t count) {
    while (count-- > 0 && *text) UTF8_GetChar(&text);
    return text;
}

int32_t UTF8_CompareN(const char* a, const char* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        // When just one text has ended, its reads keep giving 0 without moving, so the shorter
        // text compares lower: "ab" against "abc" gives 0 - 0x63 = -99.
        if (!*a && !*b) return 0;
        uint32_t ca = UTF8_GetChar(&a);
        uint32_t cb = UTF8_GetChar(&b);
        if (ca != cb) return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
    }
    return 0;
}

const char* UTF8_FindSubstring(const char* haystack, const char* needle) {
    if (!haystack || !*haystack || !needle) return nullptr;
    // An empty needle has length 0, so the first comparison succeeds at once and the haystack
    // itself is returned.
    int32_t n = UTF8_Length(needle);
    for (const char* p = haystack; *p; UTF8_GetChar(&p))
        if (UTF8_CompareN(p, needle, n) == 0) return p;
    return nullptr;
}

int32_t UTF8_CompareNoCase(const char* a, const char* b) {
    while (*a || *b) {
        uint32_t ca = UTF8_GetChar(&a);
        uint32_t cb = UTF8_GetChar(&b);
        if (std::towlower(static_cast<wint_t>(ca)) != std::towlower(static_cast<wint_t>(cb)))
            return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
    }
    return 0;
}

const char* UTF8_FindLastEither(const char* text, uint32_t c1, uint32_t c2) {
    if (!text) return nullptr;
    // The walk starts on the terminator and steps back one whole character per round, so an empty
    // text never enters the loop.
    const char* p = text + std::strlen(text);
    while (p > text) {
        --p;
        while (p > text && (static_cast<uint8_t>(*p) & 0xC0) == 0x80) --p;  // back over continuation bytes
        // Decoding advances its pointer, so it works on a copy and p stays on the character's
        // first byte for the return.
        const char* q = p;
        uint32_t c = UTF8_GetChar(&q);
        if (c == c1 || c == c2) return p;
    }
    return nullptr;
}

char* TextBuilder_Reserve(TextBuilder* b, int32_t n) {
    if (n < 0) n = 0;
    // Sizes are checked in 64 bits before anything is added to the 32-bit fields.
    if (int64_t(b->length) + n + 1 > int64_t(TEXT_BUILDER_MAX)) {
        b->overflowed = true;
        return nullptr;
    }
    // An empty builder has 0 - 0 - 1 = -1 bytes free, so even a request for 0 bytes allocates and
    // leaves room for the terminator.
    if (b->capacity - b->length - 1 < n) {
        int64_t capacity = b->capacity > 0 ? int64_t(b->capacity) * 3 / 2 : int64_t(n) * 3 / 2;
        if (capacity - b->length - 1 < n) capacity = (int64_t(b->length) + n) * 3 / 2;
        // Rounding down can leave tiny sizes short: for a first request of 1 byte both formulas
        // give 1, and this raises it to 2.
        if (capacity < int64_t(b->length) + n + 1) capacity = int64_t(b->length) + n + 1;
        if (capacity > int64_t(TEXT_BUILDER_MAX)) capacity = TEXT_BUILDER_MAX;
        char* data = static_cast<char*>(MM_ALLOC(static_cast<size_t>(capacity), false));
        if (!data) {
            b->overflowed = true;
            return nullptr;
        }
        // The old block is released only after the copy, so a failed allocation leaves the
        // existing text intact. Pointers into the old block end here.
        if (b->data) {
            std::memcpy(data, b->data, static_cast<size_t>(b->length) + 1);
            MM_FREE(b->data);
        } else {
            data[0] = 0;
        }
        b->data = data;
        b->capacity = static_cast<int32_t>(capacity);
    }
    return b->data + b->length;
}

void TextBuilder_Append(TextBuilder* b, const char* bytes, int32_t n) {
    if (n < 0) n = 0;
    char* at = TextBuilder_Reserve(b, n);
    if (!at) return;
    // The source must not lie inside the builder's own text, because the reserve above may already
    // have freed that block.
    std::memcpy(at, bytes, static_cast<size_t>(n));
    b->length += n;
    b->data[b->length] = 0;
}

void TextBuilder_Free(TextBuilder* b) {
    if (b->data) MM_FREE(b->data);
    b->data = nullptr;
    b->capacity = 0;
    b->length = 0;
    b->overflowed = false;
}
