// colour_test.cpp - the colour built-ins through the registry: channels, hue-saturation-value in
// both directions and their round trips, merges with ties to even and wrapping, the carry and
// borrow of make_colour_rgb, clamping of make_colour_hsv, and the fast entry points.
#include <gtest/gtest.h>

#include <cstdlib>

#include "draw/builtins_draw.h"
#include "draw/colour.h"
#include "support/builtin_call_fixture.h"

namespace {

class ColourBuiltins : public BuiltinCallFixture {
protected:
    void SetUp() override {
        BuiltinCallFixture::SetUp();
        Draw_RegisterColourBuiltins();
    }
};

TEST_F(ColourBuiltins, Results) {
    struct Case {
        const char* name;
        std::vector<ValueDesc> args;
        double want;
    } cases[] = {
        {"colour_get_red", {N(0x123456)}, 0x56},
        {"color_get_green", {N(0x123456)}, 0x34},
        {"colour_get_blue", {N(0x123456)}, 0x12},
        {"colour_get_blue", {N(-1)}, 0xFF},
        {"colour_get_hue", {N(0xFF0000)}, 170},
        {"colour_get_hue", {N(0x00FFFF)}, 42.5},  // yellow: not rounded
        {"colour_get_hue", {N(0x808080)}, 0},
        {"colour_get_saturation", {N(0x808080)}, 0},
        {"colour_get_saturation", {N(0x0000FF)}, 255},
        {"colour_get_value", {N(0xFFFFFF)}, 255},
        {"color_get_value", {N(0)}, 0},
        {"make_colour_rgb", {N(256), N(0), N(0)}, 256},   // the excess carries into green
        {"make_colour_rgb", {N(-1), N(0), N(0)}, -1},     // and a negative borrows
        {"make_color_rgb", {N(0x56), N(0x34), N(0x12)}, 0x123456},
        {"make_colour", {N(0), N(256), N(0)}, 65536},
        {"make_color", {N(1), N(2), N(3)}, 0x030201},
        {"make_colour_hsv", {N(255), N(255), N(255)}, 0x0000FF},  // a full turn is red again
        {"make_colour_hsv", {N(0), N(0), N(128)}, 0x808080},
        {"make_colour_hsv", {N(-10), N(300), N(300)}, 0x0000FF},  // clamped first
        {"make_color_hsv", {N(85), N(255), N(255)}, 0x00FF00},
        {"make_colour_hsv", {N(170), N(255), N(128)}, 0x800000},
        {"merge_colour", {N(0x000000), N(0xFFFFFF), N(0.5)}, 0x808080},  // 127.5 goes to the even 128
        {"merge_colour", {N(0x000000), N(0x020202), N(0.25)}, 0x000000},  // 0.5 goes to the even 0
        {"merge_colour", {N(0x000000), N(0xFFFFFF), N(2)}, 0xFEFEFE},    // wraps, not clamped
        {"merge_color", {N(0x000000), N(0xFFFFFF), N(-1)}, 0x010101},
        {"merge_colour", {N(0x0000FF), N(0xFF0000), N(0)}, 0x0000FF},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(Number(c.name, c.args), c.want) << c.name;
}

TEST_F(ColourBuiltins, HsvRoundTrips) {
    // Colour -> HSV -> colour gives the colour back, channel for channel.
    for (uint32_t r = 0; r < 256; r += 15) {
        for (uint32_t g = 0; g < 256; g += 17) {
            for (uint32_t b = 0; b < 256; b += 51) {
                uint32_t colour = b << 16 | g << 8 | r;
                uint32_t back = Colour_FromHSV(Colour_ToHSV(colour));
                for (int shift = 0; shift <= 16; shift += 8) {
                    int diff = static_cast<int>((back >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF);
                    EXPECT_LE(std::abs(diff), 1) << std::hex << colour << " came back as " << back;
                }
            }
        }
    }
    // Pure hues come back exactly.
    for (uint32_t colour : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x00FFFFu, 0xFF00FFu, 0xFFFF00u, 0xFFFFFFu, 0x808080u}) {
        EXPECT_EQ(Colour_FromHSV(Colour_ToHSV(colour)), colour) << std::hex << colour;
    }
    // HSV -> colour -> HSV keeps the hue of saturated colours within a step.
    for (int hue = 0; hue < 255; hue += 5) {
        double made = Number("make_colour_hsv", {N(hue), N(255), N(255)});
        EXPECT_NEAR(Number("colour_get_hue", {N(made)}), hue, 1.0) << hue;
    }
}

TEST_F(ColourBuiltins, FastEntryPoints) {
    EXPECT_EQ(Inline_ColourGetRed(0x123456), 0x56);
    EXPECT_EQ(Inline_ColourGetGreen(0x123456), 0x34);
    EXPECT_EQ(Inline_ColourGetBlue(0x123456), 0x12);
    EXPECT_EQ(Inline_MakeColourRGB(1, 2, 3), 0x030201);
    EXPECT_EQ(Inline_MakeColourRGB(0, 0x1000001, 0), 256);  // green masked to 24 bits first
}

}  // namespace
