// buffer_digest.h - MD5 and SHA-1 fed in pieces, for the digests a buffer offers of a region of
// its bytes (Base64 is data/base64.h).
#pragma once

#include <cstdint>
#include <string>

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
