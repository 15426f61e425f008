// instance_copy in a whole run: the copy carries the source's variables and position under a new
// id, joins the room, and runs its create event only when asked to.
#include <gtest/gtest.h>

#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

// Builds a one-object game whose placed instance copies itself in its create event, runs it once
// with and once without events for the copy, and compares the printed lines. Show prints a value
// already on the stack and drops the call's result. Create code runs before the room's creation
// code, which reads the copy through global.c.
std::string Show(const std::string& value) { return value + Line("call.i show_debug_message 1") + Line("popz.v"); }

// The first instance's create event copies it (with or without events); the room's creation code
// prints what the copy holds.
BytecodeRun CopyRun(bool runEvents) {
    // The count is 1 only for the placed instance; a copy running this event finds 2 and makes no
    // further copy. v is set before the copy, so that the copy can carry it.
    const std::string create =
        Show(Str("create")) +
        If(Cmp(Call("instance_number", {Num(0)}), "eq", Num(1)),
           Put("self.v", Num(42)) + Put("global.c", Call("instance_copy", {Num(runEvents ? 1 : 0)})));
    // The last value is 0 when the copy's id differs from the placed one; the comparison leaves a
    // boolean, converted because the call takes variables.
    const std::string room = Show(Call("instance_number", {Num(0)})) +
                             Show(Call("variable_instance_get", {Get("global.c"), Str("v")})) +
                             Show(Call("variable_instance_get", {Get("global.c"), Str("x")})) +
                             Show(Cmp(Get("global.c"), "eq", Num(100001)) + Line("conv.b.v"));
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.lastInstanceId = 100001;
    };
    parts.chunks = [](datafile::Writer& w) {
        datafile::ObjectRecord o;
        o.name = "obj_source";
        o.events = {{EVENT_CREATE, 0, 0}};
        datafile::WriteObjects(w, {o}, 17);
        datafile::RoomRecord r;
        r.name = "rm_copy";
        // Code indexes follow the order of the .code blocks in the program: source_create is 0,
        // room_create 1.
        r.creationCode = 1;
        datafile::RoomInstanceRecordInfo placed;
        placed.object = 0;
        placed.id = 100001;
        placed.x = 12;
        placed.y = 34;
        r.instances = {placed};
        datafile::WriteRooms(w, {r});
    };
    return RunBytecodeGame(".code source_create\n" + create + ".code room_create\n" + room, parts);
}

TEST(InstanceCopyRun, TheCopyHoldsTheSourcesStateUnderANewIdAndRunsCreateOnlyWhenAsked) {
    struct Case {
        bool runEvents;
        const char* expected;
    };
    for (const Case& c : {Case{true, "create\ncreate\n2\n42\n12\n0\n"}, Case{false, "create\n2\n42\n12\n0\n"}}) {
        const BytecodeRun run = CopyRun(c.runEvents);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const size_t from = run.output.find("create\n");
        ASSERT_NE(from, std::string::npos) << run.output;
        std::string lines;
        for (size_t at = from; at < run.output.size();) {
            const size_t end = run.output.find('\n', at);
            const std::string line = run.output.substr(at, end - at);
            // Keeps just the script's lines, dropping other run output. The cast matters because
            // isdigit is undefined for negative char values.
            if (line == "create" || (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])))))
                lines += line + "\n";
            // Without this stop, npos + 1 would wrap to 0 and the scan would start over.
            if (end == std::string::npos) break;
            at = end + 1;
        }
        EXPECT_EQ(lines, c.expected) << run.output;
    }
}

}  // namespace
