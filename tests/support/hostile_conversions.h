// hostile_conversions.h - built-in calls handed an argument object whose conversion (valueOf, or
// toString for a text argument) first destroys, shrinks or clears the resource the call was given,
// or throws: the resource families, their calls, and the game code that makes such a call. Shared
// by the whole-run test of these calls and the fuzz target that mixes them.
//
// Calls and set-up are written in a small form, one call a line: "name(a, b, ...)" with an
// optional "var = " in front; an argument is a number, a 'text' or a name (a global variable, so
// that the resource made by the family's set-up is "r", and the hostile object is "o").
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <vector>

#include "gamedata/asm_text.h"

namespace hostile_conversions {

using gamedata::zasm::Code;

// What the argument's conversion does before it answers the value the argument stood for.
enum class Action { kNone, kDestroy, kShrink, kClear, kThrow };

struct Family {
    const char* name;
    std::vector<const char*> setup;  // makes the resource into r (and whatever else the calls use)
    const char* destroy;
    const char* shrink;  // null: the resource has no size to take away
    const char* clear;   // null: nothing to clear
    std::vector<const char*> calls;
    // What a game that goes on must still give back once done with the resource (a headless
    // run's end frees none of it); null: nothing.
    const char* cleanup = nullptr;
};

// The comma-separated items of `inner`, commas inside texts kept.
inline std::vector<std::string> Items(const std::string& inner) {
    std::vector<std::string> items;
    std::string token;
    bool quoted = false;
    for (char ch : inner) {
        if (ch == '\'') quoted = !quoted;
        if (ch == ',' && !quoted) {
            items.push_back(token);
            token.clear();
        } else {
            token += ch;
        }
    }
    if (!inner.empty()) items.push_back(token);
    return items;
}

// An argument of the small form as an expression.
inline Code Argument(std::string token) {
    using namespace gamedata::zasm;
    while (!token.empty() && token.front() == ' ') token.erase(token.begin());
    while (!token.empty() && token.back() == ' ') token.pop_back();
    if (token.size() >= 2 && token.front() == '\'') return Str(token.substr(1, token.size() - 2));
    if (!token.empty() && (std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '-' || token[0] == '.'))
        return Num(std::stod(token));
    return Get("global." + token);
}

struct ParsedCall {
    std::string target;  // the variable the answer goes into; empty: dropped
    std::string name;
    std::vector<std::string> args;
};

inline ParsedCall Parse(const std::string& line) {
    ParsedCall call;
    std::string rest = line;
    const size_t equals = rest.find(" = ");
    if (equals != std::string::npos) {
        call.target = rest.substr(0, equals);
        rest = rest.substr(equals + 3);
    }
    const size_t open = rest.find('('), close = rest.rfind(')');
    call.name = rest.substr(0, open);
    call.args = Items(rest.substr(open + 1, close - open - 1));
    return call;
}

// The call's expression, its argument `replaced` (if any) the expression `with`.
inline Code CallExpression(const ParsedCall& call, int replaced = -1, const Code& with = "") {
    std::vector<Code> args;
    for (size_t i = 0; i < call.args.size(); ++i) args.push_back(int(i) == replaced ? with : Argument(call.args[i]));
    return gamedata::zasm::Call(call.name, args);
}

// The statement of one line of the small form; "; " separates several.
inline Code Statement(const std::string& line) {
    using namespace gamedata::zasm;
    const size_t next = line.find("; ");
    if (next != std::string::npos) return Statement(line.substr(0, next)) + Statement(line.substr(next + 2));
    const ParsedCall call = Parse(line);
    const Code value = CallExpression(call);
    return call.target.empty() ? Do(value) : Put("global." + call.target, value);
}

inline Code Statements(const std::vector<const char*>& lines) {
    Code s;
    for (const char* line : lines) s += Statement(line);
    return s;
}

// Whether argument `i` of the call is a text (its object converts through toString).
inline bool TextArgument(const std::string& line, size_t i) {
    const ParsedCall call = Parse(line);
    return i < call.args.size() && call.args[i].find('\'') != std::string::npos;
}

inline const char* ActionLine(const Family& family, Action action) {
    switch (action) {
        case Action::kDestroy: return family.destroy;
        case Action::kShrink: return family.shrink;
        case Action::kClear: return family.clear;
        default: return nullptr;
    }
}

// The conversion script `name`: the action, then the value argument `i` of the call stood for (or
// a throw).
inline std::string ConversionScript(const std::string& name, const Family& family, Action action, const std::string& line, size_t i) {
    using namespace gamedata::zasm;
    Code body;
    if (const char* act = ActionLine(family, action)) body += Statement(act);
    if (action == Action::kThrow) body += Str("boom") + gamedata::zasm::Line("call.i @@throw@@ 1") + gamedata::zasm::Line("popz.v");
    const ParsedCall call = Parse(line);
    body += Return(i < call.args.size() ? Argument(call.args[i]) : Num(0));
    return ".code " + name + "\n.script " + name + "\n" + body;
}

// The script `name` that makes the call with global.o as argument `i` inside try/catch: it answers
// "caught" when a script exception reached it, else "returned". The catch block stands at byte 4,
// right after the branch past it.
inline std::string CallingScript(const std::string& name, const std::string& line, size_t i) {
    using namespace gamedata::zasm;
    return ".code " + name + "\n.script " + name + "\n" + Line("b start") + Line("pop.v.v local.e") +
           Line("call.i @@try_unhook@@ 0") + Line("popz.v") + Line("call.i @@finish_catch@@ 0") + Line("popz.v") +
           Return(Str("caught")) + "start:\n" + Line("push.i -1") + Line("conv.i.v") + Line("push.i 4") + Line("conv.i.v") +
           Line("call.i @@try_hook@@ 2") + Line("popz.v") + Do(CallExpression(Parse(line), int(i), Get("global.o"))) +
           Line("call.i @@try_unhook@@ 0") + Line("popz.v") + Return(Str("returned"));
}

// The room code that makes global.o, the argument object whose conversion is script `script`.
inline Code HostileObject(int script, bool text) {
    using namespace gamedata::zasm;
    const Code ref = Line("push.i " + std::to_string(100000 + script)) + Line("conv.i.v") + Line("call.i @@script_ref@@ 1");
    return Put("global.o", Call("@@NewObject@@", {Str(text ? "toString" : "valueOf"), ref}));
}

// The resource families and the calls tried on them. r is the resource; the calls that take a
// second one of the kind get r2, made as the first. The set-up runs with o made (an array may hold
// it: its entry's conversion then acts while the call reads the array).
inline const std::vector<Family>& Families() {
    static const std::vector<Family> families = {
        {"grid",
         {"r = ds_grid_create(4, 4)", "ds_grid_set(r, 0, 0, 7)", "r2 = ds_grid_create(2, 2)"},
         "ds_grid_destroy(r)", "ds_grid_resize(r, 1, 1)", "ds_grid_clear(r, 0)",
         {"ds_grid_set(r, 3, 3, 5)", "ds_grid_get(r, 3, 3)", "ds_grid_add(r, 3, 3, 5)", "ds_grid_multiply(r, 3, 3, 2)",
          "ds_grid_resize(r, 2, 2)", "ds_grid_set_region(r, 0, 0, 3, 3, 9)", "ds_grid_add_region(r, 0, 0, 3, 3, 9)",
          "ds_grid_set_disk(r, 2, 2, 2, 9)", "ds_grid_get_sum(r, 0, 0, 3, 3)", "ds_grid_get_max(r, 0, 0, 3, 3)",
          "ds_grid_get_disk_mean(r, 2, 2, 2)", "ds_grid_value_exists(r, 0, 0, 3, 3, 7)", "ds_grid_value_x(r, 0, 0, 3, 3, 7)",
          "ds_grid_sort(r, 3, 1)", "ds_grid_set_grid_region(r, r2, 0, 0, 1, 1, 2, 2)", "ds_grid_copy(r, r2)",
          "ds_grid_width(r)"}},
        {"list",
         {"r = ds_list_create()", "ds_list_add(r, 0, 1, 2, 3, 4, 5, 6, 7)"},
         "ds_list_destroy(r)", "ds_list_delete(r, 7)", "ds_list_clear(r)",
         {"ds_list_set(r, 7, 5)", "ds_list_insert(r, 7, 5)", "ds_list_delete(r, 7)", "ds_list_find_value(r, 7)",
          "ds_list_replace(r, 7, 5)", "ds_list_mark_as_list(r, 7)", "ds_list_mark_as_map(r, 7)", "ds_list_sort(r, 1)",
          "ds_list_shuffle(r)"}},
        {"map",
         {"r = ds_map_create()", "ds_map_add(r, 'k', 1)"},
         "ds_map_destroy(r)", "ds_map_delete(r, 'k')", "ds_map_clear(r)",
         {"ds_map_secure_save(r, 'hostile.map')", "ds_map_add(r, 'k', 2)", "ds_map_write(r)"}},
        {"buffer",
         {"r = buffer_create(64, 0, 1)", "buffer_fill(r, 0, 1, 65, 64)", "r2 = buffer_create(64, 1, 1)"},
         "buffer_delete(r)", "buffer_resize(r, 40)", nullptr,
         {"buffer_write(r, 1, 77)", "buffer_write(r, 9, 1.5)", "buffer_write(r, 11, 'text')", "buffer_read(r, 5)",
          "buffer_poke(r, 60, 5, 66)", "buffer_peek(r, 60, 5)", "buffer_seek(r, 0, 60)", "buffer_resize(r, 128)",
          "buffer_fill(r, 8, 1, 9, 56)", "buffer_copy(r, 8, 56, r2, 0)", "buffer_copy(r2, 0, 56, r, 8)",
          "buffer_md5(r, 8, 56)", "buffer_sha1(r, 8, 56)", "buffer_base64_encode(r, 8, 56)",
          "buffer_compress(r, 8, 56)", "buffer_save_ext(r, 'hostile.bin', 8, 56)",
          "buffer_load_ext(r, 'hostile.bin', 8)", "buffer_get_size(r)", "buffer_base64_decode('QUJD')",
          "buffer_base64_decode_ext(r, 'QUJD', 8)"}},
        {"mp grid",
         {"r = mp_grid_create(0, 0, 8, 8, 16, 16)", "r2 = path_add()"},
         "mp_grid_destroy(r)", nullptr, "mp_grid_clear_all(r)",
         {"mp_grid_add_cell(r, 7, 7)", "mp_grid_clear_cell(r, 7, 7)", "mp_grid_get_cell(r, 7, 7)",
          "mp_grid_add_rectangle(r, 0, 0, 127, 127)", "mp_grid_clear_rectangle(r, 0, 0, 127, 127)",
          "mp_grid_path(r, r2, 8, 8, 120, 120, 1)"}},
        {"path",
         {"r = path_add()", "path_add_point(r, 0, 0, 100)", "path_add_point(r, 10, 0, 100)", "path_add_point(r, 10, 10, 100)",
          "r2 = path_add()"},
         "path_delete(r)", "path_delete_point(r, 2)", "path_clear_points(r)",
         {"path_add_point(r, 20, 20, 100)", "path_insert_point(r, 2, 5, 5, 100)", "path_change_point(r, 2, 5, 5, 100)",
          "path_delete_point(r, 2)", "path_get_point_x(r, 2)", "path_get_x(r, 0.5)", "path_set_kind(r, 1)",
          "path_set_closed(r, 1)", "path_shift(r, 1, 1)", "path_rescale(r, 2, 2)", "path_rotate(r, 90)",
          "path_append(r2, r)", "path_assign(r2, r)", "path_flip(r)"}},
        {"particles",
         {"r = part_system_create()", "r2 = part_type_create()", "r3 = part_emitter_create(r)"},
         "part_system_destroy(r)", "part_emitter_destroy(r, r3)", "part_particles_clear(r)",
         {"part_particles_create(r, 8, 8, r2, 4)", "part_particles_create_color(r, 8, 8, r2, 255, 4)",
          "part_emitter_region(r, r3, 0, 16, 0, 16, 0, 0)", "part_emitter_burst(r, r3, r2, 4)",
          "part_emitter_stream(r, r3, r2, 4)", "part_system_depth(r, 10)", "part_system_position(r, 4, 4)",
          "part_particles_count(r)", "part_system_automatic_update(r, 0)", "part_emitter_clear(r, r3)",
          "part_emitter_exists(r, r3)", "part_system_update(r)"},
         "part_system_destroy(r)"},
        {"text file",
         {"r = file_text_open_write('hostile.txt')"},
         "file_text_close(r)", nullptr, nullptr,
         {"file_text_write_string(r, 'text')", "file_text_write_real(r, 1.5)", "file_text_writeln(r)"}},
        {"binary file",
         {"r = file_bin_open('hostile.dat', 2)"},
         "file_bin_close(r)", nullptr, nullptr,
         {"file_bin_write_byte(r, 65)", "file_bin_seek(r, 0)", "file_bin_read_byte(r)", "file_bin_size(r)"}},
        {"ini",
         {"ini_open('hostile.ini')"},
         "ini_close()", nullptr, "ini_section_delete('s')",
         {"ini_write_string('s', 'k', 'v')", "ini_write_real('s', 'k', 1)", "ini_read_string('s', 'k', 'd')",
          "ini_read_real('s', 'k', 1)", "ini_key_exists('s', 'k')"}},
        {"camera",
         {"r = camera_create()", "m = array_create(16, 0)", "array_set(m, 0, o)"},
         "camera_destroy(r)", nullptr, nullptr,
         {"camera_set_view_pos(r, 4, 4)", "camera_set_view_size(r, 64, 64)", "camera_set_view_angle(r, 45)",
          "camera_set_view_border(r, 4, 4)", "camera_set_view_speed(r, 4, 4)", "camera_get_view_x(r)",
          "camera_create_view(0, 0, 64, 64)", "camera_set_view_mat(r, m)", "camera_set_proj_mat(r, m)"}},
        {"fixture",
         {"r = physics_fixture_create()"},
         "physics_fixture_delete(r)", nullptr, nullptr,
         {"physics_fixture_set_box_shape(r, 8, 8)", "physics_fixture_set_circle_shape(r, 8)",
          "physics_fixture_set_density(r, 2)", "physics_fixture_add_point(r, 4, 4)", "physics_fixture_set_friction(r, 1)"}},
        // Arrays whose entries the calls read, the hostile object among them; growing the array
        // moves its entries.
        {"array",
         {"r = array_create(4, 0)", "array_set(r, 0, o)", "array_set(r, 3, 100)"},
         "array_set(r, 1000, 0)", nullptr, nullptr,
         {"gpu_set_fog(r)", "gpu_set_blendmode_ext(r)", "gpu_set_colourwriteenable(r)", "gpu_set_blendmode_ext_sepalpha(r)"}},
        {"vertex buffer",
         {"vertex_format_begin()", "vertex_format_add_position()", "f = vertex_format_end()", "r = vertex_create_buffer()",
          "vertex_begin(r, f)", "r2 = buffer_create(64, 1, 1)"},
         "vertex_delete_buffer(r)", nullptr, nullptr,
         {"vertex_position(r, 4, 4)", "vertex_end(r)", "vertex_get_number(r)", "vertex_create_buffer_from_buffer_ext(r2, f, 0, 4)"}},
        {"layer",
         {"r = layer_create(10)"},
         "layer_destroy(r)", nullptr, nullptr,
         {"layer_x(r, 4)", "layer_depth(r, 20)", "layer_hspeed(r, 1)", "layer_set_visible(r, 0)",
          "layer_background_create(r, -1)"}},
        {"audio emitter",
         {"r = audio_emitter_create()"},
         "audio_emitter_free(r)", nullptr, nullptr,
         {"audio_emitter_position(r, 4, 4, 4)", "audio_emitter_gain(r, 0.5)", "audio_emitter_falloff(r, 1, 2, 1)",
          "audio_emitter_pitch(r, 2)"}},
        {"socket",
         {"r = network_create_socket(1)", "r2 = buffer_create(16, 1, 1)"},
         "network_destroy(r)", nullptr, nullptr,
         {"network_send_udp_raw(r, '127.0.0.1', 9, r2, 16)", "network_send_raw(r, r2, 16)"}},
        // Room definitions: room 0 is the game's own.
        {"room", {}, nullptr, nullptr, nullptr,
         {"room_set_viewport(0, 0, 1, 10, 20, 30, 40)", "room_set_background_colour(0, 255, 1)",
          "room_set_background(0, 0, 1, 1, 0, 4, 4, 0, 0, 1, 1, 0.5)", "room_tile_add_ext(0, 0, 0, 0, 16, 16, 8, 8, 0, 2, 2, 1)"}},
        {"background",
         {"r = background_create_colour(16, 16, 255)"},
         nullptr, nullptr, nullptr,
         {"background_create_colour(16, 16, 255)", "background_create_gradient(16, 16, 255, 0, 1)"}},
        // A legacy tile of the current room.
        {"legacy tile",
         {"b = background_create_colour(16, 16, 255)", "r = tile_add(b, 0, 0, 16, 16, 8, 8, 0)"},
         "tile_delete(r)", nullptr, nullptr,
         {"tile_set_position(r, 20, 30)", "tile_set_region(r, 1, 2, 3, 4)", "tile_set_scale(r, 2, 2)"}},
        // A tile element on a layer of its own.
        {"layer tile",
         {"l = layer_create(10)", "r = layer_tile_create(l, 0, 0, -1, 0, 0, 16, 16)"},
         "layer_tile_destroy(r)", nullptr, nullptr,
         {"layer_tile_region(r, 1, 2, 3, 4)", "layer_tilemap_create(l, 0, 0, -1, 4, 4)"},
         "layer_destroy(l)"},
        {"gif",
         {"r = gif_open(4, 4)"},
         nullptr, nullptr, nullptr,
         {"gif_save(r, 'hostile.gif')"},
         "gif_save_buffer(r)"},
        // Settings of the whole run.
        {"display", {}, nullptr, nullptr, nullptr,
         {"display_set_gui_size(100, 200)", "display_set_gui_maximise(2, 2, 0, 0)", "layer_force_draw_depth(1, 5)",
          "display_reset(0, 1)"}},
    };
    return families;
}

}  // namespace hostile_conversions
