// layer_instances_test.cpp - instances on layers: managed layers per depth, depth changes moving
// instances between managed layers, deactivated instances at the end, the integrity messages, and
// the room start and end.
#include <gtest/gtest.h>

#include <string>

#include "room/layer_fixture.h"
#include "app/step.h"

namespace {

// The debugger hook below is a lambda without captures, so the text it gathers has to live at
// namespace scope. The hook appends, so a test that expects a second message clears this first.
std::string g_debugText;

class LayerInstancesTest : public LayerFixture {
protected:
    // The base builds the room before the hook goes in, so nothing printed during that setup is
    // gathered and every test starts with empty text.
    void SetUp() override {
        LayerFixture::SetUp();
        g_debugText.clear();
        Console_SetDebuggerHook([](const char* text) { g_debugText += text; });
    }
    // The hook comes out before the base tears down, so the fixture's own layer clearing cannot
    // reach it.
    void TearDown() override {
        Console_SetDebuggerHook(nullptr);
        LayerFixture::TearDown();
    }
    // Goes through the id stored in the instance, not through the elements, so it gives null when
    // the room has no layer of that id. Tests that dereference the result rely on the instance
    // having been placed.
    CLayer* LayerOf(const CInstance* inst) { return Layer_FindById(room, inst->layer); }
};

}  // namespace

TEST_F(LayerInstancesTest, InstancesGivenADepthShareOneManagedLayerAndAUserLayerKeepsItsOwn) {
    CInstance* a = Create(0);
    CInstance* b = Create(0);
    ASSERT_NE(LayerOf(a), nullptr);
    EXPECT_EQ(LayerOf(a), LayerOf(b));
    EXPECT_TRUE(LayerOf(a)->managed);
    // Same depth as the managed layer made for a and b, so only the managed flag tells the two
    // apart.
    CLayer* user = Layer_Create(room, 0, "user");
    CInstance* c = Make(0);
    Layer_AddInstanceToLayer(room, user, c);
    EXPECT_EQ(LayerOf(c), user);
    // Given only a depth, an instance never lands on the user layer of that depth.
    CInstance* d = Create(0);
    EXPECT_EQ(LayerOf(d), LayerOf(a));
    // One managed layer and one user layer: d joined the managed layer that a had already caused
    // to be made.
    EXPECT_EQ(room->layers.count, 2);
}

TEST_F(LayerInstancesTest, AnInstanceTakesItsLayersDepthAndAKnownLayerIdFirst) {
    CLayer* user = Layer_Create(room, 25, "user");
    // The depth of 3.7 is a decoy: had the layer id been ignored, the instance would have gone to
    // a layer of its own depth. Instead it ends up with the layer's 25.
    CInstance* inst = Make(3.7f);
    inst->layer = user->id;  // named before it was placed (a persistent instance coming back)
    Layer_AddInstance(room, inst);
    EXPECT_EQ(LayerOf(inst), user);
    EXPECT_EQ(inst->depth, 25.0f);
    // A managed layer's depth is the instance's depth cut toward zero: -3.7 gives -3, where
    // rounding down would give -4.
    CInstance* truncated = Create(-3.7f);
    EXPECT_EQ(LayerOf(truncated)->depth, -3);
}

// Each case starts with a lone instance at 100 on its own managed layer. A change of 10 counts as
// small and one of 30 as large; the cases do not pin down the limit between them.
TEST_F(LayerInstancesTest, ADepthChangeMovesTheInstanceBetweenManagedLayers) {
    struct Case {
        const char* what;
        std::vector<int32_t> otherManaged;  // depths of managed layers that exist already
        float to;
        bool keepsOwnLayer;                 // the instance's own layer moved with it
        std::vector<int32_t> depths;        // layer depths afterwards
    };
    // Direction matters for small changes. From 100 to 110 with a managed layer at 110, the
    // instance joins that layer and its own goes, leaving {110}. From 100 to 90 with one at 90,
    // its own layer is moved instead, leaving two layers at 90.
    const Case cases[] = {
        {"a small change takes the layer along", {}, 110, true, {110}},
        {"a large change moves to a new managed layer", {}, 130, false, {130}},
        {"a large change joins an existing managed layer", {130}, 130, false, {130}},
        {"a small increase merges into an existing one", {110}, 110, false, {110}},
        {"a small decrease never merges", {90}, 90, true, {90, 90}},
        {"a fraction below the layer's depth changes nothing", {}, 100.5f, true, {100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CLayer*> others;
        for (int32_t d : c.otherManaged) others.push_back(Layer_CreateManaged(room, d));
        // A sprite keeps each of these layers occupied, so none of them is an empty managed layer
        // while the instance moves.
        for (CLayer* l : others) Layer_AddElement(room, l, Layer_TakeElement(LAYER_ELEMENT_SPRITE), true);
        CInstance* inst = Create(100);
        CLayer* own = LayerOf(inst);
        // The id is copied now because the move may destroy the layer, after which own must not be
        // dereferenced.
        const int32_t ownId = own->id;
        inst->depth = c.to;
        DepthChangeList_Add(inst);
        DepthChangeList_Apply(room);
        // Empties the list by hand, so the next case does not find an entry for an instance that
        // was unregistered at the end of this one.
        g_InstancesDepthChanged.count = 0;
        EXPECT_EQ(inst->layer == ownId, c.keepsOwnLayer);
        // The cast cuts 100.5 to 100, which is the depth the layer already has, so that case
        // expects no move.
        EXPECT_EQ(LayerOf(inst)->depth, int32_t(c.to));
        if (!c.keepsOwnLayer) {
            EXPECT_EQ(Layer_FindById(room, ownId), nullptr);  // the emptied layer went
        }
        if (c.keepsOwnLayer && !others.empty()) {
            EXPECT_EQ(room->layers.first->id, ownId);  // before the other
        }
        EXPECT_EQ(LayerDepths(), c.depths);
        ExpectEveryInstanceOnOneLayer();
        // Undoes the case by hand so that the next starts with an empty room. The instance leaves
        // its layer, the active list and the id table, and clearing live keeps later checks from
        // looking for it on a layer.
        for (CInstance* i : live) Layer_RemoveInstance(room, i);
        room->active.Remove(inst);
        CInstance_Unregister(inst);
        live.clear();
        Layer_ClearRoom(room);
    }
}

// A change of 5 would take the layer along if the instance were alone on it. Here b still stands
// on the layer, so it stays at 100 and a gets another one.
TEST_F(LayerInstancesTest, ASharedManagedLayerStaysAndTheMovingInstanceLeavesIt) {
    CInstance* a = Create(100);
    CInstance* b = Create(100);
    CLayer* shared = LayerOf(a);
    a->depth = 105;
    Layer_InstanceDepthChanged(room, a);
    EXPECT_EQ(LayerOf(b), shared);
    EXPECT_EQ(shared->depth, 100);
    EXPECT_EQ(LayerOf(a)->depth, 105);
    EXPECT_NE(LayerOf(a), shared);
}

TEST_F(LayerInstancesTest, ADepthChangeTakesAnInstanceOffAUserLayer) {
    CLayer* user = Layer_Create(room, 100, "user");
    CInstance* inst = Make(100);
    Layer_AddInstanceToLayer(room, user, inst);
    // Even a change of 1 leaves the user layer: a user layer is not moved to follow its instance.
    inst->depth = 101;
    Layer_InstanceDepthChanged(room, inst);
    EXPECT_NE(LayerOf(inst), user);
    EXPECT_TRUE(LayerOf(inst)->managed);
    EXPECT_EQ(LayerOf(inst)->depth, 101);
    EXPECT_EQ(Layer_FindById(room, user->id), user);  // user layers stay when emptied
}

TEST_F(LayerInstancesTest, DepthChangeListKeepsEachInstanceOnce) {
    CInstance* a = Make(0);
    CInstance* b = Make(0);
    // The return value is the instance's position in the list. Adding a again gives its old
    // position 0, not a new 2.
    EXPECT_EQ(DepthChangeList_Add(a), 0);
    EXPECT_EQ(DepthChangeList_Add(b), 1);
    EXPECT_EQ(DepthChangeList_Add(a), 0);
    g_InstancesDepthChanged.count = 0;
    // Make leaves instances off the layers, so both are placed here to satisfy the check in
    // TearDown.
    Layer_AddInstance(room, a);
    Layer_AddInstance(room, b);
}

TEST_F(LayerInstancesTest, DeactivationMovesTheElementToTheEndAndReactivationToTheStart) {
    CLayer* layer = Layer_Create(room, 0, "l");
    CInstance* a = Make(0);
    CInstance* b = Make(0);
    Layer_AddInstanceToLayer(room, layer, a);
    Layer_AddInstanceToLayer(room, layer, b);
    Layer_AddElement(room, layer, Layer_TakeElement(LAYER_ELEMENT_SPRITE), true);
    // Instances are entered at the head, so b stands before a, while the sprite added with true
    // goes to the tail.
    EXPECT_EQ(ElementInstances(layer), (std::vector<int32_t>{b->id, a->id, -1}));
    // The flag has to change before the call: the same function moves the element to the tail or
    // the head according to it.
    b->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    Layer_RepositionInstanceElement(room, b);
    EXPECT_EQ(ElementInstances(layer), (std::vector<int32_t>{a->id, -1, b->id}));
    b->instanceFlags &= ~INSTANCE_FLAG_DEACTIVATED;
    Layer_RepositionInstanceElement(room, b);
    EXPECT_EQ(ElementInstances(layer), (std::vector<int32_t>{b->id, a->id, -1}));
}

TEST_F(LayerInstancesTest, SortDeactivatedGathersThemAtTheEndInReverseOfTheWalk) {
    CLayer* layer = Layer_Create(room, 0, "l");
    CInstance* inst[4];
    for (CInstance*& i : inst) {
        i = Make(0);
        Layer_AddInstanceToLayer(room, layer, i);
    }
    // List: 3 2 1 0; deactivate 2 and 0 behind the layer's back.
    inst[2]->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    inst[0]->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    Layer_SortDeactivated(layer);
    // From the head the deactivated ones were met as 2, then 0, but they end up as 0, then 2. The
    // active ones keep their order 3, 1.
    EXPECT_EQ(ElementInstances(layer), (std::vector<int32_t>{inst[3]->id, inst[1]->id, inst[0]->id, inst[2]->id}));
}

TEST_F(LayerInstancesTest, AnInstanceAlreadyOnALayerIsNotAddedAgain) {
    CLayer* first = Layer_Create(room, 0, "first");
    CLayer* second = Layer_Create(room, 0, "second");
    CInstance* inst = Make(0);
    Layer_AddInstanceToLayer(room, first, inst);
    // Refused silently because the on-layer flag is set: the exact comparison of the text below
    // would fail if this call had printed anything.
    Layer_AddInstanceToLayer(room, second, inst);
    EXPECT_EQ(LayerOf(inst), first);
    EXPECT_EQ(second->elementCount, 0);
    // Its element is bound: a second placement after its flag was lost is refused with a message.
    inst->instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
    Layer_AddInstanceToLayer(room, second, inst);
    EXPECT_EQ(g_debugText, "Attempting to add instance " + std::to_string(inst->id) + " multiple times to a layer\n");
    EXPECT_EQ(second->elementCount, 0);
    // Puts back the flag taken away above, since the instance never left its first layer and
    // TearDown expects the flag.
    inst->instanceFlags |= INSTANCE_FLAG_ON_LAYER;
}

TEST_F(LayerInstancesTest, RemovingFromTheWrongLayerReportsAndChangesNothing) {
    CLayer* home = Layer_Create(room, 0, "home");
    CLayer* wrong = Layer_Create(room, 0, "wrong");
    CInstance* inst = Make(0);
    Layer_AddInstanceToLayer(room, home, inst);
    Layer_RemoveInstanceFromLayer(room, wrong, inst);
    // The message names the layer that was passed in, not the one the instance is really on.
    // Removal by instance and by id must print the same text.
    const std::string want = "Layer system integrity compromised, instance " + std::to_string(inst->id) +
                             " not on layer " + std::to_string(wrong->id) + "\n";
    EXPECT_EQ(g_debugText, want);
    EXPECT_EQ(LayerOf(inst), home);
    g_debugText.clear();
    Layer_RemoveInstanceIdFromLayer(room, wrong, inst->id);
    EXPECT_EQ(g_debugText, want);
    EXPECT_EQ(home->elementCount, 1);
}

TEST_F(LayerInstancesTest, RemovingTheLastInstanceOfAManagedLayerDestroysIt) {
    CInstance* inst = Create(10);
    // Read before the removal, which resets the instance's layer to -1.
    const int32_t layerId = inst->layer;
    Layer_RemoveInstance(room, inst);
    EXPECT_FALSE(inst->instanceFlags & INSTANCE_FLAG_ON_LAYER);
    EXPECT_EQ(inst->layer, -1);
    EXPECT_EQ(Layer_FindById(room, layerId), nullptr);
    EXPECT_EQ(Layer_GetInstanceLayerId(room, inst->id), -1);
    // By id, for a room that is not running: no instance is touched.
    CLayer* user = Layer_Create(room, 0, "user");
    CInstance* other = Make(0);
    Layer_AddInstanceToLayer(room, user, other);
    Layer_RemoveInstanceIdFromLayer(room, user, other->id);
    EXPECT_EQ(user->elementCount, 0);
    EXPECT_TRUE(other->instanceFlags & INSTANCE_FLAG_ON_LAYER);
    // Removal by id left the flag set, and an instance with the flag is not added again, so it is
    // cleared before both instances are put back for TearDown.
    other->instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
    Layer_AddInstance(room, inst);
    Layer_AddInstance(room, other);
}

// Room start binds the elements listed by instance id, puts every other instance on a managed
// layer and gathers deactivated ones at the end; room end takes them all off again.
TEST_F(LayerInstancesTest, RoomStartBindsListedInstancesAndRoomEndUnbindsThem) {
    CInstance* listed = Make(0);
    CInstance* sleeping = Make(0);
    sleeping->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    CInstance* unlisted = Make(5);
    CLayer* layer = Layer_Create(room, 40, "Instances");
    // Builds elements that carry only an instance id, with no instance bound, so that binding is
    // left to Layer_InitRoom.
    for (CInstance* inst : {listed, sleeping}) {
        auto* e = static_cast<CLayerInstanceElement*>(Layer_TakeElement(LAYER_ELEMENT_INSTANCE));
        e->id = Layer_NextElementId();
        e->instanceId = inst->id;
        Layer_LinkElement(room, layer, e, false);
    }
    auto* ghost = static_cast<CLayerInstanceElement*>(Layer_TakeElement(LAYER_ELEMENT_INSTANCE));
    ghost->id = Layer_NextElementId();
    ghost->instanceId = 999999;  // no such instance: stays unbound
    Layer_LinkElement(room, layer, ghost, true);

    Layer_InitRoom(room);
    EXPECT_EQ(LayerOf(listed), layer);
    EXPECT_EQ(LayerOf(sleeping), layer);
    EXPECT_EQ(listed->depth, 0.0f);  // binding keeps the depth
    // The ghost was linked at the tail, so finding the sleeping instance last shows that the start
    // moved it behind even an unbound element.
    EXPECT_EQ(ElementInstances(layer).back(), sleeping->id);
    EXPECT_EQ(ghost->setUp, 0);
    ASSERT_NE(LayerOf(unlisted), nullptr);
    EXPECT_TRUE(LayerOf(unlisted)->managed);
    ExpectEveryInstanceOnOneLayer();

    Layer_ResetRoom(room);
    for (CInstance* inst : {listed, sleeping, unlisted}) {
        EXPECT_FALSE(inst->instanceFlags & INSTANCE_FLAG_ON_LAYER);
        EXPECT_EQ(inst->layer, -1);
    }
    // The three are listed, sleeping and the ghost; the unlisted instance was never on this layer.
    EXPECT_EQ(layer->elementCount, 3);  // the room keeps its listed elements, unbound
    for (CLayerElement* e = layer->firstElement; e; e = e->next) EXPECT_EQ(e->setUp, 0);
    Layer_InitRoom(room);  // entering again binds them again
    ExpectEveryInstanceOnOneLayer();
}

TEST_F(LayerInstancesTest, OutsideVersionTwoNoInstanceIsPlaced) {
    // Default options switch off the version-2 mode that the fixture turned on.
    Instance_SetOptions({});
    CInstance* inst = Make(0);
    Layer_AddInstance(room, inst);
    EXPECT_EQ(room->layers.count, 0);
    // The instance is on no layer, which the check in TearDown would report, so it is taken out of
    // live and then removed from the room and id table by hand.
    live.clear();
    room->active.Remove(inst);
    CInstance_Unregister(inst);
}

// The step's deferred changes move re-depthed instances between layers in version-2 mode.
TEST_F(LayerInstancesTest, TheDeferredStepAppliesDepthChangesThroughLayers) {
    CInstance* a = Create(10);
    CInstance* b = Create(10);
    a->depth = 200;
    DepthChangeList_Add(a);
    // Unlike the tests that apply the list directly, nothing is reset by hand here: the step
    // itself must leave the list empty.
    Run_ApplyDeferred();
    EXPECT_EQ(g_InstancesDepthChanged.count, 0);
    EXPECT_EQ(LayerOf(a)->depth, 200);
    EXPECT_EQ(LayerOf(b)->depth, 10);
    // The layer at 10 survives because b is still on it, and a gets a second layer at 200.
    EXPECT_EQ(LayerDepths(), (std::vector<int32_t>{10, 200}));
}
