// instance_binding_test.cpp - instance defaults, binding to object definitions, instance_change,
// sprite and image bookkeeping, alarms, the room list order and the id table.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "runtime/gc/gc.h"
#include "runtime/instance/instance_doubles.h"
#include "runtime/memory/record_slab.h"
#include "runtime/object/object_registry.h"

using doubles::World;

namespace {

class InstanceBindingTest : public ::testing::Test {
protected:
    World world;
    void SetUp() override {
        doubles::TestSprite s;
        s.frames = 4;
        world.sprites.sprites[1] = s;
        s.frames = 2;
        world.sprites.sprites[2] = s;
        world.objects.objects[5].traits = {OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE, 1, 2, -10, false, "obj_wall"};
        world.objects.objects[6].traits = {OBJECT_FLAG_PERSISTENT, 2, -1, 7, false, "obj_ghost"};
    }
};

TEST_F(InstanceBindingTest, DefaultsForKnownAndUnknownObjects) {
    struct Case {
        int32_t objectIndex;
        bool bound;
        int32_t storedIndex, sprite, mask;
        float depth;
        uint32_t setFlags, clearFlags;
    };
    const Case cases[] = {
        {42, false, 42, -1, -1, 0, 0, INSTANCE_FLAG_SOLID | INSTANCE_FLAG_VISIBLE},
        {-1, false, 0, -1, -1, 0, 0, INSTANCE_FLAG_SOLID},
        {5, true, 5, 1, 2, -10, INSTANCE_FLAG_SOLID | INSTANCE_FLAG_VISIBLE | INSTANCE_FLAG_BBOX_DIRTY,
         INSTANCE_FLAG_PERSISTENT},
        {6, true, 6, 2, -1, 7, INSTANCE_FLAG_PERSISTENT, INSTANCE_FLAG_SOLID | INSTANCE_FLAG_VISIBLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objectIndex);
        CInstance inst(10.5f, 20.25f, 100001, c.objectIndex, true);
        EXPECT_EQ(inst.object != nullptr, c.bound);
        EXPECT_EQ(inst.object_index, c.storedIndex);
        EXPECT_EQ(inst.sprite_index, c.sprite);
        EXPECT_EQ(inst.MaskIndex(), c.mask);
        EXPECT_EQ(inst.depth, c.depth);
        EXPECT_EQ(inst.instanceFlags & c.setFlags, c.setFlags);
        EXPECT_EQ(inst.instanceFlags & c.clearFlags, 0u);
        if (c.bound) {
            EXPECT_TRUE(world.objects.Holds(c.objectIndex, &inst));
        }
        EXPECT_EQ(inst.id, 100001);
        EXPECT_EQ(inst.x, 10.5f);
        EXPECT_EQ(inst.ystart, 20.25f);
        EXPECT_EQ(inst.yprevious, 20.25f);
        EXPECT_EQ(inst.image_index, 0.0f);
        EXPECT_EQ(inst.image_speed, 1.0f);
        EXPECT_EQ(inst.ImageBlend(), 0xFFFFFFu);
        EXPECT_EQ(inst.GravityDirection(), 270.0f);
        EXPECT_EQ(inst.layer, -1);
        EXPECT_EQ(inst.FrameCountMemory(), -1.0f);
        EXPECT_EQ(inst.GetAlarm(0), -1);
        EXPECT_EQ(inst.PathStateIfAny(), nullptr);
    }
    // Every instance left its object's list when it was deleted.
    EXPECT_TRUE(world.objects.objects[5].instances.empty());
}

TEST_F(InstanceBindingTest, WithoutAddToListsTheObjectListStaysEmpty) {
    CInstance inst(0, 0, 100001, 5, false);
    EXPECT_NE(inst.object, nullptr);
    EXPECT_FALSE(world.objects.Holds(5, &inst));
}

TEST_F(InstanceBindingTest, SpriteChangesAndImageIndex) {
    CInstance inst(0, 0, 100001, 5, true);
    inst.image_index = 3.5f;
    inst.SetFrameCountMemory(4);
    inst.SetSpriteIndex(1);  // the same sprite: nothing changes
    EXPECT_EQ(inst.image_index, 3.5f);
    EXPECT_EQ(inst.FrameCountMemory(), 4.0f);
    inst.SetSpriteIndex(2);  // two frames: index 3 is out of range
    EXPECT_EQ(inst.image_index, 0.0f);
    EXPECT_EQ(inst.FrameCountMemory(), -1.0f);
    inst.image_index = 1.9f;
    inst.SetSpriteIndex(1);  // four frames: 1 stays
    EXPECT_EQ(inst.image_index, 1.9f);
    inst.SetSpriteIndex(99);  // no such sprite: counts as no frames
    EXPECT_EQ(inst.image_index, 0.0f);
    EXPECT_EQ(inst.GetImageNumber(), 0.0f);
}

TEST_F(InstanceBindingTest, PoseFrameCountChangeRescalesImageIndexOnce) {
    doubles::TestSprite skel;
    skel.type = SPRITE_TYPE_SKELETON;
    skel.poseFrames = 10;
    world.sprites.sprites[3] = skel;
    CInstance inst(0, 0, 100001, 42, false);
    inst.SetSpriteIndex(3);
    ASSERT_NE(inst.Skeleton(), nullptr);
    inst.image_index = 4;
    static_cast<doubles::TestPose*>(inst.Skeleton())->frame = 3;
    EXPECT_EQ(inst.GetImageIndex(), 4.0f);  // first look only remembers 10
    world.sprites.sprites[3].poseFrames = 20;
    EXPECT_EQ(inst.GetImageIndex(), 8.0f);
    EXPECT_EQ(inst.Skeleton()->FramePosition(), 6.0f);
    EXPECT_EQ(inst.GetImageIndex(), 8.0f);
    EXPECT_EQ(inst.GetImageNumber(), 20.0f);
}

TEST_F(InstanceBindingTest, AlarmsOutsideZeroToElevenAreIgnored) {
    CInstance inst(0, 0, 100001, 42, false);
    const int32_t probes[] = {-1, 0, 11, 12, 1000};
    for (int32_t i : probes) inst.SetAlarm(i, 5);
    EXPECT_EQ(inst.GetAlarm(0), 5);
    EXPECT_EQ(inst.GetAlarm(11), 5);
    EXPECT_EQ(inst.GetAlarm(12), -1);
    EXPECT_EQ(inst.GetAlarm(-1), -1);
    for (int32_t i = 1; i < 11; ++i) EXPECT_EQ(inst.GetAlarm(i), -1);
}

TEST_F(InstanceBindingTest, RoomListKeepsAscendingDepthAndInsertionOrder) {
    const float depths[] = {5, 5, 1, 5, -3, 1};
    // Expected order: -3, 1(a), 1(b), 5(a), 5(b), 5(c) as indices into depths.
    const int expected[] = {4, 2, 5, 0, 1, 3};
    std::vector<std::unique_ptr<CInstance>> insts;
    CRoomInstanceList list;
    for (float d : depths) {
        insts.push_back(std::make_unique<CInstance>(0, 0, 100000 + int32_t(insts.size()), 42, false));
        insts.back()->depth = d;
        list.InsertByDepth(insts.back().get());
    }
    ASSERT_EQ(list.count, 6);
    CInstance* at = list.first;
    for (int e : expected) {
        ASSERT_EQ(at, insts[e].get());
        at = at->roomNext;
    }
    EXPECT_EQ(at, nullptr);
    EXPECT_EQ(list.last, insts[3].get());
    EXPECT_EQ(list.last->roomPrev, insts[1].get());
    EXPECT_TRUE(list.Remove(insts[4].get()));
    EXPECT_EQ(list.first, insts[2].get());
    EXPECT_EQ(list.first->roomPrev, nullptr);
    EXPECT_TRUE(list.Remove(insts[3].get()));
    EXPECT_EQ(list.last, insts[1].get());
    EXPECT_EQ(list.count, 4);
    // Removing an instance that is no longer linked leaves the list untouched.
    EXPECT_FALSE(list.Remove(insts[3].get()));
    EXPECT_EQ(list.count, 4);
    EXPECT_EQ(list.last, insts[1].get());
}

TEST_F(InstanceBindingTest, ObjectChangeKeepsTheFirstPreviousObjectUntilRelink) {
    CRoomInstanceList room;
    CInstance inst(0, 0, 100001, 5, true);
    room.InsertByDepth(&inst);
    CObject* first = inst.object;
    inst.SetObjectIndex(6);
    inst.SetObjectIndex(5);
    EXPECT_EQ(inst.PreviousObject(), first);
    EXPECT_EQ(g_InstancesObjectChanged.count, 1);
    EXPECT_EQ(g_InstancesDepthChanged.count, 1);
    inst.SetObjectIndex(6);
    EXPECT_EQ(inst.sprite_index, 2);
    EXPECT_EQ(inst.depth, 7.0f);
    EXPECT_TRUE(inst.instanceFlags & INSTANCE_FLAG_PERSISTENT);
    EXPECT_FALSE(inst.instanceFlags & INSTANCE_FLAG_SOLID);
    inst.RelinkLists(&room);
    EXPECT_EQ(inst.PreviousObject(), nullptr);
    EXPECT_FALSE(world.objects.Holds(5, &inst));
    EXPECT_TRUE(world.objects.Holds(6, &inst));
    EXPECT_EQ(inst.sortedDepth, 7.0f);
    EXPECT_EQ(room.count, 1);
    room.Remove(&inst);
}

TEST_F(InstanceBindingTest, VersionTwoObjectChangeKeepsDepth) {
    Instance_SetOptions({true, true, true});
    CInstance inst(0, 0, 100001, 5, true);
    inst.SetObjectIndex(6);
    EXPECT_EQ(inst.depth, -10.0f);
    EXPECT_EQ(g_InstancesDepthChanged.count, 0);
}

TEST_F(InstanceBindingTest, DeactivationSignalsOnlyOnChange) {
    CInstance inst(0, 0, 100001, 5, true);
    g_InstanceActivationChanged[0] = g_InstanceActivationChanged[1] = false;
    inst.SetDeactivated(false);
    EXPECT_FALSE(g_InstanceActivationChanged[0]);
    inst.SetDeactivated(true);
    EXPECT_TRUE(g_InstanceActivationChanged[0] && g_InstanceActivationChanged[1]);
    EXPECT_FALSE(inst.IsLive());
}

TEST_F(InstanceBindingTest, IdTableFindsRegisteredInstancesAndDeleteAllEmptiesIt) {
    EXPECT_EQ(CInstance_FindById(100001), nullptr);
    EXPECT_EQ(CInstance_FindById(-4), nullptr);
    auto* a = new CInstance(0, 0, 100001, 5, true);
    auto* b = new CInstance(0, 0, 100001 + 512, 5, true);  // same bucket
    CInstance_Register(a);
    CInstance_Register(b);
    EXPECT_EQ(CInstance_FindById(100001), a);
    EXPECT_EQ(CInstance_FindById(100001 + 512), b);
    delete a;  // a deleted instance is never found again
    EXPECT_EQ(CInstance_FindById(100001), nullptr);
    EXPECT_EQ(CInstance_FindById(100001 + 512), b);
    CInstance_DeleteAll();
    EXPECT_EQ(CInstance_FindById(100001 + 512), nullptr);
    EXPECT_TRUE(world.objects.objects[5].instances.empty());
}

// An instance is filed once: filing it again (a room switch re-files its carried instances)
// moves it rather than leaving a second entry behind, and one removal takes it out for good, also
// when its id changed in between (a copy takes its source's id).
TEST_F(InstanceBindingTest, IdTableHoldsEachInstanceOnceWhateverItsIdBecomes) {
    auto* a = new CInstance(0, 0, 100001, 5, true);
    CInstance_Register(a);
    CInstance_Register(a);
    CInstance_Unregister(a);
    EXPECT_EQ(CInstance_FindById(100001), nullptr);

    CInstance_Register(a);
    a->id = 100003;  // no longer the id it was filed under
    CInstance_Register(a);
    EXPECT_EQ(CInstance_FindById(100003), a);
    EXPECT_EQ(CInstance_FindById(100001), nullptr);
    CInstance_Unregister(a);
    CInstance_Unregister(a);  // a second removal is harmless
    EXPECT_EQ(CInstance_FindById(100003), nullptr);
    delete a;
}

// The table grows as a room fills it (one filing at a time and sized ahead for a room's count):
// every instance stays findable, instances filed under one id keep the first filed one in front,
// and an instance filed before a growth leaves the table cleanly after it.
TEST_F(InstanceBindingTest, IdTableGrowsWithoutLosingOrReorderingInstances) {
    std::vector<CInstance*> made;
    auto make = [&](int32_t id) {
        auto* inst = new CInstance(0, 0, id, 42, true);  // no object: only the table holds it
        CInstance_Register(inst);
        made.push_back(inst);
        return inst;
    };
    CInstance* first = make(7);
    CInstance* twin = make(7);  // the same id filed twice: the first stays the one found
    CInstance* early = make(100000);
    for (int32_t i = 1; i <= 3000; ++i) make(100000 + 512 * i);  // all in one bucket of the first table
    CInstance_ReserveIds(20000);
    for (int32_t i = 0; i < 20000; ++i) make(200000 + i);
    EXPECT_EQ(CInstance_FindById(7), first);
    CInstance_Unregister(first);
    EXPECT_EQ(CInstance_FindById(7), twin);
    CInstance_Unregister(early);
    EXPECT_EQ(CInstance_FindById(100000), nullptr);
    for (int32_t i = 1; i <= 3000; i += 499) EXPECT_NE(CInstance_FindById(100000 + 512 * i), nullptr) << i;
    for (int32_t i = 0; i < 20000; i += 997) {
        CInstance* found = CInstance_FindById(200000 + i);
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found->id, 200000 + i);
    }
    delete first;
    delete early;
    CInstance_DeleteAll();  // every other instance is still filed and goes here
    EXPECT_EQ(CInstance_FindById(7), nullptr);
    EXPECT_EQ(CInstance_FindById(200000), nullptr);
}

TEST_F(InstanceBindingTest, CopyTakesStateIdAndPath) {
    CInstance src(3, 4, 100007, 5, true);
    src.SetAlarm(2, 9);
    src.SetHSpeed(2);
    src.PathState()->path_position = 0.25f;
    src.PathState()->path_index = 3;
    src.layer = 12;
    CInstance dst(0, 0, 100008, 6, true);
    dst.CopyFrom(&src, true);
    EXPECT_EQ(dst.id, 100007);
    EXPECT_EQ(dst.object, src.object);
    EXPECT_TRUE(world.objects.Holds(5, &dst));
    EXPECT_FALSE(world.objects.Holds(6, &dst));
    EXPECT_EQ(dst.GetAlarm(2), 9);
    EXPECT_EQ(dst.HSpeed(), 2.0f);
    EXPECT_EQ(dst.Speed(), 2.0f);
    ASSERT_NE(dst.PathStateIfAny(), nullptr);
    EXPECT_EQ(dst.PathStateIfAny()->path_index, 3);
    EXPECT_EQ(dst.layer, 12);
    EXPECT_EQ(dst.instanceFlags, src.instanceFlags);
}

}  // namespace

namespace {

TEST_F(InstanceBindingTest, CollectionDuringTheCreationHookKeepsTheInstance) {
    // Script code run from the creation hook may allocate and so collect: the new instance is
    // already registered and must be known as an instance, which the collector never frees.
    GC_Init();
    GC_SetGenerational(true);
    InstanceServices s = Instance_Services();
    s.onInstanceCreated = [](CInstance*) { GC_CollectGeneration(0, 0, true); };
    Instance_SetServices(s);
    {
        CInstance inst(0, 0, 100001, 5, false);
        EXPECT_EQ(inst.objectKind, OBJECT_KIND_INSTANCE);
        ASSERT_GE(inst.registrySlot, 0);
        EXPECT_EQ(ObjectRegistry.objects[inst.registrySlot], &inst);
    }
    GC_Shutdown();
}

}  // namespace

namespace {

TEST_F(InstanceBindingTest, RecordsMadeAndFreedInterleavedReuseTheirSlots) {
    // Instances leave at once (delete), or are released to the collector and freed by its sweep;
    // new ones made in between take the freed records' memory again. The slab is absent in the
    // sanitizer builds (plain new): there the same run shows any use of a freed record.
    GC_Init();
    GC_SetGenerational(true);
    RecordSlab* slab = Instance_Slab();
    const int64_t liveBefore = slab ? slab->LiveCount() : 0;
    std::vector<CInstance*> kept;
    std::vector<const void*> freed;
    int32_t nextId = 100001;
    for (int round = 0; round < 40; ++round) {
        std::vector<CInstance*> made;
        for (int i = 0; i < 30; ++i) {
            auto* inst = new CInstance(float(i), float(round), nextId++, i % 2 ? 5 : 6, true);
            CInstance_Register(inst);
            made.push_back(inst);
        }
        if (slab && round > 0) {
            // The previous round's freed records were reused first.
            std::vector<const void*> now(made.begin(), made.end());
            std::sort(now.begin(), now.end());
            for (const void* p : freed) EXPECT_TRUE(std::binary_search(now.begin(), now.end(), p));
        }
        freed.clear();
        for (int i = 0; i < 30; ++i) {
            CInstance* inst = made[i];
            if (i % 3 == 0) {
                kept.push_back(inst);
                continue;
            }
            freed.push_back(inst);
            if (i % 3 == 1) delete inst;
            else CInstance_Destroy(inst);  // released: the collection below frees it
        }
        GC_CollectFull();
        if (slab) {
            EXPECT_EQ(slab->LiveCount(), liveBefore + int64_t(kept.size()));
        }
        // The kept instances are untouched by the records freed and made around them.
        for (CInstance* inst : kept) {
            ASSERT_EQ(CInstance_FindById(inst->id), inst);
            EXPECT_TRUE(inst->object_index == 5 || inst->object_index == 6);
            EXPECT_EQ(inst->instanceFlags & INSTANCE_FLAG_DESTROYED, 0u);
            if (slab) {
                EXPECT_TRUE(slab->Holds(inst));
            }
        }
        EXPECT_EQ(world.objects.objects[5].instances.size() + world.objects.objects[6].instances.size(), kept.size());
    }
    for (CInstance* inst : kept) delete inst;
    if (slab) {
        EXPECT_EQ(slab->LiveCount(), liveBefore);
    }
    GC_Shutdown();
}

}  // namespace

namespace {

// Passes skip instances made after they began, across the wrap of the 32-bit stamps too; an
// instance that lives for more than half the stamp circle still stays behind every pass.
TEST_F(InstanceBindingTest, PassStampsOrderAcrossTheWrapAndWithAge) {
    const uint32_t saved = g_EventPassCounter;
    for (uint32_t start : {0u, 0x7FFFFFF0u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(start);
        g_EventPassCounter = start;
        CInstance old(0, 0, 100001, 42, false);
        uint32_t pass = 0;
        for (int i = 0; i < 40; ++i) pass = Instance_NextPassStamp();
        EXPECT_FALSE(Instance_PassStampAfter(&old, pass));
        CInstance made(0, 0, 100002, 42, false);  // made while that pass runs
        EXPECT_TRUE(Instance_PassStampAfter(&made, pass));
        EXPECT_FALSE(Instance_PassStampAfter(&made, Instance_NextPassStamp()));
        EXPECT_TRUE(Instance_PassStampAtOrAfter(&made, g_EventPassCounter - 1));
    }
    g_EventPassCounter = 5;
    CInstance old(0, 0, 100003, 42, false);
    // The counter jumps to the pass before each quarter turn completes (as if the passes in
    // between had run); the pass completing it brings the old stamp along.
    for (uint32_t quarter = 1; quarter <= 9; ++quarter) {
        SCOPED_TRACE(quarter);
        g_EventPassCounter = quarter * (uint32_t(1) << 30) - 1;
        const uint32_t pass = Instance_NextPassStamp();
        EXPECT_FALSE(Instance_PassStampAfter(&old, pass));
        EXPECT_EQ(old.eventPassStamp, g_EventPassCounter - (uint32_t(1) << 29));
        EXPECT_FALSE(Instance_PassStampAfter(&old, Instance_NextPassStamp()));
    }
    g_EventPassCounter = saved;
}

}  // namespace
