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
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <optional>
#include <algorithm>
#include <cstdlib>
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

// The bytes of a file, "<no file>" when there is none.
std::string FileBytes(const fs::path& path) {
    if (!fs::exists(path)) return "<no file>";
    std::string bytes(fs::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
    return bytes;
}

// A process that keeps one processor busy while it lives, so that a run held to the same one
// shares it: how a step ends must not depend on the machine's load.
class BusyProcessor {
public:
    explicit BusyProcessor(int cpu) {
        pid_ = fork();
        if (pid_ != 0) return;
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(0, sizeof set, &set);
        for (;;) asm volatile("" ::: "memory");
    }
    ~BusyProcessor() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    BusyProcessor(const BusyProcessor&) = delete;
    BusyProcessor& operator=(const BusyProcessor&) = delete;

private:
    pid_t pid_ = -1;
};

// The id of a process that has ended.
pid_t EndedProcessId() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// The names the "@find" line of a run lists.
std::set<std::string> ListedNames(const std::string& output) {
    std::set<std::string> names;
    const std::vector<std::string> lines = LinesStartingWith(output, "@find ");
    if (lines.size() != 1) return {"<" + std::to_string(lines.size()) + " lists>"};
    std::istringstream in(lines[0].substr(6));
    for (std::string name; std::getline(in, name, ',');) names.insert(name);
    return names;
}

// How the every-end game's run ends: the word its mode.txt holds, and what the test does to it.
struct EveryEnd {
    const char* name;
    const char* mode;  // close, end, restart, room, run (stepping on), stuck (an endless loop in step 3)
    int signal;        // sent once step 3 says "@ready"; 0: the game ends by itself
    bool windowed;
    int exitCode;
    // What the open handles come to: all written (by the game's close, the run's end or a quit
    // taken between steps), only those of the steps that ended (a stuck step), or none (a kill).
    enum Written { kAll, kEndedSteps, kNone } written;
};

// The game of the every-end table: step 1 opens a file in each way a game holds one and leaves it
// open; every step adds to a log, rewrites rw.txt, and writes c.txt in two halves with a computation
// (60 ms) between them; step 2 lists the folder and tries the runner's own temporary by name;
// step 3 ends as mode.txt says.
std::string EveryEndProgram(const std::string& liveTemporary) {
    const Code n = Get("global.n");
    auto text = [](const Code& handle, const Code& value) { return Do(Call("file_text_write_string", {handle, value})); };
    auto say = [](const std::string& tag, const Code& value) {
        return Do(Call("show_debug_message", {Add(Str("@" + tag + " "), value)}));
    };
    auto closeText = [](const char* ref) { return Do(Call("file_text_close", {Get(ref)})); };
    const Code step = Call("string", {n});
    // Step 1: a file in each way a game holds one, left open.
    Code open = Put("global.a", Call("file_text_open_write", {Str("a.txt")})) + text(Get("global.a"), Str("text"));
    open += Put("global.b", Call("file_bin_open", {Str("b.dat"), Num(1)}));
    for (int byte : {1, 2, 3}) open += Do(Call("file_bin_write_byte", {Get("global.b"), Num(byte)}));
    open += Do(Call("file_bin_seek", {Get("global.b"), Num(1)})) + Do(Call("file_bin_write_byte", {Get("global.b"), Num(9)}));
    open += Put("global.ap", Call("file_text_open_append", {Str("ap.txt")})) + text(Get("global.ap"), Str("+1"));
    open += Put("global.p1", Call("file_text_open_append", {Str("ap2.txt")})) + text(Get("global.p1"), Str("+1"));
    open += Put("global.p2", Call("file_text_open_append", {Str("ap2.txt")})) + text(Get("global.p2"), Str("+2"));
    open += Put("global.d", Call("file_text_open_write", {Str("d.txt")})) + text(Get("global.d"), Str("made again"));
    open += Do(Call("file_delete", {Str("d.txt")}));
    open += Put("global.r", Call("file_text_open_write", {Str("r.txt")})) + text(Get("global.r"), Str("new"));
    open += Do(Call("file_rename", {Str("r.txt"), Str("r2.txt")}));
    open += Put("global.s", Call("file_text_open_write", {Str("sub/f.txt")})) + text(Get("global.s"), Str("in sub"));
    open += Do(Call("directory_destroy", {Str("sub")}));
    open += Put("global.l", Call("file_text_open_write", {Str("lt.txt")})) + text(Get("global.l"), Str("NEW"));
    open += Put("global.la", Call("file_text_open_append", {Str("lap.txt")})) + text(Get("global.la"), Str("+L"));
    open += Put("global.log", Call("file_text_open_write", {Str("log.txt")}));
    // Step 2: what the folder lists, and the runner's own temporary tried by name.
    Code list = Put("global.found", Str("")) + Put("global.f", Call("file_find_first", {Str("*"), Num(0)}));
    list += While(Cmp(Get("global.f"), "ne", Str("")),
                  Put("global.found", Add(Add(Get("global.found"), Get("global.f")), Str(","))) +
                      Put("global.f", Call("file_find_next")));
    list += Do(Call("file_find_close")) + say("find", Get("global.found"));
    Code tried = Str("");
    for (const Code& answer : {Call("file_exists", {Str(liveTemporary)}), Call("file_delete", {Str(liveTemporary)}),
                               Call("file_rename", {Str(liveTemporary), Str("moved.txt")}),
                               Call("file_text_open_read", {Str(liveTemporary)}), Call("directory_exists", {Str(liveTemporary)})})
        tried = Add(tried, Add(Call("string", {answer}), Str(",")));
    list += say("hidden", tried);
    // Every step: the log, a file rewritten whole, and one written in two halves around a computation.
    Code every = text(Get("global.log"), Add(Add(Str("s"), step), Str("|")));
    every += Put("global.rw", Call("file_text_open_write", {Str("rw.txt")})) + text(Get("global.rw"), Add(Str("step"), step)) +
             closeText("global.rw");
    every += Put("global.c", Call("file_text_open_write", {Str("c.txt")})) + text(Get("global.c"), Add(Add(Str("A"), step), Str("|")));
    const Code stuck = And(Cmp(n, "eq", Num(3)), Cmp(Get("global.mode"), "eq", Str("stuck")));
    every += If(stuck, say("ready", Str("stuck")) + While(Truth(Num(1)), ""));
    every += Put("global.until", Add(Call("get_timer"), Num(60000))) + While(Cmp(Call("get_timer"), "lt", Get("global.until")), "");
    every += text(Get("global.c"), Add(Str("|B"), step)) + closeText("global.c");
    // Step 3: the end mode.txt asks for.
    auto modeIs = [](const char* mode) { return Cmp(Get("global.mode"), "eq", Str(mode)); };
    Code closeAll;
    for (const char* ref : {"global.a", "global.ap", "global.p1", "global.p2", "global.d", "global.r", "global.s", "global.l",
                            "global.la", "global.log"})
        closeAll += closeText(ref);
    closeAll += Do(Call("file_bin_close", {Get("global.b")}));
    Code ending = If(modeIs("close"), closeAll + Do(Call("game_end")));
    ending += If(modeIs("end"), Do(Call("game_end")));
    ending += If(modeIs("restart"), Put("global.mark", Call("buffer_create", {Num(1), Num(1), Num(1)})) +
                                        Do(Call("buffer_save", {Get("global.mark"), Str("restart.mark")})) +
                                        Do(Call("game_restart")));
    ending += If(modeIs("room"), Do(Call("room_goto", {Num(1)})));
    ending += If(modeIs("run"), say("ready", Str("run")));
    Code stepCode = If(Truth(Get("global.ending")), Exit()) + Inc("global.n", 1);
    stepCode += If(Cmp(n, "eq", Num(1)), open) + every + If(Cmp(n, "eq", Num(2)), list) + If(Cmp(n, "eq", Num(3)), ending);
    // The start reads the mode; a restarted game ends at once.
    Code create = Put("global.m", Call("file_text_open_read", {Str("mode.txt")})) +
                  Put("global.mode", Call("file_text_read_string", {Get("global.m")})) + closeText("global.m");
    create += Put("global.ending", Num(0)) + Put("global.n", Num(0));
    create += If(Truth(Call("file_exists", {Str("restart.mark")})), Put("global.ending", Num(1)) + Do(Call("game_end")));
    return ".code create\n" + create + ".code step\n" + stepCode + ".code room_end\n" + Do(Call("game_end"));
}

// Each end of a run against each way a game holds a file open for writing: every row's files hold,
// afterwards, what the handles were given (up to the end of the last step that ended), or their
// old content where nothing may be written; during the run the folder lists none of them before
// their close and none of the runner's own temporaries, which the game cannot reach by name either;
// afterwards nothing of the runner's is left but a temporary whose process still lives, and one of
// a process that is gone is removed. The quit rows share their processor with a busy process.
TEST(OpenFilesAtExitRun, EveryEndOfARunAgainstEveryWayAGameHoldsAFile) {
    using E = EveryEnd;
    const EveryEnd rows[] = {
        {"closed by the game", "close", 0, false, 0, E::kAll},
        {"game_end", "end", 0, false, 0, E::kAll},
        {"game_restart", "restart", 0, false, 0, E::kAll},
        {"a room change", "room", 0, false, 0, E::kAll},
        {"SIGINT headless", "run", SIGINT, false, 128 + SIGINT, E::kAll},
        {"SIGTERM headless", "run", SIGTERM, false, 128 + SIGTERM, E::kAll},
        {"SIGINT windowed", "run", SIGINT, true, 0, E::kAll},
        {"SIGTERM windowed", "run", SIGTERM, true, 0, E::kAll},
        {"stuck in a script, SIGTERM headless", "stuck", SIGTERM, false, 128 + SIGTERM, E::kEndedSteps},
        {"stuck in a script, SIGINT windowed", "stuck", SIGINT, true, 128 + SIGINT, E::kEndedSteps},
        {"SIGKILL", "run", SIGKILL, false, 128 + SIGKILL, E::kNone},
    };
    const std::string liveTemporary = "live.txt.tmp" + std::to_string(getpid()) + "-1";  // this process lives
    const std::string deadTemporary = "dead.txt.tmp" + std::to_string(EndedProcessId()) + "-1";
    const std::string program = EveryEndProgram(liveTemporary);
    bytecode::GameParts parts = OneRoomGameParts([](datafile::Writer& w) {
        datafile::ObjectRecord object;
        object.name = "obj_files";
        object.events = {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}};
        datafile::RoomRecord last = NamedRoom("rm_last");
        last.creationCode = 2;
        WritePlacedObjectWorld(w, {object}, NamedRoom("rm_files"), {last});
    });
    auto header = parts.header;
    parts.header = [header](datafile::Gen8Info& h) {
        header(h);
        h.roomOrder = {0, 1};
    };
    const int processors = std::max(1, int(std::thread::hardware_concurrency()));
    auto runRow = [&](const EveryEnd& row, int cpu) {
        SCOPED_TRACE(row.name);
        const ScratchFolder home("every_end_home");
        const fs::path area = home.Path() / "Test";
        fs::create_directories(area / "sub");
        const std::map<std::string, std::string> seeds = {
            {"mode.txt", row.mode}, {"ap.txt", "base"},   {"ap2.txt", "base"},   {"d.txt", "old"},
            {"r.txt", "old"},       {"sub/other.txt", "x"}, {"real_t.txt", "OLD"}, {"real_ap.txt", "base"},
            {"rw.txt", "old"},      {"c.txt", "old"},     {liveTemporary, "ours"}, {deadTemporary, "ours"}};
        for (const auto& [name, bytes] : seeds) std::ofstream(area / name, std::ios::binary) << bytes;
        fs::create_symlink("real_t.txt", area / "lt.txt");
        fs::create_symlink("real_ap.txt", area / "lap.txt");
        BytecodeRunOptions options = row.windowed ? BytecodeRunOptions{} : SealedHeadlessRun();
        options.draw = row.windowed;
        options.args = {"-noaudio"};
        options.dataHome = home.Path().string();
        options.timeoutSeconds = 60;
        options.leakCheck = false;  // a quit the loop does not take ends the process inside a step
        std::optional<BusyProcessor> busy;
        if (row.signal) {
            options.signal = row.signal;
            options.signalAfter = "@ready";
            options.cpu = cpu;
            busy.emplace(cpu);
        }
        const BytecodeRun run = RunBytecodeGame(program, parts, options);
        busy.reset();
        EXPECT_EQ(run.exitCode, row.exitCode) << run.output;
        // The save area's files and the game folder's (the game and the run's output).
        const std::set<std::string> listed = ListedNames(run.output);
        EXPECT_EQ(listed, (std::set<std::string>{"ap.txt", "ap2.txt", "c.txt", "game.win", "lap.txt", "lt.txt", "mode.txt",
                                                 "out.txt", "r2.txt", "real_ap.txt", "real_t.txt", "rw.txt"}))
            << run.output;
        EXPECT_EQ(LinesStartingWith(run.output, "@hidden "), std::vector<std::string>{"@hidden 0,0,0,-1,0,"}) << run.output;
        // The last step that ended, as the log and the two rewritten files tell it: one step, whole.
        const std::string log = FileBytes(area / "log.txt"), rw = FileBytes(area / "rw.txt"), c = FileBytes(area / "c.txt");
        int last = 0;
        if (row.written != E::kNone) {
            std::string steps;
            for (std::string more = "s1|"; log.compare(0, more.size(), more) == 0; more += "s" + std::to_string(last + 1) + "|")
                steps = more, ++last;
            EXPECT_EQ(log, steps) << "the log is not a run of whole steps";
            EXPECT_GE(last, 3);
        }
        auto whole = [](int step) { return "A" + std::to_string(step) + "||B" + std::to_string(step); };
        switch (row.written) {
            case E::kAll:
                EXPECT_EQ(rw, "step" + std::to_string(last));
                EXPECT_EQ(c, whole(last));
                if (row.signal == 0) {
                    EXPECT_EQ(last, 3);
                }
                break;
            case E::kEndedSteps:  // step 3 rewrote rw.txt and never got to close c.txt
                EXPECT_EQ(last, 3);
                EXPECT_EQ(rw, "step3");
                EXPECT_EQ(c, whole(2));
                break;
            case E::kNone: {  // the kill may have come between the two closes of a step
                const int closed = c.empty() ? 0 : std::atoi(c.c_str() + 1);
                EXPECT_EQ(log, "<no file>");
                EXPECT_GE(closed, 2);
                EXPECT_EQ(c, whole(closed));
                EXPECT_TRUE(rw == "step" + std::to_string(closed) || rw == "step" + std::to_string(closed + 1)) << rw;
                break;
            }
        }
        const bool written = row.written != E::kNone;
        const std::map<std::string, std::string> expected = {
            {"a.txt", written ? "text" : "<no file>"},
            {"b.dat", written ? "\x01\x09\x03" : "<no file>"},
            {"ap.txt", written ? "base+1" : "base"},
            {"ap2.txt", written ? "base+2" : "base"},  // of two handles the one closed last wins whole
            {"d.txt", written ? "made again" : "<no file>"},
            {"r.txt", written ? "new" : "<no file>"},
            {"r2.txt", "old"},
            {"sub/f.txt", written ? "in sub" : "<no file>"},
            {"sub/other.txt", "<no file>"},
            {"real_t.txt", written ? "NEW" : "OLD"},
            {"real_ap.txt", written ? "base+L" : "base"},
            {liveTemporary, "ours"},
            {deadTemporary, "<no file>"}};
        for (const auto& [name, bytes] : expected) EXPECT_EQ(FileBytes(area / name), bytes) << name << "\n" << run.output;
        EXPECT_TRUE(fs::is_symlink(area / "lt.txt") && fs::is_symlink(area / "lap.txt")) << "a write replaced a link";
        // A kill may cut a close in two and leave its temporary, for the next run to remove.
        if (row.written == E::kNone) return;
        for (const auto& entry : fs::recursive_directory_iterator(area)) {
            const std::string leaf = entry.path().filename().string();
            EXPECT_TRUE(leaf.find(".tmp") == std::string::npos || leaf == liveTemporary) << leaf;
        }
    };
    // A few rows at once, each quit row on a processor of its own with its busy process.
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (size_t i = next++; i < std::size(rows); i = next++) runRow(rows[i], w % processors);
        });
    for (std::thread& worker : workers) worker.join();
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
