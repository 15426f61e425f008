// Whole headless runs of runner-bytecode with -record and -playback: a game that prints
// keyboard_string every step and ends after five steps records one record per step, and played
// from a file of records it prints the strings the file holds.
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

enum InputRunCode : int32_t { kInputRunInit, kInputRunCreate, kInputRunStep };

void InputRunWriteWorld(datafile::Writer& w) {
    datafile::ObjectRecord o;
    o.name = "obj_typist";
    o.events = {{EVENT_CREATE, 0, kInputRunCreate}, {EVENT_STEP, 0, kInputRunStep}};
    datafile::WriteObjects(w, {o}, 17);
    datafile::RoomRecord room;
    room.name = "rm_only";
    datafile::RoomInstanceRecordInfo inst;
    inst.object = 0;
    inst.id = 100001;
    room.instances = {inst};
    datafile::WriteRooms(w, {room});
}

// Step: count, print the typed string, end the game (exit 0) on the fifth step.
const std::string kInputRunProgram =
    ".code init\n.glob\n    push.d 0\n    conv.d.v\n    pop.v.v global.g\n"
    ".code create\n"
    ".code step\n    push.v global.g\n    push.d 1\n    add.d.v\n    pop.v.v global.g\n"
    "    push.s \"typed:\"\n    conv.s.v\n    push.v self.@keyboard_string\n    add.v.v\n"
    "    call.i show_debug_message 1\n    popz.v\n"
    "    push.v global.g\n    push.d 5\n    set.d.v lt\n    bt keep\n"
    "    push.d 0\n    conv.d.v\n    call.i game_end 1\n    popz.v\n"
    "keep:\n";

class InputRun : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = ::testing::TempDir() + "input_run_" + std::to_string(getpid()) + "/";
        fs::create_directories(dir + "xdg");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::pair<int, std::string> Run(const std::string& options) {
        bytecode::GameParts parts;
        parts.header = [](datafile::Gen8Info& h) {
            h.roomOrder = {0};
            h.gameSpeed = 1000;
            h.lastInstanceId = 100001;
        };
        parts.chunks = InputRunWriteWorld;
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(bytecode::Assemble(kInputRunProgram, &bytes, &error, parts)) << error;
        const std::string game = dir + "game.win";
        std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        const std::string out = dir + "out.txt";
        const std::string exe = (fs::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode").string();
        EXPECT_TRUE(fs::exists(exe)) << exe;
        const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_DATA_HOME=" + dir + "xdg ";
        const int status =
            std::system((env + exe + " -game " + game + " -headless " + options + " > " + out + " 2>&1").c_str());
        std::ifstream in(out);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
    }

    static std::vector<std::string> TypedLines(const std::string& text) {
        std::vector<std::string> out;
        std::stringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("typed:", 0) == 0) out.push_back(line.substr(6));
        return out;
    }
};

TEST_F(InputRun, RecordsOneRecordPerStep) {
    const std::string file = dir + "run.rec";
    const auto [code, text] = Run("-record " + file);
    EXPECT_EQ(code, 0) << text;
    EXPECT_EQ(TypedLines(text).size(), 5u) << text;
    EXPECT_EQ(fs::file_size(file), 5u * IO_RECORD_SIZE);
}

TEST_F(InputRun, PlaysTheTypedStringBack) {
    const std::string file = dir + "typed.rec";
    std::vector<uint8_t> bytes;
    IOInputState state;
    const std::string typed = "ab\xC3\xA9";  // the third character is two bytes
    const uint32_t codes[] = {'a', 'b', 0xE9};
    for (int i = 0; i < 3; ++i) {
        state.keyboardString[i] = codes[i];
        uint8_t record[IO_RECORD_SIZE];
        IO_EncodeRecord(state, record);
        bytes.insert(bytes.end(), record, record + IO_RECORD_SIZE);
    }
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // -record first and -playback second: the second file is played and nothing is recorded.
    const std::string unused = dir + "unused.rec";
    const auto [code, text] = Run("-record " + unused + " -playback " + file);
    EXPECT_EQ(code, 0) << text;
    // After the file's end the string stays as its last record left it.
    EXPECT_EQ(TypedLines(text), (std::vector<std::string>{"a", "ab", typed, typed, typed})) << text;
    EXPECT_FALSE(fs::exists(unused));
}

}  // namespace
