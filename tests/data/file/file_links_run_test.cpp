// Symbolic links that lead out of the save area or the game's folder, in a whole run of
// runner-bytecode: whatever lies on the disk, no file built-in of a script reads through such a
// link or creates, changes or adds anything where it leads. A link that leads nowhere yet is no
// way out either: opened for writing it would make its target.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"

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
            const std::string absolute = (fs::current_path() / c.label).string() + (c.kind == kToFolder ? "/new.txt" : "");
            EXPECT_NE(run.output.find("Error! not allowing file operation with filename '" + absolute + "'."),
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

}  // namespace
