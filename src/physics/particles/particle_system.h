// particle_system.h - the particle fluid beside the rigid-body world: particles of one radius kept
// apart by pressure, moved by gravity, held by the world's fixtures and pushing its bodies, with
// behaviour flags (viscous, powder, tensile, spring, elastic, wall, zombie, colour mixing) and
// groups that move as rigid or solid bodies. Metres and seconds throughout; the script-facing
// layer (physics_particles.h) converts pixels.
//
// A step is linear in the particle count: particles are sorted by a grid key each step and a
// sweep over the sorted keys finds every pair closer than a diameter once.
#pragma once

#include <box2d/b2_collision.h>
#include <box2d/b2_math.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class b2Body;
class b2Fixture;
class b2Shape;
class b2World;

// Particle behaviour bits (passed through from scripts; unknown bits are kept).
enum ParticleFlag : uint32_t {
    PARTICLE_WATER = 0,
    PARTICLE_ZOMBIE = 1u << 1,
    PARTICLE_WALL = 1u << 2,
    PARTICLE_SPRING = 1u << 3,
    PARTICLE_ELASTIC = 1u << 4,
    PARTICLE_VISCOUS = 1u << 5,
    PARTICLE_POWDER = 1u << 6,
    PARTICLE_TENSILE = 1u << 7,
    PARTICLE_COLOUR_MIXING = 1u << 8,
    PARTICLE_DESTRUCTION_LISTENER = 1u << 9,
};

enum ParticleGroupFlag : uint32_t {
    PARTICLE_GROUP_SOLID = 1u << 0,
    PARTICLE_GROUP_RIGID = 1u << 1,
};

// A group: the contiguous index range [first, last) of its particles.
class PhysicsParticleGroup {
public:
    int32_t id = -1;
    int32_t first = 0, last = 0;
    uint32_t groupFlags = 0;
    float strength = 1;
    int32_t userData = 0;
    b2Transform transform;  // moves only for rigid groups
    int32_t Count() const { return last - first; }

    // Statistics, refreshed at most once per step.
    float mass = 0, inertia = 0, angularVelocity = 0;
    b2Vec2 centre{0, 0}, linearVelocity{0, 0};
    uint32_t statsStamp = ~0u;
};

struct ParticleGroupDesc {
    uint32_t flags = 0, groupFlags = 0;
    b2Vec2 position{0, 0};
    float angle = 0;  // radians, counter-clockwise
    b2Vec2 linearVelocity{0, 0};
    float angularVelocity = 0;  // radians per second
    uint32_t colour = 0;        // bytes r, g, b, a
    float strength = 1;
    int32_t userData = 0;
    const b2Shape* shape = nullptr;
};

struct ParticleContact {
    int32_t a, b;
    float w;     // 1 at the same point, 0 a diameter apart
    b2Vec2 n;    // unit, from a to b
    uint32_t flags;  // both particles' flags together
};

struct ParticleBodyContact {
    int32_t index;
    b2Body* body;
    float w;      // 1 - distance / diameter (above 1 inside the fixture)
    b2Vec2 n;     // unit, from the particle towards the body
    float mass;   // effective mass of the pair
};

struct ParticlePair {
    int32_t a, b;
    uint32_t flags;
    float strength, restLength;
};

struct ParticleTriad {
    int32_t a, b, c;
    uint32_t flags;
    float strength;
    b2Vec2 oa, ob, oc;  // rest offsets from the centroid
};

class PhysicsParticleSystem {
public:
    explicit PhysicsParticleSystem(b2World* world);
    ~PhysicsParticleSystem();
    PhysicsParticleSystem(const PhysicsParticleSystem&) = delete;
    PhysicsParticleSystem& operator=(const PhysicsParticleSystem&) = delete;

    // ----- particles -----
    // Answers the index, or -1 when the buffers may not grow (maximum count).
    int32_t CreateParticle(uint32_t flags, b2Vec2 position, b2Vec2 velocity, uint32_t colour, int32_t userData);
    // Marks for removal at the next step (count and indices hold until then).
    void DestroyParticle(int32_t index);
    // Marks every particle inside the shape (edges count) placed by `xf`; answers how many.
    int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf);
    int32_t Count() const { return count; }

    uint32_t* Flags() { return flags.data(); }
    const b2Vec2* Positions() const { return position.data(); }
    b2Vec2* Positions() { return position.data(); }
    b2Vec2* Velocities() { return velocity.data(); }
    const b2Vec2* Velocities() const { return velocity.data(); }
    const uint32_t* Flags() const { return flags.data(); }
    uint32_t* Colours() { return colour.data(); }
    const uint32_t* Colours() const { return colour.data(); }
    int32_t* UserData() { return userData.data(); }
    const int32_t* UserData() const { return userData.data(); }

    // ----- groups -----
    PhysicsParticleGroup* CreateGroup(const ParticleGroupDesc& desc);
    // B's particles join A (B is destroyed).
    void JoinGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b);
    void DestroyParticlesInGroup(PhysicsParticleGroup* group);
    void SetGroupFlags(PhysicsParticleGroup* group, uint32_t groupFlags);
    // Null when the group has gone (emptied and removed at a step).
    PhysicsParticleGroup* FindGroup(int32_t id) const;
    // Refreshes the group's mass, centre, velocity, inertia and angular velocity.
    void UpdateStatistics(PhysicsParticleGroup* group);
    const std::vector<ParticlePair>& Pairs() const { return pairs; }
    const std::vector<ParticleTriad>& Triads() const { return triads; }

    // ----- settings -----
    float Radius() const { return radius; }
    void SetRadius(float r);
    float Density() const { return density; }
    void SetDensity(float d);
    float Damping() const { return damping; }
    void SetDamping(float d) { damping = d; }
    float GravityScale() const { return gravityScale; }
    void SetGravityScale(float g) { gravityScale = g; }
    int32_t MaxCount() const { return maxCount; }
    void SetMaxCount(int32_t n) { maxCount = n; }
    float ParticleMass() const;

    // ----- the step -----
    void Step(float h);
    // Told after each rigid-body step: a body found elsewhere at the next step was moved by hand
    // (a teleport), and carries no particles along.
    void AfterBodiesMoved();
    // Only the neighbour search of a step (grid keys, sort, pair sweep): the floor the step's
    // cost is measured against.
    void FindContacts();
    const std::vector<ParticleContact>& Contacts() const { return contacts; }
    const std::vector<ParticleBodyContact>& BodyContacts() const { return bodyContacts; }

private:
    struct Proxy {
        uint64_t key;
        int32_t index;
        bool operator<(const Proxy& o) const { return key < o.key; }
    };

    // particle_system.cpp
    void Reserve(int32_t capacity);
    void RemoveZombies();
    // Reorders every per-particle array, pair, triad and group by newIndex[old] (-1: dropped).
    void Remap(const std::vector<int32_t>& newIndex, int32_t newCount);
    // particle_grid.cpp
    uint64_t KeyOf(float x, float y) const;
    void SortProxies();
    void AddContact(int32_t a, int32_t b);
    // particle_bodies.cpp
    void FindBodyContacts();
    void CollideWithFixtures(float h);
    // Calls fn.Crossed(index, fixture, child, aim, normal) for each particle whose move this step
    // at fn.Velocity(index) crosses a fixture: aim is where it should stop.
    template <typename Fn>
    void ForEachCrossing(float h, Fn&& fn);
    void CollideRigidGroup(PhysicsParticleGroup* group, float h);
    template <typename Fn>
    void ForEachFixtureNearParticles(Fn&& fn);
    template <typename Fn>
    void ForEachParticleInBox(const b2AABB& box, Fn&& fn) const;
    void RecordBodyTransforms();
    // particle_forces.cpp
    void ComputeWeights();
    void SolvePressure(float h);
    void SolveDamping(float h);
    void SolveViscous(float h);
    void SolvePowder(float h);
    void SolveTensile(float h);
    void SolveElastic(float h);
    void SolveSpring(float h);
    void SolveSolid(float h);
    void SolveColourMixing();
    void SolveRigid(float h);
    void SolveWall();
    void ApplyBodyImpulse(b2Body* body, b2Vec2 impulse, b2Vec2 point);
    // particle_groups.cpp
    void MakePairsAndTriads(PhysicsParticleGroup* group, const std::vector<int32_t>* latticeI,
                            const std::vector<int32_t>* latticeJ);
    void ComputeDepth(PhysicsParticleGroup* group);
    void JoinTriads(int32_t firstA, int32_t firstB, int32_t end, float strength);
    void DestroyGroup(PhysicsParticleGroup* group);

    float CriticalVelocity(float h) const { return Diameter() / h; }
    float Diameter() const { return 2 * radius; }

    b2World* world;
    float radius = 1, density = 1, damping = 1, gravityScale = 1;
    int32_t maxCount = 0;
    // Fixed strengths of the behaviours.
    float pressureStrength = 0.05f, viscousStrength = 0.25f, elasticStrength = 0.25f, springStrength = 0.25f;
    float powderStrength = 0.5f, ejectionStrength = 0.5f, surfaceTensionA = 0.1f, surfaceTensionB = 0.2f;
    float colourMixingStrength = 0.5f;

    int32_t count = 0, capacity = 0;
    std::vector<uint32_t> flags;
    std::vector<b2Vec2> position, velocity;
    std::vector<uint32_t> colour;
    std::vector<int32_t> userData;
    std::vector<PhysicsParticleGroup*> groupOf;
    std::vector<float> weight, depth, tensileWeight;
    std::vector<b2Vec2> tensileSum;

    std::vector<Proxy> proxies;
    std::vector<ParticleContact> contacts;
    std::vector<ParticleBodyContact> bodyContacts;
    std::vector<ParticlePair> pairs;
    std::vector<ParticleTriad> triads;
    std::vector<std::unique_ptr<PhysicsParticleGroup>> groups;
    int32_t nextGroupId = 0;
    uint32_t stepStamp = 0;
    uint32_t allFlags = 0, allGroupFlags = 0;
    // Each body's transform before and after the last rigid step: particles are carried along by
    // that motion when the body is still where the step left it.
    struct BodyMotion {
        b2Transform before, after;
        bool stepped = false;
    };
    std::unordered_map<const b2Body*, BodyMotion> bodyMotion;
    float cellScale = 0.5f;  // 1 / diameter
};
