// lights_builtins.cpp - the light built-ins: one routine for each legacy name and its version-2
// twin, and the version-2 getters.
#include <cstdint>

#include "data/builtins/builtin_table.h"
#include "data/builtins/builtins_array.h"
#include "gfx/state/builtins_gpu_args.h"
#include "gfx/state/lights.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"

namespace {

// Lets scripts set and query the lights through built-in functions. Each routine reads its
// arguments, checks the light index if it takes one, and calls the light functions, which update
// both tables; the getters write their answer to result. Both registration tables point at the
// same setter routines, so changing one changes the legacy and the version-2 name together.
const char* const kIndexOutOfRange = "Light index out of range - must be between 0 and 7 (inclusive)";

// The light functions would reject a bad index silently; checking here first gives the script a
// message, and the caller then returns with the tables untouched.
bool IndexInRange(int32_t index) {
    if (static_cast<uint32_t>(index) < static_cast<uint32_t>(GR_LIGHTS)) return true;
    Error_Report(kIndexOutOfRange, false);
    return false;
}

GPU_BUILTIN(F_LightDefineAmbient) {
    GPU_UNUSED_CALL_ARGS();
    (void)result;
    (void)argc;
    // The colour arrives as a signed integer; the cast keeps its bits, so -1 becomes 0xFFFFFFFF.
    GR_Light_DefineAmbient(static_cast<uint32_t>(JXGI32(args, 0)));
}

GPU_BUILTIN(F_LightDefineDirection) {
    GPU_UNUSED_CALL_ARGS();
    (void)result;
    (void)argc;
    int32_t index = JXGI32(args, 0);
    if (!IndexInRange(index)) return;
    float dx = JXGF(args, 1), dy = JXGF(args, 2), dz = JXGF(args, 3);
    GR_Light_DefineDirection(index, dx, dy, dz, static_cast<uint32_t>(JXGI32(args, 4)));
}

GPU_BUILTIN(F_LightDefinePoint) {
    GPU_UNUSED_CALL_ARGS();
    (void)result;
    (void)argc;
    int32_t index = JXGI32(args, 0);
    if (!IndexInRange(index)) return;
    // The range precedes the colour, which moves the colour to argument 5, one later than for a
    // directional light.
    float x = JXGF(args, 1), y = JXGF(args, 2), z = JXGF(args, 3), range = JXGF(args, 4);
    GR_Light_DefinePoint(index, x, y, z, range, static_cast<uint32_t>(JXGI32(args, 5)));
}

GPU_BUILTIN(F_LightEnable) {
    GPU_UNUSED_CALL_ARGS();
    (void)result;
    (void)argc;
    int32_t index = JXGI32(args, 0);
    if (!IndexInRange(index)) return;
    GR_Light_SetEnabled(index, JXGB(args, 1));
}

GPU_BUILTIN(F_SetLighting) {
    GPU_UNUSED_CALL_ARGS();
    (void)result;
    (void)argc;
    GR_Light_SetLightingSwitch(JXGB(args, 0));
}

GPU_BUILTIN(F_GetLighting) {
    GPU_UNUSED_CALL_ARGS();
    (void)argc;
    (void)args;
    // Answers from the switch kept with the lights, not from the render state cache.
    Value_SetReal(result, GR_Light_LightingSwitch() ? 1 : 0);
}

GPU_BUILTIN(F_LightGetAmbient) {
    GPU_UNUSED_CALL_ARGS();
    (void)argc;
    (void)args;
    // Converted from unsigned, so the starting white reads as 4294967295 and not as -1.
    Value_SetReal(result, static_cast<double>(GR_Light_AmbientWord()));
}

GPU_BUILTIN(F_LightGet) {
    GPU_UNUSED_CALL_ARGS();
    if (argc != 1) {
        Error_Report("draw_light_get() - wrong number of arguments - should take light index", false);
        return;
    }
    int32_t index = JXGI32(args, 0);
    const ScriptLight* light = GR_Light_Script(index);
    if (!light) {
        Error_Report("draw_light_get() - light index out of range", false);
        return;
    }
    // Only the vector that belongs to the light's kind is filled; the other is all zeros.
    const float* v = light->kind == 1 ? light->positionRange : light->direction;
    // An enabled red point light at (10, 20, 30) with range 100 returns 1, 1, 10, 20, 30, 100,
    // 4278190335, the last being 0xFF0000FF.
    const double values[7] = {light->enabled, static_cast<double>(light->kind), v[0], v[1], v[2], v[3],
                              static_cast<double>(GR_Light_ScriptColourWord(index))};
    Array_ReturnReals(result, values, 7);
}

}  // namespace

void GR_Lights_RegisterLegacy() {
    // The table is a template argument below, so it needs static storage. The number in each entry
    // equals the count of arguments its routine reads.
    static constexpr BuiltinEntry kLegacy[] = {
        {"d3d_light_define_ambient", F_LightDefineAmbient, 1},
        {"d3d_light_define_direction", F_LightDefineDirection, 5},
        {"d3d_light_define_point", F_LightDefinePoint, 6},
        {"d3d_light_enable", F_LightEnable, 2},
        {"d3d_set_lighting", F_SetLighting, 1},
    };
    Builtins_AddTable<kLegacy>();
}

void GR_Lights_RegisterVersion2() {
    // The getters appear in this table only.
    static constexpr BuiltinEntry kVersion2[] = {
        {"draw_light_define_ambient", F_LightDefineAmbient, 1},
        {"draw_light_define_direction", F_LightDefineDirection, 5},
        {"draw_light_define_point", F_LightDefinePoint, 6},
        {"draw_light_enable", F_LightEnable, 2},
        {"draw_set_lighting", F_SetLighting, 1},
        {"draw_light_get_ambient", F_LightGetAmbient, 0},
        {"draw_light_get", F_LightGet, 1},
        {"draw_get_lighting", F_GetLighting, 0},
    };
    Builtins_AddTable<kVersion2>();
}
