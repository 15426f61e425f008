// support.cpp - absolute paths, the legacy '#' rule, next power of two, wide-text narrowing.
#include "runtime/support/support.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "runtime/code/header_flags.h"
#include "runtime/memory/memory_manager.h"

namespace {
// A UTF-8 continuation byte has the bit pattern 10xxxxxx, so "é" (C3 A9) counts once, through its
// lead byte C3.
bool Support_IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

int32_t Support_CountCodePoints(const char* text) {
    int32_t count = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (!Support_IsContinuationByte(*p)) ++count;
    return count;
}
}  // namespace

char* Support_FullPath(const char* path) {
    if (!path || !*path) return nullptr;
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing; a relative path
    // resolves against the current directory.
    const std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) return nullptr;
    const std::string text = full.lexically_normal().string();
    // The block is cleared, so the extra byte is already the terminator and only the text itself
    // is copied.
    char* out = static_cast<char*>(MM_ALLOC(text.size() + 1, true));
    if (out) std::memcpy(out, text.data(), text.size());
    return out;
}

uint32_t NextPowerOfTwo(uint32_t n) {
    // Subtracting first keeps exact powers: 8 becomes 7, smears to 7 and returns 8, while 5
    // becomes 4, smears to 7 and returns 8. Zero wraps to all ones and back to 0; anything above
    // 0x80000000 also gives 0.
    n -= 1;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}

int32_t Text_HashToNewline(char* text) {
    if (!text) return 0;
    if (Header_GetVersionFlag()) return Support_CountCodePoints(text);
    // The text only shrinks, so it is rewritten in place. Bytes of a multi-byte code point are
    // copied as they are; only their lead byte counts as a character.
    char* out = text;
    int32_t count = 0;
    bool afterBackslash = false;
    for (const char* in = text; *in; ++in) {
        const char c = *in;
        if (c == '#') {
            if (afterBackslash) {
                // The backslash was already written and counted, so out[-1] exists and the count
                // stays: "a\#b" becomes "a#b", count 3.
                out[-1] = '#';  // the backslash becomes the literal '#'
            } else {
                *out++ = '\n';
                ++count;
            }
            // Cleared so that in "\##" the second '#' still becomes a line feed.
            afterBackslash = false;
            continue;
        }
        *out++ = c;
        if (!Support_IsContinuationByte(static_cast<unsigned char>(c))) ++count;
        afterBackslash = c == '\\';
    }
    *out = '\0';
    return count;
}

char* Text_WideToNarrowLowByte(const uint16_t* text) {
    if (!text) return nullptr;
    size_t length = 0;
    while (text[length]) ++length;
    char* out = static_cast<char*>(MM_ALLOC(length + 1, true));
    if (!out) return nullptr;
    // 0x0141 becomes 0x41, 'A'; a unit such as 0x0100 becomes a NUL that ends the text early.
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(text[i] & 0xff);
    return out;
}

char* Support_PointerText(const void* p, char* out) {
    static const char kDigits[] = "0123456789ABCDEF";
    uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
    // Digits are filled from the last place backwards, lowest four bits first, so 0x1F ends in
    // "1F" behind fourteen zeros.
    for (int i = 15; i >= 0; --i, v >>= 4) out[i] = kDigits[v & 0xf];
    out[16] = '\0';
    return out;
}
