// Object definitions from OBJT: fields by format version, inheritance of events along parents,
// collision events linked to descendants, the pair table, the table's lookups and additions.
#include <gtest/gtest.h>

#include <set>

#include "support/world_fixture.h"

namespace {

using datafile::ObjectEventRecord;
using datafile::ObjectRecord;

class ObjectDefinitionTest : public WorldFixture {};

// Code index behind an event, or -1 when the object has none.
int CodeOf(int32_t object, int32_t type, int32_t sub) {
    CObject* o = Object_Get(object);
    CEvent* e = o ? o->GetEvent(type, sub) : nullptr;
    return e && e->code ? e->code->index : -1;
}
int OwnerOf(int32_t object, int32_t type, int32_t sub) {
    CEvent* e = Object_Get(object)->GetEvent(type, sub);
    return e ? e->owner : -1;
}

TEST_F(ObjectDefinitionTest, EventsAreInheritedFromTheNearestAncestor) {
    LoadObjects({
        ObjectNamed("obj_grand", -1, {{EVENT_STEP, 0, 0}, {EVENT_OTHER, 10, 1}}),
        ObjectNamed("obj_parent", 0, {{EVENT_STEP, 0, 2}}),
        ObjectNamed("obj_child", 1, {{EVENT_CREATE, 0, 3}}),
    });
    const struct {
        int32_t object, type, sub;
        int code, owner;
    } cases[] = {
        {2, EVENT_STEP, 0, 2, 1},   // the parent's step, not the grandparent's
        {2, EVENT_OTHER, 10, 1, 0}, // from the grandparent through the parent
        {2, EVENT_CREATE, 0, 3, 2}, // its own
        {1, EVENT_STEP, 0, 2, 1},
        {0, EVENT_CREATE, 0, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.object) + " " + std::to_string(c.type));
        EXPECT_EQ(CodeOf(c.object, c.type, c.sub), c.code);
        if (c.code >= 0) {
            EXPECT_EQ(OwnerOf(c.object, c.type, c.sub), c.owner);
        }
    }
    EXPECT_EQ(Object_Get(2)->GetOwnEvent(EVENT_STEP, 0), nullptr);
    EXPECT_NE(Object_Get(2)->GetOwnEvent(EVENT_CREATE, 0), nullptr);
    EXPECT_TRUE(Object_Get(2)->IsDescendantOf(0));
    EXPECT_FALSE(Object_Get(2)->IsDescendantOf(2));
    const ObjectEventList& steps = ObjectLists_Get(EVENT_STEP, 0);
    EXPECT_EQ(std::vector<int32_t>(steps.objects, steps.objects + steps.count), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(ObjectDefinitionTest, CollisionEventsReachDescendantsOfTheOtherObject) {
    LoadObjects({
        ObjectNamed("obj_A"),                                          // 0
        ObjectNamed("obj_A1", 0),                                      // 1
        ObjectNamed("obj_A2", 0),                                      // 2
        ObjectNamed("obj_P", -1, {{EVENT_COLLISION, 0, 5}}),          // 3
        ObjectNamed("obj_P_child", 3),                                 // 4
        ObjectNamed("obj_Q", 3, {{EVENT_COLLISION, 1, 6}}),           // 5: own event with A1
        ObjectNamed("obj_A1a", 1),                                     // 6: a grandchild of A
    });
    const struct {
        int32_t object, other;
        int code;
    } cases[] = {
        {3, 0, 5}, {3, 1, 5}, {3, 2, 5}, {3, 6, 5},  // P reacts to A and every descendant
        {4, 0, 5}, {4, 1, 5}, {4, 2, 5},             // P's child inherits all of them
        {5, 1, 6}, {5, 6, 6}, {5, 0, 5}, {5, 2, 5},  // Q keeps its own event for A1 and A1's child
        {0, 3, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(CodeOf(c.object, EVENT_COLLISION, c.other), c.code) << c.object << " vs " << c.other;

    // Without the pair table (R-tree method on) only the flags are set.
    int32_t pairs = 0;
    ObjectLists_Pairs(&pairs);
    EXPECT_EQ(pairs, 0);
    EXPECT_TRUE(Object_Get(3)->flags & OBJECT_FLAG_COLLISION_EVENTS);
    EXPECT_TRUE(Object_Get(1)->flags & OBJECT_FLAG_COLLISION_EVENTS);
}

TEST_F(ObjectDefinitionTest, PairTableOnlyUnderItsConditionsAndOncePerPair) {
    LoadObjects({
        ObjectNamed("obj_a", -1, {{EVENT_COLLISION, 1, 0}}),
        ObjectNamed("obj_b", -1, {{EVENT_COLLISION, 0, 1}}),
        ObjectNamed("obj_c", -1, {{EVENT_COLLISION, 2, 2}}),
    });
    const struct {
        bool bit57, rtree;
        int32_t expected;
    } cases[] = {{false, true, 0}, {true, true, 2}, {false, false, 2}};
    for (const auto& c : cases) {
        g_World.headerOptionBit57 = c.bit57;
        g_World.rtreeCollisions = c.rtree;
        ObjectLists_BuildCollisionPairs();
        int32_t count = 0;
        const CollisionPair* p = ObjectLists_Pairs(&count);
        ASSERT_EQ(count, c.expected);
        if (count) {
            EXPECT_EQ(p[0].a, 0);  // a and b have events for each other: stored once, lower first
            EXPECT_EQ(p[0].b, 1);
            EXPECT_EQ(p[1].a, 2);  // c with itself
            EXPECT_EQ(p[1].b, 2);
            EXPECT_EQ(p[0].objectA, Object_Get(0));
        }
    }
}

TEST_F(ObjectDefinitionTest, RecordFieldsByFormatVersion) {
    ObjectRecord r = ObjectNamed("obj_body", -1, {{EVENT_STEP, 2, 4}});
    r.spriteField = 0x80000003u;
    r.solid = true;
    r.visible = false;
    r.persistent = true;
    r.depth = -7;
    r.mask = 9;
    r.usesPhysics = true;
    r.shapeKind = 1;
    r.density = 2.5f;
    r.friction = 0.75f;
    r.awake = false;
    r.kinematic = true;
    r.points = {{1, 2}, {3, 4}, {5, 6}};
    const struct {
        int version;
        bool physics;
        int32_t points;
        float friction;
        bool awake, kinematic;
    } cases[] = {
        {5, false, 0, 0.2f, true, false},
        {6, true, 3, 0.2f, true, false},
        {8, true, 3, 0.2f, true, false},
        {9, true, 3, 0.75f, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Object_FreeAll();
        Object_Init();
        LoadObjects({r}, c.version);
        CObject* o = Object_Get(0);
        ASSERT_NE(o, nullptr);
        EXPECT_STREQ(o->name, "obj_body");
        EXPECT_EQ(o->spriteIndex, 3);
        EXPECT_EQ(o->flags & 0x7u, 0x1u | 0x4u);
        EXPECT_EQ(o->depth, -7);
        EXPECT_EQ(o->maskIndex, 9);
        EXPECT_EQ(o->usesPhysics, c.physics);
        EXPECT_EQ(o->pointCount, c.points);
        EXPECT_EQ(o->friction, c.friction);
        EXPECT_EQ(o->awake, c.awake);
        EXPECT_EQ(o->kinematic, c.kinematic);
        if (c.points) {
            EXPECT_EQ(o->physicsPoints[5], 6.0f);
            EXPECT_EQ(o->density, 2.5f);
            EXPECT_EQ(o->shapeKind, 1);
        }
        EXPECT_EQ(CodeOf(0, EVENT_STEP, 2), 4);  // the event table is found behind the fields
    }
    EXPECT_TRUE(Object_SpriteMarkerSeen());
    Object_FreeAll();
    Object_Init();
    r.spriteField = 0xFFFFFFFFu;
    LoadObjects({r});
    EXPECT_EQ(Object_Get(0)->spriteIndex, -1);
}

TEST_F(ObjectDefinitionTest, LookupsAndAddedObjects) {
    std::vector<std::optional<ObjectRecord>> objects;
    for (int i = 0; i < 7; ++i) objects.push_back(ObjectNamed(i == 5 ? "obj_twin" : "obj_" + std::to_string(i), -1, {{EVENT_STEP, 0, 0}}));
    objects[3] = std::nullopt;  // an empty slot
    objects[6] = ObjectNamed("obj_twin");
    LoadObjects(objects);
    EXPECT_EQ(Object_Count(), 7);
    EXPECT_FALSE(Object_Exists(3));
    EXPECT_STREQ(Object_GetName(3), "<undefined>");
    EXPECT_EQ(Object_Find("obj_twin"), 5);
    EXPECT_EQ(Object_Find("OBJ_TWIN"), -1);
    EXPECT_EQ(Object_Find("obj_3"), -1);

    EXPECT_EQ(Object_Add(), 7);
    EXPECT_STREQ(Object_GetName(7), "__newobject7");
    EXPECT_EQ(Object_Get(7)->events.Count(), 0);
    const ObjectEventList& steps = ObjectLists_Get(EVENT_STEP, 0);
    EXPECT_EQ(steps.count, 5);  // not in any list until they are rebuilt
}

TEST_F(ObjectDefinitionTest, InstancesJoinTheListsOfTheirObjectAndAncestors) {
    LoadObjects({ObjectNamed("obj_base"), ObjectNamed("obj_mid", 0), ObjectNamed("obj_leaf", 1)});
    CInstance* a = NewInstance(2);
    CInstance* b = NewInstance(1);
    CInstance* c = NewInstance(2);
    auto ids = [](const ObjectInstanceList& l) {
        std::vector<int32_t> out;
        for (ObjectInstanceNode* n = l.first; n; n = n->next) out.push_back(n->instance->id);
        return out;
    };
    EXPECT_EQ(ids(Object_Get(2)->instances), (std::vector<int32_t>{a->id, c->id}));
    EXPECT_EQ(ids(Object_Get(1)->instances), (std::vector<int32_t>{b->id}));
    EXPECT_EQ(ids(Object_Get(0)->allInstances), (std::vector<int32_t>{a->id, b->id, c->id}));
    EXPECT_EQ(Object_Get(0)->instances.count, 0);
    a->SetObjectIndex(0);  // an object change, applied later with the deferred lists
    a->RelinkLists(nullptr);
    EXPECT_EQ(ids(Object_Get(2)->instances), (std::vector<int32_t>{c->id}));
    EXPECT_EQ(ids(Object_Get(0)->instances), (std::vector<int32_t>{a->id}));
    EXPECT_EQ(Object_Get(1)->allInstances.count, 2);
    // An object change to an index with no object keeps the instance in its lists until the
    // change is applied; deleting it meanwhile must still take it out of all of them.
    c->SetObjectIndex(99);
    delete c;
    EXPECT_EQ(Object_Get(2)->instances.count, 0);
    EXPECT_EQ(ids(Object_Get(0)->allInstances), (std::vector<int32_t>{b->id, a->id}));
}

// Instances of objects with short and long parent chains (their list blocks differ in size, and a
// chain past seven ancestors takes an unpooled one), many of them, moved between the shallowest and
// the deepest object and partly deleted: every list holds exactly its instances throughout.
TEST_F(ObjectDefinitionTest, ListsStayWholeForManyInstancesOfShallowAndDeepObjects) {
    constexpr int32_t kDepths = 11, kEach = 150;
    std::vector<std::optional<datafile::ObjectRecord>> chain;
    for (int32_t d = 0; d < kDepths; ++d) chain.push_back(ObjectNamed("obj_" + std::to_string(d), d - 1));
    LoadObjects(chain);
    std::vector<std::vector<CInstance*>> of(kDepths);
    for (int32_t n = 0; n < kEach; ++n)
        for (int32_t d = 0; d < kDepths; ++d) of[d].push_back(NewInstance(d));
    auto expectLists = [&](const char* when) {
        SCOPED_TRACE(when);
        int32_t below = 0;
        for (int32_t d = kDepths - 1; d >= 0; --d) {
            std::multiset<CInstance*> own, all;
            for (ObjectInstanceNode* n = Object_Get(d)->instances.first; n; n = n->next) own.insert(n->instance);
            for (ObjectInstanceNode* n = Object_Get(d)->allInstances.first; n; n = n->next) all.insert(n->instance);
            below += int32_t(of[d].size());
            EXPECT_EQ(own, std::multiset<CInstance*>(of[d].begin(), of[d].end())) << "object " << d;
            EXPECT_EQ(int32_t(all.size()), below) << "object " << d;
            EXPECT_EQ(Object_Get(d)->allInstances.count, below) << "object " << d;
            for (CInstance* inst : all) EXPECT_GE(inst->object_index, d);
        }
    };
    expectLists("made");
    std::swap(of[0], of[kDepths - 1]);
    for (int32_t d : {0, kDepths - 1})
        for (CInstance* inst : of[d]) {
            inst->SetObjectIndex(d);
            inst->RelinkLists(nullptr);
        }
    expectLists("moved");
    for (std::vector<CInstance*>& list : of) {
        for (size_t i = 0; i < list.size(); i += 2) delete list[i];
        std::vector<CInstance*> kept;
        for (size_t i = 1; i < list.size(); i += 2) kept.push_back(list[i]);
        list = kept;
    }
    expectLists("half deleted");
    for (int32_t n = 0; n < kEach; ++n) of[kDepths - 1].push_back(NewInstance(kDepths - 1));  // blocks reused
    expectLists("made again");
}

TEST_F(ObjectDefinitionTest, DamagedRecordsEndTheLoadWithAMessage) {
    datafile::Writer w;
    w.BeginChunk("OBJT");
    w.U32(1000000);  // far more records than the chunk holds
    w.EndChunk();
    image = DataImage(w.Finish());
    std::vector<DataChunk> chunks;
    std::string error;
    ASSERT_TRUE(image.ParseFrame(&chunks, &error));
    try {
        Object_Load(image, chunks[0], 17);
        ADD_FAILURE() << "the load went on";
    } catch (const ProcessExited& e) {
        EXPECT_EQ(e.code, 1);
    }
}

}  // namespace
