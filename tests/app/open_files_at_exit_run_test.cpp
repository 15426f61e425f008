// Whole headless runs of runner-bytecode on games that leave files open for writing and end in
// each way a headless process ends: the end after the room's creation code, game_end there or
// from a step, a fatal runtime error. Every file the game wrote holds all of it afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

namespace fs = std::filesystem;
using namespace gamedata::zasm;

enum OpenFilesCode : int32_t { kOpenFilesInit, kOpenFilesCreate, kOpenFilesStep, kOpenFilesRoomCreation };

// A text log, a binary file and a text file appended to (its first line written and closed
// before), each left open.
Code WriteAndLeaveOpen() {
    Code c = Put("self.t", Call("file_text_open_write", {Str("log.txt")}));
    c += Do(Call("file_text_write_string", {Get("self.t"), Str("first line")}));
    c += Do(Call("file_text_writeln", {Get("self.t")}));
    c += Do(Call("file_text_write_string", {Get("self.t"), Str("last line")}));
    c += Put("self.b", Call("file_bin_open", {Str("data.bin"), Num(1)}));
    for (int byte : {1, 2, 250}) c += Do(Call("file_bin_write_byte", {Get("self.b"), Num(byte)}));
    c += Put("self.a", Call("file_text_open_write", {Str("append.txt")}));
    c += Do(Call("file_text_write_string", {Get("self.a"), Str("kept|")}));
    c += Do(Call("file_text_close", {Get("self.a")}));
    c += Put("self.a", Call("file_text_open_append", {Str("append.txt")}));
    c += Do(Call("file_text_write_string", {Get("self.a"), Str("added")}));
    return c;
}

// The files of the run's save area by name.
std::map<std::string, std::string> SavedFiles(const fs::path& dataHome) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dataHome)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

TEST(OpenFilesAtExitRun, EveryEndOfAHeadlessRunWritesTheOpenFilesBack) {
    struct Case {
        const char* name;
        Code create, step, roomCreation;
        bool roomHasCreationCode;
    };
    // The fatal error: a variable read that was never set.
    const Code fatal = Do(Get("self.never_set"));
    const Case cases[] = {
        {"room creation code ends the run", "", "", WriteAndLeaveOpen(), true},
        {"game_end in the room creation code", WriteAndLeaveOpen(), "", Do(Call("game_end", {Num(0)})), true},
        {"game_end from a step", WriteAndLeaveOpen(), Do(Call("game_end", {Num(0)})), "", false},
        {"fatal runtime error", WriteAndLeaveOpen(), fatal, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFolder home("open_files_home");
        const std::string program = ".code init\n.glob\n.code create\n" + c.create + ".code step\n" + c.step +
                                    ".code room_creation\n" + c.roomCreation;
        const bool roomCode = c.roomHasCreationCode;
        bytecode::GameParts parts = OneRoomGameParts([roomCode](datafile::Writer& w) {
            datafile::RoomRecord room = NamedRoom("rm_files");
            if (roomCode) room.creationCode = kOpenFilesRoomCreation;
            WriteOneObjectWorld(w, "obj_files", {{EVENT_CREATE, 0, kOpenFilesCreate}, {EVENT_STEP, 0, kOpenFilesStep}}, room);
        });
        BytecodeRunOptions options = SealedHeadlessRun();
        options.dataHome = home.Path().string();
        options.timeoutSeconds = 60;
        // A fatal error leaves the process from inside the event, keeping what it held.
        options.leakCheck = c.step != fatal;
        const BytecodeRun run = RunBytecodeGame(program, parts, options);
        EXPECT_NE(run.exitCode, 124) << run.output;
        if (c.step == fatal) {
            EXPECT_NE(run.output.find("never_set"), std::string::npos) << run.output;
        }
        const std::map<std::string, std::string> files = SavedFiles(home.Path());
        const std::map<std::string, std::string> expected = {
            {"log.txt", "first line\r\nlast line"}, {"data.bin", "\x01\x02\xFA"}, {"append.txt", "kept|added"}};
        for (const auto& [name, contents] : expected) {
            const auto found = files.find(name);
            EXPECT_EQ(found == files.end() ? "<no file>" : found->second, contents) << name << "\n" << run.output;
        }
    }
}

}  // namespace
