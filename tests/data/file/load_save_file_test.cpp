// CLoadSaveFile: the whole file in memory, the UTF-8 signature skipped in text mode, appends, CR LF
// text writes and the write-back into the save area at close.
#include <gtest/gtest.h>

#include <cstring>

#include "data/file/file_area_fixture.h"
#include "data/file/load_save_file.h"

namespace {

class LoadSaveFileTest : public FileAreaFixture {};

TEST_F(LoadSaveFileTest, TextModeSkipsTheSignatureAndGetcEndsWithMinusOne) {
    Put(game + "bom.txt", "\xEF\xBB\xBF" "A");
    CLoadSaveFile* f = LoadSave_FOpen("bom.txt", "rt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LoadSave_FGetc(f), 0x41);
    EXPECT_TRUE(LoadSave_FEof(f));
    EXPECT_EQ(LoadSave_FGetc(f), -1);
    EXPECT_EQ(LoadSave_FTell(f), 5);  // one past the end
    EXPECT_TRUE(LoadSave_FEof(f));
    LoadSave_FClose(f);

    f = LoadSave_FOpen("bom.txt", "rb");  // binary mode keeps the signature
    EXPECT_EQ(LoadSave_FGetc(f), 0xEF);
    LoadSave_FClose(f);
    EXPECT_EQ(LoadSave_FOpen("missing.txt", "r"), nullptr);
}

TEST_F(LoadSaveFileTest, AppendKeepsTheFileAndAddsAtTheEnd) {
    Put(game + "ten.bin", "0123456789");
    CLoadSaveFile* f = LoadSave_FOpen("ten.bin", "a+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LoadSave_FTell(f), 10);
    LoadSave_FClose(f);
    EXPECT_EQ(Get(save + "ten.bin"), "0123456789");  // written back unchanged
    EXPECT_EQ(Get(game + "ten.bin"), "0123456789");

    f = LoadSave_FOpen("ten.bin", "a+");
    EXPECT_EQ(LoadSave_FWrite(f, "xy", 1, 2), 2);
    LoadSave_FClose(f);
    EXPECT_EQ(Get(save + "ten.bin"), "0123456789xy");
    EXPECT_EQ(Get(game + "ten.bin"), "0123456789");  // the game folder is never written
}

TEST_F(LoadSaveFileTest, WritesGoToTheSaveAreaOnlyWhenWritable) {
    Put(game + "r.txt", "keep");
    CLoadSaveFile* f = LoadSave_FOpen("r.txt", "r");
    LoadSave_FClose(f);
    EXPECT_EQ(Get(save + "r.txt"), "<missing>");  // read-only handles are never written

    f = LoadSave_FOpen("sub/new.txt", "wt");
    ASSERT_NE(f, nullptr);
    struct Case {
        const char* text;
        const char* bytes;
    };
    const Case cases[] = {{"a\nb", "a\r\nb"}, {"a\r\n", "a\r\n"}, {"\n", "\r\n"}, {"", ""}};
    std::string expected;
    for (const Case& c : cases) {
        EXPECT_EQ(LoadSave_FWriteText(f, c.text), static_cast<int32_t>(std::strlen(c.bytes))) << c.text;
        expected += c.bytes;
    }
    LoadSave_FClose(f);
    EXPECT_EQ(Get(save + "sub/new.txt"), expected);
}

TEST_F(LoadSaveFileTest, ReadRealSeekAndLineEnds) {
    Put(game + "n.txt", "  12.5e1x\r\n-3");
    CLoadSaveFile* f = LoadSave_FOpen("n.txt", "r");
    double d = -1;
    EXPECT_EQ(LoadSave_FReadReal(f, &d), 6);
    EXPECT_EQ(d, 125.0);
    EXPECT_EQ(LoadSave_FReadReal(f, &d), 0);  // "x" is no number
    EXPECT_EQ(d, 0.0);
    EXPECT_FALSE(LoadSave_FEoln(f));
    LoadSave_FSeek(f, 1, 1);
    EXPECT_TRUE(LoadSave_FEoln(f));
    EXPECT_EQ(LoadSave_FSeek(f, 5, 7), 9);  // an unknown origin changes nothing
    EXPECT_EQ(LoadSave_FSeek(f, 2, 2), 11);  // the buffer seek counts back from the end
    EXPECT_EQ(LoadSave_FReadReal(f, &d), 2);
    EXPECT_EQ(d, -3.0);
    char out[4] = {};
    LoadSave_FSeek(f, 0, 0);
    EXPECT_EQ(LoadSave_FRead(f, out, 1, 3), 3);
    EXPECT_STREQ(out, "  1");
    LoadSave_FClose(f);
}

}  // namespace
