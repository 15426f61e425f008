// lights_test.cpp - the light built-ins and both light tables: what draw_light_get reads back,
// index checks, kinds that clear each other's vectors, colour bytes that survive the round trip,
// the ambient word and lighting switch; and on the device, a lit primitive coloured by the lit
// program's formula (vertex colour x light colour x facing, plus ambient).
#include <algorithm>
#include <cmath>

#include "gfx/builtins_gpu_fixture.h"
#include "gfx/state/lights.h"

namespace {

using Lights = GpuBuiltinsFixture;

TEST_F(Lights, DefinedLightsReadBack) {
    Call("draw_light_define_direction", {Real(0), Real(0), Real(0), Real(2), Real(0x00FF00)});
    std::vector<double> light = Reals("draw_light_get", {Real(0)});
    // Off, directional, the negated unit direction with 1, and the colour with an opaque alpha.
    EXPECT_EQ(light, (std::vector<double>{0, 0, -0.0, -0.0, -1, 1, 4278255360.0}));
    EXPECT_TRUE(std::signbit(light[2]));
    Call("draw_light_enable", {Real(0), Real(1)});
    EXPECT_EQ(Reals("draw_light_get", {Real(0)})[0], 1);

    Call("draw_light_define_point", {Real(3), Real(10), Real(20), Real(30), Real(100), Real(0x0000FF)});
    EXPECT_EQ(Reals("draw_light_get", {Real(3)}), (std::vector<double>{0, 1, 10, 20, 30, 100, 4278190335.0}));

    // Redefining a light clears the vector of its former kind.
    Call("draw_light_define_direction", {Real(3), Real(3), Real(0), Real(4), Real(0)});
    const ScriptLight* script = GR_Light_Script(3);
    EXPECT_EQ(script->kind, 0);
    EXPECT_EQ(std::vector<float>(script->positionRange, script->positionRange + 4), std::vector<float>(4, 0.0f));
    EXPECT_FLOAT_EQ(script->direction[0], -0.6f);
    EXPECT_FLOAT_EQ(script->direction[2], -0.8f);
    Call("draw_light_define_point", {Real(3), Real(1), Real(2), Real(3), Real(4), Real(0)});
    EXPECT_EQ(std::vector<float>(script->direction, script->direction + 4), std::vector<float>(4, 0.0f));
}

TEST_F(Lights, IndexesAreChecked) {
    const char* kRange = "Light index out of range - must be between 0 and 7 (inclusive)";
    EXPECT_EQ(Reported([] { Call("draw_light_enable", {Real(8), Real(1)}); }), kRange);
    EXPECT_EQ(Reported([] { Call("draw_light_define_direction", {Real(-1), Real(1), Real(0), Real(0), Real(0)}); }),
              kRange);
    EXPECT_EQ(Reported([] { Call("draw_light_define_point", {Real(8), Real(1), Real(0), Real(0), Real(1), Real(0)}); }),
              kRange);
    for (int32_t i = 0; i < GR_LIGHTS; ++i) EXPECT_EQ(GR_Light_Script(i)->enabled, 0.0f);
    EXPECT_EQ(Reported([] { Call("draw_light_get", {Real(8)}); }), "draw_light_get() - light index out of range");
    EXPECT_EQ(Reported([] { Call("draw_light_get"); }),
              "draw_light_get() - wrong number of arguments - should take light index");
}

TEST_F(Lights, ColourBytesRoundTripExactly) {
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t colour = byte | ((255 - byte) << 8) | (((byte * 7) & 0xFF) << 16);
        Call("draw_light_define_point", {Real(1), Real(0), Real(0), Real(0), Real(1), Real(colour)});
        EXPECT_EQ(Reals("draw_light_get", {Real(1)})[6], static_cast<double>(0xFF000000u | colour)) << byte;
    }
}

TEST_F(Lights, AmbientWordAndLightingSwitch) {
    EXPECT_EQ(Number("draw_light_get_ambient"), 4294967295.0);
    Call("draw_light_define_ambient", {Real(0x404040)});
    EXPECT_EQ(Number("draw_light_get_ambient"), 4210752);  // the alpha byte is kept as given
    EXPECT_EQ(Number("draw_get_lighting"), 0);
    Call("draw_set_lighting", {Real(1)});
    EXPECT_EQ(Number("draw_get_lighting"), 1);
    EXPECT_EQ(CStateManager::GetRenderState(RS_LIGHTING), 1u);
    // The legacy names share the routines.
    Register(false);
    Call("d3d_set_lighting", {Real(0)});
    EXPECT_EQ(CStateManager::GetRenderState(RS_LIGHTING), 0u);
}

class LitDrawing : public GpuBuiltinsFixture {
protected:
    // A 16x16 square at (8, 8) facing the 2D camera (normal towards it), in one vertex colour.
    static void DrawLitSquare(uint32_t colour) {
        auto* v = static_cast<Vertex36*>(VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, GR_GetWhiteTexture(), 36, 6));
        const float corners[6][2] = {{8, 8}, {24, 8}, {8, 24}, {24, 8}, {24, 24}, {8, 24}};
        for (int32_t i = 0; i < 6; ++i) v[i] = {corners[i][0], corners[i][1], 0, 0, 0, -1, colour, 0.5f, 0.5f};
        VertexBuilder_Flush();
    }
    // The lit program's answer for one channel: min(vertex x sum of (light x facing) + ambient, 1),
    // as a byte; `lights` is that sum in bytes.
    static int32_t Lit(int32_t vertex, double lights, int32_t ambient) {
        double c = std::min(vertex / 255.0 * (lights / 255.0) + ambient / 255.0, 1.0);
        return static_cast<int32_t>(std::lround(c * 255.0));
    }
    static void ExpectPixel(uint32_t got, int32_t r, int32_t g, int32_t b, const char* what) {
        EXPECT_NEAR(static_cast<int32_t>(got & 0xFF), r, 1) << what;
        EXPECT_NEAR(static_cast<int32_t>((got >> 8) & 0xFF), g, 1) << what;
        EXPECT_NEAR(static_cast<int32_t>((got >> 16) & 0xFF), b, 1) << what;
    }
};

TEST_F(LitDrawing, ALightColoursALitPrimitiveByTheFormula) {
    CTexture* target = StartCanvas(0xFF000000u);
    const uint32_t kGrey = 0xFF808080u;
    Call("draw_light_define_ambient", {Real(0x102030)});  // red 0x30, green 0x20, blue 0x10
    // Pointing into the screen at 60 degrees from the square's normal: facing cos 60 = 0.5.
    Call("draw_light_define_direction",
         {Real(0), Real(std::sin(M_PI / 3)), Real(0), Real(std::cos(M_PI / 3)), Real(0x40FFC0)});
    Call("draw_light_enable", {Real(0), Real(1)});

    // Lighting off: the vertex colour passes unchanged.
    DrawLitSquare(kGrey);
    ExpectPixel(At(Read(target), kWidth, 16, 16), 0x80, 0x80, 0x80, "unlit");

    Call("draw_set_lighting", {Real(1)});
    DrawLitSquare(kGrey);
    ExpectPixel(At(Read(target), kWidth, 16, 16), Lit(0x80, 0xC0 * 0.5, 0x30), Lit(0x80, 0xFF * 0.5, 0x20),
                Lit(0x80, 0x40 * 0.5, 0x10), "one light");

    // A second light, head on, adds its full colour and the green sum saturates; a light that is
    // defined but switched off adds nothing.
    Call("draw_light_define_direction", {Real(1), Real(0), Real(0), Real(1), Real(0xFFFFFF)});
    Call("draw_light_enable", {Real(1), Real(1)});
    Call("draw_light_define_point", {Real(2), Real(16), Real(16), Real(-1), Real(1000), Real(0xFFFFFF)});
    DrawLitSquare(0xFF80FFFFu);
    ExpectPixel(At(Read(target), kWidth, 16, 16), Lit(0xFF, 0xC0 * 0.5 + 0xFF, 0x30), 255,
                Lit(0x80, 0x40 * 0.5 + 0xFF, 0x10), "two lights");

    // Only the ambient colour when every light is off; a light facing away adds nothing.
    Call("draw_light_enable", {Real(0), Real(0)});
    Call("draw_light_define_direction", {Real(1), Real(0), Real(0), Real(-1), Real(0xFFFFFF)});
    DrawLitSquare(kGrey);
    ExpectPixel(At(Read(target), kWidth, 16, 16), 0x30, 0x20, 0x10, "ambient only");
}

}  // namespace
