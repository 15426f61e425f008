// Tile maps and single tiles on a real device, read back pixel by pixel: every mirror, flip and
// rotate combination through the batched path and through the general draw of trimmed entries,
// the masks, the animation frame and the culling of the visible cells.
#include <cstring>
#include <vector>

#include "draw/background/background.h"
#include "gfx/draw_fixture.h"
#include "room/layers/layers.h"
#include "room/layers/tilemap.h"

namespace {

constexpr int32_t kTile = 4;

// Texel (x, y) of texture tile k: each tile and each position its own colour.
uint32_t TileTexel(int32_t k, int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t(k * 60 + 10) | (uint32_t(x * 50 + 20) << 8) | (uint32_t(y * 50 + 20) << 16);
}

// Where a displayed texel of a cell comes from: mirror, then flip, then a quarter turn clockwise.
uint32_t Expected(int32_t k, uint32_t flags, int32_t x, int32_t y) {
    int32_t sx = x, sy = y;
    if (flags & TILE_ROTATE) {  // the turned image shows at (x, y) what stood at (y, n - 1 - x)
        const int32_t tx = sy, ty = kTile - 1 - sx;
        sx = tx;
        sy = ty;
    }
    if (flags & TILE_FLIP) sy = kTile - 1 - sy;
    if (flags & TILE_MIRROR) sx = kTile - 1 - sx;
    return TileTexel(k, sx, sy);
}

class TilemapDraw : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        Background_Init();
        g_TilemapGlobalMask = 0x7FFFFFFFu;
        // Four texture tiles side by side on a 16 x 4 page; texture tile 0 stays unused.
        std::vector<uint32_t> texels(16 * 4);
        for (int32_t k = 0; k < 4; ++k)
            for (int32_t y = 0; y < kTile; ++y)
                for (int32_t x = 0; x < kTile; ++x) texels[size_t(y * 16 + k * kTile + x)] = TileTexel(k, x, y);
        page = MakeTexture(16, 4, texels);
        // Two frames per tile: index 1 shows texture tiles 1 then 2, index 2 shows 3 then 1.
        frames = {0, 0, 1, 2, 3, 1};
        set = Background_Get(Background_Create());
        set->tileWidth = set->tileHeight = kTile;
        set->columns = 4;
        set->framesPerTile = 2;
        set->tileCount = 3;
        set->frameData = reinterpret_cast<const uint8_t*>(frames.data());
        set->frameDataCount = int64_t(frames.size());
        UseEntry(false);
    }
    void TearDown() override {
        Background_Free();
        g_TilemapGlobalMask = 0x7FFFFFFFu;
        DrawFixture::TearDown();
    }

    // The page as the tile set's entry; trimmed: one transparent row below the stored image,
    // which sends the drawing down the general path.
    void UseEntry(bool trimmed) {
        const int16_t fh = trimmed ? 5 : 4;
        set->SetEntry(CTPageEntry{0, 0, 16, 4, 0, 0, 16, 4, 16, fh, int16_t(page)}, 16, fh);
    }

    CLayerTileMapElement Map(std::vector<uint32_t>& cells, int32_t width, int32_t height) {
        CLayerTileMapElement m;
        m.tileSet = 0;
        m.width = width;
        m.height = height;
        m.cells = cells.data();
        return m;
    }

    int32_t page = -1;
    std::vector<uint32_t> frames;
    CBackground* set = nullptr;
};

TEST_F(TilemapDraw, EveryMirrorFlipRotateCombinationOnBothPaths) {
    // One row of eight cells, each index 1 with one of the eight flag combinations, on a layer
    // whose offset adds to the map's own position.
    std::vector<uint32_t> cells;
    for (uint32_t c = 0; c < 8; ++c)
        cells.push_back(1u | ((c & 1) ? TILE_MIRROR : 0) | ((c & 2) ? TILE_FLIP : 0) | ((c & 4) ? TILE_ROTATE : 0));
    for (bool trimmed : {false, true}) {
        SCOPED_TRACE(trimmed ? "general path" : "batched path");
        UseEntry(trimmed);
        TileSetLayout layout;
        ASSERT_TRUE(TileSet_GetTextureLayout(set, &layout));
        EXPECT_EQ(layout.fast, !trimmed);
        CLayerTileMapElement m = Map(cells, 8, 1);
        m.x = 1;
        m.y = 2;
        CLayer layer;
        layer.x = 2;
        layer.y = 3;
        CTexture* target = StartCanvas();
        Tilemap_Draw({0, 0, kWidth, kHeight}, &layer, &m, 0, 0, 0);
        const std::vector<uint32_t> pixels = Read(target);
        for (int32_t py = 0; py < kHeight; ++py)
            for (int32_t px = 0; px < kWidth; ++px) {
                const int32_t lx = px - 3, ly = py - 5;
                const uint32_t got = At(pixels, kWidth, px, py);
                if (lx < 0 || lx >= 8 * kTile || ly < 0 || ly >= kTile) {
                    ASSERT_EQ(got & 0xFFFFFF, 0u) << px << "," << py;
                    continue;
                }
                const uint32_t flags = cells[size_t(lx / kTile)];
                ASSERT_EQ(got, Expected(1, flags, lx % kTile, ly)) << "cell " << lx / kTile << " at " << px << "," << py;
            }
    }
}

TEST_F(TilemapDraw, MasksFramesAndEmptyCells) {
    // Cell 0: index 1 mirrored; cell 1: empty; cell 2: index 2; cell 3: index 0 with flags only.
    std::vector<uint32_t> cells = {1u | TILE_MIRROR, 0, 2, TILE_FLIP};
    struct Case {
        const char* name;
        uint32_t globalMask, mapMask;
        float frame;
        uint32_t k0, flags0, k2;
    };
    const Case cases[] = {
        {"defaults", 0x7FFFFFFFu, 0x7FFFFFFFu, 0, 1, TILE_MIRROR, 3},
        {"global mask clears the mirror bit", 0x6FFFFFFFu, 0x7FFFFFFFu, 0, 1, 0, 3},
        {"map mask clears it too", 0x7FFFFFFFu, ~TILE_MIRROR, 0, 1, 0, 3},
        {"frame 1.9 draws frame 1", 0x7FFFFFFFu, 0x7FFFFFFFu, 1.9f, 2, TILE_MIRROR, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_TilemapGlobalMask = c.globalMask;
        CLayerTileMapElement m = Map(cells, 4, 1);
        m.mask = c.mapMask;
        m.animationFrame = c.frame;
        CTexture* target = StartCanvas();
        NewBatch();
        Tilemap_Draw({0, 0, kWidth, kHeight}, nullptr, &m, 8, 8, 0);
        // Empty cells cost no vertices: two tiles, twelve vertices.
        EXPECT_EQ(PendingBatch().v24.size(), 12u);
        const std::vector<uint32_t> pixels = Read(target);
        for (int32_t y = 0; y < kTile; ++y)
            for (int32_t x = 0; x < kTile; ++x) {
                EXPECT_EQ(At(pixels, kWidth, 8 + x, 8 + y), Expected(int32_t(c.k0), c.flags0, x, y));
                EXPECT_EQ(At(pixels, kWidth, 12 + x, 8 + y) & 0xFFFFFF, 0u);
                EXPECT_EQ(At(pixels, kWidth, 16 + x, 8 + y), Expected(int32_t(c.k2), 0, x, y));
                EXPECT_EQ(At(pixels, kWidth, 20 + x, 8 + y) & 0xFFFFFF, 0u);
            }
    }
}

TEST_F(TilemapDraw, OnlyTheVisibleCellsAreWritten) {
    // A 100 x 100 map of index 1 at (-200, -100): the 64 x 48 view sees 17 x 13 cells at most.
    std::vector<uint32_t> cells(100 * 100, 1);
    CLayerTileMapElement m = Map(cells, 100, 100);
    StartCanvas();
    NewBatch();
    Tilemap_Draw({0, 0, kWidth, kHeight}, nullptr, &m, -200, -100, 0);
    const size_t quads = PendingBatch().v24.size() / 6;
    EXPECT_GE(quads, 16u * 12u);
    EXPECT_LE(quads, 18u * 14u);
    // A map wholly outside the view writes nothing.
    NewBatch();
    Tilemap_Draw({0, 0, kWidth, kHeight}, nullptr, &m, 1000, 0, 0);
    EXPECT_TRUE(PendingBatch().v24.empty());
}

TEST_F(TilemapDraw, SingleTileTakesItsFrameModuloAndTheGlobalMask) {
    struct Case {
        uint32_t data;
        int32_t frame;
        uint32_t k, flags;
    };
    for (const Case& c : {Case{1u | TILE_ROTATE, 0, 1, TILE_ROTATE}, Case{1, 3, 2, 0}, Case{2u | TILE_FLIP, 2, 3, TILE_FLIP}}) {
        CTexture* target = StartCanvas();
        Tile_Draw({0, 0, kWidth, kHeight}, set, c.data, c.frame, 30, 20, 0);
        const std::vector<uint32_t> pixels = Read(target);
        for (int32_t y = 0; y < kTile; ++y)
            for (int32_t x = 0; x < kTile; ++x)
                EXPECT_EQ(At(pixels, kWidth, 30 + x, 20 + y), Expected(int32_t(c.k), c.flags, x, y)) << c.data;
    }
}

}  // namespace
