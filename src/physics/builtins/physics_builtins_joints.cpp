// physics_builtins_joints.cpp - the joint built-ins: the two instances a creator names, checked
// in order (each found, both with bodies, the world), then the creator; motor, values, deletion.
#include <cstdio>

#include "data/builtins/builtin_table.h"
#include "physics/builtins/physics_builtins_common.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "runtime/instance/instance.h"
#include "world/collision/instance_iteration.h"

namespace physics_joint_builtins {

// An instance argument: -1 the calling instance, -2 the other, an object index its first
// instance, else an instance id. Null (with "Unable to find instance: %d") when there is none.
CInstance* Resolve(int32_t value, CInstance* self, CInstance* other) {
    // Stays null for a negative value that is neither target constant, since none of the branches
    // below takes it, and so ends in the report.
    CInstance* found = nullptr;
    if (value == TARGET_SELF) found = self;
    else if (value == TARGET_OTHER) found = other;
    else if (value >= 0 && value < INSTANCE_ID_FIRST) {
        // An object index can stand for many instances, so the iterator walks them and the loop
        // keeps the first live one.
        CInstanceIterator it;
        it.Init(value, self, other, false);
        // `!found` is tested before `Current()`, so the walk ends once a live instance is kept.
        // Instances that are not live are passed over rather than ending the search.
        for (CInstance* inst; !found && (inst = it.Current()) != nullptr; it.Next())
            if (inst->IsLive()) found = inst;
    } else if (value >= INSTANCE_ID_FIRST) {
        found = CInstance_FindById(value);
    }
    // This also catches a null `self` or `other`, and an object whose instances are all not live.
    if (!found) {
        char text[256];
        std::snprintf(text, sizeof text, "Unable to find instance: %d", value);
        PhysicsBuiltins_Report(text);
    }
    return found;
}

// The world and the two instances of a creator, each checked in turn; false after the error.
// `who` names the built-in in the error of an instance without a body.
bool Pair(const char* who, CInstance* self, CInstance* other, const RValue* args, CPhysicsWorld** world,
          PhysicsJointPair* pair) {
    // The second instance is looked up only once the first is found, so a call with two bad
    // instances gives one error, for argument 0.
    pair->a = Resolve(PhysArgI(args, 0), self, other);
    if (!pair->a) return false;
    pair->b = Resolve(PhysArgI(args, 1), self, other);
    if (!pair->b) return false;
    *world = PhysicsWorld_Current();
    // A missing body has two possible causes. Without a world the no-world error is given instead
    // of the body error, so a script that never made a world is told about that and not about its
    // instances.
    if (!pair->a->PhysicsBody() || !pair->b->PhysicsBody()) {
        if (!*world) {
            PhysicsBuiltins_Report(kPhysicsNoWorld);
            return false;
        }
        char text[256];
        std::snprintf(text, sizeof text, "%s: An instance does not have an associated physics representation", who);
        PhysicsBuiltins_Report(text);
        return false;
    }
    // Both bodies exist here. `*world` was filled above, so this call serves to report a missing
    // world and turn it into false.
    return PhysicsBuiltins_World() != nullptr;
}

// Creators answer the joint id, -1 when none was made.
#define PHYSICS_JOINT_CREATOR(routine, who, call)                           \
    PHYSICS_BUILTIN(routine) {                                              \
        (void)argc;                                                         \
        Value_SetReal(result, -1);                                          \
        CPhysicsWorld* w = nullptr;                                         \
        PhysicsJointPair p{};                                               \
        if (!Pair(who, self, other, args, &w, &p)) return;                  \
        const RValue* a = args + 2;                                         \
        Value_SetReal(result, call);                                        \
    }

// Both macros index from `a`, the local that PHYSICS_JOINT_CREATOR sets two past `args`, so index
// 0 is script argument 2, the first after the two instances. They work only inside that macro's
// `call` and are undefined after the last creator.
#define F(i) PhysArgF(a, i)
#define B(i) PhysArgB(a, i)
// F(0) to F(3) are script arguments 2 to 5 and B(4) is argument 6, which makes the 7 arguments its
// row in kJoints gives. The same sum holds for each creator below: the highest index plus 3 is the
// count in the table, so 8 for revolute gives 11. Change an index and its row together.
PHYSICS_JOINT_CREATOR(DistanceCreate, "physics_joint_distance_create",
                      PhysicsJoint_CreateDistance(w, p, F(0), F(1), F(2), F(3), B(4)))
PHYSICS_JOINT_CREATOR(RopeCreate, "physics_rope_distance_create",
                      PhysicsJoint_CreateRope(w, p, F(0), F(1), F(2), F(3), F(4), B(5)))
PHYSICS_JOINT_CREATOR(RevoluteCreate, "physics_joint_revolute_create",
                      PhysicsJoint_CreateRevolute(w, p, F(0), F(1), F(2), F(3), B(4), F(5), F(6), B(7), B(8)))
PHYSICS_JOINT_CREATOR(PrismaticCreate, "physics_joint_prismatic_create",
                      PhysicsJoint_CreatePrismatic(w, p, F(0), F(1), F(2), F(3), F(4), F(5), B(6), F(7), F(8), B(9), B(10)))
PHYSICS_JOINT_CREATOR(PulleyCreate, "physics_joint_pulley_create",
                      PhysicsJoint_CreatePulley(w, p, F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), B(9)))
PHYSICS_JOINT_CREATOR(WheelCreate, "physics_joint_wheel_create",
                      PhysicsJoint_CreateWheel(w, p, F(0), F(1), F(2), F(3), B(4), F(5), F(6), F(7), F(8), B(9)))
PHYSICS_JOINT_CREATOR(WeldCreate, "physics_joint_weld_create",
                      PhysicsJoint_CreateWeld(w, p, F(0), F(1), F(2), F(3), F(4), B(5)))
PHYSICS_JOINT_CREATOR(FrictionCreate, "physics_joint_friction_create",
                      PhysicsJoint_CreateFriction(w, p, F(0), F(1), F(2), F(3), B(4)))
#undef F
#undef B
#undef PHYSICS_JOINT_CREATOR

PHYSICS_BUILTIN(GearCreate) {
    (void)argc;
    // Stored before any check, so every early return below leaves -1 as the answer.
    Value_SetReal(result, -1);
    CPhysicsWorld* w = nullptr;
    PhysicsJointPair p{};
    // Written out rather than made by the creator macro, because two joint ids have to be checked
    // between the instance checks and the creation.
    if (!Pair("physics_joint_gear_create", self, other, args, &w, &p)) return;
    const int32_t joint1 = PhysArgI(args, 2), joint2 = PhysArgI(args, 3);
    // The second joint is not looked up when the first is missing. Both must exist before the
    // layer is asked for a gear.
    if (!CPhysicsJoint_Require(joint1) || !CPhysicsJoint_Require(joint2)) return;
    Value_SetReal(result, PhysicsJoint_CreateGear(w, p, joint1, joint2, PhysArgF(args, 4)));
}

// Both arguments are converted before the joint is looked up, so their conversion does not depend
// on whether the id is known.
PHYSICS_BUILTIN(EnableMotor) {
    (void)result, (void)self, (void)other, (void)argc;
    const int32_t id = PhysArgI(args, 0);
    const bool on = PhysArgB(args, 1);
    if (CPhysicsJoint* joint = CPhysicsJoint_Require(id)) joint->EnableMotor(on);
}

PHYSICS_BUILTIN(GetValue) {
    (void)self, (void)other, (void)argc;
    const int32_t id = PhysArgI(args, 0);
    const int32_t code = PhysArgI(args, 1);
    // The result is written only for a joint that was found; for an unknown id it keeps whatever
    // the caller had put there.
    if (CPhysicsJoint* joint = CPhysicsJoint_Require(id)) Value_SetReal(result, joint->GetValue(code));
}

PHYSICS_BUILTIN(SetValue) {
    (void)result, (void)self, (void)other, (void)argc;
    const int32_t id = PhysArgI(args, 0);
    const int32_t code = PhysArgI(args, 1);
    // Read as a float and then widened, so the value has float precision: 0.1 arrives as about
    // 0.1000000015.
    const double value = PhysArgF(args, 2);
    CPhysicsJoint* joint = CPhysicsJoint_Require(id);
    if (joint) joint->SetValue(code, value);
}

PHYSICS_BUILTIN(Delete) {
    (void)result, (void)self, (void)other, (void)argc;
    const int32_t id = PhysArgI(args, 0);
    // The deletion needs the world as well as the id, so without a world the error is given and no
    // joint is touched.
    if (CPhysicsWorld* w = PhysicsBuiltins_World()) CPhysicsJoint_Delete(w, id);
}

// Each row pairs a script name with its routine and argument count. The registry numbers built-ins
// in the order they are registered, so moving a row or adding one in the middle shifts the numbers
// after it.
constexpr BuiltinEntry kJoints[] = {
    {"physics_joint_distance_create", DistanceCreate, 7},
    {"physics_joint_rope_create", RopeCreate, 8},
    {"physics_joint_revolute_create", RevoluteCreate, 11},
    {"physics_joint_prismatic_create", PrismaticCreate, 13},
    {"physics_joint_pulley_create", PulleyCreate, 12},
    {"physics_joint_wheel_create", WheelCreate, 12},
    {"physics_joint_gear_create", GearCreate, 5},
    {"physics_joint_weld_create", WeldCreate, 8},
    {"physics_joint_friction_create", FrictionCreate, 7},
    {"physics_joint_enable_motor", EnableMotor, 2},
    {"physics_joint_get_value", GetValue, 2},
    {"physics_joint_set_value", SetValue, 3},
    {"physics_joint_delete", Delete, 1},
};

}  // namespace physics_joint_builtins

// The table is a template argument, which works because a constexpr array at namespace scope has
// static storage.
void PhysicsBuiltins_RegisterJoints() { Builtins_AddTable<physics_joint_builtins::kJoints, BuiltinSelf::kInstanceAndOther>(); }
