// Whole headless runs of runner-bytecode: the members of script objects (structs, function
// objects, arrays) whose names have the variable ids of the instance variables in slots 0 and 1.
// A function object keeps its prototype and an array its elements in members of their own, so a
// script's variables of those ids are plain members beside them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "world/objects/object_definition.h"

namespace {

namespace fs = std::filesystem;

// One object whose create event is code 1, in the only room.
void MembersWriteWorld(datafile::Writer& w) {
    datafile::ObjectRecord probe;
    probe.name = "obj_probe";
    probe.events = {{EVENT_CREATE, 0, 1}};
    datafile::WriteObjects(w, {probe}, 17);
    datafile::RoomRecord room;
    room.name = "rm_probe";
    datafile::RoomInstanceRecordInfo instance;
    instance.object = 0;
    instance.id = 100001;
    room.instances = {instance};
    datafile::WriteRooms(w, {room});
}

const char* kMembersShow = "    call.i show_debug_message 1\n    popz.v\n";

class ScriptObjectMembersRun : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = ::testing::TempDir() + "script_object_members_run_" + std::to_string(getpid()) + "/";
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::pair<int, std::string> Run(const std::string& program) {
        bytecode::GameParts parts;
        parts.header = [](datafile::Gen8Info& h) {
            h.roomOrder = {0};
            h.lastInstanceId = 100001;
        };
        parts.chunks = MembersWriteWorld;
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(bytecode::Assemble(program, &bytes, &error, parts)) << error;
        const std::string game = dir + "game.win";
        std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        const std::string out = dir + "out.txt";
        const std::string exe = (fs::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode").string();
        const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_DATA_HOME=" + dir + " ";
        const int status = std::system((env + exe + " -game " + game + " -headless > " + out + " 2>&1").c_str());
        std::ifstream in(out);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
    }
};

TEST_F(ScriptObjectMembersRun, MembersOfTheFirstVariableIdsStayApartFromPrototypeAndElements) {
    // hp and mp are the first instance variables (slots 0 and 1).
    const std::string program = std::string(".code init\n.glob\n.code probe_create\n") +
        "    push.d 1\n    conv.d.v\n    pop.v.v self.hp\n    push.d 2\n    conv.d.v\n    pop.v.v self.mp\n"
        // f = method of script ctor
        "    push.d 100000\n    conv.d.v\n    call.i @@script_ref@@ 1\n    pop.v.v local.f\n"
        "    push.v local.f\n    push.v stacktop.hp\n    call.i @@typeof@@ 1\n" + kMembersShow +
        "    push.d 5\n    conv.d.v\n    push.v local.f\n    pop.v.v stacktop.hp\n"
        "    push.v local.f\n    push.v stacktop.hp\n" + kMembersShow +
        "    push.d 6\n    conv.d.v\n    push.v local.f\n    pop.v.v stacktop.mp\n"
        "    push.v local.f\n    push.v stacktop.mp\n" + kMembersShow +
        "    push.v local.f\n    call.i @@new@@ 1\n    pop.v.v local.o\n"
        "    push.v local.o\n    push.v local.f\n    call.i @@instanceof@@ 2\n" + kMembersShow +
        "    call.i @@NewObject@@ 0\n    pop.v.v local.s\n"
        "    push.d 7\n    conv.d.v\n    push.v local.s\n    pop.v.v stacktop.hp\n"
        "    push.d 8\n    conv.d.v\n    push.v local.s\n    pop.v.v stacktop.mp\n"
        "    push.v local.s\n    push.v stacktop.hp\n" + kMembersShow +
        "    push.v local.s\n    push.v stacktop.mp\n" + kMembersShow +
        "    push.v self.hp\n" + kMembersShow + "    push.v self.mp\n" + kMembersShow +
        "    push.d 3\n    conv.d.v\n    call.i game_end 1\n    popz.v\n"
        ".code ctor\n.script ctor\n    push.d 0\n    conv.d.v\n    ret.v\n";
    const auto [code, text] = Run(program);
    ASSERT_EQ(code, 3) << text;
    // f.hp before and after it is set, f.mp, new f() instanceof f (f's prototype is intact), the
    // struct's hp and mp, the instance's own hp and mp.
    const std::vector<std::string> expected{"undefined", "5", "6", "1", "7", "8", "1", "2"};
    std::vector<std::string> lines;
    std::stringstream in(text);
    bool started = false;
    for (std::string line; std::getline(in, line);) {
        started = started || line == "undefined";
        if (started && lines.size() < expected.size()) lines.push_back(line);
    }
    EXPECT_EQ(lines, expected) << text;
}

}  // namespace
