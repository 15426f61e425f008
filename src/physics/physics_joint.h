// physics_joint.h - joints between two instances' bodies, addressed by id, with the value codes
// read and written by scripts. Positions arrive in pixels, angles in degrees.
#pragma once

#include <box2d/b2_joint.h>

#include <cstdint>

class CInstance;
class CPhysicsWorld;

enum PhysicsJointKind : int32_t {
    PHYSICS_JOINT_REVOLUTE = 1,
    PHYSICS_JOINT_PRISMATIC = 2,
    PHYSICS_JOINT_DISTANCE = 3,
    PHYSICS_JOINT_PULLEY = 4,
    PHYSICS_JOINT_GEAR = 6,
    PHYSICS_JOINT_WHEEL = 7,
    PHYSICS_JOINT_WELD = 8,
    PHYSICS_JOINT_FRICTION = 9,
    PHYSICS_JOINT_ROPE = 10,
};

struct CPhysicsJoint {
    CPhysicsWorld* world;
    b2Joint* joint;
    int32_t id;
    PhysicsJointKind kind;
    // The spring settings as scripts give them (the library keeps stiffness and damping).
    float frequency = 0, dampingRatio = 0;

    double GetValue(int32_t code) const;
    void SetValue(int32_t code, double value);
    void EnableMotor(bool on);
};

CPhysicsJoint* CPhysicsJoint_Find(int32_t id);
// The joint of an id, or null with "A joint does not exist" reported.
CPhysicsJoint* CPhysicsJoint_Require(int32_t id);
CPhysicsJoint* CPhysicsJoint_FindByJoint(const b2Joint* joint);
// Removes the record and destroys its joint in the given world; false for an unknown id.
bool CPhysicsJoint_Delete(CPhysicsWorld* world, int32_t id);
// A body or world going away takes its joints' records with it.
void PhysicsJoint_DeleteForJoint(b2Joint* joint);
void PhysicsJoint_DeleteForWorld(CPhysicsWorld* world);

// The creators: both instances need bodies in the world (else a script error naming `who`, and
// -1). They answer the joint id.
struct PhysicsJointPair {
    CInstance* a;
    CInstance* b;
};
int32_t PhysicsJoint_CreateDistance(CPhysicsWorld* w, PhysicsJointPair p, float x1, float y1, float x2, float y2, bool collide);
int32_t PhysicsJoint_CreateRope(CPhysicsWorld* w, PhysicsJointPair p, float x1, float y1, float x2, float y2, float maxLength,
                                bool collide);
int32_t PhysicsJoint_CreateRevolute(CPhysicsWorld* w, PhysicsJointPair p, float x, float y, float lowerAngle, float upperAngle,
                                    bool enableLimit, float maxMotorTorque, float motorSpeed, bool enableMotor, bool collide);
int32_t PhysicsJoint_CreatePrismatic(CPhysicsWorld* w, PhysicsJointPair p, float x, float y, float axisX, float axisY,
                                     float lower, float upper, bool enableLimit, float maxMotorForce, float motorSpeed,
                                     bool enableMotor, bool collide);
int32_t PhysicsJoint_CreatePulley(CPhysicsWorld* w, PhysicsJointPair p, float groundX1, float groundY1, float groundX2,
                                  float groundY2, float localX1, float localY1, float localX2, float localY2, float ratio,
                                  bool collide);
int32_t PhysicsJoint_CreateWheel(CPhysicsWorld* w, PhysicsJointPair p, float x, float y, float axisX, float axisY,
                                 bool enableMotor, float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio,
                                 bool collide);
int32_t PhysicsJoint_CreateWeld(CPhysicsWorld* w, PhysicsJointPair p, float x, float y, float referenceAngle, float frequency,
                                float dampingRatio, bool collide);
int32_t PhysicsJoint_CreateFriction(CPhysicsWorld* w, PhysicsJointPair p, float x, float y, float maxForce, float maxTorque,
                                    bool collide);
// -1 unless both joints are revolute or prismatic.
int32_t PhysicsJoint_CreateGear(CPhysicsWorld* w, PhysicsJointPair p, int32_t joint1, int32_t joint2, float ratio);
