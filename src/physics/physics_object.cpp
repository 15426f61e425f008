// physics_object.cpp - an instance's body: fixture numbering, per-fixture properties, forces and
// the setters behind the physics instance variables.
#include "physics/physics_object.h"

#include <box2d/b2_fixture.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "physics/physics_world.h"
#include "runtime/support/error.h"

namespace {

// Wraps one Box2D body for an instance: it numbers the body's fixtures so scripts can address them
// by index, and forwards forces, velocities, placement and mass to the body. Forces and impulses
// reach dynamic bodies only, and setters that move the body wake it so the next step sees the
// change. Changes to density or mass are tested first, and a refused one leaves the body's mass as
// it was.
void WakeBody(b2Body* body) { body->SetAwake(true); }

// Box2D ignores forces on static and kinematic bodies; testing first also keeps such a call from
// waking them.
bool IsDynamic(const b2Body* body) { return body->GetType() == b2_dynamicBody; }

}  // namespace

CPhysicsObject::CPhysicsObject(CPhysicsWorld* owner, b2Body* b, int32_t slot, float ox, float oy)
    : world(owner), body(b), category(slot), offsetX(ox), offsetY(oy), previous(b->GetPosition()) {}

// The index is used up even when the fixture is not found on this body; that index then looks up
// as null. Indices are not reused after a removal, so the others keep their meaning.
int32_t CPhysicsObject::AddFixture(b2Fixture* fixture) {
    const int32_t index = nextIndex++;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
        if (f == fixture) fixtures[index] = fixture;
    return index;
}

b2Fixture* CPhysicsObject::Fixture(int32_t index) const {
    auto it = fixtures.find(index);
    return it == fixtures.end() ? nullptr : it->second;
}

bool CPhysicsObject::RemoveFixture(int32_t index) {
    b2Fixture* fixture = Fixture(index);
    if (!fixture) return false;
    // The world is told while the pointer is still valid, because DestroyFixture frees the
    // fixture. The map entry goes last.
    world->ForgetFixture(fixture);
    body->DestroyFixture(fixture);
    fixtures.erase(index);
    return true;
}

float CPhysicsObject::GetDensity(int32_t index) const {
    const b2Fixture* f = Fixture(index);
    return f ? f->GetDensity() : 0.0f;
}
float CPhysicsObject::GetFriction(int32_t index) const {
    const b2Fixture* f = Fixture(index);
    return f ? f->GetFriction() : 0.0f;
}
float CPhysicsObject::GetRestitution(int32_t index) const {
    const b2Fixture* f = Fixture(index);
    return f ? f->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetDensity(int32_t index, float value) {
    if (!Physics_CheckValue("physics_set_density", value, PhysicsQuantity::Density)) return;
    if (b2Fixture* f = Fixture(index)) {
        const float previous = f->GetDensity();
        // The new density goes in before the tests, which look at the body. It does not alter the
        // body's mass until ResetMassData, so putting the old value back undoes everything.
        f->SetDensity(value);
        const bool dynamic = body->GetType() == b2_dynamicBody;
        if (dynamic && !Physics_MassInRange(body, nullptr, 0, body->IsFixedRotation())) {
            f->SetDensity(previous);
            Physics_RefuseMassRange("physics_set_density");
            return;
        }
        if (dynamic && !Physics_InertiaHolds(body, nullptr, 0, body->IsFixedRotation())) {
            f->SetDensity(previous);
            Physics_RefuseNoInertia("physics_set_density");
            return;
        }
        body->ResetMassData();
    }
}
void CPhysicsObject::SetFriction(int32_t index, float value) {
    // Negative friction is stored as 0, without a message.
    if (b2Fixture* f = Fixture(index)) f->SetFriction(value < 0 ? 0 : value);
}
void CPhysicsObject::SetRestitution(int32_t index, float value) {
    if (b2Fixture* f = Fixture(index)) f->SetRestitution(value);
}

void CPhysicsObject::ApplyForce(b2Vec2 point, b2Vec2 force) {
    if (!IsDynamic(body)) return;
    WakeBody(body);
    body->ApplyForce(force, point, true);
}
void CPhysicsObject::ApplyImpulse(b2Vec2 point, b2Vec2 impulse) {
    if (!IsDynamic(body)) return;
    WakeBody(body);
    body->ApplyLinearImpulse(impulse, point, true);
}
void CPhysicsObject::ApplyLocalForce(b2Vec2 localPoint, b2Vec2 localForce) {
    if (!IsDynamic(body)) return;
    WakeBody(body);
    // The force is only rotated into the world, while the point is rotated and moved: a force has
    // a direction but no position.
    body->ApplyForce(body->GetWorldVector(localForce), body->GetWorldPoint(localPoint), true);
}
void CPhysicsObject::ApplyLocalImpulse(b2Vec2 localPoint, b2Vec2 localImpulse) {
    if (!IsDynamic(body)) return;
    WakeBody(body);
    body->ApplyLinearImpulse(body->GetWorldVector(localImpulse), body->GetWorldPoint(localPoint), true);
}
void CPhysicsObject::ApplyTorque(float torque) {
    if (!IsDynamic(body)) return;
    WakeBody(body);
    body->ApplyTorque(torque, true);
}
void CPhysicsObject::ApplyAngularImpulse(float impulse) {
    if (!IsDynamic(body)) return;
    WakeBody(body);
    body->ApplyAngularImpulse(impulse, true);
}

void CPhysicsObject::SetAngle(float degrees) {
    // The position is kept and the body turns at once, without sweeping through the angles
    // between. 90 degrees becomes about 1.571 radians.
    body->SetTransform(body->GetPosition(), degrees * std::numbers::pi_v<float> / 180.0f);
    WakeBody(body);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
    const float w = degreesPerSecond * std::numbers::pi_v<float> / 180.0f;
    // A static body keeps its type here and does not turn, unlike in SetLinearVelocity, where a
    // speed makes it kinematic.
    if (body->GetType() != b2_staticBody) {
        if (w * w > 0) WakeBody(body);
        body->SetAngularVelocity(w);
    }
    WakeBody(body);
}

void CPhysicsObject::SetLinearVelocity(float x, float y) {
    const bool moving = x != 0 || y != 0;
    // A static body that is given a speed becomes kinematic so that it can move.
    if (moving && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
    // The type was changed above because the library ignores a speed given to a static body. A
    // zero speed does not change it back.
    if (body->GetType() != b2_staticBody) {
        if (moving) WakeBody(body);
        body->SetLinearVelocity(b2Vec2(x, y));
    }
    WakeBody(body);
}

void CPhysicsObject::SetPosition(float x, float y) {
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    WakeBody(body);
}

void CPhysicsObject::SetMassData(float mass, float centreX, float centreY, float inertia) {
    for (float v : {mass, centreX, centreY, inertia})
        if (!Physics_CheckFinite("physics_mass_properties", v)) return;
    // The inertia about the centre of mass must stay positive, or the library stops the program.
    if (inertia > 0 && inertia - std::max(mass, 0.0f) * (centreX * centreX + centreY * centreY) <= 0) {
        // The inertia is given about the body's origin. With mass 2 and centre (3, 4), the share
        // to subtract is 2 x 25 = 50, so an inertia of 50 is refused and 51 leaves 1.
        Error_Show("physics_mass_properties: the inertia must exceed mass x the squared distance of the centre", false);
        return;
    }
    if (!Physics_MassFiguresInRange(mass, b2Vec2(centreX, centreY), inertia, body->IsFixedRotation())) {
        Physics_RefuseMassRange("physics_mass_properties");
        return;
    }
    b2MassData data;
    data.mass = mass;
    data.center = b2Vec2(centreX, centreY);
    data.I = inertia;
    // These figures hold until the mass is next worked out from the fixtures, as SetDensity and
    // RemoveFixture cause, which replaces them.
    body->SetMassData(&data);
}
