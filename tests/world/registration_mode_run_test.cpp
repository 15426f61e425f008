// Which built-ins a game gets follows its header's major version, in a whole run: runner-bytecode
// runs a game that calls one name, once with header version 1 and once with 2; the name is
// there in one form and unknown in the other.
#include <gtest/gtest.h>

#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

BytecodeRun CallIn(uint32_t majorVersion, const std::string& call) {
    bytecode::GameParts parts;
    parts.header = [majorVersion](datafile::Gen8Info& h) {
        h.majorVersion = majorVersion;
        h.roomOrder = {0};
        h.lastInstanceId = 100001;
    };
    parts.chunks = [](datafile::Writer& w) {
        datafile::ObjectRecord o;
        o.name = "obj_caller";
        o.events = {{EVENT_CREATE, 0, 0}};
        datafile::WriteObjects(w, {o}, 17);
        datafile::RoomRecord r;
        r.name = "rm_calls";
        datafile::RoomInstanceRecordInfo placed;
        placed.object = 0;
        placed.id = 100001;
        r.instances = {placed};
        datafile::WriteRooms(w, {r});
    };
    const std::string create = Do(call) + Do(Call("show_debug_message", {Str("called")})) + Do(Call("game_end"));
    return RunBytecodeGame(".code caller_create\n" + create, parts);
}

TEST(RegistrationModeRun, EachNameExistsOnlyInItsHeaderVersion) {
    const struct {
        const char* name;
        std::string call;
        uint32_t presentIn;
    } cases[] = {
        {"instance_create", Call("instance_create", {Num(0), Num(0), Num(0)}), 1},
        {"object_get_depth", Call("object_get_depth", {Num(0)}), 1},
        {"keyboard_virtual_status", Call("keyboard_virtual_status"), 2},
    };
    for (const auto& c : cases) {
        for (uint32_t version : {1u, 2u}) {
            const BytecodeRun run = CallIn(version, c.call);
            const bool called = run.output.find("called") != std::string::npos;
            EXPECT_EQ(called, version == c.presentIn) << c.name << " in version " << version << ":\n" << run.output;
        }
    }
}

}  // namespace
