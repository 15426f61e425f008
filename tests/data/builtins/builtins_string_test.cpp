// The string built-ins: characters by code point over unvalidated UTF-8, clamped positions,
// searches, replacement and counting, formats and the text of values, a text that ends inside
// a character, and the registration order.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "data/builtins/builtins_math.h"
#include "data/builtins/builtins_string.h"
#include "data/text/utf8.h"
#include "runtime/code/function_registry.h"
#include "runtime/value/string_layout.h"
#include "runtime/value/value_ops.h"
#include "runtime/value/value.h"
#include "support/builtin_call_fixture.h"

namespace {

// InitMathFunctions registers the string built-ins along with the math ones, so it is the only
// registration these tests need. Short cases go through a table, while the longer tests keep a
// plain std::string beside the runtime value and work out each expected answer by walking it from
// the start.
class BuiltinsStringTest : public BuiltinCallFixture {
protected:
    void SetUp() override {
        BuiltinCallFixture::SetUp();
        InitMathFunctions();
    }
};

// Positions count characters from 1, so "h\xc3\xa9llo" has 5 characters in 6 bytes. Counting
// allows overlaps ("aa" occurs 3 times in "aaaa"), but replacing does not scan what it has just
// put in: "aaa" with "a" to "aa" stops at six letters. string_byte_at clamps to the last byte,
// writing a zero byte cuts the text there, and ansi_char keeps the low byte, so 0x141 gives "A".
TEST_F(BuiltinsStringTest, Table) {
    struct Case {
        const char* name;
        std::vector<ValueDesc> args;
        ValueDesc want;
    } cases[] = {
        {"string_length", {S("h\xc3\xa9llo")}, N(5)},
        {"string_byte_length", {S("h\xc3\xa9llo")}, N(6)},
        {"string_char_at", {S("h\xc3\xa9llo"), N(2)}, S("\xc3\xa9")},
        {"string_char_at", {S("abc"), N(0)}, S("a")},
        {"string_char_at", {S("abc"), N(9)}, S("")},
        {"string_ord_at", {S("abc"), N(4)}, N(-1)},
        {"string_ord_at", {S("h\xc3\xa9"), N(2)}, N(0xE9)},
        {"string_copy", {S("hello"), N(2), N(3)}, S("ell")},
        {"string_copy", {S("hello"), N(4), N(10)}, S("lo")},
        {"string_copy", {S("hello"), N(9), N(2)}, S("")},
        {"string_copy", {S("hello"), N(-3), N(2)}, S("he")},
        {"string_copy", {S("hello"), N(1), N(0)}, S("")},
        {"string_pos", {S(""), S("abc")}, N(0)},
        {"string_pos", {S("c"), S("abc")}, N(3)},
        {"string_pos", {S("l"), S("h\xc3\xa9llo")}, N(3)},
        {"string_pos", {S("x"), S("abc")}, N(0)},
        {"string_format", {N(3.14159), N(3), N(2)}, S("  3.14")},
        {"string_format", {S("x"), N(5), N(5)}, S("x")},
        {"string_format", {N(7), N(4), N(0)}, S("   7")},
        {"string", {N(1)}, S("1")},
        {"string", {N(1.5)}, S("1.50")},
        {"string", {N(-2)}, S("-2")},
        {"string", {L(1234567890123LL)}, S("1234567890123")},
        {"chr", {N(0xE9)}, S("\xc3\xa9")},
        {"chr", {N(0x1F600)}, S("\xf0\x9f\x98\x80")},
        {"chr", {N(0)}, S("")},
        {"ansi_char", {N(0x141)}, S("A")},
        {"ord", {S("\xe2\x82\xac")}, N(0x20AC)},
        {"ord", {S("")}, N(0)},
        {"string_insert", {S("X"), S("abc"), N(0)}, S("Xabc")},
        {"string_insert", {S("X"), S("abc"), N(10)}, S("abcX")},
        {"string_insert", {S("X"), S("h\xc3\xa9llo"), N(3)}, S("h\xc3\xa9Xllo")},
        {"string_delete", {S("h\xc3\xa9llo"), N(2), N(2)}, S("hlo")},
        {"string_delete", {S("abc"), N(3), N(9)}, S("ab")},
        {"string_delete", {S("abc"), N(4), N(1)}, S("abc")},
        {"string_delete", {S("abc"), N(1), N(0)}, S("abc")},
        {"string_replace", {S("a-b-c"), S("-"), S("+")}, S("a+b-c")},
        {"string_replace_all", {S("aaa"), S("a"), S("aa")}, S("aaaaaa")},
        {"string_replace_all", {S("abc"), S(""), S("x")}, S("abc")},
        {"string_replace_all", {S(""), S("a"), S("x")}, S("")},
        {"string_replace_all", {S("h\xc3\xa9h\xc3\xa9"), S("\xc3\xa9"), S("e")}, S("hehe")},
        {"string_count", {S("aa"), S("aaaa")}, N(3)},
        {"string_count", {S(""), S("abc")}, N(3)},
        {"string_count", {S("a"), S("")}, N(0)},
        {"string_count", {S("abc"), S("ab")}, N(0)},
        {"string_repeat", {S("ab"), N(3)}, S("ababab")},
        {"string_repeat", {S("ab"), N(0)}, S("")},
        {"string_letters", {S("a1-B2\xc3\xa9")}, S("aB")},
        {"string_digits", {S("a1-B2")}, S("12")},
        {"string_lettersdigits", {S("a1-B2")}, S("a1B2")},
        {"string_upper", {S("abc1")}, S("ABC1")},
        {"string_lower", {S("ABC1")}, S("abc1")},
        {"string_byte_at", {S("abc"), N(10)}, N(99)},
        {"string_byte_at", {S("abc"), N(-1)}, N(97)},
        {"string_byte_at", {S(""), N(1)}, N(0)},
        {"string_set_byte_at", {S("abc"), N(2), N(0x5A)}, S("aZc")},
        {"string_set_byte_at", {S("abc"), N(2), N(0)}, S("a")},
        {"string_hash_to_newline", {S("a#b")}, S("a\r\nb")},
        {"string_hash_to_newline", {S("a\\#b")}, S("a\\#b")},
        {"string_hash_to_newline", {N(5)}, S("5")},
    };
    for (const Case& c : cases) {
        RValue r = Call(c.name, c.args);
        EXPECT_EQ(Mismatch(r, c.want), "") << c.name;
        // Most rows return a string, so each result is released before the next call.
        Value_Free(&r);
    }
}

TEST_F(BuiltinsStringTest, SetByteBeyondTheEndIsReportedAndKeepsTheText) {
    ClearErrors();
    // Position 4 of a 3-byte text is refused, unlike string_byte_at, which clamps such a position
    // to the last byte.
    RValue r = Call("string_set_byte_at", {S("abc"), N(4), N(65)});
    EXPECT_EQ(Mismatch(r, S("abc")), "");
    EXPECT_EQ(LastMessage(), "string_set_byte_at : index beyond end of string");
    Value_Free(&r);
}

TEST_F(BuiltinsStringTest, ATextEndingInsideACharacterIsNeverReadPast) {
    // A 3-byte lead byte followed by one continuation byte, then the end.
    const char cut[] = {'a', '\xe2', '\x82', 0};
    // The unfinished character still counts as one, so the length is 2: the "a" and the two bytes
    // after it.
    EXPECT_EQ(UTF8_Length(cut), 2);
    const char* p = cut + 1;
    UTF8_GetChar(&p);
    EXPECT_EQ(p, cut + 3);  // stopped on the terminator
    // The harder case: a lead byte with nothing behind it. The step must cover that one byte and
    // stop at the terminator.
    const char lead[] = {'\xf0', 0};
    p = lead;
    UTF8_GetChar(&p);
    EXPECT_EQ(p, lead + 1);
    // The character comes back as the two bytes that are there, neither repaired nor dropped.
    RValue r = Call("string_char_at", {S(cut), N(2)});
    EXPECT_EQ(Mismatch(r, S("\xe2\x82")), "");
    Value_Free(&r);
    // A count of 5 over a single broken character must end with the text instead of running on for
    // the bytes the lead byte announces.
    r = Call("string_copy", {S(lead), N(1), N(5)});
    EXPECT_EQ(Mismatch(r, S("\xf0")), "");
    Value_Free(&r);
}

// What the positional built-ins answer, worked out by walking the text from its start.
struct WalkedAnswers {
    // Positions below 1 are read as 1. For "h\xc3\xa9llo" and position 2 the skip passes one
    // character to byte 1, and the step moves the end to byte 3, which gives the two bytes in
    // between.
    static std::string CharAt(const std::string& t, int64_t position) {
        const char* p = UTF8_Skip(t.c_str(), position < 1 ? 0 : position - 1);
        // A skip past the last character stops on the terminator, which is how a position beyond
        // the end shows itself.
        if (!*p) return "";
        const char* end = p;
        // Called only to move the end over one character; the code point it returns is not needed.
        UTF8_GetChar(&end);
        return std::string(p, end);
    }
    // The start is clamped as in CharAt, but the count is not reduced for it: index -3 with count
    // 2 still gives the first two characters.
    static std::string Copy(const std::string& t, int64_t index, int64_t count) {
        if (count < 1) return "";
        const char* from = UTF8_Skip(t.c_str(), index < 1 ? 0 : index - 1);
        return std::string(from, UTF8_Skip(from, count));
    }
};

// Texts grown piece by piece (the way a script appends to a text and reads it by position
// meanwhile) answer every position as a walk from their start does: one-byte runs, 2-, 3- and
// 4-byte characters, pieces that end inside a character (whose last byte joins the next piece's
// first), empty pieces, and positions before the start and past the end.
TEST_F(BuiltinsStringTest, TextsGrownByJoiningAnswerEveryPositionAsAWalkDoes) {
    // In the fourth row the literal is split before "def" because those letters are hex digits and
    // would otherwise be taken into the escape.
    const std::vector<std::vector<std::string>> growths = {
        {"ab", "cd", "", "efghijklmnopqrstuvwxyz0123456789"},
        {"a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "b"},
        {"\xc3\xa9\xc3\xa9", "xyz"},
        {"abc\xe2", "\x82\xac" "def", "\xf0", "", "\x9f\x98\x80"},
        {"", "", "x"},
    };
    for (const auto& pieces : growths) {
        RValue text;
        Value_InitUndefined(&text);
        // The value starts as an empty string, not undefined, so that the first append already
        // joins two texts.
        Value_AssignString(&text, "");
        // Grows in step with the runtime value and serves as the reference; its answers do not
        // depend on the layout remembered for the other.
        std::string walked;
        // Enough rounds that the non-ASCII texts pass the span that is stepped without an index.
        for (int round = 0; round < 12; ++round) {
            for (const std::string& piece : pieces) {
                RValue part;
                Value_InitUndefined(&part);
                Value_AssignString(&part, piece.c_str());
                Value_AddAssign(&text, &part);
                Value_Free(&part);
                walked += piece;
                // Worked out again after each piece, because a piece can complete a character
                // begun by the one before: "\xe2" counts as one character, and adding "\x82\xac"
                // to it keeps the count at one.
                const int64_t length = UTF8_Length(walked.c_str());
                SCOPED_TRACE(testing::Message() << "round " << round << " length " << length);
                RValue r = CallValues("string_length", {text});
                // Stops the test at the first wrong length, since the positions below are derived
                // from it.
                ASSERT_EQ(r.val, static_cast<double>(length));
                Value_Free(&r);
                // Covers both sides of each end and the middle. While the text is short several of
                // these coincide, which only repeats a check.
                for (int64_t position : {int64_t(-1), int64_t(0), int64_t(1), length / 2, length - 1, length, length + 1}) {
                    RValue at = Make(N(static_cast<double>(position)));
                    r = CallValues("string_char_at", {text, at});
                    EXPECT_EQ(Mismatch(r, S(WalkedAnswers::CharAt(walked, position).c_str())), "") << position;
                    Value_Free(&r);
                    // Three characters from each position, so copies that start near the end also
                    // show how the count is cut short.
                    RValue three = Make(N(3));
                    r = CallValues("string_copy", {text, at, three});
                    EXPECT_EQ(Mismatch(r, S(WalkedAnswers::Copy(walked, position, 3).c_str())), "") << position;
                    Value_Free(&r);
                }
            }
        }
        // A search past the early characters counts the characters before the find.
        RValue needle = Make(S(pieces.back().empty() ? "x" : pieces.back().c_str()));
        RValue r = CallValues("string_pos", {needle, text});
        const char* found = UTF8_FindSubstring(walked.c_str(), pieces.back().empty() ? "x" : pieces.back().c_str());
        int64_t position = 0;
        // Counts the characters that start at or before the find, which gives a position from 1;
        // without a find it stays 0. In the first row the last piece starts after "abcd", so the
        // walk passes five characters and gives 5.
        if (found)
            for (const char* p = walked.c_str(); p <= found; UTF8_GetChar(&p)) ++position;
        EXPECT_EQ(r.val, static_cast<double>(position));
        Value_Free(&r);
        Value_Free(&needle);
        Value_Free(&text);
    }
}

// Every position of a long text read in one order and then another (the remembered layout made by
// the first reads answers the later ones) through each positional built-in.
TEST_F(BuiltinsStringTest, EveryPositionOfALongMixedTextInAnyOrder) {
    std::string walked = "lead ";
    const char* pieces[] = {"a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
    // The index runs 0, 3, 2, 1 and repeats, so characters of all four byte lengths alternate.
    // With "lead " in front this makes 405 characters in 1005 bytes, and character and byte
    // positions drift steadily apart.
    for (int i = 0; i < 400; ++i) walked += pieces[(i * 7) % 4];
    // One value is used for all the reads, so whatever layout the first call remembers is still
    // there for the later ones.
    RValue text = Make(S(walked.c_str()));
    const int64_t length = UTF8_Length(walked.c_str());
    std::vector<int64_t> positions;
    // Backwards from two past the end to -1, so the first reads ask for the far end and nothing
    // can rely on having stepped there from the front.
    for (int64_t p = length + 2; p >= -1; --p) positions.push_back(p);
    // Then forwards in strides of 37, over a text whose layout has already been used.
    for (int64_t p = 0; p <= length + 2; p += 37) positions.push_back(p);
    for (int64_t position : positions) {
        RValue at = Make(N(static_cast<double>(position)));
        RValue two = Make(N(2));
        RValue r = CallValues("string_char_at", {text, at});
        ASSERT_EQ(Mismatch(r, S(WalkedAnswers::CharAt(walked, position).c_str())), "") << position;
        Value_Free(&r);
        r = CallValues("string_ord_at", {text, at});
        const std::string c = WalkedAnswers::CharAt(walked, position);
        const char* cp = c.c_str();
        // Past the end string_ord_at gives -1, where string_char_at gives an empty text.
        EXPECT_EQ(r.val, c.empty() ? -1.0 : static_cast<double>(UTF8_GetChar(&cp))) << position;
        Value_Free(&r);
        r = CallValues("string_delete", {text, at, two});
        std::string deleted = walked;
        // Deleting does not clamp its start: a position below 1 or past the end leaves the text as
        // it was, although string_char_at reads position 0 as the first character.
        if (position >= 1 && position <= length) {
            const char* from = UTF8_Skip(walked.c_str(), position - 1);
            // Keeps what lies before the position and what follows the two characters. At the last
            // position the skip stops on the terminator, so only one character goes.
            deleted = std::string(walked.c_str(), from) + UTF8_Skip(from, 2);
        }
        EXPECT_EQ(Mismatch(r, S(deleted.c_str())), "") << position;
        Value_Free(&r);
        RValue mark = Make(S("#"));
        r = CallValues("string_insert", {mark, text, at});
        // Inserting does clamp: positions 1 and below put the mark in front, and those past the
        // end append it. Position 407 asks for 406 characters and is held to 405.
        const char* into = UTF8_Skip(walked.c_str(), std::clamp<int64_t>(position - 1, 0, length));
        EXPECT_EQ(Mismatch(r, S((std::string(walked.c_str(), into) + "#" + into).c_str())), "") << position;
        Value_Free(&r);
        Value_Free(&mark);
    }
    // Searches for characters near the end find them where a walk does.
    for (const char* needle : {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80", "lead", "a\xe2\x82\xac"}) {
        RValue n = Make(S(needle));
        RValue r = CallValues("string_pos", {n, text});
        const char* found = UTF8_FindSubstring(walked.c_str(), needle);
        int64_t position = 0;
        // The same count as for the grown texts: "lead" is found at the start and gives 1, while a
        // needle that does not occur leaves 0.
        if (found)
            for (const char* p = walked.c_str(); p <= found; UTF8_GetChar(&p)) ++position;
        EXPECT_EQ(r.val, static_cast<double>(position)) << needle;
        Value_Free(&r);
        Value_Free(&n);
    }
    Value_Free(&text);
}

// The remembered layout of any byte sequence (valid or not) steps as the text walk does: every
// character's offset both ways, and the layout of two texts joined as the joined text's own.
TEST_F(BuiltinsStringTest, TheRememberedLayoutStepsAsTheWalkOverAnyBytes) {
    // A fixed seed, so a failing trial number points to the same bytes in the next run.
    uint32_t seed = 12345;
    // Advances the state and returns its bits 16 to 30, a number from 0 to 32767. The comma
    // operator makes the second expression the result, and the unsigned product wraps in a defined
    // way.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    // Mixes ASCII letters with bytes above 0x7F in no valid order. None is zero, because
    // UTF8_Length and UTF8_Skip read the text up to its terminator.
    const uint8_t alphabet[] = {'a', 'z', 0x80, 0x9F, 0xA0, 0xBF, 0xC3, 0xE2, 0xF0, 0xF7, 0xF8, 0xFF};
    for (int trial = 0; trial < 300; ++trial) {
        std::string bytes;
        // Sizes run from 0 to 199, so the empty text is among the cases that can come up.
        const int size = static_cast<int>(next() % 200);
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>(next() % 3 == 0 ? alphabet[next() % sizeof alphabet] : 'a' + next() % 26);
        // The records are made directly, so this checks the layout functions themselves and not
        // the built-ins that use them.
        StringRecord* rec = StringRecord::New(bytes.c_str(), bytes.size());
        const int32_t chars = UTF8_Length(bytes.c_str());
        ASSERT_EQ(StringLayout_Of(rec).chars, chars) << trial;
        // Runs from one past the character count down to 0. That extra index must give the byte
        // length, since the walk stops at the end of the text.
        for (int32_t i = chars + 1; i >= 0; --i) {
            const int32_t offset = static_cast<int32_t>(UTF8_Skip(bytes.c_str(), i) - bytes.c_str());
            ASSERT_EQ(StringLayout_CharOffset(rec, i), offset) << trial << " char " << i;
            // The way back is checked only up to the character count: the index after it has the
            // same offset, and an offset can map to one index only.
            if (i <= chars) {
                ASSERT_EQ(StringLayout_CharIndexAt(rec, offset), i) << trial << " char " << i;
            }
        }
        // Joined at any cut, with the left part's layout known (and the right's worked out).
        const size_t cut = bytes.empty() ? 0 : next() % bytes.size();
        // The cut can fall inside a character, so the left part may end unfinished and the right
        // part begin with the rest of it.
        StringRecord* left = StringRecord::New(bytes.c_str(), cut);
        StringRecord* right = StringRecord::New(bytes.c_str() + cut, bytes.size() - cut);
        // The result is dropped on purpose; the call is made so that the left record already
        // remembers its layout when the join runs.
        StringLayout_Of(left);
        StringRecord* joined = StringRecord::New(bytes.c_str(), bytes.size());
        // Must come before anything asks for the layout of the joined record, otherwise that
        // layout would be worked out from the bytes and the join would go untested.
        StringLayout_Join(joined, left, right);
        const TextLayout whole = StringLayout_Of(rec), made = StringLayout_Of(joined);
        // The character count is where a careless join would show: when the cut splits a
        // character, adding the counts of both parts gives one too many.
        EXPECT_EQ(made.chars, whole.chars) << trial;
        EXPECT_EQ(made.asciiPrefix, whole.asciiPrefix) << trial;
        EXPECT_EQ(made.cleanEnd, whole.cleanEnd) << trial;
        // Each record made in this trial is let go here, including the three that never belonged
        // to a value.
        for (StringRecord* r : {rec, left, right, joined}) r->DecRef();
    }
}

TEST_F(BuiltinsStringTest, ToolkitRoutines) {
    const char* path = "dir/sub\\f\xc3\xa9.txt";
    // The later of the two separators wins: the slash is at byte 3 and the backslash at byte 7.
    EXPECT_EQ(UTF8_FindLastEither(path, '/', '\\'), path + 7);
    EXPECT_EQ(UTF8_FindLastEither("abc", '/', '\\'), nullptr);
    // Within two bytes the texts are equal. With the third included, the result is the difference
    // of the bytes that differ, here -1.
    EXPECT_EQ(UTF8_CompareN("abc", "abd", 2), 0);
    EXPECT_EQ(UTF8_CompareN("abc", "abd", 3), 'c' - 'd');
    EXPECT_EQ(UTF8_CompareNoCase("Content-Type", "content-type"), 0);
    EXPECT_EQ(UTF8_FindSubstring("", "a"), nullptr);
    // Byte positions count from 1 here as well, so 2 gives "b".
    EXPECT_EQ(String_ByteAt("abc", 2), 'b');
    // A null text is accepted and answers 0, as if it had no first character.
    EXPECT_EQ(String_FirstChar(nullptr), 0);
    TextBuilder b;
    // One hundred small appends make the buffer grow on the way, and what was written earlier must
    // survive.
    for (int i = 0; i < 100; ++i) TextBuilder_Append(&b, "xy", 2);
    EXPECT_EQ(b.length, 200);
    // Building a std::string from the bare pointer looks for the terminator, so this also shows
    // that one stands right after the 200 bytes.
    EXPECT_EQ(std::string(b.data).size(), 200u);
    TextBuilder_Free(&b);
    // Freeing clears the pointer, so the builder does not keep the address of released memory.
    EXPECT_EQ(b.data, nullptr);
}

TEST_F(BuiltinsStringTest, RegisteredInOrderAfterTheConversions) {
    // The list begins with the conversions and ends with point_distance, so it also ties the
    // string family to its neighbours on both sides. Adding a name in between means adding it here
    // in the same place.
    const char* order[] = {"string", "int64", "ptr", "string_format", "chr", "ansi_char", "ord", "string_length",
                           "string_pos", "string_copy", "string_char_at", "string_ord_at", "string_byte_length",
                           "string_byte_at", "string_set_byte_at", "string_delete", "string_insert",
                           "string_lower", "string_upper", "string_repeat", "string_letters", "string_digits",
                           "string_lettersdigits", "string_replace", "string_replace_all", "string_count",
                           "string_hash_to_newline", "point_distance"};
    int previous = -1;
    for (const char* name : order) {
        int id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        // The first name has no predecessor, so its own id is left open; from then on each must be
        // exactly one higher.
        if (previous >= 0) {
            EXPECT_EQ(id, previous + 1) << name;
        }
        previous = id;
    }
}

TEST_F(BuiltinsStringTest, TextsPastTheLimitAreRefusedBeforeAnythingIsBuilt) {
    std::string error;
    // Starts as undefined, so the release below has a proper value to work on even if the refused
    // call never assigns one.
    RValue r = Undefined();
    // 8 bytes times 300000000 is 2400000000, past the limit and also past what a signed 32-bit
    // size can hold, so the product must be compared before it is narrowed.
    error = ErrorOf([&] { r = Call("string_repeat", {S("abcdefgh"), N(3e8)}); });
    EXPECT_EQ(error, "string_repeat :: a text of 2400000000 bytes is past the limit of 1073741824 bytes");
    Value_Free(&r);
    // The same built-in with a small count still works, so the refusal leaves nothing behind that
    // affects later calls.
    EXPECT_EQ(ErrorOf([&] { r = Call("string_repeat", {S("ab"), N(3)}); }), "");
    EXPECT_EQ(Mismatch(r, S("ababab")), "");
    Value_Free(&r);
    // The builder itself stops at the limit instead of wrapping its 32-bit sizes.
    TextBuilder b;
    // One byte is stored first, so the request for TEXT_BUILDER_MAX more cannot fit and the later
    // checks have contents to compare.
    TextBuilder_Append(&b, "x", 1);
    EXPECT_EQ(TextBuilder_Reserve(&b, TEXT_BUILDER_MAX), nullptr);
    EXPECT_TRUE(b.overflowed);
    // The length claims far more than the literal holds, so the append must refuse before it
    // copies a single byte. Adding it to the length of 1 would also overflow a signed 32-bit sum.
    TextBuilder_Append(&b, "y", INT32_MAX);
    EXPECT_EQ(b.length, 1);
    // A refused append leaves the earlier text whole and terminated.
    EXPECT_STREQ(b.data, "x");
    TextBuilder_Free(&b);
}

}  // namespace
