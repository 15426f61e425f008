// Motion grids: routes through a maze (fewest cells, cell centres, the preference order), the
// diagonal rule, refusals that leave the path as it was, cells after a search, rectangles, the
// marking of instances, the table and the copy into a ds grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ds/ds_grid.h"
#include "data/ds/ds_tables.h"
#include "motion_fixture.h"

namespace {

class MpGridTest : public MotionFixture {
protected:
    // A grid of 16-pixel cells at (0, 0) from rows of text: '#' blocked, anything else free.
    int32_t GridOf(const std::vector<std::string>& rows) {
        const int32_t id = int32_t(Call("mp_grid_create", nullptr, {0, 0, double(rows[0].size()), double(rows.size()), 16, 16}));
        for (size_t v = 0; v < rows.size(); ++v)
            for (size_t h = 0; h < rows[v].size(); ++h)
                if (rows[v][h] == '#') Call("mp_grid_add_cell", nullptr, {double(id), double(h), double(v)});
        return id;
    }
    static std::vector<std::pair<float, float>> Points(int32_t path) {
        std::vector<std::pair<float, float>> out;
        const CPath* p = Path_Get(path);
        for (int32_t i = 0; i < p->PointCount(); ++i) out.emplace_back(p->GetPoint(i).x, p->GetPoint(i).y);
        return out;
    }
    static float Centre(int32_t cell) { return float(cell * 16 + 8); }
    // Every cell of the grid is 0 or -1.
    static void ExpectOnlyFreeAndBlocked(int32_t id) {
        const CGrid* g = MpGrid_Get(id);
        for (int32_t h = 0; h < g->HCells(); ++h)
            for (int32_t v = 0; v < g->VCells(); ++v) {
                const int32_t c = g->GetCell(h, v);
                EXPECT_TRUE(c == 0 || c == -1) << h << "," << v << " holds " << c;
            }
    }
};

TEST_F(MpGridTest, AMazeGivesItsOnlyShortestRoute) {
    const int32_t id = GridOf({
        "..#..",
        "#.#.#",
        ".....",
        ".###.",
        "...#.",
    });
    const int32_t path = Path_Add();
    ASSERT_EQ(Call("mp_grid_path", nullptr, {double(id), double(path), 3, 5, 75, 77, 0}), 1);
    std::vector<std::pair<float, float>> want{{3, 5}};
    for (auto [h, v] : {std::pair{1, 0}, {1, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {4, 3}}) want.emplace_back(Centre(h), Centre(v));
    want.emplace_back(75, 77);
    EXPECT_EQ(Points(path), want);
    const CPath* p = Path_Get(path);
    EXPECT_EQ(p->Kind(), 0);
    EXPECT_FALSE(p->Closed());
    EXPECT_EQ(p->GetPoint(4).speed, 100);
    ExpectOnlyFreeAndBlocked(id);
    // Every bend of this maze has a blocked corner, so diagonals change nothing.
    ASSERT_EQ(Call("mp_grid_path", nullptr, {double(id), double(path), 3, 5, 75, 77, 1}), 1);
    EXPECT_EQ(Points(path), want);
    ExpectOnlyFreeAndBlocked(id);
    // In the open a diagonal step goes straight across.
    const int32_t open = GridOf({"...", "...", "..."});
    ASSERT_EQ(Call("mp_grid_path", nullptr, {double(open), double(path), 8, 8, 40, 40, 1}), 1);
    EXPECT_EQ(Points(path), (std::vector<std::pair<float, float>>{{8, 8}, {24, 24}, {40, 40}}));
}

TEST_F(MpGridTest, NoRouteOrABadEndLeavesThePathAsItWas) {
    const int32_t id = GridOf({
        ".#.",
        "#..",
        "...",
    });
    const int32_t path = Path_Add();
    Path_Get(path)->AddPoint(1, 2, 100);
    struct Case {
        double xs, ys, xg, yg, diagonal;
    };
    for (const Case& c : {Case{8, 8, 40, 40, 0}, Case{8, 8, 24, 24, 1},  // walled in: a diagonal never squeezes past
                          Case{40, 40, 24, 8, 0},                          // goal cell blocked
                          Case{-1, 40, 40, 40, 0}, Case{40, 40, 48, 40, 0}, Case{40, 40, 40, 48, 0}}) {
        EXPECT_EQ(Call("mp_grid_path", nullptr, {double(id), double(path), c.xs, c.ys, c.xg, c.yg, c.diagonal}), 0)
            << c.xs << "," << c.ys << " -> " << c.xg << "," << c.yg;
        ASSERT_EQ(Path_Get(path)->PointCount(), 1);
        EXPECT_EQ(Path_Get(path)->GetPoint(0).y, 2);
    }
    ExpectOnlyFreeAndBlocked(id);
    // From a point to another in the same cell: the two points.
    ASSERT_EQ(Call("mp_grid_path", nullptr, {double(id), double(path), 33, 34, 40, 41, 0}), 1);
    EXPECT_EQ(Points(path), (std::vector<std::pair<float, float>>{{33, 34}, {40, 41}}));
    // A missing path is reported and nothing is answered.
    EXPECT_EQ(Reported([&] { EXPECT_EQ(Call("mp_grid_path", nullptr, {double(id), 99, 8, 8, 8, 8, 0}), -999); }),
              "Trying to assign to a non-existing path.");
}

TEST_F(MpGridTest, ADiagonalRouteNeverCutsABlockedCorner) {
    // A grid where a cell is also one step from a diagonal neighbour whose two side cells are
    // blocked: the route must come through its open side instead.
    const int32_t id = GridOf({
        "#.....",
        "#..#.#",
        "##....",
        "#..#..",
        "#....#",
    });
    const int32_t path = Path_Add();
    ASSERT_EQ(Call("mp_grid_path", nullptr, {double(id), double(path), Centre(4), Centre(1), Centre(1), Centre(1), 1}), 1);
    const std::vector<std::pair<float, float>> points = Points(path);
    const CGrid* g = MpGrid_Get(id);
    for (size_t i = 1; i < points.size(); ++i) {
        const int32_t h0 = int32_t(points[i - 1].first) / 16, v0 = int32_t(points[i - 1].second) / 16;
        const int32_t h1 = int32_t(points[i].first) / 16, v1 = int32_t(points[i].second) / 16;
        ASSERT_LE(std::abs(h1 - h0) + std::abs(v1 - v0), 2) << i;
        ASSERT_EQ(g->GetCell(h1, v1), 0) << i;
        if (h1 != h0 && v1 != v0) {
            EXPECT_EQ(g->GetCell(h1, v0), 0) << "corner cut at step " << i;
            EXPECT_EQ(g->GetCell(h0, v1), 0) << "corner cut at step " << i;
        }
    }
}

TEST_F(MpGridTest, RectanglesCellsAndTheTable) {
    const int32_t id = int32_t(Call("mp_grid_create", nullptr, {100, 50, 4, 3, 10, 20}));
    // Corners in any order; x 95 lies less than a cell left of the grid and still falls in column 0.
    Call("mp_grid_add_rectangle", nullptr, {double(id), 121, 69, 95, 50});
    const CGrid* g = MpGrid_Get(id);
    std::string cells;
    for (int32_t v = 0; v < 3; ++v) {
        for (int32_t h = 0; h < 4; ++h) cells += g->GetCell(h, v) ? '#' : '.';
        cells += '/';
    }
    EXPECT_EQ(cells, "###./..../..../");
    Call("mp_grid_clear_rectangle", nullptr, {double(id), 110, 50, 500, 500});
    Call("mp_grid_add_cell", nullptr, {double(id), 3, 2});
    Call("mp_grid_add_cell", nullptr, {double(id), 4, 2});  // outside: ignored
    EXPECT_EQ(Call("mp_grid_get_cell", nullptr, {double(id), 0, 0}), -1);
    EXPECT_EQ(Call("mp_grid_get_cell", nullptr, {double(id), 1, 0}), 0);
    EXPECT_EQ(Call("mp_grid_get_cell", nullptr, {double(id), 3, 2}), -1);
    EXPECT_EQ(Call("mp_grid_get_cell", nullptr, {double(id), 9, 9}), -1);
    EXPECT_EQ(Call("mp_grid_get_cell", nullptr, {7, 0, 0}), -1);
    Call("mp_grid_clear_cell", nullptr, {double(id), 3, 2});
    EXPECT_EQ(Call("mp_grid_get_cell", nullptr, {double(id), 3, 2}), 0);
    Call("mp_grid_clear_all", nullptr, {double(id)});
    EXPECT_EQ(Call("mp_grid_get_cell", nullptr, {double(id), 0, 0}), 0);

    EXPECT_EQ(Call("mp_grid_create", nullptr, {0, 0, 1, 1, 1, 1}), 1);
    Call("mp_grid_destroy", nullptr, {0});
    EXPECT_EQ(MpGrid_Count(), 1);
    EXPECT_EQ(Call("mp_grid_create", nullptr, {0, 0, 1, 1, 1, 1}), 0);
    // Cells of no size or a grid past the limit are refused.
    for (auto args : {std::vector<double>{0, 0, 4, 4, 0, 16}, {0, 0, -1, 4, 16, 16}, {0, 0, 100000, 100000, 1, 1}}) {
        EXPECT_NE(Reported([&] { EXPECT_EQ(Call("mp_grid_create", nullptr, {args[0], args[1], args[2], args[3], args[4], args[5]}), -1); }),
                  "");
    }
}

TEST_F(MpGridTest, InstancesBlockTheCellsOfTheirBoxes) {
    LoadObjects({ObjectNamed("obj_wall")});
    const int32_t id = int32_t(Call("mp_grid_create", nullptr, {0, 0, 6, 6, 10, 10}));
    CInstance* a = NewInstance(0, 0, 0);
    CInstance* b = NewInstance(0, 0, 0);
    CInstance* gone = NewInstance(0, 0, 0);
    for (auto [inst, box] : {std::pair{a, InstanceBox{5, 5, 14, 9}}, {b, InstanceBox{40, 30, 75, 59}}, {gone, InstanceBox{20, 20, 29, 29}}}) {
        inst->instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
        inst->bbox_left = box.left, inst->bbox_top = box.top, inst->bbox_right = box.right, inst->bbox_bottom = box.bottom;
    }
    gone->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    targetInstances = {a, b, gone};
    Call("mp_grid_add_instances", a, {double(id), 0, 0});
    const CGrid* g = MpGrid_Get(id);
    std::string cells;
    for (int32_t v = 0; v < 6; ++v) {
        for (int32_t h = 0; h < 6; ++h) cells += g->GetCell(h, v) ? '#' : '.';
        cells += '/';
    }
    EXPECT_EQ(cells, "##..../....../....../....##/....##/....##/");
}

TEST_F(MpGridTest, CopiesIntoADsGridOfTheSameSize) {
    Ds_Init();
    const int32_t id = GridOf({"#..", "..#"});
    const int32_t same = DsGrid_Create(3, 2), other = DsGrid_Create(2, 3);
    Call("mp_grid_to_ds_grid", nullptr, {double(id), double(same)});
    int32_t count = 0;
    CDS_Grid* ds = DS_GetGridTable(&count)[same];
    std::string cells;
    for (int32_t v = 0; v < 2; ++v)
        for (int32_t h = 0; h < 3; ++h) cells += std::to_string(int(ds->Cell(h, v)->val)) + " ";
    EXPECT_EQ(cells, "-1 0 0 0 0 -1 ");
    EXPECT_EQ(Reported([&] { Call("mp_grid_to_ds_grid", nullptr, {double(id), double(other)}); }),
              "Error, grid sizes do not match (mp_grid_to_ds_grid) ");
    EXPECT_EQ(Reported([&] { Call("mp_grid_to_ds_grid", nullptr, {double(id), 50}); }), "Invalid source or destination grid");
    EXPECT_EQ(Reported([&] { Call("mp_grid_to_ds_grid", nullptr, {9, double(same)}); }), "Invalid source or destination grid");
    Ds_Shutdown();
}

}  // namespace
