// text_layout.cpp - the text draw state, the line splitter, the block drawers (alignment, separation,
// rotation) and measuring.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "data/text/utf8.h"
#include "draw/text/default_font.h"
#include "draw/text/font.h"
#include "draw/text/font_table.h"
#include "draw/text/text.h"
#include "gfx/state/draw_state.h"
#include "runtime/code/header_flags.h"
#include "runtime/support/support.h"

namespace {

// The draw state that the setters write and that layout, drawing and measuring read. A font of -1
// stands for the default font, which is owned here and made on first need; inUse is a borrowed
// pointer to the font Text_ChooseFont last picked. Text_SplitLines measures with inUse, so a font
// has to be chosen before text is split at a width.
struct TextState {
    int32_t font = -1;
    int32_t halign = 0;
    int32_t valign = 0;
    std::unique_ptr<CFontZP> defaultFont;
    CFontZP* inUse = nullptr;
};
TextState g_text;

constexpr uint32_t kLineFeed = 10;
constexpr uint32_t kReturn = 13;
constexpr uint32_t kTextLayoutBlank = 32;

// The zero goes over the character at `end` (a break, a blank or the terminator), so a line's text
// stays in `codes` and needs no copy. `end` may equal the text length, as `codes` has one entry
// more than the text.
void AddLine(TextLines* lines, size_t start, size_t end) {
    lines->codes[end] = 0;
    lines->starts.push_back(start);
}

// "a", CR, LF, "b" gives two lines: the CR ends "a" and is remembered, the LF at the next start
// differs from it and is skipped, then "b" runs to the end. Two LFs in a row are equal, so the
// second makes an empty line. A break at the very end adds no empty line after it.
void SplitAtBreaks(TextLines* lines, size_t n) {
    uint32_t* code = lines->codes.data();
    uint32_t previousBreak = 0;
    size_t s = 0;
    while (s < n) {
        size_t i = s;
        while (i < n && code[i] != kReturn && code[i] != kLineFeed) ++i;
        if (i == s && previousBreak != 0 && code[i] != previousBreak) {
            // The second half of a CR LF or LF CR pair: no line, and the pair is used up.
            previousBreak = 0;
            s = i + 1;
            continue;
        }
        // Read before AddLine, which writes a zero over this break.
        previousBreak = i < n ? code[i] : 0;
        AddLine(lines, s, i);
        s = i + 1;
    }
}

// With every glyph 4 wide and a width of 14, "ab cd" measures 4, 8, 12, 16: the c overflows, so i
// falls back to 3, which is inside a word, and then to the blank at 2. The first line is "ab" and
// the next starts at 3, past the blank.
void SplitAtWidth(TextLines* lines, size_t n, int32_t width, CFontZP* font) {
    uint32_t* code = lines->codes.data();
    size_t s = 0;
    while (s < n) {
        size_t i = s;
        while (i < n && code[i] == kTextLayoutBlank) ++i;  // leading blanks stay in the line, unmeasured
        // In 64 bits, so a long run of glyph shifts doesn't overflow. A null font adds 0 a
        // character, which leaves line feeds as the only breaks when the width is above 0.
        int64_t sum = 0;
        while (i < n && sum < width && code[i] != kLineFeed) {
            sum += font ? font->GetGlyphShift(code[i]) : 0;
            ++i;
        }
        if (sum > width) --i;  // the character that overflowed starts the next line
        // i may equal n here: codes[n] is the zero terminator, so the read stays in bounds and
        // finds no line feed.
        if (code[i] == kLineFeed) {
            // A line feed right at the line's start makes no line when a width limit is set.
            if (i != s) AddLine(lines, s, i);
            s = i + 1;
            continue;
        }
        if (i == s) return;  // not even one character fits: the rest of the text is dropped
        if (i < n && code[i] != kTextLayoutBlank) {
            // Inside a word: back to the blank before it, or, for a word longer than the line,
            // on to the blank or the end after it.
            size_t k = i;
            while (k > s && code[k] != kTextLayoutBlank) --k;
            if (code[k] == kTextLayoutBlank) {
                i = k;
            } else {
                i = s;
                while (i < n && code[i] != kTextLayoutBlank) ++i;
            }
        }
        while (i > s && code[i - 1] == kTextLayoutBlank) --i;
        // Nothing but blanks was left: no line is made, and the start moves on by one blank so
        // that the loop still advances.
        if (i == s) {
            s = i + 1;
            continue;
        }
        AddLine(lines, s, i);
        s = i + 1;
    }
}

// A layout call's start: the font, and the text split into lines.
CFontZP* Layout(const char* text, int32_t width, TextLines* lines) {
    // The font comes first: Text_SplitLines measures with the g_text.inUse that Text_ChooseFont
    // sets.
    CFontZP* font = Text_ChooseFont();
    Text_SplitLines(text, width, lines);
    return font;
}

int32_t AlignOffset(int32_t lineWidth) {
    if (g_text.halign == 1) return -(lineWidth / 2);
    if (g_text.halign == 2) return Font_TruncToInt(-static_cast<double>(lineWidth));
    return 0;
}

// The vertical alignment's move of a block of `count` lines (in 64 bits: the separation is a script's).
float BlockShift(int32_t count, int32_t separation) {
    // The block counts a full separation for the last line too: 3 lines at 15 make 45, so the
    // middle alignment moves the text up by 22 and the bottom one by 45.
    const int64_t block = int64_t(count) * int64_t(separation);
    if (g_text.valign == 1) return static_cast<float>(block / 2);
    if (g_text.valign == 2) return static_cast<float>(block);
    return 0.0f;
}

}  // namespace

// Dropping the default font invalidates pointers to it that Text_DefaultFont or Text_ChooseFont
// gave out earlier, so inUse is cleared along with it.
void Text_InitModule() {
    g_text.font = -1;
    g_text.halign = g_text.valign = 0;
    g_text.defaultFont.reset();
    g_text.inUse = nullptr;
}

// Leaves the default font and inUse alone; Text_ResetState drops those as well, through
// Text_InitModule.
void Text_ResetDrawState() {
    g_text.font = -1;
    g_text.halign = g_text.valign = 0;
    GR_SetColourWord(0xFF000000u);
    GR_SetAlpha(1.0f);
}

void Text_ResetState() {
    Text_ResetDrawState();
    Text_InitModule();
}

CFontZP* Text_DefaultFont() {
    // The version flag is read when the font is made: a later change of it has no effect until
    // Text_InitModule drops the font.
    if (!g_text.defaultFont) g_text.defaultFont = DefaultFont_Make(Header_GetVersionFlag());
    return g_text.defaultFont.get();
}

// An index with no font selects the default one, which is then made at once rather than at the
// first draw.
void Text_SetFont(int32_t index) {
    if (Font_Exists(index)) {
        g_text.font = index;
        return;
    }
    Text_DefaultFont();
    g_text.font = -1;
}

// Values other than 1 and 2 are stored as 0, so the alignment code has just three cases to handle.
void Text_SetHAlign(int32_t value) { g_text.halign = value == 1 || value == 2 ? value : 0; }
void Text_SetVAlign(int32_t value) { g_text.valign = value == 1 || value == 2 ? value : 0; }
int32_t Text_GetFont() { return g_text.font; }
int32_t Text_GetHAlign() { return g_text.halign; }
int32_t Text_GetVAlign() { return g_text.valign; }

CFontZP* Text_ChooseFont() {
    // The stored index is looked up again on each call, so a font that has gone since Text_SetFont
    // checked it falls back to the default. The fallback leaves g_text.font as it is.
    CFontZP* font = Font_Get(g_text.font);
    g_text.inUse = font ? font : Text_DefaultFont();
    return g_text.inUse;
}

int32_t StrLen32(const uint32_t* text) {
    int32_t n = 0;
    while (text && text[n]) ++n;
    return n;
}

// Null text returns with `lines` untouched; a count of 0 leaves a lone terminator and no lines.
// Any negative width means no limit.
void Text_SplitLines(const char* text, int32_t width, TextLines* lines) {
    if (!text) return;
    lines->codes.clear();
    lines->starts.clear();
    if (width < 0) width = TEXT_NO_WIDTH_LIMIT;
    // The legacy '#' rule rewrites a copy (callers keep their text).
    std::string copy(text);
    const int32_t count = Text_HashToNewline(copy.data());
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    // The extra zero entry ends the last line and lets SplitAtWidth look at codes[n].
    lines->codes.assign(n + 1, 0);
    const char* p = copy.c_str();
    for (size_t i = 0; i < n; ++i) lines->codes[i] = UTF8_GetChar(&p);
    if (n == 0) return;
    if (width == TEXT_NO_WIDTH_LIMIT)
        SplitAtBreaks(lines, n);
    else
        SplitAtWidth(lines, n, width, g_text.inUse);
}

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width) {
    TextLines lines;
    CFontZP* font = Layout(text, width, &lines);
    // A negative separation stands for the font's line height; it has to be replaced before
    // BlockShift multiplies by it.
    if (separation < 0) separation = font->GetLineHeight();
    y -= BlockShift(static_cast<int32_t>(lines.Count()), separation);
    const uint32_t colour = GR_GetColour();
    const float alpha = GR_GetAlpha();
    for (size_t k = 0; k < lines.Count(); ++k, y += static_cast<float>(separation)) {
        const uint32_t* line = lines.Line(k);
        // An empty line draws nothing, but the loop step still moves y down by one separation.
        if (!line[0]) continue;
        const int32_t offset = AlignOffset(g_text.halign ? font->GetTextWidth(line) : 0);
        font->Draw(x + static_cast<float>(offset), y, line, colour, alpha);
    }
}

// Lays out as Text_Draw does, alignment state included, but takes the colours and the alpha from
// the caller instead of the draw state.
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1, uint32_t c2,
                     uint32_t c3, uint32_t c4, float alpha) {
    TextLines lines;
    CFontZP* font = Layout(text, width, &lines);
    if (separation < 0) separation = font->GetLineHeight();
    y -= BlockShift(static_cast<int32_t>(lines.Count()), separation);
    for (size_t k = 0; k < lines.Count(); ++k, y += static_cast<float>(separation)) {
        const uint32_t* line = lines.Line(k);
        if (!line[0]) continue;
        const int32_t offset = AlignOffset(g_text.halign ? font->GetTextWidth(line) : 0);
        font->DrawColour(x + static_cast<float>(offset), y, line, c1, c2, c3, c4, alpha);
    }
}

namespace {

// Shared by the two transformed drawers: the start, the step between lines and the line offsets.
template <typename DrawLine>
void DrawTransformedBlock(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle, DrawLine drawLine) {
    TextLines lines;
    CFontZP* font = Layout(text, width, &lines);
    const float r = angle * 3.1415927f / 180.0f;
    const float s = std::sin(r), c = std::cos(r);
    if (separation < 0) separation = font->GetLineHeight();
    // The step to the next line is the downward direction turned by the angle: (0, separation *
    // yscale) at 0 degrees and (separation * yscale, 0) at 90, where the lines follow one another
    // to the right.
    const float stepX = s * yscale * static_cast<float>(separation);
    const float stepY = c * yscale * static_cast<float>(separation);
    const float count = static_cast<float>(lines.Count());
    if (g_text.valign == 1) {
        // The block moves back along the line step, in floats, so its half isn't cut to a whole
        // number as in BlockShift.
        x -= count * stepX * 0.5f;
        y -= count * stepY * 0.5f;
    } else if (g_text.valign == 2) {
        x -= count * stepX;
        y -= count * stepY;
    }
    // The font's own scale goes into the glyph scale; the alignment offset below multiplies
    // GetTextWidth by xscale alone.
    const float glyphX = font->XScale() * xscale, glyphY = font->YScale() * yscale;
    for (size_t k = 0; k < lines.Count(); ++k, x += stepX, y += stepY) {
        const uint32_t* line = lines.Line(k);
        if (!line[0]) continue;
        float d = 0.0f;
        if (g_text.halign != 0) {
            const float w = static_cast<float>(font->GetTextWidth(line));
            d = g_text.halign == 1 ? -(w * xscale * 0.5f) : -(w * xscale);
        }
        drawLine(font, x + d * c, y - d * s, line, glyphX, glyphY);
    }
}

}  // namespace

void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle) {
    const uint32_t colour = GR_GetColour();
    const float alpha = GR_GetAlpha();
    DrawTransformedBlock(x, y, text, separation, width, xscale, yscale, angle,
                         [&](CFontZP* font, float lx, float ly, const uint32_t* line, float sx, float sy) {
                             font->DrawTransformed(lx, ly, line, sx, sy, angle, colour, alpha);
                         });
}

void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                                float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                float alpha) {
    DrawTransformedBlock(x, y, text, separation, width, xscale, yscale, angle,
                         [&](CFontZP* font, float lx, float ly, const uint32_t* line, float sx, float sy) {
                             font->DrawTransformedColour(lx, ly, line, sx, sy, angle, c1, c2, c3, c4, alpha);
                         });
}

// Splits the text as the drawers do, so the same font and width limit apply; text without lines is
// 0 wide.
int32_t Text_GetWidth(const char* text, int32_t width) {
    TextLines lines;
    CFontZP* font = Layout(text, width, &lines);
    int32_t widest = 0;
    for (size_t k = 0; k < lines.Count(); ++k) widest = std::max(widest, font->GetTextWidth(lines.Line(k)));
    return widest;
}

int32_t Text_GetHeight(const char* text, int32_t separation, int32_t width) {
    TextLines lines;
    CFontZP* font = Layout(text, width, &lines);
    if (separation < 0) separation = font->GetLineHeight();
    const int64_t count = static_cast<int64_t>(lines.Count());
    // The last line counts its line height, not a separation: 3 lines of height 16 at separation
    // 20 give 16 + 20 * 2 = 56.
    return count ? Font_TruncToInt(static_cast<double>(font->GetLineHeight() + int64_t(separation) * (count - 1))) : 0;
}
