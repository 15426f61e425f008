// utf8_codes.cpp - strict UTF-8 decoding and encoding of single characters.
#include "input/utf8_codes.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// The lead byte fixes how many continuation bytes follow and the smallest code that length may
// carry, then each continuation byte adds six bits. For E2 82 AC the lead leaves 2, the next byte
// makes 2 * 64 + 2 = 130, and the last makes 130 * 64 + 44 = 8364, which is U+20AC.
uint32_t Utf8_Decode(const char** p) {
    const auto* s = reinterpret_cast<const unsigned char*>(*p);
    const unsigned char lead = s[0];
    int extra;
    uint32_t code, minimum;
    if (lead < 0x80) {
        *p += 1;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, code = lead & 0x07, minimum = 0x10000;
    } else {
        *p += 1;
        return kReplacement;
    }
    for (int i = 1; i <= extra; ++i) {
        // A NUL is no continuation byte, so the walk never passes the end of the text.
        if (!Continuation(s[i])) {
            *p += 1;
            return kReplacement;
        }
        code = (code << 6) | (s[i] & 0x3F);
    }
    *p += 1 + extra;
    // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, so it cannot pass as a
    // hidden NUL.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kReplacement;
    return code;
}

size_t Utf8_Encode(uint32_t code, char* out) {
    // The swap comes before the length is chosen, so a bad code takes the three-byte branch and
    // goes out as EF BF BD. The caller's buffer needs room for four bytes, since nothing here
    // checks its size.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = kReplacement;
    auto* o = reinterpret_cast<unsigned char*>(out);
    if (code < 0x80) {
        o[0] = static_cast<unsigned char>(code);
        return 1;
    }
    if (code < 0x800) {
        o[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
        o[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        o[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
        o[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        return 3;
    }
    o[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
    o[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
    o[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    return 4;
}
