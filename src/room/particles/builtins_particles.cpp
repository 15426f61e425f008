// builtins_particles.cpp - thin wrappers over the particle types, systems, emitters and effects.
// Arguments are read from the last to the first, so that when several are of a wrong kind the
// error names the last one.
#include "room/particles/builtins_particles.h"

#include "datafile/game_header.h"
#include "data/builtins/builtin_table.h"
#include "room/particles/effects.h"
#include "room/particles/particle_draw.h"
#include "room/particles/particle_emitter.h"
#include "room/particles/particle_system.h"
#include "room/particles/particle_type.h"
#include "room/layers/layers.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

#define BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
#define UNUSED_ARGS \
    (void)result;   \
    (void)self;     \
    (void)other;    \
    (void)argc;     \
    (void)args

inline float ParticlesF(RValue* args, int i) { return JXGF(args, i); }
inline int32_t ParticlesI(RValue* args, int i) { return JXGI32(args, i); }
inline uint32_t ParticlesC(RValue* args, int i) { return static_cast<uint32_t>(JXGI32(args, i)); }
inline bool ParticlesB(RValue* args, int i) { return JXGB(args, i); }

// ----- types -----

BUILTIN(F_PartTypeCreate) {
    UNUSED_ARGS;
    Value_SetReal(result, ParticleType_Create());
}
BUILTIN(F_PartTypeDestroy) {
    UNUSED_ARGS;
    ParticleType_Destroy(ParticlesI(args, 0));
}
BUILTIN(F_PartTypeExists) {
    UNUSED_ARGS;
    Value_SetReal(result, ParticleType_Exists(ParticlesI(args, 0)) ? 1 : 0);
}
BUILTIN(F_PartTypeClear) {
    UNUSED_ARGS;
    ParticleType_Clear(ParticlesI(args, 0));
}
BUILTIN(F_PartTypeShape) {
    UNUSED_ARGS;
    const int32_t shape = ParticlesI(args, 1);
    ParticleType_SetShape(ParticlesI(args, 0), shape);
}
BUILTIN(F_PartTypeSprite) {
    UNUSED_ARGS;
    const bool random = ParticlesB(args, 4), stretch = ParticlesB(args, 3), animate = ParticlesB(args, 2);
    const int32_t sprite = ParticlesI(args, 1);
    ParticleType_SetSprite(ParticlesI(args, 0), sprite, animate, stretch, random);
}

// Four reals after the type: size, speed and direction.
template <void (*Set)(int32_t, float, float, float, float)>
BUILTIN(F_FourReals) {
    UNUSED_ARGS;
    const float wiggle = ParticlesF(args, 4), increase = ParticlesF(args, 3), maximum = ParticlesF(args, 2), minimum = ParticlesF(args, 1);
    Set(ParticlesI(args, 0), minimum, maximum, increase, wiggle);
}
BUILTIN(F_PartTypeScale) {
    UNUSED_ARGS;
    const float ys = ParticlesF(args, 2), xs = ParticlesF(args, 1);
    ParticleType_SetScale(ParticlesI(args, 0), xs, ys);
}
BUILTIN(F_PartTypeLife) {
    UNUSED_ARGS;
    const int32_t maximum = ParticlesI(args, 2), minimum = ParticlesI(args, 1);
    ParticleType_SetLife(ParticlesI(args, 0), minimum, maximum);
}
template <void (*Set)(int32_t, int32_t, int32_t)>
BUILTIN(F_Spawn) {
    UNUSED_ARGS;
    const int32_t type = ParticlesI(args, 2), number = ParticlesI(args, 1);
    Set(ParticlesI(args, 0), number, type);
}
BUILTIN(F_PartTypeOrientation) {
    UNUSED_ARGS;
    const bool relative = ParticlesB(args, 5);
    const float wiggle = ParticlesF(args, 4), increase = ParticlesF(args, 3), maximum = ParticlesF(args, 2), minimum = ParticlesF(args, 1);
    ParticleType_SetOrientation(ParticlesI(args, 0), minimum, maximum, increase, wiggle, relative);
}
BUILTIN(F_PartTypeGravity) {
    UNUSED_ARGS;
    const float direction = ParticlesF(args, 2), amount = ParticlesF(args, 1);
    ParticleType_SetGravity(ParticlesI(args, 0), amount, direction);
}
BUILTIN(F_PartTypeColourMix) {
    UNUSED_ARGS;
    const uint32_t c2 = ParticlesC(args, 2), c1 = ParticlesC(args, 1);
    ParticleType_SetColourMix(ParticlesI(args, 0), c1, c2);
}
template <void (*Set)(int32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)>
BUILTIN(F_SixWords) {
    UNUSED_ARGS;
    uint32_t w[6];
    for (int i = 6; i >= 1; --i) w[i - 1] = ParticlesC(args, i);
    Set(ParticlesI(args, 0), w[0], w[1], w[2], w[3], w[4], w[5]);
}
BUILTIN(F_PartTypeColour1) {
    UNUSED_ARGS;
    const uint32_t c = ParticlesC(args, 1);
    ParticleType_SetColour1(ParticlesI(args, 0), c);
}
BUILTIN(F_PartTypeColour2) {
    UNUSED_ARGS;
    const uint32_t c2 = ParticlesC(args, 2), c1 = ParticlesC(args, 1);
    ParticleType_SetColour2(ParticlesI(args, 0), c1, c2);
}
BUILTIN(F_PartTypeColour3) {
    UNUSED_ARGS;
    const uint32_t c3 = ParticlesC(args, 3), c2 = ParticlesC(args, 2), c1 = ParticlesC(args, 1);
    ParticleType_SetColour3(ParticlesI(args, 0), c1, c2, c3);
}
BUILTIN(F_PartTypeAlpha1) {
    UNUSED_ARGS;
    const float a = ParticlesF(args, 1);
    ParticleType_SetAlpha1(ParticlesI(args, 0), a);
}
BUILTIN(F_PartTypeAlpha2) {
    UNUSED_ARGS;
    const float a2 = ParticlesF(args, 2), a1 = ParticlesF(args, 1);
    ParticleType_SetAlpha2(ParticlesI(args, 0), a1, a2);
}
BUILTIN(F_PartTypeAlpha3) {
    UNUSED_ARGS;
    const float a3 = ParticlesF(args, 3), a2 = ParticlesF(args, 2), a1 = ParticlesF(args, 1);
    ParticleType_SetAlpha3(ParticlesI(args, 0), a1, a2, a3);
}
BUILTIN(F_PartTypeBlend) {
    UNUSED_ARGS;
    const bool additive = ParticlesB(args, 1);
    ParticleType_SetBlend(ParticlesI(args, 0), additive);
}

// ----- systems -----

BUILTIN(F_PartSystemCreate) {
    UNUSED_ARGS;
    Value_SetReal(result, ParticleSystem_Create(-1, true));
}
BUILTIN(F_PartSystemDestroy) {
    UNUSED_ARGS;
    ParticleSystem_Destroy(ParticlesI(args, 0));
}
BUILTIN(F_PartSystemExists) {
    UNUSED_ARGS;
    Value_SetReal(result, ParticleSystem_Exists(ParticlesI(args, 0)) ? 1 : 0);
}
BUILTIN(F_PartSystemClear) {
    UNUSED_ARGS;
    ParticleSystem_Clear(ParticlesI(args, 0));
}
template <void (*Set)(int32_t, bool)>
BUILTIN(F_SystemFlag) {
    UNUSED_ARGS;
    const bool on = ParticlesB(args, 1);
    Set(ParticlesI(args, 0), on);
}
BUILTIN(F_PartSystemDepth) {
    UNUSED_ARGS;
    const float depth = ParticlesF(args, 1);
    ParticleSystem_SetDepth(ParticlesI(args, 0), depth);
}
BUILTIN(F_PartSystemPosition) {
    UNUSED_ARGS;
    const float y = ParticlesF(args, 2), x = ParticlesF(args, 1);
    ParticleSystem_SetPosition(ParticlesI(args, 0), x, y);
}
BUILTIN(F_PartSystemUpdate) {
    UNUSED_ARGS;
    ParticleSystem_Update(ParticlesI(args, 0));
}
BUILTIN(F_PartSystemDrawit) {
    UNUSED_ARGS;
    ParticleSystem_Draw(ParticlesI(args, 0));
}

// The layer a script names: by name for a string, else by id; null when the target room has none.
CLayer* LayerOf(RValue* args, int i) {
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return nullptr;
    if (args[i].Kind() == KIND_STRING) return Layer_FindByName(room, JXGS(args, i));
    return Layer_FindById(room, JXGI32(args, i));
}

BUILTIN(F_PartSystemCreateLayer) {
    UNUSED_ARGS;
    const CLayer* layer = LayerOf(args, 0);
    if (!layer) {
        Value_SetReal(result, -1);
        return;
    }
    const bool persistent = argc >= 2 ? ParticlesB(args, 1) : false;
    Value_SetReal(result, ParticleSystem_Create(layer->id, persistent));
}
BUILTIN(F_PartSystemGetLayer) {
    UNUSED_ARGS;
    Value_SetReal(result, ParticleSystem_GetLayer(ParticlesI(args, 0)));
}
BUILTIN(F_PartSystemLayer) {
    UNUSED_ARGS;
    const CLayer* layer = LayerOf(args, 1);
    if (layer) ParticleSystem_SetLayer(ParticlesI(args, 0), layer->id);
    Value_SetReal(result, -1);
}

// ----- particles -----

BUILTIN(F_PartParticlesCreate) {
    UNUSED_ARGS;
    if (!ParticleSystem_CheckRoom(ParticleSystem_Get(ParticlesI(args, 0)), JXGR(args, 4), "part_particles_create")) return;
    const int32_t number = ParticlesI(args, 4), type = ParticlesI(args, 3);
    const float y = ParticlesF(args, 2), x = ParticlesF(args, 1);
    ParticleSystem_CreateParticles(ParticlesI(args, 0), x, y, type, number);
}
BUILTIN(F_PartParticlesCreateColour) {
    UNUSED_ARGS;
    if (!ParticleSystem_CheckRoom(ParticleSystem_Get(ParticlesI(args, 0)), JXGR(args, 5), "part_particles_create_colour"))
        return;
    const int32_t number = ParticlesI(args, 5);
    const uint32_t colour = ParticlesC(args, 4);
    const int32_t type = ParticlesI(args, 3);
    const float y = ParticlesF(args, 2), x = ParticlesF(args, 1);
    ParticleSystem_CreateParticlesColour(ParticlesI(args, 0), x, y, type, colour, number);
}
BUILTIN(F_PartParticlesClear) {
    UNUSED_ARGS;
    ParticleSystem_ClearParticles(ParticlesI(args, 0));
}
BUILTIN(F_PartParticlesCount) {
    UNUSED_ARGS;
    Value_SetReal(result, ParticleSystem_CountParticles(ParticlesI(args, 0)));
}

// ----- emitters -----

BUILTIN(F_PartEmitterCreate) {
    UNUSED_ARGS;
    Value_SetReal(result, ParticleEmitter_Create(ParticlesI(args, 0)));
}
BUILTIN(F_PartEmitterDestroy) {
    UNUSED_ARGS;
    const int32_t emitter = ParticlesI(args, 1);
    ParticleEmitter_Destroy(ParticlesI(args, 0), emitter);
}
BUILTIN(F_PartEmitterDestroyAll) {
    UNUSED_ARGS;
    ParticleEmitter_DestroyAll(ParticlesI(args, 0));
}
BUILTIN(F_PartEmitterExists) {
    UNUSED_ARGS;
    const int32_t emitter = ParticlesI(args, 1);
    Value_SetReal(result, ParticleEmitter_Exists(ParticlesI(args, 0), emitter) ? 1 : 0);
}
BUILTIN(F_PartEmitterClear) {
    UNUSED_ARGS;
    const int32_t emitter = ParticlesI(args, 1);
    ParticleEmitter_Clear(ParticlesI(args, 0), emitter);
}
BUILTIN(F_PartEmitterRegion) {
    UNUSED_ARGS;
    const int32_t distribution = ParticlesI(args, 7), shape = ParticlesI(args, 6);
    const float ymax = ParticlesF(args, 5), ymin = ParticlesF(args, 4), xmax = ParticlesF(args, 3), xmin = ParticlesF(args, 2);
    const int32_t emitter = ParticlesI(args, 1);
    ParticleEmitter_SetRegion(ParticlesI(args, 0), emitter, xmin, xmax, ymin, ymax, shape, distribution);
}
BUILTIN(F_PartEmitterBurst) {
    UNUSED_ARGS;
    if (!ParticleSystem_CheckRoom(ParticleSystem_Get(ParticlesI(args, 0)), JXGR(args, 3), "part_emitter_burst")) return;
    const int32_t number = ParticlesI(args, 3), type = ParticlesI(args, 2), emitter = ParticlesI(args, 1);
    ParticleEmitter_Burst(ParticlesI(args, 0), emitter, type, number);
}
// A stream that would pass the limit in one step is refused when it is set, not at the update.
BUILTIN(F_PartEmitterStream) {
    UNUSED_ARGS;
    if (!ParticleSystem_CheckRoom(nullptr, JXGR(args, 3), "part_emitter_stream")) return;
    const int32_t number = ParticlesI(args, 3), type = ParticlesI(args, 2), emitter = ParticlesI(args, 1);
    ParticleEmitter_SetStream(ParticlesI(args, 0), emitter, type, number);
}

// ----- effects -----

template <bool Below>
BUILTIN(F_EffectCreate) {
    UNUSED_ARGS;
    const uint32_t colour = ParticlesC(args, 4);
    const int32_t size = ParticlesI(args, 3);
    const float y = ParticlesF(args, 2), x = ParticlesF(args, 1);
    Effect_Create(Below, ParticlesI(args, 0), x, y, size, colour);
}
BUILTIN(F_EffectClear) {
    UNUSED_ARGS;
    Effect_Clear();
}

const BuiltinEntry kTypes[] = {
    {"part_type_create", F_PartTypeCreate, 0},
    {"part_type_destroy", F_PartTypeDestroy, 1},
    {"part_type_exists", F_PartTypeExists, 1},
    {"part_type_clear", F_PartTypeClear, 1},
    {"part_type_shape", F_PartTypeShape, 2},
    {"part_type_sprite", F_PartTypeSprite, 5},
    {"part_type_size", F_FourReals<ParticleType_SetSize>, 5},
    {"part_type_scale", F_PartTypeScale, 3},
    {"part_type_life", F_PartTypeLife, 3},
    {"part_type_step", F_Spawn<ParticleType_SetStep>, 3},
    {"part_type_death", F_Spawn<ParticleType_SetDeath>, 3},
    {"part_type_speed", F_FourReals<ParticleType_SetSpeed>, 5},
    {"part_type_direction", F_FourReals<ParticleType_SetDirection>, 5},
    {"part_type_orientation", F_PartTypeOrientation, 6},
    {"part_type_gravity", F_PartTypeGravity, 3},
    {"part_type_color_mix", F_PartTypeColourMix, 3},
    {"part_type_colour_mix", F_PartTypeColourMix, 3},
    {"part_type_color_rgb", F_SixWords<ParticleType_SetColourRGB>, 7},
    {"part_type_colour_rgb", F_SixWords<ParticleType_SetColourRGB>, 7},
    {"part_type_color_hsv", F_SixWords<ParticleType_SetColourHSV>, 7},
    {"part_type_colour_hsv", F_SixWords<ParticleType_SetColourHSV>, 7},
    {"part_type_color1", F_PartTypeColour1, 2},
    {"part_type_colour1", F_PartTypeColour1, 2},
    {"part_type_color2", F_PartTypeColour2, 3},
    {"part_type_colour2", F_PartTypeColour2, 3},
    {"part_type_color3", F_PartTypeColour3, 4},
    {"part_type_color", F_PartTypeColour3, 4},
    {"part_type_colour3", F_PartTypeColour3, 4},
    {"part_type_colour", F_PartTypeColour3, 4},
    {"part_type_alpha1", F_PartTypeAlpha1, 2},
    {"part_type_alpha2", F_PartTypeAlpha2, 3},
    {"part_type_alpha3", F_PartTypeAlpha3, 4},
    {"part_type_alpha", F_PartTypeAlpha3, 4},
    {"part_type_blend", F_PartTypeBlend, 2},
};

const BuiltinEntry kSystems[] = {
    {"part_system_create", F_PartSystemCreate, 0},
    {"part_system_destroy", F_PartSystemDestroy, 1},
    {"part_system_exists", F_PartSystemExists, 1},
    {"part_system_clear", F_PartSystemClear, 1},
    {"part_system_draw_order", F_SystemFlag<ParticleSystem_SetDrawOrder>, 2},
    {"part_system_depth", F_PartSystemDepth, 2},
    {"part_system_position", F_PartSystemPosition, 3},
    {"part_system_automatic_update", F_SystemFlag<ParticleSystem_SetAutomaticUpdate>, 2},
    {"part_system_automatic_draw", F_SystemFlag<ParticleSystem_SetAutomaticDraw>, 2},
    {"part_system_update", F_PartSystemUpdate, 1},
    {"part_system_drawit", F_PartSystemDrawit, 1},
};

const BuiltinEntry kSystemLayers[] = {
    {"part_system_create_layer", F_PartSystemCreateLayer, 2},
    {"part_system_get_layer", F_PartSystemGetLayer, 1},
    {"part_system_layer", F_PartSystemLayer, 2},
};

const BuiltinEntry kRest[] = {
    {"part_particles_create", F_PartParticlesCreate, 5},
    {"part_particles_create_color", F_PartParticlesCreateColour, 6},
    {"part_particles_create_colour", F_PartParticlesCreateColour, 6},
    {"part_particles_clear", F_PartParticlesClear, 1},
    {"part_particles_count", F_PartParticlesCount, 1},
    {"part_emitter_create", F_PartEmitterCreate, 1},
    {"part_emitter_destroy", F_PartEmitterDestroy, 2},
    {"part_emitter_destroy_all", F_PartEmitterDestroyAll, 1},
    {"part_emitter_exists", F_PartEmitterExists, 2},
    {"part_emitter_clear", F_PartEmitterClear, 2},
    {"part_emitter_region", F_PartEmitterRegion, 8},
    {"part_emitter_burst", F_PartEmitterBurst, 4},
    {"part_emitter_stream", F_PartEmitterStream, 4},
    {"effect_create_below", F_EffectCreate<true>, 5},
    {"effect_create_above", F_EffectCreate<false>, 5},
    {"effect_clear", F_EffectClear, 0},
};

}  // namespace

void Function_Particle_RegisterMode(bool version2) {
    Builtins_AddTable(kTypes);
    Builtins_AddTable(kSystems);
    if (version2) Builtins_AddTable(kSystemLayers);
    Builtins_AddTable(kRest);
}

void Function_Particle_Register() { Function_Particle_RegisterMode(g_GameHeader.version2); }

#undef BUILTIN
#undef UNUSED_ARGS
