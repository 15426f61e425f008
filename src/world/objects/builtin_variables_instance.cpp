// builtin_variables_instance.cpp - the instance built-in variables: every accessor acts on self
// (a global read, with no self, reads nothing); setters convert as the shared conversions say and
// go through the instance's own setters where a change has side effects (boxes, motion coupling,
// the collision tree, depth and layers).
#include <bitset>
#include "runtime/support/seam_registry.h"
#include <cmath>
#include <iterator>

#include "data/ds/ds_tables.h"
#include "runtime/instance/instance.h"
#include "runtime/instance/instance_fields.h"
#include "runtime/support/error.h"
#include "runtime/value/value.h"
#include "runtime/value/value_convert.h"
#include "world/objects/builtin_variables.h"
#include "world/objects/object_definition.h"

namespace {

// The four seams hold the callbacks other subsystems install through the setters near the end.
// Accessors test a callback before calling it and fall back on a plain answer, so the variables
// can be read and written before a subsystem is there.
Seam<BuiltInLayerHooks> g_layers{"BuiltInVariables_SetLayerHooks"};
Seam<BuiltInSpriteSizeFn> g_builtinVariablesInstanceSpriteSize{"BuiltInVariables_SetSpriteSize"};
Seam<BuiltInPhysicsHooks> g_physics{"BuiltInVariables_SetPhysicsHooks"};
Seam<BuiltInGraphicsHooks> g_graphics{"BuiltInVariables_SetGraphicsHooks"};
int32_t g_eventDataMap = -1;

// Answering true lets a getter be written as `s && Real(...)`: without self the write is skipped
// and the getter answers false, with `out` untouched.
bool Real(RValue* out, double v) {
    Value_SetReal(out, v);
    return true;
}

// ----- position and motion -----
// x, y, the previous and start positions and image_speed are the instance record's own float
// fields: their accessors are the record's (instance_fields.h), which the interpreter knows.

// The values an instance keeps apart until they leave their defaults: through its accessors.
#define ACCESSOR_FLOAT_FIELD(Name)                                                              \
    bool GV_##Name(CInstance* s, int32_t, RValue* out) { return s && Real(out, s->Name()); }  \
    bool SV_##Name(CInstance* s, int32_t, RValue* v) {                                        \
        if (s) s->Set##Name(float(BuiltInVariables_Number(v)));                               \
        return true;                                                                          \
    }
// Getter and setter differ without self: the getter answers false, while the setter drops the
// value and still answers true. The number is narrowed to float before it is handed over.
ACCESSOR_FLOAT_FIELD(Friction)
ACCESSOR_FLOAT_FIELD(Gravity)
ACCESSOR_FLOAT_FIELD(GravityDirection)
#undef ACCESSOR_FLOAT_FIELD

// hspeed, vspeed, speed and direction keep each other in step through the instance's setters.
#define COUPLED_FIELD(Name, field, setter)                                                     \
    bool GV_##Name(CInstance* s, int32_t, RValue* out) { return s && Real(out, s->field()); }  \
    bool SV_##Name(CInstance* s, int32_t, RValue* v) {                                       \
        if (s) s->setter(float(BuiltInVariables_Number(v)));                                 \
        return true;                                                                         \
    }
COUPLED_FIELD(HSpeed, HSpeed, SetHSpeed)
COUPLED_FIELD(VSpeed, VSpeed, SetVSpeed)
COUPLED_FIELD(Direction, Direction, SetDirection)
COUPLED_FIELD(Speed, Speed, SetSpeed)
COUPLED_FIELD(ImageXScale, ImageXScale, SetImageXScale)
COUPLED_FIELD(ImageYScale, ImageYScale, SetImageYScale)
COUPLED_FIELD(ImageAngle, ImageAngle, SetImageAngle)
#undef COUPLED_FIELD

bool GV_InCollisionTree(CInstance* s, int32_t, RValue* out) {
    return s && Real(out, (s->instanceFlags & INSTANCE_FLAG_IN_TREE) ? 1 : 0);
}
bool GV_ObjectIndex(CInstance* s, int32_t, RValue* out) { return s && Real(out, s->object_index); }
bool GV_Id(CInstance* s, int32_t, RValue* out) { return s && Real(out, s->id); }

// An index outside the twelve alarms (or none) is alarm 0.
int32_t AlarmIndex(int32_t i) { return (i >= 0 && i < INSTANCE_ALARM_COUNT) ? i : 0; }
// Reading goes through AlarmIndex as writing does, so alarm[-1] names the same alarm 0 in both.
bool GV_Alarm(CInstance* s, int32_t i, RValue* out) { return s && Real(out, s->GetAlarm(AlarmIndex(i))); }
bool SV_Alarm(CInstance* s, int32_t i, RValue* v) {
    if (!s) return true;
    // Rounded down, not to the nearest as the shared integer conversion does: 2.9 sets 2, and -0.5
    // sets -1.
    const double d = std::floor(BuiltInVariables_Number(v));
    s->SetAlarm(AlarmIndex(i), Number_TruncInt32(d));
    return true;
}

// ----- flags -----

bool GV_Solid(CInstance* s, int32_t, RValue* out) { return s && Real(out, (s->instanceFlags & INSTANCE_FLAG_SOLID) ? 1 : 0); }
// Turning solid on tells the collision service about the instance. Turning it off takes the
// instance out again, but just when nothing else needs it there.
bool SV_Solid(CInstance* s, int32_t, RValue* v) {
    if (!s) return true;
    const InstanceServices& services = Instance_Services();
    if (BuiltInVariables_Integer(v) != 0) {
        // The box is marked out of date along with the solid bit, so the next reading of an edge
        // computes it anew; this happens before the collision service is told.
        s->instanceFlags |= INSTANCE_FLAG_SOLID | INSTANCE_FLAG_BBOX_DIRTY;
        if (services.collision) services.collision->MarkMoved(s);
        return true;
    }
    s->instanceFlags &= ~INSTANCE_FLAG_SOLID;
    // Two other reasons keep an instance in the collision service: a mode in which all objects are
    // targets, or its own object's collision flag. An object that cannot be found counts as having
    // no such flag.
    const bool allTargets = services.collision && services.collision->AllObjectsAreTargets();
    const CObject* object = Object_Get(s->object_index);
    const bool objectCollides = object && (object->flags & OBJECT_FLAGS_COLLISIONS);
    if (services.collision && !allTargets && !objectCollides) services.collision->RemoveInstance(s);
    return true;
}

// Changes the one bit and leaves the instance's other flags alone. The value is rounded first, so
// 0.5 becomes 0 and clears the bit while 0.51 sets it.
#define FLAG_FIELD(Name, bit)                                                                          \
    bool GV_##Name(CInstance* s, int32_t, RValue* out) { return s && Real(out, (s->instanceFlags & bit) ? 1 : 0); } \
    bool SV_##Name(CInstance* s, int32_t, RValue* v) {                                               \
        if (s) s->instanceFlags = BuiltInVariables_Integer(v) != 0 ? (s->instanceFlags | bit) : (s->instanceFlags & ~bit); \
        return true;                                                                                 \
    }
// These two take any rounded value but 0 as true, so -1 sets them. The time line flags below use
// the boolean conversion, where -1 clears them.
FLAG_FIELD(Visible, INSTANCE_FLAG_VISIBLE)
FLAG_FIELD(Persistent, INSTANCE_FLAG_PERSISTENT)
#undef FLAG_FIELD

#define BOOL_FLAG_FIELD(Name, bit)                                                                     \
    bool GV_##Name(CInstance* s, int32_t, RValue* out) { return s && Real(out, (s->instanceFlags & bit) ? 1 : 0); } \
    bool SV_##Name(CInstance* s, int32_t, RValue* v) {                                               \
        if (s) s->instanceFlags = BuiltInVariables_Boolean(v) ? (s->instanceFlags | bit) : (s->instanceFlags & ~bit); \
        return true;                                                                                 \
    }
BOOL_FLAG_FIELD(TimelineRunning, INSTANCE_FLAG_TIMELINE_RUNNING)
BOOL_FLAG_FIELD(TimelineLoop, INSTANCE_FLAG_TIMELINE_LOOP)
#undef BOOL_FLAG_FIELD

bool GV_Depth(CInstance* s, int32_t, RValue* out) { return s && Real(out, s->depth); }
bool SV_Depth(CInstance* s, int32_t, RValue* v) {
    if (!s) return true;
    const float d = float(BuiltInVariables_Number(v));
    // The comparison comes after narrowing to float, so that writing the same decimal again counts
    // as no change. Leaving here keeps an unchanged instance out of the depth pass.
    if (d == s->depth) return true;
    s->depth = d;
    // The new depth is stored before the instance is filed. Without the hook it goes on the global
    // list, which takes it once however often the depth changes.
    if (g_layers.depthChanged) g_layers.depthChanged(s);
    else InstanceArray_AppendUnique(&g_InstancesDepthChanged, s);
    return true;
}

// ----- box -----

#define BOX_EDGE(Name, field)                                                                  \
    bool GV_##Name(CInstance* s, int32_t, RValue* out) {                                     \
        if (!s) return false;                                                                \
        if (s->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) s->ComputeBoundingBox(true);        \
        return Real(out, s->field);                                                          \
    }
// The edges are computed on demand: a box marked dirty, as setting solid does, is recomputed
// before the edge is read. The stored fields should therefore not be read directly without the
// same test.
BOX_EDGE(BBoxLeft, bbox_left)
BOX_EDGE(BBoxRight, bbox_right)
BOX_EDGE(BBoxTop, bbox_top)
BOX_EDGE(BBoxBottom, bbox_bottom)
#undef BOX_EDGE

// ----- sprite and image -----

bool GV_SpriteIndex(CInstance* s, int32_t, RValue* out) { return s && Real(out, s->sprite_index); }
// The value goes through Value_ToPtr and is cut to 32 bits, not through the rounding conversion
// that mask_index uses. The instance's setter, not a plain store, makes the change.
bool SV_SpriteIndex(CInstance* s, int32_t, RValue* v) {
    if (s) s->SetSpriteIndex(static_cast<int32_t>(Value_ToPtr(v)));
    return true;
}
bool GV_ImageIndex(CInstance* s, int32_t, RValue* out) { return s && Real(out, s->GetImageIndex()); }
// The number is stored as it comes, with no range applied here, while the getter asks
// GetImageIndex rather than reading the field back.
bool SV_ImageIndex(CInstance* s, int32_t, RValue* v) { if (s) s->image_index = float(BuiltInVariables_Number(v)); return true; }
// Reads -1 while the image is animating, that is at an image speed other than 0, and the frame it
// stands on otherwise.
bool GV_ImageSingle(CInstance* s, int32_t, RValue* out) {
    return s && Real(out, s->image_speed != 0 ? -1.0 : double(s->image_index));
}
// One variable drives two fields. Writing 3 stops the animation on frame 3, and the variable then
// reads 3; writing -1 sets the speed to 1, leaves the frame where it is, and the variable reads
// -1.
bool SV_ImageSingle(CInstance* s, int32_t, RValue* v) {
    if (!s) return true;
    const double d = BuiltInVariables_Number(v);
    if (d < 0) {
        s->image_speed = 1;
    } else {
        s->image_speed = 0;
        s->image_index = float(d);
    }
    return true;
}
bool GV_ImageNumber(CInstance* s, int32_t, RValue* out) { return s && Real(out, s->GetImageNumber()); }

// Width, height and origin of the instance's sprite, scaled; 0 without a sprite.
enum SpriteMeasure { kWidth, kHeight, kXOffset, kYOffset };
// One body serves the four variables, the measure being chosen at compile time by the list's
// entries.
template <SpriteMeasure M>
bool GV_SpriteMeasure(CInstance* s, int32_t, RValue* out) {
    if (!s) return false;
    int32_t w = 0, h = 0, xo = 0, yo = 0;
    // A sprite the library does not know, or a library not yet installed, gives 0 as a valid
    // answer rather than a failed read.
    if (!g_builtinVariablesInstanceSpriteSize || !g_builtinVariablesInstanceSpriteSize(s->sprite_index, &w, &h, &xo, &yo)) return Real(out, 0);
    switch (M) {
    // The scale keeps its sign, so a mirrored sprite has a negative width: 32 pixels at a scale of
    // -2 read -64.
    case kWidth: return Real(out, w * double(s->ImageXScale()));
    case kHeight: return Real(out, h * double(s->ImageYScale()));
    case kXOffset: return Real(out, xo * double(s->ImageXScale()));
    case kYOffset: return Real(out, yo * double(s->ImageYScale()));
    }
    // Reached by none of the four measures; it gives the function a value on each path.
    return Real(out, 0);
}

bool GV_ImageAlpha(CInstance* s, int32_t, RValue* out) { return s && Real(out, s->ImageAlpha()); }
// No range is applied here: a value outside 0 to 1 is passed on to the instance as it is.
bool SV_ImageAlpha(CInstance* s, int32_t, RValue* v) { if (s) s->SetImageAlpha(float(BuiltInVariables_Number(v))); return true; }
bool GV_ImageBlend(CInstance* s, int32_t, RValue* out) { return s && Real(out, s->ImageBlend()); }
// The number passes through 64 bits because colours from 2147483648 to 4294967295 do not fit a
// signed 32-bit integer; -1 ends up as 4294967295.
bool SV_ImageBlend(CInstance* s, int32_t, RValue* v) {
    // A colour: the number's low 32 bits, negative values wrapping.
    if (s) s->SetImageBlend(static_cast<uint32_t>(Number_TruncInt64(BuiltInVariables_Number(v))));
    return true;
}
bool GV_MaskIndex(CInstance* s, int32_t, RValue* out) { return s && Real(out, s->MaskIndex()); }
// Rounds to the nearest with halves to even, so 2.5 selects 2 and 3.5 selects 4.
bool SV_MaskIndex(CInstance* s, int32_t, RValue* v) { if (s) s->SetMaskIndex(BuiltInVariables_Integer(v)); return true; }

// ----- path and time line -----

bool GV_PathIndex(CInstance* s, int32_t, RValue* out) { return s && Real(out, s->PathStateIfAny() ? s->PathStateIfAny()->path_index : -1); }

// An instance may have no path state, and a read then answers 0 without asking for one. Writes go
// through the instance's own setters instead of touching the state here.
#define PATH_FIELD(Name, field, setter)                                                            \
    bool GV_##Name(CInstance* s, int32_t, RValue* out) { return s && Real(out, s->PathStateIfAny() ? s->PathStateIfAny()->field : 0); } \
    bool SV_##Name(CInstance* s, int32_t, RValue* v) {                                           \
        if (s) s->setter(float(BuiltInVariables_Number(v)));                                     \
        return true;                                                                             \
    }
PATH_FIELD(PathPosition, path_position, SetPathPosition)
PATH_FIELD(PathPositionPrevious, path_positionprevious, SetPathPositionPrevious)
PATH_FIELD(PathSpeed, path_speed, SetPathSpeed)
PATH_FIELD(PathScale, path_scale, SetPathScale)
PATH_FIELD(PathOrientation, path_orientation, SetPathOrientation)
#undef PATH_FIELD
bool GV_PathEndAction(CInstance* s, int32_t, RValue* out) { return s && Real(out, s->PathStateIfAny() ? s->PathStateIfAny()->path_endaction : 0); }
// The end action is a whole number, so it is rounded where the other path variables are narrowed
// to float.
bool SV_PathEndAction(CInstance* s, int32_t, RValue* v) { if (s) s->SetPathEndAction(BuiltInVariables_Integer(v)); return true; }

// Without a path state the answer is -1, as for path_index, since 0 would be a usable index.
bool GV_TimelineIndex(CInstance* s, int32_t, RValue* out) { return s && Real(out, s->PathStateIfAny() ? s->PathStateIfAny()->timeline_index : -1); }
bool SV_TimelineIndex(CInstance* s, int32_t, RValue* v) {
    // PathState() is used here without a null test, so it has to hand back a state; the reading
    // side uses PathStateIfAny(), which may give none.
    if (s) s->PathState()->timeline_index = BuiltInVariables_Integer(v);
    return true;
}
// An instance without the state reads -1 for position and speed, unlike the path variables, which
// read 0. Writes go straight into the state's fields.
#define TIMELINE_FIELD(Name, field)                                                                \
    bool GV_##Name(CInstance* s, int32_t, RValue* out) { return s && Real(out, s->PathStateIfAny() ? s->PathStateIfAny()->field : -1); } \
    bool SV_##Name(CInstance* s, int32_t, RValue* v) {                                           \
        if (s) s->PathState()->field = float(BuiltInVariables_Number(v));                        \
        return true;                                                                             \
    }
TIMELINE_FIELD(TimelinePosition, timeline_position)
TIMELINE_FIELD(TimelineSpeed, timeline_speed)
#undef TIMELINE_FIELD

// ----- events -----

bool GV_AsyncLoad(CInstance*, int32_t, RValue* out) { return Real(out, g_AsyncLoadMap); }
// Needs no self, so it also answers a global read.
bool GV_EventData(CInstance*, int32_t, RValue* out) { return Real(out, g_eventDataMap); }

// ----- physics -----

// The error of a physics setter on an instance without a body, naming its object.
void NoBodyError(CInstance* s) {
    // The name may be null, and passing null for a %s is undefined, hence the substitute text
    // below.
    const char* name = Object_GetName(s->object_index);
    Error_Runtime("Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
                  name ? name : "<undefined>");
}

// The scale is thrown away; what counts is whether the hook reports a world.
bool HasWorld() {
    float scale = 0;
    return g_physics.worldScale && g_physics.worldScale(&scale);
}

// `scaled`: the value goes through the room's world scale (it needs the room's world).
template <bool scaled>
bool PhysicsGet(CInstance* s, const char* which, int32_t i, RValue* out) {
    // A missing self is the one case that answers false. A missing body, world or hook, or a name
    // the hook does not know, is a successful read of undefined, so scripts may probe these
    // variables without an error.
    if (!s) return false;
    // The order matters: the hook is called last, when there is a body, a world if the variable
    // needs one, and a hook to call.
    if (!s->PhysicsBody() || (scaled && !HasWorld()) || !g_physics.get || !g_physics.get(s, which, i, out)) {
        Value_Free(out);  // undefined
    }
    return true;
}

// Stricter than reading: where PhysicsGet quietly gives undefined, a write without a world or a
// body raises an error and answers false.
template <bool scaled>
bool PhysicsSet(CInstance* s, const char* which, RValue* v) {
    if (!s) return false;
    // The world is tested before the body, so in a room without physics a scaled variable reports
    // the room, even if the object has no body either.
    if (scaled && !HasWorld()) {
        Error_Runtime("Can not set any physics properties as physics has not been in this room.");
        return false;
    }
    // Without an installed set hook no body can be reached, and the same message is given as for a
    // missing one.
    if (!s->PhysicsBody() || !g_physics.set) {
        NoBodyError(s);
        return false;
    }
    // The value is converted after the checks have passed, and the hook's own answer becomes the
    // setter's.
    return g_physics.set(s, which, BuiltInVariables_Number(v));
}

// The text is what the hooks go by, so it has to match the name they know. The getter passes the
// index on; the setter leaves it out.
#define PHYSICS_RW(Name, text, scaled)                                                                      \
    bool GV_##Name(CInstance* s, int32_t i, RValue* out) { return PhysicsGet<scaled>(s, text, i, out); }  \
    bool SV_##Name(CInstance* s, int32_t, RValue* v) { return PhysicsSet<scaled>(s, text, v); }
// Defines no setter, so the list must register such a variable with a null one.
#define PHYSICS_R(Name, text, scaled) \
    bool GV_##Name(CInstance* s, int32_t i, RValue* out) { return PhysicsGet<scaled>(s, text, i, out); }
// The last argument says whether the room's world is required: without one, phy_position_x reads
// undefined, while phy_rotation asks for nothing but a body and the get hook.
PHYSICS_RW(PhyRotation, "phy_rotation", false)
PHYSICS_RW(PhyPositionX, "phy_position_x", true)
PHYSICS_RW(PhyPositionY, "phy_position_y", true)
PHYSICS_RW(PhyAngularVelocity, "phy_angular_velocity", false)
PHYSICS_RW(PhyLinearVelocityX, "phy_linear_velocity_x", true)
PHYSICS_RW(PhyLinearVelocityY, "phy_linear_velocity_y", true)
PHYSICS_RW(PhySpeedX, "phy_speed_x", true)
PHYSICS_RW(PhySpeedY, "phy_speed_y", true)
PHYSICS_RW(PhyAngularDamping, "phy_angular_damping", false)
PHYSICS_RW(PhyLinearDamping, "phy_linear_damping", false)
PHYSICS_RW(PhyBullet, "phy_bullet", false)
PHYSICS_RW(PhyFixedRotation, "phy_fixed_rotation", false)
PHYSICS_RW(PhyActive, "phy_active", false)
PHYSICS_R(PhyMass, "phy_mass", false)
PHYSICS_R(PhyInertia, "phy_inertia", false)
PHYSICS_R(PhyComX, "phy_com_x", true)
PHYSICS_R(PhyComY, "phy_com_y", true)
PHYSICS_R(PhySpeed, "phy_speed", true)
PHYSICS_R(PhyDynamic, "phy_dynamic", false)
PHYSICS_R(PhyKinematic, "phy_kinematic", false)
PHYSICS_R(PhySleeping, "phy_sleeping", false)
PHYSICS_R(PhyPositionXPrevious, "phy_position_xprevious", true)
PHYSICS_R(PhyPositionYPrevious, "phy_position_yprevious", true)
PHYSICS_R(PhyCollisionPoints, "phy_collision_points", false)
PHYSICS_R(PhyCollisionX, "phy_collision_x", false)
PHYSICS_R(PhyCollisionY, "phy_collision_y", false)
PHYSICS_R(PhyColNormalX, "phy_col_normal_x", false)
PHYSICS_R(PhyColNormalY, "phy_col_normal_y", false)
#undef PHYSICS_RW
#undef PHYSICS_R

// ----- device and step -----

bool GV_DisplayAA(CInstance*, int32_t, RValue* out) { return Real(out, g_graphics.displayAA ? g_graphics.displayAA() : 0); }
// The count of microseconds is widened to double, which holds whole numbers exactly up to 2^53; it
// is 0 while no graphics hook is installed.
bool GV_DeltaTime(CInstance*, int32_t, RValue* out) { return Real(out, double(g_graphics.deltaTime ? g_graphics.deltaTime() : 0)); }
// A constant: it depends on neither the instance nor the graphics hooks.
bool GV_WebGLEnabled(CInstance*, int32_t, RValue* out) { return Real(out, 1); }

// ----- layer -----

bool GV_Layer(CInstance* s, int32_t, RValue* out) {
    if (!s) return false;
    // The flag is tested first, so an instance that is on no layer reads -1 without the hook being
    // asked; a missing hook gives the same answer.
    if (!(s->instanceFlags & INSTANCE_FLAG_ON_LAYER) || !g_layers.visibleLayerId) return Real(out, -1);
    return Real(out, g_layers.visibleLayerId(s));
}
bool SV_Layer(CInstance* s, int32_t, RValue* v) {
    if (!s) return true;
    // Not rounded to the nearest beforehand, unlike the values that go through the shared integer
    // conversion.
    const int32_t id = Number_TruncInt32(BuiltInVariables_Number(v));
    // With the hook, the instance also changes its place in the layers. Without it, just the
    // number is stored and no layer's contents change.
    if (g_layers.moveToLayer) g_layers.moveToLayer(s, id);
    else s->layer = id;
    return true;
}

// Pastes the accessor names together: RW("solid", Solid) registers GV_Solid and SV_Solid. A
// misspelt name therefore fails to compile.
#define RW(name, Name) {name, GV_##Name, SV_##Name, false}
// The null setter is what makes a variable read-only.
#define RO(name, Name) {name, GV_##Name, nullptr, false}
// Takes the accessors of the instance record instead of ones defined here.
#define INSTANCE_FIELD_RW(name, Name) {name, InstanceField_Get##Name, InstanceField_Set##Name, false}
// The order is significant: a variable's id is the number of variables registered before it, so an
// entry inserted here shifts the ids after it. The list is constexpr because AddList reads its
// entries at compile time. Just alarm, phy_collision_x, phy_collision_y and the two phy_col_normal
// entries are marked as taking an index.
constexpr BuiltInVariableDef kInstanceList[] = {
    INSTANCE_FIELD_RW("x", X), INSTANCE_FIELD_RW("y", Y),
    INSTANCE_FIELD_RW("xprevious", XPrevious), INSTANCE_FIELD_RW("yprevious", YPrevious),
    INSTANCE_FIELD_RW("xstart", XStart), INSTANCE_FIELD_RW("ystart", YStart),
    RW("hspeed", HSpeed), RW("vspeed", VSpeed), RW("direction", Direction), RW("speed", Speed),
    RW("friction", Friction), RW("gravity", Gravity), RW("gravity_direction", GravityDirection),
    RO("in_collision_tree", InCollisionTree), RO("object_index", ObjectIndex), RO("id", Id),
    {"alarm", GV_Alarm, SV_Alarm, true},
    RW("solid", Solid), RW("visible", Visible), RW("persistent", Persistent), RW("depth", Depth),
    RO("bbox_left", BBoxLeft), RO("bbox_right", BBoxRight), RO("bbox_top", BBoxTop), RO("bbox_bottom", BBoxBottom),
    RW("sprite_index", SpriteIndex), RW("image_index", ImageIndex),
    RW("image_single", ImageSingle), RO("image_number", ImageNumber),
    {"sprite_width", GV_SpriteMeasure<kWidth>, nullptr, false},
    {"sprite_height", GV_SpriteMeasure<kHeight>, nullptr, false},
    {"sprite_xoffset", GV_SpriteMeasure<kXOffset>, nullptr, false},
    {"sprite_yoffset", GV_SpriteMeasure<kYOffset>, nullptr, false},
    RW("image_xscale", ImageXScale), RW("image_yscale", ImageYScale), RW("image_angle", ImageAngle),
    RW("image_alpha", ImageAlpha), RW("image_blend", ImageBlend), INSTANCE_FIELD_RW("image_speed", ImageSpeed),
    RW("mask_index", MaskIndex),
    RO("path_index", PathIndex), RW("path_position", PathPosition), RW("path_positionprevious", PathPositionPrevious),
    RW("path_speed", PathSpeed), RW("path_scale", PathScale), RW("path_orientation", PathOrientation),
    RW("path_endaction", PathEndAction),
    RW("timeline_index", TimelineIndex), RW("timeline_position", TimelinePosition), RW("timeline_speed", TimelineSpeed),
    RW("timeline_running", TimelineRunning), RW("timeline_loop", TimelineLoop),
    RO("async_load", AsyncLoad), RO("event_data", EventData),
    RW("phy_rotation", PhyRotation), RW("phy_position_x", PhyPositionX), RW("phy_position_y", PhyPositionY),
    RW("phy_angular_velocity", PhyAngularVelocity), RW("phy_linear_velocity_x", PhyLinearVelocityX),
    RW("phy_linear_velocity_y", PhyLinearVelocityY), RW("phy_speed_x", PhySpeedX), RW("phy_speed_y", PhySpeedY),
    RW("phy_angular_damping", PhyAngularDamping), RW("phy_linear_damping", PhyLinearDamping),
    RW("phy_bullet", PhyBullet), RW("phy_fixed_rotation", PhyFixedRotation), RW("phy_active", PhyActive),
    RO("phy_mass", PhyMass), RO("phy_inertia", PhyInertia), RO("phy_com_x", PhyComX), RO("phy_com_y", PhyComY),
    RO("phy_speed", PhySpeed), RO("phy_dynamic", PhyDynamic), RO("phy_kinematic", PhyKinematic),
    RO("phy_sleeping", PhySleeping), RO("phy_position_xprevious", PhyPositionXPrevious),
    RO("phy_position_yprevious", PhyPositionYPrevious), RO("phy_collision_points", PhyCollisionPoints),
    {"phy_collision_x", GV_PhyCollisionX, nullptr, true}, {"phy_collision_y", GV_PhyCollisionY, nullptr, true},
    {"phy_col_normal_x", GV_PhyColNormalX, nullptr, true}, {"phy_col_normal_y", GV_PhyColNormalY, nullptr, true},
    RO("display_aa", DisplayAA), RO("delta_time", DeltaTime), RO("webgl_enabled", WebGLEnabled),
    RW("layer", Layer),
};
#undef RW
#undef RO
#undef INSTANCE_FIELD_RW

// Which built-in variables are arrays, by id (the table holds at most VARIABLE_BUILTIN_MAX).
std::bitset<VARIABLE_BUILTIN_MAX> g_arrayFlags;

}  // namespace

// Replaces the whole set of callbacks: members left null in `hooks` switch back to the fallbacks
// above.
void BuiltInVariables_SetLayerHooks(const BuiltInLayerHooks& hooks) { g_layers = hooks; }
void BuiltInVariables_SetSpriteSize(BuiltInSpriteSizeFn fn) { g_builtinVariablesInstanceSpriteSize = fn; }
void BuiltInVariables_SetPhysicsHooks(const BuiltInPhysicsHooks& hooks) { g_physics = hooks; }
// Gives other code the same hooks the accessors here use, with members that may still be null.
const BuiltInPhysicsHooks& BuiltInVariables_PhysicsHooks() { return g_physics; }
void BuiltInVariables_SetGraphicsHooks(const BuiltInGraphicsHooks& hooks) { g_graphics = hooks; }
// The value stays until the next call, so whoever delivers an event has to set it back to -1
// afterwards.
void BuiltInVariables_SetEventDataMap(int32_t map) { g_eventDataMap = map; }

// The integer and boolean conversions are built on this one, so the three treat strings alike.
double BuiltInVariables_Number(const RValue* value) { return Value_ToReal(value); }

int32_t BuiltInVariables_Integer(const RValue* value) {
    const double d = std::nearbyint(BuiltInVariables_Number(value));  // the default mode rounds halves to even
    return Number_TruncInt32(d);
}

// Negative numbers are false here: -3 fails the test, though it would count as true for visible,
// persistent and solid.
bool BuiltInVariables_Boolean(const RValue* value) { return BuiltInVariables_Integer(value) >= 1; }

// Both 8 and -1 lead to entry 0, so the result can be used as an index into eight entries without
// another test.
int32_t BuiltInVariables_LegacyIndex(int32_t arrayIndex) { return (arrayIndex >= 0 && arrayIndex < 8) ? arrayIndex : 0; }

void BuiltInVariables_AddOne(const char* name, BuiltInGetter getter, BuiltInSetter setter, bool array) {
    // Taken before the variable is added, when the count equals the id it is about to get.
    const int32_t id = Variable_BuiltIn_Count();
    Variable_BuiltIn_Add(name, getter, setter);
    // The bitset's operator[] does not check its range, so an id beyond the table is not recorded.
    if (id < VARIABLE_BUILTIN_MAX) g_arrayFlags[static_cast<size_t>(id)] = array;
}

// The instance list has to come first and the main list has to be opened before addGlobals runs,
// since that call marks where the global variables begin.
void BuiltInVariables_Register(void (*addGlobals)()) {
    // Flags of an earlier registration would otherwise linger on ids that this one does not reach.
    g_arrayFlags.reset();
    BuiltInVariables_AddList<kInstanceList>();
    Variable_BuiltIn_BeginMainList();
    // May be null, which leaves the instance variables alone registered.
    if (addGlobals) addGlobals();
}

bool BuiltInVariables_IsArray(int32_t id) {
    // The range is tested before the bitset is touched, so an unknown id, negative ones included,
    // is simply not an array.
    return id >= 0 && id < VARIABLE_BUILTIN_MAX && g_arrayFlags[static_cast<size_t>(id)];
}
