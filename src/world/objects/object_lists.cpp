// object_lists.cpp - building the per-event object lists and the collision pair table.
#include "world/objects/object_lists.h"

#include <initializer_list>

#include "runtime/memory/memory_manager.h"
#include "world/objects/object_definition.h"
#include "world/world_state.h"

// Collects, by event type and sub-event, the indices of the objects that have the event, plus a
// table of object pairs joined by a collision event. A full build refills the lists type by type
// and finishes with the pairs. Both sit in file-wide arrays that keep their storage between builds
// until they are freed. They record indices and pointers as of the build, so a change to the
// objects calls for another one.
WorldState g_World;

namespace {

ObjectEventList g_lists[EVENT_TYPE_COUNT][OBJECT_LIST_SUBS];
// Per event type, one past the highest sub-event whose list has ever held an object: lists beyond
// it are empty and are neither read nor cleared, so that a game using a few sub-events leaves
// most of the table's pages untouched.
int32_t g_usedSubs[EVENT_TYPE_COUNT];
const ObjectEventList kEmpty;

CollisionPair* g_objectListsPairs = nullptr;
int32_t g_pairCount = 0;
int32_t g_pairCapacity = 0;

void Append(int32_t type, int32_t sub, int32_t index) {
    ObjectEventList& list = g_lists[type][sub];
    // A first entry at sub 12 raises the mark to 13, which also brings the still empty lists 0 to
    // 11 within reach.
    if (sub >= g_usedSubs[type]) g_usedSubs[type] = sub + 1;
    if (list.count == list.capacity) {
        int32_t capacity = list.capacity + 5;
        // Capacity is updated only once the growth succeeds; on failure the index is dropped and
        // the list stays as it was.
        if (!MemoryManager::ReAllocRef(&list.objects, sizeof(int32_t) * size_t(capacity), __FILE__, __LINE__)) return;
        list.capacity = capacity;
    }
    list.objects[list.count++] = index;
}

void AppendPair(const CollisionPair& pair) {
    if (g_pairCount == g_pairCapacity) {
        int32_t capacity = g_pairCapacity + 5;
        if (!MemoryManager::ReAllocRef(&g_objectListsPairs, sizeof(CollisionPair) * size_t(capacity), __FILE__, __LINE__)) return;
        g_pairCapacity = capacity;
    }
    g_objectListsPairs[g_pairCount++] = pair;
}

void ClearLists(int32_t type) {
    for (int32_t sub = 0; sub < g_usedSubs[type]; ++sub) g_lists[type][sub].count = 0;
}

// Order does not matter: once (2, 5) is tabled, (5, 2) counts as present.
bool HasPair(int32_t a, int32_t b) {
    for (int32_t i = 0; i < g_pairCount; ++i)
        if ((g_objectListsPairs[i].a == a && g_objectListsPairs[i].b == b) || (g_objectListsPairs[i].a == b && g_objectListsPairs[i].b == a)) return true;
    return false;
}

}  // namespace

const ObjectEventList& ObjectLists_Get(int32_t type, int32_t sub) {
    if (type < 0 || type >= EVENT_TYPE_COUNT || sub < 0 || sub >= g_usedSubs[type]) return kEmpty;
    return g_lists[type][sub];
}

void ObjectLists_BuildForEvent(int32_t type, int32_t maxSub) {
    int32_t count = Object_Count();
    // maxSub is inclusive, so 12 builds the thirteen lists 0 to 12.
    for (int32_t sub = 0; sub <= maxSub && sub < OBJECT_LIST_SUBS; ++sub) {
        if (sub < g_usedSubs[type]) g_lists[type][sub].count = 0;
        for (int32_t i = 0; i < count; ++i) {
            CObject* o = Object_Get(i);
            if (o && o->HasEvent(type, sub)) Append(type, sub, i);
        }
    }
}

void ObjectLists_Build() {
    ObjectLists_BuildForEvent(EVENT_CREATE, 0);
    ObjectLists_BuildForEvent(EVENT_DESTROY, 0);
    ObjectLists_BuildForEvent(EVENT_ALARM, 12);
    ObjectLists_BuildForEvent(EVENT_STEP, 16);
    // Collision lists are only emptied here; those events go into the pair table instead.
    ClearLists(EVENT_COLLISION);
    for (int32_t type : {EVENT_KEYBOARD, EVENT_MOUSE, EVENT_OTHER, EVENT_KEYPRESS, EVENT_KEYRELEASE, EVENT_GESTURE})
        ObjectLists_BuildForEvent(type, 128);
    ObjectLists_BuildForEvent(EVENT_DRAW, 77);
    ClearLists(EVENT_PRE_CREATE);
    ObjectLists_BuildForEvent(EVENT_PRE_CREATE, 0);
    ObjectLists_BuildCollisionPairs();
}

void ObjectLists_BuildCollisionPairs() {
    g_pairCount = 0;
    int32_t count = Object_Count();
    bool physics = false;
    for (int32_t i = 0; i < count && !physics; ++i)
        if (CObject* o = Object_Get(i)) physics = o->usesPhysics;
    // One physics object anywhere is enough to have the pairs tabled.
    bool table = g_World.headerOptionBit57 || physics || !g_World.rtreeCollisions;
    for (int32_t a = 0; a < count; ++a) {
        CObject* oa = Object_Get(a);
        if (!oa) continue;
        for (int32_t b = 0; b < count; ++b) {
            // For collision events the sub-number is the other object's index.
            if (!oa->HasEvent(EVENT_COLLISION, b)) continue;
            CObject* ob = Object_Get(b);
            // Both sides are flagged even when no table is built. ob is null if index b holds no
            // object, and the pair then carries that null.
            oa->flags |= OBJECT_FLAG_COLLISION_EVENTS;
            if (ob) ob->flags |= OBJECT_FLAG_COLLISION_EVENTS;
            if (table && !HasPair(a, b)) AppendPair(CollisionPair{a, b, oa, ob, 1});
        }
    }
}

// The pointer holds until a later build grows the table or the lists are freed.
const CollisionPair* ObjectLists_Pairs(int32_t* count) {
    *count = g_pairCount;
    return g_objectListsPairs;
}

void ObjectLists_Free() {
    for (int32_t type = 0; type < EVENT_TYPE_COUNT; ++type) {
        for (int32_t sub = 0; sub < g_usedSubs[type]; ++sub) {
            MM_FREE(g_lists[type][sub].objects);
            // Zeroing the capacity with the pointer makes the next append allocate afresh.
            g_lists[type][sub] = ObjectEventList{};
        }
        g_usedSubs[type] = 0;
    }
    MM_FREE(g_objectListsPairs);
    g_objectListsPairs = nullptr;
    g_pairCount = g_pairCapacity = 0;
}
