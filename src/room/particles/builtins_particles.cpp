// builtins_particles.cpp - thin wrappers over the particle types, systems, emitters and effects.
// Arguments are read from the last to the first, so that when several are of a wrong kind the
// error names the last one; objects among them are converted before that, in argument order, so
// that script run by their conversions runs left to right.
#include "room/particles/builtins_particles.h"

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "datafile/game_header.h"
#include "data/builtins/builtin_table.h"
#include "room/particles/effects.h"
#include "room/particles/particle_draw.h"
#include "room/particles/particle_emitter.h"
#include "room/particles/particle_system.h"
#include "room/particles/particle_type.h"
#include "room/layers/layers.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/native_frame.h"
#include "runtime/value/value.h"

namespace {

#define BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
#define UNUSED_ARGS \
    (void)result;   \
    (void)self;     \
    (void)other;    \
    (void)argc;     \
    (void)args

// Argument i read as a parameter of type T.
template <typename T>
T ParticlesArg(RValue* args, int i);
template <>
float ParticlesArg<float>(RValue* args, int i) { return JXGF(args, i); }
template <>
int32_t ParticlesArg<int32_t>(RValue* args, int i) { return JXGI32(args, i); }
template <>
uint32_t ParticlesArg<uint32_t>(RValue* args, int i) { return static_cast<uint32_t>(JXGI32(args, i)); }
template <>
bool ParticlesArg<bool>(RValue* args, int i) { return JXGB(args, i); }

// The objects among the arguments of `fn` read as numbers (all but flags), converted first
// to last: the reads after it then convert nothing.
template <typename R, typename... P, size_t... I>
void ParticlesConvertFirst(R (*)(P...), RValue* args, std::index_sequence<I...>) {
    bool ran = false;
    ((ran = (!std::is_same_v<P, bool> && NativeFrame_ArgToNumberAhead(&args[I])) || ran), ...);
    NativeFrame_RestartIfConverted(ran);
}

// Calls `fn` with the arguments in their order, converted first to last, then read from the last
// to the first; a number it answers (a count, an index, a yes or no) becomes the result.
template <typename R, typename... P, size_t... I>
void ParticlesCall(R (*fn)(P...), RValue* result, RValue* args, std::index_sequence<I...>) {
    (void)result, (void)args;
    constexpr size_t n = sizeof...(P);
    ParticlesConvertFirst(fn, args, std::index_sequence<I...>());
    std::tuple<P...> values;
    // arg-order: the objects are numbers already; a wrong kind is named from the last argument
    ((std::get<n - 1 - I>(values) = ParticlesArg<std::tuple_element_t<n - 1 - I, std::tuple<P...>>>(args, int(n - 1 - I))),
     ...);
    if constexpr (std::is_void_v<R>) {
        std::apply(fn, values);
    } else {
        Value_SetReal(result, static_cast<double>(std::apply(fn, values)));
    }
}

template <typename R, typename... P>
constexpr size_t ParticlesArity(R (*)(P...)) {
    return sizeof...(P);
}

// The objects among the arguments of particle routine `Fn`, converted first to last.
template <auto Fn>
void ParticlesConvertFirstOf(RValue* args) {
    ParticlesConvertFirst(Fn, args, std::make_index_sequence<ParticlesArity(Fn)>());
}

// The built-in of a particle routine whose parameters are the script's arguments.
template <auto Fn>
BUILTIN(F_Particles) {
    UNUSED_ARGS;
    ParticlesCall(Fn, result, args, std::make_index_sequence<ParticlesArity(Fn)>());
}

BUILTIN(F_PartSystemCreate) {
    UNUSED_ARGS;
    Value_SetReal(result, ParticleSystem_Create(-1, true));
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
    const bool persistent = argc >= 2 ? ParticlesArg<bool>(args, 1) : false;
    Value_SetReal(result, ParticleSystem_Create(layer->id, persistent));
}
BUILTIN(F_PartSystemLayer) {
    UNUSED_ARGS;
    const int32_t system = ParticlesArg<int32_t>(args, 0);
    const CLayer* layer = LayerOf(args, 1);
    if (layer) ParticleSystem_SetLayer(system, layer->id);
    Value_SetReal(result, -1);
}

// ----- particles, bursts and streams: refused when they would pass the particle limit -----

BUILTIN(F_PartParticlesCreate) {
    ParticlesConvertFirstOf<ParticleSystem_CreateParticles>(args);
    const int32_t arg0 = JXGI32(args, 0);
    const double arg4 = JXGR(args, 4);
    if (!ParticleSystem_CheckRoom(ParticleSystem_Get(arg0), arg4, "part_particles_create")) return;
    F_Particles<ParticleSystem_CreateParticles>(result, self, other, argc, args);
}
BUILTIN(F_PartParticlesCreateColour) {
    ParticlesConvertFirstOf<ParticleSystem_CreateParticlesColour>(args);
    const int32_t arg0 = JXGI32(args, 0);
    const double arg5 = JXGR(args, 5);
    if (!ParticleSystem_CheckRoom(ParticleSystem_Get(arg0), arg5, "part_particles_create_colour"))
        return;
    F_Particles<ParticleSystem_CreateParticlesColour>(result, self, other, argc, args);
}
BUILTIN(F_PartEmitterBurst) {
    ParticlesConvertFirstOf<ParticleEmitter_Burst>(args);
    const int32_t arg0 = JXGI32(args, 0);
    const double arg3 = JXGR(args, 3);
    if (!ParticleSystem_CheckRoom(ParticleSystem_Get(arg0), arg3, "part_emitter_burst")) return;
    F_Particles<ParticleEmitter_Burst>(result, self, other, argc, args);
}
// A stream that would pass the limit in one step is refused when it is set, not at the update.
BUILTIN(F_PartEmitterStream) {
    ParticlesConvertFirstOf<ParticleEmitter_SetStream>(args);
    if (!ParticleSystem_CheckRoom(nullptr, JXGR(args, 3), "part_emitter_stream")) return;
    F_Particles<ParticleEmitter_SetStream>(result, self, other, argc, args);
}

// ----- effects -----

template <bool Below>
void EffectCreate(int32_t kind, float x, float y, int32_t size, uint32_t colour) {
    Effect_Create(Below, kind, x, y, size, colour);
}

constexpr BuiltinEntry kTypes[] = {
    {"part_type_create", F_Particles<ParticleType_Create>, 0},
    {"part_type_destroy", F_Particles<ParticleType_Destroy>, 1},
    {"part_type_exists", F_Particles<ParticleType_Exists>, 1},
    {"part_type_clear", F_Particles<ParticleType_Clear>, 1},
    {"part_type_shape", F_Particles<ParticleType_SetShape>, 2},
    {"part_type_sprite", F_Particles<ParticleType_SetSprite>, 5},
    {"part_type_size", F_Particles<ParticleType_SetSize>, 5},
    {"part_type_scale", F_Particles<ParticleType_SetScale>, 3},
    {"part_type_life", F_Particles<ParticleType_SetLife>, 3},
    {"part_type_step", F_Particles<ParticleType_SetStep>, 3},
    {"part_type_death", F_Particles<ParticleType_SetDeath>, 3},
    {"part_type_speed", F_Particles<ParticleType_SetSpeed>, 5},
    {"part_type_direction", F_Particles<ParticleType_SetDirection>, 5},
    {"part_type_orientation", F_Particles<ParticleType_SetOrientation>, 6},
    {"part_type_gravity", F_Particles<ParticleType_SetGravity>, 3},
    {"part_type_color_mix", F_Particles<ParticleType_SetColourMix>, 3},
    {"part_type_colour_mix", F_Particles<ParticleType_SetColourMix>, 3},
    {"part_type_color_rgb", F_Particles<ParticleType_SetColourRGB>, 7},
    {"part_type_colour_rgb", F_Particles<ParticleType_SetColourRGB>, 7},
    {"part_type_color_hsv", F_Particles<ParticleType_SetColourHSV>, 7},
    {"part_type_colour_hsv", F_Particles<ParticleType_SetColourHSV>, 7},
    {"part_type_color1", F_Particles<ParticleType_SetColour1>, 2},
    {"part_type_colour1", F_Particles<ParticleType_SetColour1>, 2},
    {"part_type_color2", F_Particles<ParticleType_SetColour2>, 3},
    {"part_type_colour2", F_Particles<ParticleType_SetColour2>, 3},
    {"part_type_color3", F_Particles<ParticleType_SetColour3>, 4},
    {"part_type_color", F_Particles<ParticleType_SetColour3>, 4},
    {"part_type_colour3", F_Particles<ParticleType_SetColour3>, 4},
    {"part_type_colour", F_Particles<ParticleType_SetColour3>, 4},
    {"part_type_alpha1", F_Particles<ParticleType_SetAlpha1>, 2},
    {"part_type_alpha2", F_Particles<ParticleType_SetAlpha2>, 3},
    {"part_type_alpha3", F_Particles<ParticleType_SetAlpha3>, 4},
    {"part_type_alpha", F_Particles<ParticleType_SetAlpha3>, 4},
    {"part_type_blend", F_Particles<ParticleType_SetBlend>, 2},
};

constexpr BuiltinEntry kSystems[] = {
    {"part_system_create", F_PartSystemCreate, 0},
    {"part_system_destroy", F_Particles<ParticleSystem_Destroy>, 1},
    {"part_system_exists", F_Particles<ParticleSystem_Exists>, 1},
    {"part_system_clear", F_Particles<ParticleSystem_Clear>, 1},
    {"part_system_draw_order", F_Particles<ParticleSystem_SetDrawOrder>, 2},
    {"part_system_depth", F_Particles<ParticleSystem_SetDepth>, 2},
    {"part_system_position", F_Particles<ParticleSystem_SetPosition>, 3},
    {"part_system_automatic_update", F_Particles<ParticleSystem_SetAutomaticUpdate>, 2},
    {"part_system_automatic_draw", F_Particles<ParticleSystem_SetAutomaticDraw>, 2},
    {"part_system_update", F_Particles<ParticleSystem_Update>, 1},
    {"part_system_drawit", F_Particles<ParticleSystem_Draw>, 1},
};

constexpr BuiltinEntry kSystemLayers[] = {
    {"part_system_create_layer", F_PartSystemCreateLayer, 2},
    {"part_system_get_layer", F_Particles<ParticleSystem_GetLayer>, 1},
    {"part_system_layer", F_PartSystemLayer, 2},
};

constexpr BuiltinEntry kRest[] = {
    {"part_particles_create", F_PartParticlesCreate, 5},
    {"part_particles_create_color", F_PartParticlesCreateColour, 6},
    {"part_particles_create_colour", F_PartParticlesCreateColour, 6},
    {"part_particles_clear", F_Particles<ParticleSystem_ClearParticles>, 1},
    {"part_particles_count", F_Particles<ParticleSystem_CountParticles>, 1},
    {"part_emitter_create", F_Particles<ParticleEmitter_Create>, 1},
    {"part_emitter_destroy", F_Particles<ParticleEmitter_Destroy>, 2},
    {"part_emitter_destroy_all", F_Particles<ParticleEmitter_DestroyAll>, 1},
    {"part_emitter_exists", F_Particles<ParticleEmitter_Exists>, 2},
    {"part_emitter_clear", F_Particles<ParticleEmitter_Clear>, 2},
    {"part_emitter_region", F_Particles<ParticleEmitter_SetRegion>, 8},
    {"part_emitter_burst", F_PartEmitterBurst, 4},
    {"part_emitter_stream", F_PartEmitterStream, 4},
    {"effect_create_below", F_Particles<EffectCreate<true>>, 5},
    {"effect_create_above", F_Particles<EffectCreate<false>>, 5},
    {"effect_clear", F_Particles<Effect_Clear>, 0},
};

}  // namespace

void Function_Particle_RegisterMode(bool version2) {
    Builtins_AddTable<kTypes>();
    Builtins_AddTable<kSystems>();
    if (version2) Builtins_AddTable<kSystemLayers>();
    Builtins_AddTable<kRest, BuiltinSelf::kInstanceAndOther>();
}

void Function_Particle_Register() { Function_Particle_RegisterMode(g_GameHeader.version2); }

#undef BUILTIN
#undef UNUSED_ARGS
