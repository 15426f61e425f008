// Particle systems on room layers in the version-2 mode: creation on no layer, a layer by id or
// a missing layer, depth changes applied by the deferred step, moving to a layer, and the way
// across a room change (systems made on a layer end with their room, persistent ones move to the
// layer of the same name or a managed layer at their depth).
#include "room/particles/particle_draw.h"
#include "room/particles/particle_system.h"
#include "room/layer_fixture.h"
#include "room/room_layers.h"

namespace {

class ParticleLayers : public LayerFixture {
protected:
    void SetUp() override {
        LayerFixture::SetUp();
        Particle_Init();
    }
    void TearDown() override {
        Particle_Init();
        LayerFixture::TearDown();
    }
    // The layer holding a system's element (null when it has none), checked against the element.
    CLayer* LayerOf(int32_t system) {
        const ParticleSystem* s = ParticleSystem_Get(system);
        if (!s || s->layerElementId == -1) return nullptr;
        CLayer* layer = nullptr;
        CLayerElement* e = Layer_FindElement(s_current, s->layerElementId, &layer);
        EXPECT_NE(e, nullptr);
        if (!e) return nullptr;
        EXPECT_EQ(e->kind, LAYER_ELEMENT_PARTICLE);
        EXPECT_EQ(static_cast<CLayerParticleElement*>(e)->systemIndex, system);
        return layer;
    }
};

TEST_F(ParticleLayers, CreationPlacesAnElement) {
    CLayer* named = Layer_Create(room, 300, "Effects");
    const int32_t free = ParticleSystem_Create(-1, true);
    CLayer* managed = LayerOf(free);
    ASSERT_NE(managed, nullptr);
    EXPECT_TRUE(managed->managed);
    EXPECT_EQ(managed->depth, 0);
    EXPECT_FALSE(ParticleSystem_Get(free)->destroyAtRoomEnd);

    const int32_t onLayer = ParticleSystem_Create(named->id, false);
    EXPECT_EQ(LayerOf(onLayer), named);
    EXPECT_EQ(ParticleSystem_Get(onLayer)->depth, 300);
    EXPECT_TRUE(ParticleSystem_Get(onLayer)->destroyAtRoomEnd);
    EXPECT_EQ(ParticleSystem_GetLayer(onLayer), named->id);

    // A layer the room does not have: no system, nothing taken from the table.
    const int32_t slots = ParticleSystem_SlotCount();
    EXPECT_EQ(ParticleSystem_Create(12345, true), -1);
    EXPECT_EQ(ParticleSystem_SlotCount(), slots);
    ExpectListsConsistent(room);

    // Clearing takes the element away: the system has no layer until its depth or layer is set.
    ParticleSystem_Clear(onLayer);
    EXPECT_EQ(ParticleSystem_GetLayer(onLayer), -1);
    EXPECT_EQ(named->elementCount, 0);
    ParticleSystem_SetLayer(onLayer, named->id);
    EXPECT_EQ(LayerOf(onLayer), named);
    // A missing layer removes the element and places none.
    ParticleSystem_SetLayer(onLayer, 999);
    EXPECT_EQ(ParticleSystem_GetLayer(onLayer), -1);
}

TEST_F(ParticleLayers, DepthChangesWaitForTheDeferredStep) {
    const int32_t s = ParticleSystem_Create(-1, true);
    const int32_t firstLayer = ParticleSystem_GetLayer(s);
    ParticleSystem_SetDepth(s, 250.7f);
    ParticleSystem_SetDepth(s, 250.7f);
    EXPECT_EQ(ParticleSystem_PendingDepthChanges().size(), 1u);
    EXPECT_EQ(ParticleSystem_GetLayer(s), firstLayer);
    ParticleSystem_ApplyDepthChanges();
    EXPECT_TRUE(ParticleSystem_PendingDepthChanges().empty());
    CLayer* layer = LayerOf(s);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->depth, 250);
    EXPECT_TRUE(layer->managed);
    // The emptied managed layer went away.
    EXPECT_EQ(Layer_FindById(room, firstLayer), nullptr);
    ExpectListsConsistent(room);
}

TEST_F(ParticleLayers, RoomEndAndStart) {
    CLayer* named = Layer_Create(room, 40, "Sparks");
    const int32_t local = ParticleSystem_Create(named->id, false);
    const int32_t carried = ParticleSystem_Create(named->id, true);
    const int32_t free = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(free, -20);
    ParticleSystem_ApplyDepthChanges();
    ParticleSystem_RoomEnd();
    EXPECT_FALSE(ParticleSystem_Exists(local));
    EXPECT_EQ(ParticleSystem_Get(carried)->layerElementId, -1);
    EXPECT_EQ(ParticleSystem_Get(free)->layerElementId, -1);
    EXPECT_EQ(named->elementCount, 0);

    // The next room: the carried system finds (here: makes) a layer of its layer's name; the
    // other goes to a managed layer at its depth.
    other = new CRoom();
    s_current = other;
    ParticleSystem_RoomStart();
    CLayer* again = LayerOf(carried);
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->name, "Sparks");
    EXPECT_FALSE(again->managed);
    EXPECT_EQ(again->depth, 40);
    CLayer* managed = LayerOf(free);
    ASSERT_NE(managed, nullptr);
    EXPECT_TRUE(managed->managed);
    EXPECT_EQ(managed->depth, -20);
    ExpectListsConsistent(other);
    // Back in a room with that layer already there: it is used.
    ParticleSystem_RoomEnd();
    s_current = room;
    ParticleSystem_RoomStart();
    EXPECT_EQ(LayerOf(carried), named);
}

TEST_F(ParticleLayers, VersionOneHasNoElements) {
    Instance_SetOptions({});
    const int32_t s = ParticleSystem_Create(-1, false);
    EXPECT_EQ(ParticleSystem_Get(s)->layerElementId, -1);
    ParticleSystem_SetDepth(s, 10);
    EXPECT_TRUE(ParticleSystem_PendingDepthChanges().empty());
    ParticleSystem_RoomEnd();
    EXPECT_TRUE(ParticleSystem_Exists(s));
    EXPECT_EQ(room->layers.count, 0);
}

TEST_F(ParticleLayers, DepthQueriesOfTheVersionOneRender) {
    Instance_SetOptions({});
    EXPECT_EQ(ParticleSystem_MaxDrawDepth(), PARTICLE_NO_DEPTH);
    const int32_t a = ParticleSystem_Create(-1, true), b = ParticleSystem_Create(-1, true);
    const int32_t hidden = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(a, 10.005f);
    ParticleSystem_SetDepth(b, 10);
    ParticleSystem_SetDepth(hidden, 50);
    ParticleSystem_SetAutomaticDraw(hidden, false);
    EXPECT_FLOAT_EQ(ParticleSystem_MaxDrawDepth(), 10.005f);
    EXPECT_EQ(ParticleSystem_NextDrawDepth(10.005f), 10);
    EXPECT_EQ(ParticleSystem_NextDrawDepth(10), PARTICLE_NO_DEPTH);
    EXPECT_EQ(ParticleSystem_NextDrawDepth(11), 10.005f);
}

}  // namespace
