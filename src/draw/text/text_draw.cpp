// text_draw.cpp - one line of glyphs: quads straight into the vertex batcher (so consecutive glyphs
// of one texture join one batch), corner-colour quads through the general quad drawers, and sprite
// fonts through their sprite's frames.
#include <algorithm>
#include <cmath>

#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "draw/text/font.h"
#include "gfx/state/draw_state.h"
#include "gfx/batch/quads.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "gfx/batch/vertex_builder.h"

namespace {

// Draws one line of glyphs, given as code points ending at 0, by moving a pen from glyph to glyph.
// Each of the four draw methods first shifts the pen by the ascender offset, then advances it by
// each glyph's shift; a code without a glyph is skipped with no advance. Sprite fonts draw frames
// of their sprite. For texture fonts, the single-colour methods prepare one GlyphPaint and send
// quads through GlyphQuad, while the four-colour methods get corner colours per glyph from
// SpreadColours and call the general drawers.
constexpr float kDegreesToRadians = 0.017453292f;
// The code of a space. Sprite fonts draw no frame for it but still move the pen.
constexpr uint32_t kBlank = 32;

// A null texture means there is nothing to draw from. The reciprocals turn texels into texture
// coordinates: in a texture 256 wide, texel 64 becomes 0.25.
struct GlyphTexture {
    CTexture* texture = nullptr;
    const CTPageEntry* entry = nullptr;
    float rcpW = 0, rcpH = 0;
};

// The texture glyphs are drawn from: the page entry's, else the font's own.
GlyphTexture FindTexture(const CFontZP& font) {
    GlyphTexture t;
    // The entry stays set even when the texture lookup fails, so callers test the texture and not
    // the entry.
    t.entry = font.PageEntry();
    const int32_t id = t.entry ? t.entry->texture : font.Texture();
    const GRTextureEntry* e = GR_Texture_GetEntry(id);
    if (!e || !e->texture) return t;
    t.texture = e->texture;
    t.rcpW = e->rcpWidth;
    t.rcpH = e->rcpHeight;
    return t;
}

// What the glyph quads of one draw share: the texture, and the colour word of each corner with the
// alpha byte (and the corner numbers when corner ids are on).
struct GlyphPaint {
    GlyphTexture tex;
    uint32_t word[4] = {};
};

GlyphPaint PaintFor(const CFontZP& font, uint32_t colour, float alpha) {
    GlyphPaint paint;
    paint.tex = FindTexture(font);
    const uint32_t* corners = GR_QuadCornerColours(colour, alpha);
    // Copied once, so the words serve the whole line whatever happens to the returned array.
    std::copy(corners, corners + 4, paint.word);
    return paint;
}

// Corner colours: colour 1 towards 2 along the top, 4 towards 3 along the bottom.
void SpreadColours(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float from, float to, float lineWidth,
                   uint32_t out[4]) {
    const float a = lineWidth != 0.0f ? from / lineWidth : 0.0f;
    const float b = lineWidth != 0.0f ? to / lineWidth : 0.0f;
    out[0] = Colour_Merge(c1, c2, a);
    out[1] = Colour_Merge(c1, c2, b);
    out[2] = Colour_Merge(c4, c3, b);
    out[3] = Colour_Merge(c4, c3, a);
}

}  // namespace

// One glyph quad into the batch; corners TL, TR, BR, BL as x, y pairs. False when the batcher
// has no room.
bool CFontZP::GlyphQuad(const FontGlyph* g, int16_t inkTop, CTexture* texture, const CTPageEntry* entry, float rcpW, float rcpH,
                        const float corners[8], const uint32_t colours[4]) {
    // 24 is the byte size of one vertex and 6 the vertices of two triangles; both must match what
    // the loop below writes.
    auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, texture, 24, 6));
    if (!v) return false;
    float u0, v0, u1, v1;
    if (entry) {
        const float t = m_texelInset;
        // The box is widened by one texel on each side: a glyph at x 10 with w 8 covers texels 9
        // to 19, before the inset. inkTop moves the top edge alone, which leaves out the clear
        // rows. The entry's source position places the font inside a larger texture; the font's
        // own texture needs no such offset.
        u0 = (static_cast<float>(entry->sourceX + g->x - 1) - t) * rcpW;
        u1 = (static_cast<float>(entry->sourceX + g->x + g->w + 1) + t) * rcpW;
        v0 = (static_cast<float>(entry->sourceY + g->y + inkTop - 1) - t) * rcpH;
        v1 = (static_cast<float>(entry->sourceY + g->y + g->h + 1) + t) * rcpH;
    } else {
        u0 = static_cast<float>(g->x - 1) * rcpW;
        u1 = static_cast<float>(g->x + g->w + 1) * rcpW;
        v0 = static_cast<float>(g->y + inkTop - 1) * rcpH;
        v1 = static_cast<float>(g->y + g->h + 1) * rcpH;
    }
    const uint32_t* c = colours;
    const float z = GR_GetDepth();
    const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    // The two triangles share the diagonal from top left (0) to bottom right (2).
    const int order[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        const int k = order[i];
        v[i] = Vertex24{uv[k][0], uv[k][1], c[k], corners[2 * k], corners[2 * k + 1], z};
    }
    return true;
}

// Scales by the font's own m_xscale and m_yscale, while DrawTransformed uses the scales passed in.
void CFontZP::Draw(float x, float y, const uint32_t* codes, uint32_t colour, float alpha) {
    const float fx = m_xscale, fy = m_yscale;
    y -= static_cast<float>(m_ascenderOffset) * fy;
    if (m_sprite >= 0) {
        const CSprite* s = Sprite_Get(m_sprite);
        if (!s) return;
        for (; *codes; ++codes) {
            const FontGlyph* g = GetGlyph(*codes);
            if (!g) continue;
            // In a sprite font g->w holds the frame number, not a width.
            if (g->ch != kBlank) s->Draw(g->w, x + static_cast<float>(g->offset) * fx, y, fx, fy, 0.0f, colour, alpha);
            x += static_cast<float>(g->shift) * fx;
        }
        return;
    }
    const GlyphPaint paint = PaintFor(*this, colour, alpha);
    if (!paint.tex.texture) return;
    const GlyphTexture& tex = paint.tex;
    const uint32_t* word = paint.word;
    const float t = m_texelInset;
    for (; *codes; ++codes) {
        int16_t ink = 0;
        // Besides the glyph, LookUp gives the clear rows above its ink, which shorten the quad.
        const FontGlyph* g = LookUp(*codes, &ink);
        if (!g) continue;
        // A glyph without area gets no quad but still moves the pen.
        if (g->w > 0 && g->h > 0) {
            // The w + 2 matches the bordered texels GlyphQuad takes. At x 100 with offset 2, w 8,
            // scale 1 and inset 0, the quad runs from 101 to 111: ten pixels for ten texels.
            const float left = x + static_cast<float>(g->offset) * fx - 1.0f - t;
            const float right = x + static_cast<float>(g->offset) * fx - 1.0f + static_cast<float>(g->w + 2) * fx + t;
            // The ink rows move the top here and in GlyphQuad alike, so the glyph is not
            // stretched: h 12 with ink 3 gives 11 texels over 11 pixels at scale 1.
            const float top = y - 1.0f - t + static_cast<float>(ink) * fy;
            const float bottom = y - 1.0f + static_cast<float>(g->h + 2) * fy + t;
            const float corners[8] = {left, top, right, top, right, bottom, left, bottom};
            // When the batcher has no room, the rest of the line is dropped.
            if (!GlyphQuad(g, ink, tex.texture, tex.entry, tex.rcpW, tex.rcpH, corners, word)) return;
        }
        x += static_cast<float>(g->shift) * fx;
    }
}

void CFontZP::DrawTransformed(float x, float y, const uint32_t* codes, float sx, float sy, float angle, uint32_t colour,
                              float alpha) {
    const float r = angle * kDegreesToRadians;
    const float s = std::sin(r), c = std::cos(r);
    // Screen y grows downward, so the text runs along (c, -s) and its down direction is (s, c).
    // The shift goes against down: at 90 degrees and sy 1, an offset of 4 moves x by -4 and y by
    // almost nothing.
    x -= s * sy * static_cast<float>(m_ascenderOffset);
    y -= c * sy * static_cast<float>(m_ascenderOffset);
    // Tests the angle as given, so 360 takes the rotated path, and so does NaN.
    const bool rotated = !(std::fabs(angle) < 0.001f);
    if (m_sprite >= 0) {
        const CSprite* spr = Sprite_Get(m_sprite);
        if (!spr) return;
        for (; *codes; ++codes) {
            const FontGlyph* g = GetGlyph(*codes);
            if (!g) continue;
            const float off = static_cast<float>(g->offset), shift = static_cast<float>(g->shift);
            if (g->ch != kBlank) {
                if (rotated)
                    spr->Draw(g->w, x + off * c * sx, y - off * s * sx, sx, sy, angle, colour, alpha);
                else
                    spr->Draw(g->w, x + off * sx, y, sx, sy, angle, colour, alpha);
            }
            // The pen follows the turned line: at 90 degrees and sx 1, a shift of 10 moves it up
            // by 10.
            if (rotated) {
                x += shift * c * sx;
                y -= shift * s * sx;
            } else {
                x += shift * sx;
            }
        }
        return;
    }
    const GlyphPaint paint = PaintFor(*this, colour, alpha);
    if (!paint.tex.texture) return;
    const GlyphTexture& tex = paint.tex;
    const uint32_t* word = paint.word;
    const float t = m_texelInset;
    for (; *codes; ++codes) {
        int16_t ink = 0;
        const FontGlyph* g = LookUp(*codes, &ink);
        if (!g) continue;
        const float off = static_cast<float>(g->offset), shift = static_cast<float>(g->shift);
        const float w = static_cast<float>(g->w + 2), h = static_cast<float>(g->h + 2);
        const bool visible = g->w > 0 && g->h > 0;
        if (!rotated) {
            // Offset and border scale together here: offset 3 at sx 2 starts the quad at x + 4,
            // less the inset.
            const float left = x + (off - 1.0f) * sx - t;
            const float right = x + (off - 1.0f) * sx + w * sx + t;
            const float top = y - sy - t + static_cast<float>(ink) * sy;
            const float bottom = y - sy + h * sy + t;
            const float corners[8] = {left, top, right, top, right, bottom, left, bottom};
            // Testing visible first keeps an empty glyph from taking room in the batcher; it goes
            // straight to the advance.
            if (visible && !GlyphQuad(g, ink, tex.texture, tex.entry, tex.rcpW, tex.rcpH, corners, word)) return;
            x += shift * sx;
            continue;
        }
        // The clear rows above the ink are skipped along the line's down direction.
        const float skip = static_cast<float>(ink) * sy;
        const float ax = x + off * c * sx - 1.0f + skip * s, ay = y - off * s * sx - 1.0f + skip * c;
        // (rx, ry) is the vector along the top edge and (dx, dy) the one down the left edge; the
        // corners are sums of them. At 90 degrees with scale 1, w 10, h 14 and no ink rows they
        // are about (0, -10) and (14, 0), so the text climbs the screen with its underside to the
        // right.
        const float rx = w * sx * c, ry = -w * sx * s;
        // The height loses the rows the skip has already passed, which keeps the bottom edge in
        // place.
        const float dx = (h - static_cast<float>(ink)) * sy * s, dy = (h - static_cast<float>(ink)) * sy * c;
        const float corners[8] = {ax - t,           ay - t,           ax + rx - t,      ay + ry - t,
                                  ax + rx + dx + t, ay + ry + dy + t, ax + dx + t,      ay + dy + t};
        if (visible && !GlyphQuad(g, ink, tex.texture, tex.entry, tex.rcpW, tex.rcpH, corners, word)) return;
        x += shift * c * sx;
        y -= shift * s * sx;
    }
}

void CFontZP::DrawColour(float x, float y, const uint32_t* codes, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha) {
    const float fx = m_xscale, fy = m_yscale;
    y -= static_cast<float>(m_ascenderOffset) * fy;
    // Measured before the loop moves codes, because the gradient spans the whole line.
    const float lineWidth = static_cast<float>(GetTextWidth(codes));
    float u = 0.0f;
    const CSprite* spr = m_sprite >= 0 ? Sprite_Get(m_sprite) : nullptr;
    // Without this test a sprite font whose sprite is gone would fall into the texture branch
    // below.
    if (m_sprite >= 0 && !spr) return;
    CTPageEntry* entry = spr ? nullptr : PageEntry();
    for (; *codes; ++codes) {
        const FontGlyph* g = GetGlyph(*codes);
        if (!g) continue;
        const float advance = static_cast<float>(g->shift) * fx;
        uint32_t k[4];
        SpreadColours(c1, c2, c3, c4, u, u + advance, lineWidth, k);
        if (spr) {
            // The source area is the whole frame, from 0, 0 to the sprite's width and height.
            if (g->ch != kBlank)
                spr->DrawGeneral(g->w, 0, 0, static_cast<float>(spr->Width()), static_cast<float>(spr->Height()),
                                 x + static_cast<float>(g->offset) * fx, y, fx, fy, 0.0f, k[0], k[1], k[2], k[3], alpha);
        } else {
            const float px = x + static_cast<float>(g->offset) - 1.0f, py = y - 1.0f;
            // The same one-texel border as in GlyphQuad, given as position and size: x 10 and w 8
            // become left 9 and w 10. The full height is drawn, with no ink rows skipped.
            const float left = static_cast<float>(g->x - 1), top = static_cast<float>(g->y - 1);
            const float w = static_cast<float>(g->w + 2), h = static_cast<float>(g->h + 2);
            if (entry)
                GR_TPageEntry_DrawGeneral(entry, left, top, w, h, px, py, fx, fy, 0.0f, k[0], k[1], k[2], k[3], alpha);
            else
                GR_Texture_DrawGeneral(m_texture, left, top, w, h, px, py, 1.0f, 1.0f, 0.0f, k[0], k[1], k[2], k[3],
                                       alpha);
        }
        // Pen and gradient take the same step, so a glyph's left colours equal the right colours
        // of the glyph before it.
        x += advance;
        u += advance;
    }
}

void CFontZP::DrawTransformedColour(float x, float y, const uint32_t* codes, float sx, float sy, float angle,
                                    uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    const float r = angle * kDegreesToRadians;
    const float s = std::sin(r), c = std::cos(r);
    x -= s * sy * static_cast<float>(m_ascenderOffset);
    y -= c * sy * static_cast<float>(m_ascenderOffset);
    const float lineWidth = static_cast<float>(GetTextWidth(codes));
    int32_t u = 0;
    const CSprite* spr = m_sprite >= 0 ? Sprite_Get(m_sprite) : nullptr;
    if (m_sprite >= 0 && !spr) return;
    CTPageEntry* entry = spr ? nullptr : PageEntry();
    for (; *codes; ++codes) {
        const FontGlyph* g = GetGlyph(*codes);
        if (!g) continue;
        const float shift = static_cast<float>(g->shift), off = static_cast<float>(g->offset);
        // The gradient's step leaves out sx and the angle, as lineWidth does, so stretching or
        // turning the text keeps its colours.
        const float advance = shift * m_xscale;
        uint32_t k[4];
        SpreadColours(c1, c2, c3, c4, static_cast<float>(u), static_cast<float>(u) + advance, lineWidth, k);
        if (spr) {
            if (g->ch != kBlank) {
                spr->DrawGeneral(g->w, 0, 0, static_cast<float>(spr->Width()), static_cast<float>(spr->Height()),
                                 x + off * c * sx, y - off * s * sx, sx, sy, angle, k[0], k[1], k[2], k[3], alpha);
                u = static_cast<int32_t>(static_cast<float>(u) + advance);
            }
        } else {
            // Steps off - 1 along the turned line. The drawers below are passed the angle in
            // radians (r), the sprite's drawer above in degrees.
            const float px = x + (off - 1.0f) * c * sx, py = y - (off - 1.0f) * s * sx;
            const float left = static_cast<float>(g->x - 1), top = static_cast<float>(g->y - 1);
            const float w = static_cast<float>(g->w + 2), h = static_cast<float>(g->h + 2);
            if (entry)
                GR_TPageEntry_DrawGeneral(entry, left, top, w, h, px, py, sx, sy, r, k[0], k[1], k[2], k[3], alpha);
            else
                GR_Texture_DrawGeneral(m_texture, left, top, w, h, px, py, sx, sy, r, k[0], k[1], k[2], k[3], alpha);
            u = static_cast<int32_t>(static_cast<float>(u) + advance);
        }
        // No separate unrotated case is needed: at angle 0, s is 0 and c is 1, so x alone moves.
        x += shift * c * sx;
        y -= shift * s * sx;
    }
}
