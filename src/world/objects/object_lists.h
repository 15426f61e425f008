// object_lists.h - per (event type, sub-number) lists of the objects that have that event, own
// or inherited, in ascending index; and the table of object pairs with collision events.
#pragma once

#include <cstdint>

class CObject;

struct ObjectEventList {
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t* objects = nullptr;
};

struct CollisionPair {
    int32_t a, b;
    CObject* objectA;
    CObject* objectB;
    uint8_t active;
};

constexpr int32_t OBJECT_LIST_SUBS = 256;

// The list of (type, sub); an empty list for anything out of range.
const ObjectEventList& ObjectLists_Get(int32_t type, int32_t sub);
void ObjectLists_Build();
void ObjectLists_BuildForEvent(int32_t type, int32_t maxSub);
void ObjectLists_BuildCollisionPairs();
const CollisionPair* ObjectLists_Pairs(int32_t* count);
void ObjectLists_Free();
