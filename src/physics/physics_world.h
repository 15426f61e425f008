// physics_world.h - CPhysicsWorld: a room's rigid-body world with the runner's state around it
// (pixel-to-metre scale, update speed, iterations, collision categories, the contact stack of
// one step), the step run by the motion pass and the collision data read during its events.
#pragma once

#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/instance/instance_services.h"

class CInstance;
class CPhysicsFixture;
class CPhysicsObject;
class CPhysicsDebugRender;
class CPhysicsParticles;

// One fixture pair's contacts recorded during a step: up to 8 manifolds.
struct CPhysicsContact {
    static constexpr int32_t kMaxManifolds = 8;
    int32_t manifoldCount = 0;
    b2Fixture* fixtureA = nullptr;
    b2Fixture* fixtureB = nullptr;
    int32_t pointCounts[kMaxManifolds] = {};
    struct World {
        float normalX, normalY, x0, y0, x1, y1;  // metres
    } worldManifolds[kMaxManifolds] = {};
};

struct PhysicsCategory {
    int32_t object = -1;  // -1: a free slot
    uint32_t bit = 0;
    uint32_t mask = 0;
};

class CPhysicsWorld final : public IPhysicsWorld {
public:
    CPhysicsWorld(float scale, int32_t updateSpeed);
    // A fresh world with another's scale, update speed, iterations and gravity.
    explicit CPhysicsWorld(const CPhysicsWorld& other);
    ~CPhysicsWorld() override;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // IPhysicsWorld: the instance side's bodies.
    float PixelToMetre() const override { return scale; }
    CPhysicsObject* CreateBody(const PhysicsFixtureDef& fixture, CInstance* inst, float offsetX, float offsetY) override;
    void DestroyBody(CPhysicsObject* object) override;
    void DeleteObject(CPhysicsObject* object) override;

    // One motion pass: paths, sub-steps, write-back and collision events.
    void Step(int32_t roomSpeed, bool advancePaths);
    void SetGravity(float x, float y);

    int32_t GetCategory(int32_t object);
    int32_t AssignCategory(int32_t object);
    void RefreshFilters();
    const PhysicsCategory& Category(int32_t slot) const { return categories[size_t(slot)]; }

    // Binds a fixture to an instance, making its body on the first; the fixture index or -1.
    int32_t BindFixture(CPhysicsFixture* fixture, CInstance* inst, float offsetX, float offsetY);
    // Releases an instance's body: its joints' records, the body, the wrapper; the link cleared.
    void ReleaseInstance(CInstance* inst);

    void RecordContact(b2Contact* contact);
    // Takes the last recorded entry off the stack (null when empty); it stays valid until the
    // next step records contacts.
    CPhysicsContact* PopContact();
    void ForgetFixture(b2Fixture* fixture);
    int32_t ContactCount() const { return contactCount; }

    // Collision data of the contact whose events run; false (0) outside them or for an instance
    // that is not part of it. Points in pixels, normals unit vectors.
    bool GetCollisionNormal(const CInstance* inst, int32_t index, float* x, float* y) const;
    int32_t GetCollisionPointCount(const CInstance* inst) const;
    bool GetCollisionPoint(const CInstance* inst, int32_t index, float* x, float* y) const;

    // Draws the world through the library's debug drawing; runner flag bits.
    void DrawDebug(uint32_t flags);
    // Whether two instances' fixtures overlap with the first placed at (x, y, angle) in metres.
    bool TestOverlap(CInstance* inst, CInstance* other, float x, float y, float angle) const;

    b2World* World() { return world.get(); }
    // The world's particle fluid (always present; empty until a script makes particles).
    CPhysicsParticles& Particles() { return *particles; }
    float Scale() const { return scale; }
    void SetScale(float s) { scale = s; }
    // Every frame runs updateSpeed / room speed sub-steps of `iterations` solver passes each: past
    // these a single frame would run for minutes.
    static constexpr int32_t kMaxUpdateSpeed = 10000;
    static constexpr int32_t kMaxIterations = 100;
    int32_t updateSpeed;
    int32_t iterations = 10;
    bool paused = false;

private:
    void Init(b2Vec2 gravity);
    void AdvancePaths();
    void SynchroniseBodies();
    void WriteBack();
    void DispatchContacts();
    const CPhysicsContact* ContactOf(const CInstance* inst) const;

    float scale;
    std::unique_ptr<b2World> world;
    std::unique_ptr<b2ContactListener> listener;
    std::unique_ptr<b2ContactFilter> filter;
    std::unique_ptr<CPhysicsDebugRender> debugRender;
    std::unique_ptr<CPhysicsParticles> particles;
    std::vector<CPhysicsContact> contacts;  // the stack's storage; entries [0, contactCount) in use
    int32_t contactCount = 0;
    // Fixture pair -> contact stack entry + 1 (0: empty), open addressing, emptied with the stack.
    // A slot holds the high half of the pair's hash and the entry, whose fixtures confirm a match:
    // eight bytes, so that the table of a crowded world stays in the cache.
    struct PairSlot {
        uint32_t tag = 0;
        int32_t entry = 0;
    };
    std::vector<PairSlot> pairSlots;
    // The entry whose events run (just popped off the stack); null outside them.
    CPhysicsContact* currentContact = nullptr;
    PhysicsCategory categories[32];
    bool categoriesChanged = false;  // a slot taken or a mask widened since the last refresh
};

// The current room's world (null without one), installed by the room.
CPhysicsWorld* PhysicsWorld_Current();
void PhysicsWorld_SetCurrent(CPhysicsWorld* world);
// The current room's world, or null with "The current room does not have a physics world
// representation" reported: the front end of every operation that needs one.
CPhysicsWorld* PhysicsWorld_Require();
// What a number a script hands to the world stands for. Each kind has the largest magnitude the
// world's float step carries with room to spare: past it the solver's products leave the float
// range and every body it touches ends at not-a-number.
enum class PhysicsQuantity : uint8_t {
    Any,           // only finite
    Length,        // metres: positions, anchors, sizes, translations
    Speed,         // metres (radians) per second
    Acceleration,  // metres per second squared: gravity
    Force,         // forces, impulses, torques and their motor limits
    Angle,         // radians
    Factor,        // densities, ratios, frequencies, materials, scales of one
    Damping,       // a factor that may not be negative: the solver divides by 1 + step x damping
    Density,       // a factor that may not be negative: a body's mass is the sum of its fixtures'
    Size,          // metres the world divides by (a particle's radius): above 0
    Weight,        // a factor the world divides by (a particle's density): above 0
};
// The largest magnitude of a kind, in the world's units.
double Physics_Limit(PhysicsQuantity quantity);
// Validates a number a script hands to the world, given in the script's units that `toWorld`
// turns into the world's (the scale for pixels, pi / 180 for degrees): false, with the script
// error, for a number that is not finite or that passes its kind's limit.
bool Physics_CheckValue(const char* what, double value, PhysicsQuantity quantity, double toWorld = 1);
// A number as the world's messages show it: whole numbers below 10^15 in full, others in the
// fewest digits that give the same float back.
std::string Physics_Figure(double value);
// Only that the number is finite.
inline bool Physics_CheckFinite(const char* what, double value) {
    return Physics_CheckValue(what, value, PhysicsQuantity::Any);
}
// Whether a dynamic body, with `extra` of `extraDensity` added (null: none) and its fixtures'
// densities as they are, keeps a positive rotational inertia once its mass centre is taken out;
// the library stops the program when it does not. The same float steps as its mass update.
class b2Body;
class b2Shape;
bool Physics_InertiaHolds(const b2Body* body, const b2Shape* extra, float extraDensity, bool fixedRotation);
// The script error for a change that would leave a body without rotational inertia; false.
bool Physics_RefuseNoInertia(const char* what);
// Whether the same body keeps a mass, centre and rotational inertia the solver can divide by and
// stay within the float range; the script error for one that would not (false).
bool Physics_MassInRange(const b2Body* body, const b2Shape* extra, float extraDensity, bool fixedRotation);
bool Physics_RefuseMassRange(const char* what);
// The same for a mass, centre (metres, body frame) and inertia about the body's origin as given.
bool Physics_MassFiguresInRange(float mass, b2Vec2 centre, float inertia, bool fixedRotation);
// Whether a shape stays within reach of its body's origin (finite, at most a million metres).
bool Physics_ShapeFits(const b2Shape* shape);
// The same for one point of a shape (metres from the body's origin).
bool Physics_PointFits(b2Vec2 point);
// The script error for a shape that reaches past that; false.
bool Physics_RefuseShapeReach();
