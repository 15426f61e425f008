// Sprites on a real device: frame selection (fractional and negative images, instances), culling
// by the bounding radius and its switches, and pixels read back - a mirrored, rotated sprite with
// an origin, alpha and blend modes - plus the sprite draw built-ins' names, counts and reports.
#include <cmath>
#include <string>
#include <vector>

#include "data/file/file_area_fixture.h"
#include "datafile/texture_chunks.h"
#include "room/builtins_graphics.h"
#include "room/builtins_sprite_draw.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_draw.h"
#include "draw/sprite/sprite_table.h"
#include "gfx/draw_fixture.h"
#include "gfx/state/state_manager.h"
#include "runtime/code/function_registry.h"
#include "runtime/instance/instance.h"

namespace {

// Base for the sprite tests. A test prepares a sprite, opens a canvas with StartCanvas, then
// either calls NewBatch before a draw and asks DrawnFrame what is pending, or reads the finished
// pixels back with Read.
class SpriteDraw : public DrawFixture {
protected:
    // The sprite table comes up after the base fixture. The console text is cleared last, so
    // anything printed during setup cannot upset the tests that compare the whole text.
    void SetUp() override {
        DrawFixture::SetUp();
        Sprite_Init();
        g_GfxShell.drawing3D = false;
        Sprite_SetNoCull(0);
        console_.text.clear();
    }
    // Undoes SetUp in reverse, freeing the sprites before the base fixture goes down. The 3D and
    // no-cull switches are globals that outlive a test, so a test may leave them set and the next
    // one still starts with culling on.
    void TearDown() override {
        Sprite_Free();
        g_GfxShell.drawing3D = false;
        Sprite_SetNoCull(0);
        DrawFixture::TearDown();
    }

    // Four 4 x 4 frames side by side on a 16 x 4 page, owned entries.
    static void FourFrames(CSprite* s, int32_t ox = 0, int32_t oy = 0) {
        const int32_t page = MakeTexture(16, 4);
        std::vector<CTPageEntry> entries;
        // Frame f starts at texel f * 4, so its left edge has u = f / 4: frame 3 starts at 12 of
        // 16, u 0.75. DrawnFrame relies on this layout to turn a coordinate back into a frame
        // number.
        for (int16_t f = 0; f < 4; ++f) entries.push_back({static_cast<int16_t>(f * 4), 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)});
        s->SetFrameEntries(entries, ox, oy);
    }
    // The frame a pending quad was drawn from (its first texture coordinate on the 16 x 4 page).
    static int32_t DrawnFrame() {
        const Pending p = PendingBatch();
        // An empty batch means the draw was culled or refused, reported as -1. Tests with other
        // page sizes therefore look only at the sign of the result.
        if (p.v24.empty()) return -1;
        float u = p.v24[0].u;
        // The smallest u is the frame's left edge whichever corner comes first and even when the
        // quad is mirrored. Rounding then absorbs small float errors: 0.75 * 4 gives 3.
        for (const Vertex24& v : p.v24) u = std::min(u, v.u);
        return static_cast<int32_t>(std::lround(u * 4));
    }
};

TEST_F(SpriteDraw, FrameSelection) {
    CSprite s;
    FourFrames(&s);
    StartCanvas();
    struct Case {
        float image;
        int32_t frame;
    };
    // The image is floored and then wrapped into 0..3, also for negatives: 5.7 becomes 5, then 1;
    // -0.5 becomes -1, then 3; -9 plus three times 4 gives 3.
    for (const Case& c : {Case{5.7f, 1}, Case{-1, 3}, Case{-0.5f, 3}, Case{2, 2}, Case{-9, 3}}) {
        NewBatch();
        s.Draw(c.image, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(DrawnFrame(), c.frame) << c.image;
        NewBatch();
        // DrawSimple takes a whole frame number, so the floor is done here. A bare cast would turn
        // -0.5 into 0 and ask for frame 0 instead of 3.
        s.DrawSimple(static_cast<int32_t>(std::floor(c.image)), 10, 10);
        EXPECT_EQ(DrawnFrame(), c.frame) << c.image;
    }
    // An instance's image index is truncated: -0.5 is frame 0.
    CInstance inst(10, 10, 100001, 0, false);
    // Only the fraction is treated differently from Draw; the wrap is the same, so -1 is still
    // frame 3 and 6 is frame 2.
    for (const Case& c : {Case{-0.5f, 0}, Case{2.7f, 2}, Case{-1, 3}, Case{6, 2}}) {
        inst.image_index = c.image;
        NewBatch();
        s.DrawInstance(&inst);
        EXPECT_EQ(DrawnFrame(), c.frame) << c.image;
        NewBatch();
        s.DrawInstanceSimple(&inst);
        EXPECT_EQ(DrawnFrame(), c.frame) << c.image;
    }
    // No frames: nothing drawn, nothing printed.
    CSprite empty;
    // Without a fresh batch the quad of the last instance draw would still be pending and
    // DrawnFrame would return 2 rather than -1.
    NewBatch();
    empty.Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(DrawnFrame(), -1);
    EXPECT_EQ(console_.text, "");
    // A frame without a texture is reported on the main console, and the draw goes on.
    std::vector<uint32_t> texels(4, 0xFFFFFFFFu);
    CSprite bare;
    // The images are set but CreateTextures is not called, which leaves the frame without a
    // texture.
    ASSERT_TRUE(bare.SetFrameImages(texels.data(), 2, 2, 1, false, true, 0, 0));
    bare.SetName("spr_bare");
    bare.Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    // The console was just shown to be empty, so this exact match also proves that the message is
    // printed once.
    EXPECT_EQ(console_.text, "Error attempting to draw sprite spr_bare\n");
}

TEST_F(SpriteDraw, CullingByTheBoundingRadius) {
    CSprite s;
    const int32_t page = MakeTexture(32, 32);
    s.SetFrameEntries({{0, 0, 32, 32, 0, 0, 32, 32, 32, 32, static_cast<int16_t>(page)}}, 16, 16);
    // The origin is the centre, so the farthest corner is 16 * sqrt(2) = 22.63 away, and the
    // radius is that rounded up. The cases below are built on 23.
    ASSERT_EQ(s.BoundingRadius(), 23);
    StartCanvas();
    GR_UpdateViewBounds();
    const GfxViewBounds b = GR_GetTransformedViewBounds();
    // Halfway down the view, so only the horizontal distance can decide whether a sprite is
    // culled.
    const float y = (b.top + b.bottom) / 2.0f;
    struct Case {
        float x, scale;
        bool drawn;
    };
    // A sprite exactly one radius outside an edge is still drawn, and one unit further is not. The
    // radius grows with the size of the scale whatever its sign: at 2 or -2 it is 46, so 40
    // outside is drawn and 47 is not.
    for (const Case& c : {Case{b.left - 23.0f, 1, true}, Case{b.left - 24.0f, 1, false}, Case{b.right + 23.0f, 1, true},
                          Case{b.right + 24.0f, 1, false}, Case{b.left - 40.0f, 2, true}, Case{b.left - 40.0f, -2, true},
                          Case{b.left - 47.0f, -2, false}}) {
        NewBatch();
        s.Draw(0, c.x, y, c.scale, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(DrawnFrame() >= 0, c.drawn) << c.x << " scale " << c.scale;
    }
    // The 3D switch lets Draw through but not DrawSimple; the no-cull switch lets both through.
    const float far = b.left - 500.0f;
    g_GfxShell.drawing3D = true;
    NewBatch();
    s.Draw(0, far, y, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_GE(DrawnFrame(), 0);
    NewBatch();
    s.DrawSimple(0, far, y);
    EXPECT_EQ(DrawnFrame(), -1);
    // Switched off before the no-cull switch goes on, so the next draw can get through by that
    // switch alone.
    g_GfxShell.drawing3D = false;
    Sprite_SetNoCull(1);
    NewBatch();
    s.DrawSimple(0, far, y);
    EXPECT_GE(DrawnFrame(), 0);
}

TEST_F(SpriteDraw, MirroredRotatedSpriteWithOriginPixelByPixel) {
    // A 4 x 2 sprite of eight colours, origin (1, 1), made at run time from texels.
    std::vector<uint32_t> texels;
    // Red climbs from 20 to 230 in steps of 30, so no two texels match and a swapped or mirrored
    // one shows up. Red is the low byte: texel 3 has red 110, green 140, blue 200.
    for (uint32_t i = 0; i < 8; ++i) texels.push_back(0xFF000000u | (i * 30 + 20) | ((200 - i * 20) << 8) | ((i % 2) * 200u << 16));
    CSprite s;
    ASSERT_TRUE(s.SetFrameImages(texels.data(), 4, 2, 1, false, true, 1, 1));
    ASSERT_TRUE(s.CreateTextures());
    struct Case {
        float x, y, xscale, yscale, angle;
    };
    for (const Case& c : {Case{20, 20, -1, 1, 90}, Case{30, 24, 1, 1, 0}, Case{30, 24, -2, 3, 0}, Case{32, 20, 2, -1, 270}}) {
        CTexture* target = StartCanvas();
        s.Draw(0, c.x, c.y, c.xscale, c.yscale, c.angle, 0xFFFFFF, 1);
        const std::vector<uint32_t> pixels = Read(target);
        const double a = c.angle * 3.14159265358979 / 180.0;
        int32_t covered = 0;
        for (int32_t py = 0; py < kHeight; ++py)
            for (int32_t px = 0; px < kWidth; ++px) {
                // Back from the screen to the frame: undo the rotation, then the scale and origin.
                const double dx = px + 0.5 - c.x, dy = py + 0.5 - c.y;
                // Angles turn counter-clockwise on a screen whose y points down. In the first case
                // pixel (20, 20) has dx = dy = 0.5, so u = -0.5 and v = 0.5; dividing by the
                // scales -1 and 1 and adding the origin gives (1.5, 1.5), which is texel 1 of row
                // 1, index 5.
                const double u = dx * std::cos(a) - dy * std::sin(a), v = dx * std::sin(a) + dy * std::cos(a);
                const double tx = u / c.xscale + 1, ty = v / c.yscale + 1;
                const uint32_t got = At(pixels, kWidth, px, py) & 0xFFFFFF;
                // The test must come before the casts to size_t below, which need values that are
                // not negative. Pixels outside the sprite must keep the black of the canvas.
                if (tx < 0 || tx >= 4 || ty < 0 || ty >= 2) {
                    EXPECT_EQ(got, 0u) << px << "," << py;
                    continue;
                }
                ++covered;
                const uint32_t want = texels[static_cast<size_t>(ty) * 4 + static_cast<size_t>(tx)] & 0xFFFFFF;
                EXPECT_EQ(got, want) << px << "," << py << " case " << c.angle;
            }
        // Counts the pixels the inverse mapping put inside the frame: 8, 8, 48 and 16 for the four
        // cases. A smaller number would mean part of the sprite lay off the canvas and went
        // unchecked.
        EXPECT_EQ(covered, static_cast<int32_t>(std::lround(8 * std::fabs(c.xscale * c.yscale))));
    }
}

TEST_F(SpriteDraw, AlphaAndBlendModesByReadBack) {
    std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    CSprite s;
    ASSERT_TRUE(s.SetFrameImages(white.data(), 4, 4, 1, false, true, 0, 0));
    ASSERT_TRUE(s.CreateTextures());
    struct Case {
        int32_t mode;
        uint32_t colour;
        float alpha;
        int32_t red, green;
    };
    // Over grey 64: normal mixes by alpha, add adds the weighted source, max keeps the larger.
    for (const Case& c : {Case{0, 0xFFFFFF, 0.5f, 160, 160}, Case{1, 0xFFFFFF, 0.5f, 191, 191},
                          Case{0, 0x0000FF, 1.0f, 255, 0}, Case{1, 0x0000FF, 1.0f, 255, 64}, Case{0, 0xFFFFFF, 0.0f, 64, 64}}) {
        CTexture* target = StartCanvas(0xFF404040u);
        GR_SetBlendMode(c.mode);
        s.Draw(0, 8, 8, 1, 1, 0, c.colour, c.alpha);
        const std::vector<uint32_t> pixels = Read(target);
        const uint32_t p = At(pixels, kWidth, 9, 9);
        // Half alpha gives 127.5 + 32 = 159.5 when mixed and 127.5 + 64 = 191.5 when added, so
        // either rounding is accepted. Colours keep red in the low byte: 0x0000FF added over grey
        // saturates red at 255 and leaves green at 64.
        EXPECT_NEAR(static_cast<int32_t>(p & 0xFF), c.red, 1) << c.mode << " " << c.alpha;
        EXPECT_NEAR(static_cast<int32_t>((p >> 8) & 0xFF), c.green, 1) << c.mode << " " << c.alpha;
        // The sprite covers 8..11 in both directions, so this pixel must still show the grey.
        EXPECT_EQ(At(pixels, kWidth, 20, 20) & 0xFFFFFF, 0x404040u);
        // The blend mode stays set after a draw, so it is put back to normal before the next
        // canvas.
        GR_SetBlendMode(0);
    }
}

TEST_F(SpriteDraw, AddFromAPngStripInTheGameFolder) {
    FileArea area;
    area.Create();
    // Three 4 x 4 frames: red, green, blue, each with a transparent left column.
    const uint32_t colours[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    // Zero is fully transparent, so the columns skipped below, x = 0, 4 and 8, stay see-through.
    // Column 5 belongs to frame 5 / 4 = 1 and is green.
    std::vector<uint32_t> strip(12 * 4, 0);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 12; ++x)
            if (x % 4) strip[static_cast<size_t>(y) * 12 + x] = colours[x / 4];
    const std::vector<uint8_t> png = datafile::MakePngImage(12, 4, strip);
    FileArea::Put(area.game + "strip.png", std::string(png.begin(), png.end()));
    FileArea::Put(area.game + "broken.png", "\x89PNG not really");

    EXPECT_EQ(Sprite_Add("broken.png", 1, false, false, false, true, 0, 0), -1);
    // Precise masks are made for transparent sprites: the background (the bottom-left pixel's
    // colour) is removed.
    const int32_t index = Sprite_Add("strip.png", 3, true, true, false, true, 2, 2);
    // Index 0 also shows that the failed load above did not use up a slot in the table.
    ASSERT_EQ(index, 0);
    EXPECT_STREQ(Sprite_GetName(index), "__newsprite0");
    const CSprite* s = Sprite_Get(index);
    EXPECT_EQ(s->FrameCount(), 3);
    EXPECT_EQ(s->Width(), 4);
    EXPECT_EQ(s->XOrigin(), 2);
    EXPECT_EQ(s->Box().left, 1);  // the transparent column is outside the automatic box
    EXPECT_EQ(s->Box().right, 3);
    // Precise masks from the alpha: the transparent column never hits.
    EXPECT_FALSE(s->PointInMask(1, {0, 0, 99, 99}, 10, 10, 1, 1, 0, 8, 10));
    // With origin 2 placed at 10 the frame begins at x 8, so x 8 falls on column 0 and x 9 on
    // column 1. The box passed in is wide enough to leave the decision to the mask.
    EXPECT_TRUE(s->PointInMask(1, {0, 0, 99, 99}, 10, 10, 1, 1, 0, 9, 10));

    CTexture* target = StartCanvas();
    s->Draw(1, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<uint32_t> pixels = Read(target);
    // The frame lands on 8..11 in both directions: the transparent column at 8, the first and last
    // green pixels at 9 and 11, and 12 just past the end.
    EXPECT_EQ(At(pixels, kWidth, 8, 8) & 0xFFFFFF, 0u);
    EXPECT_EQ(At(pixels, kWidth, 9, 8) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(At(pixels, kWidth, 11, 11) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(At(pixels, kWidth, 12, 12) & 0xFFFFFF, 0u);
    area.Destroy();
}

// Adds the registered built-ins to the sprite fixture, so a test can call them by name as a script
// would. The function table is freed before the sprites and the device go down.
class SpriteDrawBuiltins : public SpriteDraw {
protected:
    void SetUp() override {
        SpriteDraw::SetUp();
        Function_Graphics_Register();
    }
    void TearDown() override {
        Code_Function_Free();
        SpriteDraw::TearDown();
    }
    // Looks the routine up and runs it with `self` as both self and other. The arguments are freed
    // here, so callers can pass temporaries. A result handed over through `out` belongs to the
    // caller, who must free it; otherwise it is freed here. The ASSERTs need a void function and
    // leave only this helper, not the test.
    static void Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr, RValue* out = nullptr) {
        int id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        TRoutine routine = nullptr;
        Code_Function_Get(id, nullptr, &routine, nullptr);
        RValue result = Undefined();
        routine(&result, self, self, static_cast<int>(args.size()), args.data());
        for (RValue& v : args) Value_Free(&v);
        if (out)
            *out = result;
        else
            Value_Free(&result);
    }
};

TEST_F(SpriteDrawBuiltins, NamesCountsFramesAndReports) {
    struct Entry {
        const char* name;
        int argc;
    };
    // Ids must rise in the order of the list, so the order of the entries matters. Other functions
    // may be registered in between.
    int32_t previous = -1;
    for (const Entry& e : {Entry{"sprite_get_uvs", 2}, Entry{"sprite_get_texture", 2}, Entry{"collision_shape", 9},
                           Entry{"draw_self", 0}, Entry{"draw_sprite", 4}, Entry{"draw_shape", 11},
                           Entry{"draw_shape_string", 10}, Entry{"draw_sprite_ext", 9}, Entry{"draw_sprite_general", 16},
                           Entry{"draw_sprite_part", 8}, Entry{"draw_sprite_part_ext", 12}, Entry{"draw_sprite_pos", 11},
                           Entry{"draw_sprite_stretched", 6}, Entry{"draw_sprite_stretched_ext", 8},
                           Entry{"draw_sprite_tiled", 4}, Entry{"draw_sprite_tiled_ext", 8}}) {
        int id = -1;
        ASSERT_TRUE(Code_Function_Find(e.name, &id)) << e.name;
        // Starts at a count no entry has, so a lookup that left it untouched would fail the
        // comparison.
        int argc = -2;
        Code_Function_Get(id, nullptr, nullptr, &argc);
        EXPECT_EQ(argc, e.argc) << e.name;
        EXPECT_GT(id, previous) << e.name;
        previous = id;
    }

    const int32_t index = Sprite_Create();
    FourFrames(Sprite_Get(index));
    StartCanvas();
    CInstance inst(10, 10, 100001, 0, false);
    inst.sprite_index = index;
    inst.image_index = 2.7f;
    // A negative frame is the caller's image, floored; draw_sprite_pos takes -1 as the last frame.
    NewBatch();
    Call("draw_sprite", {Real(index), Real(-1), Real(10), Real(10)}, &inst);
    EXPECT_EQ(DrawnFrame(), 2);
    NewBatch();
    // The caller's image is still 2.7, so frame 3 can only come from wrapping -1.
    Call("draw_sprite_pos", {Real(index), Real(-1), Real(0), Real(0), Real(4), Real(0), Real(4), Real(4), Real(0), Real(4), Real(1)}, &inst);
    EXPECT_EQ(DrawnFrame(), 3);
    NewBatch();
    Call("draw_self", {}, &inst);
    EXPECT_EQ(DrawnFrame(), 2);
    NewBatch();
    // No instance is passed, so the frame has to come from the argument: 1.5 is floored to 1.
    Call("draw_sprite_ext", {Real(index), Real(1.5), Real(10), Real(10), Real(1), Real(1), Real(0), Real(0xFFFFFF), Real(1)});
    EXPECT_EQ(DrawnFrame(), 1);

    // sprite_get_uvs of a page frame, and of a sprite drawn from its own texture.
    RValue uvs;
    Call("sprite_get_uvs", {Real(index), Real(1)}, nullptr, &uvs);
    ASSERT_EQ(uvs.Kind(), KIND_ARRAY);
    RValue element = Undefined();
    ASSERT_TRUE(Array_GetElement(&element, &uvs, 0));
    // Frame 1 covers texels 4 to 8 of 16, so element 0, its left edge, is 0.25 and element 2, its
    // right edge, is 0.5.
    EXPECT_DOUBLE_EQ(element.val, 0.25);
    ASSERT_TRUE(Array_GetElement(&element, &uvs, 2));
    EXPECT_DOUBLE_EQ(element.val, 0.5);
    Value_Free(&uvs);
    std::vector<uint32_t> texels(4, 0xFFFFFFFFu);
    const int32_t own = Sprite_Create();
    ASSERT_TRUE(Sprite_Get(own)->SetFrameImages(texels.data(), 2, 2, 1, false, true, 0, 0));
    Call("sprite_get_uvs", {Real(own), Real(0)}, nullptr, &uvs);
    // The frame fills its own texture, so the first four values span 0 to 1 instead of part of a
    // page.
    const double want[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    for (int32_t i = 0; i < 8; ++i) {
        ASSERT_TRUE(Array_GetElement(&element, &uvs, i));
        EXPECT_EQ(element.val, want[i]) << i;
    }
    Value_Free(&uvs);

    // A deleted sprite reports, without ending the game.
    Sprite_Delete(index);
    // Cleared before each call, so LastMessage can only return what that call reported.
    ClearErrors();
    Call("draw_sprite", {Real(index), Real(0), Real(10), Real(10)});
    EXPECT_EQ(LastMessage(), "Trying to draw non-existing sprite.");
    EXPECT_FALSE(g_ErrorState.fatalShown);
    ClearErrors();
    Call("sprite_get_texture", {Real(index), Real(0)});
    EXPECT_EQ(LastMessage(), "Trying to get texture from non-existing sprite.");
    ClearErrors();
}

}  // namespace
