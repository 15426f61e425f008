// physics_builtins_world.cpp - the world and fixture built-ins: making and tuning the room's
// world, describing fixtures and binding them to instances.
#include <cmath>
#include <cstdio>

#include "data/builtins/builtin_table.h"
#include "physics/builtins/physics_builtins.h"
#include "physics/builtins/physics_builtins_common.h"
#include "physics/physics_fixture.h"
#include "physics/physics_install.h"
#include "physics/physics_world.h"
#include "runtime/support/seam_registry.h"
#include "runtime/instance/instance.h"
#include "world/collision/instance_iteration.h"
#include "world/world_state.h"

namespace physics_world_builtins {

// Both hooks are optional and each is tested before it is called, so the built-ins also work when
// Physics_SetRoomHooks was never called.
Seam<PhysicsRoomHooks> g_roomHooks{"Physics_SetRoomHooks"};

// A hook that is set decides alone. Without one, a room counts as current while g_World has an
// active instance list.
bool HasCurrentRoom() { return g_roomHooks.hasCurrentRoom ? g_roomHooks.hasCurrentRoom() : g_World.activeList != nullptr; }

// The world of the current room, or null after the no-room or no-world error.
CPhysicsWorld* RoomWorld() {
    // The room is tested before the world, so a script running without a room gets the no-room
    // error and not the no-world one, which would send it to create a world that cannot be made
    // yet.
    if (!HasCurrentRoom()) {
        PhysicsBuiltins_Report(kPhysicsNoRoom);
        return nullptr;
    }
    return PhysicsBuiltins_World();
}

PHYSICS_BUILTIN(WorldCreate) {
    (void)result, (void)self, (void)other, (void)argc;
    // The argument is converted before the room test, so its conversion does not depend on there
    // being a room.
    const float scale = PhysArgF(args, 0);
    if (!HasCurrentRoom()) {
        PhysicsBuiltins_Report(kPhysicsNoRoom);
        return;
    }
    // Every length is multiplied by the scale and every read-back divided by it: zero, a negative
    // or a non-finite scale would put instances at infinite or undefined places.
    if (!(scale > 0 && scale < 1e30f)) {
        // The negated test brings NaN here as well: each comparison with NaN is false, so the
        // condition as a whole is true. Zero and negatives fail the lower bound, infinity the
        // upper one.
        PhysicsBuiltins_Report("physics_world_create: the scale must be a positive finite number");
        return;
    }
    // Worked out once from the room's speed, because both the retuned and the new world need it.
    const int32_t rate = Physics_UpdateRate(g_World.roomSpeed);
    // A second call in the same room retunes the world it has and returns, so bodies and joints
    // are not thrown away and no second world is allocated. The update speed is reset too, which
    // undoes an earlier physics_world_update_speed.
    if (CPhysicsWorld* world = PhysicsWorld_Current()) {
        world->SetScale(scale);
        world->updateSpeed = rate;
        return;
    }
    // Made with plain `new` and not deleted here. It is handed first to the adopt hook, when one
    // is set, and then to Physics_EnterWorld.
    auto* world = new CPhysicsWorld(scale, rate);
    if (g_roomHooks.adoptWorld) g_roomHooks.adoptWorld(world);
    Physics_EnterWorld(world);
}

PHYSICS_BUILTIN(WorldGravity) {
    (void)result, (void)self, (void)other, (void)argc;
    // Both components are read before the room and world tests, in script order.
    const float x = PhysArgF(args, 0), y = PhysArgF(args, 1);
    if (CPhysicsWorld* world = RoomWorld()) world->SetGravity(x, y);
}

// A whole count of at most `limit` (every frame runs that many times its sub-steps), else the
// script error naming the limit; false then, and the world keeps what it had.
bool StepCountFits(const char* name, double value, int32_t limit, const char* unit) {
    // NaN and infinity must be dealt with first: NaN would fail the comparison below and be
    // reported as too many steps.
    if (!Physics_CheckFinite(name, value)) return false;
    // The limit itself is allowed. The comparison is made on the double, before any narrowing, so
    // a figure such as 1e12, which no int32 can hold, is still seen at its true size. Against a
    // limit of 60, 60 passes and 60.5 does not.
    if (value <= limit) return true;
    // The string behind c_str() is a temporary that lives until the end of the snprintf statement,
    // so its text may be used there but not kept for later.
    char text[256];
    std::snprintf(text, sizeof text, "%s: %s %s is more than a frame can run (at most %d)", name, Physics_Figure(value).c_str(), unit,
                  limit);
    PhysicsBuiltins_Report(text);
    return false;
}

PHYSICS_BUILTIN(WorldUpdateSpeed) {
    (void)result, (void)self, (void)other, (void)argc;
    // Read as a double for the limit test; the stored speed is read again as an int32 once the
    // test has passed.
    const double speed = JXGR(args, 0);
    CPhysicsWorld* world = RoomWorld();
    // The world is tested first, so without one the script gets only that error and not the one
    // about the limit too.
    if (world && StepCountFits("physics_world_update_speed", speed, CPhysicsWorld::kMaxUpdateSpeed, "steps a second"))
        world->updateSpeed = PhysArgI(args, 0);
}

PHYSICS_BUILTIN(WorldUpdateIterations) {
    (void)result, (void)self, (void)other, (void)argc;
    // The same two readings as for the update speed: the double is held against kMaxIterations and
    // the int32 is what the world keeps.
    const double iterations = JXGR(args, 0);
    CPhysicsWorld* world = RoomWorld();
    if (world && StepCountFits("physics_world_update_iterations", iterations, CPhysicsWorld::kMaxIterations, "iterations"))
        world->iterations = PhysArgI(args, 0);
}

PHYSICS_BUILTIN(WorldDrawDebug) {
    (void)result, (void)self, (void)other, (void)argc;
    const uint32_t flags = PhysArgU(args, 0);
    // Goes straight to PhysicsBuiltins_World, without RoomWorld's room test, so having no room
    // shows up here as the no-world error.
    if (CPhysicsWorld* world = PhysicsBuiltins_World()) world->DrawDebug(flags);
}

PHYSICS_BUILTIN(PauseEnable) {
    (void)result, (void)self, (void)other, (void)argc;
    const bool paused = PhysArgB(args, 0);
    // Asked for directly, because this built-in's error text starts with its own name.
    CPhysicsWorld* world = PhysicsWorld_Current();
    if (!world) {
        PhysicsBuiltins_Report("physics_pause_enable() The current room does not have a physics world representation");
        return;
    }
    world->paused = paused;
}

// ----- fixtures -----


PHYSICS_BUILTIN(FixtureCreate) {
    (void)self, (void)other, (void)argc, (void)args;
    // The script gets the id and never the pointer. The other fixture built-ins turn the id back
    // into the fixture, so they notice when it has been deleted meanwhile.
    Value_SetReal(result, CPhysicsFixture_Create()->id);
}

PHYSICS_BUILTIN(FixtureSetKinematic) {
    (void)result, (void)self, (void)other, (void)argc;
    // Works one way only: the built-in takes no on or off argument, and nothing else here sets the
    // flag back to false.
    if (CPhysicsFixture* f = CPhysicsFixture_Require(PhysArgI(args, 0))) f->kinematic = true;
}

PHYSICS_BUILTIN(FixtureSetAwake) {
    (void)result, (void)self, (void)other, (void)argc;
    // The flag is read only when the fixture exists.
    if (CPhysicsFixture* f = CPhysicsFixture_Require(PhysArgI(args, 0))) f->awake = PhysArgB(args, 1);
}

// The material and body settings: one float each, checked before it is kept.
#define PHYSICS_FIXTURE_FLOAT(routine, name, quantity, apply)                        \
    PHYSICS_BUILTIN(routine) {                                                       \
        (void)result, (void)self, (void)other, (void)argc;                           \
        CPhysicsFixture* f = CPhysicsFixture_Require(PhysArgI(args, 0));             \
        const float v = PhysArgF(args, 1);                                           \
        if (f && Physics_CheckValue(name, v, quantity)) apply;                       \
    }
// `apply` is an expression that sees the macro's `f` and `v`, so each line says only where the
// number is kept. A number refused by the check leaves the old setting. Friction also has a floor:
// a negative value that passes as a factor is stored as 0.
PHYSICS_FIXTURE_FLOAT(FixtureSetDensity, "physics_fixture_set_density", PhysicsQuantity::Density, f->def.density = v)
PHYSICS_FIXTURE_FLOAT(FixtureSetRestitution, "physics_fixture_set_restitution", PhysicsQuantity::Factor, f->def.restitution = v)
PHYSICS_FIXTURE_FLOAT(FixtureSetFriction, "physics_fixture_set_friction", PhysicsQuantity::Factor, f->def.friction = v < 0 ? 0 : v)
// The library stops the program on a body made with a negative damping.
PHYSICS_FIXTURE_FLOAT(FixtureSetLinearDamping, "physics_fixture_set_linear_damping", PhysicsQuantity::Damping, f->linearDamping = v)
PHYSICS_FIXTURE_FLOAT(FixtureSetAngularDamping, "physics_fixture_set_angular_damping", PhysicsQuantity::Damping, f->angularDamping = v)
#undef PHYSICS_FIXTURE_FLOAT

PHYSICS_BUILTIN(FixtureSetCollisionGroup) {
    (void)result, (void)self, (void)other, (void)argc;
    // The group is kept in 16 bits, so only values from -32768 to 32767 keep the number the script
    // gave.
    if (CPhysicsFixture* f = CPhysicsFixture_Require(PhysArgI(args, 0))) f->def.filter.groupIndex = int16_t(PhysArgI(args, 1));
}

PHYSICS_BUILTIN(FixtureSetSensor) {
    (void)result, (void)self, (void)other, (void)argc;
    // Changes only the fixture's definition, as the settings above do.
    if (CPhysicsFixture* f = CPhysicsFixture_Require(PhysArgI(args, 0))) f->def.isSensor = PhysArgB(args, 1);
}

// A fixture that exists and the room's world for its scale; null after E1 or E2.
CPhysicsFixture* FixtureAndWorld(const RValue* args, CPhysicsWorld** world) {
    // The fixture is tested before the world, so with both missing only the fixture's error is
    // given. A non-null return means `*world` is set, and the callers rely on that when they use
    // it without a test of their own.
    CPhysicsFixture* f = CPhysicsFixture_Require(PhysArgI(args, 0));
    if (!f) return nullptr;
    *world = PhysicsBuiltins_World();
    return *world ? f : nullptr;
}

PHYSICS_BUILTIN(FixtureSetCircleShape) {
    (void)result, (void)self, (void)other, (void)argc;
    CPhysicsWorld* w = nullptr;
    // The radius is turned from pixels into the world's unit before it is stored: 32 pixels at a
    // scale of 0.1 become 3.2. The scale is the one in force at this call, so the world must exist
    // before the shape is set.
    if (CPhysicsFixture* f = FixtureAndWorld(args, &w)) f->SetCircleShape(PhysArgF(args, 1) * w->Scale());
}

PHYSICS_BUILTIN(FixtureSetBoxShape) {
    (void)result, (void)self, (void)other, (void)argc;
    CPhysicsWorld* w = nullptr;
    if (CPhysicsFixture* f = FixtureAndWorld(args, &w)) {
        // The sizes go into locals so that they are converted in script order, which the argument
        // list of SetBoxShape would not promise.
        const float arg1 = PhysArgF(args, 1);
        const float arg2 = PhysArgF(args, 2);
        f->SetBoxShape(arg1 * w->Scale(), arg2 * w->Scale());
    }
}

PHYSICS_BUILTIN(FixtureSetEdgeShape) {
    (void)result, (void)self, (void)other, (void)argc;
    CPhysicsWorld* w = nullptr;
    if (CPhysicsFixture* f = FixtureAndWorld(args, &w)) {
        // Read once, so that all four coordinates of the edge use the same scale.
        const float s = w->Scale();
        const float arg1 = PhysArgF(args, 1);
        const float arg2 = PhysArgF(args, 2);
        const float arg3 = PhysArgF(args, 3);
        const float arg4 = PhysArgF(args, 4);
        f->SetEdgeShape(arg1 * s, arg2 * s, arg3 * s, arg4 * s);
    }
}

PHYSICS_BUILTIN(FixtureSetPolygonShape) {
    (void)result, (void)self, (void)other, (void)argc;
    // Needs no world, since no length is given here to be scaled. The corners follow through
    // FixtureAddPoint, which does need one.
    if (CPhysicsFixture* f = CPhysicsFixture_Require(PhysArgI(args, 0))) f->SetPolygonShape();
}

PHYSICS_BUILTIN(FixtureSetChainShape) {
    (void)result, (void)self, (void)other, (void)argc;
    // As with the polygon, only the kind of shape is set, along with its flag from argument 1; no
    // world is needed.
    if (CPhysicsFixture* f = CPhysicsFixture_Require(PhysArgI(args, 0))) f->SetChainShape(PhysArgB(args, 1));
}

PHYSICS_BUILTIN(FixtureAddPoint) {
    (void)result, (void)self, (void)other, (void)argc;
    CPhysicsWorld* w = nullptr;
    CPhysicsFixture* f = FixtureAndWorld(args, &w);
    if (!f) return;
    const float x = PhysArgF(args, 1), y = PhysArgF(args, 2);
    // Each point is scaled on its way in, so the fixture holds world units. The fixture decides
    // whether it takes the point, and a false answer is reported as the polygon error.
    if (!f->AddPoint(x * w->Scale(), y * w->Scale())) PhysicsBuiltins_Report(kPhysicsBadPolygon);
}

// Binds the fixture to every live instance of the target (resolved with the calling instance as
// self and other); the result is the last bound instance's fixture index, -1 when none.
// The _ext form's offsets (arguments 2 and 3) are read after the fixture and the instance.
void Bind(RValue* result, CInstance* self, const RValue* args, bool withOffset) {
    // Remains the answer when the fixture or the world is missing, and also when the target has no
    // live instance.
    Value_SetReal(result, -1);
    CPhysicsFixture* f = CPhysicsFixture_Require(PhysArgI(args, 0));
    if (!f) return;
    // Not PhysicsBuiltins_World, because binding has an error text of its own for a missing world.
    CPhysicsWorld* world = PhysicsWorld_Current();
    if (!world) {
        PhysicsBuiltins_Report(kPhysicsBindNoWorld);
        return;
    }
    CInstanceIterator it;
    // `self` is passed for both, so a target of "other" comes out as the calling instance.
    it.Init(PhysArgI(args, 1), self, self, false);
    // The plain form takes two arguments, so 2 and 3 may be read only for the _ext form; otherwise
    // both offsets are 0. They go to BindFixture unscaled, unlike the shape sizes above, which are
    // multiplied before they are stored.
    const float offsetX = withOffset ? PhysArgF(args, 2) : 0, offsetY = withOffset ? PhysArgF(args, 3) : 0;
    for (CInstance* inst; (inst = it.Current()) != nullptr; it.Next()) {
        // `continue` still runs the loop's `it.Next()`, so a dead instance is stepped over and the
        // walk does not stand still on it.
        if (!inst->IsLive()) continue;
        // Overwritten by each binding, which is why the script sees the last index. Three live
        // instances mean three calls and one answer.
        Value_SetReal(result, world->BindFixture(f, inst, offsetX, offsetY));
        // A binding may end the run (a shape without data) or delete the fixture in an event.
        if (!CPhysicsFixture_Find(f->id)) break;
    }
}

PHYSICS_BUILTIN(FixtureBind) {
    (void)other, (void)argc;
    // False keeps Bind from reading arguments 2 and 3, which this form does not have.
    Bind(result, self, args, false);
}

PHYSICS_BUILTIN(FixtureBindExt) {
    (void)other, (void)argc;
    Bind(result, self, args, true);
}

PHYSICS_BUILTIN(FixtureDelete) {
    (void)result, (void)self, (void)other, (void)argc;
    // The id goes straight to the deletion without a look-up here.
    CPhysicsFixture_Delete(PhysArgI(args, 0));
}

// The numbers are the argument counts and must cover the highest index a routine reads:
// WorldGravity reads arguments 0 and 1, so its count is 2.
constexpr BuiltinEntry kWorld[] = {
    {"physics_world_create", WorldCreate, 1},
    {"physics_world_gravity", WorldGravity, 2},
    {"physics_world_update_speed", WorldUpdateSpeed, 1},
    {"physics_world_update_iterations", WorldUpdateIterations, 1},
    {"physics_world_draw_debug", WorldDrawDebug, 1},
    {"physics_pause_enable", PauseEnable, 1},
};

// The count includes the fixture id, which is argument 0 of every routine but the one that creates
// it: the edge shape has 5, the id and four coordinates.
constexpr BuiltinEntry kFixtures[] = {
    {"physics_fixture_create", FixtureCreate, 0},
    {"physics_fixture_set_kinematic", FixtureSetKinematic, 1},
    {"physics_fixture_set_awake", FixtureSetAwake, 2},
    {"physics_fixture_set_density", FixtureSetDensity, 2},
    {"physics_fixture_set_restitution", FixtureSetRestitution, 2},
    {"physics_fixture_set_friction", FixtureSetFriction, 2},
    {"physics_fixture_set_collision_group", FixtureSetCollisionGroup, 2},
    {"physics_fixture_set_sensor", FixtureSetSensor, 2},
    {"physics_fixture_set_linear_damping", FixtureSetLinearDamping, 2},
    {"physics_fixture_set_angular_damping", FixtureSetAngularDamping, 2},
    {"physics_fixture_set_circle_shape", FixtureSetCircleShape, 2},
    {"physics_fixture_set_box_shape", FixtureSetBoxShape, 3},
    {"physics_fixture_set_edge_shape", FixtureSetEdgeShape, 5},
    {"physics_fixture_set_polygon_shape", FixtureSetPolygonShape, 1},
    {"physics_fixture_set_chain_shape", FixtureSetChainShape, 2},
    {"physics_fixture_add_point", FixtureAddPoint, 3},
    {"physics_fixture_bind", FixtureBind, 2},
    {"physics_fixture_bind_ext", FixtureBindExt, 4},
    {"physics_fixture_delete", FixtureDelete, 1},
};

}  // namespace physics_world_builtins

// Replaces both hooks at once. Hooks passed with empty members therefore bring back the test on
// g_World and leave new worlds without an adopter.
void Physics_SetRoomHooks(const PhysicsRoomHooks& hooks) { physics_world_builtins::g_roomHooks = hooks; }

// The world and fixture tables have a registration each, so the caller can place each family where
// its numbers belong.
void PhysicsBuiltins_RegisterWorld() { Builtins_AddTable<physics_world_builtins::kWorld, BuiltinSelf::kInstanceAndOther>(); }
void PhysicsBuiltins_RegisterFixtures() { Builtins_AddTable<physics_world_builtins::kFixtures, BuiltinSelf::kInstanceAndOther>(); }
