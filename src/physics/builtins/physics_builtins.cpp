// physics_builtins.cpp - the family's registration and the look-ups every physics built-in shares.
#include "physics/builtins/physics_builtins.h"

#include "physics/builtins/physics_builtins_common.h"
#include "physics/physics_world.h"
#include "runtime/instance/instance.h"
#include "runtime/support/error.h"

// Turns a missing world or body into a reported error and a null return, so that a built-in can
// simply stop. The registration function adds the groups of physics built-ins one after another.
void PhysicsBuiltins_Report(const char* text) { Error_Show(text, false); }

CPhysicsWorld* PhysicsBuiltins_World() {
    CPhysicsWorld* world = PhysicsWorld_Current();
    if (!world) PhysicsBuiltins_Report(kPhysicsNoWorld);
    return world;
}

CPhysicsObject* PhysicsBuiltins_Body(CInstance* self) {
    // A null self is reported just like an instance without a body.
    CPhysicsObject* body = self ? self->PhysicsBody() : nullptr;
    if (!body) PhysicsBuiltins_Report(kPhysicsNoBody);
    return body;
}

void Function_Physics_Register() {
    PhysicsBuiltins_RegisterWorld();
    PhysicsBuiltins_RegisterFixtures();
    PhysicsBuiltins_RegisterBodies();
    PhysicsBuiltins_RegisterJoints();
    PhysicsBuiltins_RegisterParticles();
}
