// motion_collision_install.cpp - the world's collision routines and target iterator as the
// motion built-ins' collision services, and path drawing as the draw built-ins' path drawer.
#include "draw/builtins_draw.h"
#include "world/collision/instance_iteration.h"
#include "world/motion/path.h"
#include "world/motion/motion_collision.h"

namespace {

void ForEachInstance(int32_t target, CInstance* self, CInstance* other, void (*visit)(CInstance*, void*), void* context) {
    CInstanceIterator it;
    it.Init(target, self, other, false);
    for (CInstance* inst = it.Current(); inst; it.Next(), inst = it.Current()) visit(inst, context);
}

bool DrawPathByIndex(int32_t index, float x, float y, bool absolute) {
    const CPath* path = Path_Get(index);
    if (!path) return false;
    path->Draw(x, y, absolute);
    return true;
}

}  // namespace

void Motion_InstallCollision() {
    Draw_SetPathDrawer(DrawPathByIndex);
    MotionCollision c;
    c.placeFree = Instance_PlaceFree;
    c.placeEmpty = Instance_PlaceEmpty;
    c.placeMeeting = Instance_PlaceMeeting;
    c.bounce = Instance_Bounce;
    c.moveContact = Instance_MoveContact;
    c.moveOutside = Instance_MoveOutside;
    c.moveTowardsPoint = Instance_MoveTowardsPoint;
    c.moveSnap = Instance_MoveSnap;
    c.forEachInstance = ForEachInstance;
    Motion_SetCollision(c);
}
