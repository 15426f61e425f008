// physics_builtins_particles.cpp - the particle built-ins: single particles, groups, read-out
// into buffers, drawing with a sprite frame and the particle system's settings, each over the
// room's world (its own "name() ..." error without one).
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <numbers>
#include <type_traits>
#include <vector>

#include "data/buffer/buffer_table.h"
#include "data/builtins/builtin_table.h"
#include "data/ds/ds_list.h"
#include "data/ds/ds_tables.h"
#include "draw/sprite/sprite_table.h"
#include "physics/builtins/physics_builtins_common.h"
#include "physics/physics_particles.h"
#include "physics/physics_world.h"
#include "runtime/value/value_convert.h"

namespace physics_particle_builtins {

// The room's particles, or null after "<name>() The current room does not have a physics world
// representation".
CPhysicsParticles* Particles(const char* name) {
    // PhysicsWorld_Current is asked directly because PhysicsBuiltins_World would report its own
    // error without the built-in's name. The pointer leads into the room's world, so each built-in
    // fetches it anew and none keeps it.
    if (CPhysicsWorld* world = PhysicsWorld_Current()) return &world->Particles();
    char text[256];
    // Joins the name and the shared text, as in "physics_particle_count() The current room does
    // not have a physics world representation".
    std::snprintf(text, sizeof text, "%s() %s", name, kPhysicsNoWorld);
    PhysicsBuiltins_Report(text);
    return nullptr;
}

// What an argument stands for: pixels, pixels a second, degrees (a second) or a plain factor.
// Radius and Weight: the system's size and density, which it divides by (above 0).
enum class ParticleArg : uint8_t { Pixels, PixelSpeed, Degrees, DegreeSpeed, Factor, Radius, Weight };

// Arguments [first, first + count) as floats, each of its kind; false after the error for one
// that is not a finite number or is past the world's range (one such value would put the whole
// fluid's neighbour grid out of reach, or its pushes on bodies out of the float range).
bool Floats(const char* name, const RValue* args, int first, int count, float* out, std::initializer_list<ParticleArg> kinds) {
    // The callers here have already got the particles from Particles(), so a world exists by then;
    // the scale of 1 only keeps this function from reading through a null pointer.
    const CPhysicsWorld* world = PhysicsWorld_Current();
    const double scale = world ? world->Scale() : 1.0;
    // One degree in radians, about 0.01745, so 180 degrees are weighed as about 3.14159. It serves
    // the check alone: `out` keeps the degrees the script gave.
    constexpr double kDegrees = std::numbers::pi / 180;
    for (int i = 0; i < count; ++i) {
        out[i] = PhysArgF(args, first + i);
        // The last kind repeats for the remaining arguments. With {kPx} and a count of 4 the index
        // is min(i, 0), so all four are pixels; with four kinds each argument has its own. The
        // list must not be empty, as size() - 1 would wrap round to a huge index.
        const ParticleArg kind = kinds.begin()[std::min<size_t>(size_t(i), kinds.size() - 1)];
        // Starts as false, so a kind without a case below is refused rather than let through.
        bool fits = false;
        switch (kind) {
        // The last argument turns the script's unit into the one the limit is set in: the world's
        // scale for pixels, kDegrees for angles. PixelSpeed and DegreeSpeed therefore share
        // PhysicsQuantity::Speed and differ only in that factor. Factor and Weight have no unit to
        // convert and pass none.
        case ParticleArg::Pixels: fits = Physics_CheckValue(name, out[i], PhysicsQuantity::Length, scale); break;
        case ParticleArg::PixelSpeed: fits = Physics_CheckValue(name, out[i], PhysicsQuantity::Speed, scale); break;
        case ParticleArg::Degrees: fits = Physics_CheckValue(name, out[i], PhysicsQuantity::Angle, kDegrees); break;
        case ParticleArg::DegreeSpeed: fits = Physics_CheckValue(name, out[i], PhysicsQuantity::Speed, kDegrees); break;
        case ParticleArg::Factor: fits = Physics_CheckValue(name, out[i], PhysicsQuantity::Factor); break;
        case ParticleArg::Radius: fits = Physics_CheckValue(name, out[i], PhysicsQuantity::Size, scale); break;
        case ParticleArg::Weight: fits = Physics_CheckValue(name, out[i], PhysicsQuantity::Weight); break;
        }
        // Stops at the first bad argument, which leaves the rest of `out` unset. A caller must not
        // read the array after false.
        if (!fits) return false;
    }
    return true;
}
// Short names for the two commonest kinds, to keep the lists in the calls below readable.
constexpr ParticleArg kPx = ParticleArg::Pixels, kPxSpeed = ParticleArg::PixelSpeed;

// The buffer of argument i, or null after "Illegal Buffer Index".
IBuffer* BufferArg(const RValue* args, int i) {
    // The index comes from the script and may name no buffer, so each caller tests the returned
    // pointer before writing.
    IBuffer* buffer = Buffer_Get(PhysArgI(args, i));
    if (!buffer) PhysicsBuiltins_Report("Illegal Buffer Index");
    return buffer;
}

PHYSICS_BUILTIN(Create) {
    (void)self, (void)other, (void)argc;
    // The answer for each failure below, whether there is no world or a number is refused; a
    // particle made at the end replaces it.
    Value_SetReal(result, -1);
    CPhysicsParticles* p = Particles("physics_particle_create");
    if (!p) return;
    const uint32_t flags = PhysArgU(args, 0);
    float v[4];
    // Arguments 1 to 4 land in v[0] to v[3]: two pixel positions, then two speeds in pixels a
    // second. The flags stand before them and colour, alpha and category after them, as arguments
    // 5 to 7. A refused number returns before CreateParticle, so no particle is made from
    // half-checked input.
    if (!Floats("physics_particle_create", args, 1, 4, v, {kPx, kPx, kPxSpeed, kPxSpeed})) return;
    const int32_t colour = PhysArgI(args, 5);
    const float alpha = PhysArgF(args, 6);
    const int32_t category = PhysArgI(args, 7);
    Value_SetReal(result, p->CreateParticle(flags, v[0], v[1], v[2], v[3], colour, alpha, category));
}

PHYSICS_BUILTIN(Delete) {
    (void)result, (void)self, (void)other, (void)argc;
    // The particle's index is read only when there is a world to delete it from.
    if (CPhysicsParticles* p = Particles("physics_particle_delete")) p->DestroyParticle(PhysArgI(args, 0));
}

PHYSICS_BUILTIN(DeleteRegionCircle) {
    (void)result, (void)self, (void)other, (void)argc;
    CPhysicsParticles* p = Particles("physics_particle_delete_region_circle");
    float v[3];
    // The single kPx covers all three numbers, so each is checked as a length in pixels. `p` is
    // tested first, and `v` holds values only once Floats has answered true; the order of the two
    // tests guards both.
    if (p && Floats("physics_particle_delete_region_circle", args, 0, 3, v, {kPx})) p->DestroyParticlesInCircle(v[0], v[1], v[2]);
}

PHYSICS_BUILTIN(DeleteRegionBox) {
    (void)result, (void)self, (void)other, (void)argc;
    CPhysicsParticles* p = Particles("physics_particle_delete_region_box");
    float v[4];
    // All four numbers are checked as pixel lengths through the repeated kPx, and one refused
    // number leaves every particle in place.
    if (p && Floats("physics_particle_delete_region_box", args, 0, 4, v, {kPx})) p->DestroyParticlesInBox(v[0], v[1], v[2], v[3]);
}

PHYSICS_BUILTIN(DeleteRegionPoly) {
    (void)result, (void)self, (void)other, (void)argc;
    CPhysicsParticles* p = Particles("physics_particle_delete_region_poly");
    if (!p) return;
    // The polygon comes as the index of a list and not as arguments, since its number of points
    // varies while the table fixes this built-in at one argument.
    CDS_List* list = g_DsLists.Get(PhysArgI(args, 0));
    if (!list) {
        PhysicsBuiltins_Report(DS_MSG_NO_INDEX);
        return;
    }
    // Alternating x and y; an odd last number has no partner and is left out.
    const int32_t count = list->GetCount() / 2;
    // An empty list and a list of one number both give 0 points and end here, without an error.
    if (count == 0) return;
    // Sized in floats, two a point. A list of 7 numbers gives a count of 3, so 6 floats are filled
    // from items 0 to 5 and item 6 is never read.
    std::vector<float> points(size_t(count) * 2);
    for (int32_t i = 0; i < count * 2; ++i) {
        // Narrowed to float before the check, so the value that is checked is the very one handed
        // to the particle layer.
        points[size_t(i)] = float(Value_ToReal(list->GetItem(i)));
        const double scale = PhysicsWorld_Current() ? PhysicsWorld_Current()->Scale() : 1.0;
        // One refused coordinate drops the whole call. The deletion waits until the loop has
        // passed every number, so no part of the polygon is applied.
        if (!Physics_CheckValue("physics_particle_delete_region_poly", points[size_t(i)], PhysicsQuantity::Length, scale)) return;
    }
    // The second argument counts points, not floats: 3 for a buffer of 6. The buffer is freed when
    // this built-in returns.
    p->DestroyParticlesInPolygon(points.data(), count);
}

PHYSICS_BUILTIN(SetFlags) {
    (void)result, (void)self, (void)other, (void)argc;
    if (CPhysicsParticles* p = Particles("physics_particle_set_flags")) {
        // Read into locals so that argument 0 is converted before argument 1. Inside a call's
        // argument list C++ leaves that order open, which would matter as soon as a conversion has
        // an effect such as an error.
        const int32_t arg0 = PhysArgI(args, 0);
        const uint32_t arg1 = PhysArgU(args, 1);
        p->SetParticleFlags(arg0, arg1);
    }
}

PHYSICS_BUILTIN(SetCategoryFlags) {
    (void)result, (void)self, (void)other, (void)argc;
    if (CPhysicsParticles* p = Particles("physics_particle_set_category_flags")) {
        // Locals again, to convert the category argument before the flags.
        const int32_t arg0 = PhysArgI(args, 0);
        const uint32_t arg1 = PhysArgU(args, 1);
        p->SetCategoryFlags(arg0, arg1);
    }
}

PHYSICS_BUILTIN(Draw) {
    (void)result, (void)self, (void)other, (void)argc;
    CPhysicsParticles* p = Particles("physics_particles_draw");
    if (!p) return;
    const uint32_t mask = PhysArgU(args, 0);
    const int32_t category = PhysArgI(args, 1);
    // The sprite is looked up in its turn but tested only after the frame has been read. An index
    // without a sprite draws nothing, and this routine adds no report of its own.
    CSprite* sprite = Sprite_Get(PhysArgI(args, 2));
    const int32_t frame = PhysArgI(args, 3);
    if (sprite) p->DrawParticleSprites(mask, category, sprite, frame);
}

PHYSICS_BUILTIN(DrawExt) {
    (void)result, (void)self, (void)other, (void)argc;
    CPhysicsParticles* p = Particles("physics_particles_draw");
    if (!p) return;
    const uint32_t mask = PhysArgU(args, 0);
    const int32_t category = PhysArgI(args, 1);
    // As in Draw, a missing sprite is held as null until the remaining arguments have been read,
    // so all nine are converted either way.
    CSprite* sprite = Sprite_Get(PhysArgI(args, 2));
    const int32_t frame = PhysArgI(args, 3);
    const float xScale = PhysArgF(args, 4), yScale = PhysArgF(args, 5);
    // The drawing call is given radians: 90 degrees become 90 * pi / 180, about 1.5708.
    // pi_v<float> keeps the sum in float.
    const float angle = PhysArgF(args, 6) * std::numbers::pi_v<float> / 180.0f;
    const int32_t colour = PhysArgI(args, 7);
    const float alpha = PhysArgF(args, 8);
    if (sprite) p->DrawParticleSpritesExt(mask, category, sprite, frame, xScale, yScale, angle, colour, alpha);
}

PHYSICS_BUILTIN(Count) {
    (void)self, (void)other, (void)argc, (void)args;
    // Kept only when there is no world, so a script can tell -1 from the 0 of a world without
    // particles.
    Value_SetReal(result, -1);
    if (CPhysicsParticles* p = Particles("physics_particle_count")) Value_SetReal(result, p->GetParticleCount());
}

// The read-outs answer -1 whether or not they wrote.
PHYSICS_BUILTIN(GetData) {
    (void)self, (void)other, (void)argc;
    Value_SetReal(result, -1);
    CPhysicsParticles* p = Particles("physics_particle_data");
    if (!p) return;
    // The buffer is argument 0 here, while the two read-outs for one particle and for one group
    // have it as argument 1, after their index or slot.
    IBuffer* buffer = BufferArg(args, 0);
    // The mask argument is read only once the buffer is known to exist.
    if (buffer) p->WriteAllParticleData(buffer, PhysArgU(args, 1));
}

PHYSICS_BUILTIN(GetDataParticle) {
    (void)self, (void)other, (void)argc;
    Value_SetReal(result, -1);
    CPhysicsParticles* p = Particles("physics_particle_get_data_particle");
    if (!p) return;
    // Read before the buffer look-up, so the arguments are converted in script order even when the
    // buffer then turns out to be missing.
    const int32_t index = PhysArgI(args, 0);
    IBuffer* buffer = BufferArg(args, 1);
    if (buffer) p->WriteOneParticleData(index, buffer, PhysArgU(args, 2));
}

// ----- groups -----

PHYSICS_BUILTIN(GroupBegin) {
    (void)result, (void)self, (void)other, (void)argc;
    // A group is described over several script calls. What has been gathered so far is kept by the
    // world's particle layer and not by these routines, which each fetch the layer again and pass
    // on their own part until GroupEnd asks for the result.
    CPhysicsParticles* p = Particles("physics_particle_group_begin");
    if (!p) return;
    const uint32_t flags = PhysArgU(args, 0), groupFlags = PhysArgU(args, 1);
    float v[6];
    // Arguments 2 to 7, with the kinds matched by place: two positions, an angle in degrees, two
    // speeds in pixels a second and a turning speed in degrees a second. Reordering the arguments
    // means reordering this list too, or an angle would be checked against the limit for lengths.
    if (!Floats("physics_particle_group_begin", args, 2, 6, v,
                {kPx, kPx, ParticleArg::Degrees, kPxSpeed, kPxSpeed, ParticleArg::DegreeSpeed}))
        return;
    const int32_t colour = PhysArgI(args, 8);
    const float alpha = PhysArgF(args, 9), strength = PhysArgF(args, 10);
    // The last of the twelve arguments that the table gives for this built-in.
    const int32_t category = PhysArgI(args, 11);
    // The strength sits at argument 10, past the colour and alpha, so it falls outside the run
    // that Floats reads and has a check of its own. Both checks come before BeginGroup, so a
    // refused number begins no group.
    if (!Physics_CheckValue("physics_particle_group_begin", strength, PhysicsQuantity::Factor)) return;
    // v[2] and v[5] go on in degrees and degrees a second, because Floats uses its factors only to
    // check. DrawExt differs: it converts its angle before the call.
    p->BeginGroup(flags, groupFlags, v[0], v[1], v[2], v[3], v[4], v[5], colour, alpha, strength, category);
}

PHYSICS_BUILTIN(GroupCircle) {
    (void)result, (void)self, (void)other, (void)argc;
    CPhysicsParticles* p = Particles("physics_particle_group_circle");
    float radius;
    // A single float passed by address serves as an array of one. It is set only when Floats
    // answers true, which the && guarantees before it is used.
    if (p && Floats("physics_particle_group_circle", args, 0, 1, &radius, {kPx})) p->SetGroupCircle(radius);
}

PHYSICS_BUILTIN(GroupBox) {
    (void)result, (void)self, (void)other, (void)argc;
    CPhysicsParticles* p = Particles("physics_particle_group_box");
    float v[2];
    // Both sizes are checked as pixel lengths before either reaches the layer, so the box is never
    // set from one good number and one refused.
    if (p && Floats("physics_particle_group_box", args, 0, 2, v, {kPx})) p->SetGroupBox(v[0], v[1]);
}

PHYSICS_BUILTIN(GroupPolygon) {
    (void)result, (void)self, (void)other, (void)argc, (void)args;
    // Uses no script argument. The coordinates go to the layer one pair at a time through
    // GroupAddPoint.
    if (CPhysicsParticles* p = Particles("physics_particle_group_polygon")) p->SetGroupPolygon();
}

PHYSICS_BUILTIN(GroupAddPoint) {
    (void)result, (void)self, (void)other, (void)argc;
    CPhysicsParticles* p = Particles("physics_particle_group_add_point");
    float v[2];
    // One call adds one point. A refused coordinate leaves out that point alone; those added
    // before it are not touched from here.
    if (p && Floats("physics_particle_group_add_point", args, 0, 2, v, {kPx})) p->AddGroupPoint(v[0], v[1]);
}

PHYSICS_BUILTIN(GroupEnd) {
    (void)self, (void)other, (void)argc, (void)args;
    Value_SetReal(result, -1);
    // Whatever EndGroup answers goes to the script as it is, and -1 remains when there was no
    // world to ask.
    if (CPhysicsParticles* p = Particles("physics_particle_group_end")) Value_SetReal(result, p->EndGroup());
}

PHYSICS_BUILTIN(GroupJoin) {
    (void)result, (void)self, (void)other, (void)argc;
    if (CPhysicsParticles* p = Particles("physics_particle_group_join")) {
        // Locals fix the order of conversion, so the first group named is the first one read.
        const int32_t arg0 = PhysArgI(args, 0);
        const int32_t arg1 = PhysArgI(args, 1);
        p->JoinGroups(arg0, arg1);
    }
}

PHYSICS_BUILTIN(GroupDelete) {
    (void)result, (void)self, (void)other, (void)argc;
    if (CPhysicsParticles* p = Particles("physics_particle_group_delete")) p->DeleteGroup(PhysArgI(args, 0));
}

PHYSICS_BUILTIN(GroupGetData) {
    (void)self, (void)other, (void)argc;
    Value_SetReal(result, -1);
    CPhysicsParticles* p = Particles("physics_particle_group_get_data");
    if (!p) return;
    // The slot picks the group and is handed on unchecked by this routine; the layer's
    // WriteGroupParticleData gets it together with the buffer.
    const int32_t slot = PhysArgI(args, 0);
    IBuffer* buffer = BufferArg(args, 1);
    if (buffer) p->WriteGroupParticleData(slot, buffer, PhysArgU(args, 2));
}

// A built-in that hands its result and arguments to `routine`, with its own name for reports.
#define PHYSICS_PARTICLES_BUILTIN(fname, name, routine)   \
    PHYSICS_BUILTIN(fname) {                              \
        (void)self, (void)other, (void)argc;              \
        routine(result, args, name);                      \
    }

// A figure of the system, or of a group by its slot (the first argument): -1 without a world,
// else the layer's answer (0 for a bad slot).
template <auto get>
void Figure(RValue* result, const RValue* args, const char* name) {
    // Set first, so a missing world leaves -1 in place; the getter is called only after that test.
    Value_SetReal(result, -1);
    CPhysicsParticles* p = Particles(name);
    if (!p) return;
    // Chooses by the getter's signature: one that accepts an int32 is given argument 0 as the
    // group's slot, one without parameters is called bare. GetGroupMass takes the first way and
    // GetRadius the second. It has to be `if constexpr`, because the branch not taken would not
    // compile for that getter.
    if constexpr (std::is_invocable_v<decltype(get), CPhysicsParticles*, int32_t>)
        Value_SetReal(result, double((p->*get)(PhysArgI(args, 0))));
    else
        Value_SetReal(result, double((p->*get)()));
}

// Makes a built-in from a getter's name alone: GroupMass becomes a routine that calls Figure with
// &CPhysicsParticles::GetGroupMass. The getter must not be overloaded, or its address could not
// stand for the `auto` parameter.
#define PHYSICS_FIGURE(fname, name, method) PHYSICS_PARTICLES_BUILTIN(fname, name, Figure<&CPhysicsParticles::method>)
PHYSICS_FIGURE(GroupCount, "physics_particle_group_count", GetGroupParticleCount)
PHYSICS_FIGURE(GroupMass, "physics_particle_group_get_mass", GetGroupMass)
PHYSICS_FIGURE(GroupInertia, "physics_particle_group_get_inertia", GetGroupInertia)
PHYSICS_FIGURE(GroupCentreX, "physics_particle_group_get_centre_x", GetGroupCentreX)
PHYSICS_FIGURE(GroupCentreY, "physics_particle_group_get_centre_y", GetGroupCentreY)
PHYSICS_FIGURE(GroupVelX, "physics_particle_group_get_vel_x", GetGroupVelocityX)
PHYSICS_FIGURE(GroupVelY, "physics_particle_group_get_vel_y", GetGroupVelocityY)
PHYSICS_FIGURE(GroupAngVel, "physics_particle_group_get_ang_vel", GetGroupAngularVelocity)
PHYSICS_FIGURE(GroupX, "physics_particle_group_get_x", GetGroupX)
PHYSICS_FIGURE(GroupY, "physics_particle_group_get_y", GetGroupY)
PHYSICS_FIGURE(GroupAngle, "physics_particle_group_get_angle", GetGroupAngle)
PHYSICS_FIGURE(GetGroupFlags, "physics_particle_get_group_flags", GetGroupFlags)

PHYSICS_BUILTIN(SetGroupFlags) {
    (void)result, (void)self, (void)other, (void)argc;
    if (CPhysicsParticles* p = Particles("physics_particle_set_group_flags")) {
        // Locals keep the slot's conversion ahead of the flags'.
        const int32_t arg0 = PhysArgI(args, 0);
        const uint32_t arg1 = PhysArgU(args, 1);
        p->SetGroupFlags(arg0, arg1);
    }
}

// ----- the system's settings -----

PHYSICS_FIGURE(GetMaxCount, "physics_particle_max_count", GetMaxParticleCount)
PHYSICS_FIGURE(GetRadius, "physics_particle_radius", GetRadius)
PHYSICS_FIGURE(GetDensity, "physics_particle_density", GetDensity)
PHYSICS_FIGURE(GetDamping, "physics_particle_damping", GetDamping)
PHYSICS_FIGURE(GetGravityScale, "physics_particle_gravity_scale", GetGravityScale)

PHYSICS_BUILTIN(SetMaxCount) {
    (void)result, (void)self, (void)other, (void)argc;
    // A whole number with no unit, so it is read as an int and takes neither Floats nor the
    // SetSetting template, which handles floats.
    if (CPhysicsParticles* p = Particles("physics_particle_set_max_count")) p->SetMaxParticleCount(PhysArgI(args, 0));
}

// A setting of one real within the world's range; nothing without a world.
template <void (CPhysicsParticles::*set)(float), ParticleArg kind>
void SetSetting(RValue*, const RValue* args, const char* name) {
    // Each use of this template is its own function for one setter and one kind, both fixed at
    // compile time, so the built-ins made from it cannot mix up a limit and a setting.
    CPhysicsParticles* p = Particles(name);
    float v;
    // The tests run left to right: first the world, then the number, then the setter. A refused
    // number leaves the setting as it was.
    if (p && Floats(name, args, 0, 1, &v, {kind})) (p->*set)(v);
}

// SetSetting has two template arguments, and the preprocessor would split them at the comma. The
// parentheses round the whole name keep it as one macro argument; PHYSICS_FIGURE has no comma and
// needs none.
#define PHYSICS_SETTING_SETTER(fname, name, method, kind) \
    PHYSICS_PARTICLES_BUILTIN(fname, name, (SetSetting<&CPhysicsParticles::method, kind>))
// The kind picks the limit: the radius is a size in pixels and is checked with the world's scale,
// the density is a weight, and damping and gravity scale are plain factors without a unit.
PHYSICS_SETTING_SETTER(SetRadius, "physics_particle_set_radius", SetRadius, ParticleArg::Radius)
PHYSICS_SETTING_SETTER(SetDensity, "physics_particle_set_density", SetDensity, ParticleArg::Weight)
PHYSICS_SETTING_SETTER(SetDamping, "physics_particle_set_damping", SetDamping, ParticleArg::Factor)
PHYSICS_SETTING_SETTER(SetGravityScale, "physics_particle_set_gravity_scale", SetGravityScale, ParticleArg::Factor)

constexpr BuiltinEntry kParticles[] = {
    {"physics_particle_create", Create, 8},
    {"physics_particle_delete", Delete, 1},
    {"physics_particle_delete_region_circle", DeleteRegionCircle, 3},
    {"physics_particle_delete_region_box", DeleteRegionBox, 4},
    {"physics_particle_delete_region_poly", DeleteRegionPoly, 1},
    {"physics_particle_set_flags", SetFlags, 2},
    {"physics_particle_set_category_flags", SetCategoryFlags, 2},
    {"physics_particle_draw", Draw, 4},
    {"physics_particle_draw_ext", DrawExt, 9},
    {"physics_particle_count", Count, 0},
    {"physics_particle_get_data", GetData, 2},
    {"physics_particle_get_data_particle", GetDataParticle, 3},
};

// The group rows form a table of their own that is registered after kParticles. The two group flag
// built-ins belong here as well, although their script names lack the "particle_group" part.
constexpr BuiltinEntry kGroups[] = {
    {"physics_particle_group_begin", GroupBegin, 12},
    {"physics_particle_group_circle", GroupCircle, 2},
    {"physics_particle_group_box", GroupBox, 3},
    {"physics_particle_group_polygon", GroupPolygon, 1},
    {"physics_particle_group_add_point", GroupAddPoint, 3},
    {"physics_particle_group_end", GroupEnd, 0},
    {"physics_particle_group_join", GroupJoin, 2},
    {"physics_particle_group_delete", GroupDelete, 1},
    {"physics_particle_group_count", GroupCount, 1},
    {"physics_particle_group_get_data", GroupGetData, 3},
    {"physics_particle_group_get_mass", GroupMass, 1},
    {"physics_particle_group_get_inertia", GroupInertia, 1},
    {"physics_particle_group_get_centre_x", GroupCentreX, 1},
    {"physics_particle_group_get_centre_y", GroupCentreY, 1},
    {"physics_particle_group_get_vel_x", GroupVelX, 1},
    {"physics_particle_group_get_vel_y", GroupVelY, 1},
    {"physics_particle_group_get_ang_vel", GroupAngVel, 1},
    {"physics_particle_group_get_x", GroupX, 1},
    {"physics_particle_group_get_y", GroupY, 1},
    {"physics_particle_group_get_angle", GroupAngle, 1},
    {"physics_particle_set_group_flags", SetGroupFlags, 2},
    {"physics_particle_get_group_flags", GetGroupFlags, 1},
};

// The getters take no argument and the setters one. The getters go through Figure's branch without
// a slot, so no argument is read for them.
constexpr BuiltinEntry kSettings[] = {
    {"physics_particle_get_max_count", GetMaxCount, 0},
    {"physics_particle_get_radius", GetRadius, 0},
    {"physics_particle_get_density", GetDensity, 0},
    {"physics_particle_get_damping", GetDamping, 0},
    {"physics_particle_get_gravity_scale", GetGravityScale, 0},
    {"physics_particle_set_max_count", SetMaxCount, 1},
    {"physics_particle_set_radius", SetRadius, 1},
    {"physics_particle_set_density", SetDensity, 1},
    {"physics_particle_set_damping", SetDamping, 1},
    {"physics_particle_set_gravity_scale", SetGravityScale, 1},
};

#undef PHYSICS_SETTING_SETTER
#undef PHYSICS_FIGURE
#undef PHYSICS_PARTICLES_BUILTIN

}  // namespace physics_particle_builtins

// Three tables make up one family. They are added as particles, groups, settings, and since the
// registry numbers entries in that order, swapping two of these calls would renumber the
// built-ins.
void PhysicsBuiltins_RegisterParticles() {
    Builtins_AddTable<physics_particle_builtins::kParticles, BuiltinSelf::kInstanceAndOther>();
    Builtins_AddTable<physics_particle_builtins::kGroups, BuiltinSelf::kInstanceAndOther>();
    Builtins_AddTable<physics_particle_builtins::kSettings, BuiltinSelf::kInstanceAndOther>();
}
