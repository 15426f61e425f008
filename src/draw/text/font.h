// font.h - CFontZP, the font resource: glyph records sorted by character code, each a rectangle on
// the font's texture-page region (or on its own texture, or a sprite frame for sprite fonts) with
// the metrics that place it on a line. Fonts come from the FONT chunk, from sprites, from font
// files rasterised on demand into a glyph cache (font_raster.cpp) and from the runner's own default
// font (default_font.cpp). Drawing one line of glyphs lives in text_draw.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/texture/tpage_entry.h"

class DataImage;
struct CTexture;

// One glyph: the same 16-byte layout as in the data file (kerning pairs are kept beside it).
struct FontGlyph {
    uint16_t ch;
    int16_t x, y;      // on the region or own texture; -1, -1: a rasterised glyph not in the cache
    int16_t w, h;      // w is the frame index for sprite fonts
    int16_t shift;     // pen advance
    int16_t offset;    // pen to the glyph's left edge
    int16_t kerningCount;
};
static_assert(sizeof(FontGlyph) == 16, "a glyph record is 16 bytes");

struct FontKerning {
    int16_t other, amount;
};

constexpr uint32_t FONT_FALLBACK_GLYPH = 9647;  // U+25AF, drawn for characters a font lacks

struct GlyphCacheSlot {
    GlyphCacheSlot* next = nullptr;  // towards the tail
    GlyphCacheSlot* prev = nullptr;  // towards the head
    FontGlyph* glyph = nullptr;
    int32_t x = 0, y = 0;
    uint32_t frame = 0;  // the drawn frame that last looked the glyph up
    int16_t inkTop = 0;  // the held glyph's first row with ink, from the top of its rectangle
};

// The cells of a rasterised font's texture; the cell filled longest ago is taken over first.
struct GlyphCache {
    GlyphCacheSlot* head = nullptr;
    GlyphCacheSlot* tail = nullptr;
    int32_t textureId = -1;
    int32_t slotCount = 0;
    void* face = nullptr;  // FT_Face
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t gapX = 2, gapY = 2;
    int32_t ascender = 0;  // the size's ascender in whole pixels (rounded up)
    std::vector<GlyphCacheSlot> slots;

    // Lays out the cells and makes the cleared texture; false when no texture could be made.
    bool Init(int32_t width, int32_t height, void* ftFace, int32_t wanted);
    GlyphCacheSlot* RasteriseGlyph(FontGlyph* glyph, uint32_t now, bool antialias);
    void Clear();
};

class CFontZP {
public:
    CFontZP() { Clear(); }
    // A sprite font: one glyph per frame, characters from the UTF-8 map text.
    CFontZP(int32_t sprite, const char* map, bool proportional, int32_t separation);
    // A font file rasterised at run time (font_raster.cpp).
    CFontZP(const char* file, float size, bool bold, bool italic, int32_t first, int32_t last);
    ~CFontZP();
    CFontZP(const CFontZP&) = delete;
    CFontZP& operator=(const CFontZP&) = delete;

    void Clear();
    // Fills the font from a FONT record at `record`; `limit` is the chunk's end. A record, glyph
    // or glyph rectangle outside the chunk or the page leaves the font empty and answers false
    // with the damage in `error`.
    bool LoadFromChunk(const DataImage& image, size_t record, size_t limit, int32_t formatVersion, std::string* error);

    FontGlyph* GetGlyph(uint32_t code) { return LookUp(code, nullptr); }
    int32_t GetGlyphShift(uint32_t code);
    int32_t GetLineHeight() const;
    int32_t GetTextWidth(const uint32_t* codes);
    // The page entry when there is one, else the texture id (as a pointer-sized value).
    const void* GetTextureHandle() const;
    void ReleaseTexture();

    // Lines of glyphs (text_draw.cpp). `codes` is zero-terminated.
    void Draw(float x, float y, const uint32_t* codes, uint32_t colour, float alpha);
    void DrawColour(float x, float y, const uint32_t* codes, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                    float alpha);
    void DrawTransformed(float x, float y, const uint32_t* codes, float xscale, float yscale, float angle,
                         uint32_t colour, float alpha);
    void DrawTransformedColour(float x, float y, const uint32_t* codes, float xscale, float yscale, float angle,
                               uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

    // The page entry decoded from the data file (its texture id is patched when the pages load).
    CTPageEntry* PageEntry() const;
    // Whether `pointer` is the entry PageEntry hands out.
    bool HoldsEntry(const void* pointer) const { return (m_ownsEntry || m_entryRecord) && pointer == &m_entry; }
    int32_t Texture() const { return m_texture; }

    bool Bold() const { return m_bold; }
    bool Italic() const { return m_italic; }
    uint32_t First() const { return m_first; }
    int32_t Last() const { return m_last; }
    const char* FontName() const { return m_fontName.c_str(); }
    float Size() const { return m_size; }
    int32_t CharacterSet() const { return m_charset; }
    int32_t Antialias() const { return m_antialias; }
    int32_t AscenderOffset() const { return m_ascenderOffset; }
    int32_t SpriteIndex() const { return m_sprite; }
    int32_t GlyphCount() const { return static_cast<int32_t>(m_glyphs.size()); }
    const FontGlyph* Glyph(int32_t i) const { return m_glyphs[static_cast<size_t>(i)]; }
    const std::vector<FontKerning>& Kerning(int32_t i) const { return m_kerning[static_cast<size_t>(i)]; }
    float XScale() const { return m_xscale; }
    float YScale() const { return m_yscale; }
    float TexelInset() const { return m_texelInset; }
    int32_t RegionWidth() const { return m_regionWidth; }
    int32_t RegionHeight() const { return m_regionHeight; }
    const GlyphCache& Cache() const { return m_cache; }
    bool Rasterised() const { return !m_slots.empty(); }

private:
    friend struct DefaultFontBuilder;
    // font_raster.cpp
    void LoadFontFile(const char* file);
    void CreateAlphaTexture();
    void AddGlyph(const FontGlyph& g, std::vector<FontKerning> kerning = {});
    // The glyph look-up; `inkTop` (when given) receives the glyph's first row with ink, known for
    // the runner's own and rasterised fonts (0 otherwise): the quads of those skip the clear rows.
    FontGlyph* LookUp(uint32_t code, int16_t* inkTop);
    // text_draw.cpp
    bool GlyphQuad(const FontGlyph* g, int16_t inkTop, CTexture* texture, const CTPageEntry* entry, float rcpW, float rcpH,
                   const float corners[8], const uint32_t colours[4]);

    std::string m_fontName;
    float m_size = 12.0f;
    int32_t m_ascenderOffset = 0;
    bool m_bold = false, m_italic = false;
    int32_t m_charset = 0;
    int32_t m_antialias = 0;
    uint32_t m_first = 32;
    int32_t m_last = 128;
    int32_t m_sprite = -1;
    int32_t m_regionWidth = 0, m_regionHeight = 0;
    int32_t m_lineHeight = 0;
    std::vector<uint8_t> m_alphaMap;
    int32_t m_texture = -1;
    const uint8_t* m_entryRecord = nullptr;  // inside the data file
    mutable CTPageEntry m_entry{};
    mutable bool m_entryDecoded = false;
    bool m_ownsEntry = false;
    std::vector<FontGlyph*> m_glyphs;        // sorted by character code
    std::vector<std::unique_ptr<FontGlyph>> m_glyphStore;
    std::vector<std::vector<FontKerning>> m_kerning;  // parallel to m_glyphs
    std::vector<int16_t> m_inkTop;                     // parallel to m_glyphs, or empty
    float m_xscale = 1.0f, m_yscale = 1.0f;
    float m_texelInset = 0.0f;
    std::vector<uint8_t> m_fileData;
    GlyphCache m_cache;
    std::vector<GlyphCacheSlot*> m_slots;  // per glyph; present only for rasterised fonts

};

// Truncation towards zero, clamped to the 32-bit range (NaN gives 0).
int32_t Font_TruncToInt(double v);

// Process-wide settings of rasterised fonts.
void Font_SetDynamicTextureSize(int32_t size);
int32_t Font_GetDynamicTextureSize();
void Font_SetAddAntialias(bool on);
bool Font_GetAddAntialias();
// The drawn-frame counter the glyph cache stamps its slots with (the device's begun frames by default).
using FontFrameCounter = uint32_t (*)();
void Font_SetFrameCounter(FontFrameCounter counter);
uint32_t Font_DrawnFrame();
