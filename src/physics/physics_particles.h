// physics_particles.h - the particle fluid of a physics world as scripts see it: single particles
// and groups (addressed by small slots), behaviour flags, deletion by index, group and region,
// read-out into byte buffers, the system's settings and sprite drawing. Positions, velocities and
// lengths are in pixels here and scaled to metres inside; angles in degrees unless named radians.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CPhysicsWorld;
class CSprite;
class IBuffer;
class PhysicsParticleSystem;
class PhysicsParticleGroup;
class b2Shape;

// Bits of the read-out's data flags (scripts know them as constants of their own).
enum ParticleDataFlag : uint32_t {
    PARTICLE_DATA_TYPEFLAGS = 1,
    PARTICLE_DATA_POSITION = 2,
    PARTICLE_DATA_VELOCITY = 4,
    PARTICLE_DATA_COLOUR = 8,
    PARTICLE_DATA_CATEGORY = 16,
};

class CPhysicsParticles {
public:
    explicit CPhysicsParticles(CPhysicsWorld* world);
    ~CPhysicsParticles();
    CPhysicsParticles(const CPhysicsParticles&) = delete;
    CPhysicsParticles& operator=(const CPhysicsParticles&) = delete;

    // ----- single particles -----
    // colour 0xBBGGRR, alpha 0..1; answers the new particle's index, -1 when the system is full.
    int32_t CreateParticle(uint32_t flags, float x, float y, float xVelocity, float yVelocity, int32_t colour, float alpha,
                           int32_t category);
    // Deletion is carried out at the next step: count and indices hold until then.
    void DestroyParticle(int32_t index);
    void DestroyParticlesInBox(float x, float y, float halfWidth, float halfHeight);
    void DestroyParticlesInCircle(float x, float y, float radius);
    // `points` holds `count` points as x, y pairs; at most 8 are used.
    void DestroyParticlesInPolygon(const float* points, int32_t count);
    void SetParticleFlags(int32_t index, uint32_t flags);
    // Category 0: every particle.
    void SetCategoryFlags(int32_t category, uint32_t flags);

    // ----- building a group -----
    // angle in degrees (clockwise on screen), angular velocity in degrees per second.
    void BeginGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float xVelocity, float yVelocity,
                    float angularVelocity, int32_t colour, float alpha, float strength, int32_t category);
    void SetGroupCircle(float radius);
    void SetGroupBox(float halfWidth, float halfHeight);
    void SetGroupPolygon();
    void AddGroupPoint(float x, float y);
    // Creates a group from the definition; answers its slot.
    int32_t EndGroup();

    // ----- groups by slot (a bad slot: nothing, answers 0) -----
    void JoinGroups(int32_t slotA, int32_t slotB);
    void DeleteGroup(int32_t slot);
    int32_t GetGroupParticleCount(int32_t slot) const;
    float GetGroupMass(int32_t slot) const;
    float GetGroupInertia(int32_t slot) const;
    float GetGroupCentreX(int32_t slot) const;
    float GetGroupCentreY(int32_t slot) const;
    float GetGroupVelocityX(int32_t slot) const;
    float GetGroupVelocityY(int32_t slot) const;
    float GetGroupAngularVelocity(int32_t slot) const;  // degrees per second
    float GetGroupX(int32_t slot) const;
    float GetGroupY(int32_t slot) const;
    float GetGroupAngle(int32_t slot) const;  // degrees
    uint32_t GetGroupFlags(int32_t slot) const;
    void SetGroupFlags(int32_t slot, uint32_t groupFlags);

    // ----- read-out: per particle, in this order and only the flagged items: flags u32, x, y f32,
    // x, y velocity f32, colour u32 0xAARRGGBB, category s32. The buffer's position is kept. -----
    void WriteParticleData(IBuffer* buffer, uint32_t dataFlags, int32_t first, int32_t end);
    void WriteAllParticleData(IBuffer* buffer, uint32_t dataFlags);
    void WriteGroupParticleData(int32_t slot, IBuffer* buffer, uint32_t dataFlags);
    void WriteOneParticleData(int32_t index, IBuffer* buffer, uint32_t dataFlags);

    // ----- drawing with a sprite frame (null sprite: nothing) -----
    void DrawParticleSprites(uint32_t typeMask, int32_t category, CSprite* sprite, int32_t frame);
    // angleRadians as the caller converted it; colour 0xBBGGRR, alpha 0..1.
    void DrawParticleSpritesExt(uint32_t typeMask, int32_t category, CSprite* sprite, int32_t frame, float xScale,
                                float yScale, float angleRadians, int32_t colour, float alpha);

    // ----- the system's settings -----
    int32_t GetParticleCount() const;
    int32_t GetMaxParticleCount() const;
    void SetMaxParticleCount(int32_t count);
    float GetRadius() const;  // pixels
    void SetRadius(float radius);  // pixels
    float GetDensity() const;
    void SetDensity(float density);
    float GetDamping() const;
    void SetDamping(float damping);
    float GetGravityScale() const;
    void SetGravityScale(float scale);

    // ----- the world's side -----
    // One sub-step of the fluid, run just before each rigid-body sub-step of `h` seconds.
    void Step(float h);
    // After each rigid sub-step (bodies moved by hand before the next one carry no particles).
    void AfterBodiesMoved();
    // The simulation itself (tests and the benchmark drive it directly).
    PhysicsParticleSystem& System() { return *system; }

private:
    // The group of a slot; null for a bad or free slot, or when the group has gone with its
    // last particle (slots hold group ids, never pointers that could dangle).
    PhysicsParticleGroup* GroupAt(int32_t slot) const;

    CPhysicsWorld* world;
    std::unique_ptr<PhysicsParticleSystem> system;
    // The definition filled between BeginGroup and EndGroup.
    struct GroupDef {
        uint32_t flags = 0, groupFlags = 0;
        float x = 0, y = 0, angle = 0, xVelocity = 0, yVelocity = 0, angularVelocity = 0;
        uint32_t colour = 0;  // bytes r, g, b, a
        float strength = 1;
        int32_t category = 0;
        std::unique_ptr<b2Shape> shape;
    } def;
    // Group slots: group ids, -1 a free slot.
    std::vector<int32_t> groupSlots;
};
