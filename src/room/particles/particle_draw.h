// particle_draw.h - drawing the particles of a system (each as a frame of its type's sprite or as
// one of the fourteen built-in shapes, scaled, rotated, tinted, faded and blended), the shape
// textures (the runner's own 64 x 64 images, replaced by the game's embedded images of the same
// names), and the depth queries the room render interleaves systems with instances by.
#pragma once

#include <cstdint>

struct ParticleSystem;

// The 14 built-in shape textures, all now (each is otherwise made at its first draw).
void Particle_CreateShapeTextures();
void Particle_FreeShapeTextures();
// After the data file's embedded images are read: each shape takes the first embedded image whose
// name contains the shape's constant name ("pt_shape_disk" ...), drawn in place of the built-in one.
void Particle_InitShapes();

// Particles first, first + step, ... up to but not including end.
void ParticleSystem_DrawRange(const ParticleSystem* system, int32_t first, int32_t end, int32_t step);
// A valid system in its draw order, whatever its automatic-draw flag.
void ParticleSystem_Draw(int32_t index);
// The same when the system draws automatically: what a particle-system layer element draws.
void ParticleSystem_DrawIfAutomatic(int32_t index);

constexpr float PARTICLE_NO_DEPTH = -1000000000.0f;
// The highest depth of the automatically drawn systems (PARTICLE_NO_DEPTH for none).
float ParticleSystem_MaxDrawDepth();
// The highest such depth strictly below `depth` (PARTICLE_NO_DEPTH for none).
float ParticleSystem_NextDrawDepth(float depth);
// Every automatically drawn system whose depth is within 0.01 of `depth`, in index order.
void ParticleSystem_DrawAtDepth(float depth);
