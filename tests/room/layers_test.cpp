// layers_test.cpp - layer order by depth, re-depthing and merging, element order, element ids,
// removal and destruction of layers and elements, tile-map resizing, and the pools.
#include <gtest/gtest.h>

#include "room/layer_fixture.h"
#include "support/gc_root_check.h"
#include "runtime/memory/memory_manager.h"
#include "world/run_command.h"

using LayersTest = LayerFixture;

namespace {

CLayerSpriteElement* NewSprite() { return static_cast<CLayerSpriteElement*>(Layer_TakeElement(LAYER_ELEMENT_SPRITE)); }

}  // namespace

TEST_F(LayersTest, LayersOfOneDepthKeepCreationOrderAndASmallerDepthComesFirst) {
    CLayer* a = Layer_Create(room, 100, "a");
    CLayer* b = Layer_Create(room, 100, "b");
    CLayer* c = Layer_Create(room, 100, "c");
    CLayer* d = Layer_Create(room, 50, "d");
    EXPECT_EQ(LayerIds(), (std::vector<int32_t>{d->id, a->id, b->id, c->id}));
    EXPECT_EQ(Layer_FindByName(room, "B"), b);
    EXPECT_EQ(Layer_FindByName(room, "missing"), nullptr);
    EXPECT_EQ(Layer_FindByDepth(room, 100, false), a);
    EXPECT_EQ(Layer_FindByDepth(room, 100, true), nullptr);  // none of them is managed
    EXPECT_EQ(Layer_FindByDepth(room, 75, false), nullptr);
    CLayer* m = Layer_CreateManaged(room, 100);
    EXPECT_EQ(Layer_FindByDepth(room, 100, true), m);
    EXPECT_EQ(m->name, nullptr);
}

// A layer moved to a depth that others have goes before them when its depth decreased and after
// them when it increased.
TEST_F(LayersTest, SetDepthPlacesTheLayerByTheDirectionOfTheChange) {
    struct Case {
        int32_t from, to;
        std::vector<int32_t> order;  // indexes into {moving, x, y, z}
    };
    // x and y at 10, z at 20.
    const Case cases[] = {
        {20, 10, {0, 1, 2, 3}},  // decreased onto 10: before x and y
        {0, 10, {1, 2, 0, 3}},   // increased onto 10: after x and y
        {0, 20, {1, 2, 3, 0}},   // increased onto the last depth: to the end
        {30, 0, {0, 1, 2, 3}},   // decreased below all: to the start
        {10, 10, {1, 2, 0, 3}},  // unchanged: it stays where it was created
        {0, 15, {1, 2, 0, 3}},   // between: after the tens
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        Layer_ClearRoom(room);
        CLayer* x = Layer_Create(room, 10, "x");
        CLayer* y = Layer_Create(room, 10, "y");
        CLayer* z = Layer_Create(room, 20, "z");
        CLayer* moving = Layer_Create(room, c.from, "moving");
        const CLayer* all[] = {moving, x, y, z};
        Layer_SetDepth(room, moving, c.to, true);
        EXPECT_EQ(moving->depth, c.to);
        std::vector<int32_t> want;
        for (int32_t i : c.order) want.push_back(all[i]->id);
        EXPECT_EQ(LayerIds(), want);
        ExpectListsConsistent(room);
    }
}

TEST_F(LayersTest, AManagedLayerMovedOntoAnotherManagedLayerMergesIntoIt) {
    CInstance* keep = Create(110);
    CInstance* moving = Create(100);
    CLayer* target = Layer_FindById(room, keep->layer);
    CLayer* source = Layer_FindById(room, moving->layer);
    CLayerSpriteElement* sprite = NewSprite();
    Layer_AddElement(room, source, sprite, true);
    const int32_t sourceId = source->id;

    Layer_SetDepth(room, source, 110, true);
    EXPECT_EQ(Layer_FindById(room, sourceId), nullptr);
    EXPECT_EQ(LayerIds(), (std::vector<int32_t>{target->id}));
    // The moving layer's elements follow the target's own, in their order.
    EXPECT_EQ(ElementInstances(target), (std::vector<int32_t>{keep->id, moving->id, -1}));
    EXPECT_EQ(moving->layer, target->id);
    EXPECT_EQ(sprite->layer, target);
    CLayer* found = nullptr;
    EXPECT_EQ(Layer_FindElement(room, sprite->id, &found), sprite);
    EXPECT_EQ(found, target);
}

TEST_F(LayersTest, NoMergeWithoutTheFlagOrWithAnUnmanagedLayer) {
    CLayer* user = Layer_Create(room, 110, "user");
    CLayer* managed = Layer_CreateManaged(room, 100);
    Layer_SetDepth(room, managed, 110, true);  // the other layer is not managed
    EXPECT_EQ(LayerIds(), (std::vector<int32_t>{user->id, managed->id}));
    CLayer* second = Layer_CreateManaged(room, 100);
    Layer_SetDepth(room, second, 110, false);  // merge not asked for
    EXPECT_EQ(LayerIds(), (std::vector<int32_t>{user->id, managed->id, second->id}));
}

TEST_F(LayersTest, AnElementStandsAfterActiveInstancesAndBeforeDeactivatedOnes) {
    CLayer* layer = Layer_Create(room, 0, "l");
    CInstance* a = Make(0);
    CInstance* b = Make(0);
    CInstance* off = Make(0);
    off->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    for (CInstance* inst : {off, a, b}) Layer_AddInstanceToLayer(room, layer, inst);
    // Active instances newest first; the deactivated one at the end.
    EXPECT_EQ(ElementInstances(layer), (std::vector<int32_t>{b->id, a->id, off->id}));

    CLayerSpriteElement* first = NewSprite();
    CLayerSpriteElement* second = NewSprite();
    Layer_AddElement(room, layer, first, true);
    EXPECT_EQ(ElementInstances(layer), (std::vector<int32_t>{b->id, a->id, -1, off->id}));
    Layer_AddElement(room, layer, second, true);
    // The newest non-instance element first among them.
    EXPECT_EQ(ElementIds(layer)[2], second->id);
    EXPECT_EQ(ElementIds(layer)[3], first->id);
    EXPECT_EQ(Layer_FindElementInLayer(layer, first->id), first);
    Layer_SetElementName(second, "Glow");
    EXPECT_EQ(Layer_FindElementByName(layer, "glow"), second);
}

TEST_F(LayersTest, ElementIdsAreUniqueAndGrowAcrossRoomsAndRestarts) {
    std::vector<int32_t> ids;
    for (int round = 0; round < 3; ++round) {
        CLayer* layer = Layer_Create(room, 0, "l");
        for (int i = 0; i < 3; ++i) {
            CLayerSpriteElement* e = NewSprite();
            ids.push_back(Layer_AddElement(room, layer, e, false));
            if (i == 1) Layer_DestroyElement(room, e->id, false, false);  // a freed id is not given again
        }
        ids.push_back(Layer_AddElementAtDepth(room, 40, NewSprite(), false, true));
        // Leaving the room, then a restart of the pools.
        Layer_ClearRoom(room);
        Layer_ShutdownPools();
        Layer_InitPools();
    }
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);
}

TEST_F(LayersTest, AddingAtADepthUsesOrMakesAManagedLayer) {
    CLayer* user = Layer_Create(room, 30, "user");
    // Any layer of the depth when not managed; none there: refused.
    CLayerSpriteElement* onUser = NewSprite();
    EXPECT_GE(Layer_AddElementAtDepth(room, 30, onUser, false, false), 0);
    EXPECT_EQ(onUser->layer, user);
    CLayerSpriteElement* lost = NewSprite();
    EXPECT_EQ(Layer_AddElementAtDepth(room, 31, lost, false, false), -1);
    Layer_ReturnElement(lost);
    // Managed: only a managed layer of the depth, made when missing, then reused.
    CLayerSpriteElement* managed = NewSprite();
    EXPECT_GE(Layer_AddElementAtDepth(room, 30, managed, false, true), 0);
    ASSERT_NE(managed->layer, user);
    EXPECT_TRUE(managed->layer->managed);
    CLayerSpriteElement* again = NewSprite();
    Layer_AddElementAtDepth(room, 30, again, false, true);
    EXPECT_EQ(again->layer, managed->layer);
    EXPECT_EQ(room->layers.count, 2);
}

TEST_F(LayersTest, DestroyingTheLastElementOfAManagedLayerCanTakeTheLayer) {
    CLayerSpriteElement* onManaged = NewSprite();
    Layer_AddElementAtDepth(room, 5, onManaged, false, true);
    const int32_t managedId = onManaged->layer->id;
    CLayer* user = Layer_Create(room, 6, "user");
    CLayerSpriteElement* onUser = NewSprite();
    Layer_AddElement(room, user, onUser, false);

    Layer_DestroyElement(room, onManaged->id, true, false);
    Layer_DestroyElement(room, onUser->id, true, false);
    EXPECT_EQ(Layer_FindById(room, managedId), nullptr);
    EXPECT_EQ(LayerIds(), (std::vector<int32_t>{user->id}));  // the empty user layer stays
    EXPECT_EQ(Layer_FindElement(room, onUser->id, nullptr), nullptr);
}

TEST_F(LayersTest, FindElementCachesTheLastFoundAndForgetsARemovedOne) {
    CLayer* layer = Layer_Create(room, 0, "l");
    CLayerSpriteElement* e = NewSprite();
    Layer_AddElement(room, layer, e, false);
    CLayer* out = nullptr;
    EXPECT_EQ(Layer_FindElement(room, e->id, &out), e);
    EXPECT_EQ(room->layers.lastFoundElement, e);
    const int32_t id = e->id;
    Layer_RemoveElement(room, layer, e, false);
    EXPECT_EQ(room->layers.lastFoundElement, nullptr);
    EXPECT_EQ(Layer_FindElement(room, id, &out), nullptr);
    EXPECT_EQ(out, nullptr);
}

TEST_F(LayersTest, MovingAnInstanceElementCarriesTheInstanceToTheTargetLayer) {
    CLayer* from = Layer_Create(room, 0, "from");
    CLayer* to = Layer_Create(room, 50, "to");
    Layer_AddElement(room, to, NewSprite(), true);
    CInstance* inst = Make(0);
    Layer_AddInstanceToLayer(room, from, inst);
    CLayerElement* element = *room->layers.instanceElementMap.Find(inst->id);
    Layer_MoveElement(room, element, to);
    EXPECT_EQ(inst->layer, to->id);
    EXPECT_EQ(inst->depth, 0);  // the move does not change the depth
    EXPECT_EQ(to->firstElement, element);
    EXPECT_EQ(from->elementCount, 0);
}

// The destroy events run with the layer still marked as being destroyed: destroying it again
// from an event has no further effect.
TEST_F(LayersTest, DestroyingALayerDestroysItsInstancesOnceEvenWhenTheirEventsDestroyItAgain) {
    CLayer* layer = Layer_Create(room, 0, "doomed");
    static CRoom* s_room;
    static int32_t s_layerId;
    s_room = room;
    s_layerId = layer->id;
    CInstance* a = Make(0);
    CInstance* b = Make(0);
    Layer_AddInstanceToLayer(room, layer, a);
    Layer_AddInstanceToLayer(room, layer, b);
    behaviour = [](int code, CInstance*, CInstance*) {
        if (code == 0) Layer_Destroy(s_room, s_layerId);
    };
    Layer_Destroy(room, layer->id);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_TRUE(a->instanceFlags & INSTANCE_FLAG_DESTROYED);
    EXPECT_TRUE(b->instanceFlags & INSTANCE_FLAG_DESTROYED);
    EXPECT_FALSE(a->instanceFlags & INSTANCE_FLAG_ON_LAYER);
    EXPECT_EQ(Layer_FindById(room, s_layerId), nullptr);
    EXPECT_EQ(room->layers.count, 0);
}

TEST_F(LayersTest, ResizingATileMapKeepsTheOverlapAndZeroesTheRest) {
    struct Case {
        int32_t width, height;
        int32_t wantWidth, wantHeight;
        std::vector<uint32_t> cells;
    };
    // The 3 x 2 source: 1 2 3 / 4 5 6.
    const Case cases[] = {
        {0, 5, 1, 5, {1, 4, 0, 0, 0}},
        {4, 1, 4, 1, {1, 2, 3, 0}},
        {2, 3, 2, 3, {1, 2, 4, 5, 0, 0}},
        {3, 2, 3, 2, {1, 2, 3, 4, 5, 6}},  // unchanged
    };
    for (const Case& c : cases) {
        CLayerTileMapElement* t = static_cast<CLayerTileMapElement*>(Layer_TakeElement(LAYER_ELEMENT_TILEMAP));
        Layer_ResizeTileMapCells(t, 3, 2);
        for (uint32_t i = 0; i < 6; ++i) t->cells[i] = i + 1;
        Layer_ResizeTileMapCells(t, c.width, c.height);
        ASSERT_EQ(t->width, c.wantWidth);
        ASSERT_EQ(t->height, c.wantHeight);
        EXPECT_EQ(std::vector<uint32_t>(t->cells, t->cells + c.cells.size()), c.cells);
        CLayer* layer = Layer_Create(room, 0, "maps");
        Layer_AddElement(room, layer, t, false);
        Layer_Destroy(room, layer->id);  // frees the cells
    }
}

TEST_F(LayersTest, APoolGrowsByItsGrowthCountWhichDoubles) {
    const LayerPoolStats start = Layer_GetPoolStats(LAYER_ELEMENT_SPRITE);
    EXPECT_EQ(start.allocated, 64);
    std::vector<CLayerElement*> taken;
    for (int i = 0; i < 64; ++i) taken.push_back(NewSprite());
    EXPECT_EQ(Layer_GetPoolStats(LAYER_ELEMENT_SPRITE).allocated, 64);
    taken.push_back(NewSprite());
    EXPECT_EQ(Layer_GetPoolStats(LAYER_ELEMENT_SPRITE).allocated, 128);
    while (taken.size() < 129) taken.push_back(NewSprite());
    EXPECT_EQ(Layer_GetPoolStats(LAYER_ELEMENT_SPRITE).allocated, 256);
    for (CLayerElement* e : taken) Layer_ReturnElement(e);
    EXPECT_EQ(Layer_GetPoolStats(LAYER_ELEMENT_SPRITE).free, 256);
    // A returned record comes back with its defaults.
    CLayerSpriteElement* again = NewSprite();
    EXPECT_EQ(again->id, -1);
    EXPECT_EQ(again->layer, nullptr);
    EXPECT_EQ(again->blend, 0xFFFFFFFFu);
    Layer_ReturnElement(again);
}

// Play that creates and destroys instances, layers and elements allocates nothing once the pools
// and maps have grown to its needs.
TEST_F(LayersTest, PoolsAllocateNothingAfterWarmUp) {
    for (int i = 0; i < 40; ++i) Make(float(i % 4));
    auto play = [&] {
        for (CInstance* inst : live) Layer_AddInstance(room, inst);
        CLayer* user = Layer_Create(room, 7, "user");
        for (int i = 0; i < 100; ++i) Layer_AddElement(room, user, NewSprite(), true);
        for (int i = 0; i < 10; ++i) Layer_AddElementAtDepth(room, 90 + i, Layer_NewParticleSystemElement(), true, true);
        for (CInstance* inst : live) Layer_RemoveInstance(room, inst);
        Layer_Destroy(room, user->id);
        while (room->layers.first) Layer_Destroy(room, room->layers.first->id);
    };
    play();  // warm-up
    LayerPoolStats before[LAYER_ELEMENT_KIND_COUNT];
    for (int32_t k = 0; k < LAYER_ELEMENT_KIND_COUNT; ++k) before[k] = Layer_GetPoolStats(k);
    const int64_t heap = MemoryManager::TotalHeapBytes();
    for (int round = 0; round < 5; ++round) play();
    for (int32_t k = 0; k < LAYER_ELEMENT_KIND_COUNT; ++k) EXPECT_EQ(Layer_GetPoolStats(k).allocated, before[k].allocated) << k;
    EXPECT_EQ(MemoryManager::TotalHeapBytes(), heap);
    for (CInstance* inst : live) Layer_AddInstance(room, inst);  // on layers again for the check
}

TEST_F(LayersTest, RunTimeLayerIdsFollowTheHighestGiven) {
    CLayer* a = Layer_Create(room, 0, nullptr);
    Layer_NoteLoadedLayerId(a->id + 10);  // a room loaded later with a higher id
    CLayer* b = Layer_Create(room, 0, nullptr);
    EXPECT_EQ(b->id, a->id + 11);
    Layer_Destroy(room, b->id);
    CLayer* c = Layer_Create(room, 0, nullptr);
    EXPECT_EQ(c->id, a->id + 12);  // a destroyed layer's id is not given again
}

TEST_F(LayersTest, NullArgumentsDoNothing) {
    EXPECT_EQ(Layer_Create(nullptr, 0, "x"), nullptr);
    EXPECT_EQ(Layer_FindById(nullptr, 1), nullptr);
    EXPECT_EQ(Layer_FindByName(room, nullptr), nullptr);
    EXPECT_EQ(Layer_AddElement(room, nullptr, NewSprite(), false), -1);
    EXPECT_EQ(Layer_FindElement(nullptr, 0, nullptr), nullptr);
    Layer_Destroy(room, 12345);
    Layer_SetDepth(room, nullptr, 3, true);
    Layer_MoveElement(room, nullptr, nullptr);
    Layer_ClearRoom(nullptr);
    EXPECT_EQ(room->layers.count, 0);
}

// Scripts run on the layer-script instance may keep objects in its variables.
TEST_F(LayersTest, TheLayerScriptInstanceIsACollectorRoot) {
    GC_Init();
    GC_SetGenerational(true);
    Layer_InitPools();  // GC_Init forgot the root source
    CInstance* holder = Layer_EnsureScriptInstance();
    EXPECT_EQ(holder->id, 0);
    EXPECT_EQ(holder->object, nullptr);  // made for object -1: bound to no object
    ExpectInstanceKeepsWhatItHolds(holder);
    Layer_ResetRoom(room);  // room end deletes it
    EXPECT_EQ(Layer_ScriptInstance(), nullptr);
    GC_Shutdown();
}
