// base64.cpp - Base64 encoding and decoding.
#include "data/text/base64.h"

#include <cctype>
#include <cstring>

namespace {

// Turns bytes into Base64 text and back, three bytes to four characters, using a 24-bit group as
// the meeting point. The string forms size a buffer, call the pointer forms and trim to the count
// returned. Decoding treats the terminating zero like any other foreign character, which is what
// stops its scans.
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Letters, digits, '+' and '/' continue the input; anything else ('=' included) ends it.
bool Valid(char c) { return SextetOf(c) >= 0; }

}  // namespace

int64_t Base64_Encode(char* out, const void* bytes, int64_t count) {
    const auto* in = static_cast<const uint8_t*>(bytes);
    int64_t n = 0;
    // A short last group leaves its missing bytes zero and puts '=' for the characters they would
    // fill: "AB" is 0x414200 and gives "QUI=".
    for (int64_t i = 0; i < count; i += 3) {
        uint32_t group = uint32_t(in[i]) << 16;
        int64_t have = count - i < 3 ? count - i : 3;
        if (have > 1) group |= uint32_t(in[i + 1]) << 8;
        if (have > 2) group |= in[i + 2];
        out[n++] = ALPHABET[group >> 18 & 63];
        out[n++] = ALPHABET[group >> 12 & 63];
        out[n++] = have > 1 ? ALPHABET[group >> 6 & 63] : '=';
        out[n++] = have > 2 ? ALPHABET[group & 63] : '=';
    }
    out[n] = '\0';
    return n;
}

std::string Base64_Encode(const void* bytes, int64_t count) {
    // The buffer includes room for the terminating zero, which the resize then cuts off.
    std::string out(size_t(Base64_EncodedSize(count)), '\0');
    out.resize(size_t(Base64_Encode(out.data(), bytes, count)));
    return out;
}

int64_t Base64_Decode(const char* text, int64_t outSize, void* out, bool terminate) {
    auto* dst = static_cast<uint8_t*>(out);
    int64_t written = 0;
    auto put = [&](uint8_t b) {
        // Bytes beyond the room are dropped and not counted, though the scan goes on.
        if (written < outSize) dst[written++] = b;
    };
    uint32_t group = 0;
    int have = 0;
    for (const char* p = text; p && Valid(*p); ++p) {
        group = group << 6 | uint32_t(SextetOf(*p));
        if (++have == 4) {
            put(uint8_t(group >> 16));
            put(uint8_t(group >> 8));
            put(uint8_t(group));
            group = 0;
            have = 0;
        }
    }
    // "QUI" has three characters left over; the shift makes the group 0x414200, giving the two
    // bytes 41 42. A single leftover character holds only 6 bits and gives no byte.
    if (have > 0) {
        group <<= 6 * (4 - have);  // padded with zero bits: n characters give n - 1 bytes
        if (have > 1) put(uint8_t(group >> 16));
        if (have > 2) put(uint8_t(group >> 8));
    }
    if (terminate && written < outSize) dst[written] = 0;
    return written;
}

std::string Base64_Decode(const char* text) {
    int64_t valid = 0;
    while (text && Valid(text[valid])) ++valid;
    // The added 3 covers a partial last group, which yields at most 2 bytes.
    std::string out(size_t(valid / 4 * 3 + 3), '\0');
    out.resize(size_t(Base64_Decode(text, int64_t(out.size()), out.data(), false)));
    return out;
}

// Works from the text's full length without decoding: "QUJDRA==" has two groups, and one valid
// character follows the 'R', so 3 + 1 = 4.
int64_t Base64_DecodedLength(const char* text) {
    int64_t length = text ? int64_t(std::strlen(text)) : 0;
    if (length == 0) return 0;
    int64_t groups = (length + 3) / 4;
    const char* last = text + (groups - 1) * 4;
    int64_t extra = 0;
    for (int64_t i = 1; i < 4 && last + i < text + length && Valid(last[i]); ++i) ++extra;
    return (groups - 1) * 3 + extra;
}
