// buffer_digest.cpp - MD5 and SHA-1 over libmd.
#include "data/buffer/buffer_digest.h"

#include "data/text/digest_library.h"

// The kind is fixed here for the object's life, since m_context is untyped and the other methods
// pick their cast from m_kind. A mismatch would run one algorithm over the other's state.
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

// Deleting through a void pointer is undefined, so the context goes back to its real type first.
BufferDigest::~BufferDigest() {
    if (m_kind == kMD5) delete static_cast<MD5_CTX*>(m_context);
    else delete static_cast<SHA1_CTX*>(m_context);
}

void BufferDigest::Update(const uint8_t* bytes, int32_t count) {
    // A negative count would turn into a huge size_t in the cast below.
    if (count <= 0) return;
    if (m_kind == kMD5) MD5Update(static_cast<MD5_CTX*>(m_context), bytes, static_cast<size_t>(count));
    else SHA1Update(static_cast<SHA1_CTX*>(m_context), bytes, static_cast<size_t>(count));
}

// Call it once, after the last Update, because the Final call ends the running state.
std::string BufferDigest::FinishHex() {
    // Sized for SHA-1's 20 bytes, which also holds MD5's 16; n selects how many are printed.
    uint8_t digest[SHA1_DIGEST_LENGTH];
    size_t n = m_kind == kMD5 ? MD5_DIGEST_LENGTH : SHA1_DIGEST_LENGTH;
    if (m_kind == kMD5) MD5Final(digest, static_cast<MD5_CTX*>(m_context));
    else SHA1Final(digest, static_cast<SHA1_CTX*>(m_context));
    // SHA-1's words are big-endian, so its "%08x" per word equals "%02x" per byte.
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < n; ++i) {
        // High half first, so the byte 0xAF becomes "af"; the text is 32 characters for MD5 and 40
        // for SHA-1.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}
