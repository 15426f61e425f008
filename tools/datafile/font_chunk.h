// font_chunk.h - the font chunk (FONT): font records with glyph rectangles on a texture-page
// region, in the record forms before and from format version 17 (ascender offset), a packer that
// lays glyph bitmaps drawn in code on one page, and the knobs that make damaged records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/header_chunks.h"
#include "datafile/writer.h"

namespace datafile {

struct GlyphInfo {
    uint16_t ch = 0;
    int16_t x = 0, y = 0, w = 0, h = 0;
    int16_t shift = 0, offset = 0;
    std::vector<std::pair<int16_t, int16_t>> kerning;  // other character, amount
    std::optional<uint32_t> offsetOverride;            // damaged files: a raw glyph offset
};

struct FontInfo {
    bool absent = false;  // the slot's offset is 0
    std::string name;
    std::string fontName = "Arial";
    float size = 12.0f;
    bool sizeAsFloat = false;  // stored as the negated float with the top bit set
    bool bold = false, italic = false;
    uint16_t first = 32;
    uint8_t charset = 0;
    uint8_t antialiasStored = 0;  // the level plus 1 (0: not given)
    int32_t last = 127;
    Label page;  // a TPAG item's label; invalid for none
    float xscale = 1.0f, yscale = 1.0f;
    int32_t ascenderOffset = 0;  // written from format version 17 on
    std::vector<GlyphInfo> glyphs;  // written in this order (the loader expects ascending codes)
    std::optional<uint32_t> glyphCountOverride;
};

// `formatVersion` chooses the record form (17 and later carry the ascender offset).
void WriteFont(Writer& w, const std::vector<FontInfo>& fonts, int32_t formatVersion,
               std::optional<uint32_t> countOverride = {});

// Glyph bitmaps (texels 0xAABBGGRR, each bw x bh) laid left to right on one page with a 2-pixel
// clear gap round each (the quads sample one texel past a glyph). Fills x, y, w, h of `glyphs`.
struct PackedGlyphs {
    int32_t pageWidth = 0, pageHeight = 0;
    std::vector<uint32_t> texels;
    TexturePageItem item;  // the whole page as the font's region
};
PackedGlyphs PackGlyphs(const std::vector<std::vector<uint32_t>>& bitmaps, int32_t bw, int32_t bh,
                        std::vector<GlyphInfo>* glyphs, int16_t page);

}  // namespace datafile
