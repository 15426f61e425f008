// physics_builtins.h - the physics family of built-ins, registered by the start-up chain.
#pragma once

class CPhysicsWorld;

void Function_Physics_Register();

// What the physics built-ins need of the rooms: whether there is a current room, and handing it a
// world made by `physics_world_create` (the room owns it from then on). Installed at start-up.
struct PhysicsRoomHooks {
    bool (*hasCurrentRoom)() = nullptr;
    void (*adoptWorld)(CPhysicsWorld* world) = nullptr;
};
void Physics_SetRoomHooks(const PhysicsRoomHooks& hooks);
