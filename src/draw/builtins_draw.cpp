// builtins_draw.cpp - the draw built-ins: shapes and primitives, the draw state, pixels and
// screen saves. Thin: arguments are read with the typed readers and handed to the drawing layer.
#include "draw/builtins_draw.h"

#include <algorithm>
#include <tuple>

#include "datafile/run_state.h"
#include "data/builtins/builtin_table.h"
#include "draw/draw_flags.h"
#include "draw/screen_read.h"
#include "gfx/state/draw_state.h"
#include "gfx/batch/primitive_list.h"
#include "gfx/batch/primitives.h"
#include "gfx/state/state_manager.h"
#include "gfx/texture/texture_table.h"
#include "gfx/texture/tpage_entry.h"
#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

// Turns built-in calls into calls on the drawing layer, reading arguments by position and, for
// queries, writing a number into result. Where several arguments are read, they go into locals or
// a braced std::tuple before the call, because both fix a left-to-right reading order that plain
// function arguments do not have. g_DrawFlags keeps the vector antialias and skeleton blend
// settings between calls, while colour, alpha and blending go to the GR_ state functions. Path
// drawing depends on a callback that has to be installed first. The register functions at the end
// add the tables in separate blocks.
DrawFlags g_DrawFlags;

// Assigns a freshly initialised object over the old one, so a field added to DrawFlags is reset
// too without a change here.
void DrawFlags_Reset() { g_DrawFlags = DrawFlags{}; }

namespace {

// The argument count is left unnamed, so the bodies cannot check it: they rely on args holding as
// many values as the table entry states.
#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int, RValue* args)

inline float DrawF(RValue* args, int i) { return JXGF(args, i); }
// The signed value is converted modulo 2^32, which keeps its bits: -1 becomes 0xFFFFFFFF. Masking,
// where it is wanted, is left to the built-in.
inline uint32_t DrawC(RValue* args, int i) { return static_cast<uint32_t>(JXGI32(args, i)); }
inline bool B(RValue* args, int i) { return JXGB(args, i); }
// A flag some shapes read as a real: true above 0.
inline bool Positive(RValue* args, int i) { return JXGR(args, i) > 0; }

// ---- shapes ----

BUILTIN(F_DrawClear) { (void)result; GR_Draw_Clear((DrawC(args, 0) & 0xFFFFFFu) | 0xFF000000u); }
// Here the colour is passed on as read, with alpha as a separate float. draw_clear instead keeps
// the low 24 bits and forces the top byte to 0xFF, so 0x120000FF becomes 0xFF0000FF.
BUILTIN(F_DrawClearAlpha) {
    (void)result;
    std::apply(GR_Draw_ClearAlpha, std::tuple{DrawC(args, 0), DrawF(args, 1)});
}
BUILTIN(F_DrawPoint) {
    (void)result;
    // The braces matter: elements of a braced initialiser are evaluated left to right, so argument
    // 0 is read before argument 1. Calling std::make_tuple or the drawing function directly would
    // lose that guarantee.
    std::apply(GR_Draw_Point, std::tuple{DrawF(args, 0), DrawF(args, 1)});
}
BUILTIN(F_DrawPointColour) {
    (void)result;
    std::apply(GR_Draw_PointColour, std::tuple{DrawF(args, 0), DrawF(args, 1), DrawC(args, 2)});
}
BUILTIN(F_DrawLine) {
    (void)result;
    std::apply(GR_Draw_Line, std::tuple{DrawF(args, 0), DrawF(args, 1), DrawF(args, 2), DrawF(args, 3)});
}
BUILTIN(F_DrawLineColour) {
    (void)result;
    // Four coordinates come first, then one colour for each end of the line.
    std::apply(GR_Draw_LineColour,
               std::tuple{DrawF(args, 0), DrawF(args, 1), DrawF(args, 2), DrawF(args, 3), DrawC(args, 4), DrawC(args, 5)});
}
BUILTIN(F_DrawLineWidth) {
    (void)result;
    std::apply(GR_Draw_LineWidth, std::tuple{DrawF(args, 0), DrawF(args, 1), DrawF(args, 2), DrawF(args, 3), DrawF(args, 4)});
}
BUILTIN(F_DrawLineWidthColour) {
    (void)result;
    // The width sits between the coordinates and the colours, which moves the colours to arguments
    // 5 and 6, against 4 and 5 in the version without a width.
    std::apply(GR_Draw_LineWidthColour, std::tuple{DrawF(args, 0), DrawF(args, 1), DrawF(args, 2), DrawF(args, 3), DrawF(args, 4),
                                                   DrawC(args, 5), DrawC(args, 6)});
}
BUILTIN(F_DrawRectangle) {
    (void)result;
    // Separate statements give the same reading order as the braced tuples. Folding these reads
    // into the call below would leave their order to the compiler.
    const float arg0 = DrawF(args, 0);
    const float arg1 = DrawF(args, 1);
    const float arg2 = DrawF(args, 2);
    const float arg3 = DrawF(args, 3);
    const bool arg4 = B(args, 4);
    GR_Draw_Rectangle(arg0, arg1, arg2, arg3, arg4);
}
BUILTIN(F_DrawRectangleColour) {
    (void)result;
    const float arg0 = DrawF(args, 0);
    const float arg1 = DrawF(args, 1);
    const float arg2 = DrawF(args, 2);
    const float arg3 = DrawF(args, 3);
    const uint32_t arg4 = DrawC(args, 4);
    const uint32_t arg5 = DrawC(args, 5);
    const uint32_t arg6 = DrawC(args, 6);
    const uint32_t arg7 = DrawC(args, 7);
    const bool arg8 = B(args, 8);
    GR_Draw_RectangleColour(arg0, arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8);
}
BUILTIN(F_DrawRoundRect) {
    (void)result;
    const float arg0 = DrawF(args, 0);
    const float arg1 = DrawF(args, 1);
    const float arg2 = DrawF(args, 2);
    const float arg3 = DrawF(args, 3);
    const bool arg4 = B(args, 4);
    // The two 10.0f values fill the places that draw_roundrect_ext takes from arguments 4 and 5,
    // so the last flag is argument 4 here and argument 6 there.
    GR_Draw_RoundRect(arg0, arg1, arg2, arg3, 10.0f, 10.0f, arg4);
}
BUILTIN(F_DrawRoundRectExt) {
    (void)result;
    // The last flag goes through Positive and not B, so it is decided by the sign of the real: 0.3
    // is true, while 0 and -1 are false.
    std::apply(GR_Draw_RoundRect, std::tuple{DrawF(args, 0), DrawF(args, 1), DrawF(args, 2), DrawF(args, 3), DrawF(args, 4),
                                             DrawF(args, 5), Positive(args, 6)});
}
BUILTIN(F_DrawRoundRectColour) {
    (void)result;
    const float arg0 = DrawF(args, 0);
    const float arg1 = DrawF(args, 1);
    const float arg2 = DrawF(args, 2);
    const float arg3 = DrawF(args, 3);
    const uint32_t arg4 = DrawC(args, 4);
    const uint32_t arg5 = DrawC(args, 5);
    const bool arg6 = B(args, 6);
    // Uses the same fixed 10 by 10 as draw_roundrect. The colours therefore start at argument 4,
    // where the ext version has them at 6.
    GR_Draw_RoundRectColour(arg0, arg1, arg2, arg3, 10.0f, 10.0f, arg4, arg5, arg6);
}
BUILTIN(F_DrawRoundRectColourExt) {
    (void)result;
    const float arg0 = DrawF(args, 0);
    const float arg1 = DrawF(args, 1);
    const float arg2 = DrawF(args, 2);
    const float arg3 = DrawF(args, 3);
    const float arg4 = DrawF(args, 4);
    const float arg5 = DrawF(args, 5);
    const uint32_t arg6 = DrawC(args, 6);
    const uint32_t arg7 = DrawC(args, 7);
    const bool arg8 = B(args, 8);
    GR_Draw_RoundRectColour(arg0, arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8);
}
BUILTIN(F_DrawTriangle) {
    (void)result;
    // Three coordinate pairs, then a flag tested as greater than zero, as in draw_roundrect_ext.
    // The coloured triangle reads its flag with B instead.
    std::apply(GR_Draw_Triangle, std::tuple{DrawF(args, 0), DrawF(args, 1), DrawF(args, 2), DrawF(args, 3), DrawF(args, 4),
                                            DrawF(args, 5), Positive(args, 6)});
}
BUILTIN(F_DrawTriangleColour) {
    (void)result;
    const float arg0 = DrawF(args, 0);
    const float arg1 = DrawF(args, 1);
    const float arg2 = DrawF(args, 2);
    const float arg3 = DrawF(args, 3);
    const float arg4 = DrawF(args, 4);
    const float arg5 = DrawF(args, 5);
    // One colour for each of the three corners, in the order the coordinate pairs were given.
    const uint32_t arg6 = DrawC(args, 6);
    const uint32_t arg7 = DrawC(args, 7);
    const uint32_t arg8 = DrawC(args, 8);
    const bool arg9 = B(args, 9);
    GR_Draw_TriangleColour(arg0, arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9);
}
BUILTIN(F_DrawCircle) {
    (void)result;
    const float arg0 = DrawF(args, 0);
    const float arg1 = DrawF(args, 1);
    const float arg2 = DrawF(args, 2);
    const bool arg3 = B(args, 3);
    GR_Draw_Circle(arg0, arg1, arg2, arg3);
}
BUILTIN(F_DrawCircleColour) {
    (void)result;
    const float arg0 = DrawF(args, 0);
    const float arg1 = DrawF(args, 1);
    const float arg2 = DrawF(args, 2);
    const uint32_t arg3 = DrawC(args, 3);
    const uint32_t arg4 = DrawC(args, 4);
    const bool arg5 = B(args, 5);
    GR_Draw_CircleColour(arg0, arg1, arg2, arg3, arg4, arg5);
}
BUILTIN(F_DrawEllipse) {
    (void)result;
    const float arg0 = DrawF(args, 0);
    const float arg1 = DrawF(args, 1);
    const float arg2 = DrawF(args, 2);
    const float arg3 = DrawF(args, 3);
    const bool arg4 = B(args, 4);
    GR_Draw_Ellipse(arg0, arg1, arg2, arg3, arg4);
}
BUILTIN(F_DrawEllipseColour) {
    (void)result;
    const float arg0 = DrawF(args, 0);
    const float arg1 = DrawF(args, 1);
    const float arg2 = DrawF(args, 2);
    const float arg3 = DrawF(args, 3);
    const uint32_t arg4 = DrawC(args, 4);
    const uint32_t arg5 = DrawC(args, 5);
    const bool arg6 = B(args, 6);
    GR_Draw_EllipseColour(arg0, arg1, arg2, arg3, arg4, arg5, arg6);
}
BUILTIN(F_DrawArrow) {
    (void)result;
    std::apply(GR_Draw_Arrow, std::tuple{DrawF(args, 0), DrawF(args, 1), DrawF(args, 2), DrawF(args, 3), DrawF(args, 4)});
}
BUILTIN(F_DrawButton) {
    (void)result;
    const float arg0 = DrawF(args, 0);
    const float arg1 = DrawF(args, 1);
    const float arg2 = DrawF(args, 2);
    const float arg3 = DrawF(args, 3);
    const bool arg4 = B(args, 4);
    GR_Draw_Button(arg0, arg1, arg2, arg3, arg4);
}
BUILTIN(F_DrawHealthbar) {
    (void)result;
    const float arg0 = DrawF(args, 0);
    const float arg1 = DrawF(args, 1);
    const float arg2 = DrawF(args, 2);
    const float arg3 = DrawF(args, 3);
    const float arg4 = DrawF(args, 4);
    const uint32_t arg5 = DrawC(args, 5);
    // Arguments 6 and 7 are the colours at the two ends of the bar, not numeric limits. The
    // declarators are initialised in order, so argument 6 is still read before argument 7.
    const uint32_t minimum = DrawC(args, 6), maximum = DrawC(args, 7);
    const int32_t arg8 = JXGI32(args, 8);
    const bool arg9 = B(args, 9);
    const bool arg10 = B(args, 10);
    // The drawing layer takes three colours but the caller supplies two: the middle one is merged
    // from both ends at 0.5 and passed between them.
    GR_Draw_Healthbar(arg0, arg1, arg2, arg3, arg4, arg5, minimum,
                      Colour_Merge(minimum, maximum, 0.5f), maximum, arg8, arg9, arg10);
}

// Holds the path callback, which stays unset until Draw_SetPathDrawer is called. The string is the
// name of that setter.
Seam<DrawPathFn> g_pathDrawer{"Draw_SetPathDrawer"};

// At its own coordinates when absolute, else with its start at (x, y).
BUILTIN(F_DrawPath) {
    (void)result;
    const int32_t path = JXGI32(args, 0);
    // Both coordinates are read even when the path is absolute and they are about to be dropped,
    // so the reading of arguments does not depend on the flag.
    const float atX = DrawF(args, 1), atY = DrawF(args, 2);
    const bool absolute = B(args, 3);
    // For an absolute path the offset handed on is (0, 0): with x = 50, y = 20 and the flag set,
    // the drawer receives 0, 0 and true.
    const float x = absolute ? 0.0f : atX, y = absolute ? 0.0f : atY;
    // The test for an installed drawer must come first, as it guards the call. A missing drawer
    // and a drawer that returns false end in the same report.
    if (!g_pathDrawer || !g_pathDrawer(path, x, y, absolute))
        Error_Report("Trying to drawn non-existing path.", false);
}

// ---- primitives ----

BUILTIN(F_DrawPrimitiveBegin) { (void)result; GR_Primitive_Begin(JXGI32(args, 0), -1); }

// A texture is a live texture id (a number, or a pointer holding one: the handles of surfaces
// and of frames without a page entry), -1 for none, or a page entry that a frame owner handed
// out. Anything else is refused: a number is never taken for an address.
BUILTIN(F_DrawPrimitiveBeginTexture) {
    (void)result;
    int32_t kind = JXGI32(args, 0);
    // Pointers are first looked up as page entries. One that is not recognised is not yet refused:
    // it falls through to the id test below, since a pointer may also hold a texture id.
    if (args[1].Kind() == KIND_PTR) {
        if (const CTPageEntry* entry = TPageEntry_FromPointer(args[1].ptr)) {
            GR_Primitive_BeginEntry(kind, entry);
            return;
        }
    }
    // Kept at pointer width so that the range test runs before narrowing. On a 64-bit build
    // 0x100000005 cut to 32 bits would be 5 and could match an unrelated live texture.
    const intptr_t value = JXGPtr(args, 1);
    // -1 is accepted without a lookup. The range checks stand before GR_Texture_Exists, so the
    // cast in its argument cannot lose bits.
    if (value == -1 || (value >= 0 && value <= INT32_MAX && GR_Texture_Exists(static_cast<int32_t>(value)))) {
        GR_Primitive_Begin(kind, static_cast<int32_t>(value));
        return;
    }
    // A refused texture still begins the primitive, untextured, before the error is reported, so
    // vertices added afterwards have a primitive to go to.
    GR_Primitive_Begin(kind, -1);
    Error_Report("Illegal texture supplied.", true);
}

// Vertices go to the primitive opened by one of the begin built-ins, and draw_primitive_end closes
// it. The calls are forwarded in the order they arrive.
BUILTIN(F_DrawVertex) {
    (void)result;
    std::apply(GR_Primitive_AddVertex, std::tuple{DrawF(args, 0), DrawF(args, 1)});
}
BUILTIN(F_DrawVertexColour) {
    (void)result;
    // Position, then colour as an integer, then alpha as a float.
    std::apply(GR_Primitive_AddVertexColour, std::tuple{DrawF(args, 0), DrawF(args, 1), DrawC(args, 2), DrawF(args, 3)});
}
BUILTIN(F_DrawVertexTexture) {
    (void)result;
    std::apply(GR_Primitive_AddVertexTexture, std::tuple{DrawF(args, 0), DrawF(args, 1), DrawF(args, 2), DrawF(args, 3)});
}
BUILTIN(F_DrawVertexTextureColour) {
    (void)result;
    // Combines the two layouts above: position, texture coordinates, colour, alpha. Colour and
    // alpha therefore move to arguments 4 and 5.
    std::apply(GR_Primitive_AddVertexTextureColour,
               std::tuple{DrawF(args, 0), DrawF(args, 1), DrawF(args, 2), DrawF(args, 3), DrawC(args, 4), DrawF(args, 5)});
}
BUILTIN(F_DrawPrimitiveEnd) { (void)result; (void)args; GR_Primitive_End(); }

// ---- draw state ----

BUILTIN(F_DrawSetColour) { (void)result; GR_SetColour(DrawC(args, 0)); }
// The top byte is masked off, so a stored 0xFF0000FF is reported as 255.
BUILTIN(F_DrawGetColour) { (void)args; Value_SetReal(result, GR_GetColour() & 0xFFFFFFu); }
BUILTIN(F_DrawSetAlpha) { (void)result; GR_SetAlpha(DrawF(args, 0)); }
BUILTIN(F_DrawGetAlpha) { (void)args; Value_SetReal(result, GR_GetAlpha()); }
BUILTIN(F_DrawSetBlendMode) { (void)result; GR_SetBlendMode(JXGI32(args, 0)); }
BUILTIN(F_DrawSetBlendModeExt) {
    (void)result;
    std::apply(GR_SetBlendModeExt, std::tuple{JXGI32(args, 0), JXGI32(args, 1)});
}
BUILTIN(F_DrawSetColourWriteEnable) {
    (void)result;
    const bool arg0 = B(args, 0);
    const bool arg1 = B(args, 1);
    const bool arg2 = B(args, 2);
    const bool arg3 = B(args, 3);
    GR_SetColourWriteEnable(arg0, arg1, arg2, arg3);
}
BUILTIN(F_DrawSetAlphaTest) { (void)result; GR_SetAlphaTest(B(args, 0)); }
// Booleans are returned as the reals 1 and 0, as the skeleton blend query below also does.
BUILTIN(F_DrawGetAlphaTest) { (void)args; Value_SetReal(result, GR_GetAlphaTest() ? 1 : 0); }
BUILTIN(F_DrawSetAlphaTestRef) { (void)result; GR_SetAlphaTestRef(JXGI32(args, 0)); }
BUILTIN(F_DrawGetAlphaTestRef) { (void)args; Value_SetReal(result, GR_GetAlphaTestRef()); }
BUILTIN(F_DrawSetCirclePrecision) { (void)result; GR_SetCirclePrecision(JXGI32(args, 0)); }
BUILTIN(F_DrawGetCirclePrecision) { (void)args; Value_SetReal(result, GR_GetCirclePrecision()); }
// This switch lives in g_Run, not in g_DrawFlags, so DrawFlags_Reset leaves it as it is.
BUILTIN(F_DrawEnableDrawEvent) { (void)result; g_Run.drawEventsEnabled = B(args, 0); }
BUILTIN(F_ShaderEnableCornerId) { (void)result; GR_SetCornerIds(B(args, 0)); }
// Only records the setting. The level is a separate field, so switching antialiasing off and on
// again keeps it.
BUILTIN(F_DrawEnableSwfAA) { (void)result; g_DrawFlags.vectorAntialias = B(args, 0); }
BUILTIN(F_DrawSetSwfAALevel) {
    (void)result;
    float level = DrawF(args, 0);
    // Limits the level to the range 0 to 1: 1.5 is stored as 1, -0.2 as 0, and 0.25 unchanged. The
    // query returns this stored value, not the one passed in.
    g_DrawFlags.vectorAntialiasLevel = level > 1.0f ? 1.0f : (level < 0.0f ? 0.0f : level);
}
BUILTIN(F_DrawGetSwfAALevel) { (void)args; Value_SetReal(result, g_DrawFlags.vectorAntialiasLevel); }
BUILTIN(F_DrawEnableSkeletonBlendModes) {
    g_DrawFlags.skeletonBlendModes = B(args, 0);
    // Writes -1 into result, where the other setters in this group leave result untouched.
    Value_SetReal(result, -1);
}
BUILTIN(F_DrawGetEnableSkeletonBlendModes) { (void)args; Value_SetReal(result, g_DrawFlags.skeletonBlendModes ? 1 : 0); }

// ---- pixels and screen saves ----

BUILTIN(F_DrawGetPixel) {
    // Only the low 24 bits are returned, so a pixel of 0xFF102030 reads as 0x102030. The
    // coordinates are handed over as room positions.
    Value_SetReal(result, std::apply(Screen_GetPixelAtRoom, std::tuple{DrawF(args, 0), DrawF(args, 1)}) & 0xFFFFFFu);
}
BUILTIN(F_DrawGetPixelExt) {
    // Same read as draw_getpixel but without the mask, so the top byte stays in the number
    // returned.
    Value_SetReal(result, std::apply(Screen_GetPixelAtRoom, std::tuple{DrawF(args, 0), DrawF(args, 1)}));
}
BUILTIN(F_ScreenSave) { (void)result; Screen_Save(JXGS(args, 0)); }

// A size read as a real, truncated into the integer range.
int32_t Whole(RValue* args, int i) {
    // Read as a real so that out-of-range values can be limited before the conversion, which is
    // undefined in C++ for values an int32_t cannot hold.
    double d = JXGR(args, i);
    // Only NaN differs from itself. It has to be caught here, because std::clamp would return it
    // unchanged and the cast would then be undefined.
    if (!(d == d)) return 0;
    // Both limits are exact as doubles. 1e12 becomes 2147483647, and the cast drops the fraction
    // towards zero, so -2.9 becomes -2.
    return static_cast<int32_t>(std::clamp(d, -2147483648.0, 2147483647.0));
}

BUILTIN(F_ScreenSavePart) {
    (void)result;
    const char* name = JXGS(args, 0);
    // The four numbers go through Whole, so NaN and huge values reach the save function as
    // ordinary integers.
    const int32_t arg1 = Whole(args, 1);
    const int32_t arg2 = Whole(args, 2);
    const int32_t arg3 = Whole(args, 3);
    const int32_t arg4 = Whole(args, 4);
    Screen_SavePart(name, arg1, arg2, arg3, arg4);
}

// A table of its own, so that this single name can be registered at a different point from the
// main block.
constexpr BuiltinEntry kDrawEventSwitch[] = {
    {"draw_enable_drawevent", F_DrawEnableDrawEvent, 1},
};

// Kept apart from kBlendAndShapes because the colour table is registered between the two.
constexpr BuiltinEntry kScreenAndState[] = {
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
    {"draw_getpixel", F_DrawGetPixel, 2},
    {"draw_getpixel_ext", F_DrawGetPixelExt, 2},
    {"draw_set_colour", F_DrawSetColour, 1},
    {"draw_set_color", F_DrawSetColour, 1},
    {"draw_get_colour", F_DrawGetColour, 0},
    {"draw_get_color", F_DrawGetColour, 0},
    {"draw_set_alpha", F_DrawSetAlpha, 1},
    {"draw_get_alpha", F_DrawGetAlpha, 0},
};

// The last number is the argument count and has to cover the highest index its function reads:
// draw_healthbar reads up to index 10, so its entry says 11. When adding a name with two
// spellings, give both entries the same function and count.
constexpr BuiltinEntry kBlendAndShapes[] = {
    {"draw_set_blend_mode", F_DrawSetBlendMode, 1},
    {"draw_set_blend_mode_ext", F_DrawSetBlendModeExt, 2},
    {"draw_set_colour_write_enable", F_DrawSetColourWriteEnable, 4},
    {"draw_set_color_write_enable", F_DrawSetColourWriteEnable, 4},
    {"draw_set_alpha_test", F_DrawSetAlphaTest, 1},
    {"draw_get_alpha_test", F_DrawGetAlphaTest, 0},
    {"draw_set_alpha_test_ref_value", F_DrawSetAlphaTestRef, 1},
    {"draw_get_alpha_test_ref_value", F_DrawGetAlphaTestRef, 0},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1},
    {"draw_get_circle_precision", F_DrawGetCirclePrecision, 0},
    {"draw_clear", F_DrawClear, 1},
    {"draw_clear_alpha", F_DrawClearAlpha, 2},
    {"draw_point", F_DrawPoint, 2},
    {"draw_point_colour", F_DrawPointColour, 3},
    {"draw_point_color", F_DrawPointColour, 3},
    {"draw_line", F_DrawLine, 4},
    {"draw_line_colour", F_DrawLineColour, 6},
    {"draw_line_color", F_DrawLineColour, 6},
    {"draw_line_width", F_DrawLineWidth, 5},
    {"draw_line_width_colour", F_DrawLineWidthColour, 7},
    {"draw_line_width_color", F_DrawLineWidthColour, 7},
    {"draw_rectangle", F_DrawRectangle, 5},
    {"draw_rectangle_colour", F_DrawRectangleColour, 9},
    {"draw_rectangle_color", F_DrawRectangleColour, 9},
    {"draw_roundrect", F_DrawRoundRect, 5},
    {"draw_roundrect_ext", F_DrawRoundRectExt, 7},
    {"draw_roundrect_colour", F_DrawRoundRectColour, 7},
    {"draw_roundrect_color", F_DrawRoundRectColour, 7},
    {"draw_roundrect_colour_ext", F_DrawRoundRectColourExt, 9},
    {"draw_roundrect_color_ext", F_DrawRoundRectColourExt, 9},
    {"draw_triangle", F_DrawTriangle, 7},
    {"draw_triangle_colour", F_DrawTriangleColour, 10},
    {"draw_triangle_color", F_DrawTriangleColour, 10},
    {"draw_circle", F_DrawCircle, 4},
    {"draw_circle_colour", F_DrawCircleColour, 6},
    {"draw_circle_color", F_DrawCircleColour, 6},
    {"draw_ellipse", F_DrawEllipse, 5},
    {"draw_ellipse_colour", F_DrawEllipseColour, 7},
    {"draw_ellipse_color", F_DrawEllipseColour, 7},
    {"draw_arrow", F_DrawArrow, 5},
    {"draw_button", F_DrawButton, 5},
    {"draw_healthbar", F_DrawHealthbar, 11},
    {"draw_path", F_DrawPath, 4},
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2},
    {"draw_vertex", F_DrawVertex, 2},
    {"draw_vertex_colour", F_DrawVertexColour, 4},
    {"draw_vertex_color", F_DrawVertexColour, 4},
    {"draw_vertex_texture", F_DrawVertexTexture, 4},
    {"draw_vertex_texture_colour", F_DrawVertexTextureColour, 6},
    {"draw_vertex_texture_color", F_DrawVertexTextureColour, 6},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0},
};

constexpr BuiltinEntry kCornerIdSwitch[] = {
    {"shader_enable_corner_id", F_ShaderEnableCornerId, 1},
};

constexpr BuiltinEntry kSkeletonBlendSwitch[] = {
    {"draw_enable_skeleton_blendmodes", F_DrawEnableSkeletonBlendModes, 1},
    {"draw_get_enable_skeleton_blendmodes", F_DrawGetEnableSkeletonBlendModes, 0},
};

constexpr BuiltinEntry kVectorAntialias[] = {
    {"draw_enable_swf_aa", F_DrawEnableSwfAA, 1},
    {"draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1},
    {"draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0},
};

}  // namespace

void Draw_RegisterDrawEventSwitch() { Builtins_AddTable<kDrawEventSwitch>(); }

// Replaces the drawer set before, if there was one. Until this is called, draw_path only reports
// an error.
void Draw_SetPathDrawer(DrawPathFn drawer) { g_pathDrawer = drawer; }

void Draw_RegisterDrawBuiltins() {
    // These three calls fix the order in which the names are added: screen and state, colour, then
    // blending and shapes. Keep the colour call in the middle to preserve it.
    Builtins_AddTable<kScreenAndState>();
    Draw_RegisterColourBuiltins();
    Builtins_AddTable<kBlendAndShapes>();
}

// This switch and the two blocks below are not part of Draw_RegisterDrawBuiltins. Each needs its
// own call, or its names are not added.
void Draw_RegisterCornerIdSwitch() { Builtins_AddTable<kCornerIdSwitch>(); }
void Draw_RegisterSkeletonBlendSwitch() { Builtins_AddTable<kSkeletonBlendSwitch>(); }
void Draw_RegisterVectorAntialias() { Builtins_AddTable<kVectorAntialias>(); }

#undef BUILTIN
