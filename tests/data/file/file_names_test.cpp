// The resolvers between the game folder and the save area: relative names read from the game and
// write to the save area, nothing escapes either unless the game allows it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "data/file/file_area_fixture.h"
#include "data/file/file_names.h"
#include "data/file/platform_files.h"
#include "runtime/memory/memory_manager.h"

namespace {

class FileNamesTest : public FileAreaFixture {
protected:
    std::string Read(const std::string& name) {
        std::string out;
        LoadSave_ResolveReadName(&out, name.c_str());
        return out;
    }
    std::string Write(const std::string& name) {
        std::string out;
        LoadSave_ResolveSaveName(&out, name.c_str());
        return out;
    }
    std::string Refusal(const std::string& absolute) {
        return "Error! not allowing file operation with filename '" + absolute + "'.\n";
    }
};

TEST_F(FileNamesTest, ReadAndWriteResolveBetweenGameFolderAndSaveArea) {
    struct Case {
        std::string name;
        std::string read;   // "" refused
        std::string write;  // "" refused
    };
    const std::string other = root + "/other/x.txt";
    const Case cases[] = {
        {"a.txt", game + "a.txt", save + "a.txt"},
        {"sub/b.txt", game + "sub/b.txt", save + "sub/b.txt"},
        {"sub\\c.txt", game + "sub/c.txt", save + "sub/c.txt"},  // a backslash is a separator
        {"sub/../d.txt", game + "d.txt", save + "d.txt"},       // dots that stay inside are fine
        {game + "e.txt", game + "e.txt", save + "e.txt"},
        {save + "x.txt", "", save + "x.txt"},                    // already in the save area
        {other, "", ""},
        {"../other/x.txt", "", ""},                              // climbing out of the folder
        {"/etc/passwd", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(c.name), c.read) << c.name;
        EXPECT_EQ(Write(c.name), c.write) << c.name;
    }
    EXPECT_NE(Console().find(Refusal(other)), std::string::npos) << Console();
    std::string out = "x";
    EXPECT_EQ(LoadSave_ResolveReadName(&out, nullptr), -1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(LoadSave_ResolveSaveName(&out, nullptr), -1);
}

// A game started from a folder above its save area (the home folder, with the save area under
// it): a name in the save area stays where it is, and a resolved name resolves to itself again.
TEST_F(FileNamesTest, TheSaveAreaBelowTheCurrentFolderKeepsItsNames) {
    Files_SetWorkingDirectory(root);
    struct Case {
        std::string name, write;
    };
    const Case cases[] = {
        {save + "x.txt", save + "x.txt"},
        {save + "group/y.bin", save + "group/y.bin"},
        {"a.txt", save + "a.txt"},  // a relative name still goes to the save area
        {game + "e.txt", save + "game/e.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Write(c.name), c.write) << c.name;
        EXPECT_EQ(Write(Write(c.name)), c.write) << c.name;
    }
}

TEST_F(FileNamesTest, AFolderNamedLikeThePrefixIsNotInside) {
    // "<root>/gamex/..." begins with the bytes of "<root>/game" but is another folder.
    const std::string sibling = root + "/gamex/a.txt";
    EXPECT_EQ(Read(sibling), "");
    EXPECT_EQ(Write(sibling), "");
}

TEST_F(FileNamesTest, SandboxSwitchAndWhitelistsLetOutsidePathsThrough) {
    const std::string other = root + "/other/x.txt";
    const std::string picked = root + "/picked/p.txt";
    FileWhitelist_Add(FILE_WHITELIST_READ, picked.c_str());
    FileWhitelist_Add(FILE_WHITELIST_WRITE, (root + "/granted/").c_str());
    EXPECT_EQ(Read(picked), picked);
    EXPECT_EQ(Write(picked), "");                                   // picked for reading only
    EXPECT_EQ(Write(root + "/granted/g.txt"), root + "/granted/g.txt");
    EXPECT_EQ(Read(root + "/picked/q.txt"), "");                    // a file entry matches exactly
    EXPECT_EQ(Read(other), "");
    LoadSave_SetSandboxOff(true);
    EXPECT_EQ(Read(other), other);
    EXPECT_EQ(Write(other), other);
}

TEST_F(FileNamesTest, ParentFolderAndWorkingFolderRedirects) {
    const std::string parent = root + "/parent/";
    LoadSave_SetParentFolder(parent.c_str());
    EXPECT_EQ(Write(parent + "s.dat"), parent + "s.dat");
    // The launching game's folder is no way out either: its links are held to it.
    std::filesystem::create_directories(root + "/outside");
    std::filesystem::create_directories(parent);
    std::filesystem::create_symlink(root + "/outside/made.txt", parent + "gone.txt");
    std::filesystem::create_directory_symlink(root + "/outside", parent + "out");
    EXPECT_EQ(Write(parent + "gone.txt"), "");
    EXPECT_EQ(Write(parent + "out/x.txt"), "");
    // With the process elsewhere, names under the working folder still map to game and save area.
    std::filesystem::create_directories(root + "/elsewhere");
    Files_SetWorkingDirectory(root + "/elsewhere");
    EXPECT_EQ(Read(game + "w.txt"), game + "w.txt");
    EXPECT_EQ(Write(game + "w.txt"), save + "w.txt");
    EXPECT_EQ(Read("rel.txt"), game + "rel.txt");  // under the current folder: into the game folder
}

// The current folder is asked of the system once; a change through Files_SetWorkingDirectory is
// seen by the next relative name.
TEST_F(FileNamesTest, RelativeNamesFollowTheCurrentFolderWhenItChanges) {
    EXPECT_EQ(LoadSave_AbsoluteName("a.txt"), game + "a.txt");
    EXPECT_EQ(GetWorkingDirectory() + "/", game);
    std::filesystem::create_directories(root + "/next");
    ASSERT_TRUE(Files_SetWorkingDirectory(root + "/next"));
    EXPECT_EQ(GetWorkingDirectory(), root + "/next");
    EXPECT_EQ(LoadSave_AbsoluteName("a.txt"), root + "/next/a.txt");
    EXPECT_EQ(Write("a.txt"), save + "a.txt");
    EXPECT_FALSE(Files_SetWorkingDirectory(root + "/missing"));
    EXPECT_EQ(GetWorkingDirectory(), root + "/next");
}

// The start-up's move of flattened names runs on the first look-up it could change, and only then.
TEST_F(FileNamesTest, TheDeferredMoveRunsOnTheFirstLookUpItCouldChange) {
    static std::vector<std::string> moves;
    moves.clear();
    const FlattenedMoveFn record = [](const std::string& folder) { moves.push_back(folder); };
    Put(game + "sub@there.txt", "t");
    struct Case {
        std::function<void()> lookUp;
        bool moves;
    };
    const Case cases[] = {
        {[&] { Read("top.txt"); }, false},                    // directly in the folder
        {[&] { Read("sub/missing.txt"); }, false},            // no flattened name for it
        {[&] { Read("odd@sub/there.txt"); }, false},          // no moved name holds an '@'
        {[&] { Write("sub/new.txt"); }, false},               // the save area lies elsewhere
        {[&] { Read("sub/there.txt"); }, true},
        {[&] { LoadSave_PathOpensForReading((game + "sub/there.txt").c_str()); }, true},
        {[&] { LoadSave_OpenFile("sub/made.txt", "wb"); }, true},  // may need a folder it makes
        {[&] { LoadSave_MoveFlattenedFilesFor(game + "sub/", true); }, true},
        {[&] { Files_SetWorkingDirectory(root); }, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        moves.clear();
        LoadSave_DeferFlattenedMove(game, record);
        c.lookUp();
        c.lookUp();
        EXPECT_EQ(moves, c.moves ? std::vector<std::string>{game} : std::vector<std::string>{}) << "case " << index;
        ++index;
    }
    LoadSave_DeferFlattenedMove("", nullptr);
}

TEST_F(FileNamesTest, SymbolicLinksLeadingOutAreRefused) {
    std::filesystem::create_directories(root + "/outside");
    Put(root + "/outside/secret.txt", "s");
    std::filesystem::create_directory_symlink(root + "/outside", game + "out");
    std::filesystem::create_directory_symlink(root + "/outside", save + "out");
    std::filesystem::create_directories(game + "real");
    std::filesystem::create_directory_symlink(game + "real", game + "in");
    EXPECT_EQ(Read("out/secret.txt"), "");
    EXPECT_EQ(Write("out/secret.txt"), "");
    EXPECT_EQ(Read("in/f.txt"), game + "in/f.txt");  // a link that stays inside is fine
    EXPECT_FALSE(LoadSave_BundleFileExists("out/secret.txt"));
}

// Where a link leads is judged by its end, also when nothing is there yet (opened for writing, it
// would be made there) and when the way passes further links.
TEST_F(FileNamesTest, LinksAreJudgedByWhereTheyEndExistingOrNot) {
    namespace fs = std::filesystem;
    fs::create_directories(root + "/outside");
    struct Case {
        std::string name;   // made in the save area
        std::string leads;  // the link's text
        bool allowed;
    };
    const Case cases[] = {
        {"dangling.txt", root + "/outside/made.txt", false},
        {"relative.txt", "../outside/made.txt", false},
        {"chain.txt", "dangling.txt", false},                  // through another link that leads out
        {"viafolder.txt", "nowhere/f.txt", false},             // a folder link that leads out, on the way
        {"loop.txt", "loop.txt", false},
        {"inside.txt", "kept/new.txt", true},                  // stays in the save area: made there
        // Out through "..", and back in by the save area's own name: the way leaves the area.
        {"roundtrip.txt", "../" + std::filesystem::path(save).parent_path().filename().string() + "/kept/new.txt", false},
    };
    fs::create_symlink(root + "/outside/gone", save + "nowhere");
    for (const Case& c : cases) fs::create_symlink(c.leads, save + c.name);
    for (const Case& c : cases) EXPECT_EQ(Write(c.name), c.allowed ? save + c.name : "") << c.name;
    EXPECT_FALSE(LoadSave_WriteSaveFile("dangling.txt", "x", 1));
    EXPECT_TRUE(fs::is_empty(root + "/outside"));
    fs::create_symlink(root + "/outside/made.txt", game + "gone.txt");
    EXPECT_EQ(Read("gone.txt"), "");  // nor read through
}

// A whole-file write makes its temporary afresh: whatever lies at the name (a link to outside
// here, at every name this process's next temporaries could take) is replaced, not written through.
TEST_F(FileNamesTest, TheTemporaryOfAWholeFileWriteIsNeverOpenedThroughALink) {
    Put(root + "/outside.txt", "keep");
    std::vector<std::string> planted;
    for (int serial = 1; serial <= 2000; ++serial) {
        planted.push_back(save + "t.txt.tmp" + std::to_string(getpid()) + "-" + std::to_string(serial));
        std::filesystem::create_symlink(root + "/outside.txt", planted.back());
    }
    EXPECT_TRUE(LoadSave_WriteSaveFile("t.txt", "new", 3));
    EXPECT_EQ(Get(save + "t.txt"), "new");
    EXPECT_EQ(Get(root + "/outside.txt"), "keep");
    for (const std::string& link : planted) EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link))) << link;
}

TEST_F(FileNamesTest, WholeFileHelpersAndSaveFilesCreateFoldersOnlyInTheSaveArea) {
    Put(game + "a.txt", "bundle");
    int64_t size = 0;
    uint8_t* bytes = LoadSave_LoadBundleFile("a.txt", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes)), "bundle");  // one zero byte after the data
    EXPECT_EQ(size, 6);
    MM_FREE(bytes);
    EXPECT_TRUE(LoadSave_BundleFileExists("a.txt"));
    EXPECT_FALSE(LoadSave_SaveFileExists("a.txt"));
    EXPECT_EQ(LoadSave_LoadSaveFile("a.txt", &size), nullptr);

    EXPECT_TRUE(LoadSave_WriteSaveFile("sub/deep/b.txt", "xyz", 3));
    EXPECT_EQ(Get(save + "sub/deep/b.txt"), "xyz");
    EXPECT_TRUE(LoadSave_SaveFileExists("sub/deep/b.txt"));
    EXPECT_TRUE(LoadSave_DeleteSaveFile("sub/deep/b.txt"));
    EXPECT_FALSE(LoadSave_SaveFileExists("sub/deep/b.txt"));
    EXPECT_FALSE(LoadSave_WriteSaveFile("../escape.txt", "x", 1));

    // A granted outside folder gets no new folders made for it.
    FileWhitelist_Add(FILE_WHITELIST_WRITE, (root + "/granted/").c_str());
    EXPECT_FALSE(LoadSave_WriteSaveFile((root + "/granted/new/c.txt").c_str(), "c", 1));
    EXPECT_FALSE(std::filesystem::exists(root + "/granted"));
    EXPECT_FALSE(LoadSave_PathOpensForReading(game.c_str()));  // a folder is no file
    EXPECT_EQ(LoadSave_ReadWholeFile((game + "none").c_str(), &size), nullptr);
}

TEST(FileNamesSaveArea, SaveAreaIsOneSafeComponentUnderTheDataHome) {
    struct Case {
        const char* name;
        const char* component;
    };
    const Case cases[] = {{"My Game", "My Game"}, {"a/b", "a_b"}, {"..", "game"}, {"", "game"},
                          {nullptr, "game"}, {"x\\..\\y", "x_.._y"}, {"t\tab", "t_ab"}};
    for (const Case& c : cases) EXPECT_EQ(LoadSave_SanitiseName(c.name), c.component) << (c.name ? c.name : "null");

    const char* xdg = std::getenv("XDG_DATA_HOME");
    const std::string saved = xdg ? xdg : "";
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(LoadSave_SaveAreaFor("Game"), "/data/home/Game/");
    unsetenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    EXPECT_EQ(LoadSave_SaveAreaFor("../Game"), std::string(home ? home : "/tmp") + "/.local/share/.._Game/");
    if (xdg) setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

}  // namespace
