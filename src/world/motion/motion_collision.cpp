// motion_collision.cpp - the installed collision routines and the place tests over them.
#include "world/motion/motion_collision.h"

#include "runtime/support/seam_registry.h"

namespace {
// Holds the one installed set of collision routines and answers place tests through it, testing
// each pointer for null before the call.
Seam<MotionCollision> g_collision{"Motion_SetCollision"};
}

// Replaces the whole set, so a field left null uninstalls that routine.
void Motion_SetCollision(const MotionCollision& services) { g_collision = services; }
const MotionCollision& Motion_Collision() { return g_collision; }

bool Motion_PlaceFree(CInstance* self, float x, float y) {
    return !g_collision.placeFree || g_collision.placeFree(self, x, y);
}

bool Motion_PlaceEmpty(CInstance* self, float x, float y, int32_t target) {
    return !g_collision.placeEmpty || g_collision.placeEmpty(self, x, y, target);
}

bool Motion_PlaceMeeting(CInstance* self, float x, float y, int32_t target) {
    // Without a routine nothing is met, which agrees with every place being free.
    return g_collision.placeMeeting && g_collision.placeMeeting(self, x, y, target);
}
