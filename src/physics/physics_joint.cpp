// physics_joint.cpp - the joint table, the creators of each kind and the value codes.
#include "physics/physics_joint.h"

#include <box2d/b2_body.h>
#include <box2d/b2_distance_joint.h>
#include <box2d/b2_friction_joint.h>
#include <box2d/b2_gear_joint.h>
#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_pulley_joint.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_weld_joint.h>
#include <box2d/b2_wheel_joint.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <memory>
#include <numbers>

#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "runtime/instance/instance.h"
#include "runtime/support/error.h"

namespace {

// Keeps every joint record in one table keyed by id, and turns script-side numbers into Box2D
// joints. A creator first has JointBodies check its numbers and find the two bodies, wakes both,
// fills a definition in metres and radians, and hands it to Enter, which creates the joint and
// files its record. The record's kind then decides which Box2D type GetValue, SetValue and
// EnableMotor cast to. Deletion must take a joint's gears before the joint itself, and a world's
// records must be removed while that world still exists.
std::map<int32_t, std::unique_ptr<CPhysicsJoint>>& JointTable() {
    // The map is allocated on first use and not deleted, so a lookup made during program exit
    // still finds a live table.
    static auto* table = new std::map<int32_t, std::unique_ptr<CPhysicsJoint>>;
    return *table;
}
// It only counts up, so the id of a deleted joint is not handed out again and a stale id finds
// nothing. Starting at 1 keeps ids apart from the -1 that a failed creator returns.
int32_t g_nextJointId = 1;

// Multiplying turns degrees into radians and dividing turns them back: 90 degrees is about 1.571.
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

// A number of a creator's arguments, with what it stands for and the factor into world units.
struct JointNumber {
    // The number as the script gave it, before any scaling.
    float value;
    PhysicsQuantity quantity;
    // It stays 1 for numbers that reach the library unconverted. For pixels it is the world's
    // scale, so at a scale of 0.1 a value of 50 stands for 5 metres.
    double toWorld = 1;
};

// Both instances' bodies, or false with the error reported: every number must be within the
// world's range, and the bodies must be two (the library stops the program on a joint of a body
// with itself).
bool JointBodies(const char* who, PhysicsJointPair p, b2Body** a, b2Body** b, std::initializer_list<JointNumber> numbers) {
    // The numbers are checked before the bodies are looked up, and the first one refused ends the
    // call. The two outputs are then still unset, so a caller must not read them after false.
    for (const JointNumber& n : numbers)
        if (!Physics_CheckValue(who, n.value, n.quantity, n.toWorld)) return false;
    // A null instance, one already flagged destroyed and one without a physics object all come out
    // as null, so the test below treats them alike.
    const auto bodyOf = [](CInstance* inst) -> b2Body* {
        if (!inst || (inst->instanceFlags & INSTANCE_FLAG_DESTROYED)) return nullptr;
        CPhysicsObject* object = inst->PhysicsBody();
        return object ? object->body : nullptr;
    };
    *a = bodyOf(p.a);
    *b = bodyOf(p.b);
    // The buffer holds the longest message with its creator's name; snprintf would cut a longer
    // one rather than overrun it.
    char text[256];
    if (*a && *b && *a != *b) return true;
    // Two bodies found but equal means one instance was named twice; otherwise at least one body
    // is missing. One instance without a body, named twice, therefore gets the second message.
    if (*a && *b) std::snprintf(text, sizeof text, "%s: a joint needs two different instances, both arguments name one", who);
    else std::snprintf(text, sizeof text, "%s: An instance does not have an associated physics representation", who);
    Error_Show(text, false);
    return false;
}

// The kinds of a creator's numbers: pixels, degrees and the plain ones.
JointNumber JointPixels(const CPhysicsWorld* w, float v) { return {v, PhysicsQuantity::Length, w->Scale()}; }
// The factor only serves the range check; the creators convert the angle themselves with
// kDegToRad.
JointNumber JointDegrees(float v) { return {v, PhysicsQuantity::Angle, std::numbers::pi / 180}; }
JointNumber JointForce(float v) { return {v, PhysicsQuantity::Force}; }
JointNumber JointSpeed(float v) { return {v, PhysicsQuantity::Speed}; }
JointNumber JointFactor(float v) { return {v, PhysicsQuantity::Factor}; }
// For lengths that are handed to the library as they come, without the world's scale.
JointNumber JointMetres(float v) { return {v, PhysicsQuantity::Length}; }

// A maximum motor force or torque bounds the solver's impulse on both sides: below 0 the motor
// would push the body round ever faster instead of holding it. Every joint kind takes 0 for one,
// with a line saying so.
float MotorLimit(const char* who, float v) {
    // Zero and positive limits pass through silently. A limit of -5 is reported and becomes 0, and
    // the caller carries on, so a creator still makes its joint.
    if (!(v < 0)) return v;
    char text[256];
    std::snprintf(text, sizeof text, "%s: the maximum force or torque %s must not be negative, 0 is used", who,
                  Physics_Figure(v).c_str());
    Error_Show(text, false);
    return 0;
}

// A gear's couplings live with it: a joint it gears is not destroyed under it.
void DeleteGearsOf(const b2Joint* joint);

// Box2D does not wake bodies when a joint is created between them, and a sleeping pair is not
// solved, so a new joint would have no effect until something else disturbed them.
void WakeBoth(b2Body* a, b2Body* b) {
    a->SetAwake(true);
    b->SetAwake(true);
}

// The library copies what it needs from the definition, so the creators can build it on the stack.
// The frequency and damping are recorded only for the kinds that pass them, and read 0 for the
// rest. The kind must match the definition's type, because later casts rely on it alone.
int32_t Enter(CPhysicsWorld* w, const b2JointDef& def, PhysicsJointKind kind, float frequency = 0, float damping = 0) {
    b2Joint* joint = w->World()->CreateJoint(&def);
    const int32_t id = g_nextJointId++;
    JointTable()[id] = std::make_unique<CPhysicsJoint>(CPhysicsJoint{w, joint, id, kind, frequency, damping});
    return id;
}

// Converts a room position to a world point: at a scale of 0.1, (50, 20) becomes (5, 2).
b2Vec2 Metres(const CPhysicsWorld* w, float x, float y) { return b2Vec2(x * w->Scale(), y * w->Scale()); }

}  // namespace

// An unknown id, -1 included, gives null. The record is held by pointer, so its address stays
// valid while other joints come and go, until this one is deleted.
CPhysicsJoint* CPhysicsJoint_Find(int32_t id) {
    auto it = JointTable().find(id);
    return it == JointTable().end() ? nullptr : it->second.get();
}

CPhysicsJoint* CPhysicsJoint_Require(int32_t id) {
    CPhysicsJoint* joint = CPhysicsJoint_Find(id);
    if (!joint) Error_Show("A joint does not exist", false);
    return joint;
}

// The table is ordered by id, so this walks it from the start and costs time in proportion to the
// number of joints. A joint that was not filed here gives null.
CPhysicsJoint* CPhysicsJoint_FindByJoint(const b2Joint* joint) {
    for (auto& [id, record] : JointTable())
        if (record->joint == joint) return record.get();
    return nullptr;
}

// A null world or a joint of another world is refused as well as an unknown id, because a joint
// may only be destroyed by the world that created it.
bool CPhysicsJoint_Delete(CPhysicsWorld* world, int32_t id) {
    auto it = JointTable().find(id);
    if (it == JointTable().end() || !world || it->second->world != world) return false;
    // The pointer is taken out first, since erasing the entry frees the record that holds it.
    b2Joint* joint = it->second->joint;
    JointTable().erase(it);
    // A gear keeps pointers to the joints it couples (and to their bodies): it goes first.
    DeleteGearsOf(joint);
    world->World()->DestroyJoint(joint);
    return true;
}

namespace {
// One pass is enough: a gear can only couple revolute and prismatic joints, so removing a gear
// cannot leave another gear pointing at it.
void DeleteGearsOf(const b2Joint* joint) {
    for (auto it = JointTable().begin(); it != JointTable().end();) {
        CPhysicsJoint& record = *it->second;
        // The recorded kind makes this cast valid; for other kinds the pointer stays null and the
        // record is skipped.
        auto* gear = record.kind == PHYSICS_JOINT_GEAR ? static_cast<b2GearJoint*>(record.joint) : nullptr;
        if (!gear || (gear->GetJoint1() != joint && gear->GetJoint2() != joint)) {
            ++it;
            continue;
        }
        // The record is still needed here for its world, so the joint is destroyed before the
        // entry is erased. Erasing returns the next entry, which keeps the walk valid.
        record.world->World()->DestroyJoint(gear);
        it = JointTable().erase(it);
    }
}
}  // namespace

// A joint without a record is left alone, not destroyed. Otherwise the joint is gone on return,
// along with gears coupled to it, so a caller walking a body's joint list should fetch the list's
// head again rather than follow a saved next pointer.
void PhysicsJoint_DeleteForJoint(b2Joint* joint) {
    CPhysicsJoint* record = CPhysicsJoint_FindByJoint(joint);
    if (record) CPhysicsJoint_Delete(record->world, record->id);
}

// The world must still be alive, because its Box2D world destroys each joint. Records of other
// worlds stay in the table.
void PhysicsJoint_DeleteForWorld(CPhysicsWorld* world) {
    for (auto it = JointTable().begin(); it != JointTable().end();) {
        if (it->second->world != world) {
            ++it;
            continue;
        }
        world->World()->DestroyJoint(it->second->joint);
        it = JointTable().erase(it);
    }
}

// ----- creators -----

int32_t PhysicsJoint_CreateDistance(CPhysicsWorld* w, PhysicsJointPair p, float x1, float y1, float x2, float y2, bool collide) {
    b2Body *a, *b;
    if (!JointBodies("physics_joint_distance_create", p, &a, &b, {JointPixels(w, x1), JointPixels(w, y1), JointPixels(w, x2), JointPixels(w, y2)}))
        return -1;
    WakeBoth(a, b);
    b2DistanceJointDef def;
    // Initialize takes the distance between the two anchors as the length and as both bounds,
    // which makes a stiff rod. At a scale of 0.1, anchors at (0, 0) and (30, 40) become (0, 0) and
    // (3, 4), so the rod is 5 metres long.
    def.Initialize(a, b, Metres(w, x1, y1), Metres(w, x2, y2));
    def.collideConnected = collide;
    return Enter(w, def, PHYSICS_JOINT_DISTANCE);
}

int32_t PhysicsJoint_CreateRope(CPhysicsWorld* w, PhysicsJointPair p, float x1, float y1, float x2, float y2, float maxLength,
                                bool collide) {
    b2Body *a, *b;
    if (!JointBodies("physics_rope_distance_create", p, &a, &b,
                     {JointPixels(w, x1), JointPixels(w, y1), JointPixels(w, x2), JointPixels(w, y2), JointPixels(w, maxLength)}))
        return -1;
    WakeBoth(a, b);
    // A rope holds the bodies no further apart than its length and lets them come closer.
    b2DistanceJointDef def;
    // The fields are set by hand because Initialize would set both bounds to the present distance
    // and turn the rope into a rod.
    def.bodyA = a;
    def.bodyB = b;
    // The anchors are stored in each body's own frame, so they travel and turn with it.
    def.localAnchorA = a->GetLocalPoint(Metres(w, x1, y1));
    def.localAnchorB = b->GetLocalPoint(Metres(w, x2, y2));
    // A maximum of 200 pixels at a scale of 0.1 gives 20 metres.
    def.maxLength = maxLength * w->Scale();
    def.minLength = 0;
    // With no stiffness set, this length exerts no pull of its own; only the upper bound holds the
    // bodies.
    def.length = def.maxLength;
    def.collideConnected = collide;
    return Enter(w, def, PHYSICS_JOINT_ROPE);
}

int32_t PhysicsJoint_CreateRevolute(CPhysicsWorld* w, PhysicsJointPair p, float x, float y, float lowerAngle, float upperAngle,
                                    bool enableLimit, float maxMotorTorque, float motorSpeed, bool enableMotor, bool collide) {
    b2Body *a, *b;
    if (!JointBodies("physics_joint_revolute_create", p, &a, &b,
                     {JointPixels(w, x), JointPixels(w, y), JointDegrees(lowerAngle), JointDegrees(upperAngle), JointForce(maxMotorTorque),
                      JointSpeed(motorSpeed)}))
        return -1;
    WakeBoth(a, b);
    b2RevoluteJointDef def;
    // Initialize also records the bodies' present relative angle as the joint's zero, so the
    // limits below are measured from the pose at creation.
    def.Initialize(a, b, Metres(w, x, y));
    // The limits may come in either order, while the library needs the lower one not to exceed the
    // upper: 90 and -45 become about -0.785 and 1.571 radians.
    def.lowerAngle = std::min(lowerAngle, upperAngle) * kDegToRad;
    def.upperAngle = std::max(lowerAngle, upperAngle) * kDegToRad;
    def.enableLimit = enableLimit;
    def.maxMotorTorque = MotorLimit("physics_joint_revolute_create", maxMotorTorque);
    // The speed is passed on unconverted, in the library's radians per second.
    def.motorSpeed = motorSpeed;
    def.enableMotor = enableMotor;
    def.collideConnected = collide;
    return Enter(w, def, PHYSICS_JOINT_REVOLUTE);
}

int32_t PhysicsJoint_CreatePrismatic(CPhysicsWorld* w, PhysicsJointPair p, float x, float y, float axisX, float axisY,
                                     float lower, float upper, bool enableLimit, float maxMotorForce, float motorSpeed,
                                     bool enableMotor, bool collide) {
    b2Body *a, *b;
    if (!JointBodies("physics_joint_prismatic_create", p, &a, &b,
                     {JointPixels(w, x), JointPixels(w, y), JointFactor(axisX), JointFactor(axisY), JointPixels(w, lower), JointPixels(w, upper),
                      JointForce(maxMotorForce), JointSpeed(motorSpeed)}))
        return -1;
    WakeBoth(a, b);
    b2PrismaticJointDef def;
    b2Vec2 axis(axisX, axisY);
    // A zero axis has no direction to slide along; the library would divide by its length.
    if (axis.Length() < b2_epsilon) axis.Set(1, 0);
    // Only the direction of the axis counts: (3, 4) becomes (0.6, 0.8), so its length does not
    // stretch the translations.
    axis.Normalize();
    def.Initialize(a, b, Metres(w, x, y), axis);
    // Sorted like the revolute limits, then scaled: 100 and -20 pixels at a scale of 0.1 give a
    // range of -2 to 10 metres, measured from the position at creation.
    def.lowerTranslation = std::min(lower, upper) * w->Scale();
    def.upperTranslation = std::max(lower, upper) * w->Scale();
    def.enableLimit = enableLimit;
    def.maxMotorForce = MotorLimit("physics_joint_prismatic_create", maxMotorForce);
    def.motorSpeed = motorSpeed;
    def.enableMotor = enableMotor;
    def.collideConnected = collide;
    return Enter(w, def, PHYSICS_JOINT_PRISMATIC);
}

int32_t PhysicsJoint_CreatePulley(CPhysicsWorld* w, PhysicsJointPair p, float groundX1, float groundY1, float groundX2,
                                  float groundY2, float localX1, float localY1, float localX2, float localY2, float ratio,
                                  bool collide) {
    b2Body *a, *b;
    if (!JointBodies("physics_joint_pulley_create", p, &a, &b,
                     {JointPixels(w, groundX1), JointPixels(w, groundY1), JointPixels(w, groundX2), JointPixels(w, groundY2), JointMetres(localX1),
                      JointMetres(localY1), JointMetres(localX2), JointMetres(localY2), JointFactor(ratio)}))
        return -1;
    WakeBoth(a, b);
    b2PulleyJointDef def;
    // The ground points are room pixels, but the body anchors are in metres in each body's own
    // frame, so they are turned into the world points Initialize expects. The library stops on a
    // ratio that is not above epsilon, so zero and negative ratios become 1. The pulley keeps
    // length A + ratio x length B constant: with a ratio of 2, B growing by 1 metre shortens A by
    // 2.
    def.Initialize(a, b, Metres(w, groundX1, groundY1), Metres(w, groundX2, groundY2),
                   a->GetWorldPoint(b2Vec2(localX1, localY1)), b->GetWorldPoint(b2Vec2(localX2, localY2)),
                   ratio > b2_epsilon ? ratio : 1.0f);
    def.collideConnected = collide;
    return Enter(w, def, PHYSICS_JOINT_PULLEY);
}

int32_t PhysicsJoint_CreateWheel(CPhysicsWorld* w, PhysicsJointPair p, float x, float y, float axisX, float axisY,
                                 bool enableMotor, float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio,
                                 bool collide) {
    b2Body *a, *b;
    if (!JointBodies("physics_joint_wheel_create", p, &a, &b,
                     {JointPixels(w, x), JointPixels(w, y), JointFactor(axisX), JointFactor(axisY), JointForce(maxMotorTorque), JointSpeed(motorSpeed),
                      JointFactor(frequency), JointFactor(dampingRatio)}))
        return -1;
    WakeBoth(a, b);
    b2WheelJointDef def;
    b2Vec2 axis(axisX, axisY);
    // An axis without direction falls back to the world's y axis here, where the prismatic joint
    // falls back to x.
    if (axis.Length() < b2_epsilon) axis.Set(0, 1);
    axis.Normalize();
    def.Initialize(a, b, Metres(w, x, y), axis);
    def.enableMotor = enableMotor;
    def.maxMotorTorque = MotorLimit("physics_joint_wheel_create", maxMotorTorque);
    def.motorSpeed = motorSpeed;
    // The spring is worked out from the bodies' masses at this moment. For a combined mass of 1
    // kg, 2 Hz and a damping ratio of 0.5, the stiffness is about 157.9 and the damping about
    // 12.57. A frequency of 0 gives zero for both.
    b2LinearStiffness(def.stiffness, def.damping, frequency, dampingRatio, a, b);
    def.collideConnected = collide;
    // Both spring figures go into the record so that SetValue can later change one and recompute
    // with the other.
    return Enter(w, def, PHYSICS_JOINT_WHEEL, frequency, dampingRatio);
}

int32_t PhysicsJoint_CreateWeld(CPhysicsWorld* w, PhysicsJointPair p, float x, float y, float referenceAngle, float frequency,
                                float dampingRatio, bool collide) {
    b2Body *a, *b;
    if (!JointBodies("physics_joint_weld_create", p, &a, &b,
                     {JointPixels(w, x), JointPixels(w, y), JointDegrees(referenceAngle), JointFactor(frequency), JointFactor(dampingRatio)}))
        return -1;
    WakeBoth(a, b);
    b2WeldJointDef def;
    def.Initialize(a, b, Metres(w, x, y));
    // This replaces the angle Initialize took from the bodies' present pose. The sign is turned
    // over, so 90 degrees is stored as about -1.571 radians.
    def.referenceAngle = referenceAngle * -kDegToRad;
    // A weld's spring resists turning, so it is worked out from the bodies' rotational inertias
    // rather than their masses. A frequency of 0 gives no stiffness, which the library treats as a
    // rigid weld.
    b2AngularStiffness(def.stiffness, def.damping, frequency, dampingRatio, a, b);
    def.collideConnected = collide;
    return Enter(w, def, PHYSICS_JOINT_WELD, frequency, dampingRatio);
}

int32_t PhysicsJoint_CreateFriction(CPhysicsWorld* w, PhysicsJointPair p, float x, float y, float maxForce, float maxTorque,
                                    bool collide) {
    b2Body *a, *b;
    if (!JointBodies("physics_joint_friction_create", p, &a, &b, {JointPixels(w, x), JointPixels(w, y), JointForce(maxForce), JointForce(maxTorque)}))
        return -1;
    WakeBoth(a, b);
    b2FrictionJointDef def;
    def.Initialize(a, b, Metres(w, x, y));
    // The two limits are corrected separately, so two negative ones give two messages. A limit of
    // 0 leaves that kind of motion unresisted.
    def.maxForce = MotorLimit("physics_joint_friction_create", maxForce);
    def.maxTorque = MotorLimit("physics_joint_friction_create", maxTorque);
    def.collideConnected = collide;
    return Enter(w, def, PHYSICS_JOINT_FRICTION);
}

int32_t PhysicsJoint_CreateGear(CPhysicsWorld* w, PhysicsJointPair p, int32_t joint1, int32_t joint2, float ratio) {
    // The lookups come first because the kind and world tests below read both records.
    const CPhysicsJoint* j1 = CPhysicsJoint_Find(joint1);
    const CPhysicsJoint* j2 = CPhysicsJoint_Find(joint2);
    if (!j1 || !j2) {
        Error_Show("A joint does not exist", false);
        return -1;
    }
    const auto geared = [](const CPhysicsJoint* j) {
        return j->kind == PHYSICS_JOINT_REVOLUTE || j->kind == PHYSICS_JOINT_PRISMATIC;
    };
    // The library can gear only these two kinds. Any other kind gives -1 without a message, unlike
    // the failures around it.
    if (!geared(j1) || !geared(j2)) return -1;
    // The library stops the program on a gear of one joint with itself, and a joint of another
    // room's world has bodies this world does not step.
    if (j1 == j2 || j1->world != w || j2->world != w) {
        Error_Show(j1 == j2 ? "physics_joint_gear_create: a gear needs two different joints, both arguments name one"
                            : "physics_joint_gear_create: a joint belongs to another room's physics world",
                   false);
        return -1;
    }
    b2Body *a, *b;
    if (!JointBodies("physics_joint_gear_create", p, &a, &b, {JointFactor(ratio)})) return -1;
    WakeBoth(a, b);
    b2GearJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    // The gear keeps these two pointers for its whole life, which is why DeleteGearsOf runs before
    // either joint is destroyed.
    def.joint1 = j1->joint;
    def.joint2 = j2->joint;
    // The gear keeps joint 1's motion + ratio x joint 2's motion constant: between two revolute
    // joints with a ratio of 2, joint 2 turning 10 degrees turns joint 1 by -20.
    def.ratio = ratio;
    def.collideConnected = false;
    return Enter(w, def, PHYSICS_JOINT_GEAR);
}

// ----- values -----

double CPhysicsJoint::GetValue(int32_t code) const {
    const float scale = world->Scale();
    // A world whose update speed is 0 has no step to measure by: its reactions and motor loads read 0
    // rather than an infinity times an impulse (not-a-number for a joint at rest).
    const float inv = world->updateSpeed > 0 ? 1.0f / float(world->updateSpeed) : 0.0f;
    // At most one of these pointers is set, and none for a gear. A code that does not apply to the
    // joint's kind therefore falls through to 0 instead of reading the wrong type.
    auto* revolute = kind == PHYSICS_JOINT_REVOLUTE ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
    auto* prismatic = kind == PHYSICS_JOINT_PRISMATIC ? static_cast<b2PrismaticJoint*>(joint) : nullptr;
    auto* wheel = kind == PHYSICS_JOINT_WHEEL ? static_cast<b2WheelJoint*>(joint) : nullptr;
    // Ropes and distance joints share one library type, so the cases below that concern only one
    // of them test the kind too.
    auto* distance = kind == PHYSICS_JOINT_DISTANCE || kind == PHYSICS_JOINT_ROPE ? static_cast<b2DistanceJoint*>(joint) : nullptr;
    auto* pulley = kind == PHYSICS_JOINT_PULLEY ? static_cast<b2PulleyJoint*>(joint) : nullptr;
    auto* weld = kind == PHYSICS_JOINT_WELD ? static_cast<b2WeldJoint*>(joint) : nullptr;
    auto* friction = kind == PHYSICS_JOINT_FRICTION ? static_cast<b2FrictionJoint*>(joint) : nullptr;
    switch (code) {
    // Anchors come back as world points in metres; dividing by the scale returns room pixels, so 5
    // metres at a scale of 0.1 reads 50.
    case 0: return joint->GetAnchorA().x / scale;
    case 1: return joint->GetAnchorA().y / scale;
    case 2: return joint->GetAnchorB().x / scale;
    case 3: return joint->GetAnchorB().y / scale;
    case 4: return joint->GetReactionForce(inv).x;
    case 5: return joint->GetReactionForce(inv).y;
    case 6: return joint->GetReactionTorque(inv);
    case 7:
        if (revolute) return revolute->GetMotorSpeed();
        if (prismatic) return prismatic->GetMotorSpeed();
        if (wheel) return wheel->GetMotorSpeed();
        return 0;
    case 8:
        if (revolute) return revolute->GetJointAngle();
        if (weld) return weld->GetReferenceAngle();
        return 0;
    case 9:
        if (revolute) return revolute->GetMotorTorque(inv);
        if (wheel) return wheel->GetMotorTorque(inv);
        return 0;
    case 10:
        if (revolute) return revolute->GetMaxMotorTorque();
        if (wheel) return wheel->GetMaxMotorTorque();
        return 0;
    case 11:
        if (prismatic) return prismatic->GetJointTranslation() / scale;
        if (wheel) return wheel->GetJointTranslation() / scale;
        return 0;
    case 12:
        if (prismatic) return prismatic->GetJointSpeed();
        // A wheel's joint speed is how fast the wheel turns against its axle body (radians a
        // second, the speed its motor drives), not how fast it slides along the axis.
        if (wheel) return wheel->GetJointAngularSpeed();
        return 0;
    case 13: return prismatic ? prismatic->GetMotorForce(inv) : 0;
    case 14: return prismatic ? prismatic->GetMaxMotorForce() : 0;
    case 15:
        // This is the length the joint aims for, not the present distance between its anchors. A
        // rope reads 0 here and gives its length under code 22.
        if (distance && kind == PHYSICS_JOINT_DISTANCE) return distance->GetLength() / scale;
        // The pulley's lengths are those it had when it was created, not the present ones.
        if (pulley) return pulley->GetLengthA() / scale;
        return 0;
    case 16: return pulley ? pulley->GetLengthB() / scale : 0;
    // Read from the record, since the library knows only the stiffness and damping derived from
    // it.
    case 17: return kind == PHYSICS_JOINT_DISTANCE || wheel || weld ? dampingRatio : 0;
    case 18: return kind == PHYSICS_JOINT_DISTANCE || wheel || weld ? frequency : 0;
    case 19: return revolute ? revolute->GetLowerLimit() / kDegToRad : 0;
    case 20: return revolute ? revolute->GetUpperLimit() / kDegToRad : 0;
    case 21: return revolute && revolute->IsLimitEnabled() ? 1 : 0;
    case 22: return distance && kind == PHYSICS_JOINT_ROPE ? distance->GetMaxLength() / scale : 0;
    case 23: return friction ? friction->GetMaxTorque() : 0;
    case 24: return friction ? friction->GetMaxForce() : 0;
    default: return 0;
    }
}

namespace {
// What the value of a code stands for (in the units scripts give it).
JointNumber ValueOfCode(int32_t code, double value) {
    const float v = float(value);
    // Code 21, an on/off flag, and the codes SetValue does not write have no quantity of their own
    // and are checked as Any.
    switch (code) {
    case 7: return JointSpeed(v);
    case 10:
    case 14:
    case 23:
    case 24: return JointForce(v);
    case 15:
    case 22: return JointMetres(v);
    case 19:
    case 20: return JointDegrees(v);
    case 17:
    case 18: return JointFactor(v);
    default: return {v, PhysicsQuantity::Any};
    }
}
}  // namespace

void CPhysicsJoint::SetValue(int32_t code, double value) {
    // The check runs before the joint's kind is looked at, so a refused value is reported even
    // where the kind would ignore the code, and the joint is left unchanged.
    const JointNumber n = ValueOfCode(code, value);
    constexpr const char* kSetValue = "physics_joint_set_value";
    if (!Physics_CheckValue(kSetValue, value, n.quantity, n.toWorld)) return;
    const float v = float(value);
    auto* revolute = kind == PHYSICS_JOINT_REVOLUTE ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
    auto* prismatic = kind == PHYSICS_JOINT_PRISMATIC ? static_cast<b2PrismaticJoint*>(joint) : nullptr;
    auto* wheel = kind == PHYSICS_JOINT_WHEEL ? static_cast<b2WheelJoint*>(joint) : nullptr;
    auto* distance = kind == PHYSICS_JOINT_DISTANCE || kind == PHYSICS_JOINT_ROPE ? static_cast<b2DistanceJoint*>(joint) : nullptr;
    auto* weld = kind == PHYSICS_JOINT_WELD ? static_cast<b2WeldJoint*>(joint) : nullptr;
    auto* friction = kind == PHYSICS_JOINT_FRICTION ? static_cast<b2FrictionJoint*>(joint) : nullptr;
    b2Body* a = joint->GetBodyA();
    b2Body* b = joint->GetBodyB();
    // Stiffness and damping both depend on the frequency, so both are recomputed whichever setting
    // changed, using the bodies' masses or inertias as they are now.
    const auto respring = [&] {
        float stiffness = 0, damping = 0;
        if (weld) {
            b2AngularStiffness(stiffness, damping, frequency, dampingRatio, a, b);
            weld->SetStiffness(stiffness);
            weld->SetDamping(damping);
            return;
        }
        b2LinearStiffness(stiffness, damping, frequency, dampingRatio, a, b);
        if (wheel) {
            wheel->SetStiffness(stiffness);
            wheel->SetDamping(damping);
        } else if (distance) {
            distance->SetStiffness(stiffness);
            distance->SetDamping(damping);
        }
    };
    switch (code) {
    case 7:
        // Kinds without a motor leave here, before the bodies are woken for nothing.
        if (!revolute && !prismatic && !wheel) return;
        WakeBoth(a, b);
        if (revolute) revolute->SetMotorSpeed(v);
        if (prismatic) prismatic->SetMotorSpeed(v);
        if (wheel) wheel->SetMotorSpeed(v);
        return;
    case 10:
        if (revolute) revolute->SetMaxMotorTorque(MotorLimit(kSetValue, v));
        if (wheel) wheel->SetMaxMotorTorque(MotorLimit(kSetValue, v));
        return;
    case 14:
        if (prismatic) prismatic->SetMaxMotorForce(MotorLimit(kSetValue, v));
        return;
    case 15:
        if (distance && kind == PHYSICS_JOINT_DISTANCE) {
            // Each bound is clamped to the other: move the one on the far side first.
            if (v >= distance->GetMaxLength()) {
                // With both bounds at 5, a value of 8 raises the maximum first; moving the minimum
                // first would clamp it to 5 and leave a range of 5 to 8.
                distance->SetMaxLength(v);
                distance->SetMinLength(v);
            } else {
                // Going from 5 down to 3, the minimum has to make room first, or the maximum would
                // be held at 5.
                distance->SetMinLength(v);
                distance->SetMaxLength(v);
            }
            distance->SetLength(v);
        }
        return;
    case 17:
    case 18:
        // Ropes are turned away here, so their record keeps a frequency and damping ratio of 0.
        if (kind != PHYSICS_JOINT_DISTANCE && !wheel && !weld) return;
        (code == 17 ? dampingRatio : frequency) = v;
        respring();
        return;
    case 19:
        // A lower limit above the upper one carries the upper along, since the library stops on a
        // reversed pair: with limits of 0 to 45 degrees, setting 60 gives 60 to 60.
        if (revolute) revolute->SetLimits(v * kDegToRad, std::max(v * kDegToRad, revolute->GetUpperLimit()));
        return;
    case 20:
        // The mirror case: with limits of 30 to 90 degrees, setting the upper to 10 pulls the
        // lower down to 10 as well.
        if (revolute) revolute->SetLimits(std::min(revolute->GetLowerLimit(), v * kDegToRad), v * kDegToRad);
        return;
    case 21:
        // Script numbers serve as flags, so 1 turns the limit on while 0 and 0.5 turn it off.
        if (revolute) revolute->EnableLimit(value > 0.5);
        return;
    case 22:
        if (distance && kind == PHYSICS_JOINT_ROPE) distance->SetMaxLength(v);
        return;
    case 23:
        if (friction) friction->SetMaxTorque(MotorLimit(kSetValue, v));
        return;
    case 24:
        if (friction) friction->SetMaxForce(MotorLimit(kSetValue, v));
        return;
    default: return;
    }
}

void CPhysicsJoint::EnableMotor(bool on) {
    // Other kinds have no motor and are ignored without a message.
    if (kind != PHYSICS_JOINT_REVOLUTE && kind != PHYSICS_JOINT_PRISMATIC && kind != PHYSICS_JOINT_WHEEL) return;
    WakeBoth(joint->GetBodyA(), joint->GetBodyB());
    // Only the switch changes; the motor's speed and its maximum force or torque stay as they were
    // set.
    if (kind == PHYSICS_JOINT_REVOLUTE) static_cast<b2RevoluteJoint*>(joint)->EnableMotor(on);
    if (kind == PHYSICS_JOINT_PRISMATIC) static_cast<b2PrismaticJoint*>(joint)->EnableMotor(on);
    if (kind == PHYSICS_JOINT_WHEEL) static_cast<b2WheelJoint*>(joint)->EnableMotor(on);
}
