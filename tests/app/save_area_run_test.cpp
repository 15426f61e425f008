// Whole runs of runner-bytecode whose save area cannot be made: the start says once which area and
// why, in the system's words, and every name refused for it names the area and the reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

namespace fs = std::filesystem;
using namespace gamedata::zasm;

// Gives a folder its permissions back as the case ends, so that the scratch folder can go.
class PermissionsBack {
public:
    PermissionsBack(fs::path folder, fs::perms now) : folder_(std::move(folder)) {
        fs::permissions(folder_, now);
    }
    ~PermissionsBack() {
        std::error_code ec;
        fs::permissions(folder_, fs::perms::owner_all, ec);
    }
    PermissionsBack(const PermissionsBack&) = delete;
    PermissionsBack& operator=(const PermissionsBack&) = delete;

private:
    fs::path folder_;
};

TEST(SaveAreaRun, ASaveAreaThatCannotBeMadeIsNamedAtStartAndInEachRefusal) {
    enum Where { kBelowAFile, kHomeNotEntered, kBelowAReadOnlyFolder, kMakeable };
    struct Case {
        const char* name;
        Where where;
        const char* reason;  // "": the area can be made
    };
    const Case cases[] = {
        {"XDG_DATA_HOME below a regular file", kBelowAFile, "Not a directory"},
        {"HOME that cannot be entered", kHomeNotEntered, "Permission denied"},
        {"XDG_DATA_HOME below a folder that cannot be written", kBelowAReadOnlyFolder, "Permission denied"},
        {"a save area still to be made", kMakeable, ""},
    };
    const bool root = geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool permissions = c.where == kHomeNotEntered || c.where == kBelowAReadOnlyFolder;
        if (permissions && root) {
            std::printf("%s: skipped, permission bits do not hold for root\n", c.name);
            continue;
        }
        const ScratchFolder scratch("save_area_home");
        const fs::path top = scratch.Path() / "top";
        fs::path area;
        BytecodeRunOptions options = SealedHeadlessRun();
        options.timeoutSeconds = 60;
        options.dataHome = (top / "data").string();
        if (c.where == kBelowAFile) {
            std::ofstream(top) << "a file, not a folder";
        } else {
            fs::create_directories(top);
        }
        if (c.where == kHomeNotEntered) {
            // An XDG_DATA_HOME that is not an absolute path is not used: the area goes below HOME.
            options.env = {{"HOME", top.string()}, {"XDG_DATA_HOME", ""}};
            area = top / ".local/share/Test/";
        } else {
            area = top / "data/Test/";
        }
        std::optional<PermissionsBack> locked;
        if (c.where == kHomeNotEntered) locked.emplace(top, fs::perms::none);
        if (c.where == kBelowAReadOnlyFolder) locked.emplace(top, fs::perms::owner_read | fs::perms::owner_exec);
        const Code create = Put("self.buf", Call("buffer_create", {Num(4), Num(1), Num(1)})) +
                            Do(Call("buffer_save", {Get("self.buf"), Str("save.bin")})) + Do(Call("game_end", {Num(0)}));
        bytecode::GameParts parts = OneRoomGameParts([](datafile::Writer& w) {
            WriteOneObjectWorld(w, "obj_save", {{EVENT_CREATE, 0, 0}}, NamedRoom("rm_save"));
        });
        const BytecodeRun run = RunBytecodeGame(".code create\n" + create, parts, options);
        locked.reset();
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const std::vector<std::string> refusals = LinesStartingWith(run.output, "Error! not allowing file operation");
        const std::vector<std::string> starts = LinesStartingWith(run.output, "The save area ");
        if (!*c.reason) {
            EXPECT_TRUE(refusals.empty() && starts.empty()) << run.output;
            EXPECT_TRUE(fs::exists(area / "save.bin")) << run.output;
            continue;
        }
        const std::string named = "the save area '" + area.string() + "' cannot be made: " + c.reason;
        EXPECT_EQ(starts, std::vector<std::string>{"The save area '" + area.string() + "' cannot be made: " + c.reason + "."})
            << run.output;
        // Said once, before anything is refused: the start's own looks for the area's copies (the
        // high-score table, the controller mappings, the achievement cache) add no line, and the
        // game's save is refused naming the area and the reason.
        EXPECT_LT(run.output.find("The save area "), run.output.find("Error! not allowing")) << run.output;
        ASSERT_EQ(refusals.size(), 1u) << run.output;
        EXPECT_NE(refusals[0].find("/save.bin' (" + named + ")."), std::string::npos) << refusals[0];
        EXPECT_EQ(run.output.find("No such file or directory"), std::string::npos) << run.output;
    }
}

}  // namespace
