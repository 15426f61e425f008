// Whole runs of runner-bytecode on games that leave files open for writing and end in each way
// a process ends: the end after the room's creation code, game_end there or from a step, a fatal
// runtime error, a quit signal (headless, windowed, windowed and stuck in a script loop). Every
// file the game wrote holds all of it afterwards, even one deleted while open; until then its name
// keeps what it held (an append adds in place). A quit signal, or a kill, at any moment of a game
// that rewrites a file each step leaves that file whole. A quit signal in the middle of a
// whole-file write leaves the target whole and no temporary. A handle's close leaves what the
// handle wrote under its name, whatever became of the name meanwhile. Writes the save area cannot
// take give the failure answers and say why, and leave the name as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

namespace fs = std::filesystem;
using namespace gamedata::zasm;

enum OpenFilesCode : int32_t { kOpenFilesInit, kOpenFilesCreate, kOpenFilesStep, kOpenFilesRoomCreation };

// A text log, a binary file, a text file appended to (its first line written and closed before)
// and a text file deleted after its write, each left open.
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
    c += Put("self.d", Call("file_text_open_write", {Str("deleted.txt")}));
    c += Do(Call("file_text_write_string", {Get("self.d"), Str("made again")}));
    c += Do(Call("file_delete", {Str("deleted.txt")}));
    return c;
}

// What WriteAndLeaveOpen's files hold once the run is over, however it ended.
const std::map<std::string, std::string> kLeftOpenFiles = {{"log.txt", "first line\r\nlast line"},
                                                           {"data.bin", "\x01\x02\xFA"},
                                                           {"append.txt", "kept|added"},
                                                           {"deleted.txt", "made again"}};

// Every file of kLeftOpenFiles holds its bytes, and no temporary is left beside them.
void ExpectLeftOpenFilesWhole(const std::map<std::string, std::string>& files, const std::string& output) {
    for (const auto& [name, contents] : kLeftOpenFiles) {
        const auto found = files.find(name);
        EXPECT_EQ(found == files.end() ? "<no file>" : found->second, contents) << name << "\n" << output;
    }
    for (const auto& [name, contents] : files) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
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
        ExpectLeftOpenFilesWhole(SavedFiles(home.Path()), run.output);
    }
}

// The exists and read-back checks of a game that keeps WriteAndLeaveOpen's files open: the new
// files are not there yet, the appended one holds what it held and what was added so far.
Code ReportOpenFiles() {
    auto say = [](const std::string& tag, const Code& value) {
        return Do(Call("show_debug_message", {Add(Str("@" + tag + " "), Call("string", {value}))}));
    };
    Code exists = Str("");
    for (const char* name : {"log.txt", "data.bin", "append.txt", "deleted.txt"})
        exists = Add(exists, Call("string", {Call("file_exists", {Str(name)})}));
    Code c = say("exists", exists);
    c += Put("self.r", Call("file_text_open_read", {Str("append.txt")}));
    c += say("read", Call("file_text_read_string", {Get("self.r")}));
    c += Do(Call("file_text_close", {Get("self.r")}));
    return c;
}

TEST(OpenFilesAtExitRun, FilesOpenForWritingKeepTheirNamesUntilTheCloseAndOutliveAQuitSignal) {
    struct Case {
        const char* name;
        int signal;
        bool windowed, stuck;
        int exitCode;
    };
    // A windowed frame loop ends the run in its usual way; a headless run, and a windowed one stuck
    // in a script loop, end by the signal. On a loaded machine a frame can outlast the watcher's
    // grace, and the windowed loop's run then ends by the signal too: the files hold all either way.
    const Case cases[] = {
        {"SIGTERM headless", SIGTERM, false, true, 143},
        {"SIGINT headless", SIGINT, false, true, 130},
        {"SIGHUP headless", SIGHUP, false, true, 129},
        {"SIGINT windowed", SIGINT, true, false, 0},
        {"SIGINT windowed, stuck in a script loop", SIGINT, true, true, 130},
        {"SIGTERM windowed, stuck in a script loop", SIGTERM, true, true, 143},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFolder home("open_files_signal_home");
        // The signal comes once the room's creation code, or the first step, says so.
        const Code ready = Do(Call("show_debug_message", {Str("@ready")}));
        Code roomCode = ReportOpenFiles();
        if (c.stuck) roomCode += ready + While(Truth(Num(1)), "");
        const std::string program = ".code init\n.glob\n.code create\n" + WriteAndLeaveOpen() + ".code step\n" +
                                    (c.stuck ? "" : ready) + ".code room_creation\n" + roomCode;
        bytecode::GameParts parts = OneRoomGameParts([](datafile::Writer& w) {
            datafile::RoomRecord room = NamedRoom("rm_files");
            room.creationCode = kOpenFilesRoomCreation;
            WriteOneObjectWorld(w, "obj_files", {{EVENT_CREATE, 0, kOpenFilesCreate}, {EVENT_STEP, 0, kOpenFilesStep}}, room);
        });
        BytecodeRunOptions options = c.windowed ? BytecodeRunOptions{} : SealedHeadlessRun();
        options.draw = c.windowed;
        options.args = {"-noaudio"};
        options.dataHome = home.Path().string();
        options.signal = c.signal;
        options.signalAfter = "@ready";
        options.timeoutSeconds = 30;
        const BytecodeRun run = RunBytecodeGame(program, parts, options);
        if (c.windowed && !c.stuck && run.exitCode == 128 + c.signal) {
            std::printf("%s: the frame outlasted the grace and the signal ended the run\n", c.name);
        } else {
            EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        }
        EXPECT_EQ(LinesStartingWith(run.output, "@exists"), std::vector<std::string>{"@exists 0010"}) << run.output;
        EXPECT_EQ(LinesStartingWith(run.output, "@read "), std::vector<std::string>{"@read kept|added"}) << run.output;
        ExpectLeftOpenFilesWhole(SavedFiles(home.Path()), run.output);
    }
}

// The bytes of a file, "<no file>" when there is none.
std::string FileBytes(const fs::path& path) {
    if (!fs::exists(path)) return "<no file>";
    std::string bytes(fs::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
    return bytes;
}

// A quit signal lands wherever a game that writes a big file over and over happens to be: reading,
// writing, syncing, renaming. Whatever the moment, the target holds its previous contents or a
// whole new copy (the same bytes as a reference the game wrote before), and no temporary of the
// interrupted write is left beside it.
TEST(OpenFilesAtExitRun, AQuitSignalDuringAWholeFileWriteLeavesTheTargetWholeAndNoTemporary) {
    // Big enough that most of the loop is the write itself.
    constexpr int kBytes = 4 << 20;
    const Code bigText = Put("self.big", Call("string_repeat", {Str("x"), Num(kBytes)}));
    const Code bigBuffer = Put("self.buf", Call("buffer_create", {Num(kBytes), Num(0), Num(1)})) +
                           Do(Call("buffer_fill", {Get("self.buf"), Num(0), Num(1), Num(120), Num(kBytes)}));
    using WriteFn = Code (*)(const char* target);
    const WriteFn copy = [](const char* target) { return Do(Call("file_copy", {Str("source.bin"), Str(target)})); };
    const WriteFn saveBuffer = [](const char* target) { return Do(Call("buffer_save", {Get("self.buf"), Str(target)})); };
    const WriteFn closeIni = [](const char* target) {
        return Do(Call("ini_open", {Str(target)})) + Do(Call("ini_write_string", {Str("s"), Str("k"), Get("self.big")})) +
               Do(Call("ini_close"));
    };
    const WriteFn saveGame = [](const char* target) { return Do(Call("game_save", {Str(target)})); };
    struct Case {
        const char* name;
        int signal;
        Code setup;
        WriteFn write;
        const char *reference, *target;
        bool seeded;  // the target holds other contents before the run (an ini file would read them in)
    };
    const Code source = Do(Call("buffer_save", {Get("self.buf"), Str("source.bin")}));
    const Case cases[] = {
        {"file_copy, SIGTERM", SIGTERM, bigBuffer + source, copy, "ref.bin", "copy.bin", true},
        {"buffer_save, SIGINT", SIGINT, bigBuffer, saveBuffer, "ref.bin", "buf.bin", true},
        {"ini_close, SIGHUP", SIGHUP, bigText, closeIni, "ref.ini", "big.ini", false},
        {"game_save, SIGTERM", SIGTERM, bigText, saveGame, "ref.sav", "game.sav", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFolder home("whole_write_signal_home");
        const fs::path area = home.Path() / "Test";
        fs::create_directories(area);
        const std::string previous = c.seeded ? "the previous contents" : "<no file>";
        if (c.seeded) std::ofstream(area / c.target) << previous;
        const Code create = c.setup + c.write(c.reference) + Do(Call("show_debug_message", {Str("@ready")})) +
                            While(Truth(Num(1)), c.write(c.target));
        bytecode::GameParts parts = OneRoomGameParts([](datafile::Writer& w) {
            WriteOneObjectWorld(w, "obj_files", {{EVENT_CREATE, 0, 0}}, NamedRoom("rm_files"));
        });
        BytecodeRunOptions options = SealedHeadlessRun();
        options.leakCheck = false;  // the signal ends the process inside the event
        options.dataHome = home.Path().string();
        options.signal = c.signal;
        options.signalAfter = "@ready";
        options.timeoutSeconds = 60;
        const BytecodeRun run = RunBytecodeGame(".code create\n" + create, parts, options);
        EXPECT_EQ(run.exitCode, 128 + c.signal) << run.output;
        const std::string whole = FileBytes(area / c.reference);
        ASSERT_GE(whole.size(), size_t(kBytes)) << run.output;
        const std::string target = FileBytes(area / c.target);
        EXPECT_TRUE(target == whole || target == previous)
            << c.target << " holds " << target.size() << " bytes\n" << run.output;
        for (const auto& entry : fs::directory_iterator(area))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

// A game that rewrites a 400 KB file each step (open, a hundred writes, close), signalled at
// moments spread over its steps: a quit signal lets the step's rewrite reach its close and leaves
// no temporary; a kill leaves the name as it was before the rewrite it cut (a temporary of that
// rewrite may stay). Either way the file is the previous contents or a whole rewrite, never a part.
TEST(OpenFilesAtExitRun, AFileRewrittenEveryStepIsAlwaysWholeAfterAQuitSignalOrAKill) {
    constexpr int kChunks = 100;
    const Code chunk = Call("string_repeat", {Str("0123456789abcdef"), Num(256)});  // 4096 bytes
    auto rewrite = [] {
        Code c = Put("self.f", Call("file_text_open_write", {Str("big.txt")})) + Put("self.i", Num(0));
        c += While(Cmp(Get("self.i"), "lt", Num(kChunks)),
                   Do(Call("file_text_write_string", {Get("self.f"), Get("self.chunk")})) + Inc("self.i", 1));
        return c + Do(Call("file_text_close", {Get("self.f")}));
    };
    // Three rewrites a step, so that most of the run is spent with the file open.
    const Code step = rewrite() + rewrite() + rewrite();
    const Code create = Put("self.chunk", chunk) + Put("self.steps", Num(0));
    const Code ready = If(Cmp(Get("self.steps"), "eq", Num(2)), Do(Call("show_debug_message", {Str("@ready")}))) +
                       Inc("self.steps", 1);
    std::string whole;
    for (int i = 0; i < kChunks * 256; ++i) whole += "0123456789abcdef";
    const std::string previous = "the previous contents";
    bytecode::GameParts parts = OneRoomGameParts(
        [](datafile::Writer& w) {
            WriteOneObjectWorld(w, "obj_files", {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}}, NamedRoom("rm_files"));
        },
        1000);
    const std::string program = ".code create\n" + create + ".code step\n" + ready + step;
    const int signals[] = {SIGINT, SIGTERM, SIGKILL};
    constexpr int kRuns = 20;
    std::atomic<int> nextRun{0}, wholeRewrites{0};
    auto runOne = [&](int run) {
        const int signal = signals[run % 3];
        SCOPED_TRACE("run " + std::to_string(run) + ", signal " + std::to_string(signal));
        const ScratchFolder home("rewrite_signal_home");
        const fs::path area = home.Path() / "Test";
        fs::create_directories(area);
        std::ofstream(area / "big.txt") << previous;
        BytecodeRunOptions options = SealedHeadlessRun();
        options.leakCheck = false;  // the signal ends the process inside the step
        options.dataHome = home.Path().string();
        options.signal = signal;
        options.signalAfter = "@ready";
        options.timeoutSeconds = 30;
        const BytecodeRun result = RunBytecodeGame(program, parts, options);
        EXPECT_EQ(result.exitCode, 128 + signal) << result.output;
        const std::string bytes = FileBytes(area / "big.txt");
        EXPECT_TRUE(bytes == whole || bytes == previous) << "big.txt holds " << bytes.size() << " bytes\n" << result.output;
        wholeRewrites += bytes == whole;
        if (signal == SIGKILL) return;
        for (const auto& entry : fs::directory_iterator(area))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    };
    // A few runs at once, which also puts each on a busier machine.
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (int run = nextRun++; run < kRuns; run = nextRun++) runOne(run);
        });
    for (std::thread& worker : workers) worker.join();
    EXPECT_GT(wholeRewrites, 0);  // the runs did rewrite the file before their end
}

// Whatever happened to a handle's name while it was open, its close leaves under that name exactly
// what the handle wrote: a file deleted mid-write (text, and binary with a seek back), one renamed
// away (the new name takes what the name held before), its folder removed, and two handles on one
// name (writing, or both appending), where the one closed last wins whole rather than overlaying the
// other's bytes.
TEST(OpenFilesAtExitRun, AClosePutsExactlyWhatTheHandleWroteUnderItsName) {
    const Code h = Get("global.h"), g = Get("global.g");
    auto openText = [](const char* name) { return Call("file_text_open_write", {Str(name)}); };
    auto write = [](const Code& handle, const char* text) { return Do(Call("file_text_write_string", {handle, Str(text)})); };
    auto closeText = [](const Code& handle) { return Do(Call("file_text_close", {handle})); };
    auto openAppend = [](const char* name) { return Call("file_text_open_append", {Str(name)}); };
    auto seed = [&](const char* name) { return Put("global.h", openText(name)) + write(h, "old") + closeText(h); };
    auto writeByte = [&h](int byte) { return Do(Call("file_bin_write_byte", {h, Num(byte)})); };
    struct Case {
        const char* name;
        Code code;
        std::map<std::string, std::string> expected;  // save-area path, bytes
    };
    const Case cases[] = {
        {"text file deleted mid-write",
         Put("global.h", openText("del_text/a.txt")) + write(h, "one") + Do(Call("file_delete", {Str("del_text/a.txt")})) +
             write(h, "two") + closeText(h),
         {{"del_text/a.txt", "onetwo"}}},
        {"binary file deleted mid-write, then a seek back",
         Put("global.h", Call("file_bin_open", {Str("del_bin/a.bin"), Num(1)})) + writeByte(1) + writeByte(2) + writeByte(3) +
             Do(Call("file_delete", {Str("del_bin/a.bin")})) + Do(Call("file_bin_seek", {h, Num(1)})) + writeByte(9) +
             Do(Call("file_bin_close", {h})),
         {{"del_bin/a.bin", "\x01\x09\x03"}}},
        // The name held its old contents while open: those are what the rename takes away.
        {"renamed mid-write",
         seed("ren/a.txt") + Put("global.h", openText("ren/a.txt")) + write(h, "one") + Do(Call("file_rename", {Str("ren/a.txt"), Str("ren/b.txt")})) + write(h, "two") +
             closeText(h),
         {{"ren/a.txt", "onetwo"}, {"ren/b.txt", "old"}}},
        {"folder destroyed mid-write",
         Put("global.h", openText("gone/sub/a.txt")) + write(h, "one") + Do(Call("directory_destroy", {Str("gone")})) +
             write(h, "two") + closeText(h),
         {{"gone/sub/a.txt", "onetwo"}}},
        {"two handles on one name, the second closed last",
         Put("global.h", openText("two/c.txt")) + write(h, "AAAA") + Put("global.g", openText("two/c.txt")) +
             write(g, "bb") + closeText(h) + closeText(g),
         {{"two/c.txt", "bb"}}},
        {"two handles on one name, the first closed last",
         Put("global.h", openText("two_first/c.txt")) + write(h, "AAAA") + Put("global.g", openText("two_first/c.txt")) +
             write(g, "bb") + closeText(g) + closeText(h),
         {{"two_first/c.txt", "AAAA"}}},
        // Both open before either writes, both adding at the same place of one file.
        {"two appends to one file, the second closed last",
         seed("app/c.txt") + Put("global.h", openAppend("app/c.txt")) + Put("global.g", openAppend("app/c.txt")) +
             write(h, "AAAA") + write(g, "bb") + closeText(h) + closeText(g),
         {{"app/c.txt", "oldbb"}}},
        {"two appends to one file, the first closed last",
         seed("app_first/c.txt") + Put("global.h", openAppend("app_first/c.txt")) +
             Put("global.g", openAppend("app_first/c.txt")) + write(h, "AAAA") + write(g, "bb") + closeText(g) + closeText(h),
         {{"app_first/c.txt", "oldAAAA"}}},
    };
    const ScratchFolder home("close_writes_home");
    std::string code = ".code room_code\n";
    for (const Case& c : cases) code += c.code;
    code += Do(Call("game_end"));
    BytecodeRunOptions options = SealedHeadlessRun();
    options.dataHome = home.Path().string();
    options.timeoutSeconds = 60;
    const BytecodeRun run = RunBytecodeGame(code, RoomCodeGameParts("rm_files"), options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const fs::path area = home.Path() / "Test";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, bytes] : c.expected) EXPECT_EQ(FileBytes(area / name), bytes) << name << "\n" << run.output;
    }
    for (const auto& entry : fs::recursive_directory_iterator(area))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A save area whose folder "blocker" is a regular file: nothing can be made below it, whoever runs
// the test. The run may write files of 32 KiB at most.
TEST(OpenFilesAtExitRun, WritesTheSaveAreaCannotTakeAnswerFailureAndSayWhy) {
    const ScratchFolder home("unwritable_home");
    const fs::path area = home.Path() / "Test";
    fs::create_directories(area);
    std::ofstream(area / "blocker") << "a file, not a folder";
    struct Case {
        const char* tag;
        Code setup, value;
        const char* result;
        const char* failure;  // what the console line names, beside the reason
    };
    const Code iniSetup = Do(Call("ini_open", {Str("blocker/set.ini")})) +
                          Do(Call("ini_write_string", {Str("s"), Str("k"), Str("v")}));
    const Code bufferSetup = Put("self.buf", Call("buffer_create", {Num(4), Num(1), Num(1)}));
    const Code bigSetup = Put("self.f", Call("file_text_open_write", {Str("big.txt")})) +
                          Do(Call("file_text_write_string", {Get("self.f"), Call("string_repeat", {Str("x"), Num(65536)})})) +
                          Do(Call("file_text_close", {Get("self.f")}));
    const Case cases[] = {
        {"text_write", "", Call("file_text_open_write", {Str("blocker/log.txt")}), "-1", "blocker/log.txt: Not a directory"},
        {"text_append", "", Call("file_text_open_append", {Str("blocker/app.txt")}), "-1", "blocker/app.txt: Not a directory"},
        {"bin_write", "", Call("file_bin_open", {Str("blocker/w.bin"), Num(1)}), "-1", "blocker/w.bin: Not a directory"},
        {"bin_read_write", "", Call("file_bin_open", {Str("blocker/rw.bin"), Num(2)}), "-1", "blocker/rw.bin: Not a directory"},
        {"copy", "", Call("file_copy", {Str("game.win"), Str("blocker/copy.win")}), "-1",
         "Unable to open destination file blocker/copy.win"},
        {"buffer_save", bufferSetup, Call("buffer_save", {Get("self.buf"), Str("blocker/buf.bin")}), "0",
         "blocker/buf.bin: Not a directory"},
        {"ini_close", iniSetup, Call("string_length", {Call("ini_close")}), "12", "blocker/set.ini: Not a directory"},
        {"old_family", Do(Call("file_open_write", {Str("blocker/old.txt")})), Num(0), "0", "blocker/old.txt: Not a directory"},
        // The open works (the lowest handle); the write goes past the largest file allowed, and the
        // close cannot put it under the name either.
        {"big_write", bigSetup, Get("self.f"), "1", "big.txt: File too large"},
    };
    Code create;
    for (const Case& c : cases)
        create += c.setup + Do(Call("show_debug_message", {Add(Str(std::string("@") + c.tag + " "), Call("string", {c.value}))}));
    create += Do(Call("game_end", {Num(0)}));
    bytecode::GameParts parts = OneRoomGameParts([](datafile::Writer& w) {
        WriteOneObjectWorld(w, "obj_files", {{EVENT_CREATE, 0, 0}}, NamedRoom("rm_files"));
    });
    BytecodeRunOptions options = SealedHeadlessRun();
    options.dataHome = home.Path().string();
    options.timeoutSeconds = 60;
    options.fileSizeLimitKiB = 32;
    const BytecodeRun run = RunBytecodeGame(".code create\n" + create, parts, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(LinesStartingWith(run.output, std::string("@") + c.tag + " "),
                  std::vector<std::string>{std::string("@") + c.tag + " " + c.result})
            << run.output;
        EXPECT_NE(run.output.find(c.failure), std::string::npos) << run.output;
    }
    // The name keeps what it held (nothing), and nothing of the failed writes stays beside it.
    EXPECT_FALSE(fs::exists(area / "big.txt"));
    for (const auto& entry : fs::recursive_directory_iterator(area))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

}  // namespace
