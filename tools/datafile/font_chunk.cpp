// font_chunk.cpp - writes FONT records and packs glyph bitmaps onto a page.
#include "datafile/font_chunk.h"

#include <cstring>

namespace datafile {

namespace {

uint32_t SizeWord(const FontInfo& f) {
    // The cast drops the fraction, so 12.7 is stored as 12.
    if (!f.sizeAsFloat) return static_cast<uint32_t>(static_cast<int32_t>(f.size));
    // The sign bit tells this form from a plain positive integer: 12.0f is stored as 0xC1400000.
    // That holds only while the size itself is positive.
    const float negated = -f.size;
    uint32_t w;
    std::memcpy(&w, &negated, 4);
    return w;
}

void WriteRecord(Writer& w, const FontInfo& f, int32_t formatVersion) {
    w.String(f.name);
    w.String(f.fontName);
    w.U32(SizeWord(f));
    w.U32(f.bold ? 1 : 0);
    w.U32(f.italic ? 1 : 0);
    // One word carries three fields: first character in the low 16 bits, charset in the next 8,
    // antialias in the top 8. First 32, charset 0 and antialias 1 give 0x01000020.
    w.U32(uint32_t(f.first) | uint32_t(f.charset) << 16 | uint32_t(f.antialiasStored) << 24);
    w.I32(f.last);
    w.Offset(Ref{f.page, 0});
    w.F32(f.xscale);
    w.F32(f.yscale);
    // This word moves the glyph count and its table 4 bytes further on, so the version passed here
    // has to match the one the game's header states.
    if (formatVersion >= 17) w.I32(f.ascenderOffset);
    w.U32(f.glyphCountOverride.value_or(static_cast<uint32_t>(f.glyphs.size())));
    std::vector<Label> labels;
    for (const GlyphInfo& g : f.glyphs) {
        // A label is made even when a raw offset replaces it, because the second loop binds one
        // for each glyph by index.
        labels.push_back(w.NewLabel());
        if (g.offsetOverride)
            w.U32(*g.offsetOverride);
        else
            w.Offset(Ref{labels.back(), 0});
    }
    for (size_t i = 0; i < f.glyphs.size(); ++i) {
        const GlyphInfo& g = f.glyphs[i];
        w.Bind(labels[i]);
        w.U16(g.ch);
        // Seven 16-bit values follow the character, making a 16-byte fixed part. The last is the
        // number of kerning pairs, each adding 4 bytes.
        for (int16_t v : {g.x, g.y, g.w, g.h, g.shift, g.offset, static_cast<int16_t>(g.kerning.size())})
            w.U16(static_cast<uint16_t>(v));
        for (const auto& [other, amount] : g.kerning) {
            w.U16(static_cast<uint16_t>(other));
            w.U16(static_cast<uint16_t>(amount));
        }
    }
}

}  // namespace

void WriteFont(Writer& w, const std::vector<FontInfo>& fonts, int32_t formatVersion,
               std::optional<uint32_t> countOverride) {
    w.BeginChunk("FONT");
    w.U32(countOverride.value_or(static_cast<uint32_t>(fonts.size())));
    std::vector<Label> labels;
    for (const FontInfo& f : fonts) {
        labels.push_back(f.absent ? Label{} : w.NewLabel());
        w.Offset(Ref{labels.back(), 0});
    }
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (fonts[i].absent) continue;
        w.Bind(labels[i]);
        WriteRecord(w, fonts[i], formatVersion);
    }
    w.EndChunk();
}

PackedGlyphs PackGlyphs(const std::vector<std::vector<uint32_t>>& bitmaps, int32_t bw, int32_t bh,
                        std::vector<GlyphInfo>* glyphs, int16_t page) {
    PackedGlyphs p;
    // Each glyph brings its own right-hand gap, and the leading 2 is the left margin. Two glyphs 8
    // wide give a 22-wide page with glyphs at x 2 and 12, leaving columns 0-1, 10-11 and 20-21
    // clear.
    const int32_t pitch = bw + 2;
    p.pageWidth = 2 + pitch * static_cast<int32_t>(bitmaps.size());
    p.pageHeight = bh + 4;
    // The clear colour is white with zero alpha, so a sample that blends into the gap fades out
    // without darkening a white glyph.
    p.texels.assign(static_cast<size_t>(p.pageWidth) * static_cast<size_t>(p.pageHeight), 0x00FFFFFFu);
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        const int32_t gx = 2 + pitch * static_cast<int32_t>(i), gy = 2;
        for (int32_t y = 0; y < bh; ++y)
            for (int32_t x = 0; x < bw; ++x) {
                const size_t from = static_cast<size_t>(y) * static_cast<size_t>(bw) + static_cast<size_t>(x);
                // A bitmap shorter than bw * bh leaves its remaining texels clear.
                if (from < bitmaps[i].size())
                    p.texels[static_cast<size_t>(gy + y) * static_cast<size_t>(p.pageWidth) + static_cast<size_t>(gx + x)] =
                        bitmaps[i][from];
            }
        // `glyphs` may be null or shorter than `bitmaps`. Only the rectangle is filled; character,
        // shift, offset and kerning stay as the caller set them.
        if (glyphs && i < glyphs->size()) {
            GlyphInfo& g = (*glyphs)[i];
            g.x = static_cast<int16_t>(gx);
            g.y = static_cast<int16_t>(gy);
            g.w = static_cast<int16_t>(bw);
            g.h = static_cast<int16_t>(bh);
        }
    }
    const auto u = [](int32_t v) { return static_cast<uint16_t>(v); };
    // The page size is narrowed to 16 bits here and glyph positions to signed 16 bits above, so
    // the packed row has to stay within those ranges.
    p.item = TexturePageItem({0, 0, u(p.pageWidth), u(p.pageHeight), 0, 0, u(p.pageWidth), u(p.pageHeight),
                              u(p.pageWidth), u(p.pageHeight)},
                             page);
    return p;
}

}  // namespace datafile
