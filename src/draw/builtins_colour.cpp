// builtins_colour.cpp - colour_get_*, make_colour_rgb/hsv and merge_colour.
#include "data/builtins/builtin_table.h"
#include "draw/builtins_draw.h"
#include "draw/colour.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

// Answers colour queries and builds colours: typed arguments are read, handed to the Colour_
// helpers, and the number that comes back is written into result. The hue, saturation and value
// getters convert the whole colour and keep one component of it. Nothing is stored between calls.
// The table near the end ties names to functions, the two spellings of a name sharing one
// function, and the register function adds it as one block.
#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int, RValue* args)

BUILTIN(F_ColourGetRed) { Value_SetReal(result, Colour_Red(JXGI32(args, 0))); }
BUILTIN(F_ColourGetGreen) { Value_SetReal(result, Colour_Green(JXGI32(args, 0))); }
BUILTIN(F_ColourGetBlue) { Value_SetReal(result, Colour_Blue(JXGI32(args, 0))); }
BUILTIN(F_ColourGetHue) {
    // The cast keeps the 32 bits as they are, so an argument of -1 reaches the conversion as
    // 0xFFFFFFFF.
    Value_SetReal(result, Colour_ToHSV(static_cast<uint32_t>(JXGI32(args, 0))).hue);
}
BUILTIN(F_ColourGetSaturation) {
    Value_SetReal(result, Colour_ToHSV(static_cast<uint32_t>(JXGI32(args, 0))).saturation);
}
BUILTIN(F_ColourGetValue) {
    Value_SetReal(result, Colour_ToHSV(static_cast<uint32_t>(JXGI32(args, 0))).value);
}

BUILTIN(F_MakeColourRGB) {
    int32_t red = JXGI32(args, 0);
    int32_t green = JXGI32(args, 1);
    int32_t blue = JXGI32(args, 2);
    Value_SetReal(result, Colour_MakeRGB(red, green, blue));
}

BUILTIN(F_MakeColourHSV) {
    float hue = JXGF(args, 0);
    float saturation = JXGF(args, 1);
    float value = JXGF(args, 2);
    // The three floats pass through the clamp first, so the conversion sees only what the clamp
    // returns.
    Value_SetReal(result, Colour_FromHSV(Colour_ClampHSV(hue, saturation, value)));
}

BUILTIN(F_MergeColour) {
    uint32_t c1 = static_cast<uint32_t>(JXGI32(args, 0));
    uint32_t c2 = static_cast<uint32_t>(JXGI32(args, 1));
    Value_SetReal(result, Colour_Merge(c1, c2, JXGF(args, 2)));
}

// The number in an entry matches how many arguments its function reads. The functions ignore the
// count passed to them, so keep the two in step.
constexpr BuiltinEntry kColourBuiltins[] = {
    {"colour_get_red", F_ColourGetRed, 1},
    {"color_get_red", F_ColourGetRed, 1},
    {"colour_get_green", F_ColourGetGreen, 1},
    {"color_get_green", F_ColourGetGreen, 1},
    {"colour_get_blue", F_ColourGetBlue, 1},
    {"color_get_blue", F_ColourGetBlue, 1},
    {"colour_get_hue", F_ColourGetHue, 1},
    {"color_get_hue", F_ColourGetHue, 1},
    {"colour_get_saturation", F_ColourGetSaturation, 1},
    {"color_get_saturation", F_ColourGetSaturation, 1},
    {"colour_get_value", F_ColourGetValue, 1},
    {"color_get_value", F_ColourGetValue, 1},
    {"make_colour_rgb", F_MakeColourRGB, 3},
    {"make_color_rgb", F_MakeColourRGB, 3},
    {"make_colour", F_MakeColourRGB, 3},
    {"make_color", F_MakeColourRGB, 3},
    {"make_colour_hsv", F_MakeColourHSV, 3},
    {"make_color_hsv", F_MakeColourHSV, 3},
    {"merge_colour", F_MergeColour, 3},
    {"merge_color", F_MergeColour, 3},
};

}  // namespace

void Draw_RegisterColourBuiltins() { Builtins_AddTable<kColourBuiltins>(); }

#undef BUILTIN
