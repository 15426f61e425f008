// font.cpp - the font record: clearing, reading a FONT record, sprite fonts, the glyph look-up with
// its fallback glyph, and the line metrics.
#include "draw/text/font.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "data/text/utf8.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "draw/text/font_raster.h"
#include "gfx/device/device.h"
#include "gfx/texture/texture_table.h"
#include "runtime/code/data_image.h"
#include "runtime/support/seam_registry.h"

namespace {

// Fills CFontZP from a FONT record or a sprite's frames, finds glyphs by character and measures
// text. Both ways of filling start from Clear and append through AddGlyph, which keeps m_glyphs
// and m_kerning parallel while m_glyphStore owns the records. Text is then served by LookUp, a
// binary search that needs m_glyphs in ascending order of character. For a rasterised font that
// search also fills the glyph cache, so even measuring text can change the font's texture.
int32_t g_dynamicTextureSize = 1024;
bool g_addAntialias = true;
Seam<FontFrameCounter> g_frameCounter{"Font_SetFrameCounter", SeamNeed::kOptional};

// The size word: an integer, or (top bit set) a float whose negation is the size.
float DecodeSize(uint32_t word) {
    // The sign bit picks the form: 0x0000000C is the integer 12, while 0xC1400000 is the float
    // -12.0 and so also gives 12.
    if (word & 0x80000000u) {
        float f;
        std::memcpy(&f, &word, 4);
        return -f;
    }
    return static_cast<float>(static_cast<int32_t>(word));
}

float ReadF32(const DataImage& image, size_t at) {
    uint32_t w = 0;
    image.ReadU32(at, &w);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// The word is read unsigned and the cast restores its sign: 0xFFFE becomes -2.
int16_t ReadI16(const DataImage& image, size_t at) {
    uint16_t v = 0;
    image.ReadU16(at, &v);
    return static_cast<int16_t>(v);
}

}  // namespace

// Both ends are checked before the cast, because converting a double outside the int32_t range is
// undefined. The comparisons are negated so that NaN, which fails every comparison, falls into the
// first branch. 3e9 gives INT32_MAX and -2.7 gives -2.
int32_t Font_TruncToInt(double v) {
    // Scales from a data file or a script can be anything: the conversion must stay defined.
    if (!(v > -2147483648.0)) return std::isnan(v) ? 0 : INT32_MIN;
    if (!(v < 2147483648.0)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// LoadFontFile reads this when it sizes a new cache, so a change reaches fonts loaded later and
// leaves existing textures as they are.
void Font_SetDynamicTextureSize(int32_t size) { g_dynamicTextureSize = size; }
int32_t Font_GetDynamicTextureSize() { return g_dynamicTextureSize; }
void Font_SetAddAntialias(bool on) { g_addAntialias = on; }
bool Font_GetAddAntialias() { return g_addAntialias; }
void Font_SetFrameCounter(FontFrameCounter counter) { g_frameCounter = counter; }
uint32_t Font_DrawnFrame() { return g_frameCounter ? g_frameCounter() : GR_D3D_FramesBegun(); }

CFontZP::~CFontZP() { Clear(); }

void CFontZP::Clear() {
    m_fontName.clear();
    m_xscale = m_yscale = 1.0f;
    m_size = 12.0f;
    m_ascenderOffset = 0;
    m_bold = m_italic = false;
    m_first = 32;
    m_last = 128;
    m_texelInset = 0.0f;
    m_sprite = -1;
    // The face reads the file's bytes: it closes first.
    FontRaster_CloseFace(m_cache.face);
    m_cache.face = nullptr;
    // The cache forgets its texture id without freeing it; ReleaseTexture below frees the texture
    // once, through m_texture.
    m_cache.Clear();
    m_fileData.clear();
    m_fileData.shrink_to_fit();
    m_glyphs.clear();
    m_glyphStore.clear();
    m_kerning.clear();
    m_inkTop.clear();
    m_slots.clear();
    ReleaseTexture();
    m_alphaMap.clear();
    m_lineHeight = 0;
    m_entryRecord = nullptr;
    m_entryDecoded = false;
    m_ownsEntry = false;
    m_regionWidth = m_regionHeight = 0;
}

// A rasterised font keeps the same id in m_texture and in its cache. Both are reset together, or
// RasteriseGlyph would go on writing through a freed id.
void CFontZP::ReleaseTexture() {
    if (m_texture >= 0) GR_Texture_Free(m_texture);
    m_texture = -1;
    m_cache.textureId = -1;
}

// Each record gets its own heap block, so pointers in m_glyphs and in the cache cells stay valid
// while the vectors grow or are sorted. The line height follows the tallest glyph added; callers
// wanting another value set it afterwards.
void CFontZP::AddGlyph(const FontGlyph& g, std::vector<FontKerning> kerning) {
    m_glyphStore.push_back(std::make_unique<FontGlyph>(g));
    m_glyphs.push_back(m_glyphStore.back().get());
    m_kerning.push_back(std::move(kerning));
    m_lineHeight = std::max<int32_t>(m_lineHeight, g.h);
}

// Gives the font's own entry, the decoded record, or null when the font has neither. The result
// points into this object and lasts no longer than it does.
CTPageEntry* CFontZP::PageEntry() const {
    if (m_ownsEntry) return &m_entry;
    if (!m_entryRecord) return nullptr;
    // The page records' texture words are rewritten when the pages are made, after the fonts were
    // read: decode the record at first use.
    if (!m_entryDecoded) {
        m_entry = TPageEntry_Decode(m_entryRecord);
        m_entryDecoded = true;
    }
    return &m_entry;
}

bool CFontZP::LoadFromChunk(const DataImage& image, size_t record, size_t limit, int32_t formatVersion,
                            std::string* error) {
    Clear();
    const bool ascender = formatVersion >= 17;
    const size_t headerBytes = ascender ? 48 : 44;
    // Each refusal goes through here, so glyphs already added are dropped and no half-read font
    // remains.
    auto fail = [&](const char* what) {
        Clear();
        if (error) *error = what;
        return false;
    };
    // The order of the two tests matters: limit - record is unsigned and would wrap to a huge
    // value if record lay past limit.
    if (record > limit || limit - record < headerBytes) return fail("a font record runs past the chunk");
    uint32_t nameOffset = 0, fontNameOffset = 0, sizeWord = 0, bold = 0, italic = 0, range = 0, entryOffset = 0;
    int32_t last = 0, ascenderOffset = 0;
    image.ReadU32(record, &nameOffset);
    image.ReadU32(record + 4, &fontNameOffset);
    image.ReadU32(record + 8, &sizeWord);
    image.ReadU32(record + 12, &bold);
    image.ReadU32(record + 16, &italic);
    image.ReadU32(record + 20, &range);
    image.ReadI32(record + 24, &last);
    image.ReadU32(record + 28, &entryOffset);
    // From version 17 a word for the ascender offset sits at 40 and pushes the glyph count to 44,
    // which makes the header 48 bytes instead of 44.
    if (ascender) image.ReadI32(record + 40, &ascenderOffset);
    uint32_t glyphCount = 0;
    image.ReadU32(record + (ascender ? 44 : 40), &glyphCount);

    const char* fontName = nullptr;
    if (!image.StringAt(fontNameOffset, &fontName)) return fail("a font's typeface name lies outside the file");
    if (entryOffset != 0 && !image.InRange(entryOffset, TPAGE_ENTRY_BYTES))
        return fail("a font's texture-page entry lies outside the file");
    const size_t listStart = record + headerBytes;
    // Dividing the space left, instead of multiplying the count by 4, cannot overflow. It also
    // bounds the reserve below by the chunk's real size.
    if (glyphCount > (limit - listStart) / 4) return fail("the glyph list runs past the chunk");

    // The font keeps a pointer into the image's bytes, so these must stay in memory as long as the
    // font does.
    m_entryRecord = entryOffset ? image.Data() + entryOffset : nullptr;
    if (m_entryRecord) {
        // Only the region size is taken here, through a local copy. m_entryDecoded stays false so
        // that PageEntry decodes again once the texture word is final.
        const CTPageEntry e = TPageEntry_Decode(m_entryRecord);
        m_regionWidth = e.sourceWidth;
        m_regionHeight = e.sourceHeight;
    }
    m_size = DecodeSize(sizeWord);
    m_ascenderOffset = ascenderOffset;
    m_bold = bold != 0;
    m_italic = italic != 0;
    // The word packs three values: the first character in the low 16 bits, the character set in
    // the next 8 and antialiasing plus one in the top 8. 0x04010020 gives 32, 1 and 3. A zero in
    // either upper field means not given and keeps the member's current value.
    m_first = range & 0xFFFFu;
    if ((range >> 16) & 0xFFu) m_charset = static_cast<int32_t>((range >> 16) & 0xFFu);
    if (range >> 24) m_antialias = static_cast<int32_t>(range >> 24) - 1;
    m_last = last;
    m_xscale = ReadF32(image, record + 32);
    m_yscale = ReadF32(image, record + 36);
    m_lineHeight = 0;

    // Records are kept in file order and not sorted, so the file must list them by ascending
    // character for LookUp to find them.
    m_glyphs.reserve(glyphCount);
    for (uint32_t i = 0; i < glyphCount; ++i) {
        uint32_t at = 0;
        image.ReadU32(listStart + 4 * size_t(i), &at);
        if (at < listStart || at > limit || limit - at < 16) return fail("a glyph record lies outside the chunk");
        FontGlyph g;
        uint16_t ch = 0;
        image.ReadU16(at, &ch);
        g.ch = ch;
        g.x = ReadI16(image, at + 2);
        g.y = ReadI16(image, at + 4);
        g.w = ReadI16(image, at + 6);
        g.h = ReadI16(image, at + 8);
        g.shift = ReadI16(image, at + 10);
        g.offset = ReadI16(image, at + 12);
        g.kerningCount = ReadI16(image, at + 14);
        // The count is signed in the record, so a negative one is refused before the cast. The
        // bytes left after the 16-byte glyph record, at 4 per pair, limit the rest.
        if (g.kerningCount < 0 || static_cast<size_t>(g.kerningCount) > (limit - at - 16) / 4)
            return fail("a glyph's kerning pairs run past the chunk");
        // The quads sample one texel round each glyph: a rectangle outside the page would draw
        // from a neighbour's region or past the texture.
        if (g.x < 0 || g.y < 0 || g.w < 0 || g.h < 0 ||
            (m_entryRecord && (g.x + g.w > m_regionWidth || g.y + g.h > m_regionHeight)))
            return fail("a glyph rectangle lies outside the font's page region");
        std::vector<FontKerning> pairs(static_cast<size_t>(g.kerningCount));
        for (size_t k = 0; k < pairs.size(); ++k) {
            pairs[k].other = ReadI16(image, at + 16 + 4 * k);
            pairs[k].amount = ReadI16(image, at + 18 + 4 * k);
        }
        AddGlyph(g, std::move(pairs));
    }
    m_fontName = fontName ? fontName : "";
    (void)nameOffset;
    return true;
}

// Falls back to the glyph of FONT_FALLBACK_GLYPH when the character is absent, and to null when
// that is absent too. For a rasterised font the returned x and y hold only until a later look-up
// takes over the glyph's cell.
FontGlyph* CFontZP::LookUp(uint32_t code, int16_t* inkTop) {
    FontGlyph* found = nullptr;
    int32_t index = -1;
    // Records store 16-bit characters, so larger codes skip the search and go straight to the
    // fallback.
    if (code <= 0xFFFFu) {
        int32_t lo = 0, hi = static_cast<int32_t>(m_glyphs.size()) - 1;
        while (lo <= hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            const uint32_t ch = m_glyphs[static_cast<size_t>(mid)]->ch;
            if (code < ch)
                hi = mid - 1;
            else if (code > ch)
                lo = mid + 1;
            else {
                found = m_glyphs[static_cast<size_t>(mid)];
                index = mid;
                break;
            }
        }
    }
    // The test against the fallback code ends the recursion after one step.
    if (!found) return code == FONT_FALLBACK_GLYPH ? nullptr : LookUp(FONT_FALLBACK_GLYPH, inkTop);
    if (!m_slots.empty()) {
        GlyphCacheSlot*& slot = m_slots[static_cast<size_t>(index)];
        const uint32_t now = Font_DrawnFrame();
        // Coordinates of -1, -1 mean the glyph has no cell, either because it was never drawn or
        // because its cell was taken over. The pointer in m_slots may then name a cell that
        // another glyph holds, so it is replaced before use.
        if (found->x == -1 && found->y == -1) {
            slot = m_cache.RasteriseGlyph(found, now, m_antialias != 0);
            if (slot && static_cast<size_t>(index) < m_inkTop.size()) m_inkTop[static_cast<size_t>(index)] = slot->inkTop;
        }
        // Stamped only after RasteriseGlyph, which compares the previous holder's stamp with the
        // current frame to decide whether to flush.
        if (slot) slot->frame = now;
    }
    if (inkTop) *inkTop = static_cast<size_t>(index) < m_inkTop.size() ? m_inkTop[static_cast<size_t>(index)] : 0;
    return found;
}

int32_t CFontZP::GetGlyphShift(uint32_t code) {
    const FontGlyph* g = GetGlyph(code);
    return g ? g->shift : 0;
}

int32_t CFontZP::GetLineHeight() const { return Font_TruncToInt(static_cast<float>(m_lineHeight) * m_yscale); }

// Adds up pen advances only: kerning is not applied and a line break counts as an ordinary
// character. A character without even a fallback glyph adds 0.
int32_t CFontZP::GetTextWidth(const uint32_t* codes) {
    if (!codes) return 0;
    int32_t width = 0;
    for (; *codes; ++codes) {
        const FontGlyph* g = GetGlyph(*codes);
        const float shift = g ? static_cast<float>(g->shift) : 0.0f;
        // The running width is cut to whole pixels after each glyph, not once at the end. With
        // shift 9 and scale 1.1, two glyphs give 9 and then 18 (from 18.9), not 19.
        width = Font_TruncToInt(shift * m_xscale + static_cast<float>(width));
    }
    return width;
}

// Without an entry the id itself is the value, so a font with no texture gives -1 cast to a
// pointer, not null.
const void* CFontZP::GetTextureHandle() const {
    if (const CTPageEntry* e = PageEntry()) return e;
    return reinterpret_cast<const void*>(static_cast<intptr_t>(m_texture));
}

CFontZP::CFontZP(int32_t sprite, const char* map, bool proportional, int32_t separation) {
    Clear();
    const CSprite* s = Sprite_Get(sprite);
    // Glyphs are frames drawn from page entries: a sprite without them (a skeleton sprite, an
    // emptied one) makes an empty font.
    if (!s || s->FrameCount() <= 0 || !s->HasEntries() || !s->Entry(0) || !map) return;
    m_sprite = sprite;
    std::vector<uint16_t> codes;
    bool hasBlank = false;
    for (const char* p = map; *p;) {
        const uint16_t c = static_cast<uint16_t>(UTF8_GetChar(&p));
        hasBlank = hasBlank || c == 32;
        codes.push_back(c);
    }
    const int32_t frames = s->FrameCount();
    // Characters pair with frames by position, and whichever list is longer is cut: 5 characters
    // on 3 frames give 3 glyphs.
    int32_t count = std::min<int32_t>(static_cast<int32_t>(codes.size()), frames);
    const bool appendBlank = !hasBlank;
    if (appendBlank) {
        codes.resize(static_cast<size_t>(count));
        codes.push_back(32);
        ++count;
    }
    int32_t widest = -999;
    FontGlyph* blank = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        FontGlyph g{};
        g.ch = codes[static_cast<size_t>(i)];
        g.w = static_cast<int16_t>(i);
        g.h = static_cast<int16_t>(s->Height());
        int32_t left = 0, right = s->Width();
        // The full sprite width is the default; the bounds are asked for only when i is a real
        // frame, as the appended blank can be one past the last.
        if (proportional && i < frames) {
            const SpriteRect r = s->GetFrameBounds(i);
            left = r.left;
            right = r.right;
        }
        g.shift = static_cast<int16_t>(right - left + separation);
        // Moves the frame left by its empty margin so the visible part starts at the pen. Bounds 3
        // to 11 with separation 2 give shift 10 and offset -3.
        g.offset = static_cast<int16_t>(-left);
        AddGlyph(g);
        if (g.ch != 32) widest = std::max<int32_t>(widest, g.shift);
        if (appendBlank && i == count - 1) blank = m_glyphs.back();
    }
    // An appended blank advances as far as the widest other glyph: shifts of 8, 12 and 10 give it
    // 12. If the map was empty, widest is still -999 and the blank keeps its own shift. The
    // pointer remains good because AddGlyph stores records on the heap.
    if (blank && widest != -999) blank->shift = static_cast<int16_t>(widest);
    // Sorted by character (the kerning lists are empty, so they need no reordering).
    std::stable_sort(m_glyphs.begin(), m_glyphs.end(), [](const FontGlyph* a, const FontGlyph* b) { return a->ch < b->ch; });
    m_first = m_glyphs.empty() ? 32 : m_glyphs.front()->ch;
    m_last = static_cast<int32_t>(m_first) + count;
}
