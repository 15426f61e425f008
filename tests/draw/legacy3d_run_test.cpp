// A headless run of runner-bytecode on a game outside the version-2 mode that turns 3D drawing on,
// records a model and saves and loads it through the save area: the runner's own registration
// reaches the legacy 3D and model built-ins.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

std::string Num(double v) {
    std::ostringstream s;
    s << "    push.d " << v << "\n    conv.d.v\n";
    return s.str();
}
std::string Text(const std::string& t) { return "    push.s \"" + t + "\"\n    conv.s.v\n"; }
const char* kShow = "    call.i show_debug_message 1\n    popz.v\n";
std::string Print(const std::string& label, const std::string& call) {
    return Text(label) + call + "    call.i string 1\n    add.v.v\n" + kShow;
}

TEST(Legacy3DRun, TheRunnerReachesTheModelBuiltIns) {
    const std::string dir = ::testing::TempDir() + "legacy3d_run_" + std::to_string(getpid()) + "/";
    fs::create_directories(dir + "xdg");
    std::string create = Print("start:", "    call.i d3d_start 0\n");
    create += "    call.i d3d_model_create 0\n    pop.v.v global.m\n";
    // d3d_model_block(m, 0, 0, 0, 32, 32, 16, 1, 1): arguments pushed last first.
    for (double v : {1.0, 1.0, 16.0, 32.0, 32.0, 0.0, 0.0, 0.0}) create += Num(v);
    create += "    push.v global.m\n    call.i d3d_model_block 9\n    popz.v\n";
    create += Text("block.d3d") + "    push.v global.m\n    call.i d3d_model_save 2\n    popz.v\n";
    create += Print("load:", Text("block.d3d") + "    push.v global.m\n    call.i d3d_model_load 2\n");
    create += Print("missing:", Text("none.d3d") + "    push.v global.m\n    call.i d3d_model_load 2\n");
    create += Print("end:", "    call.i d3d_end 0\n");
    create += "    push.d 0\n    conv.d.v\n    call.i game_end 1\n    popz.v\n";
    const std::string program = ".code init\n.glob\n    push.d 0\n    conv.d.v\n    pop.v.v global.m\n.code create\n" + create;

    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.lastInstanceId = 100001;
        h.majorVersion = 1;  // outside the version-2 mode: the legacy 3D family exists
        h.projectName = h.displayName = "legacy3d";
    };
    parts.chunks = [](datafile::Writer& w) {
        datafile::ObjectRecord o;
        o.name = "obj_probe";
        o.events = {{EVENT_CREATE, 0, 1}};
        datafile::WriteObjects(w, {o}, 17);
        datafile::RoomRecord room;
        room.name = "rm_only";
        datafile::RoomInstanceRecordInfo inst;
        inst.object = 0;
        inst.id = 100001;
        room.instances = {inst};
        datafile::WriteRooms(w, {room});
    };
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(bytecode::Assemble(program, &bytes, &error, parts)) << error;
    const std::string game = dir + "game.win";
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::string out = dir + "out.txt";
    const std::string exe = (fs::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode").string();
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 XDG_DATA_HOME=" + dir + "xdg ";
    const int status = std::system((env + "timeout 60 " + exe + " -game " + game + " -headless > " + out + " 2>&1").c_str());
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);)
        for (const char* p : {"start:", "load:", "missing:", "end:"})
            if (line.rfind(p, 0) == 0) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"start:1", "load:1", "missing:0", "end:1"})) << text;
    EXPECT_NE(text.find("d3d_model_load - unable to find file none.d3d"), std::string::npos) << text;
    std::ifstream saved(dir + "xdg/legacy3d/block.d3d", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file.substr(0, 8), "100\r\n1\r\n") << file;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
