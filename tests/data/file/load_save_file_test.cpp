// CLoadSaveFile: the whole file in memory, the UTF-8 signature skipped in text mode, appends, CR LF
// text writes, a file written a byte at a time, numbers read, and the write into the save area at
// close.
#include <gtest/gtest.h>

#include <cstdlib>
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

// The store grows by more than each write needs: sizes, ends, reads and the written file show only
// the bytes written, and a write past the end leaves zeros in the gap.
TEST_F(LoadSaveFileTest, AFileWrittenAByteAtATimeShowsOnlyWhatWasWritten) {
    CLoadSaveFile* f = LoadSave_FOpen("bytes.bin", "wb+");
    ASSERT_NE(f, nullptr);
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        const char byte = static_cast<char>('a' + i % 26);
        EXPECT_EQ(LoadSave_FWrite(f, &byte, 1, 1), 1);
        expected += byte;
    }
    EXPECT_EQ(LoadSave_FSize(f), 1000);
    EXPECT_TRUE(LoadSave_FEof(f));
    EXPECT_EQ(LoadSave_FGetc(f), -1);
    EXPECT_EQ(LoadSave_FSeek(f, 0, 2), 1000);  // back from the end: the written end
    char out[8] = {};
    LoadSave_FSeek(f, 996, 0);
    EXPECT_EQ(LoadSave_FRead(f, out, 1, 8), 4);
    EXPECT_EQ(std::string(out, 4), expected.substr(996));
    LoadSave_FSeek(f, 1003, 0);
    EXPECT_EQ(LoadSave_FWrite(f, "z", 1, 1), 1);
    expected += std::string(3, '\0') + "z";
    EXPECT_EQ(LoadSave_FSize(f), 1004);
    LoadSave_FClose(f);
    EXPECT_EQ(Get(save + "bytes.bin"), expected);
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

// A number is read from its own bytes only, yet as far as the C library reads it from the whole
// rest: every form it takes, and what stops it.
TEST_F(LoadSaveFileTest, ReadRealTakesWhatTheLibraryWouldFromTheRest) {
    for (const char* text : {"1e+5,", "-2.5e-3 x", "0x1p3;", "0X1.8P+1)", "-inf ", "Infinity!", "nan(abc) 1", "+.5e", "7..2",
                             "1_000", "(3)", "12345678901234567890123"}) {
        SCOPED_TRACE(text);
        CLoadSaveFile* f = LoadSave_FOpenMemory(text, static_cast<int64_t>(std::strlen(text)), true);
        char* end = nullptr;
        const double expected = std::strtod(text, &end);
        double d = -1;
        EXPECT_EQ(LoadSave_FReadReal(f, &d), end - text);
        if (expected == expected) EXPECT_EQ(d, end == text ? 0.0 : expected);
        else EXPECT_NE(d, d);
        LoadSave_FClose(f);
    }
}

}  // namespace
