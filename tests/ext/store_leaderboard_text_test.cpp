// The "entries" text of a leaderboard download: its exact framing with no, one and two entries,
// attached data as Base64 of little-endian words, and the escaping of persona names.
#include <gtest/gtest.h>

#include "ext/store/store_userstats.h"

namespace store_leaderboard_text_test {

TEST(StoreLeaderboardText, FramingDataAndEscaping) {
    struct Case {
        const char* what;
        std::vector<LeaderboardTextEntry> entries;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"no entries", {}, "{\n\"entries\": [\n]}"},
        {"one entry with data",
         {{"ann", 10, 1, {0x41424344}}},
         "{\n\"entries\": [\n{ \"name\":\"ann\" , \"score\":10 , \"rank\":1, \"data\":\"RENCQQ==\" }\n]}"},
        {"two entries, quotes and back-slashes",
         {{"a\"b", -5, 1, {}}, {"c\\d", 7, 2, {1, 2}}},
         "{\n\"entries\": [\n{ \"name\":\"a\\\"b\" , \"score\":-5 , \"rank\":1 },\n"
         "{ \"name\":\"c\\\\d\" , \"score\":7 , \"rank\":2, \"data\":\"AQAAAAIAAAA=\" }\n]}"},
    };
    for (const Case& c : cases) EXPECT_EQ(SteamLeaderboard_EntriesText(c.entries), c.text) << c.what;
}

}  // namespace store_leaderboard_text_test
