// The resource counts of debug_event in a whole run of runner-bytecode: the rooms counted are the
// rooms the game holds, those room_add and room_duplicate made at run time too, not the entries of
// the play order the header lists.
#include <gtest/gtest.h>

#include <string>

#include "datafile/header_chunks.h"
#include "datafile/room_chunk.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"

namespace {

using namespace gamedata::zasm;

TEST(RoomCountRun, ResourceCountsCountTheRoomsHeldNotThePlayOrder) {
    const std::string code = ".code room_code\n" + Do(Call("room_add")) + Do(Call("room_duplicate", {Num(0)})) +
                             Do(Call("debug_event", {Str("ResourceCounts")}));
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) { h.roomOrder = {0}; };
    parts.chunks = [](datafile::Writer& w) {
        datafile::RoomRecord r;
        r.name = "rm_only";
        r.creationCode = 0;
        datafile::WriteRooms(w, {r});
    };
    const BytecodeRun run = RunBytecodeGame(code, parts);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "Rooms: "), std::vector<std::string>{"Rooms: 3"}) << run.output;
}

}  // namespace
