// physics_install.h - what start-up installs for the physics subsystem (the instance variables'
// access to bodies and the world), and the world life of a room.
#pragma once

#include <cstdint>

class CPhysicsWorld;

void Physics_InstallHooks();

// Simulation steps per second for a new world, and the rate the speed variables use: the frame
// timer's game speed when the data file's header selects it, else the room speed.
int32_t Physics_UpdateRate(int32_t roomSpeed);

// A world for a room whose data asks for one, with the room's gravity (metres per second^2).
CPhysicsWorld* Physics_CreateRoomWorld(float pixelsToMetres, int32_t roomSpeed, float gravityX, float gravityY);
// The room's world (null without one) becomes the one the instances and variables see.
void Physics_EnterWorld(CPhysicsWorld* world);
// The motion pass of a physics room; false when the room has no world.
bool Physics_StepCurrent(int32_t roomSpeed, bool advancePaths);
