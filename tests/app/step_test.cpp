// The step and the frame loop over a two-room game: the exact pass order with the deferred
// changes applied after each pass, the step ending at the first pass that asks for a room, the
// room switch the frame carries out, and the animation wrap in both directions.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "datafile/game_options.h"
#include "app/frame_loop.h"
#include "datafile/frame_seams.h"
#include "input/main_window.h"
#include "platform/platform_window.h"
#include "app/step.h"
#include "runtime/instance/instance_doubles.h"
#include "runtime/support/timing.h"
#include "support/world_fixture.h"
#include "world/run_command.h"
#include "world/timeline.h"
#include "world/world_passes.h"

namespace {

std::vector<std::string> g_log;

// Two rooms (0 and 1), each with its own active list; the walker and the door are placed in
// room 0, one walker in room 1.
struct TwoRooms {
    CRoomInstanceList lists[2];
    CRoomInstanceList inactive[2];
};
TwoRooms* g_rooms;

void EnterRoom(int32_t room) {
    g_World.currentRoom = room;
    g_World.activeList = &g_rooms->lists[room];
    g_World.deactivatedList = &g_rooms->inactive[room];
    g_World.roomSpeed = 1000;
    g_World.roomWidth = 200;
    g_World.roomHeight = 200;
    g_log.push_back("room " + std::to_string(room));
}

class StepTest : public WorldFixture {
protected:
    TwoRooms rooms;
    doubles::TestSprites sprites;

    void SetUp() override {
        WorldFixture::SetUp();
        g_log.clear();
        g_rooms = &rooms;
        Timing_SetClockSource([] {
            static uint64_t now = 0;
            return now += 10;
        });
        Timing_SetSleepMargin(0);
        Timing_SetTimerWait([](int64_t) {});
        Timing_Init();
        World_Init();
        Frame_Init();
        g_World.roomOrder = {0, 1};
        FrameRoomHooks hooks;
        hooks.gotoRoom = [](int32_t room) {
            PerformEventAll(EVENT_OTHER, OTHER_ROOM_END);
            EnterRoom(room);
            Instance_Create(0, 20, 20);
            PerformEventAll(EVENT_OTHER, OTHER_ROOM_START);
        };
        Frame_SetRoomHooks(hooks);
        Step_SetTrace([](const char* stage) { g_log.push_back(std::string("apply ") + stage); });
        InstanceServices services = Instance_Services();
        services.sprites = &sprites;
        Instance_SetServices(services);
    }
    void TearDown() override {
        Frame_Shutdown();
        World_Shutdown();
        Timing_Shutdown();
        WorldFixture::TearDown();
    }

    // Runs a frame and answers the log of event codes and stages it wrote.
    std::vector<std::string> Frame() {
        g_log.clear();
        Run_Frame();
        return g_log;
    }
};

const char* const kNames[] = {"begin", "step", "end", "alarm", "outside", "door", "start", "end room", "anim", "moment"};

void LogCall(int code, CInstance* self, CInstance*) {
    g_log.push_back(std::string(kNames[code]) + " " + std::to_string(self->id));
}

TEST_F(StepTest, TwoRoomsRunInPassOrderAndTheStepStopsAtARoomRequest) {
    // obj_walker (0): begin step 0, step 1, end step 2, alarm 0 code 3, outside room 4,
    // room start 6, room end 7. obj_door (1): step 5 asks for room 1 on its third step.
    LoadObjects({
        ObjectNamed("obj_walker", -1,
                    {{EVENT_STEP, STEP_BEGIN, 0}, {EVENT_STEP, STEP_NORMAL, 1}, {EVENT_STEP, STEP_END, 2}, {EVENT_ALARM, 0, 3},
                     {EVENT_OTHER, OTHER_OUTSIDE_ROOM, 4}, {EVENT_OTHER, OTHER_ROOM_START, 6}, {EVENT_OTHER, OTHER_ROOM_END, 7}}),
        ObjectNamed("obj_door", -1, {{EVENT_STEP, STEP_NORMAL, 5}}),
    });
    static int doorSteps;
    doorSteps = 0;
    behaviour = [](int code, CInstance* self, CInstance* other) {
        LogCall(code, self, other);
        if (code == 5 && ++doorSteps == 3) Room_GotoNext();
    };
    EnterRoom(0);
    CInstance* walker = Instance_Create(0, 10, 10);
    CInstance* door = Instance_Create(1, 50, 50);
    walker->Alarm(0) = 2;
    walker->SetHSpeed(-6);  // leaves the room through the left edge in the second step
    const std::string w = std::to_string(walker->id), d = std::to_string(door->id);

    std::vector<std::string> first = Frame();
    EXPECT_EQ(first, (std::vector<std::string>{"begin " + w, "apply begin step", "apply network", "apply time lines",
                                               "apply alarms", "apply keyboard", "apply joystick", "apply mouse",
                                               "step " + w, "door " + d, "apply step", "apply motion", "apply other",
                                               "apply async", "apply collision", "end " + w, "apply end step",
                                               "apply draw"}));
    EXPECT_EQ(walker->x, 4);
    EXPECT_EQ(Step_Counter(), 1);

    std::vector<std::string> second = Frame();
    EXPECT_EQ(second, (std::vector<std::string>{"begin " + w, "apply begin step", "apply network", "apply time lines",
                                                "alarm " + w, "apply alarms", "apply keyboard", "apply joystick",
                                                "apply mouse", "step " + w, "door " + d, "apply step", "apply motion",
                                                "outside " + w, "apply other", "apply async", "apply collision",
                                                "end " + w, "apply end step", "apply draw"}));

    // The door's third step asks for room 1: nothing after the step pass runs, the counter
    // stays, and the frame switches rooms.
    std::vector<std::string> third = Frame();
    EXPECT_EQ(third, (std::vector<std::string>{"begin " + w, "apply begin step", "apply network", "apply time lines",
                                               "apply alarms", "apply keyboard", "apply joystick", "apply mouse",
                                               "step " + w, "door " + d, "apply step", "end room " + w, "room 1",
                                               "start " + std::to_string(walker->id + 2)}));
    EXPECT_EQ(Step_Counter(), 2);
    EXPECT_EQ(g_World.currentRoom, 1);
    EXPECT_EQ(g_World.pendingRoomCode, ROOM_CODE_NONE);

    // Room 1 is the last: going on reports the error and ends the game.
    behaviour = [](int code, CInstance* self, CInstance* other) {
        LogCall(code, self, other);
        if (code == 0) Room_GotoNext();
    };
    std::vector<std::string> last = Frame();
    EXPECT_EQ(last.back(), "apply begin step");
    EXPECT_NE(LastError().find("Moving to next room after the last room."), std::string::npos);
    EXPECT_FALSE(Frame_Running());
}

// With the option to freeze while inactive, a window that lost the user's attention still reads
// input and presents its frame, but runs no event until it has the attention again.
TEST_F(StepTest, FreezeWhileInactiveHoldsEveryEventButNotInputOrPresent) {
    struct CountingInput : IFrameInput {
        int updates = 0;
        void Update() override { ++updates; }
    } input;
    struct CountingDisplay : IFrameDisplay {
        int presents = 0;
        void FrameEnd(bool present) override { presents += present; }
    } display;
    Frame_SetSeams({&display, &input, nullptr, nullptr});
    LoadObjects({ObjectNamed("obj_walker", -1, {{EVENT_STEP, STEP_BEGIN, 0}, {EVENT_STEP, STEP_NORMAL, 1}})});
    behaviour = LogCall;
    EnterRoom(0);
    CInstance* walker = Instance_Create(0, 10, 10);
    walker->SetHSpeed(2);
    const std::string w = std::to_string(walker->id);
    g_GameOptions.bits = uint64_t(1) << OPTION_FREEZE_INACTIVE;
    PlatformEvent focus;
    focus.kind = PLATFORM_EVENT_FOCUS;
    focus.flag = false;
    MainWindow_HandleEvent(focus);

    EXPECT_EQ(Frame(), std::vector<std::string>{});
    EXPECT_EQ(input.updates, 1);
    EXPECT_EQ(display.presents, 1);
    EXPECT_EQ(walker->x, 10.0f) << "no motion while frozen";
    EXPECT_EQ(Step_Counter(), 0);

    focus.flag = true;
    MainWindow_HandleEvent(focus);
    const std::vector<std::string> log = Frame();
    EXPECT_EQ(log.front(), "begin " + w);
    EXPECT_EQ(walker->x, 12.0f);
    EXPECT_EQ(input.updates, 2);

    g_GameOptions.bits = 0;  // without the option an inactive window steps on
    focus.flag = false;
    MainWindow_HandleEvent(focus);
    EXPECT_EQ(Frame().front(), "begin " + w);
    MainWindow_ResetState();
    Frame_SetSeams({});
}

TEST_F(StepTest, ChangesDeferredByAPassAreAppliedBeforeTheNext) {
    LoadObjects({
        ObjectNamed("obj_first", -1, {{EVENT_STEP, STEP_BEGIN, 0}}),
        ObjectNamed("obj_second", -1, {{EVENT_STEP, STEP_NORMAL, 1}}),
    });
    behaviour = [](int code, CInstance* self, CInstance* other) {
        LogCall(code, self, other);
        if (code == 0) {
            Instance_Change(self, 1, false);
            self->depth = -5;
            InstanceArray_AppendUnique(&g_InstancesDepthChanged, self);
        }
    };
    EnterRoom(0);
    CInstance* other = Instance_Create(1, 0, 0);
    CInstance* changer = Instance_Create(0, 0, 0);
    static CInstance* watched;
    watched = changer;
    Step_SetTrace([](const char* stage) {
        if (std::string(stage) == "begin step")
            g_log.push_back("listed " + std::to_string(Object_Get(1)->instances.count) + " first " +
                            std::to_string(g_World.activeList->first == watched));
    });
    std::vector<std::string> log = Frame();
    const std::string c = std::to_string(changer->id), o = std::to_string(other->id);
    // After the begin-step pass the changer is filed with its new object and in depth order, so the
    // step pass runs it as an obj_second.
    EXPECT_EQ(log, (std::vector<std::string>{"begin " + c, "listed 2 first 1", "step " + o, "step " + c}));
    EXPECT_EQ(g_InstancesObjectChanged.count, 0);
    EXPECT_EQ(g_InstancesDepthChanged.count, 0);
}

TEST_F(StepTest, DestroyedInstancesArePurgedAtTheEndOfTheStep) {
    LoadObjects({ObjectNamed("obj_short", -1, {{EVENT_STEP, STEP_NORMAL, 0}})});
    behaviour = [](int, CInstance* self, CInstance*) { Instance_Destroy(self); };
    EnterRoom(0);
    Instance_Create(0, 0, 0);
    Frame();
    EXPECT_EQ(g_World.activeList->count, 0);
    EXPECT_EQ(Object_Get(0)->instances.count, 0);
}

TEST_F(StepTest, AnimationWrapsBothWaysWithAnimationEnd) {
    LoadObjects({ObjectNamed("obj_anim", -1, {{EVENT_OTHER, OTHER_ANIMATION_END, 8}})});
    behaviour = LogCall;
    sprites.sprites[0].frames = 5;
    EnterRoom(0);
    const struct {
        float index, speed, after;
        bool ends;
    } cases[] = {
        {4.5f, 1, 0.5f, true},
        {0.5f, -1, 4.5f, true},
        {2, 1, 3, false},
        {4, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        CInstance* inst = Instance_Create(0, 0, 0);
        inst->SetSpriteIndex(0);
        inst->image_index = c.index;
        inst->image_speed = c.speed;
        g_log.clear();
        Instance_AdvanceAnimation(inst);
        EXPECT_FLOAT_EQ(inst->image_index, c.after);
        EXPECT_EQ(g_log.size(), c.ends ? 1u : 0u);
    }
}

// A running time line performs its moments after the begin step and the network update and
// before the alarms; an instance whose time line is stopped runs none.
// In version-2 mode the sprite's own speed drives the animation: frames per game frame, or
// frames per second over the game speed.
TEST_F(StepTest, Version2AnimationFollowsTheSpritesSpeed) {
    LoadObjects({ObjectNamed("obj_anim")});
    EnterRoom(0);
    CInstance* inst = Instance_Create(0, 0, 0);
    inst->sprite_index = 0;
    doubles::TestSprite& sprite = sprites.sprites[0];
    sprite.frames = 100;
    InstanceOptions options = Instance_Options();
    options.version2 = true;
    Instance_SetOptions(options);
    const struct {
        int32_t type;
        float speed, imageSpeed;
        double fps;
        float advance;
    } cases[] = {
        {SPRITE_SPEED_FRAMES_PER_GAME_FRAME, 2, 1.5f, 60, 3},
        {SPRITE_SPEED_FRAMES_PER_SECOND, 30, 1, 60, 0.5f},
        {SPRITE_SPEED_FRAMES_PER_SECOND, 15, 2, 30, 1},
        {SPRITE_SPEED_FRAMES_PER_SECOND, 15, 1, 0, 0.5f},  // an unset game speed counts as 30
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        sprite.playbackSpeedType = c.type;
        sprite.playbackSpeed = c.speed;
        inst->image_speed = c.imageSpeed;
        inst->image_index = 10;
        g_FrameTimer.SetFPS(c.fps);
        if (c.fps == 0) g_FrameTimer.lastDelta = 0;
        Instance_AdvanceAnimation(inst);
        EXPECT_FLOAT_EQ(inst->image_index, 10 + c.advance);
    }
    options.version2 = false;
    Instance_SetOptions(options);
    g_FrameTimer = CFrameTimer();
    inst->image_speed = 1;
    inst->image_index = 10;
    Instance_AdvanceAnimation(inst);  // without version 2 the sprite's speed is not looked at
    EXPECT_FLOAT_EQ(inst->image_index, 11);
}

TEST_F(StepTest, TimeLineMomentsRunBetweenBeginStepAndAlarms) {
    LoadObjects({ObjectNamed("obj_timed", -1, {{EVENT_STEP, STEP_BEGIN, 0}, {EVENT_ALARM, 0, 3}})});
    behaviour = LogCall;
    TimeLine_Init();
    const int32_t t = TimeLine_Add();
    auto* moment = new CEvent;
    moment->code = Code_Get(Code_Add(9, 0));
    moment->owner = t;
    TimeLine_Get(t)->InsertEventMoment(0, moment);
    EnterRoom(0);
    CInstance* timed = Instance_Create(0, 0, 0);
    CInstance* stopped = Instance_Create(0, 0, 0);
    for (CInstance* inst : {timed, stopped}) {
        inst->PathState()->timeline_index = t;
        inst->Alarm(0) = 1;
    }
    timed->instanceFlags |= INSTANCE_FLAG_TIMELINE_RUNNING;
    const std::string i = std::to_string(timed->id), s = std::to_string(stopped->id);
    std::vector<std::string> log = Frame();
    log.resize(8);
    EXPECT_EQ(log, (std::vector<std::string>{"begin " + i, "begin " + s, "apply begin step", "apply network", "moment " + i,
                                             "apply time lines", "alarm " + i, "alarm " + s}));
    TimeLine_Shutdown();
}

}  // namespace
