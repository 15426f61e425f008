// builtins_particles.h - the particle and effect built-ins (part_type_*, part_system_*,
// part_particles_*, part_emitter_*, effect_*), registered at the particle step of start-up.
#pragma once

// The three layer built-ins join only in the version-2 mode (read from the game header).
void Function_Particle_Register();
// The same with the mode given (tests).
void Function_Particle_RegisterMode(bool version2);
