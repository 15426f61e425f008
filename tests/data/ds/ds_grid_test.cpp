// ds_grid_test.cpp - the ds grid: size changes, the cell operation table, regions, disks and
// grid-to-grid regions (overlapping too), statistics and their warnings, value search, shuffle
// and row sort.
#include "data/ds/ds_fixture.h"

#include "data/ds/ds_grid.h"

namespace {

// The tests call CDS_Grid directly, with no script builtins in between. Most fill a grid with
// values that encode their own position, run one operation and compare the whole result with
// literal rows, so a cell read from or written to the wrong place shows up as a wrong number.
// Variations of one operation sit in case tables whose captureless lambdas run against a fresh or
// shared grid. Warnings and error lines are read back through TakeConsole, and one test switches
// the global DsCheckedMode and has to put it back.
class DsGrid : public DsFixture {
protected:
    // Fills cell (x, y) with the number 10 * x + y.
    static void Number(CDS_Grid& g) {
        for (int32_t x = 0; x < g.GetWidth(); ++x)
            for (int32_t y = 0; y < g.GetHeight(); ++y) {
                // The tens digit is the column and the units digit the row, so a 3 x 2 grid reads
                // {0, 10, 20}, {1, 11, 21}.
                RValue v = Real(10 * x + y);
                g.SetCell(x, y, &v);
            }
    }
    // Reads the number without looking at the kind, so the coordinates must lie inside the grid
    // and the cell must not hold a text.
    static double At(CDS_Grid& g, int32_t x, int32_t y) { return g.Cell(x, y)->val; }
    // Cells as a list of rows, numbers only.
    static std::vector<std::vector<double>> Rows(CDS_Grid& g) {
        // The outer index is the row, so the expected literals look like the grid on the page,
        // although cells are addressed x first.
        std::vector<std::vector<double>> rows(size_t(g.GetHeight()));
        for (int32_t y = 0; y < g.GetHeight(); ++y)
            for (int32_t x = 0; x < g.GetWidth(); ++x) rows[size_t(y)].push_back(At(g, x, y));
        return rows;
    }
};

TEST_F(DsGrid, ResizeKeepsTheOverlap) {
    CDS_Grid g(3, 2);
    Number(g);
    RValue s = Str("released");
    g.SetCell(2, 0, &s);
    // One reference belongs to s and the other to the cell, because SetCell shares the text
    // instead of duplicating it.
    EXPECT_EQ(s.str->refCount.load(), 2);
    // Going from 3 x 2 to 2 x 3 keeps columns 0 and 1, drops column 2 with its text, and adds a
    // row that reads as 0.
    g.Resize(2, 3);
    EXPECT_EQ(s.str->refCount.load(), 1);  // column 2 of the old grid released
    EXPECT_EQ(Rows(g), (std::vector<std::vector<double>>{{0, 10}, {1, 11}, {0, 0}}));
    // The height of 4 is remembered even though a width of 0 leaves no cells.
    g.SetSize(0, 4);
    EXPECT_EQ(g.GetWidth(), 0);
    EXPECT_EQ(g.GetHeight(), 4);
    g.SetSize(-3, 2);  // a negative size leaves no cells
    EXPECT_EQ(g.GetWidth(), 0);
    // The cell count is 2^40, which wraps to 0 in 32-bit arithmetic, so the size has to be judged
    // before such a product is trusted.
    CDS_Grid huge(1 << 20, 1 << 20);  // too large to hold: an empty grid rather than a crash
    EXPECT_EQ(huge.GetWidth(), 0);
    Value_Free(&s);
}

TEST_F(DsGrid, CellOperationTable) {
    struct Case {
        int32_t op;
        ValueDesc cell, value, expected;
    };
    // Adding joins only text to text, cell first: "cd" and "ab" give "cdab". With text on one side
    // only, Add overwrites the cell with the value, while Multiply leaves the cell alone. Mixed
    // numeric kinds combine into a plain number, and the unknown operation 7 changes nothing.
    const Case cases[] = {
        {eDsGridOp_Set, N(1), S("ab"), S("ab")},
        {eDsGridOp_Add, S("cd"), S("ab"), S("cdab")},
        {eDsGridOp_Add, S("cd"), N(5), N(5)},
        {eDsGridOp_Add, N(5), S("ab"), S("ab")},
        {eDsGridOp_Add, N(5), N(2.5), N(7.5)},
        {eDsGridOp_Add, I(2), L(3), N(5)},
        {eDsGridOp_Multiply, S("cd"), N(2), S("cd")},
        {eDsGridOp_Multiply, N(2), S("cd"), N(2)},
        {eDsGridOp_Multiply, N(3), N(4), N(12)},
        {eDsGridOp_Multiply, B(1), I(6), N(6)},
        {7, N(3), N(4), N(3)},
    };
    for (const Case& c : cases) {
        RValue cell = Make(c.cell), value = Make(c.value);
        // The operation works in place on two loose values, so the table needs no grid.
        CDS_Grid::ApplyOp(c.op, &cell, &value);
        EXPECT_EQ(Mismatch(cell, c.expected), "") << "op " << c.op << " on " << c.op;
        Value_Free(&cell);
        Value_Free(&value);
    }
}

TEST_F(DsGrid, OpCellOutsideWritesTheConsoleLine) {
    CDS_Grid g(2, 2);
    RValue five = Real(5);
    // Column 2 is one past the end of a grid 2 wide. The 7 is only the index printed in the
    // message, since the grid itself is called directly.
    g.OpCell(7, eDsGridOp_Add, 2, 0, &five);
    EXPECT_EQ(TakeConsole(), "Grid 7, index out of bounds writing [2,0] - size is [2,2]\n");
    g.OpCell(7, eDsGridOp_Add, 1, 1, &five);
    EXPECT_EQ(At(g, 1, 1), 5);
}

TEST_F(DsGrid, RegionsAndDisksClamp) {
    struct Case {
        const char* name;
        void (*run)(CDS_Grid& g, const RValue* v);
        std::vector<std::vector<double>> rows;
    };
    // A region wholly outside must not be clamped onto the border: pulling 5..9 back to the last
    // column and row would wrongly paint (3, 2). A disk includes cells exactly at its radius,
    // hence the cross for radius 1. From (-0.5, -0.5), cell (0, 0) is about 0.71 away and is hit,
    // while (1, 0) is about 1.58 away and is not. Squaring 1e300 overflows a double to infinity,
    // yet every cell must still be covered.
    const Case cases[] = {
        {"region reversed corners", [](CDS_Grid& g, const RValue* v) { g.OpRegion(eDsGridOp_Set, 2, 1, 1, 0, v); },
         {{0, 1, 1, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}}},
        {"region beyond the grid", [](CDS_Grid& g, const RValue* v) { g.OpRegion(eDsGridOp_Add, -5, 2, 99, 99, v); },
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}}},
        {"region wholly outside", [](CDS_Grid& g, const RValue* v) { g.OpRegion(eDsGridOp_Set, 5, 5, 9, 9, v); },
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"disk radius 1", [](CDS_Grid& g, const RValue* v) { g.OpDisk(eDsGridOp_Set, 1, 1, 1, v); },
         {{0, 1, 0, 0}, {1, 1, 1, 0}, {0, 1, 0, 0}}},
        {"disk off the corner", [](CDS_Grid& g, const RValue* v) { g.OpDisk(eDsGridOp_Set, -0.5, -0.5, 1, v); },
         {{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"disk of huge radius", [](CDS_Grid& g, const RValue* v) { g.OpDisk(eDsGridOp_Set, 0, 0, 1e300, v); },
         {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}},
    };
    for (const Case& c : cases) {
        // Each case gets a new grid of zeros, so any 1 in the result was put there by that one
        // call.
        CDS_Grid g(4, 3);
        RValue one = Real(1);
        c.run(g, &one);
        EXPECT_EQ(Rows(g), c.rows) << c.name;
    }
}

TEST_F(DsGrid, GridRegionsCopyWithOffsetsAndOverlap) {
    struct Case {
        const char* name;
        int32_t x1, y1, x2, y2, xpos, ypos;
        std::vector<std::vector<double>> rows;
    };
    // The source is the grid itself, numbered 10 * x + y, 3 x 3.
    const Case cases[] = {
        {"shift right and down", 0, 0, 1, 1, 1, 1, {{0, 10, 20}, {1, 0, 10}, {2, 1, 11}}},
        {"shift left and up", 1, 1, 2, 2, 0, 0, {{11, 21, 20}, {12, 22, 21}, {2, 12, 22}}},
        {"negative destination drops columns", 0, 0, 2, 0, -1, 2, {{0, 10, 20}, {1, 11, 21}, {10, 20, 22}}},
        {"clipped at the far edge", 0, 0, 2, 2, 2, 2, {{0, 10, 20}, {1, 11, 21}, {2, 12, 0}}},
    };
    for (const Case& c : cases) {
        CDS_Grid g(3, 3);
        Number(g);
        // Source and destination are the same grid, so cells must not be read after they were
        // overwritten. In the first case (0, 0) goes to (1, 1) and the old (1, 1) goes to (2, 2).
        // A plain ascending copy would carry the fresh 0 on to (2, 2), where 11 is expected. The
        // second case breaks a plain descending copy in the same way.
        g.OpGridRegion(eDsGridOp_Set, &g, c.x1, c.y1, c.x2, c.y2, c.xpos, c.ypos);
        EXPECT_EQ(Rows(g), c.rows) << c.name;
    }
    CDS_Grid src(2, 2), dst(3, 3);
    Number(src);
    Number(dst);
    // The 2 x 2 source lands with its corner on (1, 0), so (2, 1) becomes 21 + 11 = 32 and column
    // 0 is untouched.
    dst.OpGridRegion(eDsGridOp_Add, &src, 0, 0, 1, 1, 1, 0);
    EXPECT_EQ(Rows(dst), (std::vector<std::vector<double>>{{0, 10, 30}, {1, 12, 32}, {2, 12, 22}}));
}

TEST_F(DsGrid, Statistics) {
    CDS_Grid g(3, 2);
    Number(g);  // 0 10 20 / 1 11 21
    struct Case {
        const char* name;
        void (*run)(const CDS_Grid& g, RValue* r);
        double expected;
    };
    // The column sum has its rows reversed and out of range, 5 to -5, and still gives 10 + 11 =
    // 21. The mean is 63 / 6 = 10.5, and a mean over no cells is 0 instead of a division by zero.
    const Case cases[] = {
        {"sum", [](const CDS_Grid& g, RValue* r) { g.GetSum(r, 0, 0, 2, 1); }, 63},
        {"sum of a column", [](const CDS_Grid& g, RValue* r) { g.GetSum(r, 1, 5, 1, -5); }, 21},
        {"max", [](const CDS_Grid& g, RValue* r) { g.GetMax(r, 0, 0, 2, 1); }, 21},
        {"min", [](const CDS_Grid& g, RValue* r) { g.GetMin(r, 1, 0, 2, 1); }, 10},
        {"mean", [](const CDS_Grid& g, RValue* r) { g.GetMean(r, 0, 0, 2, 1); }, 10.5},
        {"mean of nothing", [](const CDS_Grid& g, RValue* r) { g.GetMean(r, 5, 5, 6, 6); }, 0},
        {"disk sum", [](const CDS_Grid& g, RValue* r) { g.GetDiskSum(r, 1, 0, 1); }, 0 + 10 + 20 + 11},
        {"disk max", [](const CDS_Grid& g, RValue* r) { g.GetDiskMax(r, 0, 0, 1); }, 10},
        {"disk min", [](const CDS_Grid& g, RValue* r) { g.GetDiskMin(r, 2, 1, 1); }, 11},
        {"disk mean", [](const CDS_Grid& g, RValue* r) { g.GetDiskMean(r, 0, 0, 1); }, (0 + 10 + 1) / 3.0},
    };
    for (const Case& c : cases) {
        // Starting from undefined lets the kind check prove that the call wrote a result.
        RValue r = Undefined();
        c.run(g, &r);
        EXPECT_EQ(r.kind, KIND_NUMBER) << c.name;
        EXPECT_DOUBLE_EQ(r.val, c.expected) << c.name;
    }
    RValue r = Undefined();
    g.GetMax(&r, 5, 5, 9, 9);  // no cell inside: the result is left as it was
    // Unlike the mean, which writes 0, a maximum over no cells writes nothing, so callers must
    // initialise the result first.
    EXPECT_EQ(r.kind, KIND_UNDEFINED);
}

TEST_F(DsGrid, MeansSkipAndSumsConvertNonNumbers) {
    CDS_Grid g(2, 1);
    RValue text = Str("4"), two = Real(2);
    g.SetCell(0, 0, &text);
    g.SetCell(1, 0, &two);
    RValue r = Undefined();
    g.GetSum(&r, 0, 0, 1, 0);  // the text converts
    EXPECT_EQ(r.val, 6);
    // The text is left out of both the total and the count: 2 / 1 = 2, not 6 / 2 = 3.
    g.GetMean(&r, 0, 0, 1, 0);  // only the real counts
    EXPECT_EQ(r.val, 2);
    // Radius 5 covers both cells, but the disk sum skips the text that the rectangular sum
    // converts, giving 2 instead of 6.
    g.GetDiskSum(&r, 0, 0, 5);
    EXPECT_EQ(r.val, 2);
    Value_Free(&text);
}

TEST_F(DsGrid, MixedExtremesWarnOnlyInCheckedMode) {
    CDS_Grid g(2, 1);
    RValue text = Str("zz"), one = Real(1);
    g.SetCell(0, 0, &one);
    g.SetCell(1, 0, &text);
    struct Case {
        bool checked;
        void (*run)(const CDS_Grid& g, RValue* r);
        const char* warning;
    };
    const Case cases[] = {
        {true, [](const CDS_Grid& g, RValue* r) { g.GetMax(r, 0, 0, 1, 0); },
         "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n"},
        {true, [](const CDS_Grid& g, RValue* r) { g.GetMin(r, 0, 0, 1, 0); },
         "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n"},
        {true, [](const CDS_Grid& g, RValue* r) { g.GetDiskMax(r, 0, 0, 3); },
         "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n"},
        {true, [](const CDS_Grid& g, RValue* r) { g.GetDiskMin(r, 0, 0, 3); },
         "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n"},
        {false, [](const CDS_Grid& g, RValue* r) { g.GetMax(r, 0, 0, 1, 0); }, ""},
    };
    for (const Case& c : cases) {
        DsCheckedMode = c.checked;
        RValue r = Undefined();
        // Drops any earlier output, so the comparison sees only what this case writes.
        TakeConsole();
        c.run(g, &r);
        EXPECT_EQ(TakeConsole(), c.warning);
        Value_Free(&r);
    }
    // The flag is global and the last case leaves it false, so it is restored for the tests that
    // follow.
    DsCheckedMode = true;
    Value_Free(&text);
}

TEST_F(DsGrid, ValueSearchVisitsXOuter) {
    CDS_Grid g(3, 3);
    RValue seven = Real(7);
    g.SetCell(2, 0, &seven);
    g.SetCell(1, 2, &seven);
    EXPECT_TRUE(g.ValueExists(0, 0, 2, 2, &seven));
    // Both (2, 0) and (1, 2) hold 7. Column 1 is searched before column 2, so (1, 2) is found
    // first; a row-by-row search would report (2, 0).
    EXPECT_EQ(g.ValueX(0, 0, 2, 2, &seven), 1);
    EXPECT_EQ(g.ValueY(0, 0, 2, 2, &seven), 2);
    EXPECT_EQ(g.ValueX(2, 1, 2, 2, &seven), -1);
    EXPECT_TRUE(g.ValueDiskExists(2, 0, 0.5, &seven));
    EXPECT_EQ(g.ValueDiskX(2, 0, 0.5, &seven), 2);
    EXPECT_EQ(g.ValueDiskY(0, 0, 1, &seven), -1);
    // Numbers match within a tolerance, so a difference of 1e-10 still counts as equal.
    RValue near = Real(7 + 1e-10);
    EXPECT_TRUE(g.ValueExists(0, 0, 2, 2, &near));
}

TEST_F(DsGrid, ShuffleFollowsTheSeedAndKeepsTheCells) {
    auto shuffled = [](int32_t seed) {
        // Shuffle draws from the shared random state, so seeding right before it makes two runs
        // comparable.
        Random_Seed(seed);
        CDS_Grid g(3, 2);
        Number(g);
        g.Shuffle();
        return Rows(g);
    };
    auto a = shuffled(5), b = shuffled(5);
    EXPECT_EQ(a, b);
    std::vector<double> all;
    for (auto& row : a) all.insert(all.end(), row.begin(), row.end());
    // Sorting the flattened cells removes the order, leaving a check that no value was lost or
    // duplicated.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<double>{0, 1, 10, 11, 20, 21}));
}

TEST_F(DsGrid, SortRowsByAColumn) {
    CDS_Grid g(2, 4);
    // The second column tags each row with 100 + y, which shows that whole rows move with their
    // key: key 1 started in row 1 and must arrive with 101.
    const double keys[] = {3, 1, 4, 2};
    for (int32_t y = 0; y < 4; ++y) {
        RValue k = Real(keys[y]), tag = Real(100 + y);
        g.SetCell(0, y, &k);
        g.SetCell(1, y, &tag);
    }
    g.Sort(0, 1);
    EXPECT_EQ(Rows(g), (std::vector<std::vector<double>>{{1, 101}, {2, 103}, {3, 100}, {4, 102}}));
    g.Sort(0, -1);
    EXPECT_EQ(Rows(g), (std::vector<std::vector<double>>{{4, 102}, {3, 100}, {2, 103}, {1, 101}}));
    g.Sort(2, 1);  // column equal to the width: nothing
    g.Sort(-1, 1);
    EXPECT_EQ(At(g, 0, 0), 4);
    // Texts that compare greater both ways must not break the sort.
    CDS_Grid mixed(1, 40);
    for (int32_t y = 0; y < 40; ++y) {
        RValue v = y % 3 ? Real(y) : Str("x");
        mixed.SetCell(0, y, &v);
        Value_Free(&v);
    }
    mixed.Sort(0, 1);
    int texts = 0;
    // Rows 0, 3, ... 39 hold text, which makes 14. Only the count is checked, because the order of
    // such a mix is not fixed here.
    for (int32_t y = 0; y < 40; ++y) texts += mixed.Cell(0, y)->kind == KIND_STRING;
    EXPECT_EQ(texts, 14);
}

}  // namespace
