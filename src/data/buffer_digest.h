// buffer_digest.h - Base64 (standard alphabet, '=' padding), MD5 and SHA-1 over byte ranges,
// the encodings a buffer offers for a region of its bytes.
#pragma once

#include <cstdint>
#include <string>

// The encoding of `count` bytes followed by a zero byte; `out` holds at least 4 × count / 3 + 4 bytes.
void BufferDigest_Base64Encode(char* out, const uint8_t* bytes, int32_t count);
// Decodes up to the first '=' or character outside the alphabet, writing at most `capacity`
// bytes; returns the bytes written.
int32_t BufferDigest_Base64Decode(const char* text, uint8_t* out, int32_t capacity);
// The decoded length of a text as its groups count it (0 for the empty text).
int32_t BufferDigest_Base64DecodedLength(const char* text);

// Digests fed in pieces; Finish gives the lower-case hex form.
class BufferDigest {
public:
    enum Kind { kMD5, kSHA1 };
    explicit BufferDigest(Kind kind);
    ~BufferDigest();
    BufferDigest(const BufferDigest&) = delete;
    BufferDigest& operator=(const BufferDigest&) = delete;
    void Update(const uint8_t* bytes, int32_t count);
    std::string FinishHex();

private:
    Kind m_kind;
    void* m_context;
};
