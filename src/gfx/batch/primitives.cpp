// primitives.cpp - the immediate 2D primitives and the target clears.
#include "gfx/batch/primitives.h"

#include <algorithm>
#include <cmath>

#include "gfx/state/draw_state.h"
#include "gfx/texture/texture.h"
#include "gfx/batch/vertex_builder.h"

namespace {

// Turns each 2D shape into vertices written straight into memory from VertexBuilder_AllocVerts,
// all under the white texture. The public functions pick the colour words, either the current
// colour or a given colour with the draw alpha, and most pass them to a shared helper or core that
// does the geometry. The helpers then allocate, give up if they get null, and fill every vertex
// through Put, which adds the current depth. Composite shapes such as the button and health bar
// call the simpler shapes in painting order, and the clears flush the batch first.
constexpr float OX = GR_PRIM_OFFSET_X;
constexpr float OY = GR_PRIM_OFFSET_Y;
// Lines and points light the pixels whose centres they pass, so their vertices sit half a pixel
// before the offset corner: a point at (x, y) lights pixel (x, y), and an outline runs over the
// edge pixels of its filled form, corners included. Filled shapes keep the plain offset: their
// edges lie on pixel borders.
constexpr float LX = OX - 0.5f;
// With the offsets at 1 both come to 0.5, so a point at (3, 4) is placed at (3.5, 4.5).
constexpr float LY = OY - 0.5f;

// The result can be null, so callers test it before writing. The stride given here must match the
// vertex type, as must the one in Alloc24.
Vertex16* Alloc16(int32_t kind, int32_t count) {
    return static_cast<Vertex16*>(VertexBuilder_AllocVerts(kind, GR_GetWhiteTexture(), 16, count));
}
Vertex24* Alloc24(int32_t kind, int32_t count) {
    return static_cast<Vertex24*>(VertexBuilder_AllocVerts(kind, GR_GetWhiteTexture(), 24, count));
}

inline void Put(Vertex16* v, float x, float y, uint32_t colour) { *v = {x, y, GR_GetDepth(), colour}; }
// Untextured 24-byte vertices: the coordinates mean nothing under the white texture.
inline void Put(Vertex24* v, float x, float y, uint32_t colour) { *v = {0.0f, 0.0f, colour, x, y, GR_GetDepth()}; }

// The length of a segment: the square root in double precision, kept as a float.
float SegmentLength(float dx, float dy) {
    // The squares and their sum are float expressions; only the root is taken in double.
    return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

bool IsWhole(float f) { return std::floor(f) == f; }

void PointWord(float x, float y, uint32_t word) {
    if (Vertex16* v = Alloc16(PRIM_POINTLIST, 1)) Put(v, x + LX, y + LY, word);
}

void LineWords(float x1, float y1, float x2, float y2, uint32_t word1, uint32_t word2) {
    Vertex16* v = Alloc16(PRIM_LINELIST, 2);
    if (!v) return;
    Put(&v[0], x1 + LX, y1 + LY, word1);
    Put(&v[1], x2 + LX, y2 + LY, word2);
}

// Builds a quad around the segment by stepping half the width to either side along its
// perpendicular. For (0, 0)-(10, 0) at width 4, px is 0 and py is 2, giving corners (1, 3), (11,
// 3), (11, -1) and (1, -1). The ends are cut square at the end points.
void WideLineWords(float x1, float y1, float x2, float y2, float width, uint32_t word1, uint32_t word2) {
    float len = SegmentLength(x2 - x1, y2 - y1);
    // A segment without length has no perpendicular, and the divisions below would be by zero.
    if (len == 0.0f) return;
    float X1 = x1 + OX, Y1 = y1 + OY, X2 = x2 + OX, Y2 = y2 + OY;
    float h = width * 0.5f;
    float px = (Y2 - Y1) * h / len;
    float py = (X2 - X1) * h / len;
    Vertex16* v = Alloc16(PRIM_TRIANGLEFAN, 4);
    if (!v) return;
    // The corners go round the quad in order, as a fan needs; each end keeps its own colour on
    // both sides.
    Put(&v[0], X1 - px, Y1 + py, word1);
    Put(&v[1], X2 - px, Y2 + py, word2);
    Put(&v[2], X2 + px, Y2 - py, word2);
    Put(&v[3], X1 + px, Y1 - py, word1);
}

// Points on an outline's corners: a strip does not light the pixel where it turns on every rasteriser.
void CornerPoints(const float (*corners)[2], const uint32_t* words, int32_t count) {
    // The corners must arrive with the line offset already added, since nothing is added here.
    // Losing this allocation costs only the points, not the strip drawn before.
    if (Vertex24* p = Alloc24(PRIM_POINTLIST, count)) {
        for (int32_t i = 0; i < count; ++i) Put(&p[i], corners[i][0], corners[i][1], words[i]);
    }
}

void TriangleWords(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t w1, uint32_t w2, uint32_t w3,
                   bool outline) {
    // An outline needs a fourth vertex that repeats the first to close the strip; the filled form
    // is one plain triangle.
    Vertex24* v = Alloc24(outline ? PRIM_LINESTRIP : PRIM_TRIANGLELIST, outline ? 4 : 3);
    if (!v) return;
    const float ox = outline ? LX : OX, oy = outline ? LY : OY;
    Put(&v[0], x1 + ox, y1 + oy, w1);
    Put(&v[1], x2 + ox, y2 + oy, w2);
    Put(&v[2], x3 + ox, y3 + oy, w3);
    if (!outline) return;
    Put(&v[3], x1 + ox, y1 + oy, w1);
    const float corners[3][2] = {{x1 + ox, y1 + oy}, {x2 + ox, y2 + oy}, {x3 + ox, y3 + oy}};
    const uint32_t words[3] = {w1, w2, w3};
    CornerPoints(corners, words, 3);
}

}  // namespace

void GR_Draw_Point(float x, float y) { PointWord(x, y, GR_GetColour()); }
void GR_Draw_PointColour(float x, float y, uint32_t colour) { PointWord(x, y, GR_ColourWithDrawAlpha(colour)); }

void GR_Draw_LineStrip(const float* xy, int32_t count) {
    // Fewer than two points make no segment. The array must hold 2 * count floats.
    if (count < 2) return;
    Vertex16* v = Alloc16(PRIM_LINESTRIP, count);
    if (!v) return;
    const uint32_t c = GR_GetColour();
    for (int32_t i = 0; i < count; ++i) Put(&v[i], xy[2 * i] + OX, xy[2 * i + 1] + OY, c);
}

void GR_Draw_Line(float x1, float y1, float x2, float y2) {
    LineWords(x1, y1, x2, y2, GR_GetColour(), GR_GetColour());
}
void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2) {
    LineWords(x1, y1, x2, y2, GR_ColourWithDrawAlpha(colour1), GR_ColourWithDrawAlpha(colour2));
}

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
    WideLineWords(x1, y1, x2, y2, width, GR_GetColour(), GR_GetColour());
}
void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2) {
    WideLineWords(x1, y1, x2, y2, width, GR_ColourWithDrawAlpha(colour1), GR_ColourWithDrawAlpha(colour2));
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
    // Sorting first lets the caller give any two opposite corners.
    float L = std::min(x1, x2), R = std::max(x1, x2), T = std::min(y1, y2), B = std::max(y1, y2);
    uint32_t c = GR_GetColour();
    if (outline) {
        const float corners[5][2] = {{L + LX, T + LY}, {R + LX, T + LY}, {R + LX, B + LY}, {L + LX, B + LY}, {L + LX, T + LY}};
        // The fifth point repeats the first and closes the loop. The corner points follow even if
        // this allocation fails.
        if (Vertex24* v = Alloc24(PRIM_LINESTRIP, 5)) {
            for (int i = 0; i < 5; ++i) Put(&v[i], corners[i][0], corners[i][1], c);
        }
        const uint32_t words[4] = {c, c, c, c};
        CornerPoints(corners, words, 4);
        return;
    }
    // The left and top edges take no offset, the right and bottom edges do: (0,0)-(10,10) fills 11 x 11.
    Vertex24* v = Alloc24(PRIM_TRIANGLELIST, 6);
    if (!v) return;
    // Two triangles share the diagonal from top left to bottom right, so those two corners are
    // written twice.
    Put(&v[0], L, T, c);
    Put(&v[1], R + OX, T, c);
    Put(&v[2], R + OX, B + OY, c);
    Put(&v[3], R + OX, B + OY, c);
    Put(&v[4], L, B + OY, c);
    Put(&v[5], L, T, c);
}

void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                             uint32_t colour3, uint32_t colour4, bool outline) {
    if (outline) {
        // Through the centres of the edge pixels the filled form covers (x1..x2, y1..y2).
        const float L = std::min(x1, x2) + LX, R = std::max(x1, x2) + LX;
        const float T = std::min(y1, y2) + LY, B = std::max(y1, y2) + LY;
        const float corners[4][2] = {{L, T}, {R, T}, {R, B}, {L, B}};
        // Colours belong to the sorted corners, clockwise from top left, so swapping the corner
        // arguments does not mirror them.
        const uint32_t words[4] = {GR_ColourWithDrawAlpha(colour1), GR_ColourWithDrawAlpha(colour2),
                                   GR_ColourWithDrawAlpha(colour3), GR_ColourWithDrawAlpha(colour4)};
        if (Vertex24* v = Alloc24(PRIM_LINESTRIP, 5)) {
            // The modulo brings the fifth vertex back to corner 0, in both position and colour.
            for (int i = 0; i < 5; ++i) Put(&v[i], corners[i % 4][0], corners[i % 4][1], words[i % 4]);
        }
        CornerPoints(corners, words, 4);
        return;
    }
    float X2 = x2 + OX, Y2 = y2 + OY;
    float L = std::min(x1, X2), R = std::max(x1, X2), T = std::min(y1, Y2), B = std::max(y1, Y2);
    // A right or bottom edge on a whole coordinate is pushed slightly past it: for x from 0 to 10,
    // R is 11 and becomes 11.01. Fractional edges stay as they are.
    if (IsWhole(R)) R += 0.01f;
    if (IsWhole(B)) B += 0.01f;
    Vertex24* v = Alloc24(PRIM_TRIANGLEFAN, 5);
    if (!v) return;
    uint32_t w1 = GR_ColourWithDrawAlpha(colour1);
    Put(&v[0], L, T, w1);
    Put(&v[1], R, T, GR_ColourWithDrawAlpha(colour2));
    Put(&v[2], R, B, GR_ColourWithDrawAlpha(colour3));
    Put(&v[3], L, B, GR_ColourWithDrawAlpha(colour4));
    // The fan already covers the rectangle with its first four vertices; this repeat of the first
    // adds only a triangle of no area.
    Put(&v[4], L, T, w1);
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
    uint32_t c = GR_GetColour();
    TriangleWords(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                            uint32_t colour2, uint32_t colour3, bool outline) {
    TriangleWords(x1, y1, x2, y2, x3, y3, GR_ColourWithDrawAlpha(colour1), GR_ColourWithDrawAlpha(colour2),
                  GR_ColourWithDrawAlpha(colour3), outline);
}

// Fits the ellipse into the box and walks the shared cosine and sine tables for the rim. The box
// (0, 0)-(10, 6) gives centre (6, 4) and radii 5 and 3 once the offset is in. The absolute values
// allow the corners in either order. An outline uses only edgeWord.
void GR_Draw_EllipseCore(float x1, float y1, float x2, float y2, uint32_t centreWord, uint32_t edgeWord, bool outline) {
    float X1 = x1 + OX, X2 = x2 + OX, Y1 = y1 + OY, Y2 = y2 + OY;
    float cx = (X1 + X2) * 0.5f, cy = (Y1 + Y2) * 0.5f;
    float rx = std::fabs(X1 - X2) * 0.5f, ry = std::fabs(Y1 - Y2) * 0.5f;
    // Both branches read the tables up to index n inclusive, so they need n + 1 entries, and the
    // rim closes only if the last entry repeats the first.
    const int32_t n = GR_GetCirclePrecision();
    const float* cosT = GR_CircleCos();
    const float* sinT = GR_CircleSin();
    if (outline) {
        Vertex16* v = Alloc16(PRIM_LINESTRIP, n + 1);
        if (!v) return;
        // The centre already holds the filled offset, so just the difference to the line offset,
        // -0.5, is added.
        for (int32_t i = 0; i <= n; ++i) Put(&v[i], cx + cosT[i] * rx + (LX - OX), cy + sinT[i] * ry + (LY - OY), edgeWord);
        return;
    }
    Vertex16* v = Alloc16(PRIM_TRIANGLELIST, 3 * n);
    if (!v) return;
    // Each step is a separate triangle from the centre to two neighbouring rim points, which is
    // why 3 * n vertices are allocated.
    for (int32_t i = 0; i < n; ++i) {
        Put(&v[3 * i], cx, cy, centreWord);
        Put(&v[3 * i + 1], cx + cosT[i] * rx, cy + sinT[i] * ry, edgeWord);
        Put(&v[3 * i + 2], cx + cosT[i + 1] * rx, cy + sinT[i + 1] * ry, edgeWord);
    }
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
    GR_Draw_EllipseCore(x1, y1, x2, y2, GR_GetColour(), GR_GetColour(), outline);
}
void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
    GR_Draw_EllipseCore(x1, y1, x2, y2, GR_ColourWithDrawAlpha(centre), GR_ColourWithDrawAlpha(edge), outline);
}
void GR_Draw_Circle(float x, float y, float r, bool outline) {
    // The circle is the ellipse in a box of side 2r: x = 10 and r = 4 give 6 to 14.
    GR_Draw_EllipseCore(x - r, y - r, x + r, y + r, GR_GetColour(), GR_GetColour(), outline);
}
void GR_Draw_CircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline) {
    GR_Draw_EllipseCore(x - r, y - r, x + r, y + r, GR_ColourWithDrawAlpha(centre), GR_ColourWithDrawAlpha(edge),
                        outline);
}

// Here rx and ry are the full width and height of the corner ellipses, halved where the arcs are
// placed. The sides of the box may come in either order.
void GR_Draw_RoundRectCore(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centreWord,
                           uint32_t edgeWord, bool outline) {
    float X1 = x1 + OX, X2 = x2 + OX, Y1 = y1 + OY, Y2 = y2 + OY;
    float W = std::fabs(X2 - X1), H = std::fabs(Y2 - Y1);
    // Capping at the box size keeps hx and hy from going negative, so opposite arcs can meet but
    // not cross.
    float RX = std::min(W, rx), RY = std::min(H, ry);
    float cx = (X1 + X2) * 0.5f, cy = (Y1 + Y2) * 0.5f;
    // This is the distance from the middle to an arc centre. With W = 20 and RX = 8 it is 10 - 4 =
    // 6, and the arc radius of 4 reaches the edge at 10.
    float hx = W * 0.5f - RX * 0.5f, hy = H * 0.5f - RY * 0.5f;
    const int32_t n = GR_GetCirclePrecision();
    const float* cosT = GR_CircleCos();
    const float* sinT = GR_CircleSin();
    // One centre, n + 4 arc points and one closing point. The arc bounds telescope to n steps,
    // plus one shared index per arc, so the total holds even when n is not a multiple of 4: n = 24
    // gives 30.
    const int32_t total = n + 6;
    Vertex24* v = Alloc24(outline ? PRIM_LINESTRIP : PRIM_TRIANGLEFAN, total);
    if (!v) return;
    int32_t k = 0;
    Put(&v[k++], cx, cy, centreWord);
    // Four quarter arcs; each shares its end index with the next, which draws the straight edges.
    const float centres[4][2] = {{cx + hx, cy + hy}, {cx - hx, cy + hy}, {cx - hx, cy - hy}, {cx + hx, cy - hy}};
    for (int32_t arc = 0; arc < 4; ++arc) {
        for (int32_t i = arc * n / 4; i <= (arc + 1) * n / 4; ++i) {
            Put(&v[k++], centres[arc][0] + cosT[i] * RX * 0.5f, centres[arc][1] + sinT[i] * RY * 0.5f, edgeWord);
        }
    }
    // Repeating the first rim point, which sits after the centre, closes the rim.
    v[k++] = v[1];
    if (outline) {
        // A strip must not start at the centre, so that slot becomes a copy of the first rim point
        // and adds only a segment of no length.
        v[0] = v[1];
        for (int32_t i = 0; i < total; ++i) {
            v[i].x += LX - OX;
            v[i].y += LY - OY;
        }
    }
}

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline) {
    // The swaps come before the nudge so that the 0.01 always lands on the right and bottom edges.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (IsWhole(x2)) x2 += 0.01f;
    if (IsWhole(y2)) y2 += 0.01f;
    GR_Draw_RoundRectCore(x1, y1, x2, y2, rx, ry, GR_GetColour(), GR_GetColour(), outline);
}

void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre,
                             uint32_t edge, bool outline) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (IsWhole(x2)) x2 += 0.01f;
    if (IsWhole(y2)) y2 += 0.01f;
    GR_Draw_RoundRectCore(x1, y1, x2, y2, rx, ry, GR_ColourWithDrawAlpha(centre), GR_ColourWithDrawAlpha(edge),
                          outline);
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
    // Without a length there is no direction for the head, so neither line nor head is drawn.
    float len = SegmentLength(x2 - x1, y2 - y1);
    if (len == 0.0f) return;
    // The head is never longer than the line itself.
    float s = std::min(size, len);
    float dx = (x2 - x1) * s / len;
    float dy = (y2 - y1) * s / len;
    uint32_t c = GR_GetColour();
    LineWords(x1, y1, x2, y2, c, c);
    Vertex24* v = Alloc24(PRIM_TRIANGLELIST, 3);
    if (!v) return;
    // The base lies s back from the tip and spreads a third of s to each side. For (0, 0)-(10, 0)
    // with size 6 the head is (5, 3), (11, 1), (5, -1).
    Put(&v[0], x2 - dx - dy / 3.0f + OX, y2 - dy + dx / 3.0f + OY, c);
    Put(&v[1], x2 + OX, y2 + OY, c);
    Put(&v[2], x2 - dx + dy / 3.0f + OX, y2 - dy - dx / 3.0f + OY, c);
}

void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up) {
    uint32_t light = up ? 0xFFFFFFu : 0x808080u;
    uint32_t dark = up ? 0x808080u : 0xFFFFFFu;
    // The two triangles split the button along the diagonal from bottom left to top right. The
    // face is drawn over them last, inset by 2, leaving them visible as a rim; a pressed button
    // swaps the two shades.
    GR_Draw_TriangleColour(x1, y1, x2, y1, x1, y2, light, light, light, false);
    GR_Draw_TriangleColour(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
    GR_Draw_Rectangle(x1 + 2.0f, y1 + 2.0f, x2 - 2.0f, y2 - 2.0f, false);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minimum,
                       uint32_t halfway, uint32_t maximum, int32_t direction, bool showBack, bool showBorder) {
    // The border is black at the draw alpha.
    auto border = [&] { GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true); };
    if (showBack) {
        GR_Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, false);
        if (showBorder) border();
    }
    amount = std::clamp(amount, 0.0f, 100.0f);
    // Written as a negated comparison so that NaN, which clamp passes through, also stops here. An
    // empty bar therefore shows at most its background and border.
    if (!(amount > 0.0f)) return;
    float t = amount / 100.0f;
    float fx1 = x1, fy1 = y1, fx2 = x2, fy2 = y2;
    // One edge moves and the opposite one stays fixed. For x from 0 to 100 at amount 25, direction
    // 1 starts the fill at 75, while the default ends it at 25; values outside 1 to 3 take the
    // default.
    switch (direction) {
        case 1: fx1 = x2 - (x2 - x1) * t; break;
        case 2: fy2 = y1 + (y2 - y1) * t; break;
        case 3: fy1 = y2 - (y2 - y1) * t; break;
        default: fx2 = x1 + (x2 - x1) * t; break;
    }
    // The colour runs in two halves that meet at halfway: 25 merges minimum and halfway at 0.5, 75
    // merges halfway and maximum at 0.5.
    uint32_t fill = amount > 50.0f ? Colour_Merge(halfway, maximum, (amount - 50.0f) / 50.0f)
                                   : Colour_Merge(minimum, halfway, amount / 50.0f);
    GR_Draw_RectangleColour(fx1, fy1, fx2, fy2, fill, fill, fill, fill, false);
    // The fill may cover the border drawn with the background, so it is drawn again on top.
    // Without a background this is its only drawing.
    if (showBorder) border();
}

void GR_Draw_Clear(uint32_t word) {
    // Vertices already batched must go out before the clear, or they would land on top of the
    // cleared target.
    VertexBuilder_Flush();
    GR_D3D_Clear(word, 1.0f, 0, 3);
}

void GR_Draw_ClearAlpha(uint32_t colour, float alpha) {
    float a = alpha > 1.0f ? 1.0f : alpha;
    a = a < 0.0f ? 0.0f : a;
    // NaN gets through the clamps and is mapped to 0 before the integer conversion. The fraction
    // is cut off: 0.25 gives 63.
    uint32_t byte = std::isnan(a) ? 0 : static_cast<uint32_t>(a * 255.0f);
    // The alpha is ORed in, so the colour must arrive with its top byte zero.
    GR_Draw_Clear(colour | (byte << 24));
}
