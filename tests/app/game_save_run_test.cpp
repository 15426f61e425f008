// Whole headless runs of runner-bytecode on assembled games that end, restart, save and load
// themselves: game_end's exit code, a hundred restarts in a row (the sanitizer build checks that
// nothing leaks), a saved game changed and loaded back through a file and through a buffer, a load
// asked of a buffer deleted before it ran, and damaged or foreign saves that leave the running game
// as it was.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "support/bytecode_game_run.h"
#include "world/objects/object_definition.h"

namespace {

namespace fs = std::filesystem;

// Code entries, in the order of their ".code" lines in every program below.
enum SaveRunCode : int32_t { kSaveInit, kACreate, kAStep, kBCreate, kBStep };

// Two rooms: room 0 holds an instance of object A, room 1 one of object B. No room has creation
// code, so a headless run goes on until the game ends itself. Object A is visible and not solid
// unless asked otherwise.
void GameSaveRunWriteWorld(datafile::Writer& w, bool aVisible = true, bool aSolid = false) {
    datafile::ObjectRecord a, b;
    a.name = "obj_a";
    a.visible = aVisible;
    a.solid = aSolid;
    a.events = {{EVENT_CREATE, 0, kACreate}, {EVENT_STEP, 0, kAStep}};
    b.name = "obj_b";
    b.events = {{EVENT_CREATE, 0, kBCreate}, {EVENT_STEP, 0, kBStep}};
    datafile::WriteObjects(w, {a, b}, 17);
    datafile::RoomRecord first, second;
    first.name = "rm_a";
    datafile::RoomInstanceRecordInfo ia;
    ia.object = 0;
    ia.id = 100001;
    first.instances = {ia};
    second.name = "rm_b";
    datafile::RoomInstanceRecordInfo ib;
    ib.object = 1;
    ib.id = 100002;
    second.instances = {ib};
    datafile::WriteRooms(w, {first, second});
}

const char* kGameSaveRunShow = "    call.i show_debug_message 1\n    popz.v\n";

std::string SetReal(const std::string& ref, double v) {
    return "    push.d " + std::to_string(v) + "\n    conv.d.v\n    pop.v.v " + ref + "\n";
}
std::string GameSaveRunPrint(const std::string& ref) { return "    push.v " + ref + "\n" + kGameSaveRunShow; }
std::string CallText(const char* fn, const std::string& text) {
    return "    push.s \"" + text + "\"\n    conv.s.v\n    call.i " + fn + " 1\n    popz.v\n";
}
std::string EndWith(int code) { return "    push.d " + std::to_string(code) + "\n    conv.d.v\n    call.i game_end 1\n    popz.v\n"; }

// The globals every program declares in the same order, so that their saves fit each other.
const std::string kInitCode = ".code init\n.glob\n" + SetReal("global.g", 0) + SetReal("global.buf", -1);

// A's step prints what a load must have brought back, then ends the game with 3.
const std::string kAStepCode = ".code a_step\n" + GameSaveRunPrint("self.@room") + GameSaveRunPrint("self.@x") + GameSaveRunPrint("self.@score") +
                               GameSaveRunPrint("global.g") + GameSaveRunPrint("self.hp") + GameSaveRunPrint("self.@instance_count") + EndWith(3);
const std::string kBStepCode = ".code b_step\n    push.s \"b step\"\n    conv.s.v\n" + std::string(kGameSaveRunShow);

// Room 0: the state that is saved, then a room change; room 1 changes it all and loads.
std::string RoundTripProgram(bool buffer) {
    std::string aCreate = ".code a_create\n" + SetReal("self.@x", 10) + SetReal("self.@score", 5) +
                          SetReal("global.g", 7) + SetReal("self.hp", 42);
    std::string bCreate = ".code b_create\n" + SetReal("self.@score", 1) + SetReal("global.g", 0) + SetReal("self.hp", 0);
    if (buffer) {
        aCreate += "    push.d 1\n    conv.d.v\n    push.d 1\n    conv.d.v\n    push.d 1024\n    conv.d.v\n"
                   "    call.i buffer_create 3\n    pop.v.v global.buf\n"
                   "    push.v global.buf\n    call.i game_save_buffer 1\n    popz.v\n";
        bCreate += "    push.d 0\n    conv.d.v\n    push.d 0\n    conv.d.v\n    push.v global.buf\n"
                   "    call.i buffer_seek 3\n    popz.v\n"
                   "    push.v global.buf\n    call.i game_load_buffer 1\n    popz.v\n";
    } else {
        aCreate += CallText("game_save", "round.sav");
        bCreate += CallText("game_load", "round.sav");
    }
    aCreate += "    push.d 1\n    conv.d.v\n    call.i room_goto 1\n    popz.v\n";
    return kInitCode + aCreate + kAStepCode + bCreate + kBStepCode;
}

// Room 0 sets a state of its own and asks for a load of `file`; nothing else changes it.
std::string LoadInPlaceProgram(const std::string& file) {
    const std::string aCreate = ".code a_create\n" + SetReal("self.@x", 11) + SetReal("self.@score", 6) +
                                SetReal("global.g", 8) + SetReal("self.hp", 43) + CallText("game_load", file);
    return kInitCode + aCreate + kAStepCode + ".code b_create\n" + kBStepCode;
}

// Ends with 3 on its hundredth start, restarting the game before that.
std::string RestartProgram() {
    return kInitCode + ".code a_create\n    push.v global.g\n    push.d 1\n    add.d.v\n    pop.v.v global.g\n" +
           "    call.i game_restart 0\n    popz.v\n    push.v global.g\n    push.d 100\n    set.d.v lt\n    bt keep\n" +
           GameSaveRunPrint("global.g") + EndWith(3) + "keep:\n.code a_step\n" + ".code b_create\n" + kBStepCode;
}

class GameSaveRun : public ::testing::Test {
protected:
    const ScratchFolder dir{"game_save_run"};
    const std::string dataHome = dir / "xdg";
    void SetUp() override { fs::create_directories(dataHome); }

    // Assembles the program with the two-room world and runs it headless; exit status and output.
    std::pair<int, std::string> Run(const std::string& program, bool leakCheck = false, bool aVisible = true,
                                    bool aSolid = false) {
        bytecode::GameParts parts;
        parts.header = [](datafile::Gen8Info& h) {
            h.roomOrder = {0, 1};
            h.gameSpeed = 1000;
            h.lastInstanceId = 100002;
        };
        parts.chunks = [aVisible, aSolid](datafile::Writer& w) { GameSaveRunWriteWorld(w, aVisible, aSolid); };
        BytecodeRunOptions options = SealedHeadlessRun();
        options.dataHome = dataHome;
        options.leakCheck = leakCheck;
        const BytecodeRun run = RunBytecodeGame(program, parts, options);
        return {run.exitCode, run.output};
    }

    // The path of a file the game saved, found under the save area's root.
    std::string SavedFile(const char* name) {
        for (const auto& e : fs::recursive_directory_iterator(dataHome))
            if (e.path().filename() == name) return e.path().string();
        return {};
    }
};

// The lines a run printed from its first "0" (A's step prints the room first) on.
std::vector<std::string> StepLines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    bool started = false;
    for (std::string line; std::getline(in, line);) {
        started = started || line == "0";
        // The shutdown chain's own line (the store service was never up) is no step's.
        if (started && !line.empty() && line.rfind("Total memory", 0) != 0 &&
            line != "Not shutting down steam as it is not initialised")
            out.push_back(line);
    }
    return out;
}

const std::vector<std::string> kSavedState{"0", "10", "5", "7", "42", "1"};
const std::vector<std::string> kOwnState{"0", "11", "6", "8", "43", "1"};

TEST_F(GameSaveRun, GameEndSetsTheExitCode) {
    const auto [code, text] = Run(kInitCode + ".code a_create\n" + EndWith(3) + kAStepCode + ".code b_create\n" + kBStepCode);
    EXPECT_EQ(code, 3) << text;
}

TEST_F(GameSaveRun, AHundredRestartsInARowEndCleanly) {
    const auto [code, text] = Run(RestartProgram(), /*leakCheck=*/true);
    EXPECT_EQ(code, 3) << text;
    EXPECT_NE(text.find("\n100\n"), std::string::npos) << text;
}

TEST_F(GameSaveRun, AGameSavedChangedAndLoadedHasItsSavedState) {
    for (bool buffer : {false, true}) {
        SCOPED_TRACE(buffer ? "buffer" : "file");
        const auto [code, text] = Run(RoundTripProgram(buffer));
        EXPECT_EQ(code, 3) << text;
        EXPECT_EQ(StepLines(text), kSavedState) << text;
        EXPECT_EQ(text.find("b step"), std::string::npos) << text;
    }
}

// A's instance turns its object's visible and solid bits round, is saved and loaded back from
// room 1: it comes back as it was saved, not as its object makes new instances.
TEST_F(GameSaveRun, ALoadedInstanceKeepsTheVisibleAndSolidItWasSavedWith) {
    struct Case {
        bool objectVisible, objectSolid;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(std::string("object ") + (c.objectVisible ? "visible" : "invisible") + ", " +
                     (c.objectSolid ? "solid" : "not solid"));
        const std::string aCreate = ".code a_create\n" + SetReal("self.@visible", c.objectVisible ? 0 : 1) +
                                    SetReal("self.@solid", c.objectSolid ? 0 : 1) + CallText("game_save", "flags.sav") +
                                    "    push.d 1\n    conv.d.v\n    call.i room_goto 1\n    popz.v\n";
        const std::string aStep =
            ".code a_step\n" + GameSaveRunPrint("self.@visible") + GameSaveRunPrint("self.@solid") + EndWith(3);
        const std::string bCreate = ".code b_create\n" + CallText("game_load", "flags.sav");
        const auto [code, text] = Run(kInitCode + aCreate + aStep + bCreate + kBStepCode, false, c.objectVisible,
                                      c.objectSolid);
        EXPECT_EQ(code, 3) << text;
        // A's step prints visible, then solid: the bits it was saved with.
        std::vector<std::string> printed;
        std::stringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line == "0" || line == "1") printed.push_back(line);
        const std::vector<std::string> saved{c.objectVisible ? "0" : "1", c.objectSolid ? "0" : "1"};
        EXPECT_EQ(printed, saved) << text;
        EXPECT_EQ(text.find("b step"), std::string::npos) << text;
    }
}

// A load asked of a buffer that the script deletes before the load runs loads nothing, also when
// a new buffer holding a save took the deleted one's index in the meantime.
TEST_F(GameSaveRun, ALoadAskedOfADeletedBufferLoadsNotTheBufferInItsPlace) {
    const std::string newBuffer = "    push.d 1\n    conv.d.v\n    push.d 1\n    conv.d.v\n    push.d 1024\n    conv.d.v\n"
                                  "    call.i buffer_create 3\n    pop.v.v global.buf\n";
    const std::string aCreate = ".code a_create\n" + SetReal("self.@x", 10) + SetReal("self.@score", 5) + SetReal("global.g", 7) +
                                SetReal("self.hp", 42) + newBuffer + "    push.v global.buf\n    call.i game_load_buffer 1\n    popz.v\n" +
                                "    push.v global.buf\n    call.i buffer_delete 1\n    popz.v\n" + newBuffer +
                                "    push.v global.buf\n    call.i game_save_buffer 1\n    popz.v\n" +
                                "    push.d 0\n    conv.d.v\n    push.d 0\n    conv.d.v\n    push.v global.buf\n"
                                "    call.i buffer_seek 3\n    popz.v\n" +
                                SetReal("self.@x", 11) + SetReal("self.@score", 6) + SetReal("global.g", 8) + SetReal("self.hp", 43);
    const auto [code, text] = Run(kInitCode + aCreate + kAStepCode + ".code b_create\n" + kBStepCode);
    EXPECT_EQ(code, 3) << text;
    EXPECT_EQ(StepLines(text), kOwnState) << text;
    EXPECT_EQ(text.find("Game load failed"), std::string::npos) << text;
}

TEST_F(GameSaveRun, ADamagedOrForeignSaveLeavesTheGameAsItWas) {
    ASSERT_EQ(Run(RoundTripProgram(false)).first, 3);
    const std::string good = SavedFile("round.sav");
    ASSERT_FALSE(good.empty());
    std::ifstream in(good, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 200u);
    const std::string folder = fs::path(good).parent_path().string() + "/";
    auto write = [&](const char* name, std::vector<char> b) {
        std::ofstream(folder + name, std::ios::binary).write(b.data(), std::streamsize(b.size()));
    };
    write("cut.sav", std::vector<char>(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() * 8 / 10)));
    write("short.sav", std::vector<char>(bytes.begin(), bytes.begin() + 40));
    std::vector<char> old = bytes;
    old[0] = static_cast<char>(0x53);  // 851: a save of another format
    write("old.sav", old);
    struct Case {
        const char* file;
        const char* warning;
    };
    const Case cases[] = {
        {"cut.sav", "WARNING: Game load failed, the saved game is damaged or cut short"},
        {"short.sav", "WARNING: Game load failed"},
        {"old.sav", "WARNING: Game load failed, not a saved game of this format"},
        {"missing.sav", "WARNING: Game load failed, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto [code, text] = Run(LoadInPlaceProgram(c.file));
        EXPECT_EQ(code, 3) << text;
        EXPECT_NE(text.find(c.warning), std::string::npos) << text;
        EXPECT_EQ(StepLines(text), kOwnState) << text;
    }
    // Header fields naming rooms this game does not have: the current room (byte 8) and the
    // pending room code (byte 12). Each leaves the game as it was, with a warning.
    auto s32At = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    ASSERT_EQ(s32At(8), 0);    // saved in room 0
    ASSERT_EQ(s32At(12), -1);  // with no room change pending
    struct Field {
        size_t at;
        int32_t value;
    };
    const Field fields[] = {{12, INT32_MAX}, {12, 4096}, {12, 5}, {12, 2}, {12, -50}, {12, INT32_MIN},
                            {8, 2},          {8, 4096},  {8, -1}, {8, INT32_MIN}};
    for (const Field& f : fields) {
        SCOPED_TRACE(std::to_string(f.at) + " := " + std::to_string(f.value));
        std::vector<char> patched = bytes;
        std::memcpy(patched.data() + f.at, &f.value, 4);
        write("field.sav", patched);
        const auto [code, text] = Run(LoadInPlaceProgram("field.sav"));
        EXPECT_EQ(code, 3) << text;
        EXPECT_NE(text.find("WARNING: Game load failed, the saved game is damaged or cut short"), std::string::npos) << text;
        EXPECT_EQ(StepLines(text), kOwnState) << text;
    }
    // The whole save loads in place.
    const auto [code, text] = Run(LoadInPlaceProgram("round.sav"));
    EXPECT_EQ(code, 3) << text;
    EXPECT_EQ(StepLines(text), kSavedState) << text;
}

}  // namespace
