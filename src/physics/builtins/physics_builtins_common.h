// physics_builtins_common.h - what every physics built-in shares: the routine signature, the
// script error texts, and the look-ups of the room's world, fixtures and instances' bodies.
#pragma once

#include <cstdint>

#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

class CInstance;
class CPhysicsObject;
class CPhysicsWorld;

#define PHYSICS_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

inline constexpr const char* kPhysicsNoWorld = "The current room does not have a physics world representation";
inline constexpr const char* kPhysicsNoBody = "The instance does not have an associated physics representation";
inline constexpr const char* kPhysicsNoRoom = "No room is available to create a physics world for";
inline constexpr const char* kPhysicsBindNoWorld = "Cannot bind a fixture if no physics world exists for the current room";
inline constexpr const char* kPhysicsBadPolygon =
    "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";

// Reports a non-fatal script error; the game goes on.
void PhysicsBuiltins_Report(const char* text);
// The room's world, or null after the no-world error.
CPhysicsWorld* PhysicsBuiltins_World();
// The calling instance's body, or null after "The instance does not have an associated physics
// representation".
CPhysicsObject* PhysicsBuiltins_Body(CInstance* self);

// Argument i as float, int32, uint32 and bool by the typed readers.
inline float PhysArgF(const RValue* args, int i) { return JXGF(args, i); }
inline int32_t PhysArgI(const RValue* args, int i) { return JXGI32(args, i); }
inline uint32_t PhysArgU(const RValue* args, int i) { return JXGU32(args, i); }
inline bool PhysArgB(const RValue* args, int i) { return JXGB(args, i); }

// The registrations of each family, in the order the registry numbers them.
void PhysicsBuiltins_RegisterWorld();
void PhysicsBuiltins_RegisterFixtures();
void PhysicsBuiltins_RegisterBodies();
void PhysicsBuiltins_RegisterJoints();
void PhysicsBuiltins_RegisterParticles();
