// step.cpp - Run_Step and its parts: the deferred instance changes, animation advance, motion
// and the pause-event bookkeeping. The display, input, network and asynchronous passes run
// through the frame's seams (datafile/frame_seams.h), which their subsystems install at start-up.
#include "app/step.h"

#include <optional>

#include "datafile/game_options.h"
#include "draw/debug_overlay.h"
#include "ext/store/store_startup.h"
#include "physics/physics_install.h"
#include "app/frame_loop.h"
#include "datafile/frame_seams.h"
#include "app/game_save.h"
#include "datafile/run_state.h"
#include "input/achievement_cache.h"
#include "room/particles/particle_system.h"
#include "room/layers/layers.h"
#include "room/room.h"
#include "runtime/gc/gc.h"
#include "runtime/instance/instance.h"
#include "runtime/support/console.h"
#include "runtime/support/timing.h"
#include "world/collision/collision.h"
#include "world/objects/event_dispatch.h"
#include "world/joystick_pass.h"
#include "world/objects/object_definition.h"
#include "world/run_command.h"
#include "world/timeline.h"
#include "world/world_passes.h"
#include "world/world_state.h"

namespace {

constexpr int32_t kPhaseMotion = 5;
constexpr int32_t kPhaseActiveLists = 7;

int32_t& g_stepCounter = g_FrameCounters.step;
uint64_t g_lastStepTime = 0;
int64_t g_deltaTime = 0;
bool g_pauseRegistered = false, g_pauseActive = false;
StepTraceFn g_trace = nullptr;

void Trace(const char* stage) {
    if (g_trace) g_trace(stage);
}

// Applies the deferred lists; true when the step must end because a room change is pending.
bool ApplyAndCheck(const char* stage) {
    Run_ApplyDeferred();
    Trace(stage);
    return World_RoomChangePending();
}

void ObjectListAdd(CInstance* inst) {
    if (IObjectDirectory* objects = Instance_Services().objects; objects && inst->object)
        objects->AddInstance(inst->object, inst);
}
void ObjectListRemove(CInstance* inst) {
    if (IObjectDirectory* objects = Instance_Services().objects; objects && inst->object)
        objects->RemoveInstance(inst->object, inst);
}

// Re-files instances whose deactivated flag changed: back to the active list by depth and
// into their object's list, or to the end of the deactivated list and out of it.
void ApplyActivation() {
    CRoomInstanceList* active = g_World.activeList;
    CRoomInstanceList* inactive = g_World.deactivatedList;
    if (!active || !inactive) return;
    CInstance* next;
    for (CInstance* inst = inactive->first; inst; inst = next) {
        next = inst->roomNext;
        if (inst->instanceFlags & INSTANCE_FLAG_DEACTIVATED) continue;
        inactive->Remove(inst);
        active->InsertByDepth(inst);
        ObjectListAdd(inst);
    }
    for (CInstance* inst = active->first; inst; inst = next) {
        next = inst->roomNext;
        if (!(inst->instanceFlags & INSTANCE_FLAG_DEACTIVATED)) continue;
        active->Remove(inst);
        inactive->Append(inst);
        ObjectListRemove(inst);
    }
}

void ApplyDepthChanges() {
    CRoomInstanceList* active = g_World.activeList;
    // In version-2 mode depth is the layer's: each instance moves to the layer of its new depth.
    if (Instance_Options().version2) {
        DepthChangeList_Apply(Layer_CurrentRoom());
        return;
    }
    if (!active) return;
    const InstanceArray& list = g_InstancesDepthChanged;
    for (int32_t i = 0; i < list.count; ++i)
        if (!(list.items[i]->instanceFlags & INSTANCE_FLAG_DEACTIVATED)) active->Remove(list.items[i]);
    // All are unlinked first so each is placed among the others' final depths.
    for (int32_t i = 0; i < list.count; ++i)
        if (!(list.items[i]->instanceFlags & INSTANCE_FLAG_DEACTIVATED)) active->InsertByDepth(list.items[i]);
}

// The world's lists without a room record (a world made without rooms): the room's own
// application of the same changes serves every run of the runner.
void ApplyDeferredWithoutRoom() {
    if (g_InstancesActivated.count > 0 || g_InstanceActivationChanged[0]) {
        ApplyActivation();
        g_InstancesActivated.count = 0;
        g_InstanceActivationChanged[0] = false;
    }
    for (int32_t i = 0; i < g_InstancesObjectChanged.count; ++i)
        g_InstancesObjectChanged.items[i]->RelinkLists(g_World.activeList);
    g_InstancesObjectChanged.count = 0;
    if (g_InstancesDepthChanged.count > 0) {
        ApplyDepthChanges();
        g_InstancesDepthChanged.count = 0;
    }
}

IFrameDisplay& StepDisplay() {
    static IFrameDisplay headless;
    return Frame_Seams().display ? *Frame_Seams().display : headless;
}
IFrameInput& StepInput() {
    static IFrameInput headless;
    return Frame_Seams().input ? *Frame_Seams().input : headless;
}
IFrameNetwork& Network() {
    static IFrameNetwork headless;
    return Frame_Seams().network ? *Frame_Seams().network : headless;
}
IFrameAsync& Async() {
    static IFrameAsync headless;
    return Frame_Seams().async ? *Frame_Seams().async : headless;
}

// The per-instance start of the step: previous positions, animation; the path and time-line
// flags for the passes below.
void UpdateInstances(bool* pathFlag, bool* timeLineFlag) {
    if (!g_World.activeList) return;
    CInstance* next;
    for (CInstance* inst = g_World.activeList->first; inst; inst = next) {
        next = inst->roomNext;
        inst->xprevious = inst->x;
        inst->yprevious = inst->y;
        if (CInstancePathState* ps = inst->PathStateIfAny()) {
            ps->path_positionprevious = ps->path_position;
            if (ps->path_index >= 0) *pathFlag = true;
        }
        if (inst->instanceFlags & INSTANCE_FLAG_TIMELINE_RUNNING) *timeLineFlag = true;
        Instance_AdvanceAnimation(inst);
    }
}

// With the option to freeze while inactive, a game whose window has lost the user's attention
// reads its input and is presented, but runs no event.
bool FrozenWhileInactive() {
    return g_GameOptions.Bit(OPTION_FREEZE_INACTIVE) && !g_Run.windowFocused;
}

}  // namespace

void Step_Init() {
    g_stepCounter = 0;
    g_lastStepTime = Timing_Time();
    g_deltaTime = 0;
    g_pauseRegistered = g_pauseActive = false;
}

void Step_Shutdown() { g_trace = nullptr; }

int64_t Step_DeltaTime() { return g_deltaTime; }
void Step_SetTrace(StepTraceFn fn) { g_trace = fn; }

void Run_ApplyDeferred() {
    const InstanceProfileMark mark(PROFILE_KIND_INSTANCE, kPhaseActiveLists);
    if (CRoom* room = Room_Current()) {
        room->ApplyDeferredChanges();
    } else {
        ApplyDeferredWithoutRoom();
    }
    ParticleSystem_ApplyDepthChanges();
}

// How far the animation moves this step. In version-2 mode a sprite's own speed counts: frames
// per game frame, or frames per second over the game's frame rate (no advance at rate 0).
float AnimationStep(const CInstance* inst) {
    const IMaskSprite* sprite = nullptr;
    if (Instance_Options().version2 && Instance_Services().sprites)
        sprite = Instance_Services().sprites->Get(inst->sprite_index);
    if (!sprite) return inst->image_speed;
    if (sprite->PlaybackSpeedType() == SPRITE_SPEED_FRAMES_PER_GAME_FRAME) return sprite->PlaybackSpeed() * inst->image_speed;
    const double fps = g_FrameTimer.GetFPS();
    return fps != 0 ? float(sprite->PlaybackSpeed() / fps) * inst->image_speed : 0.0f;
}

void Instance_AdvanceAnimation(CInstance* inst) {
    inst->image_index += AnimationStep(inst);
    const float frames = inst->GetImageNumber();
    bool wrapped = false;
    if (inst->image_index >= frames) {
        inst->image_index -= frames;
        wrapped = true;
    } else if (inst->image_index < 0) {
        inst->image_index += frames;
        wrapped = true;
    }
    if (wrapped) Instance_PerformEvent(inst, inst, EVENT_OTHER, OTHER_ANIMATION_END);
}

bool Run_Motion(bool pathFlag) {
    const InstanceProfileMark mark(PROFILE_KIND_INSTANCE, kPhaseMotion);
    // A physics room moves its instances by its world.
    if (Physics_StepCurrent(g_World.roomSpeed, pathFlag)) return true;
    const uint64_t stamp = Event_NextPassStamp();
    if (!g_World.activeList) return false;
    CInstance* next;
    for (CInstance* inst = g_World.activeList->first; inst; inst = next) {
        next = inst->roomNext;
        // Both test in line whether the instance has anything to apply: most have neither.
        inst->ApplyFrictionAndGravity();
        if (inst->AdvancePath() && !Instance_PassStampAfter(inst, uint32_t(stamp)))
            Instance_PerformEvent(inst, inst, EVENT_OTHER, OTHER_END_OF_PATH);
        inst->SetPosition(inst->x + inst->HSpeed(), inst->y + inst->VSpeed());
    }
    return false;
}

void Run_RegisterPauseEvent() { g_pauseRegistered = true; }
bool Run_PauseActive() { return g_pauseActive; }

void Run_PauseEvent() {
    AchievementCache_Process();
    if (g_pauseRegistered) {
        DebugConsole->Output("Pause event has been registered for this frame\n");
        g_pauseActive = true;
        g_pauseRegistered = false;
    } else if (g_pauseActive) {
        DebugConsole->Output("Pause event has been unregistered\n");
        g_pauseActive = false;
    }
}

void Run_Step() {
    const uint64_t now = Timing_Time();
    g_deltaTime = int64_t(now - g_lastStepTime);
    g_lastStepTime = now;

    {
        const OverlayMark mark(0xFF808080u, "Garbage Collector");
        GC_FrameCollect();
    }
    StepDisplay().ResetGpuState();
    Game_ProcessQueuedLoad();

    {
        const OverlayMark mark(0xFF00FF00u, "IO&Jaxo");
        StepInput().Update();
    }
    Run_PauseEvent();
    if (FrozenWhileInactive()) return;
    std::optional<OverlayMark> update(std::in_place, 0xFF0000FFu, "Update");

    bool pathFlag = false, timeLineFlag = false;
    UpdateInstances(&pathFlag, &timeLineFlag);
    if (CRoom* room = Room_Current()) room->UpdateLayers();

    Run_StepEvents(STEP_BEGIN);
    if (ApplyAndCheck("begin step")) return;
    Network().Update();
    if (ApplyAndCheck("network")) return;
    Steam_Update();
    if (timeLineFlag) Run_TimeLines();
    if (ApplyAndCheck("time lines")) return;
    Run_AlarmEvents();
    if (ApplyAndCheck("alarms")) return;
    StepInput().KeyboardEvents();
    if (ApplyAndCheck("keyboard")) return;
    Run_JoystickEvents();
    if (ApplyAndCheck("joystick")) return;
    StepInput().MouseEvents();
    if (ApplyAndCheck("mouse")) return;
    Run_StepEvents(STEP_NORMAL);
    if (ApplyAndCheck("step")) return;
    const bool physics = Run_Motion(pathFlag);
    if (ApplyAndCheck("motion")) return;
    Run_OtherEvents();
    if (ApplyAndCheck("other")) return;
    Async().Pump();
    if (ApplyAndCheck("async")) return;
    // A physics world reports its own contacts.
    if (!physics) Run_CollisionEvents();
    if (ApplyAndCheck("collision")) return;
    Run_StepEvents(STEP_END);
    if (ApplyAndCheck("end step")) return;
    ParticleSystem_UpdateAll();

    World_Purge();
    update.reset();
    if (g_Run.drawEventsEnabled) {
        const OverlayMark mark(0xFF00FFFFu, "Draw");
        StepDisplay().RenderRoom();
        Run_ApplyDeferred();
    }
    Trace("draw");
    const OverlayMark scroll(0xFF008080u, "Scroll");
    if (CRoom* room = Room_Current()) room->ScrollBackgrounds();
    Run_ApplyDeferred();
    ++g_stepCounter;
}
