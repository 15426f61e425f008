// Paths: the straight and smooth curves (open and closed) against points worked out by hand, the
// length, time and sampling, the setters' limits, the table, the PATH chunk and the instance
// following a path with each end action.
#include <gtest/gtest.h>

#include <cmath>

#include "datafile/path_chunk.h"
#include "support/world_fixture.h"
#include "world/motion/path.h"

namespace {

// Checks path geometry, the path table, loading from a data file and an instance moving along a
// path. The helpers build a path with one Set call and compare either its computed points or a
// position sampled by fraction of its length, each within a tolerance. The curve tests need no
// global state. The table tests start from an empty table filled between Path_Init and
// Path_FreeAll, so the first path added gets slot 0, and the follow tests rely on that number when
// they start an instance on a path.
CPath MakePath(int32_t kind, bool closed, int32_t precision, std::vector<PathPoint> points) {
    CPath p;
    p.Set(kind, closed, precision, std::move(points));
    return p;
}

// A point of the quadratic curve from s controlled by c to e.
PathPoint Quadratic(PathPoint s, PathPoint c, PathPoint e, float t) {
    // Speed is blended with the same weights as x and y, so a corner whose control point is slow
    // also slows the curve near it.
    const float u = 1 - t;
    return {u * u * s.x + 2 * u * t * c.x + t * t * e.x, u * u * s.y + 2 * u * t * c.y + t * t * e.y,
            u * u * s.speed + 2 * u * t * c.speed + t * t * e.speed};
}

void ExpectPoints(const CPath& path, const std::vector<PathPoint>& want) {
    const auto& got = path.ComputedPoints();
    // The sizes must match before the loop indexes both vectors. A failed ASSERT leaves only this
    // helper, so the calling test still runs its remaining checks.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-3) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-3) << i;
        EXPECT_NEAR(got[i].speed, want[i].speed, 1e-3) << i;
    }
}

// Here t is a fraction of the whole length, not an index into the points: 0 is the start and 1 the
// end.
void ExpectAt(const CPath& path, float t, PathPoint want) {
    const PathPoint got = path.Position(t);
    EXPECT_NEAR(got.x, want.x, 1e-3) << "t=" << t;
    EXPECT_NEAR(got.y, want.y, 1e-3) << "t=" << t;
    EXPECT_NEAR(got.speed, want.speed, 1e-3) << "t=" << t;
}

TEST(PathCurve, StraightPathsRunThroughTheirPointsAndCloseOnTheFirst) {
    const CPath open = MakePath(0, false, 4, {{0, 0, 100}, {100, 0, 50}});
    EXPECT_FLOAT_EQ(open.Length(), 100);
    // Speeds are percentages, and a segment is timed at the mean of its two ends: 100 and 50
    // average 75%, so 100 pixels take 100 / 0.75 = 133.33.
    EXPECT_NEAR(open.Time(), 100 / 0.75, 1e-3);
    ExpectAt(open, 0.5f, {50, 0, 75});
    ExpectAt(open, -3, {0, 0, 100});  // clamped
    ExpectAt(open, 7, {100, 0, 50});

    const CPath triangle = MakePath(0, true, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}});
    // Closing adds a copy of the first point, so three points give four computed ones and the
    // diagonal back to the start counts in the length.
    ExpectPoints(triangle, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 0, 100}});
    const float length = 200 + std::sqrt(20000.0f);
    EXPECT_NEAR(triangle.Length(), length, 1e-3);
    // The length is about 341.42, so half is 170.71. The first side uses up 100 of it, which
    // leaves y = 70.71 on the second side.
    ExpectAt(triangle, 0.5f, {100, length * 0.5f - 100, 100});
    // A tenth of the length, 34.14, is left on the closing diagonal. Divided by the square root of
    // 2 it puts both x and y at 24.14.
    ExpectAt(triangle, 0.9f, {(length - length * 0.9f) / std::sqrt(2.0f), (length - length * 0.9f) / std::sqrt(2.0f), 100});
    ExpectAt(triangle, 1, {0, 0, 100});
}

TEST(PathCurve, SmoothPathsFollowTheQuadraticsBetweenMidpoints) {
    const PathPoint a{0, 0, 100}, b{100, 0, 50}, c{100, 100, 100}, d{0, 100, 50};
    const PathPoint ab{50, 0, 75}, bc{100, 50, 75};
    // Precision 2 places the curve's quarter, half and three-quarter points of each corner.
    const CPath open = MakePath(1, false, 2, {a, b, c});
    // The corner at b is a curve from the midpoint ab to the midpoint bc, with b as its control.
    // An open path keeps its true ends a and c, and the midpoints themselves are not among the
    // computed points.
    ExpectPoints(open, {a, Quadratic(ab, b, bc, 0.25f), Quadratic(ab, b, bc, 0.5f), Quadratic(ab, b, bc, 0.75f), c});
    // Precision 1: one point per corner; the closed square cuts every corner and closes.
    const CPath square = MakePath(1, true, 1, {a, b, c, d});
    // At b the middle of the curve is x = 0.25 * 50 + 0.5 * 100 + 0.25 * 100 = 87.5, y = 0.25 * 50
    // = 12.5 and speed = 0.25 * 75 + 0.5 * 50 + 0.25 * 75 = 62.5. The last entry repeats this
    // first corner to close the loop.
    ExpectPoints(square, {{87.5f, 12.5f, 62.5f}, {87.5f, 87.5f, 87.5f}, {12.5f, 87.5f, 62.5f},
                          {12.5f, 12.5f, 87.5f}, {87.5f, 12.5f, 62.5f}});
    EXPECT_FLOAT_EQ(square.Length(), 300);
    // An eighth of 300 is 37.5, half of the first 75 pixel side: y = 12.5 + 37.5 = 50, with the
    // speed halfway between 62.5 and 87.5.
    ExpectAt(square, 0.125f, {87.5f, 50, 75});
    // Two points, or precision 0, leave only the ends.
    ExpectPoints(MakePath(1, false, 4, {a, b}), {a, b});
    ExpectPoints(MakePath(1, false, 0, {a, b, c, d}), {a, d});
    // Points closer than four pixels to their neighbours are not subdivided further.
    ExpectPoints(MakePath(1, false, 8, {{0, 0, 100}, {2, 0, 100}, {2, 2, 100}}), {{0, 0, 100}, {1.75f, 0.25f, 100}, {2, 2, 100}});
}

TEST(PathCurve, DegeneratePathsAndLimits) {
    CPath p;
    EXPECT_TRUE(p.Closed());
    EXPECT_EQ(p.Precision(), 4);
    // A path without points still answers a position: the origin at full speed.
    ExpectAt(p, 0.5f, {0, 0, 100});
    p.AddPoint(5, 6, 70);
    EXPECT_EQ(p.ComputedPoints().size(), 2u);  // closed: the point and its copy
    p.SetClosed(false);
    EXPECT_EQ(p.ComputedPoints().size(), 1u);
    EXPECT_EQ(p.Length(), 0);
    ExpectAt(p, 0.7f, {5, 6, 70});
    // A kind outside 0 and 1 falls back to 0 rather than to the nearest valid value, so 5 becomes
    // 0 and not 1.
    for (auto [kind, want] : {std::pair{5, 0}, {-1, 0}, {1, 1}, {0, 0}}) {
        p.SetKind(kind);
        EXPECT_EQ(p.Kind(), want) << kind;
    }
    // Precision, unlike the kind, is clamped to the range 0 to 8.
    for (auto [precision, want] : {std::pair{12, 8}, {-3, 0}, {5, 5}}) {
        p.SetPrecision(precision);
        EXPECT_EQ(p.Precision(), want) << precision;
    }
    // An index outside the points yields a fallback point with speed 1, which differs from the
    // speed of 100 that an empty path reports for a position.
    EXPECT_EQ(p.GetPoint(3).speed, 1);
    EXPECT_EQ(p.GetPoint(-1).x, 0);
}

TEST(PathCurve, PointEditsTransformsAndTheirRecomputation) {
    CPath p = MakePath(0, false, 4, {{0, 0, 100}, {10, 0, 100}});
    p.InsertPoint(1, 5, 5, 100);
    p.InsertPoint(4, 9, 9, 100);  // past the count: ignored
    p.ChangePoint(0, 0, 10, 100);
    p.DeletePoint(7);
    ASSERT_EQ(p.PointCount(), 3);
    EXPECT_EQ(p.GetPoint(1).y, 5);
    // The edits leave (0, 10), (5, 5) and (10, 0), two segments of 7.07 each. The length is right
    // only if each edit recomputes the curve.
    EXPECT_NEAR(p.Length(), std::sqrt(50.0f) * 2, 1e-4);
    // Source and destination are the same list here, so the append must add just the three points
    // present at the call; point 3 is then the copy of point 0.
    p.Append(&p);
    EXPECT_EQ(p.PointCount(), 6);
    EXPECT_EQ(p.GetPoint(3).y, 10);
    p.Clear();
    EXPECT_EQ(p.Length(), 0);

    CPath m = MakePath(0, false, 4, {{0, 0, 100}, {10, 0, 40}});
    // Mirroring reflects x about the centre of the path's bounds, here x = 5. The order of the
    // points stays and each speed travels with its point.
    m.Mirror();
    EXPECT_EQ(m.GetPoint(0).x, 10);
    EXPECT_EQ(m.GetPoint(1).x, 0);
    EXPECT_EQ(m.GetPoint(1).speed, 40);
    m.Rotate(90);  // about (5, 0): counter-clockwise on screen, y down
    EXPECT_NEAR(m.GetPoint(0).x, 5, 1e-4);
    EXPECT_NEAR(m.GetPoint(0).y, -5, 1e-4);
    m.Scale(1, 2);  // about (5, 0)
    EXPECT_NEAR(m.GetPoint(0).y, -10, 1e-4);
    m.Flip();
    EXPECT_NEAR(m.GetPoint(0).y, 10, 1e-4);
    m.Shift(1, 1);
    EXPECT_NEAR(m.GetPoint(1).x, 6, 1e-4);
    EXPECT_NEAR(m.Length(), 20, 1e-4);
    // After the shift the points are (6, 11) and (6, -9), so reversing brings y = -9 to the front.
    m.Reverse();
    EXPECT_NEAR(m.GetPoint(0).y, -9, 1e-4);
}

class PathTableTest : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        Path_Init();
    }
    void TearDown() override {
        // Undoes SetUp in reverse order: the paths go before the base fixture is torn down.
        Path_FreeAll();
        WorldFixture::TearDown();
    }

    // Returns the image along with the PATH chunk found in it, since Path_Load takes both. If
    // there is no such chunk, the caller's chunk is left as it was.
    static DataImage Image(std::vector<uint8_t> bytes, DataChunk* chunk) {
        DataImage file(std::move(bytes));
        std::vector<DataChunk> chunks;
        std::string error;
        EXPECT_TRUE(file.ParseFrame(&chunks, &error)) << error;
        for (const DataChunk& c : chunks)
            if (c.tag == DataTag("PATH")) *chunk = c;
        return file;
    }
};

TEST_F(PathTableTest, SlotsNamesCopiesAndDeletion) {
    EXPECT_EQ(Path_Add(), 0);
    EXPECT_EQ(Path_Add(), 1);
    EXPECT_STREQ(Path_GetName(1), "__newpath1");
    Path_Get(0)->AddPoint(1, 2, 100);
    EXPECT_TRUE(Path_Delete(1));
    EXPECT_FALSE(Path_Delete(1));
    EXPECT_STREQ(Path_GetName(1), "<undefined>");
    // The copy is also named after its own slot rather than after its source, which is why
    // "__newpath2" is found below.
    EXPECT_EQ(Path_Duplicate(0), 2);  // deleted slots are not reused
    EXPECT_EQ(Path_Get(2)->GetPoint(0).y, 2);
    EXPECT_EQ(Path_Duplicate(1), -1);
    EXPECT_EQ(Path_Find("__newpath2"), 2);
    EXPECT_EQ(Path_Find("__NEWPATH2"), -1);
    // The count leaves out the deleted slot 1, while the slot count still includes it.
    EXPECT_EQ(Path_Count(), 2);
    EXPECT_EQ(Path_SlotCount(), 3);
    // Assigning fills an empty slot; to itself it is refused with its message.
    EXPECT_TRUE(Path_Assign(1, 0));
    EXPECT_EQ(Path_Get(1)->PointCount(), 1);
    EXPECT_FALSE(Path_Assign(5, 0));
    EXPECT_FALSE(Path_Assign(0, 7));
    ClearErrors();
    // Reporting this error may end in ProcessExited. Either way out is accepted, and the message
    // is checked afterwards.
    try {
        EXPECT_FALSE(Path_Assign(0, 0));
    } catch (const ProcessExited&) {
    }
    EXPECT_EQ(LastMessage(), "ERROR: Can not assign a path to itself!");
}

TEST_F(PathTableTest, TheChunkLoadsEveryRecord) {
    datafile::PathRecord smooth{"pth_smooth", 1, 1, 2, {{0, 0, 100}, {100, 0, 50}, {100, 100, 100}}};
    datafile::PathRecord line{"pth_line", 0, 0, 4, {{0, 0, 100}, {30, 40, 100}}};
    datafile::Writer w;
    // The empty record keeps its place, so pth_line loads into slot 2 and slot 1 stays without a
    // path. Indices in the file are therefore the indices in the table.
    datafile::WritePaths(w, {smooth, std::nullopt, line});
    DataChunk chunk;
    DataImage file = Image(w.Finish(), &chunk);
    ASSERT_TRUE(Path_Load(file, chunk));
    EXPECT_EQ(Path_SlotCount(), 3);
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_EQ(Path_Find("pth_line"), 2);
    const CPath* s = Path_Get(0);
    EXPECT_EQ(s->Kind(), 1);
    EXPECT_TRUE(s->Closed());
    EXPECT_EQ(s->Precision(), 2);
    EXPECT_EQ(s->GetPoint(1).speed, 50);
    EXPECT_FALSE(Path_Get(2)->Closed());
    EXPECT_FLOAT_EQ(Path_Get(2)->Length(), 50);
}

TEST_F(PathTableTest, ADamagedChunkIsRefused) {
    // Point counts one past the chunk and far past it (12 bytes a point).
    for (int32_t delta : {1, 0x15555556}) {
        datafile::Writer w;
        // Only one point is written, while the delta falsifies the stored count. The large delta
        // times 12 is 4294967304, which wraps to 8 in 32 bits, so a size check done in 32-bit
        // arithmetic would see a small number.
        datafile::WritePaths(w, {datafile::PathRecord{"p", 0, 0, 4, {{0, 0, 100}}}}, delta);
        DataChunk chunk;
        DataImage file = Image(w.Finish(), &chunk);
        ClearErrors();
        EXPECT_THROW(Path_Load(file, chunk), ProcessExited);
        EXPECT_NE(LastError().find("Data file is damaged: PATH: path points outside the chunk"), std::string::npos)
            << LastError();
        // A refused chunk must leave no slots behind.
        EXPECT_EQ(Path_SlotCount(), 0);
    }
    // A precision beyond the limit is held to it rather than building a curve without end.
    datafile::Writer w;
    // With points this far apart the four pixel limit does not stop the subdivision, so the
    // precision cap is what bounds the number of points.
    datafile::WritePaths(w, {datafile::PathRecord{"p", 1, 0, 0x7FFFFFFFu, {{0, 0, 100}, {1e30f, 0, 100}, {0, 1e30f, 100}}}});
    DataChunk chunk;
    DataImage file = Image(w.Finish(), &chunk);
    ASSERT_TRUE(Path_Load(file, chunk));
    EXPECT_EQ(Path_Get(0)->Precision(), 8);
}

class PathFollowTest : public PathTableTest {
protected:
    CInstance* inst = nullptr;
    void SetUp() override {
        PathTableTest::SetUp();
        LoadObjects({ObjectNamed("obj_walker")});
        const int32_t p = Path_Add();
        Path_Get(p)->Set(0, false, 4, {{0, 0, 100}, {100, 0, 100}});
        inst = NewInstance(0, 10, 20);
    }
};

TEST_F(PathFollowTest, EachEndActionAtTheEnd) {
    struct Case {
        int32_t action;
        float x, y;
        int32_t index;
        float position, speed, xstart;
    };
    // Speed 30 along 100 pixels: the fourth step passes the end.
    for (const Case& c : {Case{0, 110, 20, -1, 1, 30, 10}, Case{1, 10, 20, 0, 0, 30, 10}, Case{2, 110, 20, 0, 0, 30, 110},
                          Case{3, 110, 20, 0, 1, -30, 10}, Case{7, 110, 20, -1, 1, 30, 10}}) {
        // The previous case moved the instance, and a relative path is laid out from where it
        // stands.
        inst->SetPosition(10, 20);
        // The path is relative, so its end at x = 100 lies at 10 + 100 = 110. Action 0 stops
        // there, 1 jumps back to the start, 2 goes on from the end with a new xstart of 110, and 3
        // turns round with speed -30. The unknown action 7 acts like 0.
        inst->StartPath(0, 30, 1, 0, true, c.action);
        bool ended = false;
        // Only the last result is kept: the steps reach 30, 60, 90 and then 120, past the 100
        // pixels.
        for (int i = 0; i < 4; ++i) ended = inst->AdvancePath();
        EXPECT_TRUE(ended) << c.action;
        EXPECT_FLOAT_EQ(inst->x, c.x) << c.action;
        EXPECT_FLOAT_EQ(inst->y, c.y) << c.action;
        EXPECT_EQ(inst->PathStateIfAny()->path_index, c.index) << c.action;
        EXPECT_FLOAT_EQ(inst->PathStateIfAny()->path_position, c.position) << c.action;
        EXPECT_FLOAT_EQ(inst->PathStateIfAny()->path_speed, c.speed) << c.action;
        EXPECT_FLOAT_EQ(inst->PathStateIfAny()->path_xstart, c.xstart) << c.action;
    }
}

TEST_F(PathFollowTest, AbsoluteStartsOnThePathAndZeroLengthIsRefused) {
    inst->StartPath(0, -25, 1, 0, false, 0);
    EXPECT_FLOAT_EQ(inst->x, 100);  // a negative speed starts at the end
    EXPECT_FLOAT_EQ(inst->y, 0);
    inst->AdvancePath();
    EXPECT_FLOAT_EQ(inst->x, 75);
    const int32_t dot = Path_Add();
    Path_Get(dot)->AddPoint(3, 3, 100);
    inst->StartPath(dot, 5, 1, 0, false, 0);
    // The refused start also takes the instance off the path it was following, yet leaves it where
    // it stood.
    EXPECT_EQ(inst->PathStateIfAny()->path_index, -1);
    EXPECT_FLOAT_EQ(inst->x, 75);
}

}  // namespace
