// layer_fixture.h - a live layer room for the layer tests: version-2 mode, one object, instances
// entered in the id table and the room's active list, and after every test the check that each
// live instance stands on exactly one layer whose element names it.
#pragma once

#include <string>
#include <vector>

#include "room/layers/layers.h"
#include "room/room.h"
#include "support/world_fixture.h"

class LayerFixture : public WorldFixture {
public:
    static CRoom* s_current;

protected:
    void SetUp() override {
        WorldFixture::SetUp();
        // The object's destroy event runs routine 0.
        LoadObjects({ObjectNamed("obj_a", -1, {{EVENT_DESTROY, 0, 0}})});
        Instance_SetOptions({true, true, true});
        Layer_ShutdownPools();
        Layer_InitPools();
        room = new CRoom();
        s_current = room;
        Layer_SetRoomAccess({[] { return s_current; }, [](int32_t) -> CRoom* { return nullptr; }});
    }
    void TearDown() override {
        ExpectEveryInstanceOnOneLayer();
        for (CRoom* r : {room, other})
            if (r) Layer_ClearRoom(r);
        for (CInstance* inst : live) {
            room->active.Remove(inst);
            room->deactivated.Remove(inst);
            CInstance_Unregister(inst);
        }
        live.clear();
        delete other;
        delete room;
        s_current = nullptr;
        Layer_SetRoomAccess({});
        Layer_ShutdownPools();
        WorldFixture::TearDown();
    }

    // A new instance of the room at a depth: in the id table and the active list, not yet on a layer.
    CInstance* Make(float depth) {
        CInstance* inst = NewInstance(0);
        inst->depth = depth;
        CInstance_Register(inst);
        room->active.InsertByDepth(inst);
        live.push_back(inst);
        return inst;
    }
    // As the room's create operations do: made and put on a layer by its depth.
    CInstance* Create(float depth) {
        CInstance* inst = Make(depth);
        Layer_AddInstance(room, inst);
        return inst;
    }

    // Layer ids in list order.
    std::vector<int32_t> LayerIds(CRoom* r = nullptr) const {
        std::vector<int32_t> ids;
        for (CLayer* l = (r ? r : room)->layers.first; l; l = l->next) ids.push_back(l->id);
        return ids;
    }
    std::vector<int32_t> LayerDepths() const {
        std::vector<int32_t> depths;
        for (CLayer* l = room->layers.first; l; l = l->next) depths.push_back(l->depth);
        return depths;
    }
    // The instance ids of a layer's instance elements in list order (-1 for another kind).
    static std::vector<int32_t> ElementInstances(const CLayer* layer) {
        std::vector<int32_t> ids;
        for (CLayerElement* e = layer->firstElement; e; e = e->next)
            ids.push_back(e->kind == LAYER_ELEMENT_INSTANCE ? static_cast<CLayerInstanceElement*>(e)->instanceId : -1);
        return ids;
    }
    static std::vector<int32_t> ElementIds(const CLayer* layer) {
        std::vector<int32_t> ids;
        for (CLayerElement* e = layer->firstElement; e; e = e->next) ids.push_back(e->id);
        return ids;
    }

    // Every live instance: on-layer flag set, its layer exists and holds exactly one element bound
    // to it, no other layer holds one, and the maps agree. Lists and counts are checked on the way.
    void ExpectEveryInstanceOnOneLayer() {
        for (CInstance* inst : live) {
            if (inst->instanceFlags & INSTANCE_FLAG_DESTROYED) continue;
            SCOPED_TRACE("instance " + std::to_string(inst->id));
            EXPECT_TRUE(inst->instanceFlags & INSTANCE_FLAG_ON_LAYER);
            int32_t found = 0;
            CLayer* holder = nullptr;
            for (CLayer* l = room->layers.first; l; l = l->next)
                for (CLayerElement* e = l->firstElement; e; e = e->next)
                    if (e->kind == LAYER_ELEMENT_INSTANCE && static_cast<CLayerInstanceElement*>(e)->instance == inst) {
                        ++found;
                        holder = l;
                        EXPECT_EQ(e->layer, l);
                    }
            EXPECT_EQ(found, 1);
            if (!holder) continue;
            EXPECT_EQ(inst->layer, holder->id);
            EXPECT_EQ(Layer_FindById(room, inst->layer), holder);
            EXPECT_EQ(Layer_GetInstanceLayerId(room, inst->id), holder->id);
        }
        ExpectListsConsistent(room);
    }

    static void ExpectListsConsistent(CRoom* r) {
        int32_t layers = 0;
        CLayer* prev = nullptr;
        for (CLayer* l = r->layers.first; l; prev = l, l = l->next) {
            ++layers;
            EXPECT_EQ(l->prev, prev);
            if (prev) {
                EXPECT_LE(prev->depth, l->depth);
            }
            EXPECT_EQ(Layer_FindById(r, l->id), l);
            int32_t elements = 0;
            CLayerElement* pe = nullptr;
            for (CLayerElement* e = l->firstElement; e; pe = e, e = e->next) {
                ++elements;
                EXPECT_EQ(e->prev, pe);
                EXPECT_EQ(e->layer, l);
            }
            EXPECT_EQ(l->lastElement, pe);
            EXPECT_EQ(l->elementCount, elements);
        }
        EXPECT_EQ(r->layers.last, prev);
        EXPECT_EQ(r->layers.count, layers);
        EXPECT_EQ(r->layers.layerMap.Count(), layers);
    }

    CRoom* room = nullptr;
    CRoom* other = nullptr;
    std::vector<CInstance*> live;
};

inline CRoom* LayerFixture::s_current = nullptr;
