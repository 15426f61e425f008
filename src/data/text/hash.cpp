// hash.cpp - MD5 and SHA-1 over libmd, with the corrupted/computed rules of the SHA-1 context.
#include "data/text/hash.h"

#include "data/text/digest_library.h"

#include <cstdio>
#include <cstring>
#include <new>

// Computes MD5 and SHA-1 by keeping libmd's own context inside a fixed byte array of ours. A
// digest runs from start through input to finish, and the hexadecimal forms then read the stored
// digest. These checks stop the build if a library context would outgrow its array.
static_assert(sizeof(MD5_CTX) <= sizeof(Md5Context::state), "MD5 state does not fit");
static_assert(sizeof(SHA1_CTX) <= sizeof(Sha1Context::state), "SHA-1 state does not fit");

namespace {
MD5_CTX* Md5Of(Md5Context* c) { return reinterpret_cast<MD5_CTX*>(c->state); }
SHA1_CTX* Sha1Of(Sha1Context* c) { return reinterpret_cast<SHA1_CTX*>(c->state); }
}  // namespace

void MD5_Init(Md5Context* context) {
    std::memset(context, 0, sizeof *context);
    // Placement new starts the library object's lifetime in the raw bytes, which the casts above
    // rely on.
    MD5Init(new (context->state) MD5_CTX);
}

void MD5_Update(Md5Context* context, const void* bytes, int64_t count) {
    if (count > 0) MD5Update(Md5Of(context), static_cast<const uint8_t*>(bytes), size_t(count));
}

// No flag guards MD5, so finish once per MD5_Init.
void MD5_Final(Md5Context* context) { MD5Final(context->digest, Md5Of(context)); }

void SHA1_Reset(Sha1Context* context) {
    std::memset(context, 0, sizeof *context);
    SHA1Init(new (context->state) SHA1_CTX);
}

void SHA1_Input(Sha1Context* context, const void* bytes, int64_t count) {
    // Tested first, so empty input after the result does not corrupt the context.
    if (count <= 0) return;
    if (context->computed || context->corrupted) {
        context->corrupted = true;
        return;
    }
    SHA1Update(Sha1Of(context), static_cast<const uint8_t*>(bytes), size_t(count));
}

bool SHA1_Result(Sha1Context* context) {
    if (context->corrupted) return false;
    // The library's finish must not run twice, so later calls reuse the stored words.
    if (context->computed) return true;
    uint8_t bytes[SHA1_DIGEST_LENGTH];
    SHA1Final(bytes, Sha1Of(context));
    // Bytes are packed high first: DA 39 A3 EE becomes 0xDA39A3EE, which "%08x" prints in digest
    // order.
    for (int i = 0; i < SHA1_DIGEST_WORDS; ++i)
        context->digest[i] = uint32_t(bytes[4 * i]) << 24 | uint32_t(bytes[4 * i + 1]) << 16 |
                             uint32_t(bytes[4 * i + 2]) << 8 | bytes[4 * i + 3];
    context->computed = true;
    return true;
}

std::string MD5_HexDigest(const Md5Context* context) {
    char text[2 * MD5_DIGEST_BYTES + 1];
    // Each call's terminator is overwritten by the next pair; the last one uses the extra byte.
    for (int i = 0; i < MD5_DIGEST_BYTES; ++i) std::snprintf(text + 2 * i, 3, "%02x", context->digest[i]);
    return text;
}

// Prints the words as they stand, so SHA1_Result must come first.
std::string SHA1_HexDigest(const Sha1Context* context) {
    char text[8 * SHA1_DIGEST_WORDS + 1];
    for (int i = 0; i < SHA1_DIGEST_WORDS; ++i)
        std::snprintf(text + 8 * i, 9, "%08x", static_cast<unsigned>(context->digest[i]));
    return text;
}

std::string MD5_Hex(const void* bytes, int64_t count) {
    Md5Context c;
    MD5_Init(&c);
    MD5_Update(&c, bytes, count);
    MD5_Final(&c);
    return MD5_HexDigest(&c);
}

std::string SHA1_Hex(const void* bytes, int64_t count) {
    Sha1Context c;
    SHA1_Reset(&c);
    SHA1_Input(&c, bytes, count);
    // The answer can be ignored: a fresh context given one input is never corrupted.
    SHA1_Result(&c);
    return SHA1_HexDigest(&c);
}
