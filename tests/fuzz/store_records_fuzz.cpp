// store_records_fuzz.cpp - the store service's record readers ("stats.txt", a leaderboard file, a
// workshop item's record, the workshop's "subscribed.txt") over any text: the first byte picks the
// reader. What a reader takes must write back to a text it reads again to the same record.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "store_service/service_records.h"

using namespace store_service;

// The first byte of each seed is the selector. Besides records written by the service's own
// writers, there are texts made by hand: a number too large for 64 bits, and a list with a
// carriage return, a blank line, a negative number, a trailing space and no final newline. The
// item's description holds a newline and a backslash, which the one-line form has to carry
// through.
void Fuzz_Seeds(std::vector<std::string>& out) {
    StatTable stats;
    stats["kills"].i = 7;
    stats["accuracy"] = Stat{STAT_FLOAT, 0, 0.5f, 0, 0};
    stats["rate"] = Stat{STAT_AVG, 0, 0, 10, 2};
    AchievementTable achievements;
    achievements["ACH_WIN"].achieved = true;
    Board board;
    board.entries = {{0x0110000100000001ull, 1234, {0x41414141, 0x41}}, {5, -3, {}}};
    Item item{1000001, 4242, 0, 0x0110000100000001ull, 1, 2, 0, "My Mod", "two\nlines \\ here", "maps,fun", "data.bin", ""};
    out = {std::string(1, '\0') + Records_StatsText(stats, achievements), std::string(1, '\1') + Records_BoardText(board),
           std::string(1, '\2') + Records_ItemText(item), std::string(1, '\2') + "app=99999999999999999999999\n",
           std::string(1, '\3') + Records_SubscriptionsText({1000001, 1000002, 18446744073709551615ull}),
           std::string(1, '\3') + "1000001\r\n\n-5\n1000003 \n99999999999999999999\n1000004"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Every byte value picks a reader: 4 gives 0 again, 7 gives 3, and a remainder of 2 falls to
    // the default, the item reader.
    switch (data[0] % 4) {
        case 0: {
            StatTable stats, again;
            AchievementTable achievements, againAchievements;
            if (!Records_ParseStats(text, &stats, &achievements)) break;
            const std::string written = Records_StatsText(stats, achievements);
            // The two written texts are compared, not the input, which may be laid out differently
            // and still be accepted. A text that fails to read back, or changes on the second
            // pass, traps so that the fuzzer reports it.
            if (!Records_ParseStats(written, &again, &againAchievements) || Records_StatsText(again, againAchievements) != written)
                __builtin_trap();
            break;
        }
        case 1: {
            Board board, again;
            if (!Records_ParseBoard(text, &board)) break;
            const std::string written = Records_BoardText(board);
            if (!Records_ParseBoard(written, &again) || Records_BoardText(again) != written) __builtin_trap();
            break;
        }
        case 3: {
            std::set<StoreItemId> ids, again;
            if (!Records_ParseSubscriptions(text, &ids)) break;
            const std::string written = Records_SubscriptionsText(ids);
            // The sets are compared directly, so the order and repeats of ids in the input make no
            // difference.
            if (!Records_ParseSubscriptions(written, &again) || again != ids) __builtin_trap();
            break;
        }
        default: {
            Item item, again;
            // Both reads get the same 1, so a difference between them can come only from the text.
            if (!Records_ParseItem(text, 1, &item)) break;
            const std::string written = Records_ItemText(item);
            if (!Records_ParseItem(written, 1, &again) || Records_ItemText(again) != written) __builtin_trap();
            break;
        }
    }
    return 0;
}
