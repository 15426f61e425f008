// Whole runs of runner-bytecode on built-ins given values at the edges: numbers far outside the
// integer range, NaN and infinities where a handle or a scale is read, and an argument of the
// wrong kind after which the run ends. The sanitizer build runs them too, where an unchecked
// conversion or a leaked element fails the run.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace odd_values_run {

using namespace gamedata::zasm;

// "@tag value" on the console.
Code Print(const std::string& tag, const Code& value) {
    return Do(Call("show_debug_message", {Add(Str("@" + tag + " "), Call("string", {value}))}));
}

// The value printed after "@tag ", or "<none>".
std::string Tag(const std::string& output, const std::string& tag) {
    const std::vector<std::string> lines = LinesStartingWith(output, "@" + tag + " ");
    return lines.empty() ? "<none>" : lines.front().substr(tag.size() + 2);
}

// Registers a one-element format and prints its id under `tag`.
Code NewFormat(const std::string& tag) {
    return Do(Call("vertex_format_begin")) + Do(Call("vertex_format_add_position")) +
           Print(tag, Call("vertex_format_end"));
}

// A game whose one instance runs code entry 0 as its create event (a headless run ends the
// process right after a room's creation code, and would not reach the next game).
bytecode::GameParts CreateEventGame(const std::string& room) {
    return OneRoomGameParts([room](datafile::Writer& w) { WriteOneObjectWorld(w, "obj_odd", {{EVENT_CREATE, 0, 0}}, NamedRoom(room)); });
}

// A value that names no container: past either end of the integer range, NaN, infinite.
const std::vector<std::pair<const char*, double>> kNoHandle = {
    {"two_pow_31", 2147483648.0},
    {"below_int_range", -2147483649.0},
    {"nan", std::numeric_limits<double>::quiet_NaN()},
    {"huge", 2.2e161},
    {"minus_infinity", -std::numeric_limits<double>::infinity()},
};

// A game that nests containers by odd numbers and registers two vertex formats; a second game,
// run next in the same process, registers its own format and then hands layer_background_create
// a text for its sprite (a fatal error: nothing may be left taken when the run ends there).
TEST(OddValuesRun, HandlesOutOfRangeAreRefusedFormatsNumberAfreshAndAWrongSpriteTakesNothing) {
    Code first = Put("global.m", Call("ds_map_create")) + Put("global.l", Call("ds_list_create")) +
                 Put("global.inner", Call("ds_map_create"));
    for (const auto& [tag, value] : kNoHandle) {
        first += Print(std::string("list_") + tag, Call("ds_map_add_list", {Get("global.m"), Str("l"), Num(value)}));
        first += Print(std::string("map_") + tag, Call("ds_map_add_map", {Get("global.m"), Str("m"), Num(value)}));
    }
    // The handles themselves still nest, and go with the map that owns them.
    first += Print("list_ok", Call("ds_map_add_list", {Get("global.m"), Str("l"), Get("global.l")}));
    first += Print("map_ok", Call("ds_map_add_map", {Get("global.m"), Str("m"), Get("global.inner")}));
    first += Do(Call("ds_map_destroy", {Get("global.m")}));
    first += Print("list_gone", Call("ds_exists", {Get("global.l"), Num(2)}));
    first += Print("map_gone", Call("ds_exists", {Get("global.inner"), Num(1)}));
    first += NewFormat("format_a") + NewFormat("format_b") + Do(Call("game_end"));

    // The format goes before the error: a run ended inside an event keeps what it held, by design.
    const Code second = Put("global.f", Call("vertex_format_begin")) + Do(Call("vertex_format_add_position")) +
                        Put("global.f", Call("vertex_format_end")) + Print("format_next", Get("global.f")) +
                        Do(Call("vertex_format_delete", {Get("global.f")})) +
                        Do(Call("layer_background_create", {Call("layer_create", {Num(0)}), Str("not a sprite")})) +
                        Print("after_error", Num(1)) + Do(Call("game_end"));

    const ScratchFolder dir("odd_values_next");
    const std::string next = dir / "next.win";
    ASSERT_TRUE(AssembleGameFile(".code create\n" + second, CreateEventGame("rm_next"), next));
    BytecodeRunOptions options = SealedHeadlessRun();
    options.args = {"-exit", next};
    options.timeoutSeconds = 60;
    const BytecodeRun run = RunBytecodeGame(".code create\n" + first, CreateEventGame("rm_first"), options);

    for (const auto& [tag, value] : kNoHandle) {
        EXPECT_EQ(Tag(run.output, std::string("list_") + tag), "0") << tag << "\n" << run.output;
        EXPECT_EQ(Tag(run.output, std::string("map_") + tag), "0") << tag << "\n" << run.output;
    }
    size_t listReports = 0, mapReports = 0;
    for (size_t at = 0; (at = run.output.find("Invalid list index for value", at)) != std::string::npos; ++at) ++listReports;
    for (size_t at = 0; (at = run.output.find("Invalid map index for value", at)) != std::string::npos; ++at) ++mapReports;
    EXPECT_GE(listReports, kNoHandle.size()) << run.output;
    EXPECT_GE(mapReports, kNoHandle.size()) << run.output;
    EXPECT_EQ(Tag(run.output, "list_ok"), "1") << run.output;
    EXPECT_EQ(Tag(run.output, "map_ok"), "1") << run.output;
    EXPECT_EQ(Tag(run.output, "list_gone"), "0") << run.output;
    EXPECT_EQ(Tag(run.output, "map_gone"), "0") << run.output;

    // Every game numbers its formats from the first id: none is left from the game before.
    EXPECT_EQ(Tag(run.output, "format_a"), "16777216") << run.output;
    EXPECT_EQ(Tag(run.output, "format_b"), "16777217") << run.output;
    EXPECT_EQ(Tag(run.output, "format_next"), "16777216") << run.output;

    // The wrong kind ends the second game at the call, with its error, and (sanitizer build) no leak.
    EXPECT_EQ(Tag(run.output, "after_error"), "<none>") << run.output;
    EXPECT_NE(run.output.find("layer_background_create argument 2 incorrect type"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;
    EXPECT_EQ(run.exitCode, 1) << run.output;
}

// The GUI layer drawn at a maximise scale of 0, NaN, an infinity or one too small to show
// anything: the rectangle the GUI event draws over the whole window leaves no pixel, the run goes
// on, and scale 1 afterwards draws it again. One frame per scale; the pixel is read at the GUI end.
TEST(OddValuesRun, AGuiScaleOfZeroOrNotFiniteDrawsNothingOfTheGuiLayer) {
    constexpr uint32_t kRoomColour = 0x404040, kRed = 0x0000FF;
    const std::vector<std::pair<const char*, double>> scales = {
        {"one", 1},
        {"zero", 0},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"tiny", 1e-30},
        {"one_again", 1},
    };
    constexpr int32_t kCreate = 0, kGuiBegin = 1, kGui = 2, kGuiEnd = 3;
    Code guiBegin;
    for (size_t i = 0; i < scales.size(); ++i)
        guiBegin += If(Cmp(Get("global.frame"), "eq", Num(double(i))),
                       Do(Call("display_set_gui_maximise", {Num(scales[i].second), Num(scales[i].second)})));
    const Code gui = Do(Call("draw_set_colour", {Num(kRed)})) +
                     Do(Call("draw_rectangle", {Num(0), Num(0), Num(63), Num(63), Num(0)}));
    Code guiEnd;
    for (size_t i = 0; i < scales.size(); ++i)
        guiEnd += If(Cmp(Get("global.frame"), "eq", Num(double(i))),
                     Print(scales[i].first, Call("draw_getpixel", {Num(32), Num(32)})));
    guiEnd += Inc("global.frame", 1) +
              If(Cmp(Get("global.frame"), "eq", Num(double(scales.size()))), Do(Call("game_end")));
    const std::string program = ".code create\n" + Put("global.frame", Num(0)) + ".code gui_begin\n" + guiBegin +
                                ".code gui\n" + gui + ".code gui_end\n" + guiEnd;
    const bytecode::GameParts parts = SquareRoomGameParts(
        "rm_gui", 64, kRoomColour, "obj_gui",
        {{EVENT_CREATE, 0, kCreate}, {EVENT_DRAW, 74, kGuiBegin}, {EVENT_DRAW, 64, kGui}, {EVENT_DRAW, 75, kGuiEnd}});
    BytecodeRunOptions options;
    options.draw = true;
    options.timeoutSeconds = 60;
    const BytecodeRun run = RunBytecodeGame(program, parts, options);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const auto& [tag, scale] : scales) {
        const bool shows = scale == 1;
        EXPECT_EQ(Tag(run.output, tag), std::to_string(shows ? kRed : kRoomColour)) << tag << "\n" << run.output;
    }
}

}  // namespace odd_values_run
