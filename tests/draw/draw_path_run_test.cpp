// draw_path in a whole run: runner-bytecode draws two paths of the data file offscreen, one moved
// to a point and one at its own coordinates, and saves the screen; the pixels show both strips
// from end to end. A path index that names no path is reported and draws nothing.
#include <gtest/gtest.h>

#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/path_chunk.h"
#include "datafile/room_chunk.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

constexpr uint32_t kWhite = 0xFFFFFF, kGrey = 0x404040;

void DrawPathWorld(datafile::Writer& w) {
    datafile::ObjectRecord painter;
    painter.name = "obj_painter";
    painter.events = {{EVENT_DRAW, 0, 0}, {EVENT_DRAW, 75, 1}};
    datafile::WriteObjects(w, {painter}, 17);
    datafile::PathRecord across, square;
    across.name = "pth_across";
    across.points = {{0, 0, 100}, {40, 0, 100}};
    square.name = "pth_square";
    square.closed = 1;
    square.points = {{8, 40}, {24, 40}, {24, 56}, {8, 56}};
    datafile::WritePaths(w, {across, square});
    datafile::RoomRecord room;
    room.name = "rm_paths";
    room.width = room.height = 64;
    room.backgroundColour = kGrey;
    datafile::RoomInstanceRecordInfo placed;
    placed.object = 0;
    placed.id = 100001;
    room.instances = {placed};
    datafile::WriteRooms(w, {room});
}

TEST(DrawPathRun, PathsAreDrawnAsStripsMovedOrInPlaceAndAMissingPathIsReported) {
    const std::string draw = Do(Call("draw_set_colour", {Num(kWhite)})) +
                      Do(Call("draw_path", {Num(0), Num(10), Num(20), Num(0)})) +
                      Do(Call("draw_path", {Num(1), Num(100), Num(100), Num(1)}));
    const std::string guiEnd = Do(Call("screen_save", {Str("paths.png")})) + Do(Call("game_end"));
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.windowWidth = h.windowHeight = 64;
    };
    parts.chunks = DrawPathWorld;
    BytecodeRunOptions options;
    options.draw = true;
    options.screenshot = "paths.png";
    const BytecodeRun run = RunBytecodeGame(".code painter_draw\n" + draw + ".code painter_gui_end\n" + guiEnd, parts, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(run.width, 64) << run.output;
    // The open path starts at (10, 20) and reaches its end at (50, 20).
    for (int x : {11, 30, 49}) EXPECT_EQ(run.Rgb(x, 20), kWhite) << x;
    EXPECT_EQ(run.Rgb(30, 22), kGrey);
    EXPECT_EQ(run.Rgb(55, 20), kGrey);
    // The closed square at its own place, its closing side (8,56)-(8,40) included.
    for (auto [x, y] : {std::pair{16, 40}, {24, 48}, {16, 56}, {8, 48}}) EXPECT_EQ(run.Rgb(x, y), kWhite) << x << "," << y;
    EXPECT_EQ(run.Rgb(16, 48), kGrey);

    // A path index that names no path: the error, which ends a run that shows no dialog.
    const BytecodeRun missing = RunBytecodeGame(
        ".code painter_draw\n" + Do(Call("draw_path", {Num(7), Num(0), Num(0), Num(0)})) + ".code painter_gui_end\n" + guiEnd,
        parts, [] {
            BytecodeRunOptions options;
            options.draw = true;
            return options;
        }());
    EXPECT_NE(missing.output.find("Trying to drawn non-existing path."), std::string::npos) << missing.output;
}

}  // namespace
