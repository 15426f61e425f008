// The ini parser and writer: comments, quoting, empty values, duplicate names, the reversed
// write-back order and the flush command.
#include <gtest/gtest.h>

#include "data/file/file_area_fixture.h"
#include "data/file/ini_file.h"

namespace {

struct Expect {
    const char* section;
    const char* key;
    const char* value;  // null: no such entry
};

void Check(const char* text, std::initializer_list<Expect> expects) {
    IniFile ini;
    ini.OpenFromString(text);
    for (const Expect& e : expects) {
        const IniFile::Entry* entry = ini.FindEntry(e.section, e.key);
        if (!e.value) {
            EXPECT_EQ(entry, nullptr) << text << " [" << e.section << "] " << e.key;
        } else {
            ASSERT_NE(entry, nullptr) << text << " [" << e.section << "] " << e.key;
            EXPECT_EQ(entry->value, e.value) << text;
        }
    }
}

TEST(IniParse, EntriesCommentsAndQuoting) {
    Check("[a]\nx = 1 ; c\ny=\"p q\" ; r\n", {{"a", "x", "1"}, {"a", "y", "p q"}});
    Check("[a]\nx=\ny=2\n", {{"a", "x", nullptr}, {"a", "y", "2"}});             // empty and unquoted: dropped
    Check("[a]\nx=\"\"\n", {{"a", "x", ""}});                                     // quoted empty: kept
    Check("[a]\nx='it''s'\n", {{"a", "x", "it"}});                                // single quotes, rest ignored
    Check("[a]\r\nx=1\t \r\ny=v#c\r\n", {{"a", "x", "1"}, {"a", "y", "v"}});
    Check("; top\nz=0\n[a]\n# c\nk=v\n", {{"a", "k", "v"}, {"a", "z", nullptr}});  // nothing before the first section
    Check("[s]\nk=1\n[t]\nk=2\n[s]\nk=3\n", {{"s", "k", "3"}, {"t", "k", "2"}});  // the second [s] wins
    Check("[s]\nk=1\nk=2\n", {{"s", "k", "2"}});
    Check("[multi\nline]\nk=v\n", {{"multi\nline", "k", "v"}});
    Check("[a]\nk=v\n[open\nq=1\n", {{"a", "k", "v"}, {"open\nq", "=1", nullptr}});  // an unclosed '[' ends it
    Check("\xEF\xBB\xBF[b]\nk=v", {{"b", "k", "v"}});                              // signature, no final line end
    Check("[a]\nx = ; c\ny=1", {{"a", "x", nullptr}, {"a", "y", "1"}});
    Check("[A]\nk=v\n", {{"a", "k", nullptr}, {"A", "K", nullptr}, {"A", "k", "v"}});  // case matters
    Check("no sections at all\nk=v\n", {{"", "k", nullptr}});
}

TEST(IniWrite, WriteBackReversesSectionsAndKeysAndQuotesEveryValue) {
    IniFile ini;
    ini.OpenFromString("[a]\nk1=1\nk2=2\n[b]\nk1=3\nk2=4\n");
    EXPECT_EQ(ini.WriteText(), "[b]\r\nk2=\"4\"\r\nk1=\"3\"\r\n[a]\r\nk2=\"2\"\r\nk1=\"1\"\r\n");
    EXPECT_TRUE(ini.SetValue("new", "n", "v"));
    EXPECT_TRUE(ini.SetValue("a", "k3", nullptr));
    EXPECT_FALSE(ini.SetValue(nullptr, "k", "v"));
    EXPECT_EQ(ini.WriteText(), "[new]\r\nn=\"v\"\r\n[b]\r\nk2=\"4\"\r\nk1=\"3\"\r\n[a]\r\nk3=\"\"\r\nk2=\"2\"\r\nk1=\"1\"\r\n");
    EXPECT_TRUE(ini.DeleteKey("a", "k2"));
    EXPECT_FALSE(ini.DeleteKey("a", "k2"));
    EXPECT_TRUE(ini.DeleteSection("b"));
    EXPECT_FALSE(ini.DeleteSection("b"));
    EXPECT_EQ(ini.WriteText(), "[new]\r\nn=\"v\"\r\n[a]\r\nk3=\"\"\r\nk1=\"1\"\r\n");

    // A value holding a double quote is written as it is and reads back cut at that quote.
    IniFile quoted;
    quoted.SetValue("s", "k", "say \"hi\"");
    IniFile back;
    back.OpenFromString(quoted.WriteText().c_str());
    EXPECT_STREQ(back.ReadString("s", "k", "?"), "say ");
    EXPECT_EQ(back.ReadInt("s", "missing", 7), 7);
}

class IniFileTest : public FileAreaFixture {};

TEST_F(IniFileTest, FilesComeFromTheSaveCopyFirstAndGoBackOnlyWhenDirty) {
    Put(game + "o.ini", "[g]\nk=game\n");
    {
        IniFile ini("o.ini");
        EXPECT_STREQ(ini.ReadString("g", "k", ""), "game");
        ini.WriteText();  // clean: nothing written
        EXPECT_EQ(Get(save + "o.ini"), "<missing>");
        ini.SetValue("g", "k", "saved");
        ini.WriteText();
        EXPECT_FALSE(ini.Dirty());
    }
    EXPECT_EQ(Get(save + "o.ini"), "[g]\r\nk=\"saved\"\r\n");
    IniFile again("o.ini");
    EXPECT_STREQ(again.ReadString("g", "k", ""), "saved");

    IniFile missing("dir/none.ini");
    EXPECT_TRUE(missing.Sections().empty());
    // The flush command writes at once, into the save area (its folder made there).
    EXPECT_TRUE(missing.SetValue("x", "y", "z"));
    EXPECT_TRUE(missing.SetValue("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
    EXPECT_EQ(Get(save + "dir/none.ini"), "[x]\r\ny=\"z\"\r\n");
    EXPECT_TRUE(missing.SetValue("SYSTEM_COMMAND", "OTHER", "NOW"));
    EXPECT_EQ(missing.FindSection("SYSTEM_COMMAND"), nullptr);
}

}  // namespace
