// action_particles.h - the legacy particle actions (action_partsyst_*, action_parttype_*,
// action_partemit_*) over the action particle state: one system and sixteen type and emitter slots.
#pragma once

// Installs the particle handler of the action built-ins.
void ActionParticles_Install();
