// surface_test.cpp - the surface table and stack on a real device: ids after a free, the two stack
// limits and their texts, slot pushes, unbalanced pops, what a push and pop do to the viewport and
// view, resizing bound surfaces, the display reset; and pixels read back, written and grabbed,
// with rectangles partly or wholly outside and sizes too large to hold.
#include <climits>

#include "gfx/draw_fixture.h"
#include "gfx/texture/pixels.h"
#include "gfx/texture/surface.h"

namespace {

// Fixture for the surface table. Each test starts with no links to application surface variables
// and with a freshly initialised module, which is why tests can expect the first id to be 0.
class Surfaces : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        GR_Surface_SetLinks(GfxSurfaceLinks{});
        GR_Surface_InitModule();
    }
    void TearDown() override {
        // A test may have linked its own local variables, which are gone by now, so the links are
        // dropped before the base class shuts down.
        GR_Surface_SetLinks(GfxSurfaceLinks{});
        DrawFixture::TearDown();
    }
    // Goes from surface id to texture id to texture, since a surface record holds only the
    // texture's id.
    static CTexture* TextureOf(int32_t id) { return GR_Texture_GetTexture(GR_Surface_GetTexture(id)); }
    // A surface filled with one 0xAABBGGRR colour.
    static int32_t Filled(int32_t width, int32_t height, uint32_t colour) {
        int32_t id = GR_Surface_Create(width, height, -1);
        std::vector<uint32_t> block(static_cast<size_t>(width) * height, colour);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(GR_D3D_WritePixels(block.data(), TextureOf(id), 0, 0, width, height));
        return id;
    }
};

TEST_F(Surfaces, IdsAreNeverHandedOutAgain) {
    EXPECT_EQ(GR_Surface_Create(8, 8, -1), 0);
    EXPECT_EQ(GR_Surface_Create(8, 8, -1), 1);
    EXPECT_EQ(GR_Surface_Create(8, 8, -1), 2);
    GR_Surface_Free(1, false);
    EXPECT_FALSE(GR_Surface_Exists(1));
    EXPECT_EQ(GR_Surface_GetWidth(1), -1);
    EXPECT_EQ(GR_Surface_GetTexture(1), -1);
    EXPECT_EQ(GR_Surface_Create(8, 8, -1), 3);
    // Re-creating under an id needs the record; a size that makes no target loses it.
    EXPECT_EQ(GR_Surface_Create(4, 4, 7), -1);
    EXPECT_EQ(GR_Surface_Create(0, 4, 3), -1);
    EXPECT_FALSE(GR_Surface_Exists(3));
    EXPECT_EQ(GR_Surface_Create(-5, 10, -1), -1);
    // The refused -5 x 10 surface still used up id 4, so the next one is 5.
    EXPECT_EQ(GR_Surface_Create(8, 8, -1), 5);
}

TEST_F(Surfaces, DisplayResetFreesEverySurfaceAndKeepsTheNextId) {
    int32_t appWidth = -1, appHeight = -1, appId = 0;
    GfxSurfaceLinks links;
    // With appSurfaceId pointing at 0, creating surface 0 also writes its size to the two linked
    // variables.
    links.appSurfaceId = &appId;
    links.appSurfaceWidth = &appWidth;
    links.appSurfaceHeight = &appHeight;
    GR_Surface_SetLinks(links);
    ASSERT_EQ(GR_Surface_Create(16, 12, -1), 0);
    EXPECT_EQ(appWidth, 16);
    EXPECT_EQ(GR_Surface_Create(8, 8, -1), 1);
    // Nested and slot bindings are all left before the textures go.
    ASSERT_TRUE(GR_Surface_PushTarget(0, 1));
    ASSERT_TRUE(GR_Surface_PushTarget(0, 0));
    ASSERT_TRUE(GR_Surface_PushTarget(2, 1));
    // The application surface is only freed when forced.
    GR_Surface_Free(0, false);
    EXPECT_TRUE(GR_Surface_Exists(0));
    ASSERT_TRUE(GR_D3D_Reset());
    EXPECT_FALSE(GR_Surface_Exists(0));
    EXPECT_FALSE(GR_Surface_Exists(1));
    EXPECT_EQ(GR_Surface_GetWidth(1), -1);
    // The reset overwrites the linked id with a marker, so it no longer names a surface that has
    // been freed.
    EXPECT_EQ(appId, static_cast<int32_t>(0xFEEEDEADu));
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
    EXPECT_EQ(GR_Surface_GetTargetExt(2), -1);
    EXPECT_EQ(GR_D3D_GetTargetLevel(), 0);
    // Ids 0 and 1 are free again, but the numbering carries on, so an id kept from before the
    // reset cannot name a new surface.
    EXPECT_EQ(GR_Surface_Create(8, 8, -1), 2);
}

TEST_F(Surfaces, SeventeenPushesOfOneSurfaceThenTheStackIsFull) {
    int32_t id = GR_Surface_Create(8, 8, -1);
    for (int32_t i = 0; i < GR_SURFACE_STACK_SIZE; ++i) ASSERT_TRUE(GR_Surface_PushTarget(0, id)) << i;
    EXPECT_EQ(GR_D3D_GetTargetLevel(), 1);  // pushes of the bound surface take no target level
    // Only one target level is in use, so it is the surface stack itself that refuses this push.
    EXPECT_THROW(GR_Surface_PushTarget(0, id), ProcessExited);
    EXPECT_EQ(LastMessage(),
              "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    // As many pops as successful pushes empty the stack, which shows that the refused push left no
    // entry behind.
    for (int32_t i = 0; i < GR_SURFACE_STACK_SIZE; ++i) ASSERT_TRUE(GR_Surface_PopTarget()) << i;
    EXPECT_EQ(GR_D3D_GetTargetLevel(), 0);
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
}

TEST_F(Surfaces, NinthDistinctSurfaceFindsNoTargetLevel) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 9; ++i) ids.push_back(GR_Surface_Create(4, 4, -1));
    // Unlike repeated pushes of one surface, each different surface takes a target level of its
    // own, and the eight levels run out before the surface stack does.
    for (int32_t i = 0; i < 8; ++i) ASSERT_TRUE(GR_Surface_PushTarget(0, ids[static_cast<size_t>(i)])) << i;
    EXPECT_THROW(GR_Surface_PushTarget(0, ids[8]), ProcessExited);
    // The small first letter matters: it tells this text from the one printed when the surface
    // stack itself is full.
    EXPECT_EQ(LastMessage(),
              "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
}

TEST_F(Surfaces, PushErrorsAndUnbalancedPop) {
    EXPECT_THROW(GR_Surface_PopTarget(), ProcessExited);
    EXPECT_EQ(LastMessage(), "Unbalanced surface stack. you are trying to pop a surface that has not been set.");
    ClearErrors();
    EXPECT_THROW(GR_Surface_PushTarget(0, 42), ProcessExited);
    EXPECT_EQ(LastMessage(), "Trying to set a surface target that does not exist.");
    ClearErrors();
    // Slots 1..3 push no entry: a reset afterwards has nothing to pop.
    int32_t id = GR_Surface_Create(8, 8, -1);
    // A slot that does not exist gives a plain false, while a surface that does not exist ends the
    // process.
    EXPECT_FALSE(GR_Surface_PushTarget(4, id));
    EXPECT_TRUE(GR_Surface_PushTarget(1, id));
    EXPECT_EQ(GR_Surface_GetTargetExt(1), id);
    EXPECT_EQ(GR_Surface_GetTargetExt(7), -1);
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    // Slot bindings count as being in the stack even though the depth stays 0, so a zero depth
    // does not mean that no surface is bound.
    EXPECT_TRUE(GR_Surface_IsInStack(id));
    EXPECT_THROW(GR_Surface_PopTarget(), ProcessExited);
}

TEST_F(Surfaces, PushAndPopSaveTheViewportAndView) {
    GR_SetViewport(1, 2, 30, 20);
    GR_SetViewArea(5, 6, 30, 20, 0);
    int32_t id = GR_Surface_Create(16, 8, -1);
    // Binding a different surface saves the current viewport and view, then sets the viewport to
    // the whole surface, here 16 x 8.
    ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    int32_t vp[4];
    GR_D3D_GetViewport(&vp[0], &vp[1], &vp[2], &vp[3]);
    EXPECT_EQ((std::vector<int32_t>{vp[0], vp[1], vp[2], vp[3]}), (std::vector<int32_t>{0, 0, 16, 8}));
    // Pushing the bound surface again and popping it changes nothing.
    GR_SetViewport(2, 2, 4, 4);
    // This push must not reset the viewport to 0, 0, 16, 8, nor may its pop go back to 1, 2, 30,
    // 20; both belong to the outer push.
    ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    ASSERT_TRUE(GR_Surface_PopTarget());
    GR_D3D_GetViewport(&vp[0], &vp[1], &vp[2], &vp[3]);
    EXPECT_EQ((std::vector<int32_t>{vp[0], vp[1], vp[2], vp[3]}), (std::vector<int32_t>{2, 2, 4, 4}));
    ASSERT_TRUE(GR_Surface_PopTarget());
    GR_D3D_GetViewport(&vp[0], &vp[1], &vp[2], &vp[3]);
    EXPECT_EQ((std::vector<int32_t>{vp[0], vp[1], vp[2], vp[3]}), (std::vector<int32_t>{1, 2, 30, 20}));
    float area[5];
    // The getter fills five values; only the position and size are compared.
    GR_GetViewArea(&area[0], &area[1], &area[2], &area[3], &area[4]);
    EXPECT_EQ((std::vector<float>{area[0], area[1], area[2], area[3]}), (std::vector<float>{5, 6, 30, 20}));
}

TEST_F(Surfaces, ResizeRefusedWhileBound) {
    int32_t id = GR_Surface_Create(8, 8, -1);
    ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    // The refusal comes before anything is changed, so the old width is still reported and the pop
    // below works as usual.
    EXPECT_THROW(GR_Surface_Resize(id, 16, 16), ProcessExited);
    EXPECT_EQ(LastMessage(), "Surface in use via surface_set_target(). It can not be resized until it has been removed "
                             "from the surface stack.");
    EXPECT_EQ(GR_Surface_GetWidth(id), 8);
    ASSERT_TRUE(GR_Surface_PopTarget());
    EXPECT_TRUE(GR_Surface_Resize(id, 16, 4));
    EXPECT_EQ(GR_Surface_GetWidth(id), 16);
    EXPECT_EQ(GR_Surface_GetHeight(id), 4);
    // The texture must follow the record: a resize that only updated the stored size would pass
    // the two checks above.
    EXPECT_EQ(TextureOf(id)->width, 16);
}

TEST_F(Surfaces, DrawingIntoASurfaceLandsInIt) {
    // Starts out opaque black, so red texels can only come from the clear made while the surface
    // is bound.
    int32_t id = Filled(8, 8, 0xFF000000u);
    ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 1);
    ASSERT_TRUE(GR_Surface_PopTarget());
    std::vector<uint32_t> block;
    ASSERT_TRUE(GR_D3D_ReadPixels(TextureOf(id), 0, 0, 8, 8, &block));
    EXPECT_EQ(block[0], 0xFF0000FFu);
    // Index 63 is 7 * 8 + 7, the last texel, so the clear is seen to reach both ends of the
    // surface.
    EXPECT_EQ(block[63], 0xFF0000FFu);
}

TEST_F(Surfaces, ReadBackClipsAndZeroesWhatLiesOutside) {
    int32_t id = GR_Surface_Create(10, 10, -1);
    std::vector<uint32_t> texels(100);
    // Each texel holds its index plus one, which leaves 0 free to mean "outside". At (2, 3) that
    // is 3 * 10 + 2 + 1 = 33.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | static_cast<uint32_t>(i + 1);
    ASSERT_TRUE(GR_D3D_WritePixels(texels.data(), TextureOf(id), 0, 0, 10, 10));
    struct Case {
        const char* what;
        int32_t x, y, width, height;
        std::vector<uint32_t> want;  // 0 for a texel outside, else its index + 1 on the surface
    } cases[] = {
        {"inside", 2, 3, 2, 2, {33, 34, 43, 44}},
        {"left", -2, 0, 4, 1, {0, 0, 1, 2}},
        {"top", 0, -1, 1, 3, {0, 1, 11}},
        {"bottom right", 9, 9, 2, 2, {100, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> block;
        ASSERT_TRUE(GR_D3D_ReadPixels(TextureOf(id), c.x, c.y, c.width, c.height, &block)) << c.what;
        // The block keeps the size asked for, not the clipped size, so a texel's place in it does
        // not depend on how much lies outside.
        ASSERT_EQ(block.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < block.size(); ++i) {
            EXPECT_EQ(block[i], c.want[i] ? 0xFF000000u | c.want[i] : 0u) << c.what << " texel " << i;
        }
    }
    // Nothing on the texture, and rectangles whose sums would wrap round.
    std::vector<uint32_t> block;
    EXPECT_FALSE(GR_D3D_ReadPixels(TextureOf(id), 10, 0, 4, 4, &block));
    // Columns -4 to -1: the rectangle ends exactly where the texture begins, so they share no
    // texel.
    EXPECT_FALSE(GR_D3D_ReadPixels(TextureOf(id), -4, 0, 4, 4, &block));
    // The right edge, INT_MAX + 3, does not fit in 32 bits and would wrap round to a negative
    // number.
    EXPECT_FALSE(GR_D3D_ReadPixels(TextureOf(id), INT_MAX - 1, 0, 4, 4, &block));
    EXPECT_FALSE(GR_D3D_ReadPixels(TextureOf(id), INT_MIN, INT_MIN, INT_MAX, INT_MAX, &block));
    // Too large to hold: refused with a clear line, nothing allocated.
    console_.text.clear();
    // This rectangle does overlap the texture, so only its size can be the reason to refuse it.
    EXPECT_FALSE(GR_D3D_ReadPixels(TextureOf(id), 0, 0, INT_MAX, INT_MAX, &block));
    EXPECT_TRUE(block.empty());
    EXPECT_NE(console_.text.find("is too large"), std::string::npos) << console_.text;

    // The grab names what lies outside, then clips like the read-back.
    console_.text.clear();
    ASSERT_TRUE(GR_Surface_GrabPixels(id, -2, 0, 4, 4, &block));
    EXPECT_EQ(console_.text, "Trying to grab data from outside surface bounds: x = -2, y = 0, w = 4, h = 4\n");
    EXPECT_EQ(block[0], 0u);
    EXPECT_EQ(block[1], 0u);
    // Two columns lie left of the surface, so the third texel of the block is (0, 0), which holds
    // 1.
    EXPECT_EQ(block[2], 0xFF000001u);
    EXPECT_FALSE(GR_Surface_GrabPixels(99, 0, 0, 1, 1, &block));
}

TEST_F(Surfaces, WriteChangesExactlyTheRectangle) {
    int32_t id = Filled(100, 100, 0xFF000000u);
    std::vector<uint32_t> square(16, 0xFF00FF00u);
    ASSERT_TRUE(GR_D3D_WritePixels(square.data(), TextureOf(id), 10, 10, 4, 4));
    // Partly outside: only the part on the texture is written, from the right place in the block.
    std::vector<uint32_t> corner = {1, 2, 3, 4};
    for (uint32_t& t : corner) t |= 0xFF000000u;
    // Of the 2 x 2 block only its texel (1, 1) lands on the texture, at (0, 0). That is index 1 *
    // 2 + 1 = 3, the value 4, which the loop below expects there.
    ASSERT_TRUE(GR_D3D_WritePixels(corner.data(), TextureOf(id), -1, -1, 2, 2));
    EXPECT_FALSE(GR_D3D_WritePixels(corner.data(), TextureOf(id), 100, 0, 2, 2));
    std::vector<uint32_t> all;
    // The whole surface is read back, so a stray texel anywhere would show, also one from the
    // refused write at column 100.
    ASSERT_TRUE(GR_D3D_ReadPixels(TextureOf(id), 0, 0, 100, 100, &all));
    for (int32_t y = 0; y < 100; ++y) {
        for (int32_t x = 0; x < 100; ++x) {
            uint32_t want = x >= 10 && x < 14 && y >= 10 && y < 14 ? 0xFF00FF00u : 0xFF000000u;
            if (x == 0 && y == 0) want = 0xFF000004u;
            // ASSERT stops at the first wrong texel instead of reporting up to 10000 of them.
            ASSERT_EQ(all[static_cast<size_t>(y) * 100 + x], want) << x << "," << y;
        }
    }
}

TEST_F(Surfaces, BackBufferPixelAndScreenGrab) {
    GR_D3D_BeginScene();
    GR_D3D_Clear(0xFF112233u, 1.0f, 0, 1);
    // Makes one view unit equal one back buffer pixel, so that the coordinates given below are
    // pixel positions.
    GR_SetViewArea(0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight), 0);
    EXPECT_EQ(GR_GetPixel(3, 3), 0xFF112233u);
    EXPECT_EQ(GR_GetPixel(-1, 3), 0u);
    std::vector<uint32_t> block;
    int32_t w = 0, h = 0;
    EXPECT_FALSE(GR_GrabScreen(0, 0, 0, 10, &block, &w, &h));
    // Asks for columns -5 to 94 and rows 40 to 139. Unlike the surface read-back, the screen grab
    // returns only the part on the screen and reports that part's size.
    ASSERT_TRUE(GR_GrabScreen(-5, 40, 100, 100, &block, &w, &h));
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight - 40);
    // The last texel still has the clear colour, so the block ends on the screen and not in
    // padding.
    EXPECT_EQ(block.back(), 0xFF112233u);
    GR_D3D_EndScene();
}

}  // namespace
