// Instance creation, change and destruction with their event order, room requests and the
// pending room code, the game-end scripts, the purge, and the room's lists as collector roots.
#include <gtest/gtest.h>

#include "runtime/gc/gc.h"
#include "runtime/instance/instance_doubles.h"
#include "support/gc_root_check.h"
#include "support/world_fixture.h"
#include "world/run_command.h"
#include "world/world_passes.h"

namespace {

// Drives instance and room commands against a small world of two objects and checks which events
// ran and in what order. Each event has its own code number, and the base fixture's call log
// records it, so a test clears the log, issues a command and compares the codes. Some tests
// install a behaviour that issues further commands from inside an event. The world works on lists
// owned by this fixture, so it must be shut down before they are destroyed.
class RunCommandTest : public WorldFixture {
protected:
    CRoomInstanceList active, inactive;
    doubles::TestSprites sprites;

    void SetUp() override {
        WorldFixture::SetUp();
        World_Init();
        // The current services are copied and set back with only the sprites replaced, so the
        // other services keep working.
        InstanceServices services = Instance_Services();
        services.sprites = &sprites;
        Instance_SetServices(services);
        sprites.sprites[0].box = {0, 0, 3, 3};
        g_World.activeList = &active;
        g_World.deactivatedList = &inactive;
        // The order is not numeric and the current room stands in the middle, so the next room is
        // 4 and the previous one 3.
        g_World.roomOrder = {3, 1, 4};
        g_World.currentRoom = 1;
        // obj_a (0): pre-create 0, create 1, destroy 2, clean-up 3, step 4.
        // obj_b (1): pre-create 5, create 6, destroy 7, clean-up 8.
        LoadObjects({
            ObjectNamed("obj_a", -1,
                        {{EVENT_PRE_CREATE, 0, 0}, {EVENT_CREATE, 0, 1}, {EVENT_DESTROY, 0, 2}, {EVENT_CLEANUP, 0, 3},
                         {EVENT_STEP, 0, 4}}),
            ObjectNamed("obj_b", -1, {{EVENT_PRE_CREATE, 0, 5}, {EVENT_CREATE, 0, 6}, {EVENT_DESTROY, 0, 7}, {EVENT_CLEANUP, 0, 8}}),
        });
    }
    void TearDown() override {
        World_Shutdown();
        WorldFixture::TearDown();
    }
    // Reduces the log to its code numbers, in the order the events ran.
    std::vector<int> Codes() const {
        std::vector<int> out;
        for (const EventCall& c : calls) out.push_back(c.code);
        return out;
    }
};

TEST_F(RunCommandTest, CreateRunsPreCreateThenCreateBeforeReturning) {
    CInstance* inst = Instance_Create(0, 5, 6);
    ASSERT_NE(inst, nullptr);
    // Both events have run by the time the call returns, so the caller gets a fully created
    // instance.
    EXPECT_EQ(Codes(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(inst->instanceFlags & INSTANCE_FLAG_CREATED);
    EXPECT_EQ(calls[1].self, inst->id);
    EXPECT_EQ(active.first, inst);
    EXPECT_EQ(CInstance_FindById(inst->id), inst);
    EXPECT_GT(inst->id, 100000);

    CInstance* deep = Instance_CreateDepth(1, 0, 0, -10);
    EXPECT_EQ(deep->depth, -10);
    EXPECT_EQ(active.first, deep);  // re-filed by its depth

    // Only objects 0 and 1 are loaded. An unknown object gives null and a logged error rather than
    // an exception.
    EXPECT_EQ(Instance_Create(9, 0, 0), nullptr);
    EXPECT_NE(LastError().find("Creating instance for non-existing object: 9"), std::string::npos);
}

TEST_F(RunCommandTest, AnInstanceMadeInAStepIsNotSteppedInThatPass) {
    Instance_Create(0, 0, 0);
    // The behaviour captures nothing, so the counter is static and must be reset by hand. It
    // limits the test to one child, or each later step would create more.
    static int made;
    made = 0;
    behaviour = [](int code, CInstance*, CInstance*) {
        if (code == 4 && made++ == 0) {
            CInstance* child = Instance_Create(0, 0, 0);
            EXPECT_TRUE(child->instanceFlags & INSTANCE_FLAG_CREATED);  // created before the call returns
        }
    };
    calls.clear();
    Run_StepEvents(STEP_NORMAL);
    // The child's pre-create and create run inside its parent's step, but no second 4 follows: the
    // pass leaves out instances added while it runs.
    EXPECT_EQ(Codes(), (std::vector<int>{4, 0, 1}));
    calls.clear();
    Run_StepEvents(STEP_NORMAL);
    // From the next pass on, parent and child are both stepped.
    EXPECT_EQ(Codes(), (std::vector<int>{4, 4}));
}

TEST_F(RunCommandTest, ChangeRunsTheOldEndAndTheNewStartAndDefersTheMove) {
    CInstance* inst = Instance_Create(0, 0, 0);
    calls.clear();
    Instance_Change(inst, 0, true);  // into its own object: nothing
    EXPECT_TRUE(calls.empty());
    Instance_Change(inst, 1, true);
    // Destroy and clean-up of obj_a come first, then pre-create and create of obj_b.
    EXPECT_EQ(Codes(), (std::vector<int>{2, 3, 5, 6}));
    EXPECT_EQ(inst->object_index, 1);
    EXPECT_TRUE(InstanceArray_Contains(&g_InstancesObjectChanged, inst));
    EXPECT_EQ(Object_Get(0)->instances.count, 1);  // still listed with the old object until applied

    calls.clear();
    // With the last argument false the object changes without raising any event.
    Instance_Change(inst, 0, false);
    EXPECT_TRUE(calls.empty());

    Instance_Change(inst, 7, true);
    EXPECT_NE(LastError().find("Asking to change into non-existing object: 7"), std::string::npos);
}

TEST_F(RunCommandTest, ChangeDuringDestroyRaisesOnlyTheNewStart) {
    CInstance* inst = Instance_Create(0, 0, 0);
    behaviour = [](int code, CInstance* self, CInstance*) {
        if (code == 2) Instance_Change(self, 1, true);
    };
    calls.clear();
    Instance_Destroy(inst);
    // The destroy event already running is not raised again. By the time of the clean-up the
    // instance belongs to obj_b, so its code 8 runs and not obj_a's 3.
    EXPECT_EQ(Codes(), (std::vector<int>{2, 5, 6, 8}));
}

TEST_F(RunCommandTest, DestroyRunsOnceAndThePurgeRemovesTheInstance) {
    CInstance* inst = Instance_Create(0, 0, 0);
    const int32_t id = inst->id;
    // Destroying an instance from its own destroy or clean-up event would recurse without end if
    // the second request were not ignored.
    behaviour = [](int code, CInstance* self, CInstance*) {
        if (code == 2 || code == 3) Instance_Destroy(self);  // again from its own events: nothing
    };
    calls.clear();
    Instance_Destroy(inst);
    Instance_Destroy(inst);
    EXPECT_EQ(Codes(), (std::vector<int>{2, 3}));
    EXPECT_TRUE(inst->instanceFlags & INSTANCE_FLAG_DESTROYED);
    // Although destroyed several times, the instance is queued for the purge once.
    EXPECT_EQ(World_DestroyedCount(), 1);
    EXPECT_EQ(active.count, 1);  // stays in its lists until the purge
    World_Purge();
    EXPECT_EQ(active.count, 0);
    EXPECT_EQ(World_DestroyedCount(), 0);
    // The purge removes it from the room's list, the lookup by id and its object's list, so the
    // pointer must not be used from here on.
    EXPECT_EQ(CInstance_FindById(id), nullptr);
    EXPECT_EQ(Object_Get(0)->instances.count, 0);
}

TEST_F(RunCommandTest, RoomRequestsSetThePendingCode) {
    // A request does not change the room itself but leaves a code for later: the room number on
    // success, or a special code to abort, restart or end.
    const struct {
        int32_t current;
        void (*request)();
        int32_t code;
        const char* error;
    } cases[] = {
        {1, [] { Room_Goto(4); }, 4, nullptr},
        {1, Room_Restart, 1, nullptr},
        {1, Room_GotoNext, 4, nullptr},
        {1, Room_GotoPrevious, 3, nullptr},
        {4, Room_GotoNext, ROOM_CODE_ABORT, "Moving to next room after the last room."},
        {3, Room_GotoPrevious, ROOM_CODE_ABORT, "Moving to previous room before the first room."},
        {1, [] { Room_Goto(2); }, ROOM_CODE_ABORT, "Unexisting room number: 2"},
        {1, Run_Restart, ROOM_CODE_RESTART, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ClearErrors();
        // The code and the current room outlive a request, so each case has to set both afresh.
        g_World.pendingRoomCode = ROOM_CODE_NONE;
        g_World.currentRoom = c.current;
        c.request();
        EXPECT_EQ(g_World.pendingRoomCode, c.code);
        if (c.error) {
            EXPECT_NE(LastError().find(c.error), std::string::npos) << LastError();
        } else {
            EXPECT_EQ(LastError(), "");
        }
        EXPECT_EQ(Room_TransitionKind(), 0);
    }
}

TEST_F(RunCommandTest, GameEndScriptsRunOnlyOnce) {
    // Codes 9 and 10 of the code link stand for two game-end scripts.
    const int32_t scripts[] = {9, 10};
    // Scripts are passed as a pointer and a count, and run in array order.
    Game_SetEndScripts(scripts, 2);
    Game_RequestEnd();
    EXPECT_EQ(Codes(), (std::vector<int>{9, 10}));
    EXPECT_EQ(g_World.pendingRoomCode, ROOM_CODE_END_GAME);
    // Clearing the code shows that the second request sets it again, even though the scripts,
    // having run once, are skipped.
    g_World.pendingRoomCode = ROOM_CODE_NONE;
    Game_RequestEnd();
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(g_World.pendingRoomCode, ROOM_CODE_END_GAME);
}

TEST_F(RunCommandTest, PositionDestroyTakesEveryInstanceAtThePoint) {
    CInstance* a = Instance_Create(0, 10, 10);
    CInstance* b = Instance_Create(1, 10, 10);
    CInstance* far = Instance_Create(0, 50, 50);
    // Sprite 0 gives each instance a box from 0 to 3, so the pair placed at (10, 10) is hit while
    // the one at (50, 50) is well clear. The two hits are of different objects: the match is by
    // position alone.
    for (CInstance* inst : {a, b, far}) inst->SetSpriteIndex(0);
    calls.clear();
    Position_Destroy(10, 10);
    EXPECT_TRUE(a->instanceFlags & INSTANCE_FLAG_DESTROYED);
    EXPECT_TRUE(b->instanceFlags & INSTANCE_FLAG_DESTROYED);
    EXPECT_FALSE(far->instanceFlags & INSTANCE_FLAG_DESTROYED);
}

TEST_F(RunCommandTest, AnObjectHeldOnlyByAnInstanceVariableSurvivesCollections) {
    GC_Init();
    GC_SetGenerational(true);
    World_Init();  // GC_Init forgot the root source
    // The instance is created only after the collector is running and the world has registered its
    // roots again, so what it holds is reachable through the room's list.
    ExpectInstanceKeepsWhatItHolds(Instance_Create(0, 0, 0));
    GC_Shutdown();
}

}  // namespace
