// Text layout without a device: line splitting (every line-break form, the legacy '#' rule inside
// and outside the version-2 mode, width limits), line widths with scale and truncation, block
// widths and heights with separation, the glyph look-up's fallback glyph, sprite-free font metrics.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "draw/text/font.h"
#include "draw/text/font_table.h"
#include "draw/text/text.h"
#include "runtime/code/header_flags.h"
#include "draw/text/font_files.h"

using namespace fonttest;

namespace {

class TextLayout : public ::testing::Test {
protected:
    void SetUp() override {
        Font_Init();
        Text_InitModule();
        Header_SetVersionFlag(true);
        // Font 0: every printable character 5 wide, 21 high.
        ASSERT_TRUE(file_.Load({Info("fnt_main", Glyphs(Ascii(), 5, 4, 21))}));
        Text_SetFont(0);
    }
    void TearDown() override {
        Text_InitModule();
        Font_Init();
        Header_SetVersionFlag(false);
    }

    // The lines of a text as UTF-8 strings ("|" between them).
    static std::string Split(const std::string& text, int32_t width) {
        TextLines lines;
        Text_ChooseFont();
        Text_SplitLines(text.c_str(), width, &lines);
        std::string out;
        for (size_t k = 0; k < lines.Count(); ++k) {
            if (k) out += "|";
            for (const uint32_t* c = lines.Line(k); *c; ++c) out += *c == 13 ? std::string("<CR>") : *c == 10 ? "<LF>" : std::string(1, static_cast<char>(*c));
        }
        return std::to_string(lines.Count()) + ":" + out;
    }

    FontFile file_;
};

TEST_F(TextLayout, SplittingAtLineBreaks) {
    struct Case {
        std::string text, lines;
    };
    const Case cases[] = {
        {"A\r\nB", "2:A|B"},        {"A\n\rB", "2:A|B"},       {"A\nB", "2:A|B"},
        {"A\rB", "2:A|B"},          {"A\r\n\r\nB", "3:A||B"},  {"A\r\n\nB", "3:A||B"},
        {"A\n", "1:A"},             {"\n", "1:"},              {"", "0:"},
        {"A\n\nB", "3:A||B"},       {"A\r\rB", "3:A||B"},      {"A\n\r\n\rB", "3:A||B"},
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.text, -1), c.lines) << c.text;
    // Exactly the no-limit value is no limit too.
    EXPECT_EQ(Split("A\rB", TEXT_NO_WIDTH_LIMIT), "2:A|B");
}

TEST_F(TextLayout, HashRuleOnlyOutsideTheVersion2Mode) {
    Header_SetVersionFlag(false);
    EXPECT_EQ(Split("A#B", -1), "2:A|B");
    EXPECT_EQ(Split("A\\#B", -1), "1:A#B");
    Header_SetVersionFlag(true);
    EXPECT_EQ(Split("A#B", -1), "1:A#B");
    EXPECT_EQ(Split("A\\#B", -1), "1:A\\#B");
    // The caller's text is not rewritten.
    Header_SetVersionFlag(false);
    std::string text = "x#y";
    TextLines lines;
    Text_SplitLines(text.c_str(), -1, &lines);
    EXPECT_EQ(text, "x#y");
}

TEST_F(TextLayout, SplittingAtAWidth) {
    // Every character is 5 wide.
    struct Case {
        std::string text;
        int32_t width;
        std::string lines;
    };
    const Case cases[] = {
        {"hello world", 40, "2:hello|world"},          // the limit falls inside "world"
        {"hello world", 54, "2:hello|world"},
        {"hello world", 55, "1:hello world"},          // 11 characters need 55: a sum equal to the limit fits
        {"abcdefghij kl", 20, "2:abcdefghij|kl"},      // a word wider than the limit stays whole
        {"     ", 20, "0:"},                           // blanks only
        {"ab\rcd", 100, "1:ab<CR>cd"},                 // a carriage return does not break
        {"ab\ncd", 100, "2:ab|cd"},
        {"  ab cd", 15, "2:  ab|cd"},                  // leading blanks stay, unmeasured
        {"ab   cd", 12, "2:ab|  cd"},                  // trailing blanks are dropped, leading ones kept
        {"hello", 0, "0:"},                            // width 0: no lines
        {"ab cd", 3, "0:"},                            // the first character does not fit: nothing
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.text, c.width), c.lines) << c.text << " / " << c.width;
    // A word longer than the line runs to the next blank even across a line feed.
    EXPECT_EQ(Split("abcdef\ngh ij", 10), "2:abcdef<LF>gh|ij");
}

TEST_F(TextLayout, WidthsHeightsAndScale) {
    // Blocks: the widest line; line height plus separation per further line.
    EXPECT_EQ(Text_GetWidth("ab\nabcd\nabc", -1), 20);
    EXPECT_EQ(Text_GetWidth("", -1), 0);
    EXPECT_EQ(Text_GetHeight("a\nb", 10, -1), 31);
    EXPECT_EQ(Text_GetHeight("a\nb\nc", -1, -1), 63);
    EXPECT_EQ(Text_GetHeight("", 10, -1), 0);
    EXPECT_EQ(Text_GetHeight("hello", 10, 0), 0);
    EXPECT_EQ(Text_GetHeight("hello world", -1, 40), 42);

    // A font with x scale 1.5, y scale 0.5 and glyphs of shift 3: widths truncate after each glyph.
    datafile::FontInfo scaled = Info("fnt_scaled", Glyphs(U"ab", 3, 2, 21));
    scaled.xscale = 1.5f;
    scaled.yscale = 0.5f;
    FontFile other;
    ASSERT_TRUE(other.Load({scaled}));
    CFontZP* f = Font_Get(0);
    const uint32_t one[] = {'a', 0}, two[] = {'a', 'b', 0};
    EXPECT_EQ(f->GetTextWidth(one), 4);
    EXPECT_EQ(f->GetTextWidth(two), 8);
    EXPECT_EQ(f->GetTextWidth(nullptr), 0);
    EXPECT_EQ(f->GetLineHeight(), 10);  // 21 x 0.5 truncated
    Text_SetFont(0);
    EXPECT_EQ(Text_GetWidth("ab\na", -1), 8);
    EXPECT_EQ(StrLen32(two), 2);

    // Scales and separations past the integer range stop at its top instead of wrapping.
    scaled.xscale = 1e30f;
    scaled.yscale = 1e30f;
    FontFile huge;
    ASSERT_TRUE(huge.Load({scaled}));
    EXPECT_EQ(Font_Get(0)->GetTextWidth(two), INT32_MAX);
    EXPECT_EQ(Font_Get(0)->GetLineHeight(), INT32_MAX);
    EXPECT_EQ(Text_GetHeight("a\nb\na", 1 << 30, -1), INT32_MAX);
}

TEST_F(TextLayout, GlyphLookUpAndItsFallback) {
    FontFile withBox, withoutBox;
    ASSERT_TRUE(withBox.Load({Info("fnt_box", Glyphs(U"AB\u25AF", 7, 4, 8))}));
    CFontZP* box = Font_Get(0);
    ASSERT_NE(box->GetGlyph('A'), nullptr);
    EXPECT_EQ(box->GetGlyph('A')->ch, 'A');
    ASSERT_NE(box->GetGlyph('Z'), nullptr);
    EXPECT_EQ(box->GetGlyph('Z')->ch, 9647);
    EXPECT_EQ(box->GetGlyph(0x10041)->ch, 9647);  // above 16 bits never matches 'A'
    EXPECT_EQ(box->GetGlyphShift('Z'), 7);

    ASSERT_TRUE(withoutBox.Load({Info("fnt_plain", Glyphs(U"AB", 7, 4, 8))}));
    CFontZP* plain = Font_Get(0);
    EXPECT_EQ(plain->GetGlyph('Z'), nullptr);
    EXPECT_EQ(plain->GetGlyph(9647), nullptr);
    EXPECT_EQ(plain->GetGlyphShift('Z'), 0);
    const uint32_t codes[] = {'A', 'Z', 'B', 0};
    EXPECT_EQ(plain->GetTextWidth(codes), 14);
}

}  // namespace
