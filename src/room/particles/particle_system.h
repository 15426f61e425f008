// particle_system.h - particle systems: the system table, the particles each system holds, their
// creation from a type, the per-step update (life and spawning, motion, appearance, emitter
// streams), and a system's place in the room: by depth in the version-1 mode, as a particle-system
// layer element in the version-2 mode, carried across room changes.
#pragma once

#include <cstdint>
#include <vector>

struct ParticleEmitter;

struct Particle {
    uint8_t alive = 0;
    int32_t type = 0;
    int32_t age = 0;
    int32_t life = 0;
    float x = 0, y = 0;
    float xprevious = 0, yprevious = 0;
    float speed = 0;
    float direction = 0;
    float angle = 0;
    uint32_t colour = 0;
    float alpha = 0;
    float size = 0;
    int32_t imageOffset = 0;
    int32_t seed = 0;
};

struct ParticleSystem {
    // Live particles in creation order, oldest first. Held by value: one compaction per update
    // removes the dead, and the storage is kept (never shrunk) until the system is cleared.
    std::vector<Particle> particles;
    int32_t particleCount = 0;
    std::vector<ParticleEmitter*> emitters;
    bool oldToNew = true;
    float depth = 0;
    float x = 0, y = 0;
    bool automaticUpdate = true;
    bool automaticDraw = true;
    int32_t layerElementId = -1;
    bool destroyAtRoomEnd = false;
};

// ----- the table -----

// layerId -1: no particular layer. -1 when the layer cannot be found (version-2 mode).
int32_t ParticleSystem_Create(int32_t layerId, bool persistent);
void ParticleSystem_Clear(int32_t index);
void ParticleSystem_Destroy(int32_t index);
bool ParticleSystem_Exists(int32_t index);
// The system of a valid index, else null.
ParticleSystem* ParticleSystem_Get(int32_t index);
int32_t ParticleSystem_SlotCount();
int32_t ParticleSystem_CountLive();

void ParticleSystem_SetDrawOrder(int32_t index, bool oldToNew);
void ParticleSystem_SetAutomaticUpdate(int32_t index, bool on);
void ParticleSystem_SetAutomaticDraw(int32_t index, bool on);
void ParticleSystem_SetPosition(int32_t index, float x, float y);
void ParticleSystem_SetDepth(int32_t index, float depth);
void ParticleSystem_SetLayer(int32_t index, int32_t layerId);
int32_t ParticleSystem_GetLayer(int32_t index);

// ----- particles -----

void ParticleSystem_ClearParticles(int32_t index);
int32_t ParticleSystem_CountParticles(int32_t index);
void ParticleSystem_CreateParticles(int32_t index, float x, float y, int32_t type, int32_t number);
void ParticleSystem_CreateParticlesColour(int32_t index, float x, float y, int32_t type, uint32_t colour,
                                          int32_t number);
// The most particles one system holds. A creation that would pass it fails with a script error
// naming the count asked for, rather than trying to allocate what no machine has.
constexpr int32_t PARTICLE_SYSTEM_LIMIT = 4194304;
// Whether `number` more particles fit in `system` (null: an empty one); when not, reports the
// error in the name of `what` (a built-in's name) and answers false.
bool ParticleSystem_CheckRoom(const ParticleSystem* system, double number, const char* what);
// Room for `extra` more particles without reallocating during a burst.
void ParticleSystem_Reserve(ParticleSystem* system, int32_t extra);
// One particle of a valid type, set up from it (no messages).
Particle* ParticleSystem_AddParticle(ParticleSystem* system, float x, float y, int32_t type);

// ----- update -----

void ParticleSystem_Update(int32_t index);
// Every valid system with its automatic-update flag set, in index order (once per step).
void ParticleSystem_UpdateAll();

// Spawns made by particles born in the same update are capped at this many per update, so that
// types that spawn each other (or themselves on death) in a cycle cannot keep one update going.
constexpr int32_t PARTICLE_CHAINED_SPAWN_LIMIT = 10000;

// ----- depth and layers (version-2 mode) -----

// The systems whose depth changed since the last deferred-change step.
const std::vector<int32_t>& ParticleSystem_PendingDepthChanges();
// The deferred-change step: each pending system moves to a managed layer at its depth.
void ParticleSystem_ApplyDepthChanges();
void ParticleSystem_ReattachAtDepth(int32_t index);
void ParticleSystem_RoomEnd();
void ParticleSystem_RoomStart();

// ----- life of the module -----

// Frees all types and systems, leaving both tables empty.
void Particle_Init();
// Frees every particle, emitter, type and system, and the shape textures.
void Particle_Shutdown();
