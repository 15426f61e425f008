// particle_emitter.h - emitters: regions of a particle system (rectangle, ellipse, diamond or
// line spanned by a box) that create particles at distributed random places, once on request (a
// burst) or every update of their system (a stream).
#pragma once

#include <cstdint>

struct ParticleSystem;

enum ParticleDistribution : int32_t { PARTICLE_DISTR_LINEAR = 0, PARTICLE_DISTR_GAUSSIAN = 1, PARTICLE_DISTR_INVGAUSSIAN = 2 };
enum ParticleRegionShape : int32_t {
    PARTICLE_REGION_RECTANGLE = 0,
    PARTICLE_REGION_ELLIPSE = 1,
    PARTICLE_REGION_DIAMOND = 2,
    PARTICLE_REGION_LINE = 3,
};

struct ParticleEmitter {
    uint8_t inUse = 0;
    int32_t streamNumber = 0;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t distribution = 0;
    int32_t shape = 0;
    int32_t streamType = 0;
};

int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution);
void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number);
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number);

// The burst of one emitter of a system (the stream pass of the update calls it too).
// `what` names the built-in a system too full for the burst is reported in.
void ParticleEmitter_BurstIn(ParticleSystem* system, int32_t systemIndex, ParticleEmitter* emitter, int32_t type,
                             int32_t number, const char* what = "part_emitter_burst");
// Frees a system's emitter records (the counter drops by those in use).
void ParticleEmitter_FreeAll(ParticleSystem* system);
// Emitters in use in all systems.
int32_t ParticleEmitter_CountLive();
// A value between low and high by the distribution.
float Particle_RandomInRange(float low, float high, int32_t distribution);
