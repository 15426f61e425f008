// A hidden window in a whole run: window_set_visible hides the offscreen window, window_get_visible
// reports it, and the mouse pass stops while it is hidden (an instance under the mouse gets its
// "no button" event every step while the window shows, none once it is hidden).
#include <gtest/gtest.h>

#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "datafile/sprite_chunk.h"
#include "datafile/texture_chunks.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

std::string ShowValue(const std::string& value) { return value + Line("call.i show_debug_message 1") + Line("popz.v"); }

// The object counts its "no button" mouse events; on its second step it hides the window (or
// not), and three steps later prints the visible flag and the events counted since. Its sprite's
// box, scaled up around the room, lies under the mouse wherever the offscreen window puts it.
std::string HiddenRun(bool hide) {
    const std::string create = Put("self.n", Num(0)) + Put("self.steps", Num(0)) + Put("self.m", Num(0));
    const std::string mouse = Inc("self.n", 1);
    const std::string step =
        Inc("self.steps", 1) +
        If(Cmp(Get("self.steps"), "eq", Num(2)),
           Do(Call("window_set_visible", {Num(hide ? 0 : 1)})) + Put("self.m", Get("self.n"))) +
        If(Cmp(Get("self.steps"), "eq", Num(5)),
           ShowValue(Add(Str("visible "), Call("string", {Call("window_get_visible")}))) +
               ShowValue(Add(Str("mouse events "), Call("string", {Sub(Get("self.n"), Get("self.m"))}))) +
               Do(Call("game_end")));
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.windowWidth = h.windowHeight = 32;
        h.lastInstanceId = 100001;
    };
    parts.chunks = [](datafile::Writer& w) {
        const std::vector<uint32_t> white(16 * 16, 0xFFFFFFFFu);
        const datafile::PackedFrames frames = datafile::PackFrames({white}, 16, 16, 0);
        const std::vector<datafile::Label> labels = datafile::WriteTpag(w, frames.items);
        datafile::SpriteInfo sprite;
        sprite.name = "spr_cover";
        sprite.width = sprite.height = 16;
        sprite.bboxRight = sprite.bboxBottom = 15;
        sprite.frames = {labels[0]};
        datafile::WriteSprt(w, {sprite}, true);
        datafile::WriteTxtr(w, {datafile::TexturePage(0, 0, datafile::MakePngImage(frames.pageWidth, frames.pageHeight, frames.texels))},
                            true);
        datafile::ObjectRecord o;
        o.name = "obj_counter";
        o.spriteField = 0;
        o.events = {{EVENT_CREATE, 0, 0}, {EVENT_MOUSE, 3, 1}, {EVENT_STEP, 0, 2}};
        datafile::WriteObjects(w, {o}, 17);
        datafile::RoomRecord r;
        r.name = "rm_hidden";
        r.width = r.height = 32;
        datafile::RoomInstanceRecordInfo placed;
        placed.object = 0;
        placed.id = 100001;
        placed.x = placed.y = -4000;
        placed.xscale = placed.yscale = 1000;
        r.instances = {placed};
        datafile::WriteRooms(w, {r});
    };
    BytecodeRunOptions options;
    options.draw = true;
    const BytecodeRun run = RunBytecodeGame(".code counter_create\n" + create + ".code counter_mouse\n" + mouse +
                                                ".code counter_step\n" + step,
                                            parts, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const size_t at = run.output.find("visible ");
    return at == std::string::npos ? run.output : run.output.substr(at, run.output.find('\n', run.output.find("mouse events")) - at);
}

TEST(WindowVisibleRun, AHiddenWindowIsReportedHiddenAndGetsNoMouseEvents) {
    EXPECT_EQ(HiddenRun(false), "visible 1\nmouse events 3");
    EXPECT_EQ(HiddenRun(true), "visible 0\nmouse events 0");
}

}  // namespace
