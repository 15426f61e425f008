// physics_builtins_particles.cpp - the particle built-ins (placeholder until the particle layer lands).
#include "physics/builtins/physics_builtins_common.h"

void PhysicsBuiltins_RegisterParticles() {}
