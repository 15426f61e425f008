// Whole runs of runner-bytecode on writer-made data files whose numbers lie outside what their
// fields can mean: a play order naming rooms the file does not hold, an object depth no instance
// can take, id counters with no id left after them. Each ends the load as damage; the largest
// numbers that still mean something load and run.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/script_value_calls.h"

namespace {

using namespace gamedata::zasm;

using script_value_calls::ShowJoined;

// One object of the given depth, placed once in each of two rooms; room 0 runs `roomCode`.
bytecode::GameParts TwoRooms(std::function<void(datafile::Gen8Info&)> header, int32_t depth) {
    bytecode::GameParts parts;
    parts.header = [header](datafile::Gen8Info& h) {
        h.roomOrder = {0, 1};
        header(h);
    };
    parts.chunks = [depth](datafile::Writer& w) {
        datafile::ObjectRecord o;
        o.name = "obj_thing";
        o.depth = depth;
        datafile::WriteObjects(w, {o}, 17);
        datafile::RoomRecord r;
        r.name = "rm_a";
        r.creationCode = 0;
        datafile::RoomInstanceRecordInfo placed;
        placed.object = 0;
        placed.id = 100001;
        r.instances = {placed};
        datafile::RoomRecord second = r;
        second.name = "rm_b";
        second.creationCode = -1;
        second.instances[0].id = 100002;
        datafile::WriteRooms(w, {r, second});
    };
    return parts;
}

const std::string kQuietRoom = ".code room_code\n" + ShowJoined("room:", Num(1));

TEST(LoadedRangesRun, NumbersPastWhatTheirFieldsCanMeanAreDamage) {
    struct Case {
        const char* name;
        std::function<void(datafile::Gen8Info&)> header;
        int32_t depth;
        const char* expect;
    };
    const std::vector<Case> cases = {
        {"a play order entry of a billion", [](datafile::Gen8Info& h) { h.roomOrder = {0, 1000000000}; }, 0,
         "ROOM: the header's room order names room 1000000000, which the file does not hold"},
        {"a play order entry just past the rooms", [](datafile::Gen8Info& h) { h.roomOrder = {2}; }, 0,
         "ROOM: the header's room order names room 2,"},
        {"a negative play order entry", [](datafile::Gen8Info& h) { h.roomOrder = {1, 0xFFFFFFFFu}; }, 0,
         "ROOM: the header's room order names room -1,"},
        {"an object depth of 2^31-1", [](datafile::Gen8Info&) {}, INT32_MAX,
         "OBJT: an object's depth lies past the depths an instance can hold"},
        {"a last instance id at the top of the range", [](datafile::Gen8Info& h) { h.lastInstanceId = INT32_MAX; }, 0,
         "GEN8: the last instance id leaves no id for a new instance"},
        {"a last tile id past the range", [](datafile::Gen8Info& h) { h.lastTileId = 0xFFFFFFFFu; }, 0,
         "GEN8: the last tile id leaves no id for a new tile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BytecodeRun run = RunBytecodeGame(kQuietRoom, TwoRooms(c.header, c.depth));
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(std::string("Data file is damaged: ") + c.expect), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("room:1"), std::string::npos) << run.output;
    }
}

// The greatest depth a float holds below 2^31 and the least int32 load, and their instances go on
// the layers of those depths; the last instance id below the top gives one id, and the next
// creation ends the run instead of wrapping round.
TEST(LoadedRangesRun, TheLastNumbersThatMeanSomethingLoadAndRun) {
    for (int32_t depth : {2147483520, INT32_MIN}) {
        SCOPED_TRACE(depth);
        const std::string code = ".code room_code\n" + ShowJoined("depth:", Get("(100001).@depth"));
        const BytecodeRun run = RunBytecodeGame(code, TwoRooms([](datafile::Gen8Info&) {}, depth));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("depth:" + std::to_string(depth)), std::string::npos) << run.output;
    }
    const std::string code = ".code room_code\n" + ShowJoined("made:", Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(0)})) +
                             ShowJoined("made:", Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(0)}));
    const BytecodeRun run = RunBytecodeGame(code, TwoRooms([](datafile::Gen8Info& h) { h.lastInstanceId = INT32_MAX - 1; }, 0));
    EXPECT_NE(run.output.find("made:2147483647"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("No instance id is left: the last one given was 2147483647"), std::string::npos) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "made:").size(), 1u) << run.output;
    EXPECT_NE(run.exitCode, 0) << run.output;
}

}  // namespace
