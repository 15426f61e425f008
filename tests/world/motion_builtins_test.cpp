// Motion built-ins: motion_set, place_snapped, move_wrap and move_random worked out by hand, which
// collision move each of the contact, outside and bounce built-ins asks for, and path_start and
// path_end on an instance.
#include <gtest/gtest.h>

#include <cmath>

#include "motion_fixture.h"
#include "world/collision/instance_iteration.h"
#include "world/compiled_entries.h"

namespace {

class MotionBuiltinsTest : public MotionFixture {
protected:
    CInstance* self = nullptr;
    void SetUp() override {
        MotionFixture::SetUp();
        LoadObjects({ObjectNamed("obj_mover")});
        self = NewInstance(0, 0, 0);
        g_World.roomWidth = 640;
        g_World.roomHeight = 480;
    }
};

TEST_F(MotionBuiltinsTest, MotionSetAndAdd) {
    Call("motion_set", self, {90, 5});
    EXPECT_FLOAT_EQ(self->Direction(), 90);
    EXPECT_FLOAT_EQ(self->Speed(), 5);
    // The y axis points down, so direction 90 (up) gives a negative vertical speed.
    EXPECT_NEAR(self->VSpeed(), -5, 1e-5);
    // Adds 5 to the right to the 5 upwards: (5, -5) points to 45 degrees.
    Call("motion_add", self, {0, 5});
    EXPECT_NEAR(self->HSpeed(), 5, 1e-5);
    EXPECT_NEAR(self->Direction(), 45, 1e-4);
}

// The entries compiled code calls: motion_set and move_snap (halves go to the even neighbour).
TEST_F(MotionBuiltinsTest, CompiledEntriesSetMotionAndSnapAsTheBuiltIns) {
    Inline_MotionSet(self, 90, 5);
    EXPECT_FLOAT_EQ(self->Direction(), 90);
    EXPECT_FLOAT_EQ(self->Speed(), 5);
    EXPECT_NEAR(self->VSpeed(), -5, 1e-5);
    MotionCollision c = Motion_Collision();
    c.moveSnap = Instance_MoveSnap;
    Motion_SetCollision(c);
    struct Case {
        float x, y;
        double hsnap, vsnap;
        float wantX, wantY;
    };
    // 48/32 is 1.5 and goes to 2, 80/32 is 2.5 and also goes to 2, so both give 64; -40/16 is -2.5
    // and gives -32. A snap of 0 leaves that axis alone.
    for (const Case& k : {Case{48, 7, 32, 0, 64, 7}, Case{80, 7, 32, 0, 64, 7}, Case{50, 23, 0, 10, 50, 20},
                          Case{-40, 30, 16, 16, -32, 32}}) {
        self->SetPosition(k.x, k.y);
        Inline_MoveSnap(self, k.hsnap, k.vsnap);
        EXPECT_FLOAT_EQ(self->x, k.wantX) << k.x << " by " << k.hsnap;
        EXPECT_FLOAT_EQ(self->y, k.wantY) << k.y << " by " << k.vsnap;
    }
}

TEST_F(MotionBuiltinsTest, PlaceSnapped) {
    struct Case {
        float x, y;
        double hsnap, vsnap, want;
    };
    // A snap of 0 leaves its axis unchecked, and 48.0005 still counts as a multiple of 16, so the
    // comparison has a tolerance.
    for (const Case& c : {Case{48, 0, 32, 0, 0}, Case{48, 0, 16, 0, 1}, Case{48, 10, 0, 0, 1}, Case{48, 10, 16, 32, 0},
                          Case{48, 64, 16, 32, 1}, Case{48.0005f, 64, 16, 32, 1}, Case{48, 10, 0, 5, 1}}) {
        self->SetPosition(c.x, c.y);
        EXPECT_EQ(Call("place_snapped", self, {c.hsnap, c.vsnap}), c.want) << c.x << "," << c.y << " " << c.hsnap << "," << c.vsnap;
    }
}

TEST_F(MotionBuiltinsTest, MoveWrapWrapsByTheRoomAndMargin) {
    struct Case {
        float x, y;
        double hor, vert, margin;
        float wantX, wantY;
    };
    // A wrap shifts by the room size plus twice the margin: 650 with margin 5 becomes 650 - 650 =
    // 0. At -3 the instance is still within the margin of 5 and stays.
    for (const Case& c : {Case{-1, 10, 1, 1, 0, 639, 10}, Case{650, 10, 1, 1, 5, 0, 10}, Case{-1, -1, 0, 1, 0, -1, 479},
                          Case{20, 490, 1, 1, 0, 20, 10}, Case{-3, 10, 1, 0, 5, -3, 10}}) {
        self->SetPosition(c.x, c.y);
        Call("move_wrap", self, {c.hor, c.vert, c.margin});
        EXPECT_FLOAT_EQ(self->x, c.wantX) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(self->y, c.wantY) << c.x << "," << c.y;
    }
}

TEST_F(MotionBuiltinsTest, MoveRandomPicksAFreeSnappedPlaceOrStays) {
    // The left half of the room is solid: every place chosen lies in the right half, snapped.
    solids = {{0, 0, 319, 480}};
    // The place is random, so the call is repeated and only its bounds and snapping are checked.
    // Box edges count as blocked, which makes 320 the first free column.
    for (int i = 0; i < 20; ++i) {
        Call("move_random", self, {32, 16});
        EXPECT_GE(self->x, 320);
        EXPECT_LT(self->x, 640);
        EXPECT_EQ(std::fmod(self->x, 32.0f), 0);
        EXPECT_EQ(std::fmod(self->y, 16.0f), 0);
        EXPECT_LT(self->y, 480);
    }
    solids = {{0, 0, 640, 480}};
    // A place outside the room, so an unchanged position can't be mistaken for a chosen one.
    self->SetPosition(-5, -7);
    Call("move_random", self, {0, 0});
    EXPECT_FLOAT_EQ(self->x, -5);
    EXPECT_FLOAT_EQ(self->y, -7);
}

TEST_F(MotionBuiltinsTest, ContactOutsideAndBounceAskForTheirMoves) {
    solids = {{100, 100, 200, 200}};
    Call("move_contact", self, {90});  // free where it stands
    self->SetPosition(150, 150);
    Call("move_contact", self, {90});  // inside a solid: out along the direction
    Call("move_contact_all", self, {0, 12});
    Call("move_contact_solid", self, {0, 13});
    Call("move_outside_all", self, {0, 14});
    Call("move_outside_solid", self, {0, 15});
    Call("move_bounce", self, {0});
    Call("move_bounce_solid", self, {1});
    Call("move_bounce_all", self, {1});
    EXPECT_EQ(moves, (std::vector<std::string>{"contact solid -1", "outside solid -1", "contact all 12", "contact solid 13",
                                               "outside all 14", "outside solid 15", "bounce solid", "bounce solid advanced",
                                               "bounce all advanced"}));
}

TEST_F(MotionBuiltinsTest, PathStartAndEnd) {
    const int32_t path = Path_Add();
    // A straight line of length 100 at speed 100 percent, so a step of 10 advances the position by
    // 0.1.
    Path_Get(path)->Set(0, false, 4, {{0, 0, 100}, {0, 100, 100}});
    self->SetPosition(50, 50);
    Call("path_start", self, {double(path), 10, 0, 1});  // absolute: onto the first point
    EXPECT_FLOAT_EQ(self->x, 0);
    EXPECT_FLOAT_EQ(self->y, 0);
    self->AdvancePath();
    EXPECT_FLOAT_EQ(self->y, 10);
    Call("path_end", self, {});
    // Ending the path clears its index but keeps the position reached and leaves the instance
    // where it is.
    EXPECT_EQ(self->PathStateIfAny()->path_index, -1);
    EXPECT_FLOAT_EQ(self->PathStateIfAny()->path_position, 0.1f);
    EXPECT_FLOAT_EQ(self->y, 10);
    self->SetPosition(50, 50);
    Call("path_start", self, {double(path), 10, 0, 0});  // relative: the path starts where it stands
    self->AdvancePath();
    EXPECT_FLOAT_EQ(self->x, 50);
    EXPECT_FLOAT_EQ(self->y, 60);
}

}  // namespace
