// ds_map_secure_test.cpp - secure map files and buffers: round trips with nested containers, the
// header bound to the machine identity and the body, edited files refused, the "{ }" of a
// missing map, and the buffer cursor.
#include "data/ds/ds_fixture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>

#include "data/text/base64.h"
#include "data/buffer/buffer.h"
#include "data/ds/ds_list.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_map_secure.h"
#include "data/file/file_names.h"

namespace {

// Saves and loads maps through the script builtins, against a temporary game folder, save area and
// machine identity file that SetUp creates and registers. A saved text is an 80-character header
// followed by the base64 of the map's JSON, and the tests read, alter or forge those bytes
// directly on disk. MakeMap supplies the content and ExpectSameContent checks a loaded copy and
// then destroys it. The folders, identity path and buffer lookup are module-wide settings, so
// TearDown has to undo them after each test.
class DsMapSecure : public DsFixture {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        DsFixture::SetUp();
        // The process id keeps test processes running at the same time out of each other's files.
        dir = std::filesystem::temp_directory_path() / ("ds_secure_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "game");
        LoadSave_Init();
        LoadSave_SetGameFolder((dir / "game").c_str());
        LoadSave_SetSaveArea((dir / "save").c_str());
        // Comes after the directories are created, since the identity file is written into dir.
        WriteId("0123456789abcdef0123456789abcdef\n");
    }
    void TearDown() override {
        LoadSave_Shutdown();
        std::filesystem::remove_all(dir);
        // Both settings outlive the test: the identity path names a file that was just removed,
        // and the lookup can return a buffer from the stack of a finished test.
        DsMapSecure_SetMachineIdPath(nullptr);
        DsMapSecure_SetBufferLookup(nullptr);
        DsFixture::TearDown();
    }
    void WriteId(const char* id) {
        // The temporary stream closes at the end of the statement, so the identity is on disk
        // before its path is handed over.
        std::ofstream((dir / "machine-id").string()) << id;
        DsMapSecure_SetMachineIdPath((dir / "machine-id").c_str());
    }
    // Files of the save area.
    std::string ReadFile(const char* name) {
        // A missing file gives an empty string rather than an error.
        std::ifstream in(dir / "save" / name, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    void WriteFile(const char* name, const std::string& data) {
        // An ofstream creates no directories, so the save folder must exist by now; the tests here
        // save through the builtins before they call this.
        std::ofstream(dir / "save" / name, std::ios::binary | std::ios::trunc) << data;
    }
    // A map holding a real, a text, a bool, an int64, a nested map and a nested list.
    double MakeMap() {
        double m = Num(Call("ds_map_create", {}));
        Call("ds_map_add", {Real(m), Str("real"), Real(2.5)});
        Call("ds_map_add", {Real(m), Str("text"), Str("a \"quoted\" /text/")});
        Call("ds_map_add", {Real(m), Str("flag"), Bool(1)});
        // The value is above 2147483647, so passing through a 32-bit integer would damage it.
        Call("ds_map_add", {Real(m), Str("big"), I64(3000000000LL)});
        double inner = Num(Call("ds_map_create", {}));
        Call("ds_map_add", {Real(inner), Str("deep"), Real(7)});
        // ds_map_add_map marks the value as a nested map, so its content is saved; a handle added
        // as a plain real would be saved as just a number.
        Call("ds_map_add_map", {Real(m), Str("map"), Real(inner)});
        double list = Num(Call("ds_list_create", {}));
        Call("ds_list_add", {Real(list), Real(1), Str("two")});
        Call("ds_map_add_list", {Real(m), Str("list"), Real(list)});
        return m;
    }
    void ExpectSameContent(double loaded) {
        // A refused load returns -1. The assertion leaves only this helper, so the calling test
        // carries on after a failure.
        ASSERT_GE(loaded, 0);
        EXPECT_EQ(Num(Call("ds_map_find_value", {Real(loaded), Str("real")})), 2.5);
        EXPECT_EQ(Text(Call("ds_map_find_value", {Real(loaded), Str("text")})), "a \"quoted\" /text/");
        EXPECT_EQ(Num(Call("ds_map_find_value", {Real(loaded), Str("flag")})), 1);
        EXPECT_EQ(Num(Call("ds_map_find_value", {Real(loaded), Str("big")})), 3000000000.0);
        double inner = Num(Call("ds_map_find_value", {Real(loaded), Str("map")}));
        EXPECT_EQ(Num(Call("ds_map_find_value", {Real(inner), Str("deep")})), 7);
        double list = Num(Call("ds_map_find_value", {Real(loaded), Str("list")}));
        EXPECT_EQ(Text(Call("ds_list_find_value", {Real(list), Real(1)})), "two");
        // The loaded map owns what it loaded.
        Call("ds_map_destroy", {Real(loaded)});
        // The nested indices were fetched before the destroy, and their slots must now be empty,
        // which proves the nested containers went with the loaded map.
        EXPECT_EQ(g_DsMaps.Get(int32_t(inner)), nullptr);
        EXPECT_EQ(g_DsLists.Get(int32_t(list)), nullptr);
    }
};

TEST_F(DsMapSecure, FileRoundTrip) {
    double m = MakeMap();
    EXPECT_EQ(Num(Call("ds_map_secure_save", {Real(m), Str("save/data.dat")})), 0);
    // The "save/" in the name is a subfolder inside the save area, so the file lies in
    // dir/save/save.
    std::string data = ReadFile("save/data.dat");
    ASSERT_GT(data.size(), 80u);
    // The header must be lowercase hex throughout. The cast matters because isxdigit is undefined
    // for negative char values.
    for (char c : data.substr(0, 80)) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(c));
    double loaded = Num(Call("ds_map_secure_load", {Str("save/data.dat")}));
    // The original map still exists, so the load has to create a new one.
    EXPECT_NE(loaded, m);
    ExpectSameContent(loaded);
}

// A save reads back the very numbers saved (six decimals would turn 1e-7 into 0); a file written
// with six decimals still loads.
TEST_F(DsMapSecure, NumbersReadBackExactlyAndOldFilesStillLoad) {
    const double values[] = {1e-7, 1.0 / 3, 0.1, -2.5e300, 123456789.123456789, 5e-324, 3.0, -0.0};
    double m = Num(Call("ds_map_create", {}));
    for (size_t i = 0; i < std::size(values); ++i) Call("ds_map_add", {Real(m), Str(std::to_string(i).c_str()), Real(values[i])});
    ASSERT_EQ(Num(Call("ds_map_secure_save", {Real(m), Str("exact.dat")})), 0);
    double loaded = Num(Call("ds_map_secure_load", {Str("exact.dat")}));
    ASSERT_GE(loaded, 0);
    for (size_t i = 0; i < std::size(values); ++i) {
        const double back = Num(Call("ds_map_find_value", {Real(loaded), Str(std::to_string(i).c_str())}));
        // Comparing bytes rather than values catches a lost sign, because -0.0 == 0.0 is true.
        EXPECT_EQ(std::memcmp(&back, &values[i], sizeof back), 0) << values[i] << " came back as " << back;
    }
    // The JSON is 36 characters long, and the 37th byte is its terminating zero, which belongs to
    // the body just as in a real save.
    const std::string oldBody = Base64_Encode("{ \"t\": 0.333333, \"small\": 0.000000 }", 37);
    // The header is computed over this body, so the file passes the check and the test reaches the
    // number parsing.
    WriteFile("old.dat", DsMapSecure_MakeHeader(oldBody) + oldBody);
    double old = Num(Call("ds_map_secure_load", {Str("old.dat")}));
    ASSERT_GE(old, 0);
    EXPECT_EQ(Num(Call("ds_map_find_value", {Real(old), Str("t")})), 0.333333);
    EXPECT_EQ(Num(Call("ds_map_find_value", {Real(old), Str("small")})), 0);
}

TEST_F(DsMapSecure, AnyEditedByteIsRefused) {
    double m = MakeMap();
    Call("ds_map_secure_save", {Real(m), Str("data.dat")});
    const std::string data = ReadFile("data.dat");
    // Every byte of the header and a spread of body bytes, each changed to another valid character.
    for (size_t at = 0; at < data.size(); at += at < 80 ? 1 : 7) {
        std::string edited = data;
        // The replacement always differs and stays in the base64 alphabet: A becomes B, 0 becomes
        // 1, other digits become 0 and the rest become A. So 7 turns into 0 and f into A.
        edited[at] = edited[at] == 'A' ? 'B' : (edited[at] == '0' ? '1' : (std::isdigit(edited[at]) ? '0' : 'A'));
        WriteFile("edited.dat", edited);
        EXPECT_EQ(Num(Call("ds_map_secure_load", {Str("edited.dat")})), -1) << "byte " << at;
    }
    // Four characters are one whole base64 group, so what remains is still well formed and the
    // refusal has to come from the header check.
    WriteFile("cut.dat", data.substr(0, data.size() - 4));
    EXPECT_EQ(Num(Call("ds_map_secure_load", {Str("cut.dat")})), -1);
    // Shorter than the header itself, so there is no body to look at.
    WriteFile("short.dat", data.substr(0, 60));
    EXPECT_EQ(Num(Call("ds_map_secure_load", {Str("short.dat")})), -1);
    EXPECT_EQ(Num(Call("ds_map_secure_load", {Str("missing.dat")})), -1);
}

TEST_F(DsMapSecure, AnotherMachineIsRefused) {
    double m = MakeMap();
    Call("ds_map_secure_save", {Real(m), Str("data.dat")});
    // The file is untouched; only the identity differs between the save and the load.
    WriteId("fedcba9876543210fedcba9876543210\n");
    EXPECT_EQ(Num(Call("ds_map_secure_load", {Str("data.dat")})), -1);
    // Identities with bytes above 127 and very short ones still make a header.
    for (const char* id : {"\xff\xfe\xfd\xfc", "x", ""}) {
        WriteId(id);
        // Saved again for each identity, since the file from the previous round is bound to the
        // previous one.
        Call("ds_map_secure_save", {Real(m), Str("data.dat")});
        EXPECT_GE(Num(Call("ds_map_secure_load", {Str("data.dat")})), 0) << id;
    }
}

TEST_F(DsMapSecure, MissingMapSavesAnEmptyObject) {
    Call("ds_map_secure_save", {Real(99), Str("empty.dat")});
    std::string data = ReadFile("empty.dat");
    std::string json = Base64_Decode(data.c_str() + 80);
    // The explicit length of 4 keeps the terminating zero in the comparison; without it the string
    // would stop at three characters.
    EXPECT_EQ(json, std::string("{ }\0", 4));
    double loaded = Num(Call("ds_map_secure_load", {Str("empty.dat")}));
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Num(Call("ds_map_size", {Real(loaded)})), 0);
}

TEST_F(DsMapSecure, NamesOutsideTheSaveAreaAreRefused) {
    double m = MakeMap();
    // The second name enters a folder and then climbs two levels, so it would end beside the save
    // area, where b.dat is looked for below.
    for (const char* name : {"../escape.dat", "a/../../b.dat"}) {
        Call("ds_map_secure_save", {Real(m), Str(name)});
        EXPECT_EQ(Num(Call("ds_map_secure_load", {Str(name)})), -1) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "escape.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b.dat"));
}

TEST_F(DsMapSecure, BufferRoundTrip) {
    // Static because the lookup is a plain function pointer: its lambda cannot capture the local
    // buffer but can name a static.
    static IBuffer* s_buffer = nullptr;
    // It starts at 16 bytes, less than the header alone, so the save has to make it grow.
    IBuffer buffer(16, eBuffer_Grow, 1);
    s_buffer = &buffer;
    DsMapSecure_SetBufferLookup([](int32_t index) { return index == 3 ? s_buffer : nullptr; });
    double m = MakeMap();
    EXPECT_EQ(Num(Call("ds_map_secure_save_buffer", {Real(m), Real(3)})), 0);
    std::string expected = DsMapSecure_Encode(int32_t(m));
    EXPECT_EQ(buffer.m_cursor, int32_t(expected.size()));  // 80 plus the base64 length
    // The save leaves the cursor at the end and the load reads from the cursor, so it must be
    // rewound.
    buffer.Seek(0, 0);
    double loaded = Num(Call("ds_map_secure_load_buffer", {Real(3)}));
    ExpectSameContent(loaded);
    EXPECT_EQ(Num(Call("ds_map_secure_load_buffer", {Real(4)})), -1);
    // An unknown buffer is treated differently on each side: loading returns -1, while saving ends
    // the program with a message, which the fixture turns into an exception.
    EXPECT_THROW(Call("ds_map_secure_save_buffer", {Real(m), Real(4)}), ProcessExited);
    EXPECT_EQ(LastMessage(), "Illegal Buffer Index 4");
}

}  // namespace
