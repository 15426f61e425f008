// room_physics_hooks.cpp - what the physics built-ins need of the rooms: whether a room is
// current, and the current room taking ownership of a world a script made for it.
#include "physics/builtins/physics_builtins.h"
#include "physics/physics_world.h"
#include "room/room.h"
#include "room/room_table.h"

namespace {

bool HasCurrentRoom() { return Room_Current() != nullptr; }

// The room deletes its world when it is cleared, like a world its data asked for.
void AdoptWorld(CPhysicsWorld* world) {
    CRoom* room = Room_Current();
    if (room && !room->physicsWorld) room->physicsWorld = world;
}

}  // namespace

void Room_InstallPhysicsHooks() {
    PhysicsRoomHooks hooks;
    hooks.hasCurrentRoom = HasCurrentRoom;
    hooks.adoptWorld = AdoptWorld;
    Physics_SetRoomHooks(hooks);
}
