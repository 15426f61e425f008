// Whole headless runs of runner-bytecode with -record and -playback: a game that prints
// keyboard_string every step and ends after five steps records one record per step, and played
// from a file of records it prints the strings the file holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datafile/header_chunks.h"
#include "input/io_record.h"
#include "input/io_state.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

namespace fs = std::filesystem;

enum InputRunCode : int32_t { kInputRunInit, kInputRunCreate, kInputRunStep };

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
    const ScratchFolder dir{"input_run"};

    // Runs the program headless with the command-line options; the exit code and the output.
    static std::pair<int, std::string> Run(const std::vector<std::string>& args) {
        const auto world = [](datafile::Writer& w) {
            WriteOneObjectWorld(w, "obj_typist", {{EVENT_CREATE, 0, kInputRunCreate}, {EVENT_STEP, 0, kInputRunStep}},
                                NamedRoom("rm_only"));
        };
        BytecodeRunOptions options = SealedHeadlessRun();
        options.args = args;
        const BytecodeRun run = RunBytecodeGame(kInputRunProgram, OneRoomGameParts(world, 1000), options);
        return {run.exitCode, run.output};
    }

    static std::vector<std::string> TypedLines(const std::string& text) {
        std::vector<std::string> out;
        for (const std::string& line : LinesStartingWith(text, "typed:")) out.push_back(line.substr(6));
        return out;
    }
};

TEST_F(InputRun, RecordsOneRecordPerStep) {
    const std::string file = dir / "run.rec";
    const auto [code, text] = Run({"-record", file});
    EXPECT_EQ(code, 0) << text;
    EXPECT_EQ(TypedLines(text).size(), 5u) << text;
    EXPECT_EQ(fs::file_size(file), 5u * IO_RECORD_SIZE);
}

TEST_F(InputRun, PlaysTheTypedStringBack) {
    const std::string file = dir / "typed.rec";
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
    WriteBytesFile(file, bytes);
    // -record first and -playback second: the second file is played and nothing is recorded.
    const std::string unused = dir / "unused.rec";
    const auto [code, text] = Run({"-record", unused, "-playback", file});
    EXPECT_EQ(code, 0) << text;
    // After the file's end the string stays as its last record left it.
    EXPECT_EQ(TypedLines(text), (std::vector<std::string>{"a", "ab", typed, typed, typed})) << text;
    EXPECT_FALSE(fs::exists(unused));
}

}  // namespace
