// The collision-event pass: events both ways once per pair and step, partners' children, the
// solid rule, instances destroyed during the pass and purged after it, animated precise masks
// queried every step, removal under a stale box, and the pass by the object-pair table.
#include <gtest/gtest.h>

#include "collision_fixture.h"

namespace {

constexpr int32_t kA = 0, kB = 1, kChildOfB = 2, kOneSided = 3, kQuiet = 4, kEventsWall = 5, kMover = 6;

datafile::ObjectRecord Solid(datafile::ObjectRecord r) {
    r.solid = true;
    return r;
}

class CollisionEventsTest : public CollisionFixture {
protected:
    void SetUp() override {
        CollisionFixture::SetUp();
        Load();
    }
    // Codes: 0 A meets B, 1 B meets A, 2 one-sided meets quiet, 3 mover meets wall, 4 wall meets mover.
    void Load() {
        LoadObjects({
            ObjectNamed("obj_a", -1, {{EVENT_COLLISION, kB, 0}}),
            ObjectNamed("obj_b", -1, {{EVENT_COLLISION, kA, 1}}),
            ObjectNamed("obj_child_of_b", kB),
            ObjectNamed("obj_one_sided", -1, {{EVENT_COLLISION, kQuiet, 2}}),
            ObjectNamed("obj_quiet"),
            Solid(ObjectNamed("obj_wall", -1, {{EVENT_COLLISION, kMover, 4}})),
            Solid(ObjectNamed("obj_mover", -1, {{EVENT_COLLISION, kEventsWall, 3}})),
        });
        Object_LinkParents();
        ObjectLists_Build();
    }
    std::vector<EventCall> Take() {
        std::vector<EventCall> out = calls;
        calls.clear();
        return out;
    }
    static EventCall Call(int code, const CInstance* self, const CInstance* other) {
        return {code, self->id, other->id, EVENT_COLLISION, other->object_index, -1};
    }
    // The event context's object is the one that owns the running code; compare the rest.
    static std::vector<EventCall> Plain(std::vector<EventCall> list) {
        for (EventCall& c : list) c.object = -1;
        return list;
    }
    static bool Queued(const CInstance* inst) {
        const InstanceListNode* node = inst->CollisionNodeIfAny();
        return node && node->next != node;
    }
};

TEST_F(CollisionEventsTest, APairExchangesEventsOnceAndStaysWhereItIs) {
    CInstance* a = Place(kA, 0, 0, block);
    CInstance* b = Place(kB, 5, 5, block);
    Place(kB, 300, 300, block);  // far away: nothing
    Run_CollisionEvents();
    const std::vector<EventCall> got = Plain(Take());
    ASSERT_EQ(got.size(), 2u);
    // The newest candidate is queried first: b finds a.
    EXPECT_EQ(got[0], Call(1, b, a));
    EXPECT_EQ(got[1], Call(0, a, b));
    EXPECT_EQ(a->x, 0);
    EXPECT_EQ(b->x, 5);
    // Still touching next step: the partner was queued again.
    Run_CollisionEvents();
    EXPECT_EQ(Take().size(), 2u);
}

TEST_F(CollisionEventsTest, PartnersChildrenAndOneSidedEvents) {
    CInstance* a = Place(kA, 0, 0, block);
    CInstance* c = Place(kChildOfB, 3, 3, block);
    CInstance* d = Place(kOneSided, 200, 0, block);
    CInstance* q = Place(kQuiet, 205, 0, block);
    Run_CollisionEvents();
    std::vector<EventCall> got = Plain(Take());
    std::sort(got.begin(), got.end(), [](const EventCall& x, const EventCall& y) { return x.code < y.code; });
    // The child gets the partner's event through its parent; the quiet object has none of its own.
    EXPECT_EQ(got, (std::vector<EventCall>{Call(0, a, c), Call(1, c, a), Call(2, d, q)}));
}

TEST_F(CollisionEventsTest, SolidInstancesGoBackAndTryTheirSpeedAgain) {
    CInstance* wall = Place(kEventsWall, 12, 0, block);
    CInstance* mover = Place(kMover, 0, 0, block);
    mover->SetHSpeed(4);
    mover->xprevious = 0;
    mover->SetPosition(4, 0);  // into the wall
    Run_CollisionEvents();
    EXPECT_EQ(Plain(Take()).size(), 2u);
    // Moved by its speed again, it still meets the wall: back where it was.
    EXPECT_EQ(mover->x, 0);
    EXPECT_EQ(wall->x, 12);

    // A mover that turns round in its event ends where its new speed takes it.
    behaviour = [](int code, CInstance* self, CInstance*) {
        if (code == 3) self->SetHSpeed(-4);
    };
    mover->xprevious = 0;
    mover->SetPosition(4, 0);
    Run_CollisionEvents();
    EXPECT_EQ(mover->x, -4);
    EXPECT_FALSE(mover->CollisionInstance(wall, true));
}

TEST_F(CollisionEventsTest, InstancesDestroyedDuringThePassAreSkippedAndPurgedSafely) {
    CInstance* a = Place(kA, 0, 0, block);
    CInstance* b1 = Place(kB, 4, 0, block);
    CInstance* b2 = Place(kB, 0, 4, block);
    static CInstance* victims[2];
    victims[0] = b1;
    victims[1] = b2;
    // The first event destroys the other partner before its pair comes up.
    behaviour = [](int code, CInstance*, CInstance* other) {
        if (code != 1) return;
        CInstance* victim = other == victims[0] ? victims[1] : victims[0];
        if (!(victim->instanceFlags & INSTANCE_FLAG_DESTROYED)) Instance_Destroy(victim);
    };
    Run_CollisionEvents();
    std::vector<EventCall> got = Plain(Take());
    int codeOne = 0;
    for (const EventCall& c : got) codeOne += c.code == 1;
    EXPECT_EQ(codeOne, 1);
    behaviour = nullptr;
    // The destroyed instance leaves the room, the tree and the queues; the next pass runs clean.
    for (auto it = instances.begin(); it != instances.end();)
        if ((*it)->instanceFlags & INSTANCE_FLAG_DESTROYED) it = instances.erase(it);
        else ++it;
    World_Purge();
    a->SetPosition(1, 0);
    Run_CollisionEvents();
    for (const EventCall& c : Take()) EXPECT_TRUE(c.self == a->id || c.other == a->id);
}

TEST_F(CollisionEventsTest, AnimatedPreciseMasksAreQueriedEveryStep) {
    CInstance* still = Place(kA, 0, 0, block);
    CInstance* animated = Place(kA, 100, 0, bar);
    Run_CollisionEvents();
    EXPECT_TRUE(Queued(animated));
    EXPECT_FALSE(Queued(still));
    still->SetPosition(1, 0);
    EXPECT_TRUE(Queued(still));
}

TEST_F(CollisionEventsTest, RemovalFindsAnEntryWhoseBoxNoLongerMatches) {
    CInstance* a = Place(kA, 0, 0, block);
    for (int i = 0; i < 50; ++i) Place(kB, float(i * 30), 100, block);
    Run_CollisionEvents();
    ASSERT_TRUE(Collision_TreeHolds(a));
    a->bbox_left += 500;  // changed behind the tree's back
    a->bbox_right += 500;
    Collision_RemoveInstance(a);
    EXPECT_FALSE(Collision_TreeHolds(a));
    EXPECT_FALSE(a->instanceFlags & INSTANCE_FLAG_IN_TREE);
    // A box recomputed to the same place is not entered again; a moved one is.
    CInstance* b = Place(kB, 500, 500, block);
    ASSERT_TRUE(Collision_TreeHolds(b));
    Collision_UpdateInstance(b, b->Box());
    b->SetPosition(520, 500);
    Collision_UpdateMoved();
    std::vector<CInstance*> found;
    Collision_SearchTree({525, 505, 525, 505}, &found);
    EXPECT_EQ(found, std::vector<CInstance*>{b});
    found.clear();
    Collision_SearchTree({501, 501, 501, 501}, &found);
    EXPECT_TRUE(found.empty());
}

TEST_F(CollisionEventsTest, ResetForgetsTheTreeAndTheQueues) {
    CInstance* a = Place(kA, 0, 0, block);
    Place(kB, 5, 0, block);
    Collision_ResetTree();
    EXPECT_FALSE(a->instanceFlags & INSTANCE_FLAG_IN_TREE);
    EXPECT_FALSE(Queued(a));
    Run_CollisionEvents();
    EXPECT_TRUE(Take().empty());
    // A rebuild from the room's list brings every instance back.
    Collision_RebuildTree(false);
    EXPECT_TRUE(Collision_TreeHolds(a));
    Run_CollisionEvents();
    EXPECT_EQ(Take().size(), 2u);
}

class CollisionTableTest : public CollisionEventsTest {
protected:
    void SetUp() override {
        CollisionFixture::SetUp();
        g_World.rtreeCollisions = false;
        Load();
    }
};

TEST_F(CollisionTableTest, WithoutTheTreeThePairTableDrivesThePass) {
    CInstance* a = Place(kA, 0, 0, block);
    CInstance* b = Place(kB, 5, 5, block);
    Place(kB, 300, 300, block);
    Run_CollisionEvents();
    std::vector<EventCall> got = Plain(Take());
    // Each listed pair (A with B, then B with A) runs its events both ways.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], Call(0, a, b));
    EXPECT_EQ(got[1], Call(1, b, a));
    EXPECT_FALSE(Collision_TreeExists() && Collision_TreeHolds(a));
}

}  // namespace
