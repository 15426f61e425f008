// particle_system.h - the particle fluid beside the rigid-body world (filled in below).
#pragma once

#include <cstdint>

class b2World;

class ParticleGroup {
public:
    int32_t id = -1;
};

class ParticleSystem {
public:
    explicit ParticleSystem(b2World* world) : world(world) {}
    int32_t Count() const { return 0; }
    ParticleGroup* FindGroup(int32_t) const { return nullptr; }

private:
    b2World* world;
};
