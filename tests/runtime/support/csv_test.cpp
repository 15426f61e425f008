// csv_test.cpp - rows, fields and quoting of the CSV reader through a fake file area and grid store.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/support/csv.h"

namespace {
// Cells are stored row by row, so cell (x, y) is at y * width + x. The optional keeps a cell that
// was never written apart from one that was written as an empty string, a difference the grid
// tests rely on.
struct Grid {
    int32_t width, height;
    std::vector<std::optional<std::string>> cells;  // unset: the grid's initial value
    bool destroyed = false;
    const std::optional<std::string>& At(int x, int y) const { return cells[y * width + x]; }
};

std::map<std::string, std::string> g_files;
std::vector<Grid> g_grids;
bool g_failCreate = false;
int g_failSetAfter = -1;  // cell writes allowed before failing; -1: never fail
int64_t g_largestAsked = 0;  // cells of the largest grid asked for

bool FakeRead(const char* name, std::string* text) {
    auto it = g_files.find(name);
    if (it == g_files.end()) return false;
    *text = it->second;
    return true;
}
int32_t FakeCreate(int32_t w, int32_t h) {
    if (g_failCreate) return -1;
    // Noted before the size check below, so that an oversized request leaves a trace even though
    // it is refused. The product is taken in 64 bits because 50001 * 50001 does not fit in 32.
    g_largestAsked = std::max(g_largestAsked, int64_t{w} * h);
    if (int64_t{w} * h > 100000000) return -1;  // the test host never allocates that much
    g_grids.push_back(Grid{w, h, std::vector<std::optional<std::string>>(static_cast<size_t>(w * h))});
    // The handle is the position in g_grids. Nothing is erased during a test, so handles stay
    // valid and a destroyed grid can still be looked at.
    return static_cast<int32_t>(g_grids.size() - 1);
}
bool FakeSet(int32_t grid, int32_t x, int32_t y, const char* text) {
    // With a start value of 2, two writes succeed and the third fails. The value -1 passes both
    // tests and never runs out.
    if (g_failSetAfter == 0) return false;
    if (g_failSetAfter > 0) --g_failSetAfter;
    Grid& g = g_grids.at(grid);
    EXPECT_TRUE(x >= 0 && x < g.width && y >= 0 && y < g.height);
    g.cells[y * g.width + x] = text;
    return true;
}
// Sets a mark instead of freeing the grid, so a test can see that the loader gave it back.
void FakeDestroy(int32_t grid) { g_grids.at(grid).destroyed = true; }

const CsvHost kHost{&FakeRead, &FakeCreate, &FakeSet, &FakeDestroy};

using Rows = std::vector<std::vector<std::optional<std::string>>>;

class CsvTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_files.clear();
        g_grids.clear();
        g_failCreate = false;
        g_failSetAfter = -1;
        g_largestAsked = 0;
        CSV_SetHost(&kHost);
    }
    void TearDown() override { CSV_SetHost(nullptr); }

    // Loads `text` and compares the whole grid.
    void ExpectGrid(const std::string& text, int32_t width, const Rows& rows) {
        g_files["t.csv"] = text;
        const int32_t index = CSV_Load("t.csv");
        // A failed ASSERT leaves only this helper; the calling test goes on with its next
        // ExpectGrid.
        ASSERT_GE(index, 0);
        const Grid& g = g_grids.at(index);
        EXPECT_EQ(g.width, width);
        // Checked with ASSERT because the loop indexes rows by the grid's height. Each expected
        // row must also list a value for every column.
        ASSERT_EQ(g.height, static_cast<int32_t>(rows.size()));
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) EXPECT_EQ(g.At(x, y), rows[y][x]) << "cell " << x << "," << y;
    }
};
const std::nullopt_t kUnset = std::nullopt;
}  // namespace

// The table fits this rule: a "\n" starts a new row at once, even at the end of the text, while a
// "\r" swallows the breaks that follow and adds a row only if other text comes after. So "a\n"
// gives 2, "a\r\n" gives 1 and "a\r\n\r\nb" gives 2.
TEST(CsvCount, LinesFollowTheAfterCrRule) {
    struct Case { const char* text; int32_t rows; };
    for (const Case& c : {Case{"", 1}, Case{"a", 1}, Case{"a\n", 2}, Case{"a\r\n", 1}, Case{"a\r\nb", 2},
                          Case{"a\n\nb", 3}, Case{"a\n\rb", 3}, Case{"a\r\rb", 2}, Case{"\r\n\r\n", 1}, Case{"a\r\n\r\nb", 2}})
        EXPECT_EQ(CSV_CountLines(c.text), c.rows) << testing::PrintToString(std::string(c.text));
}

// In a"b,c",d the quotes come too late to open a field, so both commas split and there are 3
// fields. In "a"x,y",z the quote before x does not close the field, so only the last comma splits.
TEST(CsvCount, FieldsHonourQuotesOnlyAtFieldStart) {
    struct Case { const char* row; int32_t fields; };
    for (const Case& c : {Case{"", 1}, Case{"a", 1}, Case{"a,b,", 3}, Case{"\"a,b\",c", 2}, Case{"a\"b,c\",d", 3},
                          Case{"\"a\"x,y\",z", 2}, Case{"\"a\"\",c", 2}, Case{"\"open,to end", 1}})
        EXPECT_EQ(CSV_CountFields(c.row), c.fields) << c.row;
}

TEST_F(CsvTest, LineBreaksDecideTheRowCount) {
    ExpectGrid("x,y\n1,2\n", 2, {{"x", "y"}, {"1", "2"}, {kUnset, kUnset}});
    ExpectGrid("x,y\r\n1,2\r\n", 2, {{"x", "y"}, {"1", "2"}});
    // The blank line is counted as a row but not filled in place: the data moves up and the unset
    // row ends at the bottom.
    ExpectGrid("x,y\n\n1,2", 2, {{"x", "y"}, {"1", "2"}, {kUnset, kUnset}});
    ExpectGrid("a\n\rb", 1, {{"a"}, {"b"}, {kUnset}});
    ExpectGrid("x,y", 2, {{"x", "y"}});
}

TEST_F(CsvTest, QuotedAndDoubledQuotes) {
    ExpectGrid("\"a,b\"\"c\",d", 2, {{"a,b\"c", "d"}});
    // In an unquoted field a doubled quote yields one quote and a single quote is dropped.
    ExpectGrid("a\"\"b,c\"d", 2, {{"a\"b", "cd"}});
    ExpectGrid("\"\",\"x\"", 2, {{"", "x"}});
    ExpectGrid("\"ab\"c,d\"", 1, {{"abc,d"}});  // a quote before 'c' does not close the field
}

TEST_F(CsvTest, FirstRowSetsTheWidth) {
    ExpectGrid("a,b\n1,2,3\n4", 2, {{"a", "b"}, {"1", "2"}, {"4", kUnset}});
    ExpectGrid("a,,\n", 3, {{"a", "", ""}, {kUnset, kUnset, kUnset}});
    // Leading blank lines do not set the width; the first row with text does, and it becomes row
    // 0.
    ExpectGrid("\n\nk,v", 2, {{"k", "v"}, {kUnset, kUnset}, {kUnset, kUnset}});
}

TEST_F(CsvTest, MissingEmptyOrUnfillableFilesGiveMinusOne) {
    EXPECT_EQ(CSV_Load("absent.csv"), -1);
    g_files["empty.csv"] = "";
    EXPECT_EQ(CSV_Load("empty.csv"), -1);
    g_files["breaks.csv"] = "\r\n\n";
    EXPECT_EQ(CSV_Load("breaks.csv"), -1);
    // All three files are turned down before any grid is created.
    EXPECT_TRUE(g_grids.empty());

    g_files["ok.csv"] = "a,b\nc,d";
    g_failCreate = true;
    EXPECT_EQ(CSV_Load("ok.csv"), -1);
    g_failCreate = false;
    // The file has four cells, so the third write fails on a grid that already exists. The loader
    // must then destroy it as well as return -1.
    g_failSetAfter = 2;
    EXPECT_EQ(CSV_Load("ok.csv"), -1);
    ASSERT_EQ(g_grids.size(), 1u);
    EXPECT_TRUE(g_grids[0].destroyed);

    CSV_SetHost(nullptr);
    EXPECT_EQ(CSV_Load("ok.csv"), -1);
    EXPECT_EQ(CSV_Load(nullptr), -1);
}

TEST_F(CsvTest, GridsBeyondWhatTheTextCanFillAreRefused) {
    // A 100 KB text whose first row has 50,001 fields and which has 50,001 rows: 2.5e9 cells.
    g_files["huge.csv"] = std::string(50000, ',') + std::string(50000, '\n');
    EXPECT_EQ(CSV_Load("huge.csv"), -1);
    // Zero means the loader did its own refusing and never called FakeCreate, whose own limit
    // would also have given -1.
    EXPECT_EQ(g_largestAsked, 0) << "the grid was asked for";
    // Sparse grids a text can reasonably ask for still load: a wide first row over short rows.
    std::string ragged = "a,b,c,d,e,f,g,h\n";
    for (int i = 0; i < 200; ++i) ragged += "1\n";
    g_files["ragged.csv"] = ragged;
    const int32_t grid = CSV_Load("ragged.csv");
    ASSERT_GE(grid, 0);
    EXPECT_EQ(g_grids.at(grid).width, 8);
    // One wide row, 200 short ones and the row after the final "\n" make 202. That is 1616 cells
    // from 416 bytes of text, so a limit of one cell per byte would be too strict.
    EXPECT_EQ(g_grids.at(grid).height, 202);
}
