// font_raster.cpp - fonts from font files: the face opened from the file's bytes, one glyph record
// per character with its metrics, and a glyph cache texture whose cells are filled with a glyph's
// pixels only when text first needs it; the cell filled longest ago is taken over when all are used.
#include "draw/text/font_raster.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "data/file/file_names.h"
#include "draw/text/font.h"
#include "draw/text/freetype_library.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "gfx/batch/vertex_builder.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"

namespace {

// Opens font files with FreeType and draws their glyphs on demand into the cells of one cache
// texture. LoadFontFile reads the bytes, opens the face, makes a record with metrics for each
// character, sorts the records and then sizes and lays out the cache. No pixels are drawn at that
// point: records start at -1, -1, and CFontZP::LookUp calls RasteriseGlyph when it meets one. The
// face stays open for this and reads m_fileData, so the bytes must outlive it. All faces share the
// one library handle below.
FT_Library g_fontRasterLibrary = nullptr;

constexpr uint32_t kClearTexel = 0x00FFFFFFu;
// Also keeps the count well inside the 16-bit kerningCount.
constexpr int32_t kMaxPairsPerGlyph = 128;

// 26.6 fixed point rounded up to whole pixels (arithmetic shift, as negative bearings need).
int32_t Pixels(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

// The header stores the face as void* and so needs no FreeType types; this casts it back.
FT_Face Face(void* p) { return static_cast<FT_Face>(p); }

// The font file's bytes from the save area, else from the game's read area.
bool ReadFontFile(const char* name, std::vector<uint8_t>* out) {
    int64_t size = 0;
    uint8_t* bytes = nullptr;
    if (LoadSave_SaveFileExists(name))
        bytes = LoadSave_LoadSaveFile(name, &size);
    else if (LoadSave_BundleFileExists(name))
        bytes = LoadSave_LoadBundleFile(name, &size);
    else
        return false;
    if (!bytes) return false;
    // Copies the bytes so the loader's buffer can be freed here. A negative size counts as empty,
    // as the range would otherwise run backwards.
    out->assign(bytes, bytes + std::max<int64_t>(size, 0));
    MM_FREE(bytes);
    return true;
}

}  // namespace

// Called on each font load and does its work once. After a failure the handle stays null, so the
// next load tries again.
void FontRaster_InitLibrary() {
    if (g_fontRasterLibrary) return;
    if (const FT_Error error = FT_Init_FreeType(&g_fontRasterLibrary)) {
        g_fontRasterLibrary = nullptr;
        MainConsole->Output("Error while initialising FreeType %d\n", error);
    }
}

// Halves the size while the texture's area would hold more than four times the wanted cells. From
// 1024 with line height 20, advance 12 and 96 cells, a cell takes 24 * 16 = 384 texels: 1024 has
// room for 2730, 512 for 682 and 256 for 170, so 256 is chosen. A start that is too small is not
// raised beyond one cell, and the cells are then reused more often.
int32_t FontRaster_TextureSize(int32_t start, int32_t lineHeight, int32_t maxAdvance, int32_t wantedSlots) {
    const int64_t cellArea = int64_t(lineHeight + 4) * int64_t(maxAdvance + 4);
    int64_t size = std::clamp<int64_t>(start, 1, 16384);
    // Skips the loop when the cell area is not positive, which would otherwise divide by zero.
    if (cellArea > 0)
        while (size > 1 && int64_t(wantedSlots) * 4 < size * size / cellArea) size /= 2;
    // One cell and its border always fit, whatever size was asked for.
    const int64_t least = std::max<int64_t>(lineHeight, maxAdvance) + 4;
    return static_cast<int32_t>(std::max(size, least));
}

// A 256 x 256 texture with 12 x 20 cells has 252 / 14 = 18 across and 252 / 22 = 11 down, so 198,
// which is cut to the wanted number. The result is at least 1, because Init takes the front and
// back of the cell list.
int32_t FontRaster_SlotCount(int32_t width, int32_t height, int32_t cellWidth, int32_t cellHeight, int32_t wanted) {
    const int64_t across = std::max(0, (width - 4) / (cellWidth + 2));
    const int64_t down = std::max(0, (height - 4) / (cellHeight + 2));
    return static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(wanted, across * down)));
}

// The face must already have its character size set, since the cell size comes from the scaled
// metrics. The largest advance and the line height serve as the cell for every glyph.
bool GlyphCache::Init(int32_t width, int32_t height, void* ftFace, int32_t wanted) {
    Clear();
    face = ftFace;
    const FT_Size_Metrics& m = Face(face)->size->metrics;
    gapX = gapY = 2;
    cellWidth = std::max(1, Pixels(m.max_advance));
    cellHeight = std::max(1, Pixels(m.height));
    ascender = Pixels(m.ascender);
    textureWidth = width;
    textureHeight = height;
    slotCount = FontRaster_SlotCount(width, height, cellWidth, cellHeight, wanted);
    std::vector<uint32_t> clear(static_cast<size_t>(width) * static_cast<size_t>(height), kClearTexel);
    textureId = GR_Texture_CreateFromData(width, height, reinterpret_cast<const uint8_t*>(clear.data()), clear.size() * 4);
    if (textureId < 0) return false;
    // Sized once and then left alone: the list links, head, tail and the font's m_slots all point
    // into this vector, and a reallocation would leave them dangling.
    slots.resize(static_cast<size_t>(slotCount));
    int32_t x = gapX, y = gapY;
    for (int32_t i = 0; i < slotCount; ++i) {
        GlyphCacheSlot& s = slots[static_cast<size_t>(i)];
        s.x = x;
        s.y = y;
        s.prev = i > 0 ? &slots[static_cast<size_t>(i - 1)] : nullptr;
        s.next = i + 1 < slotCount ? &slots[static_cast<size_t>(i + 1)] : nullptr;
        x += cellWidth + gapX;
        // Starts a new row when the next cell would cross the right edge. In a 256 wide texture,
        // 12 wide cells start at 2, 16 and so on up to 240.
        if (x > width - cellWidth) {
            x = gapX;
            y += cellHeight + gapY;
        }
    }
    head = &slots.front();
    tail = &slots.back();
    return true;
}

// Neither closes the face nor frees the texture; CFontZP does both, so it must still hold the
// texture id itself.
void GlyphCache::Clear() {
    slots.clear();
    head = tail = nullptr;
    slotCount = 0;
    textureId = -1;
}

// Takes the cell at the tail, moves it to the head and draws the glyph there. Look-ups do not
// reorder the list, so cells are reused in the order they were filled, even when the oldest is
// still in use. Returns null, with the glyph left at -1, -1, when there is no cell, face or pixel
// copy to write to.
GlyphCacheSlot* GlyphCache::RasteriseGlyph(FontGlyph* glyph, uint32_t now, bool antialias) {
    CTexture* texture = GR_Texture_GetTexture(textureId);
    if (!tail || !face || !texture || !texture->texels) return nullptr;
    GlyphCacheSlot* slot = tail;
    // With a single cell, head and tail are the same and relinking would point the cell at itself.
    if (slot != head) {
        tail = slot->prev;
        tail->next = nullptr;
        slot->prev = nullptr;
        slot->next = head;
        head->prev = slot;
        head = slot;
    }
    if (slot->glyph) {
        // Quads already batched this frame sample the old pixels: draw them before they change.
        if (slot->frame == now) VertexBuilder_Flush();
        // Marks the previous holder as having no cell, so its next look-up draws it again instead
        // of showing the new glyph's pixels.
        slot->glyph->x = -1;
        slot->glyph->y = -1;
    }
    slot->glyph = glyph;
    glyph->x = static_cast<int16_t>(slot->x);
    glyph->y = static_cast<int16_t>(slot->y);

    // Every write stays inside the cell and the texture's pixel copy.
    const int32_t stride = texture->width;
    const int32_t right = std::min(slot->x + cellWidth, texture->width);
    const int32_t bottom = std::min(slot->y + cellHeight, texture->height);
    // The whole cell is wiped, as a smaller glyph would otherwise leave parts of the old one
    // visible.
    for (int32_t y = slot->y; y < bottom; ++y)
        for (int32_t x = slot->x; x < right; ++x) texture->texels[size_t(y) * size_t(stride) + size_t(x)] = kClearTexel;

    slot->inkTop = 0;
    FT_Face f = Face(face);
    const FT_UInt index = FT_Get_Char_Index(f, glyph->ch);
    // Both FreeType calls return 0 on success. If either fails the cell stays clear, but the glyph
    // still holds it and is not tried again until the cell is taken over.
    if (!FT_Load_Glyph(f, index, FT_LOAD_DEFAULT) &&
        !FT_Render_Glyph(f->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO)) {
        const FT_Bitmap& b = f->glyph->bitmap;
        // Lines all glyphs up on one baseline, ascender rows below the cell's top. With ascender
        // 15 and a glyph rising 11 pixels, its bitmap starts at row 4, and inkTop becomes 4 so
        // that the clear rows can be skipped.
        const int32_t top = slot->y + std::max(0, ascender - Pixels(f->glyph->metrics.horiBearingY));
        slot->inkTop = static_cast<int16_t>(std::clamp<int32_t>(top - slot->y, 0, std::max<int32_t>(0, glyph->h)));
        for (uint32_t r = 0; r < b.rows; ++r) {
            const int32_t y = top + static_cast<int32_t>(r);
            // Pixels beyond the cell are cut off, so a glyph larger than the face's metrics
            // promise cannot spill into its neighbour.
            if (y >= bottom) break;
            // Rows are pitch bytes apart, which can differ from the width because of padding and
            // packed pixels.
            const uint8_t* row = b.buffer + static_cast<ptrdiff_t>(r) * b.pitch;
            for (uint32_t c = 0; c < b.width; ++c) {
                const int32_t x = slot->x + static_cast<int32_t>(c);
                if (x >= right) break;
                uint32_t alpha;
                switch (b.pixel_mode) {
                    // One bit per pixel, highest bit first: column 10 is bit 5 of byte 1.
                    case FT_PIXEL_MODE_MONO: alpha = (row[c >> 3] >> (7 - (c & 7))) & 1 ? 255 : 0; break;
                    case FT_PIXEL_MODE_GRAY2: alpha = ((row[c >> 2] >> (6 - 2 * (c & 3))) & 3) * 63; break;
                    case FT_PIXEL_MODE_GRAY4: alpha = ((row[c >> 1] >> (4 - 4 * (c & 1))) & 15) * 7; break;
                    case FT_PIXEL_MODE_GRAY:
                    case FT_PIXEL_MODE_LCD:
                    case FT_PIXEL_MODE_LCD_V: alpha = row[c]; break;
                    default: continue;
                }
                texture->texels[size_t(y) * size_t(stride) + size_t(x)] = 0x00FFFFFFu | (alpha << 24);
            }
        }
    }
    // Uploads the full cell, not just the bitmap, so the wiped texels reach the device as well.
    GR_D3D_UpdateTextureRect(texture, slot->x, slot->y, cellWidth, cellHeight);
    return slot;
}

CFontZP::CFontZP(const char* file, float size, bool bold, bool italic, int32_t first, int32_t last) {
    Clear();
    m_fontName = file ? file : "";
    m_bold = bold;
    m_italic = italic;
    m_size = size;
    m_charset = 0;
    // A negative first becomes 0 and last is held to 255. The range only steers kerning and the
    // number of cells; characters outside it still get glyph records.
    m_first = first < 0 ? 0u : static_cast<uint32_t>(first);
    m_last = last > 255 ? 255 : last;
    m_antialias = Font_GetAddAntialias() ? 3 : 0;
    LoadFontFile(m_fontName.c_str());
    if (m_texture < 0) CreateAlphaTexture();
}

void CFontZP::CreateAlphaTexture() {
    ReleaseTexture();
    if (m_sprite >= 0 || m_fontName.empty() || m_regionWidth <= 0 || m_regionHeight <= 0) return;
    // The map needs one byte per pixel of the region; a shorter one would be read past its end.
    if (m_alphaMap.size() < size_t(m_regionWidth) * size_t(m_regionHeight)) return;
    m_texture = GR_Texture_CreateAlpha(m_regionWidth, m_regionHeight, m_alphaMap.data());
}

void CFontZP::LoadFontFile(const char* file) {
    FontRaster_InitLibrary();
    std::vector<uint8_t> bytes;
    if (!ReadFontFile(file, &bytes)) {
        MainConsole->Output("FreeType :: unable to find font file %s\n", file);
        return;
    }
    // FT_New_Memory_Face does not copy the data, so the bytes move into the member before the face
    // is opened on them.
    m_fileData = std::move(bytes);
    FT_Face face = nullptr;
    FT_Error error = g_fontRasterLibrary ? FT_New_Memory_Face(g_fontRasterLibrary, m_fileData.data(), static_cast<FT_Long>(m_fileData.size()), 0, &face)
                               : FT_Err_Invalid_Library_Handle;
    if (error) {
        MainConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", error, error, file);
        m_fileData.clear();
        return;
    }
    auto fail = [&]() {
        FT_Done_Face(face);
        m_fileData.clear();
    };
    // The size is in points as 26.6 fixed point at 96 dpi: 12 becomes 768, which is 16 pixels to
    // the em.
    error = FT_Set_Char_Size(face, 0, Font_TruncToInt(static_cast<double>(m_size) * 64.0), 96, 96);
    if (error) {
        MainConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", error, error);
        return fail();
    }
    error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (error) {
        MainConsole->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", error, error);
        return fail();
    }
    std::vector<uint32_t> codes;
    FT_UInt index = 0;
    // FreeType sets index to 0 at the end of the character map. Characters from 65536 up are left
    // out because a record stores 16 bits.
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index))
        if (c < 65536) codes.push_back(static_cast<uint32_t>(c));

    // Glyph 0 is the blank at the texture's transparent corner: never rendered.
    FontGlyph blank{};
    blank.ch = 32;
    // Its x and y stay 0, not -1, so LookUp never asks for a cell for it.
    if (!FT_Load_Char(face, 32, FT_LOAD_DEFAULT)) blank.shift = static_cast<int16_t>(Pixels(face->glyph->advance.x));
    AddGlyph(blank);
    const FT_Pos ascender = face->size->metrics.ascender;
    const bool kerning = FT_HAS_KERNING(face);
    for (size_t i = 0; i < codes.size(); ++i) {
        const FT_UInt glyphIndex = FT_Get_Char_Index(face, codes[i]);
        FontGlyph g{};
        g.ch = static_cast<uint16_t>(codes[i]);
        g.x = g.y = -1;
        std::vector<FontKerning> pairs;
        // Uses the same load flags as RasteriseGlyph, so hinting gives the same size here as when
        // the pixels are drawn. If loading fails the record stays, with zero metrics.
        if (!FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT)) {
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            g.w = static_cast<int16_t>(Pixels(m.width));
            // The height runs from the ascender line down to the glyph's lowest row, clear rows
            // included. Ascender 15, height 11 and bearing 8 give 18. The sum is made in 26.6
            // units and rounded once.
            g.h = static_cast<int16_t>(Pixels(ascender + m.height - m.horiBearingY));
            g.shift = static_cast<int16_t>(Pixels(m.horiAdvance));
            g.offset = static_cast<int16_t>(Pixels(m.horiBearingX));
            if (codes[i] == 33)
                DebugConsole->Output("Font character (%04x) glyph=%d width=%d, shift=%d, offset=%d\n", codes[i],
                                     glyphIndex, g.w, g.shift, g.offset);
        }
        // Pairs with every earlier character would be quadratic in the face's character count
        // (thousands for a full face): only pairs inside the font's own range are collected.
        const bool inRange = codes[i] >= m_first && static_cast<int64_t>(codes[i]) <= m_last;
        for (size_t j = 0; kerning && inRange && j < i && pairs.size() < kMaxPairsPerGlyph; ++j) {
            if (static_cast<int64_t>(codes[j]) < m_first) continue;
            FT_Vector amount{};
            if (FT_Get_Kerning(face, FT_Get_Char_Index(face, codes[j]), glyphIndex, FT_KERNING_DEFAULT, &amount)) continue;
            // The pair is stored with the right-hand glyph, and other names the character before
            // it.
            if (amount.x) pairs.push_back({static_cast<int16_t>(codes[j]), static_cast<int16_t>(Pixels(amount.x))});
        }
        g.kerningCount = static_cast<int16_t>(pairs.size());
        AddGlyph(g, std::move(pairs));
    }
    // Sorted by character, the kerning lists following their glyphs.
    std::vector<size_t> order(m_glyphs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return m_glyphs[a]->ch < m_glyphs[b]->ch; });
    std::vector<FontGlyph*> glyphs;
    std::vector<std::vector<FontKerning>> kerns;
    for (size_t i : order) {
        glyphs.push_back(m_glyphs[i]);
        kerns.push_back(std::move(m_kerning[i]));
    }
    m_glyphs = std::move(glyphs);
    m_kerning = std::move(kerns);
    // Replaces the tallest glyph height gathered by AddGlyph with the face's own line spacing.
    m_lineHeight = Pixels(face->size->metrics.height);

    const int32_t glyphCount = static_cast<int32_t>(m_glyphs.size());
    // Characters 32 to 127 ask for 96 cells. When last is not above first, one cell per glyph is
    // asked for. More cells than glyphs would never be used.
    int32_t wanted = m_last - static_cast<int32_t>(m_first) < 1 ? glyphCount + 1 : m_last - static_cast<int32_t>(m_first) + 1;
    wanted = std::min(wanted, glyphCount);
    const int32_t side = FontRaster_TextureSize(Font_GetDynamicTextureSize(), m_lineHeight,
                                                Pixels(face->size->metrics.max_advance), wanted);
    if (!m_cache.Init(side, side, face, wanted)) {
        m_glyphs.clear();
        m_glyphStore.clear();
        m_kerning.clear();
        m_lineHeight = 0;
        return fail();
    }
    // Filled only after sorting, because both vectors are indexed like m_glyphs. A non-empty
    // m_slots is also what tells LookUp that the font is rasterised.
    m_slots.assign(m_glyphs.size(), nullptr);
    m_inkTop.assign(m_glyphs.size(), 0);
    m_texture = m_cache.textureId;
    m_texelInset = 0.0f;
}

// Accepts null, which CFontZP::Clear passes for fonts that never opened a face. The shared library
// stays open.
void FontRaster_CloseFace(void* face) {
    if (face) FT_Done_Face(Face(face));
}
