// The high-score table: insertion order with ties, the tenth place, the file layout byte by byte,
// damaged files left unread, and the save only when something changed.
#include <gtest/gtest.h>

#include <string>

#include "data/file/file_area_fixture.h"
#include "data/file/highscore.h"

namespace {

class HighscoreTest : public FileAreaFixture {
protected:
    void SetUp() override {
        FileAreaFixture::SetUp();
        Highscore_SetDefaultName("<nobody>");
        Highscore_Clear();
    }
};

std::string Row(int position) {
    const char* name = Highscore_GetName(position);
    return std::string(name ? name : "-") + " " + std::to_string(Highscore_GetValue(position));
}

TEST_F(HighscoreTest, TiesGoBelowAndTheTenthPlaceLeaves) {
    Highscore_Add("Ann", 50);
    Highscore_Add("Bob", 70);
    Highscore_Add("Cid", 50);
    EXPECT_EQ(Row(1), "Bob 70");
    EXPECT_EQ(Row(2), "Ann 50");
    EXPECT_EQ(Row(3), "Cid 50");
    EXPECT_EQ(Row(4), "<nobody> 0");
    EXPECT_EQ(Highscore_LastPosition(), 2);
    for (int i = 0; i < 7; ++i) Highscore_Add("Dee", 10 + i);
    EXPECT_EQ(Row(10), "Dee 10");
    Highscore_Add("Eve", 10);  // not above the tenth: nothing
    EXPECT_EQ(Row(10), "Dee 10");
    Highscore_Add("Fay", 11);
    EXPECT_EQ(Row(10), "Fay 11");
    EXPECT_EQ(Highscore_GetName(0), nullptr);
    EXPECT_EQ(Highscore_GetValue(11), 0);

    Highscore_Clear();
    Highscore_Add("Zed", 0);  // a cleared table holds zeros: a zero score does not enter
    EXPECT_EQ(Row(1), "<nobody> 0");
}

TEST_F(HighscoreTest, FileLayoutAndDamagedFiles) {
    Highscore_Add("Bob", 70);
    const std::string bytes = Highscore_Serialise();
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 4), "HISC");
    EXPECT_EQ(static_cast<uint8_t>(bytes[4]) | static_cast<uint8_t>(bytes[5]) << 8, static_cast<int>(bytes.size()));
    EXPECT_EQ(bytes.substr(8, 12), std::string("\x03\0\0\0" "Bob" "\xF0" "\x46\0\0\0", 12));

    Highscore_Save("hiscore.dat");
    EXPECT_EQ(Get(save + "hiscore.dat"), bytes);
    Highscore_Clear();
    Highscore_LoadDefault();
    EXPECT_EQ(Row(1), "Bob 70");
    EXPECT_FALSE(Highscore_Changed());

    // A recorded length past the file's end: ignored, the table stays.
    std::string cut = bytes.substr(0, bytes.size() - 4);
    Put(save + "hiscore.dat", cut);
    Highscore_Clear();
    Highscore_LoadDefault();
    EXPECT_EQ(Row(1), "<nobody> 0");
    // A name longer than 256 bytes stops the reading there.
    std::string longName = bytes;
    longName[8] = 0x01;
    longName[9] = 0x02;
    EXPECT_TRUE(Highscore_Deserialise(reinterpret_cast<const uint8_t*>(longName.data()), static_cast<int64_t>(longName.size())));
    EXPECT_EQ(Row(1), "<nobody> 0");
}

TEST_F(HighscoreTest, OnlyAChangedTableIsWrittenAtShutDown) {
    Highscore_SaveIfChanged();
    EXPECT_EQ(Get(save + "hiscore.dat"), "<missing>");
    Highscore_Add("Ann", 5);
    Highscore_SaveIfChanged();
    EXPECT_NE(Get(save + "hiscore.dat"), "<missing>");
    EXPECT_FALSE(Highscore_Changed());
}

}  // namespace
