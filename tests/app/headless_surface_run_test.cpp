// A headless run has no graphics device: surfaces can be made and set as targets and hold nothing
// drawn. Copies between two live surfaces, and everything else that would put a surface, a
// texture or a vertex buffer on the device, must run on with their no-device answers instead of
// ending the process.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"

namespace {

using namespace gamedata::zasm;

// One "label=value" line of the run's output.
Code SurfacePrint(const std::string& label, const Code& value) {
    return Do(Call("show_debug_message", {Add(Str(label + "="), Call("string", {value}))}));
}

Code SurfaceWork() {
    const Code s1 = Get("global.s1"), s2 = Get("global.s2"), buf = Get("global.buf"), vb = Get("global.vb");
    Code c = Put("global.s1", Call("surface_create", {Num(32), Num(32)}));
    c += Put("global.s2", Call("surface_create", {Num(16), Num(16)}));
    c += Do(Call("surface_copy", {s2, Num(0), Num(0), s1}));
    c += Do(Call("surface_copy_part", {s1, Num(4), Num(4), s2, Num(0), Num(0), Num(8), Num(8)}));
    // A copy drawn into a surface that is the target already.
    c += Do(Call("surface_set_target", {s1}));
    c += Do(Call("surface_copy", {s1, Num(2), Num(2), s2}));
    c += Do(Call("draw_surface", {s2, Num(0), Num(0)}));
    c += Do(Call("surface_reset_target"));
    c += SurfacePrint("copied", Call("surface_exists", {s1}));
    c += SurfacePrint("pixel", Call("surface_getpixel_ext", {s1, Num(5), Num(5)}));
    // A buffer filled with 0xFF bytes, then read from and written into the surface.
    c += Put("global.buf", Call("buffer_create", {Num(32 * 32 * 4), Num(0), Num(1)}));
    c += Do(Call("buffer_fill", {buf, Num(0), Num(1), Num(255), Num(32 * 32 * 4)}));
    c += Do(Call("buffer_get_surface", {buf, s1, Num(0), Num(0), Num(0)}));
    c += SurfacePrint("buffer", Call("buffer_peek", {buf, Num(0), Num(1)}));
    c += Do(Call("buffer_set_surface", {buf, s1, Num(0), Num(0), Num(0)}));
    c += SurfacePrint("sprite", Call("sprite_exists", {Call("sprite_create_from_surface",
                                                       {s1, Num(0), Num(0), Num(8), Num(8), Num(0), Num(0), Num(0), Num(0)})}));
    c += Put("global.gif", Call("gif_open", {Num(32), Num(32)}));
    c += SurfacePrint("gif", Call("gif_add_surface", {Get("global.gif"), s1, Num(2)}));
    c += Do(Call("buffer_delete", {Call("gif_save_buffer", {Get("global.gif")})}));
    // A vertex buffer made, frozen and drawn with the surface's texture into the other surface.
    c += Do(Call("vertex_format_begin")) + Do(Call("vertex_format_add_position")) + Do(Call("vertex_format_add_colour"));
    c += Put("global.vf", Call("vertex_format_end"));
    c += Put("global.vb", Call("vertex_create_buffer"));
    c += Do(Call("vertex_begin", {vb, Get("global.vf")}));
    for (int corner = 0; corner < 3; ++corner) {
        c += Do(Call("vertex_position", {vb, Num(corner == 1 ? 8 : 0), Num(corner == 2 ? 8 : 0)}));
        c += Do(Call("vertex_colour", {vb, Num(0xFFFFFF), Num(1)}));
    }
    c += Do(Call("vertex_end", {vb})) + Do(Call("vertex_freeze", {vb}));
    c += Do(Call("surface_set_target", {s2}));
    c += Do(Call("vertex_submit", {vb, Num(4), Call("surface_get_texture", {s1})}));
    c += Do(Call("surface_reset_target"));
    c += SurfacePrint("drawn", Call("vertex_get_number", {vb}));
    c += Do(Call("vertex_delete_buffer", {vb})) + Do(Call("vertex_format_delete", {Get("global.vf")}));
    c += Do(Call("buffer_delete", {buf})) + Do(Call("surface_free", {s1})) + Do(Call("surface_free", {s2}));
    return c;
}

TEST(HeadlessSurfaceRun, CopiesAndReadsOfLiveSurfacesRunOnWithoutADevice) {
    const BytecodeRun run = RunBytecodeGame(".code room\n" + SurfaceWork(), RoomCodeGameParts("rm_surfaces"),
                                            SealedHeadlessRun());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Surfaces hold nothing drawn: a pixel reads as 0, a read into a buffer gives nothing (the
    // buffer keeps its bytes), a sprite made from one is made all the same, a GIF frame is not
    // added.
    const std::map<std::string, std::string> expected = {
        {"copied", "1"}, {"pixel", "0"}, {"buffer", "255"}, {"sprite", "1"}, {"gif", "0"}, {"drawn", "3"},
    };
    for (const auto& [label, value] : expected) {
        const std::vector<std::string> lines = LinesStartingWith(run.output, label + "=");
        EXPECT_EQ(lines, std::vector<std::string>{label + "=" + value}) << run.output;
    }
}

}  // namespace
