// default_font.cpp - builds the two built-in fonts from the baked glyph bitmap.
#include "draw/text/default_font.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "draw/text/font.h"
#include "gfx/texture/texture_table.h"

namespace {

const char* const kGlyphs[] = {
#include "draw/text/default_font_glyphs.inc"
};
constexpr int32_t kFirst = 32;
constexpr int32_t kBaked = static_cast<int32_t>(sizeof kGlyphs / sizeof kGlyphs[0]);
constexpr int32_t kCellW = DEFAULT_FONT_CELL_WIDTH, kCellH = DEFAULT_FONT_CELL_HEIGHT;
// Glyphs sit 2 pixels apart: the quads sample one texel round each glyph (and the debug font's
// half-texel inset on top), which must land on clear pixels.
constexpr int32_t kPitchX = kCellW + 2, kPitchY = kCellH + 2;

int32_t HexValue(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// Copies the baked glyph of `code` (the box of 127 for codes past the bitmap) to (x, y).
void Blit(std::vector<uint32_t>& texels, int32_t stride, int32_t code, int32_t x, int32_t y) {
    const int32_t index = std::min(code, kFirst + kBaked - 1) - kFirst;
    const char* cell = kGlyphs[index];
    for (int32_t r = 0; r < kCellH; ++r)
        for (int32_t c = 0; c < kCellW; ++c) {
            const uint32_t alpha = static_cast<uint32_t>(HexValue(cell[r * kCellW + c])) * 17u;
            texels[size_t(y + r) * size_t(stride) + size_t(x + c)] = 0x00FFFFFFu | (alpha << 24);
        }
}

// The ink of a baked glyph: columns left..right and rows top..bottom (all -1 for a blank).
struct Ink {
    int32_t left = -1, right = -1, top = -1, bottom = -1;
};
Ink InkOf(int32_t code) {
    const char* cell = kGlyphs[std::min(code, kFirst + kBaked - 1) - kFirst];
    Ink ink;
    for (int32_t r = 0; r < kCellH; ++r)
        for (int32_t c = 0; c < kCellW; ++c) {
            if (cell[r * kCellW + c] == '0') continue;
            ink.left = ink.left < 0 ? c : std::min(ink.left, c);
            ink.right = std::max(ink.right, c);
            ink.top = ink.top < 0 ? r : ink.top;
            ink.bottom = r;
        }
    return ink;
}

}  // namespace

// Glyph rectangles cover the ink only (quads of blank glyphs are not drawn, and the clear rows
// above the ink are skipped): the fill a line of text costs stays close to its ink.
struct DefaultFontBuilder {
    static std::unique_ptr<CFontZP> Builtin() {
        auto font = std::make_unique<CFontZP>();
        CFontZP& f = *font;
        f.m_fontName = "Roboto Mono";
        f.m_size = 11.0f;
        f.m_bold = true;
        f.m_italic = false;
        f.m_first = 32;
        f.m_charset = 1;
        f.m_antialias = 2;
        f.m_last = 127;
        constexpr int32_t side = 256, perRow = side / kPitchX;
        std::vector<uint32_t> texels(size_t(side) * side, 0x00FFFFFFu);
        for (int32_t code = 32; code <= 127; ++code) {
            const int32_t i = code - 32;
            FontGlyph g{};
            g.ch = static_cast<uint16_t>(code);
            const int32_t cellX = (i % perRow) * kPitchX + 2, cellY = (i / perRow) * kPitchY + 2;
            Blit(texels, side, code, cellX, cellY);
            const Ink ink = InkOf(code);
            const bool blank = ink.left < 0;
            g.x = static_cast<int16_t>(cellX + (blank ? 0 : ink.left));
            g.y = static_cast<int16_t>(cellY);
            g.w = static_cast<int16_t>(blank ? 0 : ink.right - ink.left + 1);
            g.h = static_cast<int16_t>(blank ? 0 : ink.bottom + 1);
            g.offset = static_cast<int16_t>(blank ? 0 : ink.left);
            g.shift = 9;
            f.AddGlyph(g);
            f.m_inkTop.push_back(static_cast<int16_t>(blank ? 0 : ink.top));
        }
        f.m_lineHeight = kCellH;
        f.m_texture = GR_Texture_CreateFromData(side, side, reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4);
        return font;
    }

    static std::unique_ptr<CFontZP> Debug() {
        auto font = std::make_unique<CFontZP>();
        CFontZP& f = *font;
        f.m_fontName = "debug";
        f.m_size = 10.0f;
        f.m_first = 32;
        f.m_last = 136;
        f.m_antialias = 3;
        f.m_texelInset = 0.5f;
        constexpr int32_t width = 256, height = 128, perRow = width / kPitchX;
        std::vector<uint32_t> texels(size_t(width) * height, 0x00FFFFFFu);
        for (int32_t code = 32; code <= 136; ++code) {
            const int32_t i = code - 32;
            FontGlyph g{};
            g.ch = static_cast<uint16_t>(code);
            g.x = static_cast<int16_t>((i % perRow) * kPitchX + 2);
            g.y = static_cast<int16_t>((i / perRow) * kPitchY + 2);
            Blit(texels, width, code, g.x, g.y);
            // Every glyph advances by its width, so the width stays the cell's.
            const Ink ink = InkOf(code);
            g.w = kCellW;
            g.h = static_cast<int16_t>(ink.left < 0 ? 0 : ink.bottom + 1);
            g.shift = g.w;
            f.AddGlyph(g);
            f.m_inkTop.push_back(static_cast<int16_t>(ink.left < 0 ? 0 : ink.top));
        }
        f.m_lineHeight = kCellH;
        f.m_texture = GR_Texture_CreateFromData(width, height, reinterpret_cast<const uint8_t*>(texels.data()),
                                                texels.size() * 4);
        f.m_entry = CTPageEntry{0, 0, width, height, 0, 0, width, height, width, height, static_cast<int16_t>(f.m_texture)};
        f.m_ownsEntry = true;
        f.m_regionWidth = width;
        f.m_regionHeight = height;
        return font;
    }
};

const char* DefaultFont_Cell(int32_t code) { return kGlyphs[std::clamp(code, kFirst, kFirst + kBaked - 1) - kFirst]; }

std::unique_ptr<CFontZP> DefaultFont_Make(bool version2) {
    return version2 ? DefaultFontBuilder::Builtin() : DefaultFontBuilder::Debug();
}
