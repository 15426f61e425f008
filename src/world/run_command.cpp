// run_command.cpp - instance creation, object change and destruction with their event order,
// room requests and the pending room code, restart and the game-end scripts; the purge of
// destroyed instances and the collector root source that keeps the room's instances alive.
#include "world/run_command.h"

#include <cstdio>
#include <vector>

#include "runtime/code/code.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/instance/instance.h"
#include "runtime/support/console.h"
#include "runtime/support/debugger_messages.h"
#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"
#include "runtime/value/value.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"
#include "world/world_state.h"

namespace {

constexpr int32_t kFirstInstanceId = 100000;

Seam<WorldRoomHooks> g_hooks{"World_SetRoomHooks"};
int32_t g_nextId = kFirstInstanceId;
int32_t g_transitionKind = 0;
int32_t g_destroyedCount = 0;
bool g_purgeActive = false, g_purgeDeactivated = false;
std::vector<int32_t> g_endScripts;
bool g_endScriptsDone = false;
// A restart the remote debugger asked for, until the frame loop has acted on it.
bool g_debuggerRestart = false;
Seam<CInstance* (*)()> g_globalInstance{"Game_SetGlobalInstance"};

// Error texts: the fixed text followed by the index in decimal.
void ReportIndex(const char* text, int32_t index, bool fatal) {
    char message[1024];
    std::snprintf(message, sizeof message, "%s%d", text, index);
    Error_Report(message, fatal);
}

void ForEachList(void (*fn)(CInstance*, void*), void* ctx) {
    for (CRoomInstanceList* list : {g_World.activeList, g_World.deactivatedList}) {
        if (!list) continue;
        for (CInstance* inst = list->first; inst; inst = inst->roomNext) fn(inst, ctx);
    }
}

// Every instance of the room's lists is a root: an object held only by an instance variable
// survives every collection.
void CollectRoots(void*, CGCGeneration* generation) {
    ForEachList([](CInstance* inst, void* g) { static_cast<CGCGeneration*>(g)->PushRoot(inst, true); }, generation);
}
void MarkRoots(void*, uint32_t* bits, int32_t limit) {
    struct Args {
        uint32_t* bits;
        int32_t limit;
    } args{bits, limit};
    ForEachList([](CInstance* inst, void* a) { GC_Mark(inst, static_cast<Args*>(a)->bits, static_cast<Args*>(a)->limit); },
                &args);
}
const GCRootSource kRoomRoots{CollectRoots, MarkRoots, nullptr, nullptr};

CInstance* PlaceInstance(int32_t object, float x, float y) {
    if (g_hooks.createInstance) return g_hooks.createInstance(object, x, y);
    auto* inst = new CInstance(x, y, World_NextInstanceId(), object, true);
    CInstance_Register(inst);
    if (g_World.activeList) g_World.activeList->InsertByDepth(inst);
    return inst;
}

// Pre-Create, then Create; false when a script exception stopped them (the event that threw is
// the last one run).
bool PerformCreateEvents(CInstance* inst) {
    Instance_PerformEvent(inst, inst, EVENT_PRE_CREATE, 0);
    if (Event_ExceptionPending()) return false;
    Instance_PerformEvent(inst, inst, EVENT_CREATE, 0);
    return !Event_ExceptionPending();
}

// Destroy, then Clean Up, stopped the same way.
bool PerformDestroyEvents(CInstance* inst) {
    Instance_PerformEvent(inst, inst, EVENT_DESTROY, 0);
    if (Event_ExceptionPending()) return false;
    Instance_PerformEvent(inst, inst, EVENT_CLEANUP, 0);
    return !Event_ExceptionPending();
}

void RunCreateEvents(CInstance* inst) {
    if (PerformCreateEvents(inst)) inst->instanceFlags |= INSTANCE_FLAG_CREATED;
}

// `motion`: speed and direction given before the create events (null: none).
CInstance* CreateChecked(int32_t object, float x, float y, const float* depth, const float* motion = nullptr) {
    if (!Object_Exists(object)) {
        ReportIndex("Creating instance for non-existing object: ", object, false);
        return nullptr;
    }
    if (depth && g_hooks.createInstanceAtDepth) {
        CInstance* inst = g_hooks.createInstanceAtDepth(object, x, y, *depth);
        RunCreateEvents(inst);
        return inst;
    }
    CInstance* inst = PlaceInstance(object, x, y);
    if (depth && inst->depth != *depth) {
        inst->depth = *depth;
        if (g_World.activeList && g_World.activeList->Remove(inst)) g_World.activeList->InsertByDepth(inst);
    }
    if (motion) {
        inst->SetSpeed(motion[0]);
        inst->SetDirection(motion[1]);
    }
    RunCreateEvents(inst);
    return inst;
}

// Instances of the active list whose shape holds the point, taken before acting on each.
std::vector<CInstance*> InstancesAt(float x, float y) {
    std::vector<CInstance*> found;
    if (!g_World.activeList) return found;
    for (CInstance* inst = g_World.activeList->first; inst; inst = inst->roomNext)
        if (inst->IsLive() && inst->CollisionPoint(x, y, true)) found.push_back(inst);
    return found;
}

void PurgeList(CRoomInstanceList* list) {
    if (!list) return;
    CInstance* next;
    for (CInstance* inst = list->first; inst; inst = next) {
        next = inst->roomNext;
        if (!(inst->instanceFlags & INSTANCE_FLAG_DESTROYED)) continue;
        list->Remove(inst);
        Instance_RemoveFromDeferredLists(inst);
        delete inst;
        --g_destroyedCount;
    }
}

}  // namespace

void World_SetRoomHooks(const WorldRoomHooks& hooks) { g_hooks = hooks; }

void World_Init() {
    g_nextId = kFirstInstanceId;
    g_transitionKind = 0;
    g_destroyedCount = 0;
    g_purgeActive = g_purgeDeactivated = false;
    g_endScriptsDone = false;
    g_debuggerRestart = false;
    GC_AddRootSource(&kRoomRoots);
}

void World_Shutdown() {
    GC_RemoveRootSource(&kRoomRoots);
    g_endScripts.clear();
    g_hooks = {};
    g_globalInstance = nullptr;
}

int32_t World_NextInstanceId() {
    // A saved game may start the ids at the top of their range: the run ends there rather than
    // hand out an id that wrapped round into the special negative ones.
    if (g_nextId == INT32_MAX) {
        Error_Runtime("No instance id is left: the last one given was %d", g_nextId);
        return g_nextId;
    }
    return ++g_nextId;
}

CInstance* Instance_Create(int32_t object, float x, float y) { return CreateChecked(object, x, y, nullptr); }

CInstance* Instance_CreateMoving(int32_t object, float x, float y, float speed, float direction) {
    const float motion[2] = {speed, direction};
    return CreateChecked(object, x, y, nullptr, motion);
}

CInstance* Instance_CreateDepth(int32_t object, float x, float y, float depth) {
    return CreateChecked(object, x, y, &depth);
}

CInstance* Instance_Copy(CInstance* source, bool runEvents) {
    if (!source || !Object_Exists(source->object_index)) return nullptr;
    // Everything of the source but its id; the copy finds its own place on a layer.
    auto* copy = new CInstance(source->x, source->y, World_NextInstanceId(), source->object_index, false);
    const int32_t id = copy->id;
    copy->CopyFrom(source, true);
    copy->id = id;
    // The copy is a new live instance of the active list, in no layer or collision tree yet: it
    // takes none of the source's places nor its destruction or deactivation (made in the source's
    // own Destroy event, they would leave the copy uncounted, or never destroyable).
    copy->instanceFlags &= ~(INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_TREE | INSTANCE_FLAG_DESTROYED |
                             INSTANCE_FLAG_DESTROYING | INSTANCE_FLAG_DEACTIVATED);
    if (g_hooks.addInstance) {
        g_hooks.addInstance(copy);
    } else {
        CInstance_Register(copy);
        if (g_World.activeList) g_World.activeList->InsertByDepth(copy);
    }
    if (runEvents) RunCreateEvents(copy);
    return copy;
}

CInstance* Instance_CreateLayer(int32_t object, float x, float y, int32_t layerId) {
    if (!Object_Exists(object)) {
        ReportIndex("Creating instance for non-existing object: ", object, false);
        return nullptr;
    }
    CInstance* inst = g_hooks.createInstanceOnLayer ? g_hooks.createInstanceOnLayer(object, x, y, layerId) : nullptr;
    if (!inst) {
        DebugConsole->Output("Specified layer does not exist\n");
        return nullptr;
    }
    RunCreateEvents(inst);
    return inst;
}

CInstance* Instance_CreateLayerByName(int32_t object, float x, float y, const char* layerName) {
    if (!Object_Exists(object)) {
        ReportIndex("Creating instance for non-existing object: ", object, false);
        return nullptr;
    }
    const int32_t layerId = g_hooks.layerIdByName && layerName ? g_hooks.layerIdByName(layerName) : -1;
    if (layerId < 0) {
        Error_Runtime("instance_create_layer :: specified layer \"%s\" does not exist", layerName ? layerName : "");
        return nullptr;
    }
    return Instance_CreateLayer(object, x, y, layerId);
}

void Instance_Change(CInstance* inst, int32_t object, bool performEvents) {
    if (!Object_Exists(object)) {
        ReportIndex("Asking to change into non-existing object: ", object, false);
        return;
    }
    if (!inst || inst->object_index == object) return;
    // An exception out of the old object's events leaves the instance what it was.
    if (performEvents && !(inst->instanceFlags & INSTANCE_FLAG_DESTROYING) && !PerformDestroyEvents(inst)) return;
    inst->SetObjectIndex(object);
    if (performEvents) PerformCreateEvents(inst);
}

void Position_Change(float x, float y, int32_t object, bool performEvents) {
    if (!Object_Exists(object)) {
        ReportIndex("Asking to change into non-existing object: ", object, false);
        return;
    }
    for (CInstance* inst : InstancesAt(x, y)) {
        Instance_Change(inst, object, performEvents);
        if (Event_ExceptionPending()) return;
    }
}

void Instance_Destroy(CInstance* inst) {
    if (!inst || (inst->instanceFlags & INSTANCE_FLAG_DESTROYING)) return;
    inst->instanceFlags |= INSTANCE_FLAG_DESTROYING;
    if (!PerformDestroyEvents(inst)) {
        // An exception out of its events leaves the instance alive, and destroyable again.
        inst->instanceFlags &= ~INSTANCE_FLAG_DESTROYING;
        return;
    }
    inst->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    ++g_destroyedCount;
    if (inst->instanceFlags & INSTANCE_FLAG_DEACTIVATED) g_purgeDeactivated = true;
    else g_purgeActive = true;
}

void Position_Destroy(float x, float y) {
    for (CInstance* inst : InstancesAt(x, y)) {
        Instance_Destroy(inst);
        if (Event_ExceptionPending()) return;
    }
}

void Instance_SetSpriteChecked(CInstance* inst, int32_t sprite) {
    const ISpriteLibrary* sprites = Instance_Services().sprites;
    if (!sprites || !const_cast<ISpriteLibrary*>(sprites)->Get(sprite)) {
        ReportIndex("Setting instance to non-existing sprite: ", sprite, false);
        return;
    }
    if (inst) inst->SetSpriteIndex(sprite);
}

void Game_SetEndScripts(const int32_t* codes, int32_t count) {
    g_endScripts.assign(codes, codes + (count > 0 ? count : 0));
    g_endScriptsDone = false;
}

void Game_SetGlobalInstance(CInstance* (*fn)()) { g_globalInstance = fn; }
CInstance* Game_GlobalInstance() { return g_globalInstance ? g_globalInstance() : nullptr; }

void Game_RequestEnd() {
    // The debugger's restart is under way: an end asked for before it is acted on (a game_end in
    // the same step, or in a Game End event the restart runs) must not turn it into the end.
    if (g_debuggerRestart) return;
    if (!g_endScriptsDone) {
        // Marked done first: a script that asks for the end again must not start them over.
        g_endScriptsDone = true;
        CInstance* global = Game_GlobalInstance();
        for (int32_t index : g_endScripts) {
            CCode code(index, 0);
            RValue result;
            Value_InitUndefined(&result);
            Code_Execute(global, global, &code, &result, 0);
            Value_Free(&result);
            // A script that threw ends the request there: the game goes on, and the scripts
            // after it never run.
            if (Event_ExceptionPending()) return;
        }
    }
    g_World.pendingRoomCode = ROOM_CODE_END_GAME;
}

bool Room_Exists(int32_t room) {
    if (g_hooks.roomExists) return g_hooks.roomExists(room);
    for (int32_t r : g_World.roomOrder)
        if (r == room) return true;
    return false;
}

void Room_Goto(int32_t room) {
    g_World.pendingRoomCode = room;
    g_transitionKind = 0;
    if (!Room_Exists(room)) {
        ReportIndex("Unexisting room number: ", room, true);
        g_World.pendingRoomCode = ROOM_CODE_ABORT;
    }
}

void Room_Restart() { Room_Goto(g_World.currentRoom); }

namespace {
int32_t OrderPosition(int32_t room) {
    for (size_t i = 0; i < g_World.roomOrder.size(); ++i)
        if (g_World.roomOrder[i] == room) return int32_t(i);
    return -1;
}
void FatalAbort(const char* text) {
    Error_Report(text, true);
    g_World.pendingRoomCode = ROOM_CODE_ABORT;
}
}  // namespace

void Room_GotoNext() {
    const int32_t at = OrderPosition(g_World.currentRoom);
    if (g_World.roomOrder.empty() || at == int32_t(g_World.roomOrder.size()) - 1) {
        FatalAbort("Moving to next room after the last room.");
        return;
    }
    Room_Goto(at < 0 ? -1 : g_World.roomOrder[at + 1]);
}

void Room_GotoPrevious() {
    const int32_t at = OrderPosition(g_World.currentRoom);
    if (g_World.roomOrder.empty() || at == 0) {
        FatalAbort("Moving to previous room before the first room.");
        return;
    }
    Room_Goto(at < 0 ? -1 : g_World.roomOrder[at - 1]);
}

void Run_Restart() {
    g_World.pendingRoomCode = ROOM_CODE_RESTART;
    DebuggerMessages_Queue(DEBUGGER_MESSAGE_GAME_EVENT, "Game restarted");
}

void Run_DebuggerRestart() {
    g_World.pendingRoomCode = ROOM_CODE_RESTART;
    g_debuggerRestart = true;
}
bool Run_DebuggerRestartInProgress() { return g_debuggerRestart; }
void Run_DebuggerRestartHandled() { g_debuggerRestart = false; }

int32_t Room_TransitionKind() { return g_transitionKind; }

int32_t World_DestroyedCount() { return g_destroyedCount; }

void World_Purge() {
    if (g_hooks.purge) {
        g_hooks.purge();
        return;
    }
    if (g_purgeActive) PurgeList(g_World.activeList);
    if (g_purgeDeactivated) PurgeList(g_World.deactivatedList);
    g_purgeActive = g_purgeDeactivated = false;
}

void World_PurgeDone() {
    g_destroyedCount = 0;
    g_purgeActive = g_purgeDeactivated = false;
}

void World_MarkForPurge(CInstance* inst) {
    inst->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    ++g_destroyedCount;
    g_purgeActive = true;
}

void World_SetLastInstanceId(int32_t id) { g_nextId = id; }
int32_t World_LastInstanceId() { return g_nextId; }
