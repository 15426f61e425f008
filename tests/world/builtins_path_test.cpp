// Path built-ins: queries of present and missing paths, the table built-ins with their messages,
// point edits through the built-ins and the settings' limits.
#include <gtest/gtest.h>

#include "motion_fixture.h"

namespace {

// Makes paths, edits them and reads them back entirely through the built-ins, so the set-up relies
// on the same calls that the tests check. MakePath adds a path and then its points in order, and
// the index it returns is passed to the later calls as a real. Indices 0, 1 and 2 are handed out
// in turn within a test, and some checks depend on that. Refused operations are recognised by
// their message, compared in full.
class PathBuiltinsTest : public MotionFixture {
protected:
    int32_t MakePath(std::initializer_list<PathPoint> points) {
        const int32_t p = int32_t(Call("path_add", nullptr, {}));
        for (const PathPoint& pt : points) Call("path_add_point", nullptr, {double(p), pt.x, pt.y, pt.speed});
        return p;
    }
};

TEST_F(PathBuiltinsTest, QueriesOfAPathAndOfAMissingOne) {
    const int32_t p = MakePath({{0, 0, 100}, {100, 0, 50}, {100, 40, 100}});
    // An open path has only the legs of 100 and 40, 140 in all. Closing it would add a leg back to
    // the start.
    Call("path_set_closed", nullptr, {double(p), 0});
    EXPECT_EQ(CallText("path_get_name", {double(p)}), "__newpath0");
    EXPECT_EQ(CallText("path_name", {7}), "<undefined>");
    struct Case {
        const char* name;
        std::vector<double> args;
        double present, missing;
    };
    // Position 0.5 is 70 along the path, still on the first leg, where the speed has gone from 100
    // toward 50: 100 - 50 * 0.7 = 65. Position 0.875 is 122.5 along, so 22.5 down the second leg.
    // Both legs average speed 75, hence the divisions by 0.75. Point 5 is out of range: it gives x
    // 0 and speed 1, unlike the -1 of a missing path.
    const Case cases[] = {
        {"path_exists", {}, 1, 0},          {"path_get_length", {}, 140, -1},   {"path_get_kind", {}, 0, -1},
        {"path_get_closed", {}, 0, 0},      {"path_get_precision", {}, 4, -1}, {"path_get_number", {}, 3, -1},
        {"path_get_point_x", {1}, 100, -1}, {"path_get_point_y", {2}, 40, -1}, {"path_get_point_speed", {1}, 50, -1},
        {"path_get_point_x", {5}, 0, -1},   {"path_get_point_speed", {5}, 1, -1},
        {"path_get_x", {0.5}, 70, -1},      {"path_get_y", {0.875}, 22.5, -1}, {"path_get_speed", {0.5}, 65, -1},
        {"path_get_time", {0.5}, (100 / 0.75 + 40 / 0.75) / 2, -1},
    };
    for (const Case& c : cases) {
        // Queries that take only the path still get a second argument of 0, which lets one loop
        // serve every row.
        const double a = c.args.empty() ? 0 : c.args[0];
        const std::initializer_list<double> present = {double(p), a}, missing = {99, a};
        EXPECT_NEAR(Call(c.name, nullptr, present), c.present, 1e-3) << c.name;
        EXPECT_EQ(Call(c.name, nullptr, missing), c.missing) << c.name;
    }
    const int32_t empty = int32_t(Call("path_add", nullptr, {}));
    // An existing path without points has length 0, not the -1 of a missing one.
    EXPECT_EQ(Call("path_get_length", nullptr, {double(empty)}), 0);
}

// Points of speed 0: a leg whose two ends stand still is never crossed, so the path has no time
// (-1); one end of speed 0 only slows the leg, and a leg of length 0 takes no time.
TEST_F(PathBuiltinsTest, APathThatIsNeverFinishedHasNoTime) {
    struct Case {
        std::initializer_list<PathPoint> points;
        double time;  // path_get_time at position 1
    };
    // A leg's time is its length over the mean of its end speeds as a percentage: from 0 to 100
    // the mean is 50, so 100 / 0.5 = 200. Speeds 100 and -100 average 0, which counts as never
    // crossed, just like two zeros.
    const Case cases[] = {
        {{{0, 0, 0}, {100, 0, 0}}, -1},
        {{{0, 0, 100}, {100, 0, 0}, {100, 50, 0}}, -1},
        {{{0, 0, 0}, {100, 0, 100}}, 200},
        {{{0, 0, 0}, {0, 0, 0}, {100, 0, 100}}, 200},
        {{{0, 0, 100}, {100, 0, -100}}, -1},
    };
    for (const Case& c : cases) {
        const int32_t p = MakePath(c.points);
        Call("path_set_closed", nullptr, {double(p), 0});
        const double time = Call("path_get_time", nullptr, {double(p), 1});
        EXPECT_NEAR(time, c.time, 1e-3) << "path " << p;
        // Position 0 also gives -1 on such a path: the whole path is judged first, not just the
        // part up to the position.
        EXPECT_NEAR(Call("path_get_time", nullptr, {double(p), 0}), c.time < 0 ? -1 : 0, 1e-3) << "path " << p;
    }
}

TEST_F(PathBuiltinsTest, TableBuiltinsAndTheirMessages) {
    const int32_t p = MakePath({{1, 2, 100}});
    EXPECT_EQ(Reported([&] { EXPECT_EQ(Call("path_duplicate", nullptr, {5}), 0); }), "Trying to duplicate non-existing path.");
    // The copy takes the next index, 1, which the assign and delete calls below rely on.
    EXPECT_EQ(Call("path_duplicate", nullptr, {double(p)}), 1);
    // Assigning a path to itself is refused with the same message as a missing source.
    EXPECT_EQ(Reported([&] { Call("path_assign", nullptr, {double(p), double(p)}); }), "Error assigning a path.");
    EXPECT_EQ(Reported([&] { Call("path_assign", nullptr, {1, 8}); }), "Error assigning a path.");
    EXPECT_EQ(Reported([&] { Call("path_append", nullptr, {8, double(p)}); }), "Appending to non-existing path.");
    EXPECT_EQ(Reported([&] { Call("path_append", nullptr, {double(p), 8}); }), "Appending a non-existing path.");
    // With both missing, the message names the source, so the source is checked before the
    // destination.
    EXPECT_EQ(Reported([&] { Call("path_append", nullptr, {8, 9}); }), "Appending a non-existing path.");
    EXPECT_EQ(Call("path_get_number", nullptr, {double(p)}), 1);
    // A path may be appended to itself; only the points present at the start are copied, so one
    // point becomes two.
    Call("path_append", nullptr, {double(p), double(p)});
    EXPECT_EQ(Call("path_get_number", nullptr, {double(p)}), 2);
    EXPECT_EQ(Reported([&] { EXPECT_EQ(Call("path_delete", nullptr, {9}), 0); }), "Trying to delete non-existing path.");
    EXPECT_EQ(Call("path_delete", nullptr, {1}), 1);
    EXPECT_EQ(Call("path_exists", nullptr, {1}), 0);
    // The freed index 1 is not handed out again, so an old index cannot come to mean a new path.
    EXPECT_EQ(Call("path_add", nullptr, {}), 2);
}

TEST_F(PathBuiltinsTest, PointEditsSettingsAndTransforms) {
    const int32_t p = MakePath({{0, 0, 100}, {10, 0, 100}});
    const double id = p;
    Call("path_insert_point", nullptr, {id, 2, 10, 10, 100});  // n equal to the count appends
    Call("path_insert_point", nullptr, {id, 0, -5, 0, 100});
    Call("path_change_point", nullptr, {id, 9, 1, 1, 1});  // ignored
    // Before this the points are (-5,0), (0,0), (10,0), (10,10); removing index 1 leaves three,
    // with (10,10) as index 2.
    Call("path_delete_point", nullptr, {id, 1});
    EXPECT_EQ(Call("path_get_number", nullptr, {id}), 3);
    EXPECT_EQ(Call("path_get_point_x", nullptr, {id, 0}), -5);
    EXPECT_EQ(Call("path_get_point_y", nullptr, {id, 2}), 10);
    // Any kind other than 1 becomes 0. The row with 1 comes last, so the change is visible after
    // two zeros.
    for (auto [kind, want] : {std::pair{2.0, 0.0}, {-1.0, 0.0}, {1.0, 1.0}}) {
        Call("path_set_kind", nullptr, {id, kind});
        EXPECT_EQ(Call("path_get_kind", nullptr, {id}), want) << kind;
    }
    // Precision is instead clamped to the range 0 to 8, so 12 gives the upper limit and not a
    // default.
    for (auto [precision, want] : {std::pair{12.0, 8.0}, {-3.0, 0.0}}) {
        Call("path_set_precision", nullptr, {id, precision});
        EXPECT_EQ(Call("path_get_precision", nullptr, {id}), want) << precision;
    }
    Call("path_set_kind", nullptr, {id, 0});
    Call("path_clear_points", nullptr, {id});
    EXPECT_EQ(Call("path_get_number", nullptr, {id}), 0);
    EXPECT_EQ(Call("path_get_length", nullptr, {id}), 0);
    Call("path_add_point", nullptr, {id, 0, 0, 100});
    Call("path_add_point", nullptr, {id, 10, 0, 100});
    // Mirroring is about the path's own centre, x = 5, so the two ends change places.
    Call("path_mirror", nullptr, {id});
    EXPECT_EQ(Call("path_get_point_x", nullptr, {id, 0}), 10);
    EXPECT_EQ(Call("path_get_point_x", nullptr, {id, 1}), 0);
    // The turn about (5,0) takes point 0 from (10,0) to (5,-5), and the flip then brings it to
    // (5,5). Without the flip the sign below would be wrong.
    Call("path_rotate", nullptr, {id, 90});
    Call("path_flip", nullptr, {id});
    EXPECT_NEAR(Call("path_get_point_y", nullptr, {id, 0}), 5, 1e-4);
    // Point 0 goes from (5,5) to (5,15) and then (7,15); reversing makes it index 1, which is why
    // the last checks read that index.
    Call("path_rescale", nullptr, {id, 1, 3});
    Call("path_shift", nullptr, {id, 2, 0});
    Call("path_reverse", nullptr, {id});
    EXPECT_NEAR(Call("path_get_point_y", nullptr, {id, 1}), 15, 1e-4);
    EXPECT_NEAR(Call("path_get_point_x", nullptr, {id, 1}), 7, 1e-4);
    // Changes of a missing path do nothing and report nothing.
    EXPECT_EQ(Reported([&] { Call("path_add_point", nullptr, {50, 1, 1, 1}); Call("path_mirror", nullptr, {50}); }), "");
}

}  // namespace
