// physics_object.h - CPhysicsObject: an instance's body in its room's world, its numbered
// fixtures, the offset of the instance's origin and the body's position before the last step.
#pragma once

#include <box2d/b2_body.h>

#include <cstdint>
#include <map>

class CInstance;
class CPhysicsWorld;

class CPhysicsObject {
public:
    CPhysicsObject(CPhysicsWorld* world, b2Body* body, int32_t category, float offsetX, float offsetY);

    // Takes the next index for a fixture of this body.
    int32_t AddFixture(b2Fixture* fixture);
    b2Fixture* Fixture(int32_t index) const;
    bool RemoveFixture(int32_t index);

    float GetDensity(int32_t index) const;
    float GetFriction(int32_t index) const;
    float GetRestitution(int32_t index) const;
    void SetDensity(int32_t index, float value);
    void SetFriction(int32_t index, float value);
    void SetRestitution(int32_t index, float value);

    // Forces act on dynamic bodies only; points and vectors in metres.
    void ApplyForce(b2Vec2 point, b2Vec2 force);
    void ApplyImpulse(b2Vec2 point, b2Vec2 impulse);
    void ApplyLocalForce(b2Vec2 localPoint, b2Vec2 localForce);
    void ApplyLocalImpulse(b2Vec2 localPoint, b2Vec2 localImpulse);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);

    void SetAngle(float degrees);
    void SetAngularVelocity(float degreesPerSecond);
    void SetLinearVelocity(float x, float y);
    void SetPosition(float x, float y);
    void SetMassData(float mass, float centreX, float centreY, float inertia);

    // Draws the body's shapes and joints in the current colour, k pixels per metre.
    void DebugDraw(float pixelsPerMetre) const;

    CPhysicsWorld* world;
    b2Body* body;
    int32_t category;
    float offsetX, offsetY;  // pixels
    b2Vec2 previous;         // metres

private:
    int32_t nextIndex = 0;
    std::map<int32_t, b2Fixture*> fixtures;
};

// The instance a body belongs to (null for none).
inline CInstance* PhysicsBody_Instance(const b2Body* body) {
    return reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}
