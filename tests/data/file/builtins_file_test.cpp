// The file family through the registry: text and binary handles over a game folder and a save
// area, the older one-file family, folders, file search, file names, JSON, CSV and the paths a
// script may not leave.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/ds/ds_grid.h"
#include "data/ds/ds_tables.h"
#include "data/file/builtins_file.h"
#include "data/file/file_area_fixture.h"
#include "support/builtin_call_fixture.h"

namespace {

// Calls file built-ins by their script names and checks results, error texts and the bytes left on
// disk. Each test gets a fresh game folder and save area from FileArea; Put prepares files there
// and Get reads them back without going through the built-ins. Text and Error wrap the base
// fixture's Call and free its results, so a test body handles plain strings. The ds tables are
// started as well, because JSON and CSV calls answer with ids of maps and grids. Teardown closes
// file handles before the folders are removed.
class BuiltinsFileTest : public BuiltinCallFixture, protected FileArea {
protected:
    void SetUp() override {
        BuiltinCallFixture::SetUp();
        Create();
        // json_decode and load_csv store their results in the ds tables, so these must be up
        // before a test calls them.
        Ds_Init();
        InitFileFunctions();
    }
    void TearDown() override {
        // A test may end with handles open, as the limits test does with its last one, so they are
        // closed while the folders still exist.
        File_CloseAll();
        Ds_Shutdown();
        Destroy();
        BuiltinCallFixture::TearDown();
    }
    // Copies the characters out before the value is freed. A result of another kind becomes "<not
    // text>", which keeps it apart from a genuine empty string.
    static std::string Text(const char* name, const std::vector<ValueDesc>& args = {}) {
        RValue r = Call(name, args);
        std::string s = r.Kind() == KIND_STRING ? Value_StringTextOrNull(&r) : "<not text>";
        Value_Free(&r);
        return s;
    }
    // Clears earlier messages first, so the text returned belongs to this call alone; "" means the
    // call reported nothing. The call's own result is dropped, so a test that needs both has to
    // call twice.
    static std::string Error(const char* name, const std::vector<ValueDesc>& args = {}) {
        ClearErrors();
        RValue r = Call(name, args);
        Value_Free(&r);
        return LastMessage();
    }
};

TEST_F(BuiltinsFileTest, TextHandlesReadLinesNumbersAndTheirEnds) {
    const double h = Number("file_text_open_from_string", {S("1.5\nx")});
    EXPECT_EQ(h, 1);
    EXPECT_EQ(Number("file_text_read_real", {N(h)}), 1.5);
    // Reading the number stopped right after "1.5", so the rest of that line is only its break.
    EXPECT_EQ(Text("file_text_readln", {N(h)}), "\n");
    EXPECT_EQ(Text("file_text_read_string", {N(h)}), "x");
    EXPECT_EQ(Number("file_text_eof", {N(h)}), 1);
    Call("file_text_close", {N(h)});

    // The literal is split after the signature because a hex escape takes every hex digit that
    // follows: "\xBFab" would be read as one oversized escape.
    Put(game + "lines.txt", "\xEF\xBB\xBF" "ab\r\ncd");
    const double f = Number("file_text_open_read", {S("lines.txt")});
    EXPECT_EQ(Text("file_text_read_string", {N(f)}), "ab");  // the signature is skipped
    EXPECT_EQ(Number("file_text_eoln", {N(f)}), 1);
    // file_text_readln hands back the break as it stands in the file, here both bytes, where the
    // string handle above gave a lone "\n".
    EXPECT_EQ(Text("file_text_readln", {N(f)}), "\r\n");
    EXPECT_EQ(Text("file_text_read_string", {N(f)}), "cd");
    EXPECT_EQ(Number("file_text_eof", {N(f)}), 1);
    EXPECT_EQ(Text("file_text_readln", {N(f)}), "");
    Call("file_text_close", {N(f)});
    EXPECT_EQ(Error("file_text_close", {N(f)}), "");  // closing twice says nothing
}

TEST_F(BuiltinsFileTest, WrittenTextReachesTheSaveAreaAndAppendKeepsBoth) {
    // The name keeps what it held until the close puts the new contents there whole.
    Put(save + "out/score.txt", "old");
    const double w = Number("file_text_open_write", {S("out/score.txt")});
    Call("file_text_write_string", {N(w), S("a\nb")});
    Call("file_text_write_real", {N(w), N(2.5)});
    Call("file_text_writeln", {N(w)});
    EXPECT_EQ(Get(save + "out/score.txt"), "old");
    Call("file_text_close", {N(w)});
    // Traced: "a\nb" is stored as "a\r\nb", the number 2.5 as "2.5 " with a space after it, and
    // writeln adds "\r\n".
    EXPECT_EQ(Get(save + "out/score.txt"), "a\r\nb2.5 \r\n");

    // A file shipped with the game: the save area gets a copy, appended to twice, and the
    // game's own file never changes.
    Put(game + "log.txt", "start\r\n");
    // The second pass must continue from the save area's copy. Starting again from the game's file
    // would leave "start\r\ntwo" instead of "start\r\nonetwo".
    for (const char* line : {"one", "two"}) {
        const double a = Number("file_text_open_append", {S("log.txt")});
        Call("file_text_write_string", {N(a), S(line)});
        Call("file_text_close", {N(a)});
    }
    EXPECT_EQ(Get(save + "log.txt"), "start\r\nonetwo");
    EXPECT_EQ(Get(game + "log.txt"), "start\r\n");
}

TEST_F(BuiltinsFileTest, HandleLimitsAndWrongUseReportTheirTexts) {
    // Handles count up from 1 and 31 can be open together. The assert stops at the first wrong
    // number, since the checks after the loop rely on a full table.
    for (int i = 1; i <= 31; ++i) ASSERT_EQ(Number("file_text_open_from_string", {S("x")}), i);
    EXPECT_EQ(Error("file_text_open_from_string", {S("x")}), "Cannot open another file (maximum exceeded).");
    // Error discarded the result of the failing call, so it is repeated to see the -1.
    EXPECT_EQ(Number("file_text_open_from_string", {S("x")}), -1);
    File_CloseAll();

    struct Case {
        const char* name;
        std::vector<ValueDesc> args;
        const char* error;
    };
    // A handle opened from a string can be read but not written, which is what the first row
    // needs. The other rows use numbers with no open file behind them, or the older family with
    // nothing open.
    const double r = Number("file_text_open_from_string", {S("x")});
    const std::vector<Case> cases = {
        {"file_text_write_string", {N(r), S("y")}, "File not opened for writing."},
        {"file_text_readln", {N(9)}, "File is not opened for reading."},
        {"file_text_close", {N(40)}, "Trying to close text file that has not been opened."},
        {"file_bin_close", {N(3)}, "Trying to close unopened file."},
        {"file_bin_rewrite", {N(3)}, "Trying to rewrite unopened file."},
        {"file_bin_size", {N(0)}, "File is not opened."},
        {"file_read_string", {}, "File not opened for reading."},
        {"file_write_real", {N(1)}, "File not opened for writing."},
    };
    // The expected text is searched for inside the message, so wording around it does not matter.
    for (const Case& c : cases) EXPECT_NE(Error(c.name, c.args).find(c.error), std::string::npos) << c.name;
    EXPECT_EQ(Number("file_text_open_read", {S("none.txt")}), -1);
    EXPECT_NE(Console().find("ERROR!!! :: Failed to open file: none.txt"), std::string::npos);
}

TEST_F(BuiltinsFileTest, BinaryFilesByMode) {
    // Mode 1 opens for writing and mode 0, further down, for reading.
    const double w = Number("file_bin_open", {S("data.bin"), N(1)});
    // Only the low byte is kept: 0x1FF is 511 and lands in the file as 0xFF.
    for (int b : {1, 2, 0x1FF}) Call("file_bin_write_byte", {N(w), N(b)});
    EXPECT_EQ(Number("file_bin_size", {N(w)}), 3);
    EXPECT_EQ(Number("file_bin_position", {N(w)}), 3);
    EXPECT_EQ(Error("file_bin_read_byte", {N(w)}), "Error reading byte.");
    Call("file_bin_close", {N(w)});
    EXPECT_EQ(Get(save + "data.bin"), std::string("\x01\x02\xFF", 3));

    const double r = Number("file_bin_open", {S("data.bin"), N(0)});
    Call("file_bin_write_byte", {N(r), N(9)});  // ignored on a read handle, without a message
    // Positions count from zero, so 1 is the second byte, whose value is 2.
    Call("file_bin_seek", {N(r), N(1)});
    EXPECT_EQ(Number("file_bin_read_byte", {N(r)}), 2);
    EXPECT_EQ(Number("file_bin_read_byte", {N(r)}), 255);
    EXPECT_EQ(Number("file_bin_read_byte", {N(r)}), 0);  // past the end
    // Rewrite empties the file and lets this read handle write from then on. The write of 7
    // therefore takes effect, unlike the 9 before it, and 7 is the only byte left.
    Call("file_bin_rewrite", {N(r)});
    Call("file_bin_write_byte", {N(r), N(7)});
    Call("file_bin_close", {N(r)});
    EXPECT_EQ(Get(save + "data.bin"), "\x07");
}

TEST_F(BuiltinsFileTest, TheOlderFamilyWritesAndReadsOneFileInTheSaveArea) {
    Call("file_open_write", {S("old.txt")});
    Call("file_write_string", {S("name")});
    Call("file_write_real", {N(1.5)});
    Call("file_writeln", {});
    Call("file_write_string", {S("next")});
    Call("file_close", {});
    // In this family 1.5 becomes four spaces and "1.5000", and writeln puts a bare "\n" where the
    // handle family puts "\r\n".
    EXPECT_EQ(Get(save + "old.txt"), "name    1.5000\nnext");
    Call("file_open_read", {S("old.txt")});
    EXPECT_EQ(Text("file_read_string", {}), "name    1.5000");
    // The second line comes at once: the string read before it left no line break to be returned,
    // as the handle family would.
    EXPECT_EQ(Text("file_readln", {}), "next");
    EXPECT_EQ(Number("file_eof", {}), 1);
    Call("file_close", {});
}

TEST_F(BuiltinsFileTest, PathsOutsideTheGameAndSaveAreaAreRefused) {
    // The root is the parent of both the game folder and the save area, so "../secret.txt" leads
    // to this file from either of them.
    Put(root + "/secret.txt", "keep");
    std::filesystem::create_directory_symlink(root, save + "link");
    const std::string outside = root + "/secret.txt";
    // Each built-in refuses with its own failure value: -1 from the opens and file_copy, 0 from
    // file_delete and file_rename.
    EXPECT_EQ(Number("file_text_open_read", {S("../secret.txt")}), -1);
    EXPECT_EQ(Number("file_text_open_write", {S(outside.c_str())}), -1);
    EXPECT_EQ(Number("file_bin_open", {S("link/secret.txt"), N(1)}), -1);
    EXPECT_EQ(Number("file_delete", {S("../secret.txt")}), 0);
    EXPECT_EQ(Number("file_copy", {S("../secret.txt"), S("copy.txt")}), -1);
    EXPECT_EQ(Number("file_rename", {S("link/secret.txt"), S("moved.txt")}), 0);
    Call("directory_destroy", {S("..")});
    // No handle is looked at here, so the refusal shows only in the unchanged contents of the
    // outside file at the end.
    Call("file_open_write", {S("../secret.txt")});
    Call("file_write_string", {S("lost")});
    Call("file_close", {});
    EXPECT_EQ(Get(outside), "keep");
    EXPECT_TRUE(std::filesystem::exists(save));
}

TEST_F(BuiltinsFileTest, FilesAndFoldersChangeOnlyInTheSaveArea) {
    Put(game + "shipped.txt", "g");
    EXPECT_EQ(Number("file_exists", {S("shipped.txt")}), 1);
    // file_exists finds the shipped file, but deleting works on the save area alone, so the answer
    // is 0 and the game's file stays.
    EXPECT_EQ(Number("file_delete", {S("shipped.txt")}), 0);
    EXPECT_EQ(Get(game + "shipped.txt"), "g");
    // Here 0 means success, while rename and delete below answer 1 for it. The missing folder
    // "sub" is made on the way.
    EXPECT_EQ(Number("file_copy", {S("shipped.txt"), S("sub/copy.txt")}), 0);
    EXPECT_EQ(Get(save + "sub/copy.txt"), "g");
    EXPECT_EQ(Number("file_rename", {S("sub/copy.txt"), S("sub/renamed.txt")}), 1);
    EXPECT_EQ(Number("file_delete", {S("sub/renamed.txt")}), 1);

    EXPECT_EQ(Number("directory_create", {S("a/b/c")}), 1);
    EXPECT_TRUE(std::filesystem::is_directory(save + "a/b/c"));
    EXPECT_EQ(Number("directory_exists", {S("a/b")}), 1);
    Put(save + "a/b/c/f.txt", "x");
    // A read-only file inside must not keep directory_destroy from removing the whole tree.
    chmod((save + "a/b/c/f.txt").c_str(), 0444);
    Call("directory_destroy", {S("a")});
    EXPECT_FALSE(std::filesystem::exists(save + "a"));
}

// A script's own folder changes are seen at the next look-up: a link to outside replaced by a real
// folder, a save area made mid-run.
TEST_F(BuiltinsFileTest, FolderChangesOfTheScriptAreSeenByTheNextLookUp) {
    std::filesystem::create_directories(root + "/outside");
    std::filesystem::create_directories(save + "sub");
    std::filesystem::create_directory_symlink(root + "/outside", save + "sub/l");
    std::string path;
    LoadSave_ResolveSaveName(&path, "sub/l/x.txt");
    EXPECT_EQ(path, "");  // through the link: outside
    Call("directory_destroy", {S("sub")});
    EXPECT_TRUE(std::filesystem::exists(root + "/outside"));  // the link went, not its target
    EXPECT_EQ(Number("directory_create", {S("sub/l")}), 1);
    // The same name was refused a moment ago. A look-up that remembered the old answer would still
    // give an empty path here.
    LoadSave_ResolveSaveName(&path, "sub/l/x.txt");
    EXPECT_EQ(path, save + "sub/l/x.txt");

    // A save area that does not exist yet when first looked at.
    std::filesystem::remove_all(save);
    LoadSave_ResolveSaveName(&path, "late.txt");
    EXPECT_EQ(path, save + "late.txt");
    // This also has to bring back the save area itself, which was removed above.
    EXPECT_EQ(Number("directory_create", {S("d")}), 1);
    const double h = Number("file_text_open_write", {S("d/late.txt")});
    ASSERT_GE(h, 0);
    Call("file_text_write_string", {N(h), S("here")});
    Call("file_text_close", {N(h)});
    EXPECT_EQ(Get(save + "d/late.txt"), "here");
}

TEST_F(BuiltinsFileTest, FileSearchListsBothPlacesOnceWithAttributeFilters) {
    Put(save + "levels/one.lvl", "1");
    Put(game + "levels/one.lvl", "1");
    Put(game + "levels/two.lvl", "2");
    Put(game + "levels/notes.txt", "n");
    // A folder whose name fits the mask, so that only the attribute filter decides whether it is
    // listed.
    std::filesystem::create_directories(game + "levels/extra.lvl");
    // Collects names until a search call gives "", which marks the end, then closes the search.
    // Sorting keeps the checks independent of the order in which names are found.
    auto list = [&](int filter) {
        std::vector<std::string> names;
        for (std::string n = Text("file_find_first", {S("levels/*.lvl"), N(filter)}); !n.empty(); n = Text("file_find_next"))
            names.push_back(n);
        Call("file_find_close", {});
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(list(0), (std::vector<std::string>{"one.lvl", "two.lvl"}));
    EXPECT_EQ(list(FILE_ATTR_DIRECTORY), (std::vector<std::string>{"extra.lvl", "one.lvl", "two.lvl"}));
    EXPECT_EQ(Text("file_find_next"), "");
    EXPECT_EQ(Number("file_attributes", {S("levels/extra.lvl"), N(0)}), FILE_ATTR_DIRECTORY);
    EXPECT_EQ(Number("file_attributes", {S("missing"), N(0)}), 0);
}

TEST_F(BuiltinsFileTest, FileNameParts) {
    struct Case {
        const char* builtin;
        std::vector<ValueDesc> args;
        const char* expect;
    };
    // The extension starts at the last dot of the whole text, even one in a folder name:
    // "C:\\a.b\\readme" yields ".b\\readme", and changing its extension cuts there, giving
    // "C:\\a.txt". A new extension gets a dot if it lacks one, and an empty one adds nothing. Both
    // slashes separate names, but filename_path always appends a backslash.
    const std::vector<Case> cases = {
        {"filename_change_ext", {S("a.b.txt"), S(".png")}, "a.b.png"},
        {"filename_change_ext", {S("readme"), S("png")}, "readme.png"},
        {"filename_change_ext", {S("readme"), S(".png")}, "readme.png"},
        {"filename_change_ext", {S("readme"), S("")}, "readme"},
        {"filename_change_ext", {S("C:\\a.b\\readme"), S(".txt")}, "C:\\a.txt"},
        {"filename_ext", {S("archive.tar.gz")}, ".gz"},
        {"filename_ext", {S("C:\\a.b\\readme")}, ".b\\readme"},
        {"filename_ext", {S("noext")}, ""},
        {"filename_name", {S("C:\\x\\y.txt")}, "y.txt"},
        {"filename_name", {S("dir/z")}, "z"},
        {"filename_drive", {S("C:\\x")}, "C:"},
        {"filename_drive", {S("/x")}, ""},
        {"filename_dir", {S("a/b/c.txt")}, "a/b"},
        {"filename_path", {S("a/b/c.txt")}, "a/b\\"},
        {"filename_dir", {S("nowhere.txt")}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.builtin, c.args), c.expect) << c.builtin;
    Put(save + "here.txt", "");
    // A bare name that exists in the save area gives that folder without its final slash, whereas
    // "nowhere.txt" above, which exists nowhere, gives "".
    EXPECT_EQ(Text("filename_dir", {S("here.txt")}), save.substr(0, save.size() - 1));
}

TEST_F(BuiltinsFileTest, JsonDecodeWrapsWhatIsNoObjectAndEncodePrintsTheFixedForm) {
    struct Case {
        ValueDesc input;
        const char* encoded;
    };
    // Anything but an object is stored under "default", broken JSON as its plain text. Numbers
    // print with six decimals and true turns into 1.000000, but the bare number 3 is made text
    // first and comes out as "3.00".
    const std::vector<Case> cases = {
        {S("{ \"x\" : 2.5 }"), "{ \"x\": 2.500000 }"},
        {S("[1,2]"), "{ \"default\": [ 1.000000, 2.000000 ] }"},
        {S("hello"), "{ \"default\": \"hello\" }"},
        {N(3), "{ \"default\": \"3.00\" }"},
        {S("{\"big\": 3000000000}"), "{ \"big\": 3000000000.000000 }"},
        {S("{\"e\": 1E2}"), "{ \"e\": 100.000000 }"},
        {S("{\"s\": \"x/y\"}"), "{ \"s\": \"x\\/y\" }"},
        {S("{\"t\": true}"), "{ \"t\": 1.000000 }"},
        {S("{ broken"), "{ \"default\": \"{ broken\" }"},
    };
    for (const Case& c : cases) {
        const double map = Number("json_decode", {c.input});
        ASSERT_GE(map, 0) << c.encoded;
        EXPECT_EQ(Text("json_encode", {N(map)}), c.encoded);
    }
    EXPECT_EQ(Text("json_encode", {N(-1)}), "");
}

TEST_F(BuiltinsFileTest, LoadCsvFillsAGridFromTheSaveAreaFirst) {
    // The two files differ in their number of columns, so a width of 3 proves that the save area's
    // file was read and not the game's.
    Put(game + "t.csv", "a,b\n1,2\n");
    Put(save + "t.csv", "x,y,z\n");
    const double grid = Number("load_csv", {S("t.csv")});
    ASSERT_GE(grid, 0);
    int32_t count = 0;
    CDS_Grid** grids = DS_GetGridTable(&count);
    ASSERT_LT(grid, count);
    EXPECT_EQ(grids[static_cast<int>(grid)]->GetWidth(), 3);
    EXPECT_EQ(Error("load_csv", {N(1)}), "load_csv - parameter should be a filename");
    EXPECT_EQ(Number("load_csv", {S("none.csv")}), -1);
}

TEST_F(BuiltinsFileTest, ProgramsStartWithAnArgumentVectorNeverAShell) {
    const std::string marker = save + "ran";
    // The quoted part has to reach sh as a single argument. Split at its space, "touch" would run
    // without the marker's name and no file would appear.
    const std::string args = "-c \"touch " + marker + "\"";
    EXPECT_EQ(Number("execute_program", {S("sh"), S(args.c_str()), N(1)}), 0);
    // Checked right after the call, so the program must have finished by the time execute_program
    // returned.
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_EQ(Number("execute_program", {S("no-such-program-here"), S(""), N(1)}), -1);
    EXPECT_NE(Console().find("Cannot execute no-such-program-here"), std::string::npos);
    setenv("RUNNER_FILE_TEST", "v\xC3\xA9", 1);
    EXPECT_EQ(Text("environment_get_variable", {S("RUNNER_FILE_TEST")}), "v\xC3\xA9");
    EXPECT_EQ(Text("environment_get_variable", {S("RUNNER_FILE_TEST_UNSET")}), "");
    EXPECT_EQ(Number("parameter_count", {}), 0);
    EXPECT_EQ(Text("parameter_string", {N(0)}), "");
}

}  // namespace
