// The solid rule of the collision pass in a whole run of runner-bytecode: whether a pair is moved
// again after its collision events follows what the events left, not what the pair was before
// them. A mover that turns solid on contact is put back; one whose event switches its solid wall
// off and steps it clear stays where the event put it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

enum SolidRunObject : int32_t { kSolidRunMover = 0, kSolidRunWall = 1, kSolidRunSolidWall = 2 };
enum SolidRunCode : int32_t { kMoverCreate, kTouchWall, kTouchSolidWall, kMoverEndStep };
constexpr int32_t kTurnsSolidId = 100001, kSwitchesOffId = 100002;

// Sprite 0 a 16 x 16 box (the movers), sprite 1 a 64 x 16 one (the walls). Each mover stands on the
// left end of its wall and moves right by 2 a step: the first over a wall that is not solid, the
// second over a solid one, far from the first pair.
bytecode::GameParts SolidRoom() {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.lastInstanceId = 100004;
    };
    parts.chunks = [](datafile::Writer& w) {
        WriteBoxSprites(w, 16, {[](datafile::SpriteInfo& s) { s.name = "spr_mover"; },
                                [](datafile::SpriteInfo& s) {
                                    s.name = "spr_wall";
                                    s.bboxRight = 63;
                                }});
        datafile::ObjectRecord m, plainWall, solidWall;
        m.name = "obj_mover";
        m.spriteField = 0;
        m.events = {{EVENT_CREATE, 0, kMoverCreate},
                    {EVENT_COLLISION, kSolidRunWall, kTouchWall},
                    {EVENT_COLLISION, kSolidRunSolidWall, kTouchSolidWall},
                    {EVENT_STEP, 2, kMoverEndStep}};
        plainWall.name = "obj_wall";
        plainWall.spriteField = 1;
        solidWall = plainWall;
        solidWall.name = "obj_solid_wall";
        solidWall.solid = true;
        datafile::WriteObjects(w, {m, plainWall, solidWall}, 17);
        datafile::RoomRecord room;
        room.name = "rm_solid";
        room.width = room.height = 600;
        const auto at = [](int32_t object, int32_t id, float x) {
            datafile::RoomInstanceRecordInfo placed;
            placed.object = object;
            placed.id = id;
            placed.x = x;
            placed.y = 100;
            return placed;
        };
        room.instances = {at(kSolidRunMover, kTurnsSolidId, 100), at(kSolidRunMover, kSwitchesOffId, 300),
                          at(kSolidRunWall, 100003, 100), at(kSolidRunSolidWall, 100004, 300)};
        datafile::WriteRooms(w, {room});
    };
    return parts;
}

TEST(CollisionSolidRun, TheMoveAgainAfterTheEventsFollowsTheSolidFlagsTheEventsLeft) {
    const Code show = Call("show_debug_message", {Add(Add(Add(Str("mover "), Call("string", {Get("self.@id")})), Str(" x ")),
                                                      Call("string", {Get("self.@x")}))});
    const std::string program =
        ".code mover_create\n" + Put("self.@hspeed", Num(2)) +
        // Not solid when the pass met them: no step back. Solid now: the move again (to 104,
        // still on the wall) sends it back to where the step began.
        ".code touch_wall\n" + Put("self.@solid", Num(1)) +
        // Both put back to 300 for being solid; the event switches the wall off and steps the mover
        // clear of it: nothing is solid any more, so it is not moved again.
        ".code touch_solid_wall\n" + Put("other.@solid", Num(0)) + Put("self.@x", Num(400)) +
        // The first step's result; the game ends once both movers showed theirs.
        ".code mover_end_step\n" + Do(show) + Inc("global.shown", 1) +
        If(Cmp(Get("global.shown"), "eq", Num(2)), Do(Call("game_end"))) + ".code init\n.glob\n" + Put("global.shown", Num(0));
    const BytecodeRun run = RunBytecodeGame(program, SolidRoom());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    struct Case {
        const char* what;
        int32_t mover;
        const char* x;
    } const cases[] = {
        {"turned solid by its event", kTurnsSolidId, "100"},
        {"its solid wall switched off by its event", kSwitchesOffId, "400"},
    };
    for (const Case& c : cases) {
        const std::string prefix = "mover " + std::to_string(c.mover) + " x ";
        EXPECT_EQ(LinesStartingWith(run.output, prefix), std::vector<std::string>{prefix + c.x}) << c.what << "\n" << run.output;
    }
}

}  // namespace
