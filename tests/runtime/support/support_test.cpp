// support_test.cpp - full paths, the legacy '#' rule, next power of two and wide-text narrowing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "runtime/code/header_flags.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/support.h"

// Zero stays 0 and a power of two is its own answer, while other values round up, so 3 gives 4 and
// 65 gives 128. 0x80000001 has no 32-bit power of two above it, and the answer is 0.
TEST(Support, NextPowerOfTwo) {
    struct Case { uint32_t n, expected; };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 4}, Case{5, 8}, Case{64, 64},
                          Case{65, 128}, Case{0x80000000u, 0x80000000u}, Case{0x80000001u, 0u}})
        EXPECT_EQ(NextPowerOfTwo(c.n), c.expected) << c.n;
}

TEST(Support, HashToNewlineRewritesInPlace) {
    // The rewrite runs only while the version flag is false, so the test sets the flag itself and
    // does not rely on what ran before.
    Header_SetVersionFlag(false);
    struct Case { const char* in; const char* out; int32_t count; };
    // The count is taken after the rewrite: the six characters of the first text become five,
    // because the backslash and its '#' shrink to a single '#'.
    const Case cases[] = {
        {"a#b\\#c", "a\nb#c", 5},
        {"##", "\n\n", 2},
        {"\\\\#", "\\#", 2},        // only the backslash right before '#' is taken
        {"\\##", "#\n", 2},
        {"back\\slash", "back\\slash", 10},
        {"\xC3\xA9#\xE2\x82\xAC", "\xC3\xA9\n\xE2\x82\xAC", 3},  // counts characters, not bytes
        {"", "", 0},
    };
    for (const Case& c : cases) {
        // The routine writes into the buffer it is given, so each literal is first copied into a
        // string of its own.
        std::string text = c.in;
        EXPECT_EQ(Text_HashToNewline(text.data()), c.count) << c.in;
        EXPECT_STREQ(text.c_str(), c.out) << c.in;
    }
    EXPECT_EQ(Text_HashToNewline(nullptr), 0);
}

TEST(Support, HashToNewlineLeavesNewerTextsAlone) {
    Header_SetVersionFlag(true);
    std::string text = "a#b\\#\xC3\xA9";
    // Six characters in seven bytes: nothing is rewritten, but the text is still counted, with the
    // two-byte letter as one.
    EXPECT_EQ(Text_HashToNewline(text.data()), 6);
    EXPECT_EQ(text, "a#b\\#\xC3\xA9");
    Header_SetVersionFlag(false);
}

TEST(Support, FullPathIsAbsoluteAndNormalised) {
    // Relative paths resolve against the directory the test runs in, so the expected texts are
    // built from it at run time.
    const std::string cwd = std::filesystem::current_path().string();
    struct Case { const char* in; std::string out; };
    const Case cases[] = {
        {"/x/./y/../z", "/x/z"},
        {"a/../b.txt", cwd + "/b.txt"},
        {"save/", cwd + "/save/"},
    };
    for (const Case& c : cases) {
        char* full = Support_FullPath(c.in);
        // Stops here on null, since building a std::string from a null pointer below is undefined.
        ASSERT_NE(full, nullptr) << c.in;
        EXPECT_EQ(std::string(full), c.out);
        MM_FREE(full);
    }
    EXPECT_EQ(Support_FullPath(nullptr), nullptr);
    EXPECT_EQ(Support_FullPath(""), nullptr);
}

TEST(Support, WideToNarrowKeepsLowBytes) {
    // Only the low byte of each unit survives: 0x01E9 becomes 0xE9 and 0x2020 becomes 0x20, a
    // space. The final 0 ends the text.
    const uint16_t wide[] = {'A', 0x01E9, 0x2020, 'z', 0};
    char* narrow = Text_WideToNarrowLowByte(wide);
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow, "A\xE9 z");
    MM_FREE(narrow);
    EXPECT_EQ(Text_WideToNarrowLowByte(nullptr), nullptr);
    EXPECT_FALSE(Platform_NeedsVertexFixup());
}

TEST(Support, PointerTextIsSixteenUpperCaseDigits) {
    // The caller owns the buffer and the call returns the text to compare. Twelve-digit addresses
    // are padded with four zeros in front.
    char text[SUPPORT_POINTER_TEXT_SIZE];
    EXPECT_STREQ(Support_PointerText(nullptr, text), "0000000000000000");
    EXPECT_STREQ(Support_PointerText(reinterpret_cast<void*>(uintptr_t{0x7f3aBCdef012}), text), "00007F3ABCDEF012");
    EXPECT_STREQ(Support_PointerText(reinterpret_cast<void*>(~uintptr_t{0}), text), "FFFFFFFFFFFFFFFF");
}
