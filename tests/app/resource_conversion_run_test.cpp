// resource_conversion_run_test.cpp - built-ins of every resource family on runner-bytecode, given
// an argument object whose valueOf (or toString) destroys, shrinks or clears the very resource
// the built-in was handed, or throws. The built-in acts on the resource as the conversion left it,
// bounds checked again, or takes the family's own "does not exist" path; a throw leaves the
// resource as it was and reaches the script's catch. The sanitizer build reports any read or
// write through a freed or shrunk resource.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/hostile_conversions.h"
#include "support/one_object_world.h"
#include "support/script_value_calls.h"

// Named: the test programs build in unity batches, where anonymous namespaces of files meet.
namespace resource_conversion_run {

using namespace gamedata::zasm;
using namespace hostile_conversions;
using script_value_calls::Show;

struct Row {
    const char* family;  // a family of hostile_conversions.h: its set-up and actions
    const char* call;
    size_t arg;          // the argument given as the hostile object (kNoArgument: none)
    Action action;
    std::vector<const char*> after;  // the resource's state afterwards, shown joined by spaces
    // "returned" or "caught" (the call's end), then the state; or, for a row whose family ends
    // the run on a missing resource, the line of that error.
    const char* want;
    const char* before = nullptr;  // a call made just before, on the fresh resource (o made)
};

// The hostile object is handed over otherwise (a row's `before` puts it into the resource).
constexpr size_t kNoArgument = 99;

const Family& FamilyNamed(const std::string& name) {
    for (const Family& f : Families())
        if (name == f.name) return f;
    ADD_FAILURE() << "no family " << name;
    return Families().front();
}

std::string Label(const Row& row) { return std::string(row.call) + " arg " + std::to_string(row.arg) + " " + std::to_string(int(row.action)); }

Code Joined(const std::vector<const char*>& after) {
    Code s = Str("");
    for (const std::string line : after) {
        const Code value = line.find('(') == std::string::npos ? Argument(line) : CallExpression(Parse(line));
        s = Add(Add(s, Str(" ")), Call("string", {value}));
    }
    return s;
}

// A game that runs the rows one after the other, each on a fresh resource.
std::string Program(const std::vector<Row>& rows) {
    Code room;
    std::string scripts;
    for (size_t n = 0; n < rows.size(); ++n) {
        const Row& row = rows[n];
        const Family& family = FamilyNamed(row.family);
        const std::string conversion = "conv_" + std::to_string(n), calling = "call_" + std::to_string(n);
        scripts += ConversionScript(conversion, family, row.action, row.call, row.arg) + CallingScript(calling, row.call, row.arg);
        room += HostileObject(int(2 * n), TextArgument(row.call, row.arg)) + Statements(family.setup);
        if (row.before) room += Statement(row.before);
        // The family's own reports may leave their line open: the row's lines start on their own.
        room += Put("global.end", Call(calling)) + Do(Call("show_debug_message", {Str("")}));
        room += Show(Label(row) + " end", Get("global.end"));
        room += Show(Label(row) + " ->", Joined(row.after));
        if (family.cleanup) room += Statement(family.cleanup);
    }
    room += Show("done", Num(1));
    return ".code room_code\n" + room + scripts;
}

constexpr Action kDestroy = Action::kDestroy, kShrink = Action::kShrink, kClear = Action::kClear, kThrow = Action::kThrow;

// Rows whose run goes on (a missing container is reported and passed over).
std::vector<Row> GoingOnRows() {
    return {
        // grid: 4 x 4, cell (0, 0) holding 7.
        {"grid", "ds_grid_set(r, 0, 0, 5)", 1, kDestroy, {"ds_exists(r, 5)"}, "returned 0"},
        {"grid", "ds_grid_set(r, 0, 0, 5)", 1, kThrow, {"ds_grid_get(r, 0, 0)"}, "caught 7"},
        {"grid", "ds_grid_set(r, 3, 3, 5)", 2, kShrink, {"ds_grid_width(r)", "ds_grid_get(r, 0, 0)"}, "returned 1 7"},
        {"grid", "ds_grid_resize(r, 2, 2)", 1, kDestroy, {"ds_exists(r, 5)"}, "returned 0"},
        {"grid", "ds_grid_sort(r, 3, 1)", 1, kDestroy, {"ds_exists(r, 5)"}, "returned 0"},
        {"grid", "ds_grid_get_sum(r, 0, 0, 3, 3)", 3, kDestroy, {"ds_exists(r, 5)"}, "returned 0"},
        {"grid", "ds_grid_set_disk(r, 2, 2, 2, 9)", 3, kShrink, {"ds_grid_width(r)", "ds_grid_get(r, 0, 0)"}, "returned 1 7"},
        {"grid", "ds_grid_set_region(r, 0, 0, 3, 3, 9)", 4, kShrink, {"ds_grid_height(r)", "ds_grid_get(r, 0, 0)"}, "returned 1 9"},
        // A cell's valueOf destroying the grid while its sum walks the cells.
        {"grid", "ds_grid_get_sum(r, 0, 0, 3, 3)", kNoArgument, kDestroy, {"ds_exists(r, 5)"}, "returned 0", "ds_grid_set(r, 1, 1, o)"},
        {"grid", "ds_grid_set_grid_region(r, r2, 0, 0, 1, 1, 2, 2)", 5, kDestroy, {"ds_grid_get(r2, 1, 1)"}, "returned 0"},
        // list: 0 .. 7.
        {"list", "ds_list_set(r, 0, 5)", 1, kThrow, {"ds_list_size(r)", "ds_list_find_value(r, 0)"}, "caught 8 0"},
        {"list", "ds_list_insert(r, 0, 5)", 1, kThrow, {"ds_list_size(r)", "ds_list_find_value(r, 0)"}, "caught 8 0"},
        {"list", "ds_list_delete(r, 7)", 1, kDestroy, {"ds_exists(r, 2)"}, "returned 0"},
        {"list", "ds_list_delete(r, 7)", 1, kShrink, {"ds_list_size(r)", "ds_list_find_value(r, 6)"}, "returned 7 6"},
        {"list", "ds_list_replace(r, 7, 5)", 1, kClear, {"ds_list_size(r)"}, "returned 0"},
        // buffer: 64 bytes, fixed, every byte 65.
        {"buffer", "buffer_write(r, 5, 1)", 2, kThrow, {"buffer_tell(r)", "buffer_peek(r, 0, 1)"}, "caught 0 65"},
        {"buffer", "buffer_poke(r, 0, 1, 66)", 1, kThrow, {"buffer_peek(r, 0, 1)"}, "caught 65"},
        {"buffer", "buffer_poke(r, 60, 5, 66)", 1, kShrink, {"buffer_get_size(r)", "buffer_peek(r, 4, 1)"}, "returned 40 65"},
        {"buffer", "buffer_fill(r, 8, 1, 9, 56)", 4, kShrink, {"buffer_get_size(r)", "buffer_peek(r, 39, 1)"}, "returned 40 9"},
        {"buffer", "buffer_copy(r2, 0, 56, r, 8)", 2, kShrink, {"buffer_get_size(r)", "buffer_peek(r, 7, 1)"}, "returned 40 65"},
        {"buffer", "buffer_write(r, 11, 'text')", 2, kShrink, {"buffer_get_size(r)", "buffer_tell(r)"}, "returned 40 5"},
        // Fits the 64 bytes from 36 on, not the 40 the conversion leaves: nothing is written.
        {"buffer", "buffer_write(r, 9, 1.5)", 2, kShrink, {"buffer_get_size(r)", "buffer_tell(r)"}, "returned 40 36", "buffer_seek(r, 0, 36)"},
        // An array entry's valueOf grows the array (the fog's four values), moving its entries,
        // or destroys the camera (its matrix's sixteen) while the call reads the array.
        {"array", "gpu_set_fog(r)", kNoArgument, kDestroy, {"array_length_1d(r)"}, "returned 1001"},
        {"array", "gpu_set_colourwriteenable(r)", kNoArgument, kDestroy, {"array_length_1d(r)"}, "returned 1001"},
        {"camera", "camera_set_view_mat(r, m)", kNoArgument, kDestroy, {}, "returned"},
        // path: three points.
        {"path", "path_add_point(r, 20, 0, 100)", 1, kDestroy, {"path_exists(r)"}, "returned 0"},
        {"path", "path_change_point(r, 2, 5, 5, 100)", 2, kShrink, {"path_get_number(r)", "path_get_point_x(r, 1)"}, "returned 2 10"},
        {"path", "path_insert_point(r, 2, 5, 5, 100)", 3, kClear, {"path_get_number(r)"}, "returned 0"},
        {"mp grid", "mp_grid_add_cell(r, 7, 7)", 1, kDestroy, {"mp_grid_get_cell(r, 0, 0)"}, "returned -1"},
        {"mp grid", "mp_grid_path(r, r2, 8, 8, 120, 120, 1)", 4, kDestroy, {"path_get_number(r2)"}, "returned 0"},
        {"particles", "part_particles_create(r, 8, 8, r2, 4)", 1, kDestroy, {"part_system_exists(r)"}, "returned 0"},
        {"particles", "part_emitter_burst(r, r3, r2, 4)", 3, kShrink, {"part_emitter_exists(r, r3)", "part_particles_count(r)"},
         "returned 0 0"},
        {"text file", "file_text_write_string(r, 'text')", 1, kDestroy, {}, "returned"},
        {"text file", "file_text_write_real(r, 1.5)", 1, kDestroy, {}, "returned"},
        {"binary file", "file_bin_write_byte(r, 65)", 1, kDestroy, {}, "returned"},
        {"binary file", "file_bin_seek(r, 0)", 1, kDestroy, {}, "returned"},
        {"ini", "ini_write_string('s', 'k', 'v')", 2, kDestroy, {}, "returned"},
        {"ini", "ini_write_real('s', 'k', 1)", 2, kClear, {"ini_read_real('s', 'k', 0)"}, "returned 1"},
        {"camera", "camera_set_view_pos(r, 4, 4)", 1, kDestroy, {}, "returned"},
        {"camera", "camera_set_view_size(r, 64, 64)", 2, kThrow, {"camera_get_view_width(r)"}, "caught 0"},
        // No camera is left by a call that throws: the next one made takes the number after r
        // (0, the one the row before freed).
        {"camera", "camera_create_view(0, 0, 64, 64)", 3, kThrow, {"r", "camera_create()"}, "caught 1 2"},
        {"fixture", "physics_fixture_set_box_shape(r, 8, 8)", 1, kDestroy, {}, "returned"},
        {"fixture", "physics_fixture_add_point(r, 4, 4)", 2, kDestroy, {}, "returned"},
        {"vertex buffer", "vertex_position(r, 4, 4)", 1, kDestroy, {}, "returned"},
        // A later argument that throws leaves what the call would set as it was.
        {"room", "room_set_viewport(0, 0, 1, 10, 20, 30, 40)", 6, kThrow, {"room_get_viewport(0, 0)"}, "caught { { 0,0,0,640,480 },  }"},
        {"legacy tile", "tile_set_position(r, 20, 30)", 2, kThrow, {"tile_get_x(r)", "tile_get_y(r)"}, "caught 8 8"},
        {"layer tile", "layer_tile_region(r, 1, 2, 3, 4)", 4, kThrow, {"layer_tile_get_region(r)"}, "caught { { 0,0,16,16 },  }"},
        // A headless run's GUI is as wide as its display, 0.
        {"display", "display_set_gui_size(100, 200)", 1, kThrow, {"display_get_gui_width()"}, "caught 0"},
        {"display", "layer_force_draw_depth(1, 5)", 1, kThrow, {"layer_is_draw_depth_forced()"}, "caught 0"},
        // No background is left by a maker that throws: the next one made takes the number after r
        // (background 0 is the legacy tile row's).
        {"background", "background_create_colour(16, 16, 255)", 2, kThrow, {"r", "background_create_colour(16, 16, 255)"}, "caught 1 2"},
        // The recording is still there to save after a name whose toString throws, and a name whose
        // toString runs script (the call starts again) saves it once.
        {"gif", "gif_save(r, 'hostile.gif')", 1, kThrow, {"gif_save(r, 'hostile.gif')"}, "caught 0"},
        {"gif", "gif_save(r, 'hostile2.gif')", 1, Action::kNone, {"file_exists('hostile2.gif')"}, "returned 1"},
        // No vertex buffer is left by a maker whose offset throws: the next one made takes the number after r
        // (0, the one the row before freed).
        {"vertex buffer", "vertex_create_buffer_from_buffer_ext(r2, f, 0, 4)", 2, kThrow, {"r", "vertex_create_buffer()"}, "caught 0 1"},
    };
}

// Rows whose family ends the run on a missing resource: each runs alone.
std::vector<Row> EndingRows() {
    return {
        {"buffer", "buffer_write(r, 1, 77)", 1, kDestroy, {}, "Illegal Buffer Index 0"},
        {"buffer", "buffer_write(r, 5, 1)", 2, kDestroy, {}, "Illegal Buffer Index 0"},
        {"buffer", "buffer_resize(r, 128)", 1, kDestroy, {}, "Illegal Buffer Index 0"},
        {"buffer", "buffer_read(r, 1)", 1, kDestroy, {}, "Illegal Buffer Index 0"},
    };
}

TEST(ResourceConversionRun, ABuiltInActsOnTheResourceAsItsArgumentsConversionsLeftIt) {
    const std::vector<Row> rows = GoingOnRows();
    const BytecodeRun run = RunBytecodeGame(Program(rows), RoomCodeGameParts("rm_conversions"), SealedHeadlessRun());
    // A missing container's report is not fatal, but the run's exit code tells it was made.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    for (const Row& row : rows) {
        SCOPED_TRACE(Label(row));
        const std::string want = row.want, end = want.substr(0, want.find(' '));
        const std::string state = want.find(' ') == std::string::npos ? "" : want.substr(want.find(' '));
        EXPECT_EQ(LinesStartingWith(run.output, Label(row) + " end "), std::vector<std::string>{Label(row) + " end " + end}) << run.output;
        EXPECT_EQ(LinesStartingWith(run.output, Label(row) + " -> "), std::vector<std::string>{Label(row) + " -> " + state}) << run.output;
    }
    EXPECT_EQ(LinesStartingWith(run.output, "done "), std::vector<std::string>{"done 1"}) << run.output;
}

TEST(ResourceConversionRun, AFamilyWhoseMissingResourceIsFatalEndsTheRunThereAndNoFurther) {
    for (const Row& row : EndingRows()) {
        SCOPED_TRACE(Label(row));
        const BytecodeRun run = RunBytecodeGame(Program({row}), RoomCodeGameParts("rm_ending"), SealedHeadlessRun());
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(row.want), std::string::npos) << run.output;
        EXPECT_EQ(LinesStartingWith(run.output, Label(row) + " "), std::vector<std::string>{}) << run.output;
    }
}

}  // namespace resource_conversion_run
