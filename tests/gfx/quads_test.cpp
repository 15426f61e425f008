// quads_test.cpp - the textured-quad drawers vertex by vertex (positions, texture coordinates,
// corner colours, depth, vertex order): part draws clipped at the stored image's edges, tiled
// draws over bounds, the rotation thresholds, zero-sized entries, corner ids, refused ids; and a
// rotated quad with a colour and alpha read back pixel by pixel.
#include <cmath>
#include <functional>

#include "gfx/draw_fixture.h"
#include "gfx/batch/quads.h"
#include "gfx/texture/tpage_entry.h"

namespace {

class Quads : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        page_ = MakeTexture(64, 64);
    }
    // An entry on the 64 x 64 page: the stored image at (sx, sy) of size sw x sh, placed at (tx, ty)
    // of a frame fw x fh, stored 1:1.
    CTPageEntry Entry(int16_t sx, int16_t sy, int16_t sw, int16_t sh, int16_t tx, int16_t ty, int16_t fw, int16_t fh) {
        return CTPageEntry{sx, sy, sw, sh, tx, ty, sw, sh, fw, fh, static_cast<int16_t>(page_)};
    }
    int32_t page_ = -1;
};

struct V {
    float x, y, u, v;
};

void ExpectVertices(const std::vector<Vertex24>& got, const std::vector<V>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-4f) << what << " vertex " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-4f) << what << " vertex " << i;
        EXPECT_FLOAT_EQ(got[i].u, want[i].u) << what << " vertex " << i;
        EXPECT_FLOAT_EQ(got[i].v, want[i].v) << what << " vertex " << i;
    }
}

TEST_F(Quads, PartDrawsClipToTheStoredImage) {
    struct Case {
        const char* what;
        CTPageEntry entry;
        float left, top, width, height, x, y, xscale, yscale;
        std::vector<V> want;  // TL, TR, BL, TR, BR, BL
    } cases[] = {
        // A trimmed left margin of 10: the 10 columns from the image's first, anchored 10 x 2 further right.
        {"left margin", Entry(0, 0, 32, 16, 10, 0, 50, 16), 0, 0, 20, 16, 100, 50, 2, 1,
         {{120, 50, 0, 0}, {140, 50, 10 / 64.f, 0}, {120, 66, 0, 16 / 64.f}, {140, 50, 10 / 64.f, 0},
          {140, 66, 10 / 64.f, 16 / 64.f}, {120, 66, 0, 16 / 64.f}}},
        // From column 30 of an image 32 wide, 10 asked: 2 columns.
        {"right edge", Entry(8, 4, 32, 16, 0, 0, 32, 16), 30, 2, 10, 4, 0, 0, 1, 1,
         {{0, 0, 38 / 64.f, 6 / 64.f}, {2, 0, 40 / 64.f, 6 / 64.f}, {0, 4, 38 / 64.f, 10 / 64.f},
          {2, 0, 40 / 64.f, 6 / 64.f}, {2, 4, 40 / 64.f, 10 / 64.f}, {0, 4, 38 / 64.f, 10 / 64.f}}},
        // A top margin moves the anchor down by the cut.
        {"top margin", Entry(0, 0, 8, 8, 0, 3, 8, 11), 0, 0, 8, 5, 10, 10, 1, 2,
         {{10, 16, 0, 0}, {18, 16, 8 / 64.f, 0}, {10, 20, 0, 2 / 64.f}, {18, 16, 8 / 64.f, 0},
          {18, 20, 8 / 64.f, 2 / 64.f}, {10, 20, 0, 2 / 64.f}}},
        {"clipped away", Entry(0, 0, 32, 16, 0, 0, 32, 16), 40, 0, 10, 10, 0, 0, 1, 1, {}},
    };
    for (Case& c : cases) {
        NewBatch();
        EXPECT_TRUE(GR_TPageEntry_DrawPart(&c.entry, c.left, c.top, c.width, c.height, c.x, c.y, c.xscale, c.yscale, 0,
                                           0xFFFFFF, 1));
        ExpectVertices(PendingBatch().v24, c.want, c.what);
    }
}

TEST_F(Quads, StoredImagesOfAnotherScaleMapThroughTheRatio) {
    // The page holds the 32 x 16 frame image at half size.
    CTPageEntry entry{0, 0, 16, 8, 0, 0, 32, 16, 32, 16, static_cast<int16_t>(page_)};
    GR_TPageEntry_DrawPart(&entry, 8, 4, 8, 8, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    std::vector<Vertex24> v = PendingBatch().v24;
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].u, 4 / 64.f);
    EXPECT_FLOAT_EQ(v[1].u, 8 / 64.f);
    EXPECT_FLOAT_EQ(v[2].v, 6 / 64.f);
}

TEST_F(Quads, RotationThresholdsDifferBetweenMembers) {
    const float angle = 0.0005f;
    CTPageEntry entry = Entry(0, 0, 16, 16, 0, 0, 16, 16);
    const int32_t tex16 = MakeTexture(16, 16);
    struct Case {
        const char* what;
        std::function<void()> draw;
        bool rotated;
    } cases[] = {
        {"page ext", [&] { GR_TPageEntry_DrawExt(&entry, 0, 0, 0, 0, 10, 10, angle, 0xFFFFFF, 1); }, false},
        {"page part", [&] { GR_TPageEntry_DrawPart(&entry, 0, 0, 16, 16, 0, 0, 10, 10, angle, 0xFFFFFF, 1); }, false},
        {"page general",
         [&] { GR_TPageEntry_DrawGeneral(&entry, 0, 0, 16, 16, 0, 0, 10, 10, angle, 1, 2, 3, 4, 1); }, true},
        {"texture ext", [&] { GR_Texture_DrawExt(tex16, 0, 0, 0, 0, 10, 10, angle, 0xFFFFFF, 1); }, false},
        {"texture part", [&] { GR_Texture_DrawPart(tex16, 0, 0, 16, 16, 0, 0, 10, 10, angle, 0xFFFFFF, 1); }, false},
        {"texture general",
         [&] { GR_Texture_DrawGeneral(tex16, 0, 0, 16, 16, 0, 0, 10, 10, angle, 1, 2, 3, 4, 1); }, true},
        {"page ext at the threshold",
         [&] { GR_TPageEntry_DrawExt(&entry, 0, 0, 0, 0, 10, 10, 0.001f, 0xFFFFFF, 1); }, true},
    };
    for (Case& c : cases) {
        NewBatch();
        c.draw();
        std::vector<Vertex24> v = PendingBatch().v24;
        ASSERT_EQ(v.size(), 6u) << c.what;
        // The top-right corner: (160, 0) unrotated; rotated it rises above the anchor's row.
        const Vertex24& tr = v[1];
        EXPECT_FLOAT_EQ(tr.x, c.rotated ? tr.x : 160.0f) << c.what;
        if (c.rotated) {
            EXPECT_LT(tr.y, 0.0f) << c.what;
        } else {
            EXPECT_EQ(tr.y, 0.0f) << c.what;
        }
    }
}

TEST_F(Quads, RotatedCornersFollowTheAngle) {
    CTPageEntry entry = Entry(0, 0, 4, 2, 0, 0, 4, 2);
    const float a = 0.5f;
    GR_TPageEntry_DrawExt(&entry, 1, 1, 50, 60, 3, 2, a, 0xFFFFFF, 1);
    std::vector<Vertex24> v = PendingBatch().v24;
    ASSERT_EQ(v.size(), 6u);
    const float c = std::cos(a), s = std::sin(a);
    // Offsets from the anchor: left -3, top -2, right 9, bottom 2.
    const float dx[] = {-3, 9, 9, 9, -3, -3}, dy[] = {-2, -2, 2, 2, 2, -2};  // TL TR BR BR BL TL
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(v[i].x, 50 + dx[i] * c + dy[i] * s, 1e-4f) << i;
        EXPECT_NEAR(v[i].y, 60 - dx[i] * s + dy[i] * c, 1e-4f) << i;
    }
}

TEST_F(Quads, WholeDrawsAndZeroSizedEntries) {
    g_GfxShell.dataMajorVersion = 2;
    GR_SetDepth(7);
    GR_SetAlpha(0.5f);
    CTPageEntry entry{4, 8, 10, 6, 3, 2, 0, 0, 16, 16, static_cast<int16_t>(page_)};  // target size 0
    EXPECT_TRUE(GR_TPageEntry_Draw(&entry, 100, 200));
    EXPECT_EQ(entry.targetWidth, 1);  // written into the entry
    EXPECT_EQ(entry.targetHeight, 1);
    std::vector<Vertex24> v = PendingBatch().v24;
    ExpectVertices(v,
                   {{103, 202, 4 / 64.f, 8 / 64.f}, {104, 202, 14 / 64.f, 8 / 64.f}, {104, 203, 14 / 64.f, 14 / 64.f},
                    {104, 203, 14 / 64.f, 14 / 64.f}, {103, 203, 4 / 64.f, 14 / 64.f}, {103, 202, 4 / 64.f, 8 / 64.f}},
                   "page draw");
    for (const Vertex24& q : v) {
        EXPECT_EQ(q.colour, 0x7FFFFFFFu);  // white with the draw alpha
        EXPECT_FLOAT_EQ(q.z, 7);
    }
    GR_SetDepth(0);

    // A texture entry without a size is drawn 8 x 8 and stays so.
    NewBatch();
    const uint32_t texel = 0xFFFFFFFFu;
    GfxTextureInfo info{};
    int32_t empty = GR_Texture_AddEntry(GR_D3D_CreateTextureFromPixels(&texel, 1, 1, &info), 0, 0);
    EXPECT_TRUE(GR_Texture_DrawExt(empty, 0, 0, 10, 10, 1, 1, 0, 0x0000FF, 0.25f));
    EXPECT_EQ(GR_Texture_GetEntry(empty)->width, 8);
    EXPECT_FLOAT_EQ(GR_Texture_GetEntry(empty)->rcpWidth, 0.125f);
    std::vector<Vertex24> ext = PendingBatch().v24;
    ExpectVertices(ext, {{10, 10, 0, 0}, {18, 10, 1, 0}, {18, 18, 1, 1}, {18, 18, 1, 1}, {10, 18, 0, 1}, {10, 10, 0, 0}},
                   "zero-sized ext");
    EXPECT_EQ(ext[0].colour, 0x3F0000FFu);  // truncating: 63.75
}

TEST_F(Quads, CornerColoursAndCornerIds) {
    CTPageEntry entry = Entry(0, 0, 8, 8, 0, 0, 8, 8);
    GR_SetCornerIds(true);
    GR_TPageEntry_DrawExt(&entry, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    std::vector<Vertex24> v = PendingBatch().v24;
    const uint32_t tl = 0xFFFEFFFEu, tr = 0xFFFEFFFFu, br = 0xFFFFFFFEu, bl = 0xFFFFFFFFu;
    const uint32_t want[] = {tl, tr, br, br, bl, tl};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i].colour, want[i]) << i;

    // The general page draw: four colours, rounding alpha, corner ids applied.
    NewBatch();
    GR_TPageEntry_DrawGeneral(&entry, 0, 0, 8, 8, 0, 0, 1, 1, 0, 0x000010, 0x000020, 0x000030, 0x000040, 0.999f);
    std::vector<Vertex24> g = PendingBatch().v24;
    EXPECT_EQ(g[0].colour, 0xFF000010u);
    EXPECT_EQ(g[1].colour, 0xFF000021u);
    EXPECT_EQ(g[2].colour, 0xFF010030u);
    EXPECT_EQ(g[4].colour, 0xFF010041u);

    // The general texture draw: truncating alpha, no corner ids.
    NewBatch();
    GR_Texture_DrawGeneral(page_, 0, 0, 8, 8, 0, 0, 1, 1, 0, 0x000010, 0x000020, 0x000030, 0x000040, 0.999f);
    std::vector<Vertex24> t = PendingBatch().v24;
    EXPECT_EQ(t[0].colour, 0xFE000010u);
    EXPECT_EQ(t[2].colour, 0xFE000030u);
    GR_SetCornerIds(false);
}

TEST_F(Quads, PageEntryTilesCoverTheCullingBounds) {
    GR_SetViewArea(0, 0, 100, 100, 0);
    CTPageEntry entry = Entry(0, 0, 30, 16, 1, 2, 32, 20);
    GR_SetAlpha(1);
    EXPECT_TRUE(GR_TPageEntry_DrawTiled(&entry, 7, 7, 5, 9, 1, 1, true, false, 0x00FF00, 1));
    Pending p = PendingBatch();
    // (100 + 31) / 32 + 2 = 6 columns from one tile left of the bounds; one row at y.
    ASSERT_EQ(p.v24.size(), 36u);
    EXPECT_EQ(p.kind, PRIM_TRIANGLELIST);
    const float left = 5 - 32 + 1, top = 9 + 2;
    // BL, TL, TR, TR, BR, BL.
    ExpectVertices({p.v24.begin(), p.v24.begin() + 6},
                   {{left, top + 16, 0, 16 / 64.f}, {left, top, 0, 0}, {left + 30, top, 30 / 64.f, 0},
                    {left + 30, top, 30 / 64.f, 0}, {left + 30, top + 16, 30 / 64.f, 16 / 64.f},
                    {left, top + 16, 0, 16 / 64.f}},
                   "first tile");
    EXPECT_FLOAT_EQ(p.v24[35].x, left + 5 * 32);

    // Both ways over 0..100: 6 x 7 tiles (frame height 20: (100 + 19) / 20 + 2 = 7).
    NewBatch();
    GR_TPageEntry_DrawTiled(&entry, 0, 0, 5, 9, 1, 1, true, true, 0xFFFFFF, 1);
    VertexBuilder_Flush();
    int32_t vertices = 0;
    for (const IssuedDraw& d : Issued()) vertices += d.count;
    EXPECT_EQ(vertices, 6 * 7 * 6);

    // Neither way: one extended draw at the origin; a scale below the limit: nothing.
    NewBatch();
    GR_TPageEntry_DrawTiled(&entry, 1, 2, 5, 9, 1, 1, false, false, 0xFFFFFF, 1);
    EXPECT_FLOAT_EQ(PendingBatch().v24[0].x, 5);
    NewBatch();
    EXPECT_FALSE(GR_TPageEntry_DrawTiled(&entry, 0, 0, 5, 9, 0.00005f, 1, true, true, 0xFFFFFF, 1));
    EXPECT_TRUE(PendingBatch().v24.empty());
}

TEST_F(Quads, TextureTilesAreFansOverTheRectangle) {
    int32_t tile = MakeTexture(16, 16);
    EXPECT_TRUE(GR_Texture_DrawTiled(tile, 0, 0, 5, 3, 1, 1, true, true, 0, 0, 40, 20, 0x00FF00, 0.999f));
    VertexBuilder_Flush();
    // Columns -11, 5, 21, 37 and rows -13, 3, 19: twelve fans of four, each its own draw (as two triangles).
    ASSERT_EQ(Issued().size(), 12u);
    for (const IssuedDraw& d : Issued()) EXPECT_EQ(d.count, 6);

    NewBatch();
    GR_Texture_DrawTiled(tile, 2, 1, 5, 3, 2, 1, false, false, 0, 0, 40, 20, 0x00FF00, 0.999f);
    Pending one = PendingBatch();
    EXPECT_EQ(one.kind, PRIM_TRIANGLEFAN);
    ExpectVertices(one.v24, {{1, 2, 0, 0}, {33, 2, 1, 0}, {33, 18, 1, 1}, {1, 18, 0, 1}}, "single fan");
    EXPECT_EQ(one.v24[0].colour, 0xFF00FF00u);  // rounding alpha
    EXPECT_FALSE(GR_Texture_DrawTiled(tile, 0, 0, 5, 3, 0.01f, 1, true, true, 0, 0, 40, 20, 0, 1));
}

TEST_F(Quads, IdsAndEntriesThatNameNoTextureDrawNothing) {
    CTPageEntry dead = Entry(0, 0, 8, 8, 0, 0, 8, 8);
    dead.texture = 999;
    EXPECT_FALSE(GR_Texture_Draw(999, 0, 0));
    EXPECT_FALSE(GR_Texture_DrawExt(-1, 0, 0, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_FALSE(GR_Texture_DrawPart(999, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_FALSE(GR_TPageEntry_Draw(nullptr, 0, 0));
    EXPECT_FALSE(GR_TPageEntry_DrawExt(&dead, 0, 0, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_FALSE(GR_TPageEntry_DrawPart(&dead, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1));
    int32_t freed = MakeTexture(8, 8);
    GR_Texture_Free(freed);
    EXPECT_FALSE(GR_Texture_Draw(freed, 0, 0));
    EXPECT_TRUE(PendingBatch().v24.empty());
}

TEST_F(Quads, RecordsDecodeFromTheDataFileLayout) {
    const uint8_t record[22] = {1, 0, 2, 0, 3, 0, 4, 0, 0xFE, 0xFF, 6, 0, 7, 0, 8, 0, 9, 0, 10, 0, 0x2C, 0x01};
    CTPageEntry e = TPageEntry_Decode(record);
    EXPECT_EQ(e.sourceX, 1);
    EXPECT_EQ(e.sourceHeight, 4);
    EXPECT_EQ(e.targetX, -2);
    EXPECT_EQ(e.frameHeight, 10);
    EXPECT_EQ(e.texture, 300);
}

// ---- pixels ----

TEST_F(Quads, RotatedQuadWithColourAndAlphaPixelByPixel) {
    // A 4 x 4 checker of white and red texels.
    std::vector<uint32_t> texels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) texels.push_back((x + y) % 2 ? 0xFF0000FFu : 0xFFFFFFFFu);
    int32_t id = MakeTexture(4, 4, texels);
    CTPageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(id)};
    CTexture* target = StartCanvas();
    // A quarter turn about (20, 30) at scale 2, tinted yellow at half alpha.
    const float x = 20, y = 30;
    EXPECT_TRUE(GR_TPageEntry_DrawExt(&entry, 0, 0, x, y, 2, 2, 3.1415927f / 2, 0x00FFFF, 0.5f));
    std::vector<uint32_t> pixels = Read(target);
    for (int32_t py = 0; py < kHeight; ++py) {
        for (int32_t px = 0; px < kWidth; ++px) {
            // The corner at offset (dx, dy) lands at (x + dy, y - dx).
            float dx = y - (py + 0.5f), dy = (px + 0.5f) - x;
            uint32_t got = At(pixels, kWidth, px, py) & 0xFFFFFF;
            if (dx < 0 || dx >= 8 || dy < 0 || dy >= 8) {
                EXPECT_EQ(got, 0u) << px << "," << py;
                continue;
            }
            bool red = (static_cast<int>(dx / 2) + static_cast<int>(dy / 2)) % 2 != 0;
            int32_t r = got & 0xFF, g = (got >> 8) & 0xFF, b = (got >> 16) & 0xFF;
            EXPECT_NEAR(r, 127, 1) << px << "," << py;
            EXPECT_NEAR(g, red ? 0 : 127, 1) << px << "," << py;
            EXPECT_EQ(b, 0) << px << "," << py;
        }
    }
}

}  // namespace
