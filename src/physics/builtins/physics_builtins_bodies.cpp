// physics_builtins_bodies.cpp - the built-ins on the calling instance's body: forces, impulses,
// mass, per-fixture materials, its debug drawing and the overlap test, and fixture removal.
#include <initializer_list>
#include <numbers>

#include "data/builtins/builtin_table.h"
#include "physics/builtins/physics_builtins_common.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "runtime/instance/instance.h"
#include "world/collision/instance_iteration.h"

namespace physics_body_builtins {

// Carries out the script calls that act on an instance's body. A typical call finds the body, and
// the world where a scale is needed, reads its arguments, checks their range, converts lengths to
// metres and degrees to radians, and then calls the matching CPhysicsObject method. A failed
// look-up or check ends the call before the body is changed. Templates taking a member pointer
// hold the steps shared by the point forces, the getters and the setters, and the table at the end
// ties the handlers to their script names.
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

// The calling instance's body and the world for its scale; null after E3, then E2.
CPhysicsObject* BodyAndWorld(CInstance* self, CPhysicsWorld** world) {
    // The body is looked up first, so an instance without one gets a single report even when there
    // is no world either. *world is written only once a body is found, which is why callers start
    // it at null.
    CPhysicsObject* body = PhysicsBuiltins_Body(self);
    if (!body) return nullptr;
    *world = PhysicsBuiltins_World();
    return *world ? body : nullptr;
}

// Every number a force built-in hands to the library must be finite and within the world's range:
// one such force turns the body's position into not-a-number for good.
// The arguments are read first, in order; the checks then run on what was read.
bool AllInRange(const char* name, std::initializer_list<float> values, PhysicsQuantity quantity, double toWorld = 1) {
    // Stops at the first refused value, so later ones are not checked. toWorld is the factor the
    // caller will multiply the values by; they are passed here still unconverted.
    for (float value : values)
        if (!Physics_CheckValue(name, value, quantity, toWorld)) return false;
    return true;
}

// A force or impulse at a point: (x, y) scaled to metres, the vector as given.
template <void (CPhysicsObject::*apply)(b2Vec2, b2Vec2)>
void AtPoint(CInstance* self, const RValue* args, const char* name) {
    CPhysicsWorld* w = nullptr;
    CPhysicsObject* body = BodyAndWorld(self, &w);
    if (!body) return;
    const float x = PhysArgF(args, 0), y = PhysArgF(args, 1), vx = PhysArgF(args, 2), vy = PhysArgF(args, 3);
    // Both pairs must pass before anything is applied. The point is checked with the world's
    // scale, the vector with the default factor of 1.
    if (!AllInRange(name, {x, y}, PhysicsQuantity::Length, w->Scale()) ||
        !AllInRange(name, {vx, vy}, PhysicsQuantity::Force))
        return;
    // At a scale of 0.1 the point (50, 20) becomes (5, 2), while a vector (3, 4) goes on
    // unchanged.
    const float s = w->Scale();
    (body->*apply)(b2Vec2(x * s, y * s), b2Vec2(vx, vy));
}

PHYSICS_BUILTIN(ApplyForce) {
    (void)result, (void)other, (void)argc;
    AtPoint<&CPhysicsObject::ApplyForce>(self, args, "physics_apply_force");
}
PHYSICS_BUILTIN(ApplyImpulse) {
    (void)result, (void)other, (void)argc;
    AtPoint<&CPhysicsObject::ApplyImpulse>(self, args, "physics_apply_impulse");
}
PHYSICS_BUILTIN(ApplyLocalForce) {
    (void)result, (void)other, (void)argc;
    AtPoint<&CPhysicsObject::ApplyLocalForce>(self, args, "physics_apply_local_force");
}
PHYSICS_BUILTIN(ApplyLocalImpulse) {
    (void)result, (void)other, (void)argc;
    AtPoint<&CPhysicsObject::ApplyLocalImpulse>(self, args, "physics_apply_local_impulse");
}

PHYSICS_BUILTIN(ApplyAngularImpulse) {
    (void)result, (void)other, (void)argc;
    // No world is fetched because an angular impulse involves no length to scale.
    CPhysicsObject* body = PhysicsBuiltins_Body(self);
    if (!body) return;
    const float impulse = PhysArgF(args, 0);
    if (AllInRange("physics_apply_angular_impulse", {impulse}, PhysicsQuantity::Force)) body->ApplyAngularImpulse(impulse);
}

PHYSICS_BUILTIN(ApplyTorque) {
    (void)result, (void)other, (void)argc;
    // As with the angular impulse, the body alone is enough here.
    CPhysicsObject* body = PhysicsBuiltins_Body(self);
    if (!body) return;
    const float torque = PhysArgF(args, 0);
    if (AllInRange("physics_apply_torque", {torque}, PhysicsQuantity::Force)) body->ApplyTorque(torque);
}

PHYSICS_BUILTIN(MassProperties) {
    (void)result, (void)other, (void)argc;
    CPhysicsWorld* w = nullptr;
    CPhysicsObject* body = BodyAndWorld(self, &w);
    if (!body) return;
    const float arg0 = PhysArgF(args, 0);
    const float arg1 = PhysArgF(args, 1);
    const float arg2 = PhysArgF(args, 2);
    const float arg3 = PhysArgF(args, 3);
    // The two middle arguments are lengths and go over in metres: at a scale of 0.1, 20 becomes 2.
    if (AllInRange("physics_mass_properties", {arg1, arg2}, PhysicsQuantity::Length, w->Scale()))
        body->SetMassData(arg0, arg1 * w->Scale(), arg2 * w->Scale(), arg3);
}

PHYSICS_BUILTIN(DrawDebug) {
    (void)result, (void)other, (void)argc, (void)args;
    // The body is read directly, not through PhysicsBuiltins_Body, so an instance without one
    // draws nothing and reports nothing. A missing world is still reported.
    CPhysicsObject* body = self ? self->PhysicsBody() : nullptr;
    if (!body) return;
    // The inverse scale leads from metres back to room units: a scale of 0.1 gives 10.
    if (CPhysicsWorld* w = PhysicsBuiltins_World()) body->DebugDraw(1.0f / w->Scale());
}

PHYSICS_BUILTIN(TestOverlap) {
    (void)argc;
    // Set ahead of the look-ups, so that each early return below answers 0.
    Value_SetReal(result, 0);
    CPhysicsWorld* w = nullptr;
    if (!BodyAndWorld(self, &w)) return;
    const float atX = PhysArgF(args, 0), atY = PhysArgF(args, 1), degrees = PhysArgF(args, 2);
    int32_t target = PhysArgI(args, 3);
    if (!AllInRange("physics_test_overlap", {atX, atY}, PhysicsQuantity::Length, w->Scale()) ||
        !AllInRange("physics_test_overlap", {degrees}, PhysicsQuantity::Angle, kDegToRad))
        return;
    const float x = atX * w->Scale(), y = atY * w->Scale();
    // 90 degrees becomes about 1.571 radians.
    const float angle = degrees * kDegToRad;
    // self is not null here, since BodyAndWorld has found its body.
    if (target == TARGET_SELF) target = self->id;
    CInstanceIterator it;
    it.Init(target, self, other, false);
    for (CInstance* inst; (inst = it.Current()) != nullptr; it.Next()) {
        if (!inst->IsLive()) continue;
        if (w->TestOverlap(self, inst, x, y, angle)) {
            // One overlapping instance settles the answer, so the remaining targets are not
            // visited.
            Value_SetReal(result, 1);
            return;
        }
    }
}

PHYSICS_BUILTIN(RemoveFixture) {
    (void)argc;
    // This -1 remains when there is no world, or when no live target has a body.
    Value_SetReal(result, -1);
    // The world is tested here rather than through PhysicsBuiltins_World because this call reports
    // a different message. The caller's own body is not needed: the fixtures belong to the
    // targets.
    if (!PhysicsWorld_Current()) {
        PhysicsBuiltins_Report(kPhysicsBindNoWorld);
        return;
    }
    const int32_t target = PhysArgI(args, 0);
    const int32_t index = PhysArgI(args, 1);
    CInstanceIterator it;
    it.Init(target, self, other, false);
    for (CInstance* inst; (inst = it.Current()) != nullptr; it.Next()) {
        CPhysicsObject* body = inst->IsLive() ? inst->PhysicsBody() : nullptr;
        // The same index is removed from each live target's body, and each one overwrites the
        // result. If the first body answers true and the last one false, the script gets 0.
        if (body) Value_SetReal(result, body->RemoveFixture(index) ? 1 : 0);
    }
}

// The getters answer -1 without a body, else the fixture's value (0 for an unknown index).
template <float (CPhysicsObject::*get)(int32_t) const>
void Get(RValue* result, CInstance* self, const RValue* args) {
    // Written first so that it stands when the body look-up fails; that look-up also reports the
    // error.
    Value_SetReal(result, -1);
    const int32_t index = PhysArgI(args, 0);
    if (CPhysicsObject* body = PhysicsBuiltins_Body(self)) Value_SetReal(result, (body->*get)(index));
}

PHYSICS_BUILTIN(GetFriction) {
    (void)other, (void)argc;
    Get<&CPhysicsObject::GetFriction>(result, self, args);
}
PHYSICS_BUILTIN(GetDensity) {
    (void)other, (void)argc;
    Get<&CPhysicsObject::GetDensity>(result, self, args);
}
PHYSICS_BUILTIN(GetRestitution) {
    (void)other, (void)argc;
    Get<&CPhysicsObject::GetRestitution>(result, self, args);
}

// Without a body the result is left as the caller passed it. With one it is 0 whether or not the
// value is accepted, and a refused value leaves the fixture unchanged.
template <void (CPhysicsObject::*set)(int32_t, float)>
void Set(RValue* result, CInstance* self, const RValue* args, const char* name) {
    const int32_t index = PhysArgI(args, 0);
    const float value = PhysArgF(args, 1);
    CPhysicsObject* body = PhysicsBuiltins_Body(self);
    if (!body) return;
    Value_SetReal(result, 0);
    if (Physics_CheckValue(name, value, PhysicsQuantity::Factor)) (body->*set)(index, value);
}

PHYSICS_BUILTIN(SetFriction) {
    (void)other, (void)argc;
    Set<&CPhysicsObject::SetFriction>(result, self, args, "physics_set_friction");
}
PHYSICS_BUILTIN(SetDensity) {
    (void)other, (void)argc;
    Set<&CPhysicsObject::SetDensity>(result, self, args, "physics_set_density");
}
PHYSICS_BUILTIN(SetRestitution) {
    (void)other, (void)argc;
    Set<&CPhysicsObject::SetRestitution>(result, self, args, "physics_set_restitution");
}

// The number is the argument count. The handlers ignore argc and index args directly, so it must
// cover the highest index read: TestOverlap reads 0 to 3 and needs 4.
constexpr BuiltinEntry kBodies[] = {
    {"physics_apply_force", ApplyForce, 4},
    {"physics_apply_impulse", ApplyImpulse, 4},
    {"physics_apply_angular_impulse", ApplyAngularImpulse, 1},
    {"physics_apply_local_force", ApplyLocalForce, 4},
    {"physics_apply_local_impulse", ApplyLocalImpulse, 4},
    {"physics_apply_torque", ApplyTorque, 1},
    {"physics_mass_properties", MassProperties, 4},
    {"physics_draw_debug", DrawDebug, 0},
    {"physics_test_overlap", TestOverlap, 4},
    {"physics_remove_fixture", RemoveFixture, 2},
    {"physics_get_friction", GetFriction, 1},
    {"physics_get_density", GetDensity, 1},
    {"physics_get_restitution", GetRestitution, 1},
    {"physics_set_friction", SetFriction, 2},
    {"physics_set_density", SetDensity, 2},
    {"physics_set_restitution", SetRestitution, 2},
};

}  // namespace physics_body_builtins

// The handlers work on self, and the two that walk over targets also hand other to the iterator,
// so both are asked for here.
void PhysicsBuiltins_RegisterBodies() { Builtins_AddTable<physics_body_builtins::kBodies, BuiltinSelf::kInstanceAndOther>(); }
