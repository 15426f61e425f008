// motion_collision.h - what the motion built-ins, the planners and the motion grids need of the
// collision subsystem: the place tests, the contact, outside and bounce moves, the towards-point
// and snap moves, and the walk over the instances a target names. The collision subsystem installs
// its routines here; until it does, every place is free, the moves do nothing and a target names
// no instance.
#pragma once

#include <cstdint>

class CInstance;

constexpr int32_t MOTION_TARGET_ALL = -3;

struct MotionCollision {
    bool (*placeFree)(CInstance* self, float x, float y) = nullptr;                 // no solid instance there
    bool (*placeEmpty)(CInstance* self, float x, float y, int32_t target) = nullptr;  // no instance of the target
    bool (*placeMeeting)(CInstance* self, float x, float y, int32_t target) = nullptr;
    void (*bounce)(CInstance* self, bool advanced, bool againstAll) = nullptr;
    void (*moveContact)(CInstance* self, float direction, float maxDistance, bool againstAll) = nullptr;
    void (*moveOutside)(CInstance* self, float direction, float maxDistance, bool againstAll) = nullptr;
    void (*moveTowardsPoint)(CInstance* self, float x, float y, float speed) = nullptr;
    void (*moveSnap)(CInstance* self, float hsnap, float vsnap) = nullptr;
    // Calls visit for every instance the target names (an object with its descendants, an id,
    // self, other or all), live or not: the caller checks.
    void (*forEachInstance)(int32_t target, CInstance* self, CInstance* other, void (*visit)(CInstance*, void*),
                            void* context) = nullptr;
};

void Motion_SetCollision(const MotionCollision& services);
const MotionCollision& Motion_Collision();

bool Motion_PlaceFree(CInstance* self, float x, float y);
bool Motion_PlaceEmpty(CInstance* self, float x, float y, int32_t target);
bool Motion_PlaceMeeting(CInstance* self, float x, float y, int32_t target);

// Installs the world's own place tests, moves and instance iteration.
void Motion_InstallCollision();
