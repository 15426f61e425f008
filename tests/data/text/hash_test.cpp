// hash_test.cpp - base64 encoding, decoding and decoded length; MD5 and SHA-1 digests and their
// hexadecimal forms, the SHA-1 context's corrupted and computed rules.
#include <gtest/gtest.h>

#include <string>

#include "data/text/base64.h"
#include "data/text/hash.h"

namespace {

// Holds the base64 and digest functions to fixed expected texts. The base64 pairs run in both
// directions, then the decoder is tried on stray characters, small outputs and missing padding.
// Digests are taken in one call and again through a context, whose order is init, input, result
// and then the hex form.
TEST(Base64, EncodeDecodeTable) {
    struct Case {
        std::string bytes;
        const char* text;
    };
    // The entry with a zero byte passes its length of 3, since a plain literal would end at that
    // byte. Three bytes give four characters without padding.
    const Case cases[] = {
        {"", ""},       {"a", "YQ=="},     {"ab", "YWI="},     {"abc", "YWJj"},
        {"abcd", "YWJjZA=="}, {std::string("\0\xff\x10", 3), "AP8Q"}, {"hello world", "aGVsbG8gd29ybGQ="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base64_Encode(c.bytes.data(), int64_t(c.bytes.size())), c.text) << c.text;
        EXPECT_EQ(Base64_Decode(c.text), c.bytes) << c.text;
    }
}

TEST(Base64, DecoderStopsAndBounds) {
    EXPECT_EQ(Base64_Decode("YW I"), "a");       // stops at the blank
    EXPECT_EQ(Base64_Decode("YWJj=YWJj"), "abc");  // and at '='
    EXPECT_EQ(Base64_Decode("Y"), "");           // one character: no byte
    char out[4] = {'x', 'x', 'x', 'x'};
    // The text holds 4 bytes but there is room for 2; the remaining 'x' marks show that nothing is
    // written behind them.
    EXPECT_EQ(Base64_Decode("YWJjZA==", 2, out, true), 2);  // only what fits, no terminator
    EXPECT_EQ(std::string(out, 4), "abxx");
    // Two bytes fit into four, so the requested terminator lands at index 2.
    EXPECT_EQ(Base64_Decode("YWI=", 4, out, true), 2);
    EXPECT_EQ(out[2], '\0');
    char plain[4] = {'x', 'x', 'x', 'x'};
    Base64_Decode("YWI=", 4, plain, false);
    EXPECT_EQ(plain[2], 'x');
}

TEST(Base64, DecodedLength) {
    struct Case {
        const char* text;
        int64_t length;
    };
    // Each character carries 6 bits: "YW" has 12, which is one whole byte even without its
    // padding, and "YWI=" has 18, which is two.
    const Case cases[] = {{"", 0}, {"YWJj", 3}, {"YWJjZA==", 4}, {"YWI=", 2}, {"YQ==", 1}, {"YWJjZGU=", 5}, {"YW", 1}};
    for (const Case& c : cases) EXPECT_EQ(Base64_DecodedLength(c.text), c.length) << c.text;
}

TEST(Digests, KnownValues) {
    struct Case {
        std::string input;
        const char* md5;
        const char* sha1;
    };
    // 1000 bytes fill fifteen 64-byte blocks and leave 40 over, while the empty input hashes
    // padding alone.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8", "291e9a6c66994949b57ba5e650361e98fc36b1ba"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MD5_Hex(c.input.data(), int64_t(c.input.size())), c.md5);
        EXPECT_EQ(SHA1_Hex(c.input.data(), int64_t(c.input.size())), c.sha1);
    }
}

TEST(Digests, PiecesAndTheSha1ContextRules) {
    const std::string text = "The quick brown fox jumps over the lazy dog";
    Md5Context md5;
    MD5_Init(&md5);
    // Single bytes force the context to gather its block across calls.
    for (char ch : text) MD5_Update(&md5, &ch, 1);
    MD5_Final(&md5);
    EXPECT_EQ(MD5_HexDigest(&md5), "9e107d9d372bb6826bd81d3542a419d6");

    Sha1Context sha;
    SHA1_Reset(&sha);
    SHA1_Input(&sha, text.data(), 10);
    SHA1_Input(&sha, text.data() + 10, 0);  // nothing
    SHA1_Input(&sha, text.data() + 10, int64_t(text.size()) - 10);
    ASSERT_TRUE(SHA1_Result(&sha));
    EXPECT_EQ(SHA1_HexDigest(&sha), "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12");
    // The first digest word equals the first eight hex digits, so the words are printed high byte
    // first.
    EXPECT_EQ(sha.digest[0], 0x2fd4e1c6u);
    ASSERT_TRUE(SHA1_Result(&sha));  // once computed, the result stays
    EXPECT_EQ(SHA1_HexDigest(&sha), "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12");
    SHA1_Input(&sha, "x", 1);  // input after the result corrupts the context
    EXPECT_TRUE(sha.corrupted);
    EXPECT_FALSE(SHA1_Result(&sha));
}

}  // namespace
