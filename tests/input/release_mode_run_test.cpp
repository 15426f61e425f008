// Release mode in a whole run: zsl_release_mode switches ds_grid_set from the checked form, which
// reports a write outside the grid, to the fast form, which drops it without a word; the grid
// outside the written cell is untouched either way.
#include <gtest/gtest.h>

#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"

namespace {

using namespace gamedata::zasm;

TEST(ReleaseModeRun, ReleaseModeSwapsTheCheckedGridWriterForTheFastOne) {
    const std::string show = Line("call.i show_debug_message 1") + Line("popz.v");
    const std::string room = Put("global.g", Call("ds_grid_create", {Num(2), Num(2)})) +
                      Do(Call("ds_grid_set", {Get("global.g"), Num(5), Num(5), Num(1)})) + Str("checked done") + show +
                      Do(Call("zsl_release_mode", {Num(1)})) +
                      Do(Call("ds_grid_set", {Get("global.g"), Num(5), Num(5), Num(1)})) +
                      Do(Call("ds_grid_set", {Get("global.g"), Num(1), Num(1), Num(7)})) +
                      Call("ds_grid_get", {Get("global.g"), Num(1), Num(1)}) + show;
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) { h.roomOrder = {0}; };
    parts.chunks = [](datafile::Writer& w) {
        datafile::WriteObjects(w, {}, 17);
        datafile::RoomRecord r;
        r.name = "rm_release";
        r.creationCode = 0;
        datafile::WriteRooms(w, {r});
    };
    const BytecodeRun run = RunBytecodeGame(".code room_create\n" + room, parts);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const size_t report = run.output.find("index out of bounds writing [5,5]");
    const size_t switched = run.output.find("checked done");
    ASSERT_NE(report, std::string::npos) << run.output;
    ASSERT_NE(switched, std::string::npos) << run.output;
    EXPECT_LT(report, switched);
    EXPECT_EQ(run.output.find("index out of bounds", switched), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("7\n", switched), std::string::npos) << run.output;
}

}  // namespace
