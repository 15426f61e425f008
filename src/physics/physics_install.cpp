// physics_install.cpp - the physics instance variables over bodies and the world, and the seams
// the room and the step use.
#include "physics/physics_install.h"

#include <box2d/b2_body.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "datafile/frame_seams.h"
#include "datafile/game_header.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "runtime/instance/instance.h"
#include "runtime/value/value.h"
#include "world/objects/builtin_variables.h"
#include "world/world_state.h"

namespace {

// Connects the phy_ script variables to library bodies and runs the current world for the room and
// the step. Once Physics_InstallHooks has registered them, VariableGet and VariableSet find the
// instance's body and convert between script units (pixels, degrees, pixels per step) and the
// world's metres, radians and seconds. Physics_CreateRoomWorld only builds a world;
// Physics_EnterWorld has to make it current before Physics_StepCurrent or the scale lookup can
// reach it. The per-step speeds and the stepping share Physics_UpdateRate, so they agree on how
// long a step is.
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;

float SpeedRate() { return float(Physics_UpdateRate(g_World.roomSpeed)); }

// Without a world the output is left untouched, so callers here preset it to 1 and ignore the
// result.
bool WorldScale(float* scale) {
    const CPhysicsWorld* w = PhysicsWorld_Current();
    if (!w) return false;
    *scale = w->Scale();
    return true;
}

bool Is(const char* which, const char* name) { return std::strcmp(which, name) == 0; }

bool CollisionGet(CInstance* inst, const char* which, int32_t index, RValue* out) {
    const CPhysicsWorld* w = PhysicsWorld_Current();
    // The count always has an answer, 0 without a world, whereas the coordinates below fail when
    // the index finds no contact.
    if (Is(which, "phy_collision_points")) {
        Value_SetReal(out, w ? w->GetCollisionPointCount(inst) : 0);
        return true;
    }
    float x = 0, y = 0;
    bool found = false;
    const bool normal = Is(which, "phy_col_normal_x") || Is(which, "phy_col_normal_y");
    if (w) found = normal ? w->GetCollisionNormal(inst, index, &x, &y) : w->GetCollisionPoint(inst, index, &x, &y);
    if (!found) return false;
    Value_SetReal(out, (Is(which, "phy_collision_x") || Is(which, "phy_col_normal_x")) ? x : y);
    return true;
}

bool VariableGet(CInstance* inst, const char* which, int32_t index, RValue* out) {
    CPhysicsObject* object = inst->PhysicsBody();
    if (!object) return false;
    // The seven-character prefix takes in both the phy_collision and phy_col_normal names, and
    // still leaves phy_com_x to the chain below.
    if (std::strncmp(which, "phy_col", 7) == 0) return CollisionGet(inst, which, index, out);
    const b2Body* body = object->body;
    float scale = 1;
    WorldScale(&scale);
    const b2Vec2 v = body->GetLinearVelocity();
    // Turns metres per second into pixels per step: 3 m/s at scale 0.1 is 30 pixels per second,
    // which at rate 60 reads as 0.5. A rate of zero reads as speed 0 instead of dividing by it.
    const float rate = SpeedRate();
    double value;
    // The library's angle is not wrapped, so a body that has spun round twice reads 720.
    if (Is(which, "phy_rotation")) value = body->GetAngle() * kRadToDeg;
    else if (Is(which, "phy_position_x")) value = body->GetPosition().x / scale;
    else if (Is(which, "phy_position_y")) value = body->GetPosition().y / scale;
    else if (Is(which, "phy_angular_velocity")) value = body->GetAngularVelocity() * kRadToDeg;
    else if (Is(which, "phy_linear_velocity_x")) value = v.x / scale;
    else if (Is(which, "phy_linear_velocity_y")) value = v.y / scale;
    else if (Is(which, "phy_speed_x")) value = rate > 0 ? v.x / scale / rate : 0;
    else if (Is(which, "phy_speed_y")) value = rate > 0 ? v.y / scale / rate : 0;
    else if (Is(which, "phy_speed")) value = rate > 0 ? std::hypot(v.x / scale / rate, v.y / scale / rate) : 0;
    else if (Is(which, "phy_angular_damping")) value = body->GetAngularDamping();
    else if (Is(which, "phy_linear_damping")) value = body->GetLinearDamping();
    else if (Is(which, "phy_bullet")) value = body->IsBullet();
    else if (Is(which, "phy_fixed_rotation")) value = body->IsFixedRotation();
    else if (Is(which, "phy_active")) value = body->IsEnabled();
    else if (Is(which, "phy_mass")) value = body->GetMass();
    else if (Is(which, "phy_inertia")) value = body->GetInertia();
    else if (Is(which, "phy_com_x")) value = body->GetWorldCenter().x / scale;
    else if (Is(which, "phy_com_y")) value = body->GetWorldCenter().y / scale;
    else if (Is(which, "phy_dynamic")) value = body->GetType() == b2_dynamicBody;
    else if (Is(which, "phy_kinematic")) value = body->GetType() == b2_kinematicBody;
    else if (Is(which, "phy_sleeping")) value = !body->IsAwake();
    else if (Is(which, "phy_position_xprevious")) value = object->previous.x / scale;
    else if (Is(which, "phy_position_yprevious")) value = object->previous.y / scale;
    else return false;
    // Reached only when a name matched; flags such as phy_bullet arrive here as 0 or 1.
    Value_SetReal(out, value);
    return true;
}

// What a physics variable holds, and the factor that turns its script units into the world's.
struct VariableRange {
    PhysicsQuantity quantity;
    // Kept in double so that the range check works on the script's value before it is narrowed to
    // float.
    double toWorld;
};
// The factors have to match the conversions in VariableSet, or the check would judge another value
// than the one stored. At scale 0.1 and rate 60 phy_speed_x has factor 6, so 5 pixels per step is
// checked as 30 m/s.
VariableRange RangeOf(const char* which, float scale, float rate) {
    constexpr double kDegrees = std::numbers::pi / 180;
    if (Is(which, "phy_rotation")) return {PhysicsQuantity::Angle, kDegrees};
    if (Is(which, "phy_position_x") || Is(which, "phy_position_y")) return {PhysicsQuantity::Length, scale};
    if (Is(which, "phy_angular_velocity")) return {PhysicsQuantity::Speed, kDegrees};
    if (Is(which, "phy_linear_velocity_x") || Is(which, "phy_linear_velocity_y")) return {PhysicsQuantity::Speed, scale};
    if (Is(which, "phy_speed_x") || Is(which, "phy_speed_y")) return {PhysicsQuantity::Speed, double(scale) * rate};
    if (Is(which, "phy_angular_damping") || Is(which, "phy_linear_damping")) return {PhysicsQuantity::Damping, 1};
    // Flags end up here, and so do names that VariableSet goes on to reject.
    return {PhysicsQuantity::Any, 1};
}

// Returns false when there is no body or the name cannot be set, which includes names that can
// only be read, such as phy_mass and phy_speed. The value is checked before anything on the body
// changes.
bool VariableSet(CInstance* inst, const char* which, double value) {
    CPhysicsObject* object = inst->PhysicsBody();
    if (!object) return false;
    b2Body* body = object->body;
    float scale = 1;
    WorldScale(&scale);
    const float rate = SpeedRate();
    const VariableRange range = RangeOf(which, scale, rate);
    // Refused with its own error, the body as it was: the set itself is done with, not failed.
    if (!Physics_CheckValue(which, value, range.quantity, range.toWorld)) return true;
    const float v = float(value);
    // Position and velocity are set as pairs, so the present values are read first, already in
    // metres, to carry the other axis through unchanged.
    const b2Vec2 velocity = body->GetLinearVelocity();
    const b2Vec2 position = body->GetPosition();
    // Angle and angular velocity are handed to the object in degrees as given; the radian factor
    // from RangeOf serves the check alone.
    if (Is(which, "phy_rotation")) object->SetAngle(v);
    else if (Is(which, "phy_position_x")) object->SetPosition(v * scale, position.y);
    else if (Is(which, "phy_position_y")) object->SetPosition(position.x, v * scale);
    else if (Is(which, "phy_angular_velocity")) object->SetAngularVelocity(v);
    else if (Is(which, "phy_linear_velocity_x")) object->SetLinearVelocity(v * scale, velocity.y);
    else if (Is(which, "phy_linear_velocity_y")) object->SetLinearVelocity(velocity.x, v * scale);
    else if (Is(which, "phy_speed_x")) object->SetLinearVelocity(v * scale * rate, velocity.y);
    else if (Is(which, "phy_speed_y")) object->SetLinearVelocity(velocity.x, v * scale * rate);
    else if (Is(which, "phy_angular_damping")) body->SetAngularDamping(v);
    else if (Is(which, "phy_linear_damping")) body->SetLinearDamping(v);
    else if (Is(which, "phy_bullet")) body->SetBullet(value > 0.5);
    else if (Is(which, "phy_fixed_rotation")) {
        // Fixing the rotation, or changing the flag on a body that is not dynamic, needs no test.
        // Releasing a dynamic body makes the library work out its mass again and require a
        // positive inertia, so both are tested first. A refusal leaves the flag as it was and
        // still counts as handled.
        if (value > 0.5 || body->GetType() != b2_dynamicBody) body->SetFixedRotation(value > 0.5);
        else if (!Physics_MassInRange(body, nullptr, 0, false)) Physics_RefuseMassRange("phy_fixed_rotation");
        else if (!Physics_InertiaHolds(body, nullptr, 0, false)) Physics_RefuseNoInertia("phy_fixed_rotation");
        else body->SetFixedRotation(false);
    }
    else if (Is(which, "phy_active")) body->SetEnabled(value > 0.5);
    else return false;
    return true;
}

}  // namespace

int32_t Physics_UpdateRate(int32_t roomSpeed) {
    // With a game-wide speed the room's own is ignored. Rounding to nearest matters for fractional
    // rates: 59.94 becomes 60, where a plain cast would give 59.
    if (g_GameHeader.hasGameSpeed) return int32_t(std::lround(g_FrameTimer.GetFPS()));
    return roomSpeed;
}

void Physics_InstallHooks() {
    BuiltInPhysicsHooks hooks;
    hooks.get = VariableGet;
    hooks.set = VariableSet;
    hooks.worldScale = WorldScale;
    BuiltInVariables_SetPhysicsHooks(hooks);
}

// The caller receives a world with its gravity already set, but not yet current.
CPhysicsWorld* Physics_CreateRoomWorld(float pixelsToMetres, int32_t roomSpeed, float gravityX, float gravityY) {
    auto* world = new CPhysicsWorld(pixelsToMetres, Physics_UpdateRate(roomSpeed));
    world->SetGravity(gravityX, gravityY);
    return world;
}

void Physics_EnterWorld(CPhysicsWorld* world) {
    PhysicsWorld_SetCurrent(world);
    // The services are read, changed in one field and written back, so the others keep their
    // values. The current world and this field are set together so that both lookups lead to the
    // same world.
    InstanceServices services = Instance_Services();
    services.physics = world;
    Instance_SetServices(services);
}

bool Physics_StepCurrent(int32_t roomSpeed, bool advancePaths) {
    CPhysicsWorld* world = PhysicsWorld_Current();
    if (!world) return false;
    // The rate is worked out anew for each step, so a changed game speed counts from the next step
    // on.
    world->Step(Physics_UpdateRate(roomSpeed), advancePaths);
    return true;
}
