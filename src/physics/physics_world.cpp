// physics_world.cpp - the room's world: creation, the step of the motion pass, write-back,
// collision categories and the contact stack turned into collision events.
#include "physics/physics_world.h"

#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_polygon_shape.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "physics/physics_debug_draw.h"
#include "physics/physics_fixture.h"
#include "physics/physics_joint.h"
#include "physics/physics_object.h"
#include "physics/particles/particle_system.h"
#include "physics/physics_particles.h"
#include "runtime/instance/instance.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"
#include "world/objects/object_lists.h"
#include "world/world_passes.h"
#include "world/world_state.h"

namespace {

// The holder does not own the world. ~CPhysicsWorld clears it when the world being destroyed is
// the one it points to.
CPhysicsWorld* g_currentWorld = nullptr;

// A fixture carries its body's 32-bit category bit and mask in its user data (the library's own
// filter holds 16 bits); the contact filter reads them.
uintptr_t PackCategory(uint32_t bit, uint32_t mask) { return uintptr_t(uint64_t(mask) << 32 | bit); }
// The low half holds the bit and the high half the mask: bit 4 with mask 3 packs to
// 0x0000000300000004, from which these two readers return 4 and 3. The packing relies on uintptr_t
// being 64 bits wide.
uint32_t CategoryBit(b2Fixture* f) { return uint32_t(uint64_t(f->GetUserData().pointer)); }
uint32_t CategoryMask(b2Fixture* f) { return uint32_t(uint64_t(f->GetUserData().pointer) >> 32); }

class WorldContactFilter final : public b2ContactFilter {
public:
    // A shared non-zero group decides alone: positive collides, negative does not, whatever the
    // categories say. Otherwise both sides must agree. With A as bit 1, mask 2 and B as bit 2,
    // mask 1 the pair collides; with B's mask at 0 it does not, although A still accepts B.
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        const b2Filter& fa = a->GetFilterData();
        const b2Filter& fb = b->GetFilterData();
        if (fa.groupIndex == fb.groupIndex && fa.groupIndex != 0) return fa.groupIndex > 0;
        return (CategoryMask(a) & CategoryBit(b)) != 0 && (CategoryMask(b) & CategoryBit(a)) != 0;
    }
};

// Solid contacts are recorded once per library step that solves them, sensors when they begin.
class WorldContactListener final : public b2ContactListener {
public:
    // The listener keeps a plain pointer back to the world object that owns it, so it must not be
    // used after that object is gone.
    explicit WorldContactListener(CPhysicsWorld* w) : world(w) {}
    // The library does not solve contacts that involve a sensor, so PostSolve does not come for
    // them and the start of the touch is the moment to record.
    void BeginContact(b2Contact* contact) override {
        if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) world->RecordContact(contact);
    }
    // The impulse is not used. A pair solved in several sub-steps arrives here again each time,
    // and RecordContact gathers those calls into one entry.
    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override { world->RecordContact(contact); }

private:
    CPhysicsWorld* world;
};

// The result depends on the order of the arguments, so callers pass the lower address first.
// Fixture addresses are aligned, which leaves the low bits of both products zero; the final shift
// folds higher bits down, because the low bits choose the table slot.
uint64_t PairHash(const void* a, const void* b) {
    uint64_t h = uint64_t(uintptr_t(a)) * 0x9E3779B97F4A7C15ull ^ uint64_t(uintptr_t(b)) * 0xC2B2AE3D27D4EB4Full;
    return h ^ (h >> 29);
}

// Turns the offset by an angle in radians: (1, 0) turned by pi/2 becomes (0, 1). BindFixture and
// WriteBack must both use it, or an instance with an offset would drift from its body.
void RotateOffset(float ox, float oy, float angle, float* rx, float* ry) {
    const float c = std::cos(angle), s = std::sin(angle);
    *rx = ox * c - oy * s;
    *ry = ox * s + oy * c;
}

}  // namespace

CPhysicsWorld* PhysicsWorld_Current() { return g_currentWorld; }
void PhysicsWorld_SetCurrent(CPhysicsWorld* world) { g_currentWorld = world; }

// The error does not replace the result: with no current world the caller still gets null and has
// to stop by itself.
CPhysicsWorld* PhysicsWorld_Require() {
    if (!g_currentWorld) Error_Show("The current room does not have a physics world representation", false);
    return g_currentWorld;
}

// The limits are magnitudes in world units. Physics_CheckValue converts a value with its toWorld
// factor before comparing, so a length given in pixels is held against metres.
double Physics_Limit(PhysicsQuantity quantity) {
    switch (quantity) {
    case PhysicsQuantity::Any: return HUGE_VAL;
    // As far as a shape may reach from its body: the library squares coordinates.
    case PhysicsQuantity::Length:
    case PhysicsQuantity::Size: return 1e6;
    // A body never moves more than two metres a step (the solver scales faster ones down), so
    // any speed a game means lies far below these; impulses are mass x speed.
    case PhysicsQuantity::Speed: return 1e6;
    case PhysicsQuantity::Acceleration: return 1e6;
    case PhysicsQuantity::Angle: return 1e6;
    // Divided by masses down to 1e-20, a force stays within the float range.
    case PhysicsQuantity::Force: return 1e12;
    case PhysicsQuantity::Factor:
    case PhysicsQuantity::Damping:
    case PhysicsQuantity::Density:
    case PhysicsQuantity::Weight: return 1e6;
    }
    // Reached only by a value outside the listed quantities, which then has no limit.
    return HUGE_VAL;
}

// Whole numbers below 1e15 print without decimals or exponent. Others get as few digits as will
// do: 2.5 is not matched with one digit, so the loop goes on to two and stops at "2.5".
std::string Physics_Figure(double value) {
    char text[64];
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    // The world works in floats: the fewest digits that read back as the same float.
    const float wanted = static_cast<float>(value);
    // Nine significant digits are enough to bring back any float, so the loop ends on a match for
    // finite values in float range. Not-a-number equals nothing, itself included, so it runs
    // through all nine rounds and its text is returned.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (static_cast<float>(std::strtod(text, nullptr)) == wanted) break;
    }
    return text;
}

namespace {

// The result is false so that a check can report and refuse in a single return statement.
bool RefuseFigure(const char* what, double value, const char* rule) {
    char text[256];
    std::snprintf(text, sizeof text, "%s: the value %s %s", what, Physics_Figure(value).c_str(), rule);
    Error_Show(text, false);
    return false;
}

}  // namespace

bool Physics_CheckValue(const char* what, double value, PhysicsQuantity quantity, double toWorld) {
    if (!std::isfinite(value)) {
        char text[256];
        std::snprintf(text, sizeof text, "%s: the value must be a finite number", what);
        Error_Show(text, false);
        return false;
    }
    const double limit = Physics_Limit(quantity);
    const double inWorld = value * std::fabs(toWorld);
    // Zero passes for these two, whereas Size and Weight below refuse it.
    const bool notNegative = quantity == PhysicsQuantity::Damping || quantity == PhysicsQuantity::Density;
    if (notNegative && value < 0) return RefuseFigure(what, value, "must not be negative");
    const bool positive = quantity == PhysicsQuantity::Size || quantity == PhysicsQuantity::Weight;
    if (positive && !(value > 0)) return RefuseFigure(what, value, "must be greater than 0");
    if (std::fabs(inWorld) <= limit) return true;
    // The limit is divided back into the caller's units so that the message can be compared with
    // the value it quotes. The test for 0 keeps the division defined.
    const std::string range = "is out of the physics world's range (at most " +
                              Physics_Figure(toWorld != 0 ? limit / std::fabs(toWorld) : limit) + " in magnitude)";
    return RefuseFigure(what, value, range.c_str());
}

namespace {

// A dynamic body's mass, centre and inertia about its origin as the library sums them from its
// fixtures with densities (and `extra` of `extraDensity`, null: none).
struct MassSums {
    float mass = 0, inertia = 0;
    b2Vec2 centre{0, 0};
};
// Callers use this to see what the sums would become with one more shape before the body is
// touched. A null body stands for one that does not exist yet.
MassSums SumMass(const b2Body* body, const b2Shape* extra, float extraDensity) {
    MassSums sums;
    auto add = [&](const b2MassData& data) {
        sums.mass += data.mass;
        // Until the division at the end, centre holds the sum of mass times centre. Mass 1 at x =
        // 0 and mass 3 at x = 4 add up to 12, and 12 / 4 puts the common centre at x = 3.
        sums.centre += data.mass * data.center;
        sums.inertia += data.I;
    };
    if (body)
        for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            // The library leaves fixtures without density out of a body's mass too, so counting
            // them here would make the two sums differ.
            if (f->GetDensity() == 0.0f) continue;
            b2MassData data;
            f->GetMassData(&data);
            add(data);
        }
    if (extra && extraDensity > 0) {
        b2MassData data;
        extra->ComputeMass(&data, extraDensity);
        add(data);
    }
    // With no mass there is nothing to divide by, and the centre stays at the origin.
    if (sums.mass > 0.0f) sums.centre *= 1.0f / sums.mass;
    return sums;
}

// The solver divides by a body's mass and inertia: below these their inverses (and every impulse
// times them) leave the float range and turn positions into not-a-number, which the library's
// time-of-impact checks stop the program on; above them the centre is lost the same way.
constexpr float kMinMass = 1e-20f, kMaxMass = 1e30f, kMinInertia = 1e-20f;

// Shapes reach at most this far from their body's origin, in metres: the library squares and
// multiplies coordinates, and beyond it those products leave the float range.
constexpr float kMaxShapeReach = 1e6f;

// The margin is added on each axis, so a circle is judged by its outermost points. A coordinate
// exactly at the limit still passes.
bool Within(b2Vec2 p, float margin = 0) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) + margin <= kMaxShapeReach &&
           std::fabs(p.y) + margin <= kMaxShapeReach;
}

}  // namespace

// The summed inertia is about the body's origin, and mass x distance squared moves it to the
// centre of mass. Mass 2 at (3, 0) with inertia 18.5 leaves 18.5 - 18 = 0.5, which holds. Far from
// the origin the two terms grow so large that float rounding can leave nothing. The library
// asserts that the remainder is positive, under the same two conditions tested here, so this must
// be asked before the fixture is made.
bool Physics_InertiaHolds(const b2Body* body, const b2Shape* extra, float extraDensity, bool fixedRotation) {
    const MassSums sums = SumMass(body, extra, extraDensity);
    if (sums.inertia > 0.0f && !fixedRotation) return sums.inertia - sums.mass * b2Dot(sums.centre, sums.centre) > 0.0f;
    return true;
}

// Takes the inertia about the body's origin, like SumMass. Zero mass passes, as the lower bound
// applies only to a mass that is present.
bool Physics_MassFiguresInRange(float mass, b2Vec2 centre, float inertia, bool fixedRotation) {
    if (!std::isfinite(mass) || !std::isfinite(inertia) || !Within(centre)) return false;
    if (mass > 0.0f && (mass < kMinMass || mass > kMaxMass)) return false;
    const float aboutCentre = inertia - std::max(mass, 0.0f) * b2Dot(centre, centre);
    // An inertia about the centre of zero or less passes here; refusing that case is the task of
    // Physics_InertiaHolds, so a caller adding a shape needs both checks. With fixed rotation the
    // figure does not matter, as the body does not turn.
    return fixedRotation || !(aboutCentre > 0.0f) || (std::isfinite(aboutCentre) && aboutCentre >= kMinInertia);
}

// Judges the body as it would be with the extra shape added, without changing it.
bool Physics_MassInRange(const b2Body* body, const b2Shape* extra, float extraDensity, bool fixedRotation) {
    const MassSums sums = SumMass(body, extra, extraDensity);
    return Physics_MassFiguresInRange(sums.mass, sums.centre, sums.inertia, fixedRotation);
}

bool Physics_RefuseMassRange(const char* what) {
    char text[256];
    std::snprintf(text, sizeof text, "%s: the body's mass would be out of range (a density or shape too small or too large)",
                  what);
    Error_Show(text, false);
    return false;
}

bool Physics_PointFits(b2Vec2 point) { return Within(point); }

bool Physics_RefuseShapeReach() {
    Error_Show("physics_fixture_bind: the shape reaches too far from its body (more than 1000000 metres)", false);
    return false;
}

// A null shape and shape types not listed pass. What is checked is the distance from the body's
// origin on each axis, not the size of the shape.
bool Physics_ShapeFits(const b2Shape* shape) {
    if (!shape) return true;
    switch (shape->GetType()) {
    case b2Shape::e_circle: {
        const auto* c = static_cast<const b2CircleShape*>(shape);
        // The radius counts towards the reach: a circle of radius 2 centred at x = 999999 would
        // extend to 1000001 and is refused.
        return std::isfinite(c->m_radius) && Within(c->m_p, c->m_radius);
    }
    case b2Shape::e_edge: {
        const auto* e = static_cast<const b2EdgeShape*>(shape);
        return Within(e->m_vertex1) && Within(e->m_vertex2);
    }
    case b2Shape::e_polygon: {
        const auto* p = static_cast<const b2PolygonShape*>(shape);
        for (int32_t i = 0; i < p->m_count; ++i)
            if (!Within(p->m_vertices[i])) return false;
        return true;
    }
    case b2Shape::e_chain: {
        const auto* c = static_cast<const b2ChainShape*>(shape);
        for (int32_t i = 0; i < c->m_count; ++i)
            if (!Within(c->m_vertices[i])) return false;
        return true;
    }
    default:
        return true;
    }
}

bool Physics_RefuseNoInertia(const char* what) {
    char text[256];
    std::snprintf(text, sizeof text, "%s: the body would have no rotational inertia (a shape far from its centre or too small)",
                  what);
    Error_Show(text, false);
    return false;
}

// Gravity starts at 10 along positive y. WriteBack scales y without flipping it, so bodies fall
// towards larger y in the room.
CPhysicsWorld::CPhysicsWorld(float s, int32_t speed) : updateSpeed(speed), scale(s) { Init(b2Vec2(0, 10)); }

// Only the settings and the gravity are carried over. Init gives the copy its own empty library
// world, its own particles and fresh collision categories; bodies, joints and contacts of the
// other world stay with it.
CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& other)
    : IPhysicsWorld(), updateSpeed(other.updateSpeed), iterations(other.iterations), scale(other.scale) {
    Init(other.world->GetGravity());
}

// The library world keeps plain pointers to the listener, filter and debug renderer, so these are
// held as members and have to outlive it.
void CPhysicsWorld::Init(b2Vec2 gravity) {
    world = std::make_unique<b2World>(gravity);
    listener = std::make_unique<WorldContactListener>(this);
    filter = std::make_unique<WorldContactFilter>();
    debugRender = std::make_unique<CPhysicsDebugRender>(this);
    world->SetContactListener(listener.get());
    world->SetContactFilter(filter.get());
    world->SetDebugDraw(debugRender.get());
    particles = std::make_unique<CPhysicsParticles>(this);
    // The contact stack starts with room for ten entries and RecordContact enlarges it when it is
    // full.
    contacts.resize(10);
    for (int32_t i = 0; i < 32; ++i) categories[i] = PhysicsCategory{};
}

CPhysicsWorld::~CPhysicsWorld() {
    // The particles and their groups go before the bodies they may touch.
    particles.reset();
    // Destroying bodies ends their contacts. Without a listener, no callback reaches this object
    // while it is being taken apart.
    world->SetContactListener(nullptr);
    // Every instance with a body here loses it, also when the world is not the current room's
    // (a persistent room's, at game end): no instance may keep a body of a world that is gone.
    // Joints between bodies go with their records.
    b2Body* next = nullptr;
    for (b2Body* body = world->GetBodyList(); body; body = next) {
        // ReleaseInstance destroys the body, so its successor has to be read first.
        next = body->GetNext();
        if (CInstance* inst = PhysicsBody_Instance(body)) ReleaseInstance(inst);
    }
    // Must come while the library world still exists, since the joints live in it.
    PhysicsJoint_DeleteForWorld(this);
    if (g_currentWorld == this) g_currentWorld = nullptr;
    // Reset by hand so that the library world goes while its filter and debug renderer are still
    // alive.
    world.reset();
}

// ----- bodies -----

CPhysicsObject* CPhysicsWorld::CreateBody(const PhysicsFixtureDef& def, CInstance* inst, float offsetX, float offsetY) {
    // The fixture is only a carrier for BindFixture, which does all checks and makes the body. It
    // can be deleted straight after binding because the library clones a shape when it creates a
    // fixture from it.
    CPhysicsFixture* fixture = CPhysicsFixture_Create();
    if (def.circle) {
        fixture->SetCircleShape(def.radius);
    } else {
        fixture->SetPolygonShape();
        for (int32_t i = 0; i < def.pointCount; ++i)
            if (!fixture->AddPoint(def.points[2 * i], def.points[2 * i + 1])) break;
    }
    fixture->def.density = def.density;
    fixture->def.restitution = def.restitution;
    // A negative friction counts as none.
    fixture->def.friction = def.friction < 0 ? 0 : def.friction;
    fixture->def.filter.groupIndex = int16_t(def.group);
    fixture->def.isSensor = def.sensor;
    fixture->linearDamping = def.linearDamping;
    fixture->angularDamping = def.angularDamping;
    fixture->awake = def.awake;
    fixture->kinematic = def.kinematic;
    BindFixture(fixture, inst, offsetX, offsetY);
    CPhysicsFixture_Delete(fixture->id);
    // Returns whatever body the instance has after binding, so a refused fixture on an instance
    // without a body gives null. The instance itself must not be null.
    return inst->PhysicsBody();
}

// Leaves the instance's own pointer to the object untouched; ReleaseInstance clears that first.
// The order matters: recorded contacts forget the fixtures, then the joints go, then the body they
// were attached to.
void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
    if (!object) return;
    // Recorded contacts hold plain fixture pointers, which would dangle once the body takes its
    // fixtures with it.
    for (b2Fixture* f = object->body->GetFixtureList(); f; f = f->GetNext()) ForgetFixture(f);
    // Deleting one joint may take others of this body with it (the gears on it), so the list is
    // read afresh each time.
    while (b2JointEdge* e = object->body->GetJointList()) {
        // A joint with a record is deleted through that record, so that no record is left pointing
        // to a destroyed joint. A joint without one, or whose deletion is turned down, is
        // destroyed directly, which also lets the loop come to an end.
        const CPhysicsJoint* record = CPhysicsJoint_FindByJoint(e->joint);
        if (!record || !CPhysicsJoint_Delete(record->world, record->id)) world->DestroyJoint(e->joint);
    }
    world->DestroyBody(object->body);
    delete object;
}

void CPhysicsWorld::DeleteObject(CPhysicsObject* object) {
    // Uses the world stored in the object, so it need not be the current room's.
    if (object) object->world->DestroyBody(object);
}

// The pointer is cleared before the destruction, so the instance does not hold an object that is
// being deleted. An instance without a body is left alone.
void CPhysicsWorld::ReleaseInstance(CInstance* inst) {
    CPhysicsObject* object = inst->PhysicsBody();
    if (!object) return;
    inst->SetPhysicsBody(nullptr);
    DestroyBody(object);
}

// Returns the index of the new fixture within the instance's body object, or -1 if anything was
// refused. The checks all come before a body or fixture is made, so a refusal leaves an existing
// body as it was.
int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* inst, float offsetX, float offsetY) {
    if (!fixture || !inst) return -1;
    const char* objectName = Object_GetName(inst->object_index);
    if (!fixture->FinishShape(objectName) || !fixture->def.shape) {
        // A message is given here only when there is no shape at all; any other failure of
        // FinishShape just ends the binding.
        if (!fixture->def.shape) {
            char text[1024];
            std::snprintf(text, sizeof text, "No fixture shape data present for %s\n", objectName ? objectName : "");
            Error_Show(text, true);
        }
        return -1;
    }
    const float angleDegrees = inst->ImageAngle();
    constexpr auto kLength = PhysicsQuantity::Length;
    // Position and offset are given in room units and multiplied by scale to be judged in metres;
    // the angle is given in degrees and judged in radians.
    if (!Physics_CheckValue("physics_fixture_bind", inst->x, kLength, scale) ||
        !Physics_CheckValue("physics_fixture_bind", inst->y, kLength, scale) ||
        !Physics_CheckValue("physics_fixture_bind", angleDegrees, PhysicsQuantity::Angle, std::numbers::pi / 180) ||
        !Physics_CheckValue("physics_fixture_bind", offsetX, kLength, scale) ||
        !Physics_CheckValue("physics_fixture_bind", offsetY, kLength, scale))
        return -1;
    // No slot is a normal outcome for an object without collision events; its fixture then carries
    // the values of a default category.
    const int32_t slot = AssignCategory(inst->object_index);
    const PhysicsCategory none;
    const PhysicsCategory& category = slot >= 0 ? categories[slot] : none;
    // Works on a copy, so the same fixture can be bound to instances of other objects without
    // keeping this one's category or adjusted density.
    b2FixtureDef def = fixture->def;
    def.userData.pointer = PackCategory(category.bit, category.mask);
    // A negative or non-finite density has no mass the library can work with: the body stays put.
    if (!(def.density > 0 && def.density < 1e30f)) def.density = 0;
    // Density decides first: 0.5 gives a dynamic body even when kinematic is set. Without density
    // the kinematic flag chooses between a kinematic and a static body.
    const b2BodyType type = def.density > 0 ? b2_dynamicBody : fixture->kinematic ? b2_kinematicBody : b2_staticBody;

    // The comma drops the false from the report and returns -1, this method's sign of failure.
    if (!Physics_ShapeFits(def.shape)) return Physics_RefuseShapeReach(), -1;
    if (type == b2_dynamicBody) {
        // Fixtures add up on one body, so a new one is judged together with those already there. A
        // null body means that the new shape is judged alone.
        const b2Body* existing = inst->PhysicsBody() ? inst->PhysicsBody()->body : nullptr;
        const bool fixed = existing && existing->IsFixedRotation();
        if (!Physics_MassInRange(existing, def.shape, def.density, fixed)) return Physics_RefuseMassRange("physics_fixture_bind"), -1;
        if (!Physics_InertiaHolds(existing, def.shape, def.density, fixed)) {
            Physics_RefuseNoInertia("physics_fixture_bind");
            return -1;
        }
    }
    // A further fixture joins the body where it stands: the offset, damping and awake settings
    // passed with it are not applied. The body's type changes only if it has no fixtures left, so
    // adding a shape with density to a static body that has one keeps it static.
    if (CPhysicsObject* object = inst->PhysicsBody()) {
        if (!object->body->GetFixtureList()) object->body->SetType(type);
        return object->AddFixture(object->body->CreateFixture(&def));
    }

    b2BodyDef bodyDef;
    bodyDef.type = type;
    bodyDef.linearDamping = fixture->linearDamping;
    bodyDef.angularDamping = fixture->angularDamping;
    bodyDef.awake = fixture->awake;
    // Contacts, write-back and clean-up start from a body and need this to get to its instance.
    bodyDef.userData.pointer = reinterpret_cast<uintptr_t>(inst);
    // Room angles are in degrees and turn the opposite way from the world's, hence the minus: 90
    // degrees becomes -pi/2. WriteBack applies the inverse.
    const float angle = inst->ImageAngle() * -std::numbers::pi_v<float> / 180.0f;
    float rx = 0, ry = 0;
    if (offsetX != 0 || offsetY != 0) RotateOffset(offsetX, offsetY, angle, &rx, &ry);
    bodyDef.angle = angle;
    // The body's origin lies at the instance's position minus the turned offset. With scale 0.5, x
    // = 100, offset 10 and angle 0 the body is placed at (100 - 10) x 0.5 = 45 metres.
    bodyDef.position.Set((inst->x - rx) * scale, (inst->y - ry) * scale);
    b2Body* body = world->CreateBody(&bodyDef);
    b2Fixture* made = body->CreateFixture(&def);
    auto* object = new CPhysicsObject(this, body, slot, offsetX, offsetY);
    inst->SetPhysicsBody(object);
    const int32_t index = object->AddFixture(made);
    // Earlier bodies learn new category bits; while none changed their filters stand as they are.
    if (categoriesChanged) RefreshFilters();
    return index;
}

// ----- categories -----

int32_t CPhysicsWorld::GetCategory(int32_t object) {
    // The first pass must look through all slots before a free one is claimed, or an object could
    // end up with two. A negative object marks a slot as free.
    for (int32_t i = 0; i < 32; ++i)
        if (categories[i].object == object) return i;
    for (int32_t i = 0; i < 32; ++i)
        if (categories[i].object < 0) {
            // Each slot owns one bit of the 32-bit mask, so slot 5 gets bit 32, and this is why
            // there can be no more than 32 categories. The mask starts empty and AssignCategory
            // fills it in.
            categories[i] = PhysicsCategory{object, 1u << i, 0};
            categoriesChanged = true;
            return i;
        }
    char text[512];
    const char* name = Object_GetName(object);
    std::snprintf(text, sizeof text,
                  "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
                  "overheads where possible.",
                  name ? name : "");
    Error_Show(text, false);
    return -1;
}

namespace {
// The objects an object has collision events with (either side of a pair).
std::vector<int32_t> CollisionPartners(int32_t object) {
    std::vector<int32_t> out;
    int32_t count = 0;
    const CollisionPair* pairs = ObjectLists_Pairs(&count);
    for (int32_t i = 0; pairs && i < count; ++i) {
        // A side of -1 names no object and is passed over. A pair of an object with itself is
        // added once, because the second test is an else.
        if (pairs[i].a == object && pairs[i].b != -1) out.push_back(pairs[i].b);
        else if (pairs[i].b == object && pairs[i].a != -1) out.push_back(pairs[i].a);
    }
    return out;
}
}  // namespace

// Returns -1 for an object without collision partners, which then uses up none of the 32 slots.
int32_t CPhysicsWorld::AssignCategory(int32_t object) {
    const std::vector<int32_t> partners = CollisionPartners(object);
    if (partners.empty()) return -1;
    // An object whose events all come from a parent with the same partners shares its category.
    int32_t owner = object;
    // Sameness is judged by the number of partners. If an object and its parent have two each and
    // the grandparent three, the climb stops at the parent, which becomes the owner. The guard
    // ends the climb should the parent chain run in a circle.
    for (int32_t guard = 0; guard < 10000; ++guard) {
        const CObject* o = Object_Get(owner);
        const int32_t parent = o ? o->parentIndex : -1;
        if (parent < 0 || !Object_Exists(parent) || CollisionPartners(parent).size() != partners.size()) break;
        owner = parent;
    }
    const int32_t slot = GetCategory(owner);
    if (slot < 0) return -1;
    // Both masks are updated because the filter asks both sides. If this slot is 0 with bit 1 and
    // the partner's is 3 with bit 8, slot 0's mask gains 8 and slot 3's gains 1. A partner that
    // owns no slot yet is skipped.
    for (int32_t partner : partners)
        for (int32_t i = 0; i < 32; ++i)
            if (categories[i].object == partner) {
                const uint32_t slotBefore = categories[slot].mask, partnerBefore = categories[i].mask;
                categories[slot].mask |= categories[i].bit;
                categories[i].mask |= categories[slot].bit;
                // Binding a second instance of the same object normally adds no bits, so the flag
                // stays down and the walk over all bodies is spared.
                if (categories[slot].mask != slotBefore || categories[i].mask != partnerBefore) categoriesChanged = true;
            }
    return slot;
}

// Bodies made before a mask grew still carry the old bits in their fixtures. This copies the
// present category into each fixture of a body that has one.
void CPhysicsWorld::RefreshFilters() {
    categoriesChanged = false;
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        const CInstance* inst = PhysicsBody_Instance(body);
        const CPhysicsObject* object = inst ? inst->PhysicsBody() : nullptr;
        if (!object || object->category < 0) continue;
        const PhysicsCategory& c = categories[object->category];
        const uintptr_t packed = PackCategory(c.bit, c.mask);
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            // Only a change needs the library to filter the fixture's contacts again.
            if (f->GetUserData().pointer == packed) continue;
            f->GetUserData().pointer = packed;
            // The library does not notice a change in user data. Refiltering makes it ask the
            // contact filter again for contacts that exist already.
            f->Refilter();
        }
    }
}

// Both parts are checked before either is used, so a refused value leaves the old gravity in
// force.
void CPhysicsWorld::SetGravity(float x, float y) {
    if (!Physics_CheckValue("physics_world_gravity", x, PhysicsQuantity::Acceleration) ||
        !Physics_CheckValue("physics_world_gravity", y, PhysicsQuantity::Acceleration))
        return;
    world->SetGravity(b2Vec2(x, y));
    // A sleeping body would not feel new gravity, so dynamic ones are woken. Zero gravity sets
    // nothing in motion and lets them sleep on.
    if (x == 0 && y == 0) return;
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody) body->SetAwake(true);
}

// ----- the step -----

void CPhysicsWorld::AdvancePaths() {
    if (!g_World.activeList) return;
    CInstance* next;
    for (CInstance* inst = g_World.activeList->first; inst; inst = next) {
        // Read before the path advances, since the end-of-path event runs in between.
        next = inst->roomNext;
        if (!inst->PathStateIfAny()) continue;
        if (inst->AdvancePath()) Instance_PerformEvent(inst, inst, EVENT_OTHER, OTHER_END_OF_PATH);
        CPhysicsObject* object = inst->PhysicsBody();
        // The solver moves dynamic bodies, so a path does not place them. Static and kinematic
        // bodies are put where the path has taken the instance and keep their angle.
        if (object && object->body->GetType() != b2_dynamicBody) {
            object->body->SetTransform(b2Vec2(inst->x * scale, inst->y * scale), object->body->GetAngle());
            object->body->SetAwake(true);
        }
    }
}

void CPhysicsWorld::SynchroniseBodies() {
    b2Body* next = nullptr;
    // Runs before the first sub-step, so destroyed instances no longer take part in it, and the
    // others have their position from before the step stored in previous. The successor is read
    // first because releasing an instance destroys its body.
    for (b2Body* body = world->GetBodyList(); body; body = next) {
        next = body->GetNext();
        CInstance* inst = PhysicsBody_Instance(body);
        if (!inst) continue;
        if (inst->instanceFlags & INSTANCE_FLAG_DESTROYED) ReleaseInstance(inst);
        else if (CPhysicsObject* object = inst->PhysicsBody()) object->previous = body->GetPosition();
    }
}

// Undoes the conversion made in BindFixture. With scale 0.5 a body at 45 metres and an offset of
// 10 at angle 0 gives 45 x 2 + 10 = 100.
void CPhysicsWorld::WriteBack() {
    const float toPixels = 1.0f / scale;
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        CInstance* inst = PhysicsBody_Instance(body);
        if (!inst) continue;
        const CPhysicsObject* object = inst->PhysicsBody();
        const float angle = body->GetAngle();
        float rx = 0, ry = 0;
        // The offset is turned by the body's present angle, so when the body rotates, the
        // instance's position circles around the body's origin.
        if (object && (object->offsetX != 0 || object->offsetY != 0))
            RotateOffset(object->offsetX, object->offsetY, angle, &rx, &ry);
        const b2Vec2& p = body->GetPosition();
        inst->SetPosition(p.x * toPixels + rx, p.y * toPixels + ry);
        inst->SetImageAngle(angle * -180.0f / std::numbers::pi_v<float>);
    }
}

void CPhysicsWorld::Step(int32_t roomSpeed, bool advancePaths) {
    // A room speed of 0 would be a division by zero below.
    if (roomSpeed <= 0) return;
    const InstanceServices& services = Instance_Services();
    if (services.profileBegin) services.profileBegin(6, 6);
    // Stands outside the test for paused, so instances keep following their paths while the
    // physics is halted.
    if (advancePaths) AdvancePaths();
    if (!paused) {
        SynchroniseBodies();
        // An update speed of 0 (or below) runs no sub-step, yet the bodies are still written back:
        // a body a script moved or turned takes its instance along.
        for (float remaining = float(updateSpeed) / float(roomSpeed); remaining > 0; remaining -= 1.0f) {
            const float h = 1.0f / float(updateSpeed);
            // A whole sub-step lasts 1/updateSpeed seconds and the last one may be shorter. At
            // update speed 45 and room speed 30 the count is 1.5: one sub-step of 1/45 and one of
            // 1/90, together 1/30 of a second. At 60 and 30 there are two of 1/60.
            const float dt = remaining > 1 ? h : remaining * h;
            // The fluid moves first, so the bodies it pushed answer in the same sub-step.
            particles->Step(dt);
            world->Step(dt, iterations, iterations);
            particles->AfterBodiesMoved();
        }
        // Also drops forces applied in a step that ran no sub-step, so they do not pile up until
        // one runs.
        world->ClearForces();
        WriteBack();
        // Events come last: instances already have their new positions, and the library does not
        // allow bodies to be destroyed while it is stepping, which is why contacts are only
        // recorded until now.
        DispatchContacts();
    }
    if (services.profileEnd) services.profileEnd();
}

// ----- contacts -----

void CPhysicsWorld::RecordContact(b2Contact* contact) {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    // The world-space points and normal are worked out and copied at once, as the bodies move on
    // in later sub-steps and the library reuses its contact.
    b2WorldManifold wm;
    const b2Manifold* manifold = contact->GetManifold();
    wm.Initialize(manifold, a->GetBody()->GetTransform(), a->GetShape()->m_radius, b->GetBody()->GetTransform(),
                  b->GetShape()->m_radius);
    const CPhysicsContact::World worldManifold{wm.normal.x, wm.normal.y, wm.points[0].x, wm.points[0].y,
                                               wm.points[1].x, wm.points[1].y};

    // The pair table finds an entry of (A, B) or (B, A) without walking the stack.
    const void* lo = a < b ? a : b;
    // Ordering the two by address gives (A, B) and (B, A) the same hash.
    const void* hi = a < b ? b : a;
    const size_t count = size_t(contactCount);
    // The table stays at most about half full, so probing always meets an empty slot. With 64
    // slots it lasts up to 24 entries; at 25 the need is 66, and the size doubles from 64 to 128,
    // the first to reach 25 x 4 + 16 = 116.
    if (pairSlots.size() < count * 2 + 16) {
        size_t size = 64;
        while (size < count * 4 + 16) size *= 2;
        pairSlots.assign(size, PairSlot{});
        // The new table starts empty, so each entry on the stack is put in again under its own
        // hash.
        for (size_t i = 0; i < count; ++i) {
            const CPhysicsContact& c = contacts[i];
            const void* clo = c.fixtureA < c.fixtureB ? c.fixtureA : c.fixtureB;
            const void* chi = c.fixtureA < c.fixtureB ? c.fixtureB : c.fixtureA;
            const uint64_t h = PairHash(clo, chi);
            // The size is a power of two, so masking with size - 1 wraps the index round.
            size_t at = h & (size - 1);
            while (pairSlots[at].entry) at = (at + 1) & (size - 1);
            // The index is stored plus one, which leaves 0 to mark an empty slot. The tag is the
            // hash's upper half.
            pairSlots[at] = PairSlot{uint32_t(h >> 32), int32_t(i) + 1};
        }
    }
    const size_t mask = pairSlots.size() - 1;
    const uint64_t hash = PairHash(lo, hi);
    const uint32_t tag = uint32_t(hash >> 32);
    size_t at = hash & mask;
    // The walk ends at a known pair or at the first empty slot. In the second case at stays on
    // that slot, and the new entry is registered there at the end.
    for (; pairSlots[at].entry; at = (at + 1) & mask) {
        const PairSlot& slot = pairSlots[at];
        if (slot.tag != tag) continue;
        CPhysicsContact& entry = contacts[size_t(slot.entry - 1)];
        // Different pairs can share a tag, so the fixtures themselves decide. Both orders count as
        // the same pair.
        if (!((entry.fixtureA == a && entry.fixtureB == b) || (entry.fixtureA == b && entry.fixtureB == a))) continue;
        // A full entry keeps the manifolds it has and drops the new one.
        if (entry.manifoldCount >= CPhysicsContact::kMaxManifolds) {
            DebugConsole->Output("WARNING: Too many manifolds in collision\n");
            return;
        }
        entry.pointCounts[entry.manifoldCount] = manifold->pointCount;
        entry.worldManifolds[entry.manifoldCount++] = worldManifold;
        return;
    }
    // The stack grows in steps of 10 entries and keeps them: entries are reused step after step,
    // never built anew.
    if (count == contacts.size()) contacts.resize(contacts.size() + 10);
    // Taken only after the possible resize, which may move the entries. After the increment
    // contactCount equals this entry's index plus one, exactly the form the pair table stores.
    CPhysicsContact& entry = contacts[contactCount++];
    entry.manifoldCount = 1;
    entry.fixtureA = a;
    entry.fixtureB = b;
    // A sensor contact has no points in its manifold, so its entry counts 0 and the point and
    // normal lookups find nothing in it.
    entry.pointCounts[0] = manifold->pointCount;
    entry.worldManifolds[0] = worldManifold;
    pairSlots[at] = PairSlot{tag, contactCount};
}

// Takes the newest entry first and returns null once the stack is empty. The pointer leads into
// the contacts vector, not to a copy.
CPhysicsContact* CPhysicsWorld::PopContact() { return contactCount > 0 ? &contacts[size_t(--contactCount)] : nullptr; }

// Entries stay in place with a null fixture; DispatchContacts skips them when they come up, and
// ContactOf tests for null.
void CPhysicsWorld::ForgetFixture(b2Fixture* fixture) {
    const auto forget = [fixture](CPhysicsContact& c) {
        if (c.fixtureA == fixture) c.fixtureA = nullptr;
        if (c.fixtureB == fixture) c.fixtureB = nullptr;
    };
    // The current contact has already been popped and lies beyond contactCount, so the loop below
    // does not reach it.
    if (currentContact) forget(*currentContact);
    for (int32_t i = 0; i < contactCount; ++i) forget(contacts[size_t(i)]);
}

void CPhysicsWorld::DispatchContacts() {
    // The pair table is for recording; dispatch may destroy fixtures and bodies.
    std::fill(pairSlots.begin(), pairSlots.end(), PairSlot{});
    // An entry popped stays where it is until the next step records into it: no step runs
    // during the events, so it can be the current contact in place.
    while (CPhysicsContact* popped = PopContact()) {
        // An earlier event in this dispatch may have removed one of the fixtures.
        if (!popped->fixtureA || !popped->fixtureB) continue;
        CInstance* a = PhysicsBody_Instance(popped->fixtureA->GetBody());
        CInstance* b = PhysicsBody_Instance(popped->fixtureB->GetBody());
        if (!a || !b) continue;
        // The events may remove this contact's fixtures: ForgetFixture clears them here too.
        currentContact = popped;
        if (!(a->instanceFlags & INSTANCE_FLAG_DESTROYED) && !(b->instanceFlags & INSTANCE_FLAG_DESTROYED)) {
            // Both indices are read before the first event runs, so the second event still goes by
            // the objects that met, whatever the first one did.
            const int32_t objectA = a->object_index, objectB = b->object_index;
            Instance_PerformEvent(a, b, EVENT_COLLISION, objectB);
            Instance_PerformEvent(b, a, EVENT_COLLISION, objectA);
        }
        currentContact = nullptr;
    }
}

// ----- collision data -----

const CPhysicsContact* CPhysicsWorld::ContactOf(const CInstance* inst) const {
    // Collision data exists only while DispatchContacts runs a pair's events, and only for the two
    // instances of that pair. Anyone else gets null, and the getters below then report no points.
    const CPhysicsContact* c = currentContact;
    if (!c || !inst) return nullptr;
    const bool isA = c->fixtureA && PhysicsBody_Instance(c->fixtureA->GetBody()) == inst;
    const bool isB = c->fixtureB && PhysicsBody_Instance(c->fixtureB->GetBody()) == inst;
    return isA || isB ? c : nullptr;
}

// Adds up the points of the manifolds gathered over the step's sub-steps, so the same touch may
// count several times.
int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* inst) const {
    const CPhysicsContact* c = ContactOf(inst);
    if (!c) return 0;
    int32_t total = 0;
    for (int32_t i = 0; i < c->manifoldCount; ++i) total += c->pointCounts[i];
    return total;
}

// The index runs on through the manifolds. With point counts 2 and 1, index 2 passes over the
// first manifold, where before becomes 2, and gives the first point of the second. Points are
// converted to room units; an index past the end returns false and leaves x and y unset.
bool CPhysicsWorld::GetCollisionPoint(const CInstance* inst, int32_t index, float* x, float* y) const {
    const CPhysicsContact* c = ContactOf(inst);
    if (!c || index < 0) return false;
    int32_t before = 0;
    for (int32_t i = 0; i < c->manifoldCount; ++i) {
        if (before + c->pointCounts[i] > index) {
            const CPhysicsContact::World& w = c->worldManifolds[i];
            const bool first = index - before == 0;
            *x = (first ? w.x0 : w.x1) / scale;
            *y = (first ? w.y0 : w.y1) / scale;
            return true;
        }
        before += c->pointCounts[i];
    }
    return false;
}

// Uses the same numbering as GetCollisionPoint, but the points of one manifold share its normal.
// It is a direction, so scale does not apply, and it points from the contact's fixture A to B
// whichever instance asks.
bool CPhysicsWorld::GetCollisionNormal(const CInstance* inst, int32_t index, float* x, float* y) const {
    const CPhysicsContact* c = ContactOf(inst);
    if (!c || index < 0) return false;
    int32_t before = 0;
    for (int32_t i = 0; i < c->manifoldCount; ++i) {
        if (before + c->pointCounts[i] > index) {
            *x = c->worldManifolds[i].normalX;
            *y = c->worldManifolds[i].normalY;
            return true;
        }
        before += c->pointCounts[i];
    }
    return false;
}

// ----- overlap and debug drawing -----

bool CPhysicsWorld::TestOverlap(CInstance* inst, CInstance* other, float x, float y, float angle) const {
    const CPhysicsObject* a = inst ? inst->PhysicsBody() : nullptr;
    const CPhysicsObject* b = other ? other->PhysicsBody() : nullptr;
    if (!a || !b) return false;
    // Stands in for the first body's own transform, so a position can be tried without moving
    // anything. It is in world units, metres and radians, while the second body is tested where it
    // is.
    const b2Transform at(b2Vec2(x, y), b2Rot(angle));
    // Pairs are tested by geometry alone; collision categories, groups and sensor flags play no
    // part.
    for (const b2Fixture* fa = a->body->GetFixtureList(); fa; fa = fa->GetNext())
        for (const b2Fixture* fb = b->body->GetFixtureList(); fb; fb = fb->GetNext())
            if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, at, b->body->GetTransform())) return true;
    return false;
}

void CPhysicsWorld::DrawDebug(uint32_t flags) {
    debugRender->SetFlags(PhysicsDebug_LibraryFlags(flags));
    world->DebugDraw();
    // The fluid is drawn with the shapes, after the bodies.
    if (debugRender->GetFlags() & b2Draw::e_shapeBit) {
        PhysicsParticleSystem& system = particles->System();
        debugRender->DrawParticles(system.Positions(), system.Radius(), system.Colours(), system.Count());
    }
    // The flags hold for this one call; the renderer goes back to drawing nothing.
    debugRender->SetFlags(0);
}
