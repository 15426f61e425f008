// Whole headless runs of runner-bytecode: two asynchronous dialogs and a modal one answered at
// once with their defaults, the "Dialog" events in the order of the requests; and the keyboard
// events of the step from a played-back recording.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "datafile/header_chunks.h"
#include "input/io_record.h"
#include "input/io_state.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

enum Code : int32_t { kInit, kCreate, kAsync, kStep };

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

// Runs the program headless with the object's events and the options; the exit code and the
// output lines that start with one of the prefixes.
std::pair<int, std::vector<std::string>> RunGame(const std::string& program,
                                                 const std::vector<datafile::ObjectEventRecord>& events,
                                                 const std::vector<std::string>& args = {}) {
    const auto world = [&events](datafile::Writer& w) {
        WriteOneObjectWorld(w, "obj_player", events, NamedRoom("rm_only"));
    };
    BytecodeRunOptions options = SealedHeadlessRun();
    options.args = args;
    options.timeoutSeconds = 60;
    const BytecodeRun run = RunBytecodeGame(program, OneRoomGameParts(world, 1000), options);
    std::vector<std::string> lines;
    std::istringstream in(run.output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("dialog:", 0) == 0 || line.rfind("modal:", 0) == 0 || line.rfind("event:", 0) == 0)
            lines.push_back(line);
    return {run.exitCode, lines};
}

TEST(GameRun, HeadlessDialogsAnswerAtOnceAndRaiseTheirEventsInOrder) {
    const auto [code, lines] =
        RunGame(kProgram, {{EVENT_CREATE, 0, kCreate}, {EVENT_OTHER, 63, kAsync}, {EVENT_STEP, 0, kStep}});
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

TEST(GameRun, KeyboardEventsOfTheStep) {
    std::vector<uint8_t> bytes;
    IOInputState state;
    for (int step = 0; step < 2; ++step) {
        state.keyDown[65] = 1;
        state.keyPressed[65] = step == 0;
        uint8_t record[IO_RECORD_SIZE];
        IO_EncodeRecord(state, record);
        bytes.insert(bytes.end(), record, record + IO_RECORD_SIZE);
    }
    const ScratchFolder dir("event_run");
    const std::string file = dir / "keys.rec";
    WriteBytesFile(file, bytes);
    const auto [code, lines] = RunGame(kKeyProgram,
                                       {{EVENT_KEYBOARD, 65, kKeyHeld},
                                        {EVENT_KEYPRESS, 65, kKeyPressed},
                                        {EVENT_KEYBOARD, 0, kKeyNone},
                                        {EVENT_STEP, 0, kKeyStep}},
                                       {"-playback", file});
    EXPECT_EQ(code, 0);
    // After the file's end the key stays held as the last record left it.
    EXPECT_EQ(lines, (std::vector<std::string>{"event:held A", "event:pressed A", "event:held A", "event:held A"}));
}

}  // namespace
