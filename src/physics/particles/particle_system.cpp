// particle_system.cpp - the particle buffers (creation, deferred removal, reordering), the system's
// settings and the order of one step.
#include "physics/particles/particle_system.h"

#include <box2d/b2_shape.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr int32_t kFirstParticleCapacity = 256;
// Far beyond any fluid a script steps at interactive rates (a second a step at this size): a
// runaway group fills the buffers up to here, about 300 MB, and no further.
constexpr int32_t kHardCapacity = 1 << 22;

int32_t LimitCapacity(int32_t wanted, int32_t maxCount) { return maxCount > 0 && wanted > maxCount ? maxCount : wanted; }
}  // namespace

PhysicsParticleSystem::PhysicsParticleSystem(b2World* w) : world(w) { cellScale = 1.0f / Diameter(); }

PhysicsParticleSystem::~PhysicsParticleSystem() = default;

float PhysicsParticleSystem::ParticleMass() const {
    const float stride = 0.75f * Diameter();
    return density * stride * stride;
}

void PhysicsParticleSystem::SetRadius(float r) {
    // A radius of zero or less would make every distance test divide by zero.
    if (!(r > 0) || !std::isfinite(r)) return;
    radius = r;
    cellScale = 1.0f / Diameter();
}

void PhysicsParticleSystem::SetDensity(float d) {
    if (!(d > 0) || !std::isfinite(d)) return;
    density = d;
}

void PhysicsParticleSystem::Reserve(int32_t wanted) {
    capacity = wanted;
    flags.resize(size_t(capacity));
    position.resize(size_t(capacity));
    velocity.resize(size_t(capacity));
    colour.resize(size_t(capacity));
    userData.resize(size_t(capacity));
    groupOf.resize(size_t(capacity));
    weight.resize(size_t(capacity));
    depth.resize(size_t(capacity));
}

int32_t PhysicsParticleSystem::CreateParticle(uint32_t f, b2Vec2 p, b2Vec2 v, uint32_t c, int32_t data) {
    if (count >= capacity) {
        int32_t wanted = count ? 2 * count : kFirstParticleCapacity;
        wanted = std::min(LimitCapacity(wanted, maxCount), kHardCapacity);
        if (wanted > capacity) Reserve(wanted);
    }
    if (count >= capacity) return -1;
    const int32_t i = count++;
    flags[size_t(i)] = f;
    position[size_t(i)] = p;
    velocity[size_t(i)] = v;
    colour[size_t(i)] = c;
    userData[size_t(i)] = data;
    groupOf[size_t(i)] = nullptr;
    weight[size_t(i)] = 0;
    depth[size_t(i)] = 0;
    allFlags |= f;
    return i;
}

void PhysicsParticleSystem::DestroyParticle(int32_t index) {
    if (index < 0 || index >= count) return;
    flags[size_t(index)] |= PARTICLE_ZOMBIE;
    allFlags |= PARTICLE_ZOMBIE;
}

int32_t PhysicsParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf) {
    const int32_t children = shape.GetChildCount();
    int32_t destroyed = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (flags[size_t(i)] & PARTICLE_ZOMBIE) continue;
        for (int32_t child = 0; child < children; ++child) {
            b2AABB box;
            shape.ComputeAABB(&box, xf, child);
            const b2Vec2 p = position[size_t(i)];
            if (p.x < box.lowerBound.x || p.x > box.upperBound.x || p.y < box.lowerBound.y || p.y > box.upperBound.y)
                continue;
            if (!shape.TestPoint(xf, p)) continue;
            DestroyParticle(i);
            ++destroyed;
            break;
        }
    }
    return destroyed;
}

void PhysicsParticleSystem::RemoveZombies() {
    std::vector<int32_t> newIndex(static_cast<size_t>(count));
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) newIndex[size_t(i)] = (flags[size_t(i)] & PARTICLE_ZOMBIE) ? -1 : kept++;
    Remap(newIndex, kept);
    // Groups emptied by the removal go with it.
    for (size_t g = 0; g < groups.size();) {
        if (groups[g]->Count() == 0) {
            DestroyGroup(groups[g].get());
            continue;
        }
        ++g;
    }
}

void PhysicsParticleSystem::Remap(const std::vector<int32_t>& newIndex, int32_t newCount) {
    // Group ranges: the new range covers the new indices of the group's survivors; a remap keeps
    // every group's survivors contiguous.
    for (auto& g : groups) {
        int32_t first = newCount, last = 0;
        for (int32_t i = g->first; i < g->last; ++i) {
            const int32_t n = newIndex[size_t(i)];
            if (n < 0) continue;
            first = std::min(first, n);
            last = std::max(last, n + 1);
        }
        if (last <= first) {
            // Empty: placed where its first particle would have gone.
            int32_t at = 0;
            for (int32_t i = 0; i < g->first && i < count; ++i)
                if (newIndex[size_t(i)] >= 0) at = newIndex[size_t(i)] + 1;
            first = last = at;
        }
        g->first = first;
        g->last = last;
    }
    auto move = [&](auto& array) {
        auto copy = array;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t n = newIndex[size_t(i)];
            if (n >= 0) array[size_t(n)] = copy[size_t(i)];
        }
    };
    move(flags);
    move(position);
    move(velocity);
    move(colour);
    move(userData);
    move(groupOf);
    move(weight);
    move(depth);
    auto keep = [&](int32_t& index) {
        index = newIndex[size_t(index)];
        return index >= 0;
    };
    // Every index is mapped, also after one that was dropped.
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                               [&](ParticlePair& p) {
                                   const bool a = keep(p.a), b = keep(p.b);
                                   return !(a && b);
                               }),
                pairs.end());
    triads.erase(std::remove_if(triads.begin(), triads.end(),
                                [&](ParticleTriad& t) {
                                    const bool a = keep(t.a), b = keep(t.b), c = keep(t.c);
                                    return !(a && b && c);
                                }),
                 triads.end());
    count = newCount;
    // Contacts name old indices: they are found again before they are used.
    contacts.clear();
    bodyContacts.clear();
}

void PhysicsParticleSystem::Step(float h) {
    if (!(h > 0)) return;
    ++stepStamp;
    if (count == 0) {
        RecordBodyTransforms();
        return;
    }
    allFlags = 0;
    for (int32_t i = 0; i < count; ++i) allFlags |= flags[size_t(i)];
    if (allFlags & PARTICLE_ZOMBIE) {
        RemoveZombies();
        allFlags &= ~PARTICLE_ZOMBIE;
        if (count == 0) {
            RecordBodyTransforms();
            return;
        }
    }
    allGroupFlags = 0;
    for (const auto& g : groups) allGroupFlags |= g->groupFlags;

    // Gravity, then no particle moves further than a diameter in one step.
    const b2Vec2 gravity = h * gravityScale * world->GetGravity();
    const float maxSpeed = CriticalVelocity(h);
    const float maxSpeedSquared = maxSpeed * maxSpeed;
    for (int32_t i = 0; i < count; ++i) {
        b2Vec2& v = velocity[size_t(i)];
        v += gravity;
        const float s = v.LengthSquared();
        if (s > maxSpeedSquared) v *= maxSpeed / std::sqrt(s);
    }
    CollideWithFixtures(h);
    if (allGroupFlags & PARTICLE_GROUP_RIGID) SolveRigid(h);
    if (allFlags & PARTICLE_WALL) SolveWall();
    for (int32_t i = 0; i < count; ++i) position[size_t(i)] += h * velocity[size_t(i)];

    FindBodyContacts();
    FindContacts();
    ComputeWeights();
    if (allFlags & PARTICLE_VISCOUS) SolveViscous(h);
    if (allFlags & PARTICLE_POWDER) SolvePowder(h);
    if (allFlags & PARTICLE_TENSILE) SolveTensile(h);
    if (allFlags & PARTICLE_ELASTIC) SolveElastic(h);
    if (allFlags & PARTICLE_SPRING) SolveSpring(h);
    if (allGroupFlags & PARTICLE_GROUP_SOLID) SolveSolid(h);
    if (allFlags & PARTICLE_COLOUR_MIXING) SolveColourMixing();
    SolvePressure(h);
    SolveDamping(h);
    RecordBodyTransforms();
    // Group read-outs between steps see the particles where this step left them.
    ++stepStamp;
}
