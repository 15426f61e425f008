// buffer_digest.cpp - Base64 written out here, MD5 and SHA-1 over libmd.
#include "data/buffer_digest.h"

#include <cctype>
#include <cstring>
#include <md5.h>
#include <sha1.h>

namespace {

// Turns byte ranges into text and back: Base64 through the alphabet below, MD5 and SHA-1 as hex
// through libmd. The Base64 functions keep no state and work in groups of four characters for
// three bytes. A digest object holds one libmd context from construction on, takes its bytes
// through Update and gives the result once at the end.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsBase64(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/'; }

// The zero character needs its own test: strchr also finds the terminator, which would give 64.
int32_t Sextet(char c) {
    const char* p = std::strchr(kAlphabet, c);
    return p && c ? static_cast<int32_t>(p - kAlphabet) : 0;
}

// The characters that the decoder takes: up to the first that is not in the alphabet.
size_t ValidPrefix(const char* text) {
    size_t n = 0;
    while (text[n] && IsBase64(text[n])) ++n;
    return n;
}

}  // namespace

void BufferDigest_Base64Encode(char* out, const uint8_t* bytes, int32_t count) {
    int32_t i = 0;
    for (; i + 2 < count; i += 3) {
        // Three bytes make 24 bits, cut into four sextets from the top: 4D 61 6E gives 19, 22, 5,
        // 46, or "TWFu".
        uint32_t w = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        for (int k = 3; k >= 0; --k) *out++ = kAlphabet[(w >> (6 * k)) & 63];
    }
    // One byte left fills two characters, the second padded with zero bits: 4D gives "TQ==".
    if (count - i == 1) {
        uint32_t w = uint32_t(bytes[i]) << 16;
        *out++ = kAlphabet[(w >> 18) & 63];
        *out++ = kAlphabet[(w >> 12) & 63];
        *out++ = '=';
        *out++ = '=';
    } else if (count - i == 2) {
        uint32_t w = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8;
        *out++ = kAlphabet[(w >> 18) & 63];
        *out++ = kAlphabet[(w >> 12) & 63];
        *out++ = kAlphabet[(w >> 6) & 63];
        *out++ = '=';
    }
    *out = 0;
}

int32_t BufferDigest_Base64Decode(const char* text, uint8_t* out, int32_t capacity) {
    if (!text) return 0;
    size_t n = ValidPrefix(text);
    int32_t written = 0;
    for (size_t i = 0; i < n; i += 4) {
        size_t group = n - i < 4 ? n - i : 4;
        uint32_t w = 0;
        for (size_t k = 0; k < 4; ++k) w = w << 6 | uint32_t(k < group ? Sextet(text[i + k]) : 0);
        // A short last group of g characters holds g - 1 whole bytes: "TWE" gives two, a lone
        // character none.
        for (size_t k = 0; k + 1 < group && k < 3; ++k) {
            if (written >= capacity) return written;
            out[written++] = static_cast<uint8_t>(w >> (16 - 8 * k));
        }
    }
    return written;
}

int32_t BufferDigest_Base64DecodedLength(const char* text) {
    if (!text || !*text) return 0;
    size_t length = std::strlen(text);
    // Rounded up, so an unfinished last group still counts; the groups before it count as three
    // bytes each.
    size_t groups = (length + 3) / 4;
    const char* last = text + (groups - 1) * 4;
    int32_t extra = 0;
    // Each character after the group's first adds a byte, until padding or the end: "TWE=" gives
    // 2.
    for (size_t k = 1; k < 4 && last[k - 1] && last[k] && IsBase64(last[k]); ++k) ++extra;
    return static_cast<int32_t>((groups - 1) * 3) + extra;
}

BufferDigest::BufferDigest(Kind kind) : m_kind(kind) {
    if (kind == kMD5) {
        auto* c = new MD5_CTX;
        MD5Init(c);
        m_context = c;
    } else {
        auto* c = new SHA1_CTX;
        SHA1Init(c);
        m_context = c;
    }
}

BufferDigest::~BufferDigest() {
    // The context is held as void*, so it must be cast back to the type the constructor made
    // before it is deleted.
    if (m_kind == kMD5) delete static_cast<MD5_CTX*>(m_context);
    else delete static_cast<SHA1_CTX*>(m_context);
}

void BufferDigest::Update(const uint8_t* bytes, int32_t count) {
    // A negative count would become a huge size_t in the calls below.
    if (count <= 0) return;
    if (m_kind == kMD5) MD5Update(static_cast<MD5_CTX*>(m_context), bytes, static_cast<size_t>(count));
    else SHA1Update(static_cast<SHA1_CTX*>(m_context), bytes, static_cast<size_t>(count));
}

// Call it once, after the last Update, since the Final call closes the context.
std::string BufferDigest::FinishHex() {
    // Sized for the longer digest: SHA-1 fills 20 bytes, MD5 the first 16.
    uint8_t digest[SHA1_DIGEST_LENGTH];
    size_t n = m_kind == kMD5 ? MD5_DIGEST_LENGTH : SHA1_DIGEST_LENGTH;
    if (m_kind == kMD5) MD5Final(digest, static_cast<MD5_CTX*>(m_context));
    else SHA1Final(digest, static_cast<SHA1_CTX*>(m_context));
    // SHA-1's words are big-endian, so its "%08x" per word equals "%02x" per byte.
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < n; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}
