// scr_string_to_rows on both runners with the game's font 0 (12 pixels a character): rows break
// after the last blank that fits, never inside a word, at every "#" (with the row's text as the
// loop leaves it), a period stays with its row, and ignored strings count as no width.
#include <gtest/gtest.h>

#include "runtime/value/value_convert.h"
#include "scenario.h"

namespace {

using namespace scenario;

struct Row {
    std::string text;
    double width;
    bool operator==(const Row&) const = default;
};

class GameTextRows : public ::testing::TestWithParam<Runner> {};

struct RowsCall {
    std::string text;
    double width;
    std::vector<std::string> ignored;
};

// Calls the script in the playing room with each call's text, width and ignored strings, one after
// the other in one run (the script only reads its arguments and the font), and reads their rows back.
std::vector<std::vector<Row>> Rows(Runner runner, const std::vector<RowsCall>& calls) {
    Probe probe{0};
    probe.onStep = [&](int done) {
        if (done != 0) return;
        static game::Builtin font{"draw_set_font"};
        game::Val zero(0.0), r;
        game::Call(nullptr, nullptr, &r.v, font, {&zero.v});
        for (const RowsCall& call : calls) {
            std::printf("CALL\n");
            std::vector<RValue> values(2 + call.ignored.size());
            for (RValue& v : values) Value_InitUndefined(&v);
            Value_SetString(&values[0], call.text.c_str());
            Value_SetReal(&values[1], call.width);
            for (size_t i = 0; i < call.ignored.size(); ++i) Value_SetString(&values[2 + i], call.ignored[i].c_str());
            game::Val rows;
            const int32_t index = Script_Find("scr_string_to_rows");
            if (Script_Get(index)->compiledEntry) {
                std::vector<RValue*> pointers;
                for (RValue& v : values) pointers.push_back(&v);
                VM_CallScriptIndex(nullptr, nullptr, &rows.v, int32_t(values.size()), index, pointers.data());
            } else {
                ScriptArgumentBlock block{int32_t(values.size()), values.data()};
                Script_Execute(index, nullptr, nullptr, int32_t(values.size()), &rows.v, &block);
            }
            for (int32_t row = 0; rows.v.Kind() == KIND_ARRAY && row < Array_RowCount(rows.v.arr); ++row) {
                game::Val cell, w;
                Array_GetElement(&cell.v, &rows.v, row * ARRAY_INDEX_STRIDE);
                Array_GetElement(&w.v, &rows.v, row * ARRAY_INDEX_STRIDE + 1);
                std::printf("ROW %g [%s]\n", w.Real(), cell.Text().c_str());
            }
            for (RValue& v : values) Value_Free(&v);
        }
    };
    const Reading r = RunGame(runner, {}, probe);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::vector<Row>> out;
    std::stringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        double w = 0;
        char buffer[256] = {};
        if (line == "CALL") out.emplace_back();
        else if (!out.empty() && std::sscanf(line.c_str(), "ROW %lf [%255[^]]]", &w, buffer) >= 1) out.back().push_back({buffer, w});
    }
    out.resize(calls.size());
    return out;
}

TEST_P(GameTextRows, RowsBreakAfterTheLastBlankThatFitsAtHashesAndIgnoreTheGivenStrings) {
    struct Case {
        std::string text;
        double width;
        std::vector<std::string> ignored;
        std::vector<Row> rows;
    } cases[] = {
        {"11111 22222 3333 44 5 6666", 120, {}, {{"11111", 60}, {"22222 3333", 120}, {"44 5 6666", 108}}},
        {"1234", 120, {}, {{"1234", 48}}},
        {"", 120, {}, {{"", 0}}},
        // At a "#" the row keeps the chunk less its last character; the rest starts a new row.
        {"12 34#56", 1000, {}, {{"12 3", 48}, {"56", 24}}},
        {"12:34", 1000, {":"}, {{"12:34", 48}}},
        // The period stays with its row, the blank after it goes.
        {"12. 34", 36, {}, {{"12.", 36}, {"34", 24}}},
    };
    std::vector<RowsCall> calls;
    for (const Case& c : cases) calls.push_back({c.text, c.width, c.ignored});
    const std::vector<std::vector<Row>> rows = Rows(GetParam(), calls);
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(rows[i], cases[i].rows) << cases[i].text;
}

INSTANTIATE_TEST_SUITE_P(Runners, GameTextRows, ::testing::Values(Runner::kCompiled, Runner::kBytecode),
                         [](const ::testing::TestParamInfo<Runner>& info) {
                             return std::string(info.param == Runner::kCompiled ? "Compiled" : "Bytecode");
                         });

}  // namespace
