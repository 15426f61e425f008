// particle_type.h - particle types: what a particle looks like and how it moves, grows, changes
// colour and fades, and what it spawns each step and when it dies. Particles keep only their
// type's index, so a change to a type changes its living particles too.
#pragma once

#include <cstdint>

struct Particle;

constexpr int32_t PARTICLE_SHAPE_COUNT = 14;

enum ParticleColourMode : int32_t {
    PARTICLE_COLOUR_ONE = 0,
    PARTICLE_COLOUR_TWO = 1,
    PARTICLE_COLOUR_THREE = 2,
    PARTICLE_COLOUR_RGB = 3,
    PARTICLE_COLOUR_HSV = 4,
    PARTICLE_COLOUR_MIX = 5,
};

// A value of a particle that starts in [min, max], grows by `increase` a step and wiggles by up
// to `wiggle` around that.
struct ParticleRange {
    float min = 0, max = 0, increase = 0, wiggle = 0;
};

struct ParticleType {
    int32_t sprite = -1;
    bool animate = true;
    bool stretch = false;
    bool randomFrame = false;
    int32_t shape = 0;
    ParticleRange size{1, 1, 0, 0};
    float xscale = 1, yscale = 1;
    int32_t lifeMin = 100, lifeMax = 100;
    int32_t deathType = 0, deathNumber = 0;
    int32_t stepType = 0, stepNumber = 0;
    ParticleRange speed, direction;
    float gravityAmount = 0, gravityDirection = 270;
    ParticleRange orientation;
    bool orientationRelative = false;
    int32_t colourMode = PARTICLE_COLOUR_ONE;
    uint32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
    float alpha1 = 1, alpha2 = 1, alpha3 = 1;
    bool additive = false;
};

// The table: creation takes the lowest free index, else grows by one slot.
int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t index);
bool ParticleType_Exists(int32_t index);
// The type of a valid index, else null.
ParticleType* ParticleType_Get(int32_t index);
// Defaults again, except colour words 4 to 6 and the additive flag.
void ParticleType_Clear(int32_t index);
int32_t ParticleType_SlotCount();
int32_t ParticleType_CountLive();
// Frees every type; the effects make theirs again on next use.
void ParticleType_FreeAll();

void ParticleType_SetShape(int32_t index, int32_t shape);
void ParticleType_SetSprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool randomFrame);
void ParticleType_SetSize(int32_t index, float minimum, float maximum, float increase, float wiggle);
void ParticleType_SetScale(int32_t index, float xscale, float yscale);
void ParticleType_SetLife(int32_t index, int32_t minimum, int32_t maximum);
void ParticleType_SetStep(int32_t index, int32_t number, int32_t type);
void ParticleType_SetDeath(int32_t index, int32_t number, int32_t type);
void ParticleType_SetSpeed(int32_t index, float minimum, float maximum, float increase, float wiggle);
void ParticleType_SetDirection(int32_t index, float minimum, float maximum, float increase, float wiggle);
void ParticleType_SetOrientation(int32_t index, float minimum, float maximum, float increase, float wiggle,
                                 bool relative);
void ParticleType_SetGravity(int32_t index, float amount, float direction);
void ParticleType_SetColour1(int32_t index, uint32_t colour);
void ParticleType_SetColour2(int32_t index, uint32_t colour1, uint32_t colour2);
void ParticleType_SetColour3(int32_t index, uint32_t colour1, uint32_t colour2, uint32_t colour3);
void ParticleType_SetColourMix(int32_t index, uint32_t colour1, uint32_t colour2);
void ParticleType_SetColourRGB(int32_t index, uint32_t redMin, uint32_t redMax, uint32_t greenMin, uint32_t greenMax,
                               uint32_t blueMin, uint32_t blueMax);
void ParticleType_SetColourHSV(int32_t index, uint32_t hueMin, uint32_t hueMax, uint32_t saturationMin,
                               uint32_t saturationMax, uint32_t valueMin, uint32_t valueMax);
void ParticleType_SetAlpha1(int32_t index, float alpha);
void ParticleType_SetAlpha2(int32_t index, float alpha1, float alpha2);
void ParticleType_SetAlpha3(int32_t index, float alpha1, float alpha2, float alpha3);
void ParticleType_SetBlend(int32_t index, bool additive);

// The colour of a particle at birth by its type's colour mode (draws random numbers for the
// ranged and mixed modes).
uint32_t Particle_ComputeColour(const ParticleType& type);

// A ranged value: the minimum, or minimum + a random fraction of the span when the maximum is
// above it (no random number drawn otherwise).
float Particle_Ranged(float minimum, float maximum);

// Called when the type table is freed, so the effects know their types are gone.
void ParticleType_SetFreeAllListener(void (*listener)());
