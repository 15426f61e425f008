// The step's own passes: alarms counting down, outside-room and boundary events with and without
// a shape, and the asynchronous pass with its sub-number filter and no room-change guard.
#include <gtest/gtest.h>

#include "runtime/instance/instance_doubles.h"
#include "support/world_fixture.h"
#include "world/world_passes.h"

namespace {

class WorldPassesTest : public WorldFixture {
protected:
    doubles::TestSprites sprites;

    void SetUp() override {
        WorldFixture::SetUp();
        InstanceServices services = Instance_Services();
        services.sprites = &sprites;
        Instance_SetServices(services);
        g_World.roomWidth = 100;
        g_World.roomHeight = 80;
        // obj_alarm (0): alarm 0 is code 0, alarm 3 code 1; obj_edge (1): outside room code 2,
        // boundary code 3, async 62 code 4, async 65 code 5.
        LoadObjects({
            ObjectNamed("obj_alarm", -1, {{EVENT_ALARM, 0, 0}, {EVENT_ALARM, 3, 1}}),
            ObjectNamed("obj_edge", -1,
                        {{EVENT_OTHER, OTHER_OUTSIDE_ROOM, 2}, {EVENT_OTHER, OTHER_BOUNDARY, 3}, {EVENT_OTHER, 62, 4},
                         {EVENT_OTHER, 65, 5}}),
        });
    }

    std::vector<int> Codes() const {
        std::vector<int> out;
        for (const EventCall& c : calls) out.push_back(c.code);
        return out;
    }
};

TEST_F(WorldPassesTest, AlarmsCountDownAndFireAtExactlyZero) {
    CInstance* inst = NewInstance(0);
    inst->Alarm(0) = 1;  // fires at the next pass
    inst->Alarm(3) = 0;  // set to 0 by a script: becomes -1 without firing
    inst->Alarm(5) = 2;  // the object has no alarm 5: never counts down
    Run_AlarmEvents();
    EXPECT_EQ(Codes(), std::vector<int>{0});
    EXPECT_EQ(inst->Alarm(0), 0);
    EXPECT_EQ(inst->Alarm(3), -1);
    EXPECT_EQ(inst->Alarm(5), 2);
    calls.clear();
    Run_AlarmEvents();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(inst->Alarm(0), -1);
    EXPECT_EQ(inst->Alarm(3), -1);
}

TEST_F(WorldPassesTest, AnAlarmSetFromItsOwnEventRunsAgainLater) {
    CInstance* inst = NewInstance(0);
    inst->Alarm(0) = 2;
    behaviour = [](int code, CInstance* self, CInstance*) {
        if (code == 0) self->Alarm(0) = 2;  // a repeating timer
    };
    int fired = 0;
    for (int i = 0; i < 6; ++i) {
        calls.clear();
        Run_AlarmEvents();
        fired += int(calls.size());
    }
    EXPECT_EQ(fired, 3);
}

TEST_F(WorldPassesTest, OutsideRoomFiresOncePerExitAndBoundaryEveryStep) {
    const struct {
        float x, y;
        bool outside, boundary;
    } cases[] = {
        {0, 0, false, false},      // on the edge counts as inside
        {100, 80, false, false},
        {-1, 10, true, true},
        {50, 81, true, true},
        {100.5f, 10, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        CInstance* inst = NewInstance(1, c.x, c.y);
        calls.clear();
        Run_OtherEvents();
        std::vector<int> expected;
        if (c.outside) expected.push_back(2);
        if (c.boundary) expected.push_back(3);
        EXPECT_EQ(Codes(), expected);
        calls.clear();
        Run_OtherEvents();  // staying outside: the boundary event again, not the outside one
        EXPECT_EQ(Codes(), c.boundary ? std::vector<int>{3} : std::vector<int>{});
        inst->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    }
}

TEST_F(WorldPassesTest, ComingBackInsideArmsTheOutsideEventAgain) {
    CInstance* inst = NewInstance(1, -5, 10);
    Run_OtherEvents();
    inst->x = 10;
    Run_OtherEvents();
    EXPECT_FALSE(inst->instanceFlags & INSTANCE_FLAG_OUTSIDE_ROOM);
    calls.clear();
    inst->x = -5;
    Run_OtherEvents();
    EXPECT_EQ(Codes(), (std::vector<int>{2, 3}));
}

TEST_F(WorldPassesTest, AShapeUsesItsBoundingBox) {
    sprites.sprites[0].box = {0, 0, 31, 31};
    // Half across the left edge: boundary every step, never outside.
    CInstance* half = NewInstance(1, -16, 10);
    half->SetSpriteIndex(0);
    for (int i = 0; i < 2; ++i) {
        calls.clear();
        Run_OtherEvents();
        EXPECT_EQ(Codes(), std::vector<int>{3});
    }
    half->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    // Its box still touches x = 0 while its origin is at -31: inside.
    CInstance* touching = NewInstance(1, -31, 10);
    touching->SetSpriteIndex(0);
    calls.clear();
    Run_OtherEvents();
    EXPECT_EQ(Codes(), std::vector<int>{3});
    touching->SetPosition(-33, 10);
    calls.clear();
    Run_OtherEvents();
    EXPECT_EQ(Codes(), (std::vector<int>{2, 3}));
}

TEST_F(WorldPassesTest, AsyncEventsSkipUnknownNumbersAndIgnoreARoomChange) {
    NewInstance(1);
    g_World.pendingRoomCode = 3;  // a pending room change does not hold asynchronous events back
    Run_AsyncEvent(62);
    Run_AsyncEvent(65);
    Run_AsyncEvent(68);
    EXPECT_EQ(Codes(), std::vector<int>{4});
}

TEST_F(WorldPassesTest, StepPassesRunTheirSubNumber) {
    LoadObjects({ObjectNamed("obj_steps", -1, {{EVENT_STEP, STEP_BEGIN, 0}, {EVENT_STEP, STEP_NORMAL, 1}, {EVENT_STEP, STEP_END, 2}})});
    NewInstance(0);
    Run_StepEvents(STEP_END);
    Run_StepEvents(STEP_BEGIN);
    Run_StepEvents(STEP_NORMAL);
    EXPECT_EQ(Codes(), (std::vector<int>{2, 0, 1}));
}

}  // namespace
