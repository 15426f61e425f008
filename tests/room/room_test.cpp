// Rooms: the ROOM chunk and the room tables, the legacy tiles, the event order of entering a room,
// a room change asked for during game start, -headless ending after the creation code,
// persistent instances and rooms, same-depth order and the purge's collision-tree rebuild.
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "datafile/game_options.h"
#include "draw/text/text.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/state_manager.h"
#include "input/io_state.h"
#include "room/layers/layers.h"
#include "room/room_switch.h"
#include "room_fixture.h"
#include "runtime/code/variables.h"
#include "runtime/gc/gc.h"
#include "runtime/object/object_registry.h"
#include "world/objects/event_names.h"
#include "world/world_passes.h"

namespace {

using Calls = std::vector<std::pair<int, int32_t>>;

class RoomTest : public RoomFixture {};

// ----- the chunk and the tables -----

TEST_F(RoomTest, TablesNamesAndPlayOrder) {
    auto r0 = RoomNamed("rm_title");
    r0.caption = "Title";
    r0.width = 320;
    r0.height = 200;
    r0.speed = 50;
    r0.persistent = true;
    r0.backgroundColour = 0x123456;
    r0.enableViews = true;
    r0.views[1].enabled = true;
    r0.views[1].viewWidth = 160;
    r0.views[1].followObject = 3;
    r0.backgrounds[2].visible = true;
    r0.backgrounds[2].index = 4;
    r0.backgrounds[2].hspeed = -2;
    LoadRooms({r0, RoomNamed("rm_one"), std::nullopt, RoomNamed("rm_two"), RoomNamed("rm_one")}, {3, 0, 1});

    const CRoom* room = Room_Get(0);
    ASSERT_NE(room, nullptr);
    EXPECT_STREQ(room->caption, "Title");
    EXPECT_EQ(room->width, 320);
    EXPECT_EQ(room->height, 200);
    EXPECT_EQ(room->speed, 50);
    EXPECT_EQ(room->persistent, 1);
    EXPECT_EQ(room->backgroundColour, 0x123456u);
    EXPECT_EQ(room->enableViews, 1);
    EXPECT_EQ(room->clearDisplayBuffer, 1);
    EXPECT_EQ(room->views[1]->enabled, 1);
    EXPECT_EQ(room->views[1]->viewWidth, 160.0f);
    EXPECT_EQ(room->views[1]->followObject, 3);
    EXPECT_EQ(room->backgrounds[2]->index, 4);
    EXPECT_EQ(room->backgrounds[2]->hspeed, -2.0f);
    EXPECT_EQ(room->backgrounds[2]->blend, 0xFFFFFFu);

    EXPECT_EQ(Room_SlotCount(), 5);
    EXPECT_EQ(Room_Count(), 4);
    EXPECT_FALSE(Room_Exists(2));
    EXPECT_TRUE(Room_Exists(3));
    EXPECT_STREQ(Room_GetName(2), "<undefined>");
    EXPECT_STREQ(Room_GetName(7), "<undefined>");
    EXPECT_STREQ(Room_GetName(3), "rm_two");
    EXPECT_EQ(Room_Find("rm_one"), 1);
    EXPECT_EQ(Room_Find("rm_none"), -1);

    EXPECT_EQ(Room_First(), 3);
    EXPECT_EQ(Room_Last(), 1);
    EXPECT_EQ(Room_Next(3), 0);
    EXPECT_EQ(Room_Next(1), -1);      // the last
    EXPECT_EQ(Room_Next(4), -1);      // not in the order
    EXPECT_EQ(Room_Previous(0), 3);
    EXPECT_EQ(Room_Previous(3), -1);  // the first

    EXPECT_EQ(Room_Add(), 5);
    EXPECT_EQ(Room_Add(), 6);
    EXPECT_STREQ(Room_GetName(5), "__newroom5");
    EXPECT_STREQ(Room_GetName(6), "__newroom6");
    EXPECT_EQ(Room_Get(6)->speed, 30);
    EXPECT_EQ(Room_Duplicate(2), -1);
    EXPECT_EQ(Room_Duplicate(9), -1);
    const int32_t copy = Room_Duplicate(0);
    EXPECT_EQ(copy, 7);
    EXPECT_STREQ(Room_GetName(7), "__newroom7");
    EXPECT_EQ(Room_Get(7)->width, 320);
    EXPECT_EQ(Room_Get(7)->createdAtRunTime, 1);
    EXPECT_FALSE(Room_Assign(2, 0));
    EXPECT_FALSE(Room_Assign(1, 2));
    EXPECT_TRUE(Room_Assign(1, 0));
    EXPECT_EQ(Room_Get(1)->width, 320);
    EXPECT_STREQ(Room_GetName(1), "rm_one");
}

TEST_F(RoomTest, AStretchedBackgroundFillsTheRoom) {
    Room_SetBackgroundSizeLookup([](int32_t index, int32_t* w, int32_t* h) {
        if (index != 1) return false;
        *w = 32;
        *h = 16;
        return true;
    });
    auto r = RoomNamed("rm");
    r.backgrounds[0].index = 1;
    r.backgrounds[0].stretch = true;
    r.backgrounds[1].index = 1;  // not stretched
    r.backgrounds[2].index = 9;  // stretched, but no such background
    r.backgrounds[2].stretch = true;
    LoadRooms({r});
    const CRoom* room = Room_Get(0);
    EXPECT_EQ(room->backgrounds[0]->xscale, 20.0f);
    EXPECT_EQ(room->backgrounds[0]->yscale, 30.0f);
    EXPECT_EQ(room->backgrounds[1]->xscale, 1.0f);
    EXPECT_EQ(room->backgrounds[2]->xscale, 1.0f);
}

TEST_F(RoomTest, ARoomRecordLeavingTheFileFailsTheLoad) {
    datafile::Writer w;
    w.BeginChunk("ROOM");
    w.U32(1);
    w.U32(0x7FFFFFF0u);
    w.EndChunk();
    roomImage = DataImage(w.Finish());
    std::vector<DataChunk> chunks;
    std::string error;
    ASSERT_TRUE(roomImage.ParseFrame(&chunks, &error));
    try {
        Room_Load(roomImage, chunks[0]);
        FAIL() << "a damaged room loaded";
    } catch (const ProcessExited& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_NE(LastError().find("ROOM: a room record leaves the file"), std::string::npos) << LastError();
}

// A view's position and size are held as floats and taken back as 32-bit integers: a value whose
// float rounds up to 2^31 fails the load; the extremes that stay in range load.
TEST_F(RoomTest, AViewBeyondTheIntegerRangeFailsTheLoad) {
    struct Case {
        int32_t datafile::RoomViewRecord::*field;
        int32_t value;
        bool loads;
    };
    const Case cases[] = {
        {&datafile::RoomViewRecord::viewX, INT32_MAX, false},
        {&datafile::RoomViewRecord::viewY, 2147483584, false},
        {&datafile::RoomViewRecord::viewWidth, INT32_MAX, false},
        {&datafile::RoomViewRecord::viewHeight, 2147483600, false},
        {&datafile::RoomViewRecord::viewX, 2147483520, true},
        {&datafile::RoomViewRecord::viewY, INT32_MIN, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        datafile::RoomRecord r = RoomNamed("rm_view");
        r.views[3].*c.field = c.value;
        datafile::Writer w;
        datafile::WriteRooms(w, {r});
        roomImage = DataImage(w.Finish());
        std::vector<DataChunk> chunks;
        std::string error;
        ASSERT_TRUE(roomImage.ParseFrame(&chunks, &error));
        bool loaded = false;
        try {
            loaded = Room_Load(roomImage, chunks[0]);
        } catch (const ProcessExited& e) {
            EXPECT_EQ(e.code, 1);
        }
        EXPECT_EQ(loaded, c.loads) << LastError();
    }
}

// Instances and tiles added to a definition at run time are made when the room is entered.
TEST_F(RoomTest, InstancesAndTilesAddedToADefinitionAppearOnEntry) {
    LoadObjects({ObjectNamed("obj_a")});
    datafile::RoomTileRecordInfo tile;
    tile.id = 10000005;
    tile.depth = 100;
    tile.colour = 0x80FF0000u;
    auto r = RoomNamed("rm", {Placed(0, 100001, 5, 6)});
    r.tiles = {tile};
    LoadRooms({r}, {}, 100001);
    CRoom* def = Room_Get(0);
    const int32_t id = def->AddRoomInstance(40.7f, 50.2f, 0);
    EXPECT_EQ(id, 100002);
    Room_SetLastTileId(10000005);
    const int32_t tileId = def->AddTile(1, 0, 0, 16, 16, 8, 8, 50, 1, 1, 0xFF00FF00u);
    EXPECT_EQ(tileId, 10000006);

    Run_GameStart();
    CRoom* room = Room_Current();
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->active.count, 2);
    EXPECT_EQ(room->active.first->x, 5.0f);
    CInstance* added = CInstance_FindById(id);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->x, 40.0f);
    EXPECT_EQ(added->y, 50.0f);
    ASSERT_EQ(room->tileCount, 2);
    EXPECT_EQ(room->tiles[0].id, 10000005);
    EXPECT_EQ(room->tiles[0].depth, 100.0f);
    EXPECT_EQ(room->tiles[0].blend, 0xFF0000u);
    EXPECT_FLOAT_EQ(room->tiles[0].alpha, 128.0f / 255.0f);
    EXPECT_EQ(room->tiles[1].id, 10000006);
}

// ----- legacy tiles -----

RoomTile TileAt(float x, float y, float depth, int32_t w = 10, int32_t h = 10) {
    RoomTile t;
    t.x = x;
    t.y = y;
    t.depth = depth;
    t.width = w;
    t.height = h;
    return t;
}

TEST_F(RoomTest, TileOperations) {
    Room_SetLastTileId(500);
    CRoom room;
    const int32_t a = room.CreateTile(TileAt(0, 0, 5));
    room.CreateTile(TileAt(8, 8, 5));
    room.CreateTile(TileAt(0, 0, 7));
    EXPECT_EQ(room.tiles[a].id, 501);
    EXPECT_EQ(room.tiles[2].id, 503);
    EXPECT_EQ(room.FindTile(502), 1);
    EXPECT_EQ(room.FindTile(999), -1);

    // The point (9.5, 9.5) lies in both depth-5 tiles; the second's centre (13, 13) is nearer
    // than the first's (5, 5). At (9, 9) both are as near: the first wins.
    EXPECT_EQ(room.FindTileAt(5, 9.5f, 9.5f), 1);
    EXPECT_EQ(room.FindTileAt(5, 9, 9), 0);
    EXPECT_EQ(room.FindTileAt(5, 2, 2), 0);
    EXPECT_EQ(room.FindTileAt(6, 2, 2), -1);
    // The upper edge is outside, the lower edge inside.
    EXPECT_EQ(room.FindTileAt(5, 18, 18), -1);
    EXPECT_EQ(room.FindTileAt(5, 8, 18 - 0.5f), 1);

    room.ShiftTileLayer(7, 3, 4);
    EXPECT_EQ(room.tiles[2].x, 3.0f);
    room.HideTileLayer(5);
    EXPECT_EQ(room.tiles[0].visible, 0);
    EXPECT_EQ(room.tiles[2].visible, 1);
    room.ShowTileLayer(5);
    EXPECT_EQ(room.tiles[1].visible, 1);

    // Sorting: greatest depth first, equal depths in their order.
    room.SortTiles();
    EXPECT_EQ(room.tiles[0].id, 503);
    EXPECT_EQ(room.tiles[1].id, 501);
    EXPECT_EQ(room.tiles[2].id, 502);

    room.DeleteTilesAt(5, 9, 9);  // both depth-5 tiles hold the point
    ASSERT_EQ(room.tileCount, 1);
    EXPECT_EQ(room.tiles[0].id, 503);
    room.SetTileLayerDepth(7, 1);
    room.DeleteTileLayer(7);
    EXPECT_EQ(room.tileCount, 1);
    room.DeleteTileLayer(1);
    EXPECT_EQ(room.tileCount, 0);

    // A negative scale spans the other way.
    RoomTile flipped = TileAt(20, 20, 0);
    flipped.xscale = -1;
    room.CreateTile(flipped);
    EXPECT_EQ(room.FindTileAt(0, 15, 25), 0);
    EXPECT_EQ(room.FindTileAt(0, 25, 25), -1);
    room.DeleteTileAt(0);
    EXPECT_EQ(room.tiles, nullptr);
}

// ----- entering rooms -----

// obj_a: pre-create 0, create 1, game start 2, room start 3, room end 7. Instance creation code 4,
// pre-create code 5, the room's creation code 6.
std::vector<std::optional<datafile::ObjectRecord>> EventObjects(bool persistent = false) {
    auto a = ObjectNamed("obj_a", -1,
                         {{EVENT_PRE_CREATE, 0, 0},
                          {EVENT_CREATE, 0, 1},
                          {EVENT_OTHER, OTHER_GAME_START, 2},
                          {EVENT_OTHER, OTHER_ROOM_START, 3},
                          {EVENT_OTHER, OTHER_ROOM_END, 7},
                          {EVENT_OTHER, OTHER_GAME_END, 8},
                          {EVENT_CLEANUP, 0, 9}});
    auto p = a;
    p.name = "obj_p";
    p.persistent = persistent;
    return {a, p};
}

TEST_F(RoomTest, EnteringTheFirstRoomRunsCreationThenGameStartCreationCodeAndRoomStart) {
    LoadObjects(EventObjects());
    LoadRooms({RoomNamed("rm", {Placed(0, 100001, 0, 0, 4, 5), Placed(0, 100002, 0, 0, 4)}, 6)});
    Run_GameStart();
    EXPECT_EQ(CodeSelf(), (Calls{{0, 100001}, {5, 100001}, {1, 100001}, {4, 100001},
                                 {0, 100002}, {1, 100002}, {4, 100002},
                                 {2, 100001}, {2, 100002},
                                 {6, 0},
                                 {3, 100001}, {3, 100002}}));
    // The room's creation code runs with the error context of room creation code.
    EXPECT_EQ(calls[9].type, ERROR_EVENT_ROOM_CREATION);
    EXPECT_EQ(calls[9].sub, -1);
    EXPECT_EQ(calls[9].object, -1);
    EXPECT_TRUE(CInstance_FindById(100001)->instanceFlags & INSTANCE_FLAG_CREATED);
    EXPECT_EQ(g_World.currentRoom, 0);
    EXPECT_EQ(g_World.pendingRoomCode, ROOM_CODE_NONE);
}

// A key held while the game (re)starts, or while a saved game loads, does not reach the new game.
TEST_F(RoomTest, AGameStartClearsTheInputState) {
    LoadRooms({RoomNamed("rm", {})});
    IO_Update();  // the first take-over seeds the window side
    IO_WindowKeyDown(65, false);
    IO_Update();
    ASSERT_TRUE(IO_KeyDown(65));
    Run_GameStart();
    EXPECT_FALSE(IO_KeyDown(65));
    EXPECT_FALSE(IO_KeyPressed(65));
    IO_Update();  // the window side was cleared too: the key does not come back
    EXPECT_FALSE(IO_KeyDown(65));
}

// Error reports say where the game was: the room creation code under the room's name (also
// after something else left its own context behind), and the object of the instance whose
// variable could not be read.
TEST_F(RoomTest, ErrorReportsNameTheRoomOfItsCreationCodeAndTheObjectOfAnInstance) {
    LoadObjects(EventObjects());
    LoadRooms({RoomNamed("rm_intro", {Placed(0, 100001)}, 6)});
    Event_InstallErrorNames();
    g_ErrorContext.eventType = ERROR_EVENT_SHADER;  // as the start-up's shader compilation leaves it
    behaviour = [](int code, CInstance* self, CInstance*) {
        if (code == 1) {
            EXPECT_STREQ(Variable_ObjectNameForTarget(self->id), "obj_a");
        }
        if (code == 6) Error_Runtime("boom");
    };
    try {
        Run_GameStart();
    } catch (const ProcessExited&) {
    }
    EXPECT_NE(LastError().find("FATAL ERROR in Room Creation Code for room rm_intro"), std::string::npos) << LastError();
    ASSERT_NE(CInstance_FindById(100001), nullptr);
    EXPECT_STREQ(Variable_ObjectNameForTarget(100001), "obj_a");
    EXPECT_STREQ(Variable_ObjectNameForTarget(100999), "<unknown_object>");
}

// Creation on a layer of the current room, by id or by name: the instance takes the layer's
// depth and gets its create events; a missing layer makes nothing (a console line by id, a
// runtime error by name).
TEST_F(RoomTest, InstancesAreCreatedOnALayerByIdOrByName) {
    const InstanceOptions saved = Instance_Options();
    InstanceOptions options = saved;
    options.version2 = true;
    Instance_SetOptions(options);
    LoadObjects(EventObjects());
    datafile::RoomRecord rm = RoomNamed("rm");
    rm.roomFormat = 2;
    datafile::RoomLayerRecord layer;
    layer.name = "lay_main";
    layer.id = 5;
    layer.depth = 100;
    rm.layers = {layer};
    LoadRooms({rm});
    Run_GameStart();
    calls.clear();
    CInstance* a = Instance_CreateLayer(0, 1, 2, 5);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->layer, 5);
    EXPECT_EQ(a->depth, 100.0f);
    EXPECT_TRUE(a->instanceFlags & INSTANCE_FLAG_CREATED);
    EXPECT_EQ(CodeSelf(), (Calls{{0, a->id}, {1, a->id}}));
    CInstance* b = Instance_CreateLayerByName(0, 3, 4, "lay_main");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->layer, 5);
    EXPECT_EQ(Room_Current()->active.count, 2);
    EXPECT_EQ(Instance_CreateLayer(0, 0, 0, 99), nullptr);
    EXPECT_EQ(LastError(), "");
    try {
        EXPECT_EQ(Instance_CreateLayerByName(0, 0, 0, "lay_none"), nullptr);
    } catch (const ProcessExited&) {
    }
    EXPECT_NE(LastError().find("instance_create_layer :: specified layer \"lay_none\" does not exist"), std::string::npos)
        << LastError();
    EXPECT_EQ(Room_Current()->active.count, 2);
    Run_GameEnd();
    Instance_SetOptions(saved);
}

TEST_F(RoomTest, ARoomGotoInTheFirstRoomsCreateSwitchesWithinGameStart) {
    LoadObjects(EventObjects());
    LoadRooms({RoomNamed("rm_a", {Placed(0, 100001)}, 6), RoomNamed("rm_b", {Placed(0, 100002)}, 4)});
    behaviour = [](int code, CInstance* self, CInstance*) {
        if (code == 1 && self->id == 100001) Room_Goto(1);
    };
    Run_GameStart();
    // While the change is pending, the first room's other events are held back; its creation
    // code still runs. Then the first room ends and the second is entered with its own creation
    // code and Room Start.
    EXPECT_EQ(CodeSelf(), (Calls{{0, 100001}, {1, 100001}, {6, 0}, {7, 100001},
                                 {0, 100002}, {1, 100002}, {4, 0}, {3, 100002}}));
    EXPECT_EQ(g_World.currentRoom, 1);
    EXPECT_EQ(CInstance_FindById(100001), nullptr);
    EXPECT_EQ(g_World.pendingRoomCode, ROOM_CODE_NONE);
}

TEST_F(RoomTest, HeadlessEndsRightAfterANewRoomsCreationCodeWithTheExitCode) {
    LoadObjects(EventObjects());
    LoadRooms({RoomNamed("rm", {Placed(0, 100001)}, 6)});
    Room_SetHeadlessEnds(true);
    g_ErrorState.exitCode = 3;
    try {
        Run_GameStart();
        FAIL() << "the run went on after the creation code";
    } catch (const ProcessExited& e) {
        EXPECT_EQ(e.code, 3);
    }
    EXPECT_EQ(CodeSelf(), (Calls{{0, 100001}, {1, 100001}, {2, 100001}, {6, 0}}));
    Room_SetHeadlessEnds(false);
}

// A room without creation code does not end a headless run.
TEST_F(RoomTest, HeadlessGoesOnThroughARoomWithoutCreationCode) {
    LoadObjects(EventObjects());
    LoadRooms({RoomNamed("rm", {Placed(0, 100001)})});
    Room_SetHeadlessEnds(true);
    Run_GameStart();
    EXPECT_EQ(CodeSelf().back(), (std::pair<int, int32_t>{3, 100001}));
    Room_SetHeadlessEnds(false);
}

// ----- persistence -----

struct PersistenceCase {
    const char* name;
    bool instancePersistent;
    bool roomPersistent;
    // Calls of the return to room 0 after visiting room 1.
    Calls onReturn;
    float xOnReturn;  // the placed instance's x when back in room 0
};

TEST_F(RoomTest, PersistenceTable) {
    // Room 0 holds instance 100001 of obj_p (persistent or not) at x 10, moved to 99 before the
    // room is left; room 1 holds 100002 of obj_a.
    const PersistenceCase cases[] = {
        // Nothing persistent: room 0 is made again from its definition.
        {"plain", false, false, {{7, 100002}, {0, 100001}, {1, 100001}, {6, 0}, {3, 100001}}, 10},
        // A persistent instance travels: it is not in room 1's creation, keeps its id and state,
        // and coming back to the room that placed it, it replaces the placed copy without a
        // second Create.
        {"persistent instance", true, false, {{7, 100002}, {7, 100001}, {6, 0}, {3, 100001}}, 99},
        // A persistent room keeps its instance where it was; Room Start runs again, creation code
        // and Create do not.
        {"persistent room", false, true, {{7, 100002}, {3, 100001}}, 99},
    };
    for (const PersistenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        LoadObjects(EventObjects(c.instancePersistent));
        LoadRooms({RoomNamed("rm_a", {Placed(1, 100001, 10)}, 6, c.roomPersistent),
                   RoomNamed("rm_b", {Placed(0, 100002)}, 4)});
        Run_GameStart();
        CInstance_FindById(100001)->x = 99;
        calls.clear();
        Run_GotoRoom(1);
        if (c.instancePersistent) {
            CInstance* carried = CInstance_FindById(100001);
            ASSERT_NE(carried, nullptr);
            EXPECT_EQ(carried->x, 99.0f);
            EXPECT_EQ(Room_Current()->active.count, 2);
            // Room 1's creation runs for its own instance only; Room Start reaches both.
            EXPECT_EQ(CodeSelf(), (Calls{{7, 100001}, {0, 100002}, {1, 100002}, {4, 0}, {3, 100002}, {3, 100001}}));
        }
        calls.clear();
        Run_GotoRoom(0);
        EXPECT_EQ(CodeSelf(), c.onReturn);
        int32_t copies = 0;
        for (CInstance* i = Room_Current()->active.first; i; i = i->roomNext) copies += i->id == 100001;
        EXPECT_EQ(copies, 1);
        ASSERT_NE(CInstance_FindById(100001), nullptr);
        EXPECT_EQ(CInstance_FindById(100001)->x, c.xOnReturn);
        EXPECT_EQ(CInstance_FindById(100002), nullptr);
    }
}

TEST_F(RoomTest, GameEndCleansUpPersistentInstancesBeforeGameEnd) {
    LoadObjects(EventObjects(true));
    LoadRooms({RoomNamed("rm", {Placed(0, 100001), Placed(1, 100002)})});
    Run_GameStart();
    calls.clear();
    Run_GameEnd();
    EXPECT_EQ(CodeSelf(), (Calls{{7, 100001}, {7, 100002}, {9, 100002}, {8, 100001}, {8, 100002}}));
    EXPECT_EQ(Room_Current(), nullptr);
    EXPECT_EQ(CInstance_FindById(100001), nullptr);
}

TEST_F(RoomTest, GameEndResetsTheTextAndGpuStateForTheNextGame) {
    LoadRooms({RoomNamed("rm")});
    Run_GameStart();
    Text_SetHAlign(2);
    const uint32_t cullDefault = CStateManager::GetRenderState(RS_CULLMODE);
    CStateManager::SetRenderState(RS_CULLMODE, cullDefault + 1);
    Run_GameEnd();
    EXPECT_EQ(Text_GetHAlign(), 0);
    EXPECT_EQ(CStateManager::GetRenderState(RS_CULLMODE), cullDefault);
}

// ----- the instance lists -----

TEST_F(RoomTest, SameDepthInstancesStepAndListInCreationOrder) {
    LoadObjects({ObjectNamed("obj_s", -1, {{EVENT_STEP, STEP_NORMAL, 0}})});
    LoadRooms({RoomNamed("rm")});
    Run_GameStart();
    CInstance* a = Instance_Create(0, 0, 0);
    CInstance* b = Instance_Create(0, 0, 0);
    CInstance* front = Instance_CreateDepth(0, 0, 0, -10);
    EXPECT_EQ(Room_Current()->active.first, front);
    EXPECT_EQ(front->roomNext, a);
    EXPECT_EQ(a->roomNext, b);
    calls.clear();
    Run_StepEvents(STEP_NORMAL);
    EXPECT_EQ(CodeSelf(), (Calls{{0, a->id}, {0, b->id}, {0, front->id}}));
}

// Counts how often the tree is emptied and filled again.
class CountingTree : public ICollisionTree {
public:
    int clears = 0, adds = 0;
    void MarkMoved(CInstance*) override {}
    void RemoveInstance(CInstance*) override {}
    void UpdateInstance(CInstance*, const InstanceBox&) override {}
    bool AllObjectsAreTargets() override { return false; }
    void Clear() override { ++clears; }
    void AddInstance(CInstance*) override { ++adds; }
};

TEST_F(RoomTest, APurgeOfMoreThan250InstancesRebuildsTheTreeOnce) {
    LoadObjects({ObjectNamed("obj")});
    LoadRooms({RoomNamed("rm")});
    g_World.rtreeCollisions = true;
    for (int destroyed : {250, 300}) {
        SCOPED_TRACE(destroyed);
        CountingTree tree;
        InstanceServices services = Instance_Services();
        services.collision = &tree;
        Instance_SetServices(services);
        Run_GameStart();
        CRoom* room = Room_Current();
        std::vector<CInstance*> made;
        for (int i = 0; i < destroyed + 5; ++i) made.push_back(room->CreateInstance(float(i), 0, 0));
        tree.clears = tree.adds = 0;
        for (int i = 0; i < destroyed; ++i) Instance_Destroy(made[size_t(i)]);
        EXPECT_EQ(World_DestroyedCount(), destroyed);
        room->Purge();
        EXPECT_EQ(tree.clears, destroyed > 250 ? 1 : 0);
        EXPECT_EQ(tree.adds, destroyed > 250 ? 5 : 0);
        EXPECT_EQ(room->active.count, 5);
        EXPECT_EQ(World_DestroyedCount(), 0);
        Run_GameEnd();
        services.collision = nullptr;
        Instance_SetServices(services);
    }
}

TEST_F(RoomTest, ActivationChangesRefileInstancesBetweenTheLists) {
    LoadObjects({ObjectNamed("obj")});
    LoadRooms({RoomNamed("rm", {Placed(0, 100001), Placed(0, 100002)})});
    Run_GameStart();
    CRoom* room = Room_Current();
    CInstance* a = CInstance_FindById(100001);
    a->SetDeactivated(true);
    room->ApplyActivation();
    EXPECT_EQ(room->active.count, 1);
    EXPECT_EQ(room->deactivated.first, a);
    EXPECT_EQ(Object_Get(0)->instances.count, 1);
    // Destroyed while deactivated: it leaves the deactivated list.
    Instance_Destroy(a);
    room->Purge();
    EXPECT_EQ(room->deactivated.count, 0);
    EXPECT_EQ(room->active.count, 1);
    EXPECT_EQ(CInstance_FindById(100001), nullptr);
}

// A persistent room waiting to be entered again still holds its instances: what only they hold
// survives a collection.
TEST_F(RoomTest, APersistentRoomsInstancesAreCollectorRoots) {
    GC_Init();
    GC_SetGenerational(true);
    World_Init();  // GC_Init forgot the root sources
    Room_InstallHooks();
    LoadObjects({ObjectNamed("obj")});
    LoadRooms({RoomNamed("rm_a", {Placed(0, 100001)}, -1, true), RoomNamed("rm_b")});
    Run_GameStart();
    CInstance* holder = CInstance_FindById(100001);
    JXScriptObject* held = JXObjectBase_Alloc(0, KIND_UNSET, false);
    RValue* slot = holder->GetVariableSlot(0);
    slot->kind = KIND_OBJECT;
    slot->obj = held;
    GC_WriteBarrier(holder, held);
    const int32_t heldSlot = held->registrySlot;
    Run_GotoRoom(1);
    GC_CollectFull();
    GC_WaitForThread();
    EXPECT_EQ(ObjectRegistry.objects[heldSlot], held);
    Run_GotoRoom(0);
    EXPECT_EQ(CInstance_FindById(100001), holder);
    slot->kind = KIND_UNDEFINED;
    slot->obj = nullptr;
    Room_FreeAll();
    GC_Shutdown();
}

// ----- layer rooms (version-2 mode) -----

datafile::RoomLayerRecord InstanceLayer(const char* name, int32_t id, int32_t depth, std::vector<int32_t> ids) {
    datafile::RoomLayerRecord l;
    l.name = name;
    l.id = id;
    l.depth = depth;
    l.instanceIds = std::move(ids);
    return l;
}

class LayerRoomTest : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        InstanceOptions options;
        options.version2 = true;
        Instance_SetOptions(options);
    }
};

// Each placed instance stands on the layer its room's layer list names, at that layer's depth,
// and the active list is in the layers' depth order.
TEST_F(LayerRoomTest, PlacedInstancesStandOnTheirListedLayers) {
    LoadObjects({ObjectNamed("obj")});
    auto r = RoomNamed("rm", {Placed(0, 100001), Placed(0, 100002)});
    r.roomFormat = 2;
    r.layers = {InstanceLayer("Back", 7, 200, {100001}), InstanceLayer("Front", 8, -50, {100002})};
    LoadRooms({r});
    Run_GameStart();
    CInstance* back = CInstance_FindById(100001);
    CInstance* front = CInstance_FindById(100002);
    EXPECT_EQ(back->layer, 7);
    EXPECT_EQ(back->depth, 200.0f);
    EXPECT_EQ(front->layer, 8);
    EXPECT_EQ(front->depth, -50.0f);
    EXPECT_EQ(Room_Current()->active.first, front);
    // The definition keeps its own layers; the live room has copies.
    EXPECT_NE(Layer_FindByName(Room_Get(0), "Back"), Layer_FindByName(Room_Current(), "Back"));
}

// A crowded room: the placed instances its layer list names stand on that layer, the others on
// the managed layer of their depth, each reachable through its element, every element with its
// own id. Objects with a collision event, own or inherited, become collision targets; the other
// does not. Entering the room again places everything the same way.
TEST_F(LayerRoomTest, ACrowdedRoomPlacesEveryInstanceOnItsLayer) {
    LoadObjects({ObjectNamed("obj_hit", -1, {{EVENT_COLLISION, 2, -1}}), ObjectNamed("obj_child", 0),
                 ObjectNamed("obj_plain")});
    constexpr int32_t kCount = 700;  // beyond the first sizes of the layer maps and the element pool
    std::vector<datafile::RoomInstanceRecordInfo> placed;
    std::vector<int32_t> listed;
    for (int32_t i = 0; i < kCount; ++i) {
        placed.push_back(Placed(i % 3, 100001 + i, i, i));
        if (i % 2 == 0) listed.push_back(100001 + i);
    }
    auto r = RoomNamed("rm", placed);
    r.roomFormat = 2;
    r.layers = {InstanceLayer("Listed", 9, 100, listed)};
    LoadRooms({r});
    Run_GameStart();
    for (int entry = 0; entry < 2; ++entry) {
        SCOPED_TRACE(entry == 0 ? "first entry" : "entered again");
        CRoom* room = Room_Current();
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(room->active.count, kCount);
        CLayer* managed = nullptr;
        for (CLayer* l = room->layers.first; l; l = l->next)
            if (l->managed) managed = l;
        ASSERT_NE(managed, nullptr);
        EXPECT_EQ(managed->depth, 0);
        for (int32_t i = 0; i < kCount; ++i) {
            CInstance* inst = CInstance_FindById(100001 + i);
            ASSERT_NE(inst, nullptr) << i;
            const int32_t want = i % 2 == 0 ? 9 : managed->id;
            EXPECT_EQ(inst->layer, want) << i;
            EXPECT_EQ(Layer_GetInstanceLayerId(room, inst->id), want) << i;
            EXPECT_EQ(inst->depth, i % 2 == 0 ? 100.0f : 0.0f) << i;
        }
        std::set<int32_t> elementIds;
        int32_t elements = 0;
        for (CLayer* l = room->layers.first; l; l = l->next)
            for (CLayerElement* e = l->firstElement; e; e = e->next, ++elements) {
                elementIds.insert(e->id);
                EXPECT_EQ(Layer_FindElement(room, e->id, nullptr), e);
            }
        EXPECT_EQ(elements, kCount);
        EXPECT_EQ(int32_t(elementIds.size()), kCount);
        EXPECT_TRUE(Object_Get(0)->flags & OBJECT_FLAG_COLLISION_TARGET);
        EXPECT_TRUE(Object_Get(1)->flags & OBJECT_FLAG_COLLISION_TARGET);
        EXPECT_FALSE(Object_Get(2)->flags & OBJECT_FLAG_COLLISION_TARGET);
        Run_GotoRoom(0);
    }
}

// A version-2 game starts drawing in the colour its options name (alpha included); without one
// the colour stays as it was.
TEST_F(LayerRoomTest, GameStartTakesTheOptionsDrawColour) {
    LoadObjects({ObjectNamed("obj")});
    LoadRooms({RoomNamed("rm", {})});
    GR_SetColourWord(0xFF000000u);
    g_GameOptions.hasDrawColour = true;
    g_GameOptions.drawColour = 0x80123456u;
    Run_GameStart();
    EXPECT_EQ(GR_GetColour(), 0x80123456u);
    Run_GameEnd();
    g_GameOptions.hasDrawColour = false;
    GR_SetColourWord(0xFF000000u);
    Run_GameStart();
    EXPECT_EQ(GR_GetColour(), 0xFF000000u);
}

// Leaving a room clears it: its instances go without Clean Up; game end cleans up the
// persistent ones only.
TEST_F(LayerRoomTest, LeavingARoomRunsNoCleanUp) {
    LoadObjects(EventObjects(true));
    LoadRooms({RoomNamed("rm_a", {Placed(0, 100001)}), RoomNamed("rm_b", {Placed(0, 100002), Placed(1, 100003)})});
    Run_GameStart();
    calls.clear();
    Run_GotoRoom(1);
    for (const EventCall& c : calls) EXPECT_NE(c.code, 9) << "Clean Up on " << c.self;
    calls.clear();
    Run_GameEnd();
    EXPECT_EQ(CodeSelf(), (Calls{{7, 100002}, {7, 100003}, {9, 100003}, {8, 100002}, {8, 100003}}));
}

// A persistent instance on a named layer keeps to a layer of that name: the next room gets one
// at the instance's depth when it has none.
TEST_F(LayerRoomTest, ACarriedInstanceFindsOrMakesItsNamedLayer) {
    auto p = ObjectNamed("obj_p");
    p.persistent = true;
    LoadObjects({p});
    auto a = RoomNamed("rm_a", {Placed(0, 100001)});
    a.roomFormat = 2;
    a.layers = {InstanceLayer("Heroes", 3, 40, {100001})};
    auto b = RoomNamed("rm_b");
    b.roomFormat = 2;
    LoadRooms({a, b});
    Run_GameStart();
    Run_GotoRoom(1);
    CInstance* hero = CInstance_FindById(100001);
    ASSERT_NE(hero, nullptr);
    CLayer* layer = Layer_FindByName(Room_Current(), "Heroes");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->depth, 40);
    EXPECT_EQ(hero->layer, layer->id);
    EXPECT_EQ(hero->depth, 40.0f);
    EXPECT_EQ(Room_Current()->active.count, 1);
}

TEST_F(RoomTest, BackgroundsScrollByTheirSpeeds) {
    auto r = RoomNamed("rm");
    r.backgrounds[3].hspeed = 2;
    r.backgrounds[3].vspeed = -1;
    LoadRooms({r});
    Run_GameStart();
    Room_Current()->ScrollBackgrounds();
    Room_Current()->ScrollBackgrounds();
    EXPECT_EQ(Room_Current()->backgrounds[3]->x, 4.0f);
    EXPECT_EQ(Room_Current()->backgrounds[3]->y, -2.0f);
}

}  // namespace
