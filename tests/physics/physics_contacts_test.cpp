// Contacts of a step turned into collision events: one pair of events per touching fixture pair
// and frame, the collision data answered inside those events and nothing outside, categories
// from the objects' collision events, and instances destroyed during the events.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/physics_test_world.h"

namespace {

using PhysicsContacts = PhysicsFixture;

struct Seen {
    int code;
    int32_t self, other;
    double points, x0, y0, nx, ny;
    bool operator==(const Seen&) const = default;
};

TEST_F(PhysicsContacts, TouchingBodiesRaiseOnePairOfEventsAFrameWithTheirData) {
    struct Case {
        int32_t updateSpeed, roomSpeed;
        int manifolds;  // library steps a frame, each recording one manifold
    } cases[] = {{60, 60, 1}, {60, 20, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifolds);
        NewWorld(c.updateSpeed, c.roomSpeed);
        CInstance* floor = Box(kFloor, 200, 300, 200, 10, 0);
        CInstance* box = Box(kBox, 200, 280, 10, 10, 1);  // resting on the floor's top at 290
        std::vector<Seen> seen;
        behaviour = [&](int code, CInstance* self, CInstance* other) {
            seen.push_back({code, self->id, other->id, Var(self, "phy_collision_points"), Var(self, "phy_collision_x", 0),
                            Var(self, "phy_collision_y", 0), Var(self, "phy_col_normal_x", 0), Var(self, "phy_col_normal_y", 0)});
        };
        StepFrames(1);  // the library finds the new pair at the end of its first step
        seen.clear();
        StepFrames(1);
        behaviour = nullptr;
        ASSERT_EQ(seen.size(), 2u);
        // The box's event with the floor, then the floor's with the box (or the other order:
        // the library decides which fixture is A).
        const Seen& ofBox = seen[0].code == kBoxHitsFloor ? seen[0] : seen[1];
        const Seen& ofFloor = seen[0].code == kBoxHitsFloor ? seen[1] : seen[0];
        EXPECT_EQ(ofBox.code, kBoxHitsFloor);
        EXPECT_EQ(ofBox.other, floor->id);
        EXPECT_EQ(ofFloor.code, kFloorHitsBox);
        EXPECT_EQ(ofFloor.other, box->id);
        for (const Seen& s : seen) {
            EXPECT_EQ(s.points, 2 * c.manifolds);  // a box on a floor touches at two points a step
            EXPECT_NEAR(s.y0, 290, 1.0);
            EXPECT_GE(s.x0, 189);
            EXPECT_LE(s.x0, 211);
            EXPECT_NEAR(std::fabs(s.ny), 1, 1e-5);
            EXPECT_NEAR(s.nx, 0, 1e-5);
        }
        // Both events saw one contact: the same data from either side.
        EXPECT_EQ(seen[0].points, seen[1].points);
        EXPECT_EQ(seen[0].ny, seen[1].ny);
        // Outside the events there is nothing to read.
        EXPECT_EQ(Var(box, "phy_collision_points"), 0);
        EXPECT_TRUE(std::isnan(Var(box, "phy_collision_x", 0)));
        EXPECT_TRUE(std::isnan(Var(box, "phy_col_normal_y", 0)));
        EXPECT_EQ(world->ContactCount(), 0);
        // The data never answer for an instance that is not part of the contact.
        float x, y;
        EXPECT_FALSE(world->GetCollisionPoint(floor, 0, &x, &y));
    }
}

// Bodies only collide when their objects have collision events between them: a ghost falls
// through the floor without events; two boxes (events with their own object) stack.
TEST_F(PhysicsContacts, OnlyObjectsWithCollisionEventsCollide) {
    Box(kFloor, 200, 300, 200, 10, 0);
    CInstance* ghost = Box(kGhost, 100, 270, 10, 10, 1);
    CInstance* lower = Box(kBox, 300, 280, 10, 10, 1);
    CInstance* upper = Box(kBox, 300, 250, 10, 10, 1);
    StepFrames(90);
    EXPECT_GT(ghost->y, 320);
    EXPECT_NEAR(lower->y, 280, 1);
    EXPECT_NEAR(upper->y, 260, 1);
    for (const EventCall& call : calls) EXPECT_NE(call.self, ghost->id);
    EXPECT_EQ(world->Category(lower->PhysicsBody()->category).mask & world->Category(lower->PhysicsBody()->category).bit,
              world->Category(lower->PhysicsBody()->category).bit);
    EXPECT_EQ(ghost->PhysicsBody()->category, -1);
}

// An instance destroyed in its own collision event still lets the other have its event; its
// body goes at the next step.
TEST_F(PhysicsContacts, AnInstanceDestroyedInItsEventLeavesTheOtherItsEvent) {
    CInstance* floor = Box(kFloor, 200, 300, 200, 10, 0);
    CInstance* box = Box(kBox, 200, 280, 10, 10, 1);
    StepFrames(1);
    calls.clear();
    behaviour = [&](int code, CInstance* self, CInstance*) {
        if (code == kBoxHitsFloor) self->instanceFlags |= INSTANCE_FLAG_DESTROYED;
        if (code == kFloorHitsBox) floor->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    };
    StepFrames(1);
    behaviour = nullptr;
    int boxEvents = 0, floorEvents = 0;
    for (const EventCall& call : calls) (call.self == box->id ? boxEvents : floorEvents)++;
    EXPECT_EQ(boxEvents, 1);
    EXPECT_EQ(floorEvents, 1);
    StepFrames(1);
    EXPECT_EQ(box->PhysicsBody(), nullptr);
    EXPECT_EQ(floor->PhysicsBody(), nullptr);
    EXPECT_EQ(world->World()->GetBodyCount(), 0);
}

// A fixture removed while its contact waits on the stack drops that contact.
TEST_F(PhysicsContacts, ARemovedFixtureDropsItsContacts) {
    CInstance* floor = Box(kFloor, 200, 300, 200, 10, 0);
    Box(kBox, 200, 280, 10, 10, 1);
    Box(kBox, 250, 280, 10, 10, 1);  // a second contact with the same floor fixture
    StepFrames(1);
    calls.clear();
    behaviour = [&](int code, CInstance*, CInstance*) {
        if (code == kBoxHitsFloor || code == kFloorHitsBox) floor->PhysicsBody()->RemoveFixture(0);
    };
    StepFrames(1);
    behaviour = nullptr;
    // The first dispatched contact removed the floor fixture: the other pair raised nothing.
    EXPECT_EQ(calls.size(), 2u);
}

}  // namespace
