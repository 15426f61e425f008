// particle_forces.cpp - the velocity changes of one step: pressure and damping for every particle,
// the behaviours of the flags (viscous, powder, tensile, elastic, spring, solid ejection, colour
// mixing), rigid groups and wall particles. Pair terms are equal and opposite, so particles alone
// keep their momentum; a body contact gives the body the opposite impulse.
#include <box2d/b2_body.h>

#include <algorithm>
#include <cmath>

#include "physics/particles/particle_system.h"

namespace {
constexpr float kMaxPressureWeight = 5.0f;  // more neighbours than this add no pressure
// For a body contact the weight is 1 - d / diameter, so 0.25 is reached at three quarters of a
// diameter.
constexpr float kPowderMinWeight = 0.25f;   // closer than a lattice stride
}  // namespace

// A particle's weight sums the closeness of its body and particle contacts. Both contact lists
// must match the current positions, and this has to run before SolvePressure, which overwrites the
// buffer.
void PhysicsParticleSystem::ComputeWeights() {
    std::fill(weight.begin(), weight.begin() + count, 0.0f);
    for (const ParticleBodyContact& c : bodyContacts) weight[size_t(c.index)] += c.w;
    for (const ParticleContact& c : contacts) {
        weight[size_t(c.a)] += c.w;
        weight[size_t(c.b)] += c.w;
    }
}

// Turns weights into pressures, then pushes the two sides of a contact apart in proportion to
// pressure and closeness. Afterwards the weight buffer holds pressures, so code that wants weights
// must call ComputeWeights again.
void PhysicsParticleSystem::SolvePressure(float h) {
    const float vc = CriticalVelocity(h);
    const float criticalPressure = density * vc * vc;
    const float pressurePerWeight = pressureStrength * criticalPressure;
    // The per-particle pressure goes into the weight buffer (it is not needed any more).
    std::vector<float>& pressure = weight;
    for (int32_t i = 0; i < count; ++i) {
        const float w = pressure[size_t(i)];
        // Weights up to 1 give no pressure, so sparse particles are not pushed and none are
        // pulled. In units of pressurePerWeight, a weight of 0.8 gives 0, 3 gives 2, and 7 is
        // capped at 5 and gives 4. Powder gets 0 here and relies on SolvePowder for its pair
        // repulsion.
        pressure[size_t(i)] = (flags[size_t(i)] & PARTICLE_POWDER) ? 0.0f
                                                                    : pressurePerWeight * std::max(0.0f, std::min(w, kMaxPressureWeight) - 1);
    }
    const float velocityPerPressure = h / (density * Diameter());
    const float particleInvMass = 1.0f / ParticleMass();
    for (const ParticleBodyContact& c : bodyContacts) {
        const b2Vec2 p = position[size_t(c.index)];
        // The contact's own closeness is added to the particle's pressure, so a lone particle, or
        // a powder one, is still pushed off a body.
        const float total = pressure[size_t(c.index)] + pressurePerWeight * c.w;
        // This f is an impulse, scaled by the contact's effective mass, hence the division by the
        // particle mass below. In the pair loop particles have equal mass and f is directly a
        // velocity change.
        const b2Vec2 f = velocityPerPressure * c.w * c.mass * total * c.n;
        velocity[size_t(c.index)] -= particleInvMass * f;
        ApplyBodyImpulse(c.body, f, p);
    }
    for (const ParticleContact& c : contacts) {
        const b2Vec2 f = velocityPerPressure * c.w * (pressure[size_t(c.a)] + pressure[size_t(c.b)]) * c.n;
        velocity[size_t(c.a)] -= f;
        velocity[size_t(c.b)] += f;
    }
}

// Removes part of the closing speed along the normal. Velocities change in place, so a later
// contact sees the result of earlier ones. The step length plays no part.
void PhysicsParticleSystem::SolveDamping(float) {
    const float particleInvMass = 1.0f / ParticleMass();
    for (const ParticleBodyContact& c : bodyContacts) {
        const b2Vec2 p = position[size_t(c.index)];
        b2Vec2& v = velocity[size_t(c.index)];
        const float vn = b2Dot(c.body->GetLinearVelocityFromWorldPoint(p) - v, c.n);
        // A negative vn means the two sides approach. Separating contacts are left alone,
        // otherwise damping would hold them together.
        if (vn >= 0) continue;
        const b2Vec2 f = damping * c.w * c.mass * vn * c.n;
        v += particleInvMass * f;
        ApplyBodyImpulse(c.body, -f, p);
    }
    for (const ParticleContact& c : contacts) {
        const float vn = b2Dot(velocity[size_t(c.b)] - velocity[size_t(c.a)], c.n);
        if (vn >= 0) continue;
        // With damping 0.5, w 0.5 and vn -2, f is -0.5 n: a and b each change by 0.5 and the
        // closing speed falls from 2 to 1.
        const b2Vec2 f = damping * c.w * vn * c.n;
        velocity[size_t(c.a)] += f;
        velocity[size_t(c.b)] -= f;
    }
}

// Works on the whole velocity difference, not just its normal part as SolveDamping does, so
// sliding is slowed too.
void PhysicsParticleSystem::SolveViscous(float) {
    const float particleInvMass = 1.0f / ParticleMass();
    for (const ParticleBodyContact& c : bodyContacts) {
        if (!(flags[size_t(c.index)] & PARTICLE_VISCOUS)) continue;
        const b2Vec2 p = position[size_t(c.index)];
        b2Vec2& v = velocity[size_t(c.index)];
        const b2Vec2 f = viscousStrength * c.mass * c.w * (c.body->GetLinearVelocityFromWorldPoint(p) - v);
        v += particleInvMass * f;
        ApplyBodyImpulse(c.body, -f, p);
    }
    for (const ParticleContact& c : contacts) {
        if (!(c.flags & PARTICLE_VISCOUS)) continue;
        const b2Vec2 f = viscousStrength * c.w * (velocity[size_t(c.b)] - velocity[size_t(c.a)]);
        velocity[size_t(c.a)] += f;
        velocity[size_t(c.b)] -= f;
    }
}

void PhysicsParticleSystem::SolvePowder(float h) {
    const float strength = powderStrength * CriticalVelocity(h);
    const float particleInvMass = 1.0f / ParticleMass();
    for (const ParticleBodyContact& c : bodyContacts) {
        if (!(flags[size_t(c.index)] & PARTICLE_POWDER) || c.w <= kPowderMinWeight) continue;
        // Subtracting the threshold makes the push start from zero: a weight of 0.4 counts as
        // 0.15, and there is no jump at 0.25.
        const b2Vec2 f = strength * c.mass * (c.w - kPowderMinWeight) * c.n;
        velocity[size_t(c.index)] -= particleInvMass * f;
        ApplyBodyImpulse(c.body, f, position[size_t(c.index)]);
    }
    for (const ParticleContact& c : contacts) {
        if (!(c.flags & PARTICLE_POWDER) || c.w <= kPowderMinWeight) continue;
        const b2Vec2 f = strength * (c.w - kPowderMinWeight) * c.n;
        velocity[size_t(c.a)] -= f;
        velocity[size_t(c.b)] += f;
    }
}

// Needs two passes: the force on a pair depends on both particles' complete sums, so these must be
// finished before a velocity changes. Body contacts take no part.
void PhysicsParticleSystem::SolveTensile(float h) {
    tensileWeight.assign(size_t(count), 0.0f);
    tensileSum.assign(size_t(count), b2Vec2(0, 0));
    for (const ParticleContact& c : contacts) {
        if (!(c.flags & PARTICLE_TENSILE)) continue;
        // The factor (1 - w) w vanishes at w = 0 and w = 1 and peaks at 0.5.
        const b2Vec2 s = (1 - c.w) * c.w * c.n;
        tensileWeight[size_t(c.a)] += c.w;
        tensileWeight[size_t(c.b)] += c.w;
        tensileSum[size_t(c.a)] -= s;
        tensileSum[size_t(c.b)] += s;
    }
    const float vc = CriticalVelocity(h);
    for (const ParticleContact& c : contacts) {
        if (!(c.flags & PARTICLE_TENSILE)) continue;
        const float weights = tensileWeight[size_t(c.a)] + tensileWeight[size_t(c.b)];
        const b2Vec2 s = tensileSum[size_t(c.b)] - tensileSum[size_t(c.a)];
        // A negative magnitude draws the pair together. For a lone pair with w = 0.5 the weights
        // sum to 1 and s is 0.5 n, giving (-surfaceTensionA + 0.5 surfaceTensionB) * vc * 0.5.
        const float magnitude = (surfaceTensionA * (weights - 2) + surfaceTensionB * b2Dot(s, c.n)) * vc * c.w;
        const b2Vec2 f = magnitude * c.n;
        velocity[size_t(c.a)] -= f;
        velocity[size_t(c.b)] += f;
    }
}

// Pulls each corner of a triad towards its rest offset, turned to match the current shape, so a
// pure rotation meets no resistance.
void PhysicsParticleSystem::SolveElastic(float h) {
    for (const ParticleTriad& t : triads) {
        if (!(t.flags & PARTICLE_ELASTIC)) continue;
        const b2Vec2 pa = position[size_t(t.a)], pb = position[size_t(t.b)], pc = position[size_t(t.c)];
        const b2Vec2 centre = (1.0f / 3) * (pa + pb + pc);
        const b2Vec2 qa = pa - centre, qb = pb - centre, qc = pc - centre;
        // The rotation that best carries the rest shape onto the current one.
        float s = b2Cross(t.oa, qa) + b2Cross(t.ob, qb) + b2Cross(t.oc, qc);
        // s and c are the unnormalised sine and cosine of that rotation. For a quarter turn, rest
        // offset (1, 0) now at (0, 1) adds 1 to s and 0 to c.
        float c = b2Dot(t.oa, qa) + b2Dot(t.ob, qb) + b2Dot(t.oc, qc);
        const float length = std::sqrt(s * s + c * c);
        // No rotation can be derived here, for example when the three corners coincide, and
        // dividing would give NaN.
        if (length <= 0) continue;
        s /= length;
        c /= length;
        const b2Rot r(0);
        b2Rot rotation = r;
        rotation.s = s;
        rotation.c = c;
        // Dividing by h turns a distance into the speed that covers it in one step; a strength
        // product of 0.25 asks for a quarter of the gap.
        const float k = elasticStrength * t.strength / h;
        velocity[size_t(t.a)] += k * (b2Mul(rotation, t.oa) - qa);
        velocity[size_t(t.b)] += k * (b2Mul(rotation, t.ob) - qb);
        velocity[size_t(t.c)] += k * (b2Mul(rotation, t.oc) - qc);
    }
}

void PhysicsParticleSystem::SolveSpring(float h) {
    for (const ParticlePair& p : pairs) {
        if (!(p.flags & PARTICLE_SPRING)) continue;
        const b2Vec2 d = position[size_t(p.b)] - position[size_t(p.a)];
        const float length = d.Length();
        if (length <= 0) continue;
        // At length 3 and rest length 2 the factor is -1/3 of d, one unit from b towards a, so
        // both ends move inwards.
        const b2Vec2 f = (springStrength * p.strength / h) * (p.restLength - length) / length * d;
        velocity[size_t(p.a)] -= f;
        velocity[size_t(p.b)] += f;
    }
}

void PhysicsParticleSystem::SolveSolid(float h) {
    const float k = ejectionStrength / h;
    for (const ParticleContact& c : contacts) {
        // Two particles without a group compare equal as well, so they are skipped like members of
        // one group.
        if (groupOf[size_t(c.a)] == groupOf[size_t(c.b)]) continue;
        const float d = depth[size_t(c.a)] + depth[size_t(c.b)];
        if (d <= 0) continue;
        const b2Vec2 f = k * d * c.w * c.n;
        velocity[size_t(c.a)] -= f;
        velocity[size_t(c.b)] += f;
    }
}

// Both particles must carry the flag. Each byte of the packed colour moves separately, and what
// one side gains the other loses.
void PhysicsParticleSystem::SolveColourMixing() {
    const int32_t k = int32_t(256 * colourMixingStrength);
    for (const ParticleContact& c : contacts) {
        if (!(flags[size_t(c.a)] & flags[size_t(c.b)] & PARTICLE_COLOUR_MIXING)) continue;
        uint32_t& ca = colour[size_t(c.a)];
        uint32_t& cb = colour[size_t(c.b)];
        uint32_t outA = 0, outB = 0;
        for (int32_t shift = 0; shift < 32; shift += 8) {
            const int32_t a = int32_t((ca >> shift) & 0xFF), b = int32_t((cb >> shift) & 0xFF);
            // Fixed point in 256ths: with k = 128, values 100 and 200 give delta 50 and both
            // become 150. While k lies in 0 to 256 the results stay between a and b, so the byte
            // casts cannot wrap.
            const int32_t delta = (k * (b - a)) >> 8;
            outA |= uint32_t(uint8_t(a + delta)) << shift;
            outB |= uint32_t(uint8_t(b - delta)) << shift;
        }
        ca = outA;
        cb = outB;
    }
}

// Replaces the members' own velocities with those of one rigid motion. Statistics come first
// because CollideRigidGroup needs the mass, centre and inertia, and it corrects the group
// velocities from which the motion is then built.
void PhysicsParticleSystem::SolveRigid(float h) {
    for (const auto& owned : groups) {
        PhysicsParticleGroup* g = owned.get();
        if (!(g->groupFlags & PARTICLE_GROUP_RIGID) || g->Count() == 0) continue;
        UpdateStatistics(g);
        CollideRigidGroup(g, h);
        // The group's motion this step: a turn by w h about its centre and a move by V h.
        const b2Rot rotation(h * g->angularVelocity);
        const b2Transform motion(g->centre + h * g->linearVelocity - b2Mul(rotation, g->centre), rotation);
        g->transform = b2Mul(motion, g->transform);
        const float inv = 1.0f / h;
        // The velocity is (R p + t - p) / h, the straight path to the turned position, not the
        // tangent w x r, which would swell the group. For a quarter turn about the origin, (1, 0)
        // gets (-1, 1) / h and lands on (0, 1).
        const float qs = rotation.s * inv, qc = (rotation.c - 1) * inv;
        const b2Vec2 t = inv * motion.p;
        for (int32_t i = g->first; i < g->last; ++i) {
            const b2Vec2 p = position[size_t(i)];
            velocity[size_t(i)] = b2Vec2(qc * p.x - qs * p.y + t.x, qs * p.x + qc * p.y + t.y);
        }
    }
}

// Discards whatever earlier passes gave wall particles; a pass run later could set them moving
// again.
void PhysicsParticleSystem::SolveWall() {
    for (int32_t i = 0; i < count; ++i)
        if (flags[size_t(i)] & PARTICLE_WALL) velocity[size_t(i)] = b2Vec2(0, 0);
}

void PhysicsParticleSystem::UpdateStatistics(PhysicsParticleGroup* g) {
    // Within one stamp a repeated call keeps the stored values, including velocities
    // CollideRigidGroup has adjusted, and does not see later particle changes.
    if (g->statsStamp == stepStamp) return;
    g->statsStamp = stepStamp;
    const float m = ParticleMass();
    const int32_t n = g->Count();
    g->mass = m * float(n);
    g->centre = b2Vec2(0, 0);
    g->linearVelocity = b2Vec2(0, 0);
    g->inertia = 0;
    g->angularVelocity = 0;
    if (n == 0) return;
    for (int32_t i = g->first; i < g->last; ++i) {
        g->centre += position[size_t(i)];
        g->linearVelocity += velocity[size_t(i)];
    }
    g->centre *= 1.0f / float(n);
    g->linearVelocity *= 1.0f / float(n);
    float angular = 0;
    // A second loop is needed because offsets and relative velocities require the finished
    // averages.
    for (int32_t i = g->first; i < g->last; ++i) {
        const b2Vec2 r = position[size_t(i)] - g->centre;
        g->inertia += m * r.LengthSquared();
        angular += m * b2Cross(r, velocity[size_t(i)] - g->linearVelocity);
    }
    // Angular momentum over inertia: particles at (1, 0) and (-1, 0) moving at (0, 2) and (0, -2)
    // give 4m / 2m = 2. A single particle has no inertia and gets no spin.
    g->angularVelocity = g->inertia > 0 ? angular / g->inertia : 0;
}
