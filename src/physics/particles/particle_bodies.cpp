// particle_bodies.cpp - particles against the rigid world: fixtures stop particles that would cross
// them, particles closer than a diameter to a fixture become body contacts (pressure, damping and
// viscosity act on both sides), and each body's last motion carries the particles it touches.
#include <box2d/b2_body.h>
#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <set>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "physics/particles/particle_system.h"

namespace {

// The fixtures a box query meets, each once: the library reports a fixture once per child it
// overlaps (every link of a chain), and the fluid walks all of a fixture's children itself.
class FixtureCollector final : public b2QueryCallback {
public:
    std::vector<b2Fixture*> fixtures;
    bool ReportFixture(b2Fixture* fixture) override {
        if (fixture->IsSensor()) return true;
        if (fixture->GetShape()->GetChildCount() == 1 || reported.insert(fixture).second) fixtures.push_back(fixture);
        return true;
    }

private:
    std::unordered_set<const b2Fixture*> reported;
};

void SegmentDistance(b2Vec2 p, b2Vec2 v1, b2Vec2 v2, float* distance, b2Vec2* normal) {
    const b2Vec2 e = v2 - v1;
    const float length2 = e.LengthSquared();
    float t = length2 > 0 ? b2Dot(p - v1, e) / length2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const b2Vec2 d = p - (v1 + t * e);
    const float length = d.Length();
    *distance = length;
    if (length > 0) *normal = (1.0f / length) * d;
    else *normal = length2 > 0 ? b2Vec2(-e.y, e.x) : b2Vec2(0, 1);
}

// Signed distance from a fixture child's surface to p (negative inside) and the outward normal
// at the nearest surface point.
void ShapeDistance(const b2Shape* shape, const b2Transform& xf, b2Vec2 p, int32_t child, float* distance,
                   b2Vec2* normal) {
    switch (shape->GetType()) {
    case b2Shape::e_circle: {
        const auto* circle = static_cast<const b2CircleShape*>(shape);
        const b2Vec2 d = p - b2Mul(xf, circle->m_p);
        const float length = d.Length();
        *distance = length - circle->m_radius;
        *normal = length > 0 ? (1.0f / length) * d : b2Vec2(0, 1);
        return;
    }
    case b2Shape::e_polygon: {
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        const b2Vec2 local = b2MulT(xf, p);
        float best = -FLT_MAX;
        b2Vec2 bestNormal(0, 1);
        for (int32_t i = 0; i < polygon->m_count; ++i) {
            const float s = b2Dot(polygon->m_normals[i], local - polygon->m_vertices[i]);
            if (s > best) {
                best = s;
                bestNormal = polygon->m_normals[i];
            }
        }
        if (best > 0) {
            // Outside: the true distance to the nearest edge (corners round off).
            float nearest = FLT_MAX;
            for (int32_t i = 0; i < polygon->m_count; ++i) {
                float d;
                b2Vec2 n;
                SegmentDistance(local, polygon->m_vertices[i], polygon->m_vertices[(i + 1) % polygon->m_count], &d, &n);
                if (d < nearest) {
                    nearest = d;
                    bestNormal = n;
                }
            }
            best = nearest;
        }
        *distance = best;
        *normal = b2Mul(xf.q, bestNormal);
        return;
    }
    case b2Shape::e_edge: {
        const auto* edge = static_cast<const b2EdgeShape*>(shape);
        SegmentDistance(p, b2Mul(xf, edge->m_vertex1), b2Mul(xf, edge->m_vertex2), distance, normal);
        return;
    }
    case b2Shape::e_chain: {
        b2EdgeShape edge;
        static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
        SegmentDistance(p, b2Mul(xf, edge.m_vertex1), b2Mul(xf, edge.m_vertex2), distance, normal);
        return;
    }
    default:
        *distance = FLT_MAX;
        *normal = b2Vec2(0, 1);
    }
}

// A chain's links met so far, each by its ends in a fixed order: a chain traced out and back (so
// that bodies meet it from both sides) has every link twice, and the fluid, which meets a link
// from both sides anyway, takes each once.
class ChainLinksSeen {
public:
    // False for a link met before, in either direction.
    bool FirstTime(const b2ChainShape* chain, int32_t child) {
        const b2Vec2 a = chain->m_vertices[child], b = chain->m_vertices[child + 1];
        const bool aFirst = a.x < b.x || (a.x == b.x && a.y < b.y);
        const b2Vec2 lo = aFirst ? a : b, hi = aFirst ? b : a;
        return seen.insert({lo.x, lo.y, hi.x, hi.y}).second;
    }

private:
    std::set<std::array<float, 4>> seen;
};

bool SameTransform(const b2Transform& a, const b2Transform& b) {
    return a.p.x == b.p.x && a.p.y == b.p.y && a.q.s == b.q.s && a.q.c == b.q.c;
}

}  // namespace

template <typename Fn>
void PhysicsParticleSystem::ForEachFixtureNearParticles(Fn&& fn) {
    if (count == 0) return;
    b2AABB all;
    all.lowerBound = b2Vec2(FLT_MAX, FLT_MAX);
    all.upperBound = b2Vec2(-FLT_MAX, -FLT_MAX);
    for (int32_t i = 0; i < count; ++i) {
        all.lowerBound = b2Min(all.lowerBound, position[size_t(i)]);
        all.upperBound = b2Max(all.upperBound, position[size_t(i)]);
    }
    const float diameter = Diameter();
    all.lowerBound -= b2Vec2(diameter, diameter);
    all.upperBound += b2Vec2(diameter, diameter);
    if (!all.IsValid()) return;
    FixtureCollector collector;
    world->QueryAABB(&collector, all);
    for (b2Fixture* fixture : collector.fixtures) {
        const int32_t children = fixture->GetShape()->GetChildCount();
        const auto* chain = fixture->GetType() == b2Shape::e_chain ? static_cast<const b2ChainShape*>(fixture->GetShape()) : nullptr;
        ChainLinksSeen links;
        for (int32_t child = 0; child < children; ++child) {
            if (chain && !links.FirstTime(chain, child)) continue;
            b2AABB box = fixture->GetAABB(child);
            box.lowerBound -= b2Vec2(diameter, diameter);
            box.upperBound += b2Vec2(diameter, diameter);
            fn(fixture, child, box);
        }
    }
}

template <typename Fn>
void PhysicsParticleSystem::ForEachParticleInBox(const b2AABB& box, Fn&& fn) const {
    const uint64_t lower = KeyOf(box.lowerBound.x, box.lowerBound.y);
    const uint64_t upper = KeyOf(box.upperBound.x, box.upperBound.y);
    const uint64_t columnLow = lower & 0xFFFFFFFFull, columnHigh = upper & 0xFFFFFFFFull;
    if (proxies.empty()) return;
    // Only the rows that hold particles: a fixture may span far more rows than the fluid.
    const uint64_t firstRow = std::max(lower >> 32, proxies.front().key >> 32);
    const uint64_t lastRow = std::min(upper >> 32, proxies.back().key >> 32);
    for (uint64_t row = firstRow; row <= lastRow; ++row) {
        const Proxy from{row << 32 | columnLow, 0};
        auto it = std::lower_bound(proxies.begin(), proxies.end(), from);
        const uint64_t last = row << 32 | columnHigh;
        for (; it != proxies.end() && it->key <= last; ++it) {
            const b2Vec2 p = position[size_t(it->index)];
            if (p.x < box.lowerBound.x || p.x > box.upperBound.x || p.y < box.lowerBound.y || p.y > box.upperBound.y)
                continue;
            fn(it->index);
        }
        if (row == 0xFFFFFFFFull) break;
    }
}

void PhysicsParticleSystem::FindBodyContacts() {
    bodyContacts.clear();
    // Keys must be fresh after the particles moved: FindContacts sorts them again afterwards, and
    // the order barely changes, so this sort is cheap.
    SortProxies();
    const float diameter = Diameter();
    const float particleInvMass = 1.0f / ParticleMass();
    ForEachFixtureNearParticles([&](b2Fixture* fixture, int32_t child, const b2AABB& box) {
        b2Body* body = fixture->GetBody();
        const b2Transform& xf = body->GetTransform();
        const b2Vec2 bodyCentre = body->GetWorldCenter();
        float bodyInvMass = 0, bodyInvInertia = 0;
        if (body->GetType() == b2_dynamicBody) {
            const float mass = body->GetMass();
            const float inertia = body->GetInertia() - mass * body->GetLocalCenter().LengthSquared();
            bodyInvMass = mass > 0 ? 1.0f / mass : 0;
            bodyInvInertia = inertia > 0 ? 1.0f / inertia : 0;
        }
        ForEachParticleInBox(box, [&](int32_t i) {
            const b2Vec2 p = position[size_t(i)];
            float d;
            b2Vec2 outward;
            ShapeDistance(fixture->GetShape(), xf, p, child, &d, &outward);
            if (d >= diameter) return;
            const b2Vec2 n = -outward;
            const float invMass = (flags[size_t(i)] & PARTICLE_WALL) ? 0.0f : particleInvMass;
            const float rn = b2Cross(p - bodyCentre, n);
            const float invEffective = invMass + bodyInvMass + bodyInvInertia * rn * rn;
            bodyContacts.push_back({i, body, 1.0f - d / diameter, n, invEffective > 0 ? 1.0f / invEffective : 0.0f});
        });
    });
}

template <typename Fn>
void PhysicsParticleSystem::ForEachCrossing(float h, Fn&& fn) {
    ForEachFixtureNearParticles([&](b2Fixture* fixture, int32_t child, const b2AABB& grown) {
        b2Body* body = fixture->GetBody();
        // Particles move at most a diameter a step: the box grows once more for that.
        b2AABB box = grown;
        const float diameter = Diameter();
        box.lowerBound -= b2Vec2(diameter, diameter);
        box.upperBound += b2Vec2(diameter, diameter);
        const b2Transform now = body->GetTransform();
        const auto found = bodyMotion.find(body);
        const bool moved = found != bodyMotion.end() && found->second.stepped && SameTransform(found->second.after, now);
        const b2Transform& before = moved ? found->second.before : now;
        const b2Transform carry = b2Mul(now, b2Transform(b2MulT(before.q, -before.p), b2Rot(-before.q.GetAngle())));
        ForEachParticleInBox(box, [&](int32_t i) {
            const b2Vec2 p = position[size_t(i)];
            const b2Vec2 v = fn.Velocity(i);
            b2RayCastInput input;
            input.p1 = moved ? b2Mul(carry, p) : p;
            input.p2 = p + h * v;
            input.maxFraction = 1;
            b2RayCastOutput output;
            if (!fixture->RayCast(&output, input, child)) return;
            // Just in front of the surface where the particle met it.
            const b2Vec2 aim = (1 - output.fraction) * input.p1 + output.fraction * input.p2 + b2_linearSlop * output.normal;
            fn.Crossed(i, fixture, child, aim, output.normal);
        });
    });
}

void PhysicsParticleSystem::CollideWithFixtures(float h) {
    SortProxies();
    const float particleMass = ParticleMass();
    // A rigid group meets fixtures as one body (CollideRigidGroup): a member stopped on its own
    // would only slow the group, which then carries it through the surface.
    struct Stop {
        PhysicsParticleSystem& s;
        float h, particleMass;
        b2Vec2 Velocity(int32_t i) const { return s.velocity[size_t(i)]; }
        void Crossed(int32_t i, b2Fixture* fixture, int32_t, b2Vec2 aim, b2Vec2 normal) {
            const PhysicsParticleGroup* group = s.groupOf[size_t(i)];
            if (group && (group->groupFlags & PARTICLE_GROUP_RIGID)) return;
            b2Body* body = fixture->GetBody();
            b2Vec2& v = s.velocity[size_t(i)];
            const b2Vec2 p = s.position[size_t(i)];
            const b2Vec2 newVelocity = (1.0f / h) * (aim - p);
            if (body->GetType() == b2_dynamicBody && !(s.flags[size_t(i)] & PARTICLE_WALL)) {
                const b2Vec2 impulse = particleMass * b2Dot(v - newVelocity, normal) * normal;
                body->ApplyLinearImpulse(impulse, aim, true);
            }
            v = newVelocity;
        }
    } stop{*this, h, particleMass};
    ForEachCrossing(h, stop);
}

void PhysicsParticleSystem::CollideRigidGroup(PhysicsParticleGroup* g, float h) {
    // Each member that would cross a surface this step is a contact of the whole group: the
    // group's velocity and spin change by impulses (never pulling) until no member crosses, the
    // way the rigid solver stops a body, and the bodies hit take the opposite impulses.
    struct Contact {
        int32_t index;
        b2Body* body;
        b2Vec2 normal, point;
        float target;  // the normal speed that ends the step just in front of the surface
        float mass;    // the group's effective mass at the member along the normal
        float impulse = 0;
    };
    const float invMass = g->mass > 0 ? 1.0f / g->mass : 0;
    const float invInertia = g->inertia > 0 ? 1.0f / g->inertia : 0;
    const auto velocityAt = [g](b2Vec2 p) { return g->linearVelocity + b2Cross(g->angularVelocity, p - g->centre); };
    struct Gather {
        PhysicsParticleSystem& s;
        PhysicsParticleGroup* g;
        float h, invMass, invInertia;
        std::vector<Contact>& contacts;
        std::set<std::tuple<int32_t, const b2Fixture*, int32_t>>& met;
        b2Vec2 Velocity(int32_t i) const {
            return g->linearVelocity + b2Cross(g->angularVelocity, s.position[size_t(i)] - g->centre);
        }
        void Crossed(int32_t i, b2Fixture* fixture, int32_t child, b2Vec2 aim, b2Vec2 normal) {
            if (s.groupOf[size_t(i)] != g || !met.insert({i, fixture, child}).second) return;
            const b2Vec2 p = s.position[size_t(i)];
            const float rn = b2Cross(p - g->centre, normal);
            const float k = invMass + invInertia * rn * rn;
            contacts.push_back({i, fixture->GetBody(), normal, aim, b2Dot(aim - p, normal) / h, k > 0 ? 1.0f / k : 0.0f});
        }
    };
    std::vector<Contact> contacts;
    std::set<std::tuple<int32_t, const b2Fixture*, int32_t>> met;
    Gather gather{*this, g, h, invMass, invInertia, contacts, met};
    constexpr int kRounds = 3, kIterations = 10;
    for (int round = 0; round < kRounds; ++round) {
        const size_t known = contacts.size();
        ForEachCrossing(h, gather);
        if (contacts.size() == known) break;
        for (int iteration = 0; iteration < kIterations; ++iteration)
            for (Contact& c : contacts) {
                const b2Vec2 p = position[size_t(c.index)];
                const float push = c.mass * (c.target - b2Dot(velocityAt(p), c.normal));
                const float total = std::max(c.impulse + push, 0.0f);
                const b2Vec2 change = (total - c.impulse) * c.normal;
                c.impulse = total;
                g->linearVelocity += invMass * change;
                g->angularVelocity += invInertia * b2Cross(p - g->centre, change);
            }
    }
    for (const Contact& c : contacts)
        if (c.impulse > 0 && c.body->GetType() == b2_dynamicBody) c.body->ApplyLinearImpulse(-c.impulse * c.normal, c.point, true);
}

void PhysicsParticleSystem::RecordBodyTransforms() {
    bodyMotion.clear();
    if (count == 0) return;
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext())
        if (body->GetType() != b2_staticBody) bodyMotion[body].before = body->GetTransform();
}

void PhysicsParticleSystem::AfterBodiesMoved() {
    for (auto& [body, motion] : bodyMotion) {
        motion.after = body->GetTransform();
        motion.stepped = true;
    }
}

void PhysicsParticleSystem::ApplyBodyImpulse(b2Body* body, b2Vec2 impulse, b2Vec2 point) {
    if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(impulse, point, true);
}
