// room_switch.cpp - carrying the game from room to room: game start, the room switch with its
// event order (pre-create, create, creation codes, game start, room start), leaving a room,
// persistent instances carried between rooms, persistent rooms kept until entered again, and
// game end. Also the live-room table and the wiring of rooms into the chunk walk, the world's
// instance creation and the frame loop.
#include "room/room_switch.h"

#include "draw/background/background.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "datafile/command_line.h"
#include "datafile/frame_seams.h"
#include "datafile/game_data.h"
#include "datafile/game_header.h"
#include "datafile/game_options.h"
#include "ext/extension.h"
#include "physics/physics_install.h"
#include "room/particles/effects.h"
#include "room/particles/particle_system.h"
#include "draw/text/text.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/state_manager.h"
#include "input/io_state.h"
#include "input/virtual_buttons.h"
#include "room/camera.h"
#include "room/layers/layers.h"
#include "room/room.h"
#include "room/room_layers.h"
#include "room/room_render.h"
#include "room/room_table.h"
#include "datafile/run_state.h"
#include "datafile/start_hooks.h"
#include "audio/legacy/sound_system.h"
#include "audio/manager/audio_manager.h"
#include "runtime/code/code.h"
#include "runtime/code/data_image.h"
#include "runtime/code/variables.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/instance/instance.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/debugger_messages.h"
#include "runtime/support/error.h"
#include "runtime/support/random.h"
#include "runtime/value/value.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"
#include "world/objects/object_lists.h"
#include "world/run_command.h"
#include "world/world_passes.h"
#include "world/world_state.h"

namespace {

// Held from the heap and never destroyed: -headless ends the process from inside a room switch.
std::vector<CRoom*>& g_live = *new std::vector<CRoom*>;
bool g_headlessEnds = false;
CRoom* g_current = nullptr;

// Persistent instances on their way to the next room, and the names of the layers they stood on
// (empty: none, or a managed layer).
struct Carried {
    CInstance* copy;
    std::string layerName;
    bool named;
};
std::vector<Carried>& g_carried = *new std::vector<Carried>;

bool RoomSwitchVersion2() { return Instance_Options().version2; }

void PurgeCurrent() {
    if (g_current) g_current->Purge();
}

void DeleteCarried() {
    for (Carried& c : g_carried) CInstance_Destroy(c.copy);
    g_carried.clear();
}

// A live room is cleared before it is deleted: its instances go without Clean Up events.
void DeleteLiveRoom(CRoom* room) {
    if (!room) return;
    room->Clear();
    delete room;
}

void DeleteLiveRooms() {
    for (CRoom*& room : g_live) {
        if (room == g_current) Room_SetCurrent(nullptr);
        DeleteLiveRoom(room);
        room = nullptr;
    }
    g_live.clear();
}

// The live rooms other than the current one (persistent rooms waiting to be entered again), the
// carried instances and the layer scripts' instance hold instances too: they are roots of the
// collector. The current room's lists are the world's own roots.
template <typename Fn>
void ForEachHeld(Fn fn) {
    for (CRoom* room : g_live) {
        if (!room || room == g_current) continue;
        for (CRoomInstanceList* list : {&room->active, &room->deactivated})
            for (CInstance* inst = list->first; inst; inst = inst->roomNext) fn(inst);
    }
    for (Carried& c : g_carried) fn(c.copy);
    if (CInstance* layerScripts = Layer_ScriptInstance()) fn(layerScripts);
}
void CollectRoots(void*, CGCGeneration* generation) { ForEachHeld([&](CInstance* inst) { generation->PushRoot(inst, true); }); }
void MarkRoots(void*, uint32_t* bits, int32_t limit) { ForEachHeld([&](CInstance* inst) { GC_Mark(inst, bits, limit); }); }
const GCRootSource kRoomRoots{CollectRoots, MarkRoots, nullptr, nullptr};

// Carried instances: each one copied out of the room it leaves, with the name of its layer.
void CarryPersistentInstances(CRoom* room) {
    g_carried.clear();
    g_carried.reserve(10);
    CInstance* next;
    for (CInstance* inst = room->active.first; inst; inst = next) {
        next = inst->roomNext;
        const uint32_t f = inst->instanceFlags;
        if (!(f & INSTANCE_FLAG_PERSISTENT) || (f & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED))) continue;
        auto* copy = new CInstance(inst->x, inst->y, inst->id, inst->object_index, false);
        copy->CopyFrom(inst, false);
        Carried c{copy, std::string(), false};
        if (CLayer* layer = Layer_FindById(room, inst->layer); layer && !layer->managed && layer->name) {
            c.layerName = layer->name;
            c.named = true;
        }
        g_carried.push_back(std::move(c));
        World_MarkForPurge(inst);
    }
}

// The carried instances enter the room: replacing the instance of the same id when a persistent
// room still holds one, otherwise as new instances.
void PlaceCarriedInstances(CRoom* room) {
    for (Carried& c : g_carried) {
        CInstance* copy = c.copy;
        int32_t layerId = -1;
        if (c.named) {
            CLayer* layer = Layer_FindByName(room, c.layerName.c_str());
            if (!layer) layer = Layer_Create(room, Layer_DepthOf(copy->depth), c.layerName.c_str());
            if (layer) layerId = layer->id;
        }
        CInstance* inst = nullptr;
        for (CInstance* at = room->active.first; at; at = at->roomNext)
            if (at->id == copy->id) {
                inst = at;
                break;
            }
        if (inst) {
            if (RoomSwitchVersion2()) inst->depth = copy->depth;
            Layer_RemoveInstance(room, inst);
            inst->CopyFrom(copy, true);
        } else {
            inst = new CInstance(copy->x, copy->y, copy->id, copy->object_index, false);
            if (RoomSwitchVersion2()) inst->depth = copy->depth;
            inst->CopyFrom(copy, true);
            room->active.InsertByDepth(inst);
            CInstance_Register(inst);
            Object_MarkCollisionTarget(inst->object);
        }
        if (IPhysicsWorld* world = Instance_Services().physics) inst->RebuildPhysicsBody(world);
        inst->instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
        inst->layer = layerId;
        Layer_AddInstance(room, inst);
        if (CLayer* layer = Layer_FindById(room, layerId)) inst->depth = float(layer->depth);
        // Into the tree with its new box (an instance already there is moved, not entered twice).
        if (ICollisionTree* tree = Instance_Services().collision) tree->AddInstance(inst);
        inst->instanceFlags |= INSTANCE_FLAG_CARRIED;
        CInstance_Destroy(copy);
    }
    g_carried.clear();
}

// Runs a creation code with self and other the instance; the result is dropped.
void RunCode(CInstance* self, CCode* code) {
    if (!code) return;
    RValue result;
    Value_InitUndefined(&result);
    Code_Execute(self, self, code, &result, 0);
    Value_Free(&result);
}

// The creation of a freshly entered room's instances, in the order of its records. Each object's
// two events are found once for the whole room.
void RunStartInstances(CRoom* room) {
    EventFinder preCreate(EVENT_PRE_CREATE, 0), create(EVENT_CREATE, 0);
    auto perform = [](CInstance* inst, EventFinder& events, int32_t type) {
        if (!Event_Guarded(inst, type)) PerformFoundEvent(inst, inst, events.Find(inst->object_index), type, 0);
    };
    for (int32_t i = 0; i < room->startInstanceCount; ++i) {
        CInstance* inst = CInstance_FindById(room->startInstanceIds[i]);
        if (!inst) continue;
        if (inst->instanceFlags & INSTANCE_FLAG_CARRIED) {
            inst->instanceFlags &= ~INSTANCE_FLAG_CARRIED;
            continue;
        }
        if (inst->instanceFlags & INSTANCE_FLAG_DESTROYED) continue;
        perform(inst, preCreate, EVENT_PRE_CREATE);
        RunCode(inst, inst->PreCreationCode());
        perform(inst, create, EVENT_CREATE);
        RunCode(inst, inst->CreationCode());
        inst->instanceFlags |= INSTANCE_FLAG_CREATED;
    }
    std::free(room->startInstanceIds);
    room->startInstanceIds = nullptr;
    room->startInstanceCount = 0;
}

// The room's creation code: on the global object with the generational collector, else on a
// plain instance made for it. A headless run ends right after it.
void RunRoomCreationCode(CRoom* room, int32_t index) {
    const ErrorReportContext saved = g_ErrorContext;
    // An error in the code is reported as the room's creation code, under the room's name.
    g_ErrorContext.objectIndex = -1;
    g_ErrorContext.eventType = ERROR_EVENT_ROOM_CREATION;
    g_ErrorContext.eventSubNumber = -1;
    g_ErrorContext.roomIndex = index;
    if (GC_IsGenerational()) {
        RunCode(reinterpret_cast<CInstance*>(Variable_GlobalObject()), room->creationCode);
    } else {
        auto* plain = new CInstance(0, 0, 0, -1, false);
        RunCode(plain, room->creationCode);
        CInstance_Destroy(plain);
    }
    if (Room_HeadlessEnds()) Process_Exit(g_ErrorState.exitCode);
    g_ErrorContext.eventType = saved.eventType;
    g_ErrorContext.eventSubNumber = saved.eventSubNumber;
    g_ErrorContext.objectIndex = saved.objectIndex;
    g_ErrorContext.roomIndex = saved.roomIndex;
}

// ----- hooks into the world and the frame loop -----

CInstance* CreateInCurrentRoom(int32_t object, float x, float y) {
    if (g_current) return g_current->CreateInstance(x, y, object);
    auto* inst = new CInstance(x, y, World_NextInstanceId(), object, true);
    CInstance_Register(inst);
    return inst;
}

CInstance* CreateInCurrentRoomOnLayer(int32_t object, float x, float y, int32_t layerId) {
    CLayer* layer = g_current ? Layer_FindById(g_current, layerId) : nullptr;
    return layer ? g_current->CreateInstanceOnLayer(x, y, layer, object) : nullptr;
}

int32_t CurrentRoomLayerIdByName(const char* name) {
    CLayer* layer = g_current ? Layer_FindByName(g_current, name) : nullptr;
    return layer ? layer->id : -1;
}

void AddToCurrentRoom(CInstance* inst) {
    if (g_current) {
        g_current->AddInstance(inst);
        return;
    }
    CInstance_Register(inst);
    if (g_World.activeList) g_World.activeList->InsertByDepth(inst);
}

CInstance* CreateInCurrentRoomAtDepth(int32_t object, float x, float y, float depth) {
    if (g_current) return g_current->CreateInstanceAtDepth(x, y, object, depth);
    CInstance* inst = CreateInCurrentRoom(object, x, y);
    inst->depth = depth;
    return inst;
}

bool RoomReader(DataImage& image, const DataChunk& chunk) { return Room_Load(image, chunk); }

void GameEndForFrame() { Run_GameEnd(); }

// A room change as the remote debugger's message list shows it (a game event).
void QueueRoomSwitchMessage(int32_t index) {
    DebuggerMessages_Queue(DEBUGGER_MESSAGE_GAME_EVENT, "Room switch from %s to %s", Room_GetName(g_World.currentRoom),
                           Room_GetName(index));
}

}  // namespace

bool Room_HeadlessEnds() { return g_headlessEnds; }
void Room_SetHeadlessEnds(bool on) { g_headlessEnds = on; }

CRoom* Room_Current() { return g_current; }
CRoom* Room_Live(int32_t index) {
    return index >= 0 && size_t(index) < g_live.size() ? g_live[size_t(index)] : nullptr;
}

int32_t Room_LiveSlotCount() { return int32_t(g_live.size()); }

void Room_ResetLiveSlots(int32_t count) {
    DeleteLiveRooms();
    g_live.assign(size_t(count > 0 ? count : 0), nullptr);
}

void Room_SetLive(int32_t index, CRoom* room) {
    if (index < 0 || size_t(index) >= g_live.size()) return;
    if (g_live[size_t(index)] && g_live[size_t(index)] != room) DeleteLiveRoom(g_live[size_t(index)]);
    g_live[size_t(index)] = room;
}

CRoom* Room_LiveOrDefinition(int32_t index) {
    CRoom* live = Room_Live(index);
    return live ? live : Room_Get(index);
}

void Room_SetCurrent(CRoom* room) {
    g_current = room;
    g_World.activeList = room ? &room->active : nullptr;
    g_World.deactivatedList = room ? &room->deactivated : nullptr;
    g_World.currentRoomPersistent = room && room->persistent;
    g_World.roomWidth = room ? room->width : 0;
    g_World.roomHeight = room ? room->height : 0;
    g_World.roomSpeed = room ? room->speed : 0;
    Physics_EnterWorld(room ? room->physicsWorld : nullptr);
}

void Run_GameStart() {
    if (RoomSwitchVersion2()) {
        // A new game draws in the colour the data file's options name. A version-1 game takes that
        // colour once, when the options are read: after a restart it draws in the opaque black the
        // game end left, as a version-1 game without the option always does.
        if (g_GameOptions.hasDrawColour) GR_SetColourWord(g_GameOptions.drawColour);
        g_FrameTimer.SetFPS(g_GameHeader.gameSpeed);
    }
    Random_Seed(0);
    ObjectLists_Build();
    g_Run.score = 0;
    g_Run.lives = -1;
    g_Run.cursorSprite = -1;
    Step_SetCounter(0);
    DeleteLiveRooms();
    g_live.assign(size_t(Room_SlotCount()), nullptr);
    DeleteCarried();
    // The extension files' initialisation functions run before the first room of every game. A
    // failure was reported as fatal; where that ends only this game (one launched by another
    // game), the game must not enter its first room.
    if (!Extension_Initialise()) return;
    const int32_t first = Room_First();
    g_World.pendingRoomCode = first;
    Run_SwitchRoom(first, true);
    // A room_goto in a create event of the first room switches before the first frame.
    if (g_World.pendingRoomCode >= 0) {
        const int32_t code = g_World.pendingRoomCode;
        QueueRoomSwitchMessage(code);
        DebugEventLog_Write("SwitchRoom to %s", Room_GetName(code));
        Run_LeaveRoom(false);
        Run_SwitchRoom(code, false);
    }
    MemoryManager::PrintTotal();
}

void Run_GotoRoom(int32_t index) {
    QueueRoomSwitchMessage(index);
    DebugEventLog_Write("SwitchRoom to %s", Room_GetName(index));
    Run_LeaveRoom(false);
    Run_SwitchRoom(index, false);
}

void Run_LeaveRoom(bool gameEnd) {
    CRoom* room = g_current;
    if (!room) return;
    // The cameras the room made for itself go before its Room End event: a script there finds a
    // non-persistent room's view cameras gone, a persistent room's kept for its next visit.
    Camera_RoomEnd(room);
    room->Purge();
    const int32_t code = g_World.pendingRoomCode;
    g_World.pendingRoomCode = ROOM_CODE_NONE;
    PerformEventAll(EVENT_OTHER, OTHER_ROOM_END);
    room->Purge();
    if (gameEnd) {
        room->CleanUpPersistent();
        PerformEventAll(EVENT_OTHER, OTHER_GAME_END);
        room->Purge();
    }
    g_World.pendingRoomCode = code;

    CarryPersistentInstances(room);
    room->Purge();
    // Changes that wait for the end of an event pass (activation, object, depth) but were made after
    // the room's last pass (in its Room End event, or in a Create event that changed the room) are
    // settled in the room's own lists as it is left. The next room's first pass would otherwise apply
    // them to its own lists, linking an instance of a kept persistent room into both, to be freed with
    // the next room while the kept one still holds it.
    room->ApplyDeferredChanges();
    // Particle systems leave the room's layers (those made on a layer without the persistent flag
    // end with it) while the room is still current.
    ParticleSystem_RoomEnd();

    if (room->persistent) {
        // The room waits for the next visit: its instances leave the object lists, their layers
        // (keeping the layer id) and the id table.
        for (CInstance* inst = room->active.first; inst; inst = inst->roomNext) {
            if (inst->instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_PERSISTENT))
                continue;
            if (inst->object) inst->object->RemoveInstance(inst);
            const int32_t layer = inst->layer;
            Layer_RemoveInstance(room, inst);
            inst->layer = layer;
            CInstance_Unregister(inst);
        }
        // The deactivated ones stay in the id table, so the layer reset would take their layer ids
        // too; they keep them as well. A game saved before the next visit holds no instance
        // elements, and the id is then all that puts such an instance back on its layer.
        std::vector<std::pair<CInstance*, int32_t>> deactivatedLayers;
        for (CInstance* inst = room->deactivated.first; inst; inst = inst->roomNext)
            deactivatedLayers.emplace_back(inst, inst->layer);
        Layer_ResetRoom(room);
        for (const auto& [inst, layer] : deactivatedLayers) inst->layer = layer;
        if (ICollisionTree* tree = Instance_Services().collision) tree->Clear();
        Room_SetCurrent(nullptr);
    } else {
        Layer_ResetRoom(room);
        Room_SetCurrent(nullptr);
        for (CRoom*& slot : g_live)
            if (slot == room) slot = nullptr;
        // The tree holds this room's instances; it goes with them.
        if (ICollisionTree* tree = Instance_Services().collision) tree->Clear();
        DeleteLiveRoom(room);
    }
    g_InstancesActivated.count = 0;
}

void Run_SwitchRoom(int32_t index, bool gameStart) {
    g_World.pendingRoomCode = ROOM_CODE_NONE;
    // A key held through a restart must not reach the new game as pressed.
    if (gameStart) IO_Clear();
    Effect_Clear();
    if (index >= 0 && size_t(index) >= g_live.size()) g_live.resize(size_t(index) + 1, nullptr);
    g_World.currentRoom = index;
    CRoom* room = Room_Live(index);
    Room_SetCurrent(room);
    const bool fresh = room == nullptr;
    ICollisionTree* tree = Instance_Services().collision;
    if (!fresh) {
        // A persistent room entered again: its instances come back into the object lists, the id
        // table and the collision tree.
        if (tree) tree->Clear();
        for (CInstance* inst = room->active.first; inst; inst = inst->roomNext) {
            if (inst->object) inst->object->AddInstance(inst);
            CInstance_Register(inst);
            inst->instanceFlags &= ~INSTANCE_FLAG_IN_TREE;
            if (tree) tree->AddInstance(inst);
        }
        // Leaving the room keeps its deactivated instances in the id table, but a game loaded while
        // the room was not current files none of them; without an entry, an instance activated
        // later would be drawn and counted yet unreachable by its id.
        for (CInstance* inst = room->deactivated.first; inst; inst = inst->roomNext) {
            if (CInstance_FindById(inst->id) != inst) CInstance_Register(inst);
            inst->instanceFlags &= ~INSTANCE_FLAG_IN_TREE;
        }
    } else {
        room = new CRoom;
        if (index >= 0) g_live[size_t(index)] = room;
        // The room is current while its instances are made, so they file into its tree.
        Room_SetCurrent(room);
        if (const CRoom* definition = Room_Get(index)) {
            room->SetName(definition->name);
            room->CopyFrom(definition, false, true);
        }
        Room_SetCurrent(room);
    }
    Layer_InitRoom(room);
    g_CameraManager.RoomStart();
    ParticleSystem_RoomStart();
    Run_FitWindowToRoom();
    PlaceCarriedInstances(room);
    if (fresh) RunStartInstances(room);
    room->Purge();
    if (gameStart) {
        PerformEventAll(EVENT_OTHER, OTHER_GAME_START);
        room->Purge();
    }
    if (fresh && room->creationCode) RunRoomCreationCode(room, index);
    PerformEventAll(EVENT_OTHER, OTHER_ROOM_START);
    room->Purge();
}

void Run_GameEnd() {
    Run_LeaveRoom(true);
    DeleteLiveRooms();
    Room_SetCurrent(nullptr);
    g_World.currentRoom = -1;
    // A failed finalisation was reported as fatal: the game end stops there.
    if (!Extension_Finalise()) return;
    // Nothing of the ended game may reach the next one: its voices, its text and GPU settings,
    // its virtual buttons.
    Audio_StopAll(true);
    SoundLegacy_StopAll();
    Text_ResetDrawState();
    CStateManager::SetDefaults();
    if (ICollisionTree* tree = Instance_Services().collision) tree->Clear();
    GC_CollectFull();
    IO_VirtualButtonsClear();
}

void Run_FreeCarriedInstances() { DeleteCarried(); }

void Room_InstallHooks() {
    Layer_InitPools();
    Room_Init();
    g_headlessEnds = g_RunnerOptions.headless;
    GameData_SetChunkReader(1, DataTag("ROOM"), RoomReader);
    WorldRoomHooks world;
    world.createInstance = CreateInCurrentRoom;
    world.createInstanceAtDepth = CreateInCurrentRoomAtDepth;
    world.createInstanceOnLayer = CreateInCurrentRoomOnLayer;
    world.layerIdByName = CurrentRoomLayerIdByName;
    world.addInstance = AddToCurrentRoom;
    world.purge = PurgeCurrent;
    world.roomExists = Room_SlotExists;
    World_SetRoomHooks(world);
    FrameRoomHooks frame;
    frame.gotoRoom = Run_GotoRoom;
    frame.gameEnd = GameEndForFrame;
    frame.gameStart = Run_GameStart;
    Frame_SetRoomHooks(frame);
    LayerRoomAccess access;
    access.current = Room_Current;
    access.byIndex = Room_LiveOrDefinition;
    Layer_SetRoomAccess(access);
    Room_InstallWindowLink();
    Room_SetBackgroundSizeLookup([](int32_t index, int32_t* width, int32_t* height) {
        const CBackground* b = Background_Get(index);
        if (!b) return false;
        *width = b->GetWidth();
        *height = b->GetHeight();
        return true;
    });
    g_RunnerStartHooks.gameStart = Run_GameStart;
    g_RunnerStartHooks.gameEnd = Run_GameEnd;
    g_ErrorHooks.roomName = Room_GetName;
    GC_AddRootSource(&kRoomRoots);
    Camera_InitModule();
    Camera_InstallSaveHooks();
    RoomRender_InstallHooks();
}

void Room_FreeAll() {
    DeleteLiveRooms();
    Run_FreeCarriedInstances();
    Room_SetCurrent(nullptr);
    g_World.currentRoom = -1;
    Room_Init();
    Layer_ShutdownPools();
    Camera_ShutdownModule();
    GC_RemoveRootSource(&kRoomRoots);
}
