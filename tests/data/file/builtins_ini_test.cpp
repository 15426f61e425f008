// The ini_* built-ins through the registry: one open ini, the default texts and numbers, "%f"
// numbers, the close with and without changes, and the errors without an open ini.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/file/builtins_ini.h"
#include "data/file/file_area_fixture.h"
#include "runtime/code/function_registry.h"
#include "support/runtime_error_fixture.h"

namespace {

// Drives the ini built-ins through the function registry and checks what they return, what they
// report and what reaches the disk. SetUp makes the folders, starts the ini state and registers
// the functions; Call then finds each one by name and runs it. The open ini is shared state
// between calls, so the order of calls inside a test matters: edits stay in memory until a close,
// or the opening of another ini, writes them to the save area.
class BuiltinsIniTest : public RuntimeErrorFixture, protected FileArea {
protected:
    void SetUp() override {
        RuntimeErrorFixture::SetUp();
        Create();
        Ini_Init();
        Builtins_RegisterIni();
    }
    void TearDown() override {
        // The ini state is shut down while the folders still exist, and the registry is emptied so
        // that the next test registers afresh.
        Ini_Shutdown();
        Code_Function_Free();
        Destroy();
        RuntimeErrorFixture::TearDown();
    }

    // Looks the function up, checks the argument count against the registered one and runs the
    // routine directly, with null for the two pointers after the result. It frees the arguments
    // itself, so values passed in must not be used again; the result is the caller's to free.
    RValue Call(const char* name, std::vector<RValue> args = {}) {
        int id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        RFunction* rec = nullptr;
        TRoutine routine = nullptr;
        int argc = 0;
        Code_Function_Get(id, &rec, &routine, &argc);
        EXPECT_TRUE(argc == static_cast<int>(args.size())) << name;
        RValue result = Undefined();
        routine(&result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        for (RValue& a : args) Value_Free(&a);
        return result;
    }
    std::string Text(const char* name, std::vector<RValue> args = {}) {
        RValue r = Call(name, std::move(args));
        std::string s = r.Kind() == KIND_STRING ? Value_StringTextOrNull(&r) : "<not text>";
        Value_Free(&r);
        return s;
    }
    // A result that is no number becomes -999, a value no test here expects.
    double Number(const char* name, std::vector<RValue> args = {}) {
        RValue r = Call(name, std::move(args));
        return r.Kind() == KIND_NUMBER ? r.val : -999;
    }
};

TEST_F(BuiltinsIniTest, ReadsWritesAndClosesTheOpenFile) {
    Put(game + "s.ini", "[a]\nname=Ann\nlevel=3\n");
    Call("ini_open", {Str("s.ini")});
    EXPECT_EQ(Text("ini_read_string", {Str("a"), Str("name"), Str("-")}), "Ann");
    // A number given as the default comes back as text: 3 as "3", but 2.5 with two decimals as
    // "2.50".
    EXPECT_EQ(Text("ini_read_string", {Str("a"), Str("none"), Real(3)}), "3");
    EXPECT_EQ(Text("ini_read_string", {Str("a"), Str("none"), Real(2.5)}), "2.50");
    EXPECT_EQ(Number("ini_read_real", {Str("a"), Str("level"), Real(0)}), 3);
    EXPECT_EQ(Number("ini_read_real", {Str("a"), Str("none"), Real(-4)}), -4);
    EXPECT_EQ(Number("ini_key_exists", {Str("a"), Str("name")}), 1);
    EXPECT_EQ(Number("ini_key_exists", {Str("a"), Str("nope")}), 0);
    EXPECT_EQ(Number("ini_section_exists", {Str("a")}), 1);

    // Closing without a change gives the text and writes nothing.
    EXPECT_EQ(Text("ini_close"), "[a]\r\nlevel=\"3\"\r\nname=\"Ann\"\r\n");
    EXPECT_EQ(Get(save + "s.ini"), "<missing>");
    EXPECT_EQ(Text("ini_close"), "");

    Call("ini_open", {Str("s.ini")});
    Call("ini_write_real", {Str("a"), Str("speed"), Real(1.5)});
    Call("ini_write_string", {Str("b"), Str("k"), Str("v")});
    Call("ini_key_delete", {Str("a"), Str("level")});
    // Deleting a section that is not there leaves the rest as it is.
    Call("ini_section_delete", {Str("nothing")});
    const std::string text = Text("ini_close");
    // New entries go in front: section b stands before a, and speed before name. The deleted level
    // is gone, and 1.5 is written with six decimals.
    EXPECT_EQ(text, "[b]\r\nk=\"v\"\r\n[a]\r\nspeed=\"1.500000\"\r\nname=\"Ann\"\r\n");
    EXPECT_EQ(Get(save + "s.ini"), text);
    EXPECT_EQ(Get(game + "s.ini"), "[a]\nname=Ann\nlevel=3\n");
}

TEST_F(BuiltinsIniTest, OpeningAnotherFileClosesTheFirstAsIniCloseDoes) {
    Call("ini_open", {Str("one.ini")});
    Call("ini_write_string", {Str("s"), Str("k"), Str("1")});
    Call("ini_open", {Str("")});  // an empty name does nothing
    // Opening from a string must first close one.ini, which writes its pending change to the save
    // area.
    Call("ini_open_from_string", {Str("[m]\nk=mem\n")});
    EXPECT_EQ(Get(save + "one.ini"), "[s]\r\nk=\"1\"\r\n");
    EXPECT_EQ(Text("ini_read_string", {Str("m"), Str("k"), Str("")}), "mem");
    Call("ini_write_string", {Str("m"), Str("k"), Str("changed")});
    EXPECT_EQ(Text("ini_close"), "[m]\r\nk=\"changed\"\r\n");  // no name: nothing written

    Call("ini_open_from_string", {Real(5)});  // not a text: an empty ini
    EXPECT_EQ(Number("ini_section_exists", {Str("m")}), 0);
    Call("ini_close");
}

TEST_F(BuiltinsIniTest, WithoutAnOpenIniEachFamilyReportsItsError) {
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({"ini_read_string", {Str("a"), Str("b"), Str("d")}, "Trying to read from undefined INI file"});
    cases.push_back({"ini_key_exists", {Str("a"), Str("b")}, "Trying to read from undefined INI file"});
    cases.push_back({"ini_write_real", {Str("a"), Str("b"), Real(1)}, "Trying to write to undefined INI file"});
    cases.push_back({"ini_write_string", {Str("a"), Str("b"), Str("c")}, "Trying to write to undefined INI file"});
    cases.push_back({"ini_key_delete", {Str("a"), Str("b")}, "Trying to change undefined INI file"});
    cases.push_back({"ini_section_delete", {Str("a")}, "Trying to change undefined INI file"});
    for (Case& c : cases) {
        ClearErrors();
        // Call frees the arguments it is given, so they are moved out of the row and each row can
        // run only once.
        RValue r = Call(c.name, std::move(c.args));
        Value_Free(&r);
        EXPECT_NE(LastError().find(c.message), std::string::npos) << c.name << ": " << LastError();
    }
    ClearErrors();
    EXPECT_EQ(Number("ini_read_real", {Str("a"), Str("b"), Real(7)}), 7);  // the default after the error
    EXPECT_NE(LastError().find("Trying to read from undefined INI file"), std::string::npos);
    // The direct C++ entry point falls back to its default in the same way as the built-in.
    EXPECT_EQ(Ini_ReadReal("a", "b", 2), 2);
}

}  // namespace
