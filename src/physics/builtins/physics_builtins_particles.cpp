// physics_builtins_particles.cpp - the particle built-ins: single particles, groups, read-out
// into buffers, drawing with a sprite frame and the particle system's settings, each over the
// room's world (its own "name() ..." error without one).
#include <cstdio>
#include <numbers>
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
    if (CPhysicsWorld* world = PhysicsWorld_Current()) return &world->Particles();
    char text[256];
    std::snprintf(text, sizeof text, "%s() %s", name, kPhysicsNoWorld);
    PhysicsBuiltins_Report(text);
    return nullptr;
}

// Arguments [first, first + count) as floats; false after the error for one that is not a finite
// number (one such value would put the whole fluid's neighbour grid out of reach).
bool Floats(const char* name, const RValue* args, int first, int count, float* out) {
    for (int i = 0; i < count; ++i) {
        out[i] = PhysArgF(args, first + i);
        if (!Physics_CheckFinite(name, out[i])) return false;
    }
    return true;
}

// The buffer of argument i, or null after "Illegal Buffer Index".
IBuffer* BufferArg(const RValue* args, int i) {
    IBuffer* buffer = Buffer_Get(PhysArgI(args, i));
    if (!buffer) PhysicsBuiltins_Report("Illegal Buffer Index");
    return buffer;
}

PHYSICS_BUILTIN(Create) {
    (void)self, (void)other, (void)argc;
    Value_SetReal(result, -1);
    CPhysicsParticles* p = Particles("physics_particle_create");
    float v[4];
    if (!p || !Floats("physics_particle_create", args, 1, 4, v)) return;
    const uint32_t flags = PhysArgU(args, 0);
    const int32_t colour = PhysArgI(args, 5);
    const float alpha = PhysArgF(args, 6);
    const int32_t category = PhysArgI(args, 7);
    Value_SetReal(result, p->CreateParticle(flags, v[0], v[1], v[2], v[3], colour, alpha, category));
}

PHYSICS_BUILTIN(Delete) {
    (void)result, (void)self, (void)other, (void)argc;
    if (CPhysicsParticles* p = Particles("physics_particle_delete")) p->DestroyParticle(PhysArgI(args, 0));
}

PHYSICS_BUILTIN(DeleteRegionCircle) {
    (void)result, (void)self, (void)other, (void)argc;
    CPhysicsParticles* p = Particles("physics_particle_delete_region_circle");
    float v[3];
    if (p && Floats("physics_particle_delete_region_circle", args, 0, 3, v)) p->DestroyParticlesInCircle(v[0], v[1], v[2]);
}

PHYSICS_BUILTIN(DeleteRegionBox) {
    (void)result, (void)self, (void)other, (void)argc;
    CPhysicsParticles* p = Particles("physics_particle_delete_region_box");
    float v[4];
    if (p && Floats("physics_particle_delete_region_box", args, 0, 4, v)) p->DestroyParticlesInBox(v[0], v[1], v[2], v[3]);
}

PHYSICS_BUILTIN(DeleteRegionPoly) {
    (void)result, (void)self, (void)other, (void)argc;
    CPhysicsParticles* p = Particles("physics_particle_delete_region_poly");
    if (!p) return;
    CDS_List* list = g_DsLists.Get(PhysArgI(args, 0));
    if (!list) {
        PhysicsBuiltins_Report(DS_MSG_NO_INDEX);
        return;
    }
    // Alternating x and y; an odd last number has no partner and is left out.
    const int32_t count = list->GetCount() / 2;
    if (count == 0) return;
    std::vector<float> points(size_t(count) * 2);
    for (int32_t i = 0; i < count * 2; ++i) {
        points[size_t(i)] = float(Value_ToReal(list->GetItem(i)));
        if (!Physics_CheckFinite("physics_particle_delete_region_poly", points[size_t(i)])) return;
    }
    p->DestroyParticlesInPolygon(points.data(), count);
}

PHYSICS_BUILTIN(SetFlags) {
    (void)result, (void)self, (void)other, (void)argc;
    if (CPhysicsParticles* p = Particles("physics_particle_set_flags")) p->SetParticleFlags(PhysArgI(args, 0), PhysArgU(args, 1));
}

PHYSICS_BUILTIN(SetCategoryFlags) {
    (void)result, (void)self, (void)other, (void)argc;
    if (CPhysicsParticles* p = Particles("physics_particle_set_category_flags"))
        p->SetCategoryFlags(PhysArgI(args, 0), PhysArgU(args, 1));
}

PHYSICS_BUILTIN(Draw) {
    (void)result, (void)self, (void)other, (void)argc;
    CPhysicsParticles* p = Particles("physics_particles_draw");
    if (!p) return;
    const uint32_t mask = PhysArgU(args, 0);
    const int32_t category = PhysArgI(args, 1);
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
    CSprite* sprite = Sprite_Get(PhysArgI(args, 2));
    const int32_t frame = PhysArgI(args, 3);
    const float xScale = PhysArgF(args, 4), yScale = PhysArgF(args, 5);
    const float angle = PhysArgF(args, 6) * std::numbers::pi_v<float> / 180.0f;
    const int32_t colour = PhysArgI(args, 7);
    const float alpha = PhysArgF(args, 8);
    if (sprite) p->DrawParticleSpritesExt(mask, category, sprite, frame, xScale, yScale, angle, colour, alpha);
}

PHYSICS_BUILTIN(Count) {
    (void)self, (void)other, (void)argc, (void)args;
    Value_SetReal(result, -1);
    if (CPhysicsParticles* p = Particles("physics_particle_count")) Value_SetReal(result, p->GetParticleCount());
}

// The read-outs answer -1 whether or not they wrote.
PHYSICS_BUILTIN(GetData) {
    (void)self, (void)other, (void)argc;
    Value_SetReal(result, -1);
    CPhysicsParticles* p = Particles("physics_particle_data");
    if (!p) return;
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer) p->WriteAllParticleData(buffer, PhysArgU(args, 1));
}

PHYSICS_BUILTIN(GetDataParticle) {
    (void)self, (void)other, (void)argc;
    Value_SetReal(result, -1);
    CPhysicsParticles* p = Particles("physics_particle_get_data_particle");
    if (!p) return;
    const int32_t index = PhysArgI(args, 0);
    IBuffer* buffer = BufferArg(args, 1);
    if (buffer) p->WriteOneParticleData(index, buffer, PhysArgU(args, 2));
}

// ----- groups -----

PHYSICS_BUILTIN(GroupBegin) {
    (void)result, (void)self, (void)other, (void)argc;
    CPhysicsParticles* p = Particles("physics_particle_group_begin");
    float v[6];
    if (!p || !Floats("physics_particle_group_begin", args, 2, 6, v)) return;
    const uint32_t flags = PhysArgU(args, 0), groupFlags = PhysArgU(args, 1);
    const int32_t colour = PhysArgI(args, 8);
    const float alpha = PhysArgF(args, 9), strength = PhysArgF(args, 10);
    const int32_t category = PhysArgI(args, 11);
    if (!Physics_CheckFinite("physics_particle_group_begin", strength)) return;
    p->BeginGroup(flags, groupFlags, v[0], v[1], v[2], v[3], v[4], v[5], colour, alpha, strength, category);
}

PHYSICS_BUILTIN(GroupCircle) {
    (void)result, (void)self, (void)other, (void)argc;
    CPhysicsParticles* p = Particles("physics_particle_group_circle");
    float radius;
    if (p && Floats("physics_particle_group_circle", args, 0, 1, &radius)) p->SetGroupCircle(radius);
}

PHYSICS_BUILTIN(GroupBox) {
    (void)result, (void)self, (void)other, (void)argc;
    CPhysicsParticles* p = Particles("physics_particle_group_box");
    float v[2];
    if (p && Floats("physics_particle_group_box", args, 0, 2, v)) p->SetGroupBox(v[0], v[1]);
}

PHYSICS_BUILTIN(GroupPolygon) {
    (void)result, (void)self, (void)other, (void)argc, (void)args;
    if (CPhysicsParticles* p = Particles("physics_particle_group_polygon")) p->SetGroupPolygon();
}

PHYSICS_BUILTIN(GroupAddPoint) {
    (void)result, (void)self, (void)other, (void)argc;
    CPhysicsParticles* p = Particles("physics_particle_group_add_point");
    float v[2];
    if (p && Floats("physics_particle_group_add_point", args, 0, 2, v)) p->AddGroupPoint(v[0], v[1]);
}

PHYSICS_BUILTIN(GroupEnd) {
    (void)self, (void)other, (void)argc, (void)args;
    Value_SetReal(result, -1);
    if (CPhysicsParticles* p = Particles("physics_particle_group_end")) Value_SetReal(result, p->EndGroup());
}

PHYSICS_BUILTIN(GroupJoin) {
    (void)result, (void)self, (void)other, (void)argc;
    if (CPhysicsParticles* p = Particles("physics_particle_group_join")) p->JoinGroups(PhysArgI(args, 0), PhysArgI(args, 1));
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
    const int32_t slot = PhysArgI(args, 0);
    IBuffer* buffer = BufferArg(args, 1);
    if (buffer) p->WriteGroupParticleData(slot, buffer, PhysArgU(args, 2));
}

// A group's figure by slot: -1 without a world, else the layer's answer (0 for a bad slot).
template <typename T, T (CPhysicsParticles::*get)(int32_t) const>
void GroupValue(RValue* result, const RValue* args, const char* name) {
    Value_SetReal(result, -1);
    if (CPhysicsParticles* p = Particles(name)) Value_SetReal(result, double((p->*get)(PhysArgI(args, 0))));
}

#define PHYSICS_GROUP_GETTER(routine, name, type, method)                               \
    PHYSICS_BUILTIN(routine) {                                                          \
        (void)self, (void)other, (void)argc;                                            \
        GroupValue<type, &CPhysicsParticles::method>(result, args, name);               \
    }
PHYSICS_GROUP_GETTER(GroupCount, "physics_particle_group_count", int32_t, GetGroupParticleCount)
PHYSICS_GROUP_GETTER(GroupMass, "physics_particle_group_get_mass", float, GetGroupMass)
PHYSICS_GROUP_GETTER(GroupInertia, "physics_particle_group_get_inertia", float, GetGroupInertia)
PHYSICS_GROUP_GETTER(GroupCentreX, "physics_particle_group_get_centre_x", float, GetGroupCentreX)
PHYSICS_GROUP_GETTER(GroupCentreY, "physics_particle_group_get_centre_y", float, GetGroupCentreY)
PHYSICS_GROUP_GETTER(GroupVelX, "physics_particle_group_get_vel_x", float, GetGroupVelocityX)
PHYSICS_GROUP_GETTER(GroupVelY, "physics_particle_group_get_vel_y", float, GetGroupVelocityY)
PHYSICS_GROUP_GETTER(GroupAngVel, "physics_particle_group_get_ang_vel", float, GetGroupAngularVelocity)
PHYSICS_GROUP_GETTER(GroupX, "physics_particle_group_get_x", float, GetGroupX)
PHYSICS_GROUP_GETTER(GroupY, "physics_particle_group_get_y", float, GetGroupY)
PHYSICS_GROUP_GETTER(GroupAngle, "physics_particle_group_get_angle", float, GetGroupAngle)
PHYSICS_GROUP_GETTER(GetGroupFlags, "physics_particle_get_group_flags", uint32_t, GetGroupFlags)
#undef PHYSICS_GROUP_GETTER

PHYSICS_BUILTIN(SetGroupFlags) {
    (void)result, (void)self, (void)other, (void)argc;
    if (CPhysicsParticles* p = Particles("physics_particle_set_group_flags"))
        p->SetGroupFlags(PhysArgI(args, 0), PhysArgU(args, 1));
}

// ----- the system's settings -----

template <typename T, T (CPhysicsParticles::*get)() const>
void Setting(RValue* result, const char* name) {
    Value_SetReal(result, -1);
    if (CPhysicsParticles* p = Particles(name)) Value_SetReal(result, double((p->*get)()));
}

#define PHYSICS_SETTING_GETTER(routine, name, type, method)                  \
    PHYSICS_BUILTIN(routine) {                                               \
        (void)self, (void)other, (void)argc, (void)args;                     \
        Setting<type, &CPhysicsParticles::method>(result, name);             \
    }
PHYSICS_SETTING_GETTER(GetMaxCount, "physics_particle_max_count", int32_t, GetMaxParticleCount)
PHYSICS_SETTING_GETTER(GetRadius, "physics_particle_radius", float, GetRadius)
PHYSICS_SETTING_GETTER(GetDensity, "physics_particle_density", float, GetDensity)
PHYSICS_SETTING_GETTER(GetDamping, "physics_particle_damping", float, GetDamping)
PHYSICS_SETTING_GETTER(GetGravityScale, "physics_particle_gravity_scale", float, GetGravityScale)
#undef PHYSICS_SETTING_GETTER

PHYSICS_BUILTIN(SetMaxCount) {
    (void)result, (void)self, (void)other, (void)argc;
    if (CPhysicsParticles* p = Particles("physics_particle_set_max_count")) p->SetMaxParticleCount(PhysArgI(args, 0));
}

template <void (CPhysicsParticles::*set)(float)>
void SetSetting(const RValue* args, const char* name) {
    CPhysicsParticles* p = Particles(name);
    float v;
    if (p && Floats(name, args, 0, 1, &v)) (p->*set)(v);
}

#define PHYSICS_SETTING_SETTER(routine, name, method)                        \
    PHYSICS_BUILTIN(routine) {                                               \
        (void)result, (void)self, (void)other, (void)argc;                   \
        SetSetting<&CPhysicsParticles::method>(args, name);                  \
    }
PHYSICS_SETTING_SETTER(SetRadius, "physics_particle_set_radius", SetRadius)
PHYSICS_SETTING_SETTER(SetDensity, "physics_particle_set_density", SetDensity)
PHYSICS_SETTING_SETTER(SetDamping, "physics_particle_set_damping", SetDamping)
PHYSICS_SETTING_SETTER(SetGravityScale, "physics_particle_set_gravity_scale", SetGravityScale)
#undef PHYSICS_SETTING_SETTER

const BuiltinEntry kParticles[] = {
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

const BuiltinEntry kGroups[] = {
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

const BuiltinEntry kSettings[] = {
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

}  // namespace physics_particle_builtins

void PhysicsBuiltins_RegisterParticles() {
    Builtins_AddTable(physics_particle_builtins::kParticles);
    Builtins_AddTable(physics_particle_builtins::kGroups);
    Builtins_AddTable(physics_particle_builtins::kSettings);
}
