// Instance boxes of sprites whose box and origin lie at opposite ends of the int32 range, in whole
// runs of runner-bytecode: set by sprite_set_offset and sprite_set_bbox, and read from a data
// file's sprite record. The box lies where the numbers put it (past the coordinate limit it
// stops there), and collision_point finds the instance inside it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "datafile/sprite_chunk.h"
#include "datafile/texture_chunks.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "support/script_value_calls.h"

namespace {

using namespace gamedata::zasm;

constexpr int32_t kPlainId = 100001, kWideId = 100002;

using script_value_calls::ShowJoined;

// Sprite 0: a 4 x 4 frame with a manual box over it; sprite 1 the same frame with a record box
// from -2^31 to 2^31-1 both ways. Object i shows sprite i; one of each stands at (100, 100).
bytecode::GameParts SpriteWorld() {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.lastInstanceId = kWideId;
    };
    parts.chunks = [](datafile::Writer& w) {
        WriteBoxSprites(w, 4, {[](datafile::SpriteInfo& s) { s.name = "spr_plain"; },
                               [](datafile::SpriteInfo& s) {
                                   s.name = "spr_wide";
                                   s.bboxLeft = s.bboxTop = INT32_MIN;
                                   s.bboxRight = s.bboxBottom = INT32_MAX;
                               }});
        datafile::ObjectRecord a, b;
        a.name = "obj_plain";
        a.spriteField = 0;
        b.name = "obj_wide";
        b.spriteField = 1;
        datafile::WriteObjects(w, {a, b}, 17);
        datafile::RoomRecord room;
        room.name = "rm_boxes";
        room.creationCode = 0;
        for (auto [object, id] : {std::pair{0, kPlainId}, {1, kWideId}}) {
            datafile::RoomInstanceRecordInfo placed;
            placed.object = object;
            placed.id = id;
            placed.x = placed.y = 100;
            room.instances.push_back(placed);
        }
        datafile::WriteRooms(w, {room});
    };
    return parts;
}

Code ShowBox(const std::string& label, int32_t id) {
    const std::string of = "(" + std::to_string(id) + ").";
    return ShowJoined(label + "left:", Get(of + "@bbox_left")) + ShowJoined(label + "right:", Get(of + "@bbox_right")) +
           ShowJoined(label + "top:", Get(of + "@bbox_top")) + ShowJoined(label + "bottom:", Get(of + "@bbox_bottom"));
}

Code PointHits(const std::string& label, double x, double y, int32_t object) {
    return ShowJoined(label, Call("collision_point", {Num(x), Num(y), Num(object), Num(0), Num(0)}));
}

TEST(SpriteBoxRangeRun, BoxesAndOriginsAtOppositeEndsOfTheIntegerRange) {
    std::string code = ".code room_code\n";
    // The record's box covers the whole room.
    code += ShowBox("record", kWideId) + PointHits("recordhit:", 100, 100, 1) + PointHits("recordfar:", -5e8, 7e8, 1);
    // The same box set by a script, on the plain sprite.
    code += Do(Call("sprite_set_bbox", {Num(0), Num(INT32_MIN), Num(INT32_MIN), Num(INT32_MAX), Num(INT32_MAX)}));
    code += ShowBox("set", kPlainId) + PointHits("sethit:", 100, 100, 0);
    // Back to the frame's box, with the origin at the far ends: the box moves to the limits, right
    // of and above the instance.
    code += Do(Call("sprite_set_bbox", {Num(0), Num(0), Num(0), Num(3), Num(3)}));
    code += Do(Call("sprite_set_offset", {Num(0), Num(INT32_MIN), Num(INT32_MAX)}));
    code += ShowBox("offset", kPlainId) + PointHits("offsethit:", 100, 100, 0);
    const BytecodeRun run = RunBytecodeGame(code, SpriteWorld());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* line : {"recordleft:-1000000000", "recordright:999999999", "recordtop:-1000000000", "recordbottom:999999999",
                             "recordhit:100002", "recordfar:100002", "setleft:-1000000000", "setright:999999999",
                             "settop:-1000000000", "setbottom:999999999", "sethit:100001", "offsetleft:1000000000",
                             "offsettop:-1000000000", "offsethit:-4"})
        EXPECT_NE(run.output.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << run.output;
}

}  // namespace
