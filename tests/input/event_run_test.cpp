// Whole headless runs of runner-bytecode: two asynchronous dialogs and a modal one answered at
// once with their defaults, the "Dialog" events in the order of the requests; and the keyboard
// events of the step from a played-back recording.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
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
#include "input/io_record.h"
#include "input/io_state.h"
#include "world/objects/object_definition.h"

namespace {

namespace fs = std::filesystem;

enum Code : int32_t { kInit, kCreate, kAsync, kStep };

std::vector<datafile::ObjectEventRecord> g_objectEvents;

void WriteWorld(datafile::Writer& w) {
    datafile::ObjectRecord o;
    o.name = "obj_player";
    o.events = g_objectEvents;
    datafile::WriteObjects(w, {o}, 17);
    datafile::RoomRecord room;
    room.name = "rm_only";
    datafile::RoomInstanceRecordInfo inst;
    inst.object = 0;
    inst.id = 100001;
    room.instances = {inst};
    datafile::WriteRooms(w, {room});
}

// Create: a question, an input query (default "7 dwarves") and a modal get_string.
// Dialog event: prints "dialog:" and the answer's value; the second ends the game.
// Step: ends the game after 30 steps, so that a lost event fails instead of hanging.
const std::string kProgram =
    ".code init\n.glob\n    push.d 0\n    conv.d.v\n    pop.v.v global.g\n    push.d 0\n    conv.d.v\n"
    "    pop.v.v global.s\n"
    ".code create\n"
    "    push.s \"Go on?\"\n    conv.s.v\n    call.i show_question_async 1\n    popz.v\n"
    "    push.s \"7 dwarves\"\n    conv.s.v\n    push.s \"How many\"\n    conv.s.v\n"
    "    call.i get_integer_async 2\n    popz.v\n"
    "    push.s \"modal:\"\n    conv.s.v\n"
    "    push.s \"Anna\"\n    conv.s.v\n    push.s \"Name\"\n    conv.s.v\n    call.i get_string 2\n"
    "    add.v.v\n    call.i show_debug_message 1\n    popz.v\n"
    ".code async\n"
    "    push.s \"dialog:\"\n    conv.s.v\n"
    "    push.s \"value\"\n    conv.s.v\n    push.v self.@async_load\n    call.i ds_map_find_value 2\n"
    "    call.i string 1\n    add.v.v\n    call.i show_debug_message 1\n    popz.v\n"
    "    push.v global.g\n    push.d 1\n    add.d.v\n    pop.v.v global.g\n"
    "    push.v global.g\n    push.d 2\n    set.d.v lt\n    bt keep\n"
    "    push.d 0\n    conv.d.v\n    call.i game_end 1\n    popz.v\n"
    "keep:\n"
    ".code step\n    push.v global.s\n    push.d 1\n    add.d.v\n    pop.v.v global.s\n"
    "    push.v global.s\n    push.d 30\n    set.d.v lt\n    bt go\n"
    "    push.d 3\n    conv.d.v\n    call.i game_end 1\n    popz.v\n"
    "go:\n";

// Runs the program headless with the options; the exit code and the output lines that start
// with one of the prefixes.
std::pair<int, std::vector<std::string>> RunGame(const std::string& program, const std::string& dir,
                                                 const std::string& options) {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.gameSpeed = 1000;
        h.lastInstanceId = 100001;
    };
    parts.chunks = WriteWorld;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(bytecode::Assemble(program, &bytes, &error, parts)) << error;
    const std::string game = dir + "game.win";
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::string out = dir + "out.txt";
    const std::string exe = (fs::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode").string();
    EXPECT_TRUE(fs::exists(exe)) << exe;
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_DATA_HOME=" + dir + "xdg ";
    const int status = std::system(
        (env + "timeout 60 " + exe + " -game " + game + " -headless " + options + " > " + out + " 2>&1").c_str());
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("dialog:", 0) == 0 || line.rfind("modal:", 0) == 0 || line.rfind("event:", 0) == 0)
            lines.push_back(line);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, lines};
}

class GameRun : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = ::testing::TempDir() + "passes_run_" + std::to_string(getpid()) + "/";
        fs::create_directories(dir + "xdg");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST_F(GameRun, HeadlessDialogsAnswerAtOnceAndRaiseTheirEventsInOrder) {
    g_objectEvents = {{EVENT_CREATE, 0, kCreate}, {EVENT_OTHER, 63, kAsync}, {EVENT_STEP, 0, kStep}};
    const auto [code, lines] = RunGame(kProgram, dir, "");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"modal:Anna", "dialog:1", "dialog:7"}));
}

// Keyboard events of the step from a played-back recording: key A pressed in the first record
// and held in the second; the game ends after three steps.
enum KeyCode : int32_t { kKeyInit, kKeyHeld, kKeyPressed, kKeyNone, kKeyStep };
const std::string kKeyProgram =
    ".code init\n.glob\n    push.d 0\n    conv.d.v\n    pop.v.v global.s\n"
    ".code held\n    push.s \"event:held A\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n"
    ".code pressed\n    push.s \"event:pressed A\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n"
    ".code none\n    push.s \"event:no key\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n"
    ".code step\n    push.v global.s\n    push.d 1\n    add.d.v\n    pop.v.v global.s\n"
    "    push.v global.s\n    push.d 3\n    set.d.v lt\n    bt go\n"
    "    push.d 0\n    conv.d.v\n    call.i game_end 1\n    popz.v\n"
    "go:\n";

TEST_F(GameRun, KeyboardEventsOfTheStep) {
    g_objectEvents = {{EVENT_KEYBOARD, 65, kKeyHeld},
                      {EVENT_KEYPRESS, 65, kKeyPressed},
                      {EVENT_KEYBOARD, 0, kKeyNone},
                      {EVENT_STEP, 0, kKeyStep}};
    std::vector<uint8_t> bytes;
    IOInputState state;
    for (int step = 0; step < 2; ++step) {
        state.keyDown[65] = 1;
        state.keyPressed[65] = step == 0;
        uint8_t record[IO_RECORD_SIZE];
        IO_EncodeRecord(state, record);
        bytes.insert(bytes.end(), record, record + IO_RECORD_SIZE);
    }
    const std::string file = dir + "keys.rec";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const auto [code, lines] = RunGame(kKeyProgram, dir, "-playback " + file);
    EXPECT_EQ(code, 0);
    // After the file's end the key stays held as the last record left it.
    EXPECT_EQ(lines, (std::vector<std::string>{"event:held A", "event:pressed A", "event:held A", "event:held A"}));
}

}  // namespace
