// The game screen fitted to each room in a whole run: runner-bytecode on an offscreen 64 x 64
// window goes through a smaller room, a room with views (the union of the visible ports) and back
// to the first room, then loads a game saved in the room with views: the size follows each room and
// the load, and never grows past the window.
#include <gtest/gtest.h>

#include <sstream>

#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "world/objects/object_definition.h"

namespace window_fit_run {

using namespace gamedata::zasm;

std::string Show(const std::string& label) {
    const std::string size = gamedata::zasm::Add(gamedata::zasm::Add(Call("string", {Get("self.@browser_width")}), Str("x")),
                                 Call("string", {Get("self.@browser_height")}));
    return Do(Call("show_debug_message", {gamedata::zasm::Add(Str(label + " "), size)}));
}

std::string TouchFile(const std::string& name) {
    return Put("self.f", Call("file_text_open_write", {Str(name)})) + Do(Call("file_text_close", {Get("self.f")}));
}

datafile::RoomRecord RoomWith(const char* name, uint32_t width, uint32_t height, int32_t object) {
    datafile::RoomRecord r;
    r.name = name;
    r.width = width;
    r.height = height;
    datafile::RoomInstanceRecordInfo placed;
    placed.object = object;
    placed.id = 100001 + object;
    r.instances = {placed};
    return r;
}

TEST(WindowFitRun, TheScreenFollowsTheRoomAndItsViewsOnEverySwitchAndAfterALoad) {
    // obj_big (room 0): shows the size; the first time on to room 1, the second time loads.
    const std::string bigCreate =
        Show("big") + If(Truth(Call("file_exists", {Str("saved")})), TouchFile("loading") + Do(Call("game_load", {Str("s.dat")})),
                         Do(Call("room_goto_next")));
    const std::string smallCreate = Show("small") + Do(Call("room_goto_next"));
    // obj_views (room 2): saves, then back to room 0; after the load its step shows the size.
    const std::string viewsCreate = Show("views") + Do(Call("game_save", {Str("s.dat")})) + TouchFile("saved") +
                                    Do(Call("room_goto", {Num(0)}));
    const std::string viewsStep = If(Truth(Call("file_exists", {Str("loading")})), Show("loaded") + Do(Call("game_end")));
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0, 1, 2};
        h.windowWidth = h.windowHeight = 64;
    };
    parts.chunks = [](datafile::Writer& w) {
        datafile::ObjectRecord big, small, views;
        big.name = "obj_big";
        big.events = {{EVENT_CREATE, 0, 0}};
        small.name = "obj_small";
        small.events = {{EVENT_CREATE, 0, 1}};
        views.name = "obj_views";
        views.events = {{EVENT_CREATE, 0, 2}, {EVENT_STEP, 0, 3}};
        datafile::WriteObjects(w, {big, small, views}, 17);
        // Room 0 is larger than the window: the screen stops at the window's size.
        datafile::RoomRecord roomViews = RoomWith("rm_views", 200, 200, 2);
        roomViews.enableViews = true;
        roomViews.views[0].enabled = true;
        roomViews.views[0].portX = 8, roomViews.views[0].portY = 4;
        roomViews.views[0].portWidth = 40, roomViews.views[0].portHeight = 20;
        roomViews.views[1].enabled = true;  // a visible port lower down widens the height only
        roomViews.views[1].portX = 0, roomViews.views[1].portY = 20;
        roomViews.views[1].portWidth = 10, roomViews.views[1].portHeight = 10;
        roomViews.views[2].portWidth = roomViews.views[2].portHeight = 60;  // not visible
        datafile::WriteRooms(w, {RoomWith("rm_big", 100, 80, 0), RoomWith("rm_small", 32, 48, 1), roomViews});
    };
    BytecodeRunOptions options;
    options.draw = true;
    const BytecodeRun run =
        RunBytecodeGame(".code big_create\n" + bigCreate + ".code small_create\n" + smallCreate + ".code views_create\n" +
                            viewsCreate + ".code views_step\n" + viewsStep,
                        parts, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string expected = "big 64x64\nsmall 32x48\nviews 48x30\nbig 64x64\nloaded 48x30\n";
    std::string shown, line;
    std::istringstream lines(run.output);
    while (std::getline(lines, line))
        for (const char* label : {"big ", "small ", "views ", "loaded "})
            if (line.rfind(label, 0) == 0) shown += line + "\n";
    EXPECT_EQ(shown, expected) << run.output;
}

// A visible view whose port reaches past the 32-bit range (its corner plus its size) still sizes
// the screen by its far edge: the screen stops at the window, as for any port larger than it.
TEST(WindowFitRun, APortReachingPastTheIntegerRangeFitsTheScreenToTheWindow) {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.windowWidth = h.windowHeight = 64;
    };
    parts.chunks = [](datafile::Writer& w) {
        datafile::ObjectRecord shower;
        shower.name = "obj_shower";
        shower.events = {{EVENT_STEP, 0, 0}};
        datafile::WriteObjects(w, {shower}, 17);
        datafile::RoomRecord room = RoomWith("rm_far", 100, 80, 0);
        room.enableViews = true;
        room.views[0].enabled = true;
        room.views[0].portX = room.views[0].portY = 1;
        room.views[0].portWidth = room.views[0].portHeight = 2147483647;
        datafile::WriteRooms(w, {room});
    };
    BytecodeRunOptions options;
    options.draw = true;
    const BytecodeRun run = RunBytecodeGame(".code far_step\n" + Show("far") + Do(Call("game_end")), parts, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "far "), std::vector<std::string>{"far 64x64"}) << run.output;
}

}  // namespace window_fit_run
