// builtins_draw_test.cpp - the draw built-ins on a real device: the graphics family's names,
// counts and order, flag readers (0.3 outlines), the draw state, the texture check of
// draw_primitive_begin_texture ("Illegal texture supplied."), draw switches, pixels read back
// with draw_getpixel, and screen_save_part's clipping.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "room/builtins_graphics.h"
#include "draw/draw_flags.h"
#include "draw/image/png_codec.h"
#include "gfx/draw_fixture.h"
#include "gfx/texture/tpage_entry.h"
#include "runtime/code/function_registry.h"
#include "support/builtin_call.h"

namespace {

// Calls the draw built-ins by name through the function table, as a script would, and checks the
// draw state, the gathered vertices, the reported errors, the pixels and the PNG files that
// result. SetUp registers the graphics family once the base fixture has started. TearDown first
// removes the texture check and the save-name resolver that single tests install, then empties the
// function table before the base fixture goes down. Call and Number run a built-in, while Reported
// wraps such a call and turns its error into a string that can be compared.
class DrawBuiltins : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        Function_Graphics_Register();
    }
    void TearDown() override {
        TPageEntry_SetCheck(nullptr);
        PNG_SetSaveNameResolver(nullptr);
        Code_Function_Free();
        DrawFixture::TearDown();
    }

    // Calls a built-in by name; the result is the caller's to free.
    static RValue Call(const char* name, std::vector<RValue> args) { return Builtin_CallTaking(name, std::move(args)); }
    static double Number(const char* name, std::vector<RValue> args = {}) {
        return Builtin_NumberTaking(name, std::move(args));
    }
    // The message a call reported, marked "(fatal)" when the report ends the game ("" for none).
    static std::string Reported(const std::function<void()>& call) {
        // Errors are cleared before the call so that an older message is not taken for this one,
        // and again at the end so that this one does not reach the next check. The message and the
        // fatal flag are both read before that second clearing.
        ClearErrors();
        call();
        std::string m = LastMessage();
        if (g_ErrorState.fatalShown) m += " (fatal)";
        ClearErrors();
        return m;
    }
    static int32_t Index(const char* name) {
        // A name that is not registered has to come out as -1; the checks for functions of other
        // families rely on it.
        int id = -1;
        Code_Function_Find(name, &id);
        return id;
    }
};

TEST_F(DrawBuiltins, NamesCountsAndOrder) {
    struct Case {
        const char* name;
        int argc;
    } cases[] = {
        {"display_get_width", 0}, {"display_set_ui_visibility", 1}, {"draw_enable_drawevent", 1},
        {"window_get_x", 0}, {"window_views_mouse_set", 2}, {"screen_save", 1}, {"screen_save_part", 5}, {"draw_getpixel", 2},
        {"draw_getpixel_ext", 2}, {"draw_set_colour", 1}, {"draw_get_color", 0}, {"colour_get_red", 1},
        {"merge_color", 3}, {"draw_set_blend_mode_ext", 2}, {"draw_set_color_write_enable", 4},
        {"draw_get_alpha_test_ref_value", 0}, {"draw_clear_alpha", 2}, {"draw_line_width_color", 7},
        {"draw_rectangle_colour", 9}, {"draw_roundrect_color_ext", 9}, {"draw_triangle_color", 10},
        {"draw_healthbar", 11}, {"draw_primitive_begin_texture", 2}, {"draw_vertex_texture_color", 6},
        {"draw_primitive_end", 0}, {"shader_enable_corner_id", 1}, {"draw_enable_skeleton_blendmodes", 1},
        {"draw_get_enable_skeleton_blendmodes", 0}, {"draw_enable_swf_aa", 1}, {"draw_get_swf_aa_level", 0},
    };
    // The list is a sample in registration order, so ids must rise strictly from one name to the
    // next but may leave gaps.
    int32_t previous = -1;
    for (const Case& c : cases) {
        int id = Index(c.name);
        ASSERT_GE(id, 0) << c.name;
        RFunction* record = nullptr;
        TRoutine routine = nullptr;
        // Starts at a value that no row expects, so a lookup that writes no count fails the
        // comparison.
        int argc = -2;
        Code_Function_Get(id, &record, &routine, &argc);
        EXPECT_EQ(argc, c.argc) << c.name;
        EXPECT_GT(id, previous) << c.name << " is out of the family's order";
        previous = id;
    }
    // Nothing may be registered after this name, which pins the end of the family as well as its
    // inner order.
    EXPECT_EQ(Index("draw_get_swf_aa_level"), Code_Function_Count() - 1);
    // Fonts and texture groups are the resource family's.
    EXPECT_EQ(Index("font_add"), -1);
    EXPECT_EQ(Index("texturegroup_get_tilesets"), -1);
}

TEST_F(DrawBuiltins, DrawStateReadsBack) {
    Call("draw_set_colour", {Real(0x123456)});
    Call("draw_set_alpha", {Real(0.5)});
    EXPECT_EQ(Number("draw_get_colour"), 0x123456);  // never the alpha byte
    EXPECT_EQ(GR_GetColour(), 0x7F123456u);
    // Alpha is kept as a byte: 0.5 * 255 = 127.5 is cut to 127 (0x7F), so it reads back as
    // 127/255, about 0.498. The quotient is formed in float and then widened, because a double
    // division would differ in the last digits.
    EXPECT_DOUBLE_EQ(Number("draw_get_alpha"), static_cast<double>(127.0f / 255.0f));
    Call("draw_set_circle_precision", {Real(30)});
    // 30 comes back as 28, the multiple of 4 below it.
    EXPECT_EQ(Number("draw_get_circle_precision"), 28);
    Call("draw_set_swf_aa_level", {Real(3)});
    // The level is held between 0 and 1: 3 becomes 1 here and -1 becomes 0 below.
    EXPECT_EQ(Number("draw_get_swf_aa_level"), 1);
    Call("draw_set_swf_aa_level", {Real(-1)});
    EXPECT_EQ(Number("draw_get_swf_aa_level"), 0);
    // The switch answers -1 whether it turns the mode on or off, so its effect has to be read
    // through the getter.
    EXPECT_EQ(Number("draw_enable_skeleton_blendmodes", {Real(1)}), -1);
    EXPECT_EQ(Number("draw_get_enable_skeleton_blendmodes"), 1);
    EXPECT_EQ(Number("draw_enable_skeleton_blendmodes", {Real(0)}), -1);
    Call("shader_enable_corner_id", {Real(1)});
    EXPECT_TRUE(GR_GetCornerIds());
    Call("shader_enable_corner_id", {Real(0)});
    Call("draw_set_alpha_test", {Real(1)});
    Call("draw_set_alpha_test_ref_value", {Real(40)});
    EXPECT_EQ(Number("draw_get_alpha_test"), 1);
    EXPECT_EQ(Number("draw_get_alpha_test_ref_value"), 40);
}

TEST_F(DrawBuiltins, OutlineFlagsReadAsRealsOrAsFlags) {
    // draw_triangle takes anything above 0 as an outline; draw_rectangle needs more than 0.5.
    Call("draw_triangle", {Real(0), Real(0), Real(4), Real(0), Real(0), Real(4), Real(0.3)});
    // Stops the test here if nothing was issued, since the next line indexes the first element.
    ASSERT_FALSE(Issued().empty());
    EXPECT_EQ(Issued()[0].kind, PRIM_LINESTRIP);
    NewBatch();
    Call("draw_rectangle", {Real(0), Real(0), Real(4), Real(4), Real(0.3)});
    EXPECT_EQ(PendingBatch().kind, PRIM_TRIANGLELIST);
    NewBatch();
    // At precision 4 a corner is a single quarter-turn step, so vertex 1 is the start of the arc
    // on the right edge and vertex 2 its end on the bottom edge. Both edges lie at 101.5, one past
    // the 100.5 passed in.
    GR_SetCirclePrecision(4);
    Call("draw_roundrect", {Real(0), Real(0), Real(100.5), Real(100.5), Real(0)});
    Pending round = PendingBatch();
    EXPECT_FLOAT_EQ(round.v24[1].x, 101.5f);  // radius 10 whatever the size: the first arc's first point
    EXPECT_FLOAT_EQ(round.v24[2].y, 101.5f);
    EXPECT_FLOAT_EQ(round.v24[2].x, 96.5f);            // the corner's arc centre sits 5 in from the edge
}

TEST_F(DrawBuiltins, PrimitiveTexturesMustBeLive) {
    int32_t live = MakeTexture(8, 8);
    struct Case {
        const char* what;
        // Passed as a script would pass it: a real is a texture id, with -1 for none, and a
        // pointer has to be a page entry that the installed check accepts.
        RValue texture;
        std::string error;
    } cases[] = {
        {"live id", Real(live), ""},
        {"none", Real(-1), ""},
        {"no such id", Real(5000), "Illegal texture supplied. (fatal)"},
        {"an address", Real(1 << 20), "Illegal texture supplied. (fatal)"},
        {"unknown pointer", Ptr(0x1000), "Illegal texture supplied. (fatal)"},
    };
    for (Case& c : cases) {
        // Leaves one vertex in an open primitive, so the zero count afterwards shows that the
        // built-in drops earlier vertices even when it refuses the texture.
        GR_Primitive_Begin(PRIM_TRIANGLELIST, -1);
        GR_Primitive_AddVertex(0, 0);
        EXPECT_EQ(Reported([&] { Call("draw_primitive_begin_texture", {Real(PRIM_TRIANGLELIST), c.texture}); }),
                  c.error)
            << c.what;
        EXPECT_EQ(GR_Primitive_Count(), 0) << c.what;
    }
    // A page entry that a frame owner vouches for is taken.
    static CTPageEntry entry{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0};
    // The id is known only at run time, so it is filled in here. The entry is static because the
    // check below captures nothing and could not reach a local variable.
    entry.texture = static_cast<int16_t>(live);
    TPageEntry_SetCheck([](const void* p) { return p == &entry; });
    EXPECT_EQ(Reported([&] {
                  Call("draw_primitive_begin_texture",
                       {Real(PRIM_TRIANGLELIST), Ptr(reinterpret_cast<uintptr_t>(&entry))});
              }),
              "");
    Call("draw_vertex_texture", {Real(0), Real(0), Real(1), Real(1)});
    Call("draw_vertex_texture_colour", {Real(4), Real(0), Real(0), Real(0), Real(0x00FF00), Real(0.5)});
    Call("draw_vertex", {Real(0), Real(4)});
    Call("draw_primitive_end", {});
    Pending p = PendingBatch();
    ASSERT_EQ(p.v24.size(), 3u);
    EXPECT_EQ(p.texture, GR_Texture_GetTexture(live));
    // The entry covers the whole 8 x 8 texture, so u = 1 stays 1.0. In the next line alpha 0.5
    // becomes 0x7F in the top byte, above the green.
    EXPECT_FLOAT_EQ(p.v24[0].u, 1.0f);
    EXPECT_EQ(p.v24[1].colour, 0x7F00FF00u);
}

TEST_F(DrawBuiltins, GetPixelReadsTheBackBuffer) {
    GR_D3D_BeginScene();
    // The view is as large as the window, so one drawing unit is one pixel and the coordinates
    // below can be used for both drawing and reading.
    GR_SetViewArea(0, 0, kWidth, kHeight, 0);
    Call("draw_clear", {Real(0x000000)});
    Call("draw_set_colour", {Real(0x00FF00)});
    Call("draw_set_alpha", {Real(0.5)});
    Call("draw_rectangle", {Real(4), Real(4), Real(8), Real(8), Real(0)});
    Call("draw_set_alpha", {Real(1)});
    Call("draw_set_colour", {Real(0x0000FF)});
    Call("draw_rectangle", {Real(20), Real(10), Real(22), Real(12), Real(0)});
    // The word is compared as an unsigned value in a double, because 0xFF0000FF does not fit a
    // signed 32-bit integer and would turn negative there.
    EXPECT_EQ(Number("draw_getpixel_ext", {Real(20.6), Real(10.4)}), static_cast<double>(0xFF0000FFu));
    // Full green at alpha 127/255 over black leaves 127, or 0x7F, in the middle byte.
    EXPECT_EQ(Number("draw_getpixel", {Real(5.2), Real(5.4)}), 0x007F00);  // without its alpha byte
    EXPECT_EQ(Number("draw_getpixel", {Real(20), Real(20)}), 0);
    EXPECT_EQ(Number("draw_getpixel", {Real(-5), Real(-5)}), 0);  // outside: nothing read
    GR_D3D_EndScene();
}

TEST_F(DrawBuiltins, ScreenSavePartClipsToTheWindow) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("screen_save_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Static because the resolver below captures nothing and so cannot see the local path.
    static std::string folder;
    folder = dir.string();
    PNG_SetSaveNameResolver([](char* buffer, int32_t size, const char* name) {
        std::snprintf(buffer, static_cast<size_t>(size), "%s/%s", folder.c_str(), name);
    });
    GR_D3D_BeginScene();
    Call("draw_clear", {Real(0x0000FF)});
    // Reads the size straight from the PNG header: after the 8-byte signature and the 8 bytes of
    // chunk length and type, width stands at byte 16 and height at byte 20, both with the high
    // byte first. A missing or shorter file gives false and leaves the outputs alone.
    auto pngSize = [&](const char* name, uint32_t* width, uint32_t* height) {
        std::ifstream in(dir / name, std::ios::binary);
        uint8_t header[24] = {};
        if (!in.read(reinterpret_cast<char*>(header), 24)) return false;
        *width = static_cast<uint32_t>(header[16] << 24 | header[17] << 16 | header[18] << 8 | header[19]);
        *height = static_cast<uint32_t>(header[20] << 24 | header[21] << 16 | header[22] << 8 | header[23]);
        return true;
    };
    Call("screen_save_part", {Str("part.png"), Real(-10), Real(2), Real(40), Real(5)});
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(pngSize("part.png", &w, &h));
    EXPECT_EQ(w, 30u);  // 40 columns from -10: the 30 from 0
    EXPECT_EQ(h, 5u);
    Call("screen_save_part", {Str("right.png"), Real(50), Real(40), Real(100), Real(100)});
    ASSERT_TRUE(pngSize("right.png", &w, &h));
    EXPECT_EQ(w, static_cast<uint32_t>(kWidth - 50));  // limited to the window
    EXPECT_EQ(h, static_cast<uint32_t>(kHeight - 40));
    // Columns -200 to -101 all lie left of the window, so nothing remains after clipping and no
    // file is made.
    Call("screen_save_part", {Str("left.png"), Real(-200), Real(0), Real(100), Real(5)});
    EXPECT_FALSE(std::filesystem::exists(dir / "left.png"));
    Call("screen_save", {Str("whole.png")});
    ASSERT_TRUE(pngSize("whole.png", &w, &h));
    EXPECT_EQ(w, static_cast<uint32_t>(kWidth));
    EXPECT_EQ(h, static_cast<uint32_t>(kHeight));
    GR_D3D_EndScene();
    std::filesystem::remove_all(dir);
}

}  // namespace
