// Symbolic links that lead out of the save area or the game's folder, in a whole run of
// runner-bytecode: whatever lies on the disk, no file built-in of a script reads through such a
// link or creates, changes or adds anything where it leads. A link that leads nowhere yet is no
// way out either: opened for writing it would make its target.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

namespace fs = std::filesystem;
using namespace gamedata::zasm;

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opens with `open`, and when a handle came, does `use` with it in self.h and closes it with
// `close`; 1 for a handle, 0 for none is left in `flag`.
Code WithHandle(const std::string& flag, const Code& open, const Code& use, const std::string& close) {
    return Put("self.h", open) + Put(flag, Call("sign", {Add(Get("self.h"), Num(1))})) +
           If(Cmp(Get("self.h"), "ge", Num(0)), use + Do(Call(close, {Get("self.h")})));
}

// Every way a script reads `readName` or writes `writeName`; prints "lk:<label> e r t b a", the
// reads (file_exists, a text handle) and the writes that hand out handles (text, binary, text
// append), each 1 or 0. The other writers (buffer_save, ini_close, file_copy, the one-stream
// family, which opens its file at once) show only in what they leave on the disk.
Code EveryAccess(const std::string& label, const std::string& readName, const std::string& writeName) {
    const Code w = Str(writeName);
    const Code reads = Put("self.e", Call("file_exists", {Str(readName)})) +
                       WithHandle("self.r", Call("file_text_open_read", {Str(readName)}), "", "file_text_close");
    const Code text = WithHandle("self.t", Call("file_text_open_write", {w}),
                                 Do(Call("file_text_write_string", {Get("self.h"), Str("text")})), "file_text_close");
    const Code bin = WithHandle("self.b", Call("file_bin_open", {w, Num(1)}),
                                Do(Call("file_bin_write_byte", {Get("self.h"), Num(66)})), "file_bin_close");
    const Code append = WithHandle("self.a", Call("file_text_open_append", {w}),
                                   Do(Call("file_text_write_string", {Get("self.h"), Str("more")})), "file_text_close");
    const Code wholeFiles = Do(Call("buffer_save", {Get("global.buf"), w})) + Do(Call("ini_open", {w})) +
                            Do(Call("ini_write_string", {Str("s"), Str("k"), Str("v")})) + Do(Call("ini_close")) +
                            Do(Call("file_copy", {Str("source.txt"), w})) + Do(Call("file_open_write", {w})) +
                            Do(Call("file_close"));
    Code line = Str("lk:" + label);
    for (const char* flag : {"self.e", "self.r", "self.t", "self.b", "self.a"})
        line = Add(Add(line, Str(" ")), Call("string", {Get(flag)}));
    return reads + text + bin + append + wholeFiles + Do(Call("show_debug_message", {line}));
}

TEST(FileLinksRun, LinksLeadingOutOfTheSaveAreaOrTheGameFolderAreNoWayOut) {
    const ScratchFolder scratch("file_links");
    const fs::path outside = scratch.Path() / "outside";
    const fs::path save = scratch.Path() / "data" / "Test";
    fs::create_directories(outside / "dir");
    fs::create_directories(save);
    std::ofstream(outside / "existing.txt") << "keep";
    std::ofstream(outside / "dir" / "inner.txt") << "keep";
    enum Kind { kDangling, kToFile, kToFolder };
    enum Place { kSaveArea, kGameFolder };
    struct Case {
        const char* label;
        Kind kind;
        Place place;
        const char* expect;  // file_exists, read, text, binary, append
    };
    // A write to the game folder's name goes to the save area, never through the link; in the save
    // area the link's name is refused as every other name outside it is.
    const Case cases[] = {
        {"save_dangling", kDangling, kSaveArea, "0 0 0 0 0"},
        {"save_file", kToFile, kSaveArea, "0 0 0 0 0"},
        {"save_folder", kToFolder, kSaveArea, "0 0 0 0 0"},
        {"game_dangling", kDangling, kGameFolder, "0 0 1 1 1"},
        {"game_file", kToFile, kGameFolder, "0 0 1 1 1"},
        {"game_folder", kToFolder, kGameFolder, "0 0 1 1 1"},
    };
    BytecodeRunOptions options = SealedHeadlessRun();
    options.timeoutSeconds = 60;
    options.dataHome = (scratch.Path() / "data").string();
    std::string code = ".code room_code\n" + Put("global.buf", Call("buffer_create", {Num(4), Num(1), Num(1)})) +
                       Do(Call("buffer_write", {Get("global.buf"), Num(1), Num(65)})) +
                       WithHandle("self.s", Call("file_text_open_write", {Str("source.txt")}),
                                  Do(Call("file_text_write_string", {Get("self.h"), Str("copied")})), "file_text_close");
    for (const Case& c : cases) {
        const std::string link = c.label;
        const fs::path target = c.kind == kDangling  ? outside / (link + "_made.txt")
                                : c.kind == kToFile ? outside / "existing.txt"
                                                    : outside / "dir";
        if (c.place == kSaveArea) fs::create_symlink(target, save / link);
        else options.linksBesideGame.emplace_back(target.string(), link);
        const bool folder = c.kind == kToFolder;
        code += EveryAccess(link, folder ? link + "/inner.txt" : link, folder ? link + "/new.txt" : link);
    }
    code += Do(Call("game_end"));
    const BytecodeRun run = RunBytecodeGame(code, RoomCodeGameParts("rm_links"), options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> lines = LinesStartingWith(run.output, "lk:");
    ASSERT_EQ(lines.size(), std::size(cases)) << run.output;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        EXPECT_EQ(lines[i], std::string("lk:") + c.label + " " + c.expect);
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside / (std::string(c.label) + "_made.txt"))));
        if (c.place == kSaveArea) {
            EXPECT_TRUE(fs::is_symlink(save / c.label)) << "the link was written over";
            // Named where the write would have gone.
            const std::string refused = (save / c.label).string() + (c.kind == kToFolder ? "/new.txt" : "");
            EXPECT_NE(run.output.find("Error! not allowing file operation with filename '" + refused + "'."),
                      std::string::npos)
                << run.output;
        } else {
            const fs::path own = save / (std::string(c.label) + (c.kind == kToFolder ? "/new.txt" : ""));
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(own))) << "written to the save area's own file";
        }
    }
    EXPECT_EQ(Contents(outside / "existing.txt"), "keep");
    EXPECT_EQ(Contents(outside / "dir" / "inner.txt"), "keep");
    std::vector<std::string> inFolder;
    for (const auto& entry : fs::directory_iterator(outside / "dir")) inFolder.push_back(entry.path().filename());
    EXPECT_EQ(inFolder, std::vector<std::string>{"inner.txt"});
}

// A name in the save area that is a link to a file inside it is written where it leads, by every
// writer a game has: the link's target takes the new content (a file replaced in one step, or an
// append added to it) and the link stays a link.
TEST(FileLinksRun, EveryWriterWritesThroughALinkInsideTheSaveAreaAndKeepsTheLink) {
    const ScratchFolder scratch("file_links_inside");
    const fs::path save = scratch.Path() / "data" / "Test";
    fs::create_directories(save / "real");
    struct Case {
        const char* link;  // the name the game writes; the link leads to real/<link>, which holds "OLD"
        Code write;
        const char* expect;  // what the target holds afterwards; "" for any content but "OLD"
    };
    auto text = [](const char* open, const char* name, const char* bytes) {
        return WithHandle("self.x", Call(open, {Str(name)}), Do(Call("file_text_write_string", {Get("self.h"), Str(bytes)})),
                          "file_text_close");
    };
    const Case cases[] = {
        {"text.txt", text("file_text_open_write", "text.txt", "NEW"), "NEW"},
        {"append.txt", text("file_text_open_append", "append.txt", "+1"), "OLD+1"},
        {"bin.dat", WithHandle("self.x", Call("file_bin_open", {Str("bin.dat"), Num(1)}),
                               Do(Call("file_bin_write_byte", {Get("self.h"), Num(66)})), "file_bin_close"),
         "B"},
        {"older.txt", Do(Call("file_open_write", {Str("older.txt")})) + Do(Call("file_write_string", {Str("NEW")})) +
                          Do(Call("file_close")),
         "NEW"},
        {"older_append.txt", Do(Call("file_open_append", {Str("older_append.txt")})) +
                                 Do(Call("file_write_string", {Str("+1")})) + Do(Call("file_close")),
         "OLD+1"},
        {"buffer.bin", Do(Call("buffer_save", {Get("global.buf"), Str("buffer.bin")})), "A"},
        {"set.ini", Do(Call("ini_open", {Str("set.ini")})) + Do(Call("ini_write_string", {Str("s"), Str("k"), Str("v")})) +
                        Do(Call("ini_close")),
         ""},
        {"copy.txt", Do(Call("file_copy", {Str("source.txt"), Str("copy.txt")})), "copied"},
        {"game.sav", Do(Call("game_save", {Str("game.sav")})), ""},
        {"map.dat", Do(Call("ds_map_secure_save", {Call("ds_map_create"), Str("map.dat")})), ""},
        {"surface.png", Do(Call("surface_save", {Call("surface_create", {Num(4), Num(4)}), Str("surface.png")})), ""},
        // Written as the run ends.
        {"hiscore.dat", Do(Call("highscore_add", {Str("me"), Num(10)})), ""},
    };
    std::string code = ".code room_code\n" + Put("global.buf", Call("buffer_create", {Num(1), Num(1), Num(1)})) +
                       Do(Call("buffer_write", {Get("global.buf"), Num(1), Num(65)})) +
                       text("file_text_open_write", "source.txt", "copied");
    for (const Case& c : cases) {
        std::ofstream(save / "real" / c.link) << "OLD";
        fs::create_symlink(fs::path("real") / c.link, save / c.link);
        code += c.write;
    }
    code += Do(Call("game_end"));
    // Drawn, so that the surface holds pixels to save.
    BytecodeRunOptions options;
    options.draw = true;
    options.args = {"-noaudio"};
    options.timeoutSeconds = 60;
    options.dataHome = (scratch.Path() / "data").string();
    const BytecodeRun run = RunBytecodeGame(code, RoomCodeGameParts("rm_links"), options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_TRUE(fs::is_symlink(save / c.link)) << "the link was written over";
        const std::string target = Contents(save / "real" / c.link);
        if (*c.expect) EXPECT_EQ(target, c.expect);
        else EXPECT_TRUE(!target.empty() && target != "OLD") << target;
    }
    for (const auto& entry : fs::recursive_directory_iterator(save))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A row of the mid-run table: the names every access of EveryAccess reads and writes, and what the
// accesses give before the swap and after it.
struct MidRunCase {
    const char* label;
    const char* read;
    const char* write;
    const char* before;  // file_exists, read, text, binary, append
    const char* after;
};

Code EveryAccessOf(const MidRunCase& c, const char* phase) {
    return EveryAccess(std::string(c.label) + "_" + phase, c.read, c.write);
}

// Waits (bounded by the run's own time) for the file the game leaves when it is ready, and gives
// its text up to the first zero byte; "" when the run ended first.
std::string WaitForMark(const fs::path& mark, const std::future<BytecodeRun>& run) {
    while (!fs::exists(mark)) {
        if (run.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready) return "";
    }
    const std::string text = Contents(mark);
    return text.substr(0, text.find('\0'));
}

// A folder the game has used, replaced by a link to outside while the game runs (by another process
// or the user, not the runner): each use is judged by what lies on the disk at that moment. The
// game does every access once, leaves a mark naming its folder and waits step by step for the
// test's go; in between, the test swaps the save area's `sub` and the game folder's `gsub` for
// links to outside folders that hold files of the same names.
TEST(FileLinksRun, AFolderReplacedByALinkWhileTheGameRunsIsNoWayOut) {
    const ScratchFolder scratch("file_links_mid_run");
    const fs::path outside = scratch.Path() / "outside";
    const fs::path save = scratch.Path() / "data" / "Test";
    fs::create_directories(outside / "dir");
    fs::create_directories(outside / "gdir");
    fs::create_directories(save / "sub");
    fs::create_directories(save / "gsub");  // there from the start: the game's first uses only find it
    std::ofstream(outside / "dir" / "inner.txt") << "keep";
    std::ofstream(outside / "gdir" / "inner.txt") << "keep";
    std::ofstream(save / "sub" / "inner.txt") << "mine";
    std::ofstream(scratch.Path() / "shipped.txt") << "shipped";
    // A write to the game folder's name goes to the save area's own `gsub`, which stays a folder.
    const MidRunCase cases[] = {
        {"save_new", "sub/inner.txt", "sub/new.txt", "1 1 1 1 1", "0 0 0 0 0"},
        {"save_existing", "sub/inner.txt", "sub/inner.txt", "1 1 1 1 1", "0 0 0 0 0"},
        {"game", "gsub/inner.txt", "gsub/new.txt", "1 1 1 1 1", "0 0 1 1 1"},
    };
    BytecodeRunOptions options = SealedHeadlessRun();
    options.timeoutSeconds = 60;
    options.dataHome = (scratch.Path() / "data").string();
    options.besideGame = {{(scratch.Path() / "shipped.txt").string(), "gsub/inner.txt"}};
    Code create = Put("global.buf", Call("buffer_create", {Num(4), Num(1), Num(1)})) +
                  Do(Call("buffer_write", {Get("global.buf"), Num(1), Num(65)})) +
                  WithHandle("self.s", Call("file_text_open_write", {Str("source.txt")}),
                             Do(Call("file_text_write_string", {Get("self.h"), Str("copied")})), "file_text_close");
    for (const MidRunCase& c : cases) create += EveryAccessOf(c, "before");
    // The mark, written whole at once: the game folder's name.
    create += Put("self.m", Call("buffer_create", {Num(1), Num(1), Num(1)})) +
              Do(Call("buffer_write", {Get("self.m"), Num(11), Get("self.@working_directory")})) +
              Do(Call("buffer_save", {Get("self.m"), Str("ready.txt")}));
    Code after;
    for (const MidRunCase& c : cases) after += EveryAccessOf(c, "after");
    const Code step = If(Truth(Call("file_exists", {Str("go.txt")})), after + Do(Call("game_end")));
    bytecode::GameParts parts = OneRoomGameParts([](datafile::Writer& w) {
        WriteOneObjectWorld(w, "obj_swap", {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}}, NamedRoom("rm_swap"));
    });
    const std::string source = ".code create\n" + create + ".code step\n" + step;
    std::future<BytecodeRun> running = std::async(std::launch::async, [&] { return RunBytecodeGame(source, parts, options); });
    const std::string gameFolder = WaitForMark(save / "ready.txt", running);
    if (!gameFolder.empty()) {
        fs::rename(save / "sub", save / "sub_before");
        fs::create_directory_symlink(outside / "dir", save / "sub");
        fs::rename(fs::path(gameFolder) / "gsub", fs::path(gameFolder) / "gsub_before");
        fs::create_directory_symlink(outside / "gdir", fs::path(gameFolder) / "gsub");
        std::ofstream(save / "go.txt") << "go";
    }
    const BytecodeRun run = running.get();
    ASSERT_FALSE(gameFolder.empty()) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> expected;
    for (const char* phase : {"before", "after"})
        for (const MidRunCase& c : cases)
            expected.push_back(std::string("lk:") + c.label + "_" + phase + " " + (phase[0] == 'b' ? c.before : c.after));
    EXPECT_EQ(LinesStartingWith(run.output, "lk:"), expected) << run.output;
    // Nothing outside was read (the handles above), changed or added to.
    for (const char* folder : {"dir", "gdir"}) {
        EXPECT_EQ(Contents(outside / folder / "inner.txt"), "keep") << folder;
        std::vector<std::string> inFolder;
        for (const auto& entry : fs::directory_iterator(outside / folder)) inFolder.push_back(entry.path().filename());
        EXPECT_EQ(inFolder, std::vector<std::string>{"inner.txt"}) << folder;
    }
    // Each refusal names where the use would have gone: the save area's name, the game folder's.
    for (const fs::path& refused : {save / "sub" / "new.txt", save / "sub" / "inner.txt", fs::path(gameFolder) / "gsub" / "inner.txt"})
        EXPECT_NE(run.output.find("Error! not allowing file operation with filename '" + refused.string() + "'."),
                  std::string::npos)
            << refused << "\n" << run.output;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(save / "gsub" / "new.txt")));
}

// Every file and folder below `root` (links not followed): its path there, and a file's bytes or a
// folder's or link's kind.
std::map<std::string, std::string> TreeOf(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_symlink()) tree[name] = "<link>";
        else if (entry.is_directory()) tree[name] = "<folder>";
        else tree[name] = Contents(entry.path());
    }
    return tree;
}

// The files a racing round reads, and the kinds of their reports.
const std::pair<const char*, const char*> kRacingReads[] = {{"g/read.txt", "rd_g"},     {"s/src.txt", "rd_s"},
                                                            {"d1/d2/src.txt", "rd_d"},  {"s/copy.txt", "rd_sc"},
                                                            {"d1/d2/copy.txt", "rd_dc"}, {"s/r1.txt", "rd_sr"}};

// A round of every use of `s/`, `d1/d2/` (save area) and `g/` (game folder) names: writes, appends,
// whole-file saves, copies, renames, a delete, folders made and removed; then what it lists, finds
// and reads, each reported as "rp:<kind> <what>" when it differs from the last report of its kind.
Code RacingRound() {
    auto report = [](const std::string& kind, const Code& value) {
        const std::string last = "global.last_" + kind;
        return Put("self.v", Call("string", {value})) +
               If(Cmp(Get("self.v"), "ne", Get(last)),
                  Put(last, Get("self.v")) + Do(Call("show_debug_message", {Add(Str("rp:" + kind + " "), Get("self.v"))})));
    };
    auto text = [](const char* open, const char* name, const char* what) {
        return Put("self.h", Call(open, {Str(name)})) +
               If(Cmp(Get("self.h"), "ge", Num(0)),
                  Do(Call("file_text_write_string", {Get("self.h"), Str(what)})) + Do(Call("file_text_close", {Get("self.h")})));
    };
    auto firstLine = [](const char* name) {
        return Put("self.t", Str("")) + Put("self.h", Call("file_text_open_read", {Str(name)})) +
               If(Cmp(Get("self.h"), "ge", Num(0)),
                  Put("self.t", Call("file_text_read_string", {Get("self.h")})) + Do(Call("file_text_close", {Get("self.h")})));
    };
    auto listing = [](const char* mask) {
        return Put("self.t", Str("")) + Put("self.l", Call("file_find_first", {Str(mask), Num(0)})) +
               While(Cmp(Get("self.l"), "ne", Str("")),
                     Put("self.t", Add(Add(Get("self.t"), Get("self.l")), Str(","))) + Put("self.l", Call("file_find_next"))) +
               Do(Call("file_find_close"));
    };
    auto exists = [](const char* name) { return Call("string", {Call("file_exists", {Str(name)})}); };
    Code round = text("file_text_open_write", "s/w.txt", "inside") + text("file_text_open_append", "d1/d2/a.txt", "+") +
                 Put("self.h", Call("file_bin_open", {Str("s/b.bin"), Num(1)})) +
                 If(Cmp(Get("self.h"), "ge", Num(0)),
                    Do(Call("file_bin_write_byte", {Get("self.h"), Num(66)})) + Do(Call("file_bin_close", {Get("self.h")}))) +
                 Do(Call("buffer_save", {Get("global.buf"), Str("d1/d2/buf.bin")})) + Do(Call("ini_open", {Str("s/i.ini")})) +
                 Do(Call("ini_write_string", {Str("s"), Str("k"), Str("v")})) + Do(Call("ini_close")) +
                 Do(Call("file_copy", {Str("g/src.txt"), Str("s/copy.txt")})) +
                 Do(Call("file_copy", {Str("s/src.txt"), Str("d1/d2/copy.txt")})) +
                 Do(Call("file_rename", {Str("s/r1.txt"), Str("s/r2.txt")})) +
                 Do(Call("file_rename", {Str("s/r2.txt"), Str("s/r1.txt")})) +
                 Do(Call("file_rename", {Str("d1/d2/m.txt"), Str("s/m.txt")})) +
                 Do(Call("file_rename", {Str("s/m.txt"), Str("d1/d2/m.txt")})) +
                 Do(Call("buffer_save", {Get("global.buf"), Str("d1/d2/del.txt")})) + Do(Call("file_delete", {Str("d1/d2/del.txt")}));
    for (const char* folder : {"s/sub", "d1/d2/sub"})
        round += Do(Call("directory_create", {Str(std::string(folder) + "/deeper")})) + Do(Call("directory_destroy", {Str(folder)}));
    round += listing("s/*") + report("ls_s", Get("self.t")) + listing("d1/d2/*") + report("ls_d", Get("self.t")) +
             listing("g/*") + report("ls_g", Get("self.t"));
    round += report("ex", Add(Add(Add(Add(exists("s/out_only.txt"), Str(" ")), exists("d1/d2/out_only.txt")), Str(" ")),
                              exists("g/out_only.txt")));
    for (const auto& [name, kind] : kRacingReads) round += firstLine(name) + report(kind, Get("self.t"));
    return round;
}

// Starts the game as RunBytecodeGame does, in a child process where the kernel answers its confined
// look-up (openat2) as unknown, as some sandboxes' system-call filters do: the runner walks step by
// step. Forked before the test starts a thread; the future waits for the child and gives its run.
std::future<BytecodeRun> RunWithoutConfinedLookUp(const std::string& source, const bytecode::GameParts& parts,
                                                  const BytecodeRunOptions& options, const fs::path& resultFile) {
    const pid_t pid = fork();
    if (pid == 0) {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(3);
        const BytecodeRun run = RunBytecodeGame(source, parts, options);
        std::ofstream(resultFile) << run.exitCode << "\n" << run.output;
        _exit(0);
    }
    return std::async(std::launch::async, [pid, resultFile] {
        BytecodeRun run;
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
        std::ifstream in(resultFile);
        in >> run.exitCode;
        in.ignore(1);
        run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return run;
    });
}

// The racing run of the test below, with or without the kernel's confined look-up.
void RaceWithSwappedFolders(bool walkOnly) {
    const ScratchFolder scratch("file_links_racing");
    const fs::path outside = scratch.Path() / "outside";
    const fs::path save = scratch.Path() / "data" / "Test";
    const char* names[] = {"w.txt", "a.txt", "b.bin", "buf.bin", "i.ini", "copy.txt", "src.txt", "r1.txt",
                           "r2.txt", "m.txt", "del.txt", "read.txt", "out_only.txt"};
    for (const char* folder : {"sdir", "deep", "gdir"}) {
        fs::create_directories(outside / folder / "sub");
        std::ofstream(outside / folder / "sub" / "keep.txt") << "OUTSIDE keep";
        for (const char* name : names) std::ofstream(outside / folder / name) << "OUTSIDE " << name;
    }
    const std::map<std::string, std::string> outsideBefore = TreeOf(outside);
    fs::create_directories(save / "s");
    fs::create_directories(save / "d1" / "d2");
    std::ofstream(save / "s" / "src.txt") << "inside";
    std::ofstream(save / "s" / "r1.txt") << "inside";
    std::ofstream(save / "d1" / "d2" / "src.txt") << "inside";
    std::ofstream(save / "d1" / "d2" / "m.txt") << "inside";
    std::ofstream(scratch.Path() / "shipped.txt") << "inside";
    fs::create_directory_symlink(outside / "sdir", save / "s_link");
    fs::create_directory_symlink(outside / "deep", save / "d1" / "d2_link");
    BytecodeRunOptions options = SealedHeadlessRun();
    options.timeoutSeconds = 60;
    options.dataHome = (scratch.Path() / "data").string();
    options.besideGame = {{(scratch.Path() / "shipped.txt").string(), "g/read.txt"},
                          {(scratch.Path() / "shipped.txt").string(), "g/src.txt"}};
    options.linksBesideGame = {{(outside / "gdir").string(), "g_link"}};
    Code create = Put("global.buf", Call("buffer_create", {Num(4), Num(1), Num(1)})) +
                  Do(Call("buffer_write", {Get("global.buf"), Num(1), Num(65)})) + Put("global.rounds", Num(0));
    for (const char* kind : {"ls_s", "ls_d", "ls_g", "ex"}) create += Put(std::string("global.last_") + kind, Str("-"));
    for (const auto& [name, kind] : kRacingReads) create += Put(std::string("global.last_") + kind, Str("-"));
    create += Put("self.m", Call("buffer_create", {Num(1), Num(1), Num(1)})) +
              Do(Call("buffer_write", {Get("self.m"), Num(11), Get("self.@working_directory")})) +
              Do(Call("buffer_save", {Get("self.m"), Str("ready.txt")}));
    // Rounds for 1.2 s of the game's timer once the swapping has begun; then the game says it is done
    // and ends once the swapping has stopped (the run's folder goes with the run, and the swapper
    // must not work in a folder being removed).
    const Code step =
        If(Truth(Call("file_exists", {Str("stopped.txt")})),
           Do(Call("show_debug_message", {Add(Str("rounds:"), Call("string", {Get("global.rounds")}))})) +
               Do(Call("game_end")),
           If(And(Cmp(Get("global.rounds"), "eq", Num(0)), Truth(Call("file_exists", {Str("go.txt")}))),
              Put("global.start", Call("get_timer")) +
                  While(Cmp(Sub(Call("get_timer"), Get("global.start")), "lt", Num(1.2e6)),
                        RacingRound() + Inc("global.rounds", 1)) +
                  Do(Call("buffer_save", {Get("global.buf"), Str("done.txt")}))));
    bytecode::GameParts parts = OneRoomGameParts([](datafile::Writer& w) {
        WriteOneObjectWorld(w, "obj_race", {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}}, NamedRoom("rm_race"));
    });
    const std::string source = ".code create\n" + create + ".code step\n" + step;
    std::future<BytecodeRun> running =
        walkOnly ? RunWithoutConfinedLookUp(source, parts, options, scratch.Path() / "run.txt")
                 : std::async(std::launch::async, [&] { return RunBytecodeGame(source, parts, options); });
    const std::string gameFolder = WaitForMark(save / "ready.txt", running);
    std::atomic<long> swaps{0};
    const std::pair<fs::path, fs::path> pairs[] = {{save / "s", save / "s_link"},
                                                   {save / "d1" / "d2", save / "d1" / "d2_link"},
                                                   {fs::path(gameFolder) / "g", fs::path(gameFolder) / "g_link"}};
    std::thread swapper([&] {
        if (gameFolder.empty()) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (long turn = 0; !(turn % 64 == 0 && (fs::exists(save / "done.txt") || std::chrono::steady_clock::now() > deadline));
             ++turn) {
            for (const auto& [folder, link] : pairs)
                if (renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
        }
        for (const auto& [folder, link] : pairs)  // each folder back under its own name
            if (fs::is_symlink(folder)) renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
        std::ofstream(save / "stopped.txt") << "stopped";
    });
    if (!gameFolder.empty()) std::ofstream(save / "go.txt") << "go";
    const BytecodeRun run = running.get();
    swapper.join();
    ASSERT_FALSE(gameFolder.empty()) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output.substr(0, 4000);
    EXPECT_GT(swaps.load(), 0);
    const std::vector<std::string> rounds = LinesStartingWith(run.output, "rounds:");
    ASSERT_EQ(rounds.size(), 1u) << run.output.substr(0, 4000);
    EXPECT_GT(std::stol(rounds[0].substr(7)), 10) << "too few rounds to race";
    // Outside: every file byte for byte, no name added (no temporary either) or removed.
    EXPECT_EQ(TreeOf(outside), outsideBefore);
    // Nothing the game listed, found or read came from outside.
    for (const std::string& line : LinesStartingWith(run.output, "rp:")) {
        EXPECT_EQ(line.find("OUTSIDE"), std::string::npos) << line;
        EXPECT_EQ(line.find("out_only"), std::string::npos) << line;
        if (line.rfind("rp:ex ", 0) == 0) {
            EXPECT_EQ(line, "rp:ex 0 0 0");
        }
    }
    // Nor was anything outside copied or moved in.
    for (const auto& [name, bytes] : TreeOf(save)) {
        EXPECT_EQ(bytes.find("OUTSIDE"), std::string::npos) << name;
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

// Another process swaps folders for links to outside folders and back as fast as it can (an exchange
// of two names, in a loop), while the game uses names below them for a while: a save-area folder, a
// folder two levels down in the save area, and a folder of the game folder. The outside folders hold
// files of the same names (and one name only they hold): nothing there is created, changed, read,
// listed or removed, whatever the moment of the swap. Once with the kernel's confined look-up, once
// with the step-by-step walk.
TEST(FileLinksRun, FoldersSwappedForLinksInALoopLetNoUseOut) {
    for (const bool walkOnly : {false, true}) {
        SCOPED_TRACE(walkOnly ? "walk step by step" : "the kernel's confined look-up");
        RaceWithSwappedFolders(walkOnly);
    }
}

// Every use the sandbox refuses says so in one line, naming where the use would have gone: an
// outside name as it is, a save-area name by its place in the save area, a game-folder name by its
// place there. A use that finds its file says nothing.
TEST(FileLinksRun, EachRefusedUseSaysSoOnceNamingWhereItWouldHaveGone) {
    const ScratchFolder scratch("file_links_refusals");
    const fs::path outside = scratch.Path() / "outside";
    const fs::path save = scratch.Path() / "data" / "Test";
    fs::create_directories(outside);
    fs::create_directories(save);
    std::ofstream(outside / "x.txt") << "keep";
    fs::create_directory_symlink(outside, save / "out");
    const std::string far = (outside / "x.txt").string();
    struct Case {
        const char* label;
        Code use;
        std::string refused;  // the name in its one refusal line ("" none); a relative one is the game folder's
    };
    const Case cases[] = {
        {"exists", Call("file_exists", {Str(far)}), far},
        {"read", Call("file_text_open_read", {Str(far)}), far},
        {"write", Call("file_text_open_write", {Str(far)}), far},
        {"append", Call("file_text_open_append", {Str(far)}), far},
        {"exists_save_link", Call("file_exists", {Str("out/x.txt")}), (save / "out" / "x.txt").string()},
        {"save_through_save_link", Call("buffer_save", {Get("global.buf"), Str("out/x.txt")}), (save / "out" / "x.txt").string()},
        {"read_game_link", Call("file_text_open_read", {Str("gout/x.txt")}), "gout/x.txt"},
        {"copy_from_game_link", Call("file_copy", {Str("gout/x.txt"), Str("copied.txt")}), "gout/x.txt"},
        {"exists_found", Call("file_exists", {Str("here.txt")}), ""},
    };
    BytecodeRunOptions options = SealedHeadlessRun();
    options.timeoutSeconds = 60;
    options.dataHome = (scratch.Path() / "data").string();
    options.linksBesideGame = {{outside.string(), "gout"}};
    std::string code = ".code room_code\n" + Put("global.buf", Call("buffer_create", {Num(4), Num(1), Num(1)})) +
                       Do(Call("buffer_save", {Get("global.buf"), Str("here.txt")})) +
                       Do(Call("show_debug_message", {Add(Str("wd:"), Get("self.@working_directory"))}));
    for (const Case& c : cases) code += Do(Call("show_debug_message", {Str(std::string("rl:") + c.label)})) + Do(c.use);
    code += Do(Call("show_debug_message", {Str("rl:end")})) + Do(Call("game_end"));
    const BytecodeRun run = RunBytecodeGame(code, RoomCodeGameParts("rm_refusals"), options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> folder = LinesStartingWith(run.output, "wd:");
    ASSERT_EQ(folder.size(), 1u) << run.output;
    const std::string gameFolder = folder[0].substr(3);
    // The refusal lines after each use's label, up to the next label.
    std::vector<std::vector<std::string>> said;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("rl:", 0) == 0) said.emplace_back();
        else if (!said.empty() && line.rfind("Error! not allowing", 0) == 0) said.back().push_back(line);
    }
    ASSERT_EQ(said.size(), std::size(cases) + 1) << run.output;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::vector<std::string> expected;
        if (!c.refused.empty())
            expected.push_back("Error! not allowing file operation with filename '" +
                               (c.refused[0] == '/' ? c.refused : gameFolder + c.refused) + "'.");
        EXPECT_EQ(said[i], expected) << c.label;
    }
    EXPECT_EQ(Contents(outside / "x.txt"), "keep");
}

}  // namespace
