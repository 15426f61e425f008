// hash.h - MD5 and SHA-1 digests (computed by libmd) behind small contexts of our own, and their
// lower-case hexadecimal forms.
#pragma once

#include <cstdint>
#include <string>

constexpr int MD5_DIGEST_BYTES = 16;
constexpr int SHA1_DIGEST_WORDS = 5;

struct Md5Context {
    alignas(8) unsigned char state[128];  // the library's context
    uint8_t digest[MD5_DIGEST_BYTES];
};

// Standard start state; bytes in any pieces; the digest into the context.
void MD5_Init(Md5Context* context);
void MD5_Update(Md5Context* context, const void* bytes, int64_t count);
void MD5_Final(Md5Context* context);

struct Sha1Context {
    alignas(8) unsigned char state[128];  // the library's context
    uint32_t digest[SHA1_DIGEST_WORDS];   // the five hash words once computed
    bool computed;
    bool corrupted;
};

void SHA1_Reset(Sha1Context* context);
// Input after the result was taken marks the context corrupted.
void SHA1_Input(Sha1Context* context, const void* bytes, int64_t count);
// False for a corrupted context; otherwise finishes once and fills the digest words.
bool SHA1_Result(Sha1Context* context);

// 32 lower-case digits, byte by byte.
std::string MD5_HexDigest(const Md5Context* context);
// 40 lower-case digits, word by word ("%08x").
std::string SHA1_HexDigest(const Sha1Context* context);

// One-shot forms over a run of bytes.
std::string MD5_Hex(const void* bytes, int64_t count);
std::string SHA1_Hex(const void* bytes, int64_t count);
