// primitives_test.cpp - the 2D primitives vertex by vertex (positions with their offsets, colours
// with the draw alpha, depth, kinds and layouts), the draw colour and alpha rules, circle
// precision, the primitive staging list, and pixels of a filled rectangle and an outlined circle
// read back from the device.
#include <algorithm>
#include <cmath>

#include "gfx/draw_fixture.h"
#include "gfx/batch/primitives.h"
#include "gfx/texture/tpage_entry.h"

namespace {

// In these tests a shape made of two primitive kinds is seen in two places: the change of kind
// sends the first part to Issued(), while the last part stays in PendingBatch() until something
// flushes it.
class Primitives : public DrawFixture {};

struct XY {
    float x, y;
};

// Works for any vertex layout with x and y; depth, colour and texture coordinates are left to the
// caller. The size assertion returns from this helper only, so the calling test runs on after a
// mismatch, and a caller that indexes the vertices afterwards depends on the count being right.
template <typename V>
void ExpectPositions(const std::vector<V>& v, const std::vector<XY>& want, const char* what) {
    ASSERT_EQ(v.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_FLOAT_EQ(v[i].x, want[i].x) << what << " vertex " << i;
        EXPECT_FLOAT_EQ(v[i].y, want[i].y) << what << " vertex " << i;
    }
}

// Alpha is clamped to 0..1 and truncated to a byte, with NaN giving 0. For example 0.5 x 255 =
// 127.5 is stored as 127, so the getter answers 127 / 255 = 0.498 and not 0.5.
TEST_F(Primitives, AlphaAndColourWordRules) {
    struct Case {
        float alpha;
        uint32_t byte;
    } cases[] = {{0.5f, 127}, {2.0f, 255}, {-1.0f, 0}, {1.0f, 255}, {0.0f, 0}, {NAN, 0}};
    for (const Case& c : cases) {
        GR_SetColour(0x123456);
        GR_SetAlpha(c.alpha);
        EXPECT_EQ(GR_GetColour(), (c.byte << 24) | 0x123456u) << c.alpha;
        EXPECT_FLOAT_EQ(GR_GetAlpha(), static_cast<float>(c.byte) / 255.0f) << c.alpha;
    }
    // The opposite order to the loop above: setting a colour must keep the alpha byte already
    // stored, here 0x7F, just as setting an alpha keeps the colour.
    GR_SetAlpha(0.5f);
    GR_SetColour(0xFF00FF00u);  // only the low 24 bits of a colour are taken
    EXPECT_EQ(GR_GetColour(), 0x7F00FF00u);
    EXPECT_EQ(GR_ColourWithAlpha(0xABCDEF, 1.5f), 0xFFABCDEFu);
    EXPECT_EQ(GR_ColourWithAlpha(0xABCDEF, -0.5f), 0x00ABCDEFu);
    // 0.999 x 255 = 254.7, which this form cuts to 254 (0xFE) and the next one rounds to 255.
    EXPECT_EQ(GR_ColourWithAlpha(0xABCDEF, 0.999f), 0xFEABCDEFu);           // truncating
    EXPECT_EQ(GR_ColourWithRoundedAlpha(0xABCDEF, 0.999f), 0xFFABCDEFu);    // rounding
    // Each channel keeps its low byte only, and red is the lowest byte of the word: 0x1FF gives
    // FF, 0x102 gives 02 and 0x3 gives 03.
    EXPECT_EQ(GR_MakeColour(0x1FF, 0x102, 0x3), 0x0302FFu);
}

// A request is limited to 4..64 and then rounded down to a multiple of four, so 63 becomes 60 and
// -7 becomes 4.
TEST_F(Primitives, CirclePrecisionClampsToMultiplesOfFour) {
    const int32_t cases[][2] = {{3, 4}, {65, 64}, {30, 28}, {5, 4}, {63, 60}, {-7, 4}, {24, 24}};
    for (const auto& c : cases) {
        GR_SetCirclePrecision(c[0]);
        EXPECT_EQ(GR_GetCirclePrecision(), c[1]) << c[0];
        // The tables hold one entry more than the precision, and the last repeats the first, so a
        // loop that reads entry i + 1 closes the circle without wrapping its index.
        EXPECT_FLOAT_EQ(GR_CircleCos()[c[1]], GR_CircleCos()[0]);
        EXPECT_NEAR(GR_CircleSin()[c[1]], 0.0f, 1e-6f);
    }
}

TEST_F(Primitives, RectanglesTakeTheOffsetOnTheirFarEdges) {
    GR_SetColour(0x0000FF);
    GR_SetAlpha(0.5f);
    // The corners are sorted before the offset is added, so the extra 1 lands on the right and
    // bottom edges whichever corner comes first: 10 becomes 11 and 0 stays 0.
    GR_Draw_Rectangle(10, 10, 0, 0, false);  // corners in any order
    Pending filled = PendingBatch();
    EXPECT_EQ(filled.kind, PRIM_TRIANGLELIST);
    EXPECT_EQ(filled.layout, 24u);
    EXPECT_EQ(filled.texture, GR_GetWhiteTexture());
    ExpectPositions(filled.v24, {{0, 0}, {11, 0}, {11, 11}, {11, 11}, {0, 11}, {0, 0}}, "filled");
    for (const Vertex24& v : filled.v24) EXPECT_EQ(v.colour, 0x7F0000FFu);

    NewBatch();
    GR_Draw_Rectangle(0, 0, 10, 10, true);
    Pending points = PendingBatch();
    ASSERT_EQ(Issued().size(), 1u);  // the strip went first
    EXPECT_EQ(Issued()[0].kind, PRIM_LINESTRIP);
    EXPECT_EQ(Issued()[0].count, 5);
    EXPECT_EQ(points.kind, PRIM_POINTLIST);
    // Lines and points run through pixel centres: the outline lies on the filled form's edge pixels.
    ExpectPositions(points.v24, {{0.5f, 0.5f}, {10.5f, 0.5f}, {10.5f, 10.5f}, {0.5f, 10.5f}}, "outline corners");

    NewBatch();
    // A whole far edge gains 0.01 as well as the offset of 1, so 10 becomes 11.01. The fan repeats
    // its first corner, position and colour alike, as a fifth vertex.
    GR_Draw_RectangleColour(0, 0, 10, 10, 1, 2, 3, 4, false);
    Pending coloured = PendingBatch();
    EXPECT_EQ(coloured.kind, PRIM_TRIANGLEFAN);
    ExpectPositions(coloured.v24, {{0, 0}, {11.01f, 0}, {11.01f, 11.01f}, {0, 11.01f}, {0, 0}}, "coloured");
    const uint32_t colours[] = {1, 2, 3, 4, 1};
    // The alpha of 0.5 set at the start of the test is still in force; starting a new batch does
    // not reset it.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(coloured.v24[i].colour, 0x7F000000u | colours[i]);

    NewBatch();
    // A fractional far edge does not get the extra 0.01: 9.5 plus the half pixel of an outline is
    // exactly 10.
    GR_Draw_RectangleColour(0, 0, 9.5f, 9.5f, 1, 2, 3, 4, true);  // the outline through the edge pixels' centres
    ASSERT_EQ(Issued().size(), 1u);
    EXPECT_EQ(Issued()[0].kind, PRIM_LINESTRIP);
    EXPECT_EQ(Issued()[0].count, 5);
    Pending colourCorners = PendingBatch();
    EXPECT_EQ(colourCorners.kind, PRIM_POINTLIST);
    ExpectPositions(colourCorners.v24, {{0.5f, 0.5f}, {10, 0.5f}, {10, 10}, {0.5f, 10}}, "fractional");
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(colourCorners.v24[i].colour & 0xFFFFFF, colours[i]);
}

TEST_F(Primitives, CirclesFollowThePrecisionTables) {
    GR_SetColour(0x00FF00);
    // The count of 72 checked below is 24 segments x 3 vertices. This test sets no precision
    // before this call, so it relies on 24 being in force at the start.
    GR_Draw_Circle(20, 30, 5, false);
    Pending filled = PendingBatch();
    EXPECT_EQ(filled.kind, PRIM_TRIANGLELIST);
    EXPECT_EQ(filled.layout, 16u);
    ASSERT_EQ(filled.v16.size(), 72u);
    const float* c = GR_CircleCos();
    const float* s = GR_CircleSin();
    // Triangle i begins with the centre, (20, 30) moved by the offset of 1, and ends on the edge
    // point i + 1, which is where the extra table entry is read when i is 23.
    for (int i = 0; i < 24; ++i) {
        EXPECT_FLOAT_EQ(filled.v16[3 * i].x, 21);
        EXPECT_FLOAT_EQ(filled.v16[3 * i].y, 31);
        EXPECT_FLOAT_EQ(filled.v16[3 * i + 2].x, 21 + c[i + 1] * 5);
        EXPECT_FLOAT_EQ(filled.v16[3 * i + 2].y, 31 + s[i + 1] * 5);
    }
    NewBatch();
    // Eight segments make steps of 45 degrees, so index 2 is the quarter turn and index 8 closes
    // the strip.
    GR_SetCirclePrecision(8);
    GR_Draw_CircleColour(0, 0, 4, 0x0000FF, 0xFF0000, true);
    Pending outline = PendingBatch();
    EXPECT_EQ(outline.kind, PRIM_LINESTRIP);
    ASSERT_EQ(outline.v16.size(), 9u);
    EXPECT_FLOAT_EQ(outline.v16[0].x, 4.5f);
    EXPECT_FLOAT_EQ(outline.v16[2].y, 4.5f);  // a quarter turn down: sin(90) x 4 + 1, at the pixel centre
    EXPECT_FLOAT_EQ(outline.v16[8].x, outline.v16[0].x);
    EXPECT_EQ(outline.v16[3].colour, 0xFFFF0000u);  // the edge colour

    NewBatch();
    // The bounds give a centre of (4, 2) and radii of 4 and 2. The precision of 8 still holds, so
    // vertex 0 is the rightmost point, 4 + 4 + 0.5, and vertex 2 the lowest, 2 + 2 + 0.5.
    GR_Draw_Ellipse(0, 0, 8, 4, true);
    Pending ellipse = PendingBatch();
    EXPECT_FLOAT_EQ(ellipse.v16[0].x, 8.5f);  // centre 5 + radius 4, at the pixel centre
    EXPECT_FLOAT_EQ(ellipse.v16[2].y, 4.5f);  // centre 3 + radius 2
}

// Depth counts only while the data version is 2, where it is limited to -16000 at the low end;
// under version 1 the same call reads back as 0.
TEST_F(Primitives, VerticesCarryTheDrawDepth) {
    g_GfxShell.dataMajorVersion = 2;
    GR_SetDepth(-20000);
    EXPECT_FLOAT_EQ(GR_GetDepth(), -16000);
    GR_SetDepth(12.5f);
    GR_Draw_Line(0, 0, 4, 4);
    for (const Vertex16& v : PendingBatch().v16) EXPECT_FLOAT_EQ(v.z, 12.5f);
    NewBatch();
    GR_Draw_Triangle(0, 0, 4, 0, 0, 4, false);
    for (const Vertex24& v : PendingBatch().v24) EXPECT_FLOAT_EQ(v.z, 12.5f);
    g_GfxShell.dataMajorVersion = 1;
    GR_SetDepth(12.5f);
    EXPECT_FLOAT_EQ(GR_GetDepth(), 0);
    // Version 2 has to be back in place before the depth is cleared, since both are global state
    // that outlives this test.
    g_GfxShell.dataMajorVersion = 2;
    GR_SetDepth(0);
}

TEST_F(Primitives, LinesTrianglesArrowsAndRoundRects) {
    // A width of 4 reaches 2 to either side of the line, and the offset of 1 then moves the whole
    // shape: y is 0 + 2 + 1 = 3 and 0 - 2 + 1 = -1. The first and last vertices belong to the
    // start point and take its colour.
    GR_Draw_LineWidthColour(0, 0, 10, 0, 4, 0x11, 0x22);
    Pending wide = PendingBatch();
    EXPECT_EQ(wide.kind, PRIM_TRIANGLEFAN);
    ExpectPositions(wide.v16, {{1, 3}, {11, 3}, {11, -1}, {1, -1}}, "wide line");
    EXPECT_EQ(wide.v16[0].colour & 0xFFFFFF, 0x11u);
    EXPECT_EQ(wide.v16[1].colour & 0xFFFFFF, 0x22u);
    EXPECT_EQ(wide.v16[3].colour & 0xFFFFFF, 0x11u);

    NewBatch();
    GR_Draw_LineWidth(5, 5, 5, 5, 3);  // zero length: nothing
    GR_Draw_Arrow(5, 5, 5, 5, 3);
    EXPECT_EQ(PendingBatch().v16.size() + PendingBatch().v24.size(), 0u);

    NewBatch();
    GR_Draw_TriangleColour(0, 0, 6, 0, 0, 6, 1, 2, 3, true);
    ASSERT_EQ(Issued().size(), 1u);  // the closed strip, then its corners as points
    EXPECT_EQ(Issued()[0].kind, PRIM_LINESTRIP);
    EXPECT_EQ(Issued()[0].count, 4);
    Pending tri = PendingBatch();
    EXPECT_EQ(tri.kind, PRIM_POINTLIST);
    ExpectPositions(tri.v24, {{0.5f, 0.5f}, {6.5f, 0.5f}, {0.5f, 6.5f}}, "triangle outline");
    EXPECT_EQ(tri.v24[2].colour & 0xFFFFFF, 3u);

    // An arrow shorter than its size: the head is as long as the arrow.
    NewBatch();
    // The size of 20 is cut to the arrow's length of 6, so the head runs from the tip at x = 7
    // back to x = 1. The shaft is a separate line list, sent as soon as the head changes the kind.
    GR_Draw_Arrow(0, 0, 6, 0, 20);
    ASSERT_EQ(Issued().size(), 1u);
    EXPECT_EQ(Issued()[0].kind, PRIM_LINELIST);
    Pending head = PendingBatch();
    EXPECT_EQ(head.kind, PRIM_TRIANGLELIST);
    ExpectPositions(head.v24, {{1, 3}, {7, 1}, {1, -1}}, "arrow head");

    // A corner wider than the rectangle takes the rectangle's width.
    NewBatch();
    // With a precision of 4 each corner arc has two points, so the fan is the centre, 4 x 2 arc
    // points and one closing point, 10 in all. The corner sizes are full widths: 100 is cut to
    // 10.5 and halved to 5.25, which makes the left and right arcs meet at x = 6.25.
    GR_SetCirclePrecision(4);
    GR_Draw_RoundRect(0, 0, 10.5f, 4.5f, 100, 2, false);
    Pending round = PendingBatch();
    EXPECT_EQ(round.kind, PRIM_TRIANGLEFAN);
    ASSERT_EQ(round.v24.size(), 10u);  // n + 6
    ExpectPositions(round.v24,
                    {{6.25f, 3.25f}, {11.5f, 4.5f}, {6.25f, 5.5f}, {6.25f, 5.5f}, {1, 4.5f},
                     {1, 2}, {6.25f, 1}, {6.25f, 1}, {11.5f, 2}, {11.5f, 4.5f}},
                    "round rect");
    // Outlined, vertex 0 is a copy of vertex 1.
    NewBatch();
    // The outline keeps the same ten slots as the filled form. Slot 0, the centre in a fan, has no
    // place on the edge, so it doubles the first arc point and vertex 9 comes back to that point.
    GR_Draw_RoundRect(0, 0, 10, 4, 2, 2, true);
    Pending roundOutline = PendingBatch();
    EXPECT_EQ(roundOutline.kind, PRIM_LINESTRIP);
    EXPECT_FLOAT_EQ(roundOutline.v24[0].x, roundOutline.v24[1].x);
    EXPECT_FLOAT_EQ(roundOutline.v24[9].y, roundOutline.v24[1].y);
    EXPECT_NEAR(roundOutline.v24[1].x, 10.51f, 1e-4f);  // the right edge 10 became 10.01, plus the offset, at the pixel centre
    EXPECT_NEAR(roundOutline.v24[2].x, 9.51f, 1e-4f);   // the first arc's end: its centre, one radius down
    EXPECT_NEAR(roundOutline.v24[2].y, 4.51f, 1e-4f);
}

// An amount of 0 draws no fill, and without a back there is then nothing for the border to go
// round, so the first case expects no draws although its border flag is set. At 50 with a back,
// the border is drawn twice, once after the back and once after the fill.
TEST_F(Primitives, HealthBarsDrawBackBorderAndFill) {
    struct Case {
        float amount;
        bool back, border;
        std::vector<int32_t> kinds;  // every draw, in order (fans are drawn as triangle lists)
    } cases[] = {
        {0, false, true, {}},
        {0, true, true, {PRIM_TRIANGLELIST, PRIM_LINESTRIP, PRIM_POINTLIST}},  // the border's corners as points
        {50, true, true,
         {PRIM_TRIANGLELIST, PRIM_LINESTRIP, PRIM_POINTLIST, PRIM_TRIANGLELIST, PRIM_LINESTRIP, PRIM_POINTLIST}},
        {150, false, false, {PRIM_TRIANGLELIST}},
    };
    for (const Case& c : cases) {
        NewBatch();
        GR_Draw_Healthbar(0, 0, 100, 10, c.amount, 0x333333, 0x0000FF, 0x00FFFF, 0x00FF00, 0, c.back, c.border);
        // Without this flush the last kind of each case would still be pending and missing from
        // Issued().
        VertexBuilder_Flush();
        std::vector<int32_t> kinds;
        for (const IssuedDraw& d : Issued()) kinds.push_back(d.kind);
        EXPECT_EQ(kinds, c.kinds) << c.amount;
    }
    // The fill shortens the rectangle by the amount in its direction and blends its colour.
    NewBatch();
    // Direction 1 keeps the right edge fixed, so 75 percent of 100 starts at x = 25. The colour
    // runs through three stops at 0, 50 and 100, and 75 lies halfway between the last two, hence
    // the merge by 0.5.
    GR_Draw_Healthbar(0, 0, 100, 10, 75, 0, 0x0000FF, 0x00FFFF, 0x00FF00, 1, false, false);
    Pending fill = PendingBatch();
    EXPECT_FLOAT_EQ(fill.v24[0].x, 25);
    EXPECT_FLOAT_EQ(fill.v24[1].x, 101.01f);
    EXPECT_EQ(fill.v24[0].colour & 0xFFFFFF, Colour_Merge(0x00FFFF, 0x00FF00, 0.5f));
}

// End compares the count with the least that one primitive of the kind needs: 3 for triangles, 2
// for a line strip, 1 for points. Below that, or for a kind it does not know, such as 7, nothing
// reaches the batch. Above it the vertices go in unchanged, so a triangle list of 4 arrives as 4.
TEST_F(Primitives, StagingListSubmitsWholePrimitivesOnly) {
    struct Case {
        int32_t kind, vertices;
        bool drawn;
    } cases[] = {{PRIM_TRIANGLELIST, 4, true}, {PRIM_TRIANGLELIST, 2, false}, {PRIM_LINESTRIP, 1, false},
                 {PRIM_TRIANGLEFAN, 3, true},  {PRIM_POINTLIST, 1, true},      {7, 10, false}};
    for (const Case& c : cases) {
        NewBatch();
        GR_Primitive_Begin(c.kind, -1);
        for (int i = 0; i < c.vertices; ++i) GR_Primitive_AddVertex(static_cast<float>(i), 2.0f);
        GR_Primitive_End();
        Pending p = PendingBatch();
        EXPECT_EQ(p.v24.size(), c.drawn ? static_cast<size_t>(c.vertices) : 0u) << c.kind << " " << c.vertices;
        if (c.drawn) {
            EXPECT_EQ(p.kind, c.kind);
            EXPECT_FLOAT_EQ(p.v24.back().x, static_cast<float>(c.vertices - 1));  // no offset
        }
    }
    // 1001 vertices at most; the rest are dropped without a word.
    NewBatch();
    GR_Primitive_Begin(PRIM_POINTLIST, -1);
    // The alpha of 1.5 is clamped to 255 as for the draw alpha, and the last 199 of these 1200
    // vertices are the ones dropped.
    for (int i = 0; i < 1200; ++i) GR_Primitive_AddVertexColour(static_cast<float>(i), 0, 0x0000FF, 1.5f);
    EXPECT_EQ(GR_Primitive_Count(), GR_PRIMITIVE_MAX_VERTS);
    GR_Primitive_End();
    Pending many = PendingBatch();
    ASSERT_EQ(many.v24.size(), 1001u);
    EXPECT_EQ(many.v24[0].colour, 0xFF0000FFu);
    EXPECT_EQ(many.texture, nullptr);  // untextured lists draw with no texture
}

TEST_F(Primitives, StagingListOnATextureAndOnAPageEntry) {
    int32_t id = MakeTexture(64, 32);
    GR_Primitive_Begin(PRIM_TRIANGLELIST, id);
    GR_Primitive_AddVertexTexture(0, 0, 0.25f, 0.5f);
    GR_Primitive_AddVertexTextureColour(1, 0, 1, 1, 0x00FF00, 0.5f);
    // This vertex brings neither colour nor texture coordinates, but the list needs it: with only
    // two vertices End would submit nothing.
    GR_Primitive_AddVertex(0, 1);
    GR_Primitive_End();
    Pending p = PendingBatch();
    EXPECT_EQ(p.texture, GR_Texture_GetTexture(id));
    EXPECT_FLOAT_EQ(p.v24[0].u, 0.25f);
    EXPECT_EQ(p.v24[1].colour, 0x7F00FF00u);

    NewBatch();
    // The entry covers 16 x 8 texels at (8, 4) of the 64 x 32 texture. Coordinates given as 0..1
    // are mapped into that area, so u = 1 becomes (8 + 16) / 64 and v = 1 becomes (4 + 8) / 32.
    CTPageEntry entry{8, 4, 16, 8, 0, 0, 16, 8, 16, 8, static_cast<int16_t>(id)};
    GR_Primitive_BeginEntry(PRIM_TRIANGLELIST, &entry);
    GR_Primitive_AddVertexTexture(0, 0, 0, 0);
    GR_Primitive_AddVertexTexture(0, 0, 1, 1);
    GR_Primitive_AddVertexTexture(0, 0, 0.5f, 0.5f);
    GR_Primitive_End();
    Pending onEntry = PendingBatch();
    EXPECT_FLOAT_EQ(onEntry.v24[0].u, 8.0f / 64);
    EXPECT_FLOAT_EQ(onEntry.v24[0].v, 4.0f / 32);
    EXPECT_FLOAT_EQ(onEntry.v24[1].u, 24.0f / 64);
    EXPECT_FLOAT_EQ(onEntry.v24[1].v, 12.0f / 32);
}

// ---- pixels ----

TEST_F(Primitives, FilledRectangleCoversItsPixelsAndTheFarEdge) {
    CTexture* target = StartCanvas();
    GR_SetColour(0x0000FF);
    GR_Draw_Rectangle(2, 3, 9, 7, false);
    std::vector<uint32_t> pixels = Read(target);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            // Both far edges count as inside. The offset puts them at 10 and 8, so the pixel
            // centres at 9.5 and 7.5 are still covered, 8 x 5 pixels in total.
            bool inside = x >= 2 && x <= 9 && y >= 3 && y <= 7;
            EXPECT_EQ(At(pixels, kWidth, x, y), inside ? 0xFF0000FFu : 0xFF000000u) << x << "," << y;
        }
    }
}

TEST_F(Primitives, OutlinedCircleLightsARingAndNothingElse) {
    CTexture* target = StartCanvas();
    GR_SetColour(0xFFFFFF);
    GR_SetCirclePrecision(64);
    const float cx = 23, cy = 20, r = 12;  // drawn about (23.5, 20.5): the offset, at the pixel centre
    GR_Draw_Circle(cx, cy, r, true);
    std::vector<uint32_t> pixels = Read(target);
    // Fetched after the precision is set, so that the 65 entries read below describe the same
    // polygon as the one drawn.
    const float* cosT = GR_CircleCos();
    const float* sinT = GR_CircleSin();
    // The distance from a pixel's centre to the drawn polygon.
    auto distance = [&](float px, float py) {
        float best = 1e9f;
        for (int i = 0; i < 64; ++i) {
            float ax = cx + 0.5f + cosT[i] * r, ay = cy + 0.5f + sinT[i] * r;
            float bx = cx + 0.5f + cosT[i + 1] * r, by = cy + 0.5f + sinT[i + 1] * r;
            float dx = bx - ax, dy = by - ay;
            // The nearest point is found by projecting onto the chord and holding t within 0..1,
            // so it cannot slide past an end. The divisor is not zero, as each of the 64 chords is
            // about 1.2 long.
            float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
            best = std::min(best, std::hypot(px - (ax + t * dx), py - (ay + t * dy)));
        }
        return best;
    };
    int lit = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            uint32_t p = At(pixels, kWidth, x, y);
            // Lines are drawn without smoothing or blending here, so a pixel is either full white
            // or untouched background.
            EXPECT_TRUE(p == 0xFFFFFFFFu || p == 0xFF000000u) << x << "," << y;
            float d = distance(x + 0.5f, y + 0.5f);
            // Pixels within one unit of the ring may be lit or dark, which leaves the exact choice
            // of line pixels to the rasteriser.
            if (d > 1.0f) {
                EXPECT_EQ(p, 0xFF000000u) << "lit far from the ring at " << x << "," << y;
            }
            lit += p == 0xFFFFFFFFu;
        }
    }
    // Closed: every point along the ring has a lit pixel at most one pixel away.
    for (int k = 0; k < 360; ++k) {
        float a = static_cast<float>(k) * 3.1415927f / 180.0f;
        float px = cx + 0.5f + std::cos(a) * r, py = cy + 0.5f + std::sin(a) * r;
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
            for (int dx = -1; dx <= 1 && !found; ++dx)
                found = At(pixels, kWidth, static_cast<int32_t>(px) + dx, static_cast<int32_t>(py) + dy) == 0xFFFFFFFFu;
        EXPECT_TRUE(found) << "gap at " << k << " degrees";
    }
    // The circumference is 2 x pi x 12, about 75 pixels. The bounds allow for diagonal steps and
    // for different rasterisers while still catching a broken or a doubled ring.
    EXPECT_GT(lit, 60);
    EXPECT_LT(lit, 110);
}

}  // namespace
