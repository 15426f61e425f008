// builtins_gpu.cpp - the gpu_ getters and setters of the GPU state cache, its push and pop, the
// batch flushes, and the "3D.." registration that brings the family together.
#include "gfx/state/builtins_gpu.h"

#include "datafile/game_header.h"
#include "data/builtins/builtin_table.h"
#include "data/builtins/builtins_array.h"
#include "gfx/state/builtins_gpu_args.h"
#include "gfx/state/builtins_matrix.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/lights.h"
#include "gfx/state/state_manager.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "gfx/batch/vertex_builder.h"
#include "runtime/gc/gc.h"
#include "runtime/support/console.h"
#include "runtime/support/debugger_messages.h"
#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"
#include "runtime/value/arg_readers.h"

namespace {

// ---- getters ----

enum class Answer {
    Flag,       // 1 when the state is non-zero
    Word,       // the state as an unsigned 32-bit number
    Float,      // the state's float
    IsLinear,   // 1 when the filter state is 1 (linear)
    IsRepeat,   // 1 when the address state is 0 (wrap)
};

// Turns a raw 32-bit state word into the number a script sees; the render and sampler getters
// share it, so the tables below only have to name a conversion. Under Flag a stored 5 answers 1;
// under Word it answers 5.
double AnswerOf(Answer answer, uint32_t state) {
    switch (answer) {
        case Answer::Flag: return state != 0 ? 1 : 0;
        // The word stays unsigned on its way to a double, so 0xFFFFFFFF answers 4294967295, not
        // -1.
        case Answer::Word: return static_cast<double>(state);
        // Float states are stored as the bit pattern of a float, so the word is reinterpreted, not
        // converted: 0x3F800000 answers 1.0, where Word would answer 1065353216.
        case Answer::Float: return GpuState_BitsFloat(state);
        // Only the exact value 1 counts as linear; any other filter value answers 0.
        case Answer::IsLinear: return state == 1 ? 1 : 0;
        case Answer::IsRepeat: return state == 0 ? 1 : 0;
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return 0;
}

// One row per argument-less render-state getter: the state to read, how to present it and the
// report for a call that passes arguments.
struct RenderGetter {
    int32_t id;
    Answer answer;
    const char* message;
};

// The position of a row is its identity: the registration table names rows by number, as in
// F_GetRender<4> for gpu_get_zfunc. Inserting or reordering rows here shifts every later getter
// unless those numbers change too.
constexpr RenderGetter kRenderGetters[] = {
    {RS_BLENDENABLE, Answer::Flag, "gpu_get_blendenable() - shouldn't take any arguments"},
    {RS_ZTESTENABLE, Answer::Flag, "gpu_get_ztestenable() - shouldn't take any arguments"},
    {RS_ZWRITEENABLE, Answer::Flag, "gpu_get_zwriteenable() - shouldn't take any arguments"},
    {RS_ALPHATESTENABLE, Answer::Flag, "gpu_get_alphatestenable() - shouldn't take any arguments"},
    {RS_ZFUNC, Answer::Word, "gpu_get_zfunc() - shouldn't take any arguments"},
    {RS_CULLMODE, Answer::Word, "gpu_get_cullmode() - shouldn't take any arguments"},
    {RS_ALPHAREF, Answer::Word, "gpu_get_alphatestref() - shouldn't take any arguments"},
    {RS_ALPHAFUNC, Answer::Word, "gpu_get_alphatestfunc() - shouldn't take any arguments"},
    {RS_SRCBLEND, Answer::Word, "gpu_get_blendmode_src() - shouldn't take any arguments"},
    {RS_DESTBLEND, Answer::Word, "gpu_get_blendmode_dest() - shouldn't take any arguments"},
    {RS_SRCBLENDALPHA, Answer::Word, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments"},
    {RS_DESTBLENDALPHA, Answer::Word, "gpu_get_blendmode_destalpha() - shouldn't take any arguments"},
};

// One body serves all the rows of kRenderGetters. Each N makes a separate function, because the
// built-in signature has no room for saying which state is wanted.
template <int N>
GPU_BUILTIN(F_GetRender) {
    GPU_UNUSED_CALL_ARGS();
    (void)args;
    const RenderGetter& g = kRenderGetters[N];
    // The answer is set before the count check, so a rejected call still leaves a defined 0 in the
    // result.
    Value_SetReal(result, 0);
    if (argc != 0) {
        Error_Report(g.message, false);
        return;
    }
    Value_SetReal(result, AnswerOf(g.answer, CStateManager::GetRenderState(g.id)));
}

// One row serves two built-ins: the plain getter, which reads sampler 0, and the _ext getter,
// which takes a stage. Each has its own message for a wrong argument count.
struct SamplerGetter {
    int32_t state;
    Answer answer;
    // The answer left in place when a call is rejected: 0 for the two yes-or-no getters, -1 for
    // the rest.
    double start;
    const char* message;
    const char* extMessage;
};

// Rows are picked by number in the registration table, and kSamplerSetters keeps the same order,
// so N means the same property in F_GetSampler, F_GetSamplerExt, F_SetSampler and F_SetSamplerExt.
// Filter and repeat are judged by the magnification filter and the U address alone; the
// minification filter and the V address are not consulted.
constexpr SamplerGetter kSamplerGetters[] = {
    {SS_MAGFILTER, Answer::IsLinear, 0, "gpu_get_texfilter() - shouldn't take any arguments",
     "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
    {SS_ADDRESSU, Answer::IsRepeat, 0, "gpu_get_texrepeat() - shouldn't take any arguments",
     "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"},
    {SS_MIPFILTER, Answer::Word, -1, "gpu_get_texmipfilter() - shouldn't take any arguments",
     "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"},
    {SS_MIPBIAS, Answer::Float, -1, "gpu_get_texmipbias() - shouldn't take any parameters",
     "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"},
    {SS_MINMIP, Answer::Float, -1, "gpu_get_texminmip() - shouldn't take any parameters",
     "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"},
    {SS_MAXMIP, Answer::Float, -1, "gpu_get_texmaxmip() - shouldn't take any parameters",
     "gpu_get_texmaxmip_ext() - should take stage index"},
    {SS_MAXANISO, Answer::Word, -1, "gpu_get_texmaxaniso() - shouldn't take any parameters",
     "gpu_get_texmaxaniso_ext() - should take stage index"},
    {SS_MIPENABLE, Answer::Word, -1, "gpu_get_texmipenable() - shouldn't take any parameters",
     "gpu_get_texmipenable_ext() - should take stage index"},
};

// The cast to unsigned folds both bounds into one comparison: -1 becomes 4294967295 and fails just
// as GPU_STAGES itself does, while 0 to GPU_STAGES - 1 pass.
bool ValidStage(int32_t stage) { return static_cast<uint32_t>(stage) < static_cast<uint32_t>(GPU_STAGES); }

template <int N>
GPU_BUILTIN(F_GetSampler) {
    GPU_UNUSED_CALL_ARGS();
    (void)args;
    const SamplerGetter& g = kSamplerGetters[N];
    Value_SetReal(result, g.start);
    if (argc != 0) {
        Error_Report(g.message, false);
        return;
    }
    // Sampler 0 speaks for all of them. The plain setter writes every stage alike, so this differs
    // from the others only after an _ext setter has changed a single stage.
    Value_SetReal(result, AnswerOf(g.answer, CStateManager::GetSamplerState(0, g.state)));
}

template <int N>
GPU_BUILTIN(F_GetSamplerExt) {
    GPU_UNUSED_CALL_ARGS();
    const SamplerGetter& g = kSamplerGetters[N];
    Value_SetReal(result, g.start);
    if (argc != 1) {
        Error_Report(g.extMessage, false);
        return;
    }
    int32_t stage = JXGI32(args, 0);
    // A stage out of range raises no report; the caller just gets the row's start value, 0 or -1.
    if (!ValidStage(stage)) return;
    Value_SetReal(result, AnswerOf(g.answer, CStateManager::GetSamplerState(stage, g.state)));
}

// bm_normal, bm_add, bm_max, bm_subtract as their (source, destination) factors.
constexpr uint32_t kModeFactors[4][2] = {{5, 6}, {5, 2}, {5, 4}, {1, 4}};

// Works a named blend mode back out of the current factors, as no mode number is stored. Factors
// (5, 2) for both colour and alpha give 1; a pair missing from kModeFactors, such as (2, 2), gives
// -1.
int32_t BlendModeOfFactors() {
    uint32_t s = CStateManager::GetRenderState(RS_SRCBLEND), d = CStateManager::GetRenderState(RS_DESTBLEND);
    // A named mode always writes the same pair for colour and alpha. If they differ, no single
    // mode describes the state, even when the colour pair on its own would match one.
    if (s != CStateManager::GetRenderState(RS_SRCBLENDALPHA) || d != CStateManager::GetRenderState(RS_DESTBLENDALPHA)) {
        return -1;
    }
    // The four pairs are all different, so at most one row can match and the search order doesn't
    // matter.
    for (int32_t mode = 0; mode < 4; ++mode) {
        if (kModeFactors[mode][0] == s && kModeFactors[mode][1] == d) return mode;
    }
    return -1;
}

GPU_BUILTIN(F_GetBlendMode) {
    GPU_UNUSED_CALL_ARGS();
    (void)args;
    // -1 has two meanings for the script: a rejected call, or factors that fit no named mode.
    Value_SetReal(result, -1);
    if (argc != 0) {
        Error_Report("gpu_get_blendmode() - shouldn't take any arguments", false);
        return;
    }
    Value_SetReal(result, BlendModeOfFactors());
}

// Reads the listed states and answers them as an array in the order of the ids. The local buffer
// limits count to 4; a longer list needs a larger buffer.
void ReturnRenderStates(RValue* result, const int32_t* ids, int32_t count) {
    double values[4];
    for (int32_t i = 0; i < count; ++i) values[i] = static_cast<double>(CStateManager::GetRenderState(ids[i]));
    Array_ReturnReals(result, values, count);
}

GPU_BUILTIN(F_GetBlendModeExt) {
    GPU_UNUSED_CALL_ARGS();
    (void)args;
    // A rejected call answers the plain number -1, while a good one replaces it with an array, so
    // the type of the result tells them apart.
    Value_SetReal(result, -1);
    if (argc != 0) {
        Error_Report("gpu_get_blendmode_ext() - shouldn't take any arguments", false);
        return;
    }
    static const int32_t kIds[] = {RS_SRCBLEND, RS_DESTBLEND};
    ReturnRenderStates(result, kIds, 2);
}

GPU_BUILTIN(F_GetBlendModeExtSepAlpha) {
    GPU_UNUSED_CALL_ARGS();
    (void)args;
    Value_SetReal(result, -1);
    if (argc != 0) {
        Error_Report("gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments", false);
        return;
    }
    // Same order as F_SetBlendModeExtSepAlpha takes its values: colour source and destination,
    // then alpha source and destination.
    static const int32_t kIds[] = {RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA};
    ReturnRenderStates(result, kIds, 4);
}

GPU_BUILTIN(F_GetColourWriteEnable) {
    GPU_UNUSED_CALL_ARGS();
    (void)args;
    Value_SetReal(result, 0);
    if (argc != 0) {
        Error_Report("gpu_get_colorwriteenable_r() - shouldn't take any arguments", false);
        return;
    }
    // One state word holds all four channel switches, bit 0 for the first array entry up to bit 3
    // for the last. A mask of 5 answers [1, 0, 1, 0], matching the bit order
    // F_SetColourWriteEnable builds.
    uint32_t mask = CStateManager::GetRenderState(RS_COLORWRITEENABLE);
    const double values[4] = {(mask & 1) ? 1.0 : 0.0, (mask & 2) ? 1.0 : 0.0, (mask & 4) ? 1.0 : 0.0,
                              (mask & 8) ? 1.0 : 0.0};
    Array_ReturnReals(result, values, 4);
}

GPU_BUILTIN(F_GetFog) {
    GPU_UNUSED_CALL_ARGS();
    (void)argc;
    (void)args;
    // The array follows the parameter order of gpu_set_fog: enable, colour, start, end. The colour
    // is the whole stored word with its top byte, so one set as 255 reads back as 4278190335
    // (0xFF0000FF).
    const double values[4] = {CStateManager::GetRenderState(RS_FOGENABLE) != 0 ? 1.0 : 0.0,
                              static_cast<double>(CStateManager::GetRenderState(RS_FOGCOLOR)),
                              GpuState_BitsFloat(CStateManager::GetRenderState(RS_FOGSTART)),
                              GpuState_BitsFloat(CStateManager::GetRenderState(RS_FOGEND))};
    Array_ReturnReals(result, values, 4);
}

// ---- setters ----

// Every setter answers -1, whether or not it changed anything.
bool SetterCount(RValue* result, int argc, int expected, const char* message) {
    // Writes the answer first, so it holds on the failing path as well. On false the caller must
    // return at once, before it reads any argument.
    Value_SetReal(result, -1);
    if (argc == expected) return true;
    Error_Report(message, false);
    return false;
}

void SetRender(int32_t id, uint32_t value) { CStateManager::SetRenderState(id, value); }
// Negative numbers wrap modulo 2^32: -1 is passed on as 0xFFFFFFFF.
uint32_t Word(int32_t value) { return static_cast<uint32_t>(value); }

// Defines a whole one-argument setter. The read parameter is an expression that uses args; it is
// pasted in after the count check, so args[0] is not touched when the count is wrong. Readers with
// JXGB reduce the value to 0 or 1, while those with JXGI32 pass the integer through, so
// gpu_set_blendenable(5) hands on 5.
#define RENDER_SETTER(name, id, read, message)                    \
    GPU_BUILTIN(name) {                                           \
        GPU_UNUSED_CALL_ARGS();                                   \
        if (!SetterCount(result, argc, 1, message)) return;       \
        SetRender(id, read);                                      \
    }

// "true\false" below is a form feed between "true" and "alse": the messages have always read so.
RENDER_SETTER(F_SetBlendEnable, RS_BLENDENABLE, Word(JXGI32(args, 0)),
              "gpu_set_blendenable() - wrong number of parameters (takes a single true\false parameter)")
RENDER_SETTER(F_SetZTestEnable, RS_ZTESTENABLE, Word(JXGI32(args, 0)),
              "gpu_set_ztestenable() - wrong number of parameters (takes a single true\false parameter)")
RENDER_SETTER(F_SetZWriteEnable, RS_ZWRITEENABLE, JXGB(args, 0) ? 1u : 0u,
              "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\false parameter)")
RENDER_SETTER(F_SetAlphaTestEnable, RS_ALPHATESTENABLE, JXGB(args, 0) ? 1u : 0u,
              "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\false parameter)")
RENDER_SETTER(F_SetZFunc, RS_ZFUNC, Word(JXGI32(args, 0)), "gpu_set_zfunc() - should be passed a single parameter")
RENDER_SETTER(F_SetCullMode, RS_CULLMODE, Word(JXGI32(args, 0)),
              "gpu_set_cullmode() - should be passed a single parameter")
RENDER_SETTER(F_SetAlphaTestRef, RS_ALPHAREF, Word(JXGI32(args, 0)),
              "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)")
RENDER_SETTER(F_SetAlphaTestFunc, RS_ALPHAFUNC, Word(JXGI32(args, 0)),
              "gpu_set_alphatestfunc() - should be passed a single parameter")

void WriteBlendFactors(uint32_t source, uint32_t destination, uint32_t sourceAlpha, uint32_t destinationAlpha,
                       bool separateAlpha) {
    // All five states are written together. Leaving out the alpha pair would keep alpha factors
    // from an earlier call, and BlendModeOfFactors would then answer -1 for a named mode.
    SetRender(RS_SRCBLEND, source);
    SetRender(RS_DESTBLEND, destination);
    SetRender(RS_SRCBLENDALPHA, sourceAlpha);
    SetRender(RS_DESTBLENDALPHA, destinationAlpha);
    // Follows which built-in was called, not whether the pairs differ:
    // gpu_set_blendmode_ext_sepalpha turns it on even for equal pairs, and the other blend setters
    // turn it off.
    SetRender(RS_SEPARATEALPHABLEND, separateAlpha ? 1 : 0);
}

GPU_BUILTIN(F_SetBlendMode) {
    GPU_UNUSED_CALL_ARGS();
    if (!SetterCount(result, argc, 1, "gpu_set_blendmode() - should be passed a single parameter")) return;
    int32_t mode = JXGI32(args, 0);
    // Every value outside the named modes draws as bm_normal.
    const uint32_t* f = kModeFactors[(mode >= 1 && mode <= 3) ? mode : 0];
    // Colour and alpha get the same pair, which lets gpu_get_blendmode recognise it later. Mode 3
    // writes (1, 4) twice and reads back as 3; mode 9 uses row 0 and reads back as 0.
    WriteBlendFactors(f[0], f[1], f[0], f[1], false);
}

// The entries of an array argument taken out of it: converting one runs its valueOf, which may
// resize the array, so the setters read these copies (rooted, released at the end) instead.
struct SpreadCopies {
    // Keeps the copied values rooted for the garbage collector while the setter converts them, so
    // this struct has to outlive the last read through the pointer SpreadArguments returns.
    GCRootedCopies owned;
    // Four places, the largest count any setter here asks for; a setter with more values needs a
    // larger view.
    RValue view[4];  // the copies side by side, as the setters index them
};

// The values of an "any count" setter: `count` separate arguments, or one array whose first row
// holds exactly `count` values (at least `count` when `atLeast`; the first `count` are taken into
// `copies`). Null after the right report.
const RValue* SpreadArguments(int argc, const RValue* args, int count, bool atLeast, const char* countMessage,
                              const char* arrayMessage, SpreadCopies* copies) {
    // Separate arguments are used where they are, so the returned pointer may be args itself and
    // copies stays empty.
    if (argc == count) return args;
    if (argc != 1) {
        Error_Report(countMessage, false);
        return nullptr;
    }
    GpuArrayRow row = GpuArgs_FirstRow(&args[0]);
    // With atLeast, an array of three values satisfies a count of two and the third is ignored;
    // without it, the same array is refused, as is a five-value array for a count of four.
    bool fits = atLeast ? row.length >= count : row.length == count;
    // GpuArgs_FirstRow gives a null row for a non-array or an array with no rows, so a single
    // plain number ends here with the array message, not the count message.
    if (args[0].Kind() != KIND_ARRAY || !row.values || !fits) {
        Error_Report(arrayMessage, false);
        return nullptr;
    }
    // All the copies are taken before the caller converts the first one. After this loop nothing
    // looks at the row again, so a valueOf that resizes the array can't pull the values away.
    for (int i = 0; i < count; ++i) copies->view[i] = *copies->owned.Add(&row.values[i]);
    return copies->view;
}

GPU_BUILTIN(F_SetBlendModeExt) {
    GPU_UNUSED_CALL_ARGS();
    Value_SetReal(result, -1);
    // Declared in the setter, not inside SpreadArguments, because v may point into it until both
    // factors are read.
    SpreadCopies copies;
    const RValue* v = SpreadArguments(argc, args, 2, true, "gpu_set_blendmode_ext() - should be passed two parameters",
                                      "gpu_set_blendmode_ext() - invalid array (must be 2 values)", &copies);
    if (!v) return;
    uint32_t source = Word(JXGI32(v, 0)), destination = Word(JXGI32(v, 1));
    WriteBlendFactors(source, destination, source, destination, false);
}

GPU_BUILTIN(F_SetBlendModeExtSepAlpha) {
    GPU_UNUSED_CALL_ARGS();
    Value_SetReal(result, -1);
    SpreadCopies copies;
    const RValue* v =
        SpreadArguments(argc, args, 4, false, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                        "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)", &copies);
    if (!v) return;
    uint32_t f[4];
    // All four factors are converted before any state is written, since a conversion may run
    // script code that could itself change or read the blend state.
    for (int32_t i = 0; i < 4; ++i) f[i] = Word(JXGI32(v, i));
    WriteBlendFactors(f[0], f[1], f[2], f[3], true);
}

GPU_BUILTIN(F_SetColourWriteEnable) {
    GPU_UNUSED_CALL_ARGS();
    Value_SetReal(result, -1);
    SpreadCopies copies;
    const RValue* v =
        SpreadArguments(argc, args, 4, false, "gpu_set_colourwriteenable() - should be passed four parameters",
                        "gpu_set_colourwriteenable() - invalid array (must be 4 values)", &copies);
    if (!v) return;
    uint32_t mask = 0;
    for (int32_t i = 0; i < 4; ++i) {
        // Any non-zero value switches its channel on: (1, 0, 1, 0) sets bits 0 and 2, a mask of 5.
        if (JXGI32(v, i) != 0) mask |= 1u << i;
    }
    SetRender(RS_COLORWRITEENABLE, mask);
}

GPU_BUILTIN(F_SetFog) {
    GPU_UNUSED_CALL_ARGS();
    Value_SetReal(result, -1);
    SpreadCopies copies;
    const RValue* v = SpreadArguments(
        argc, args, 4, false, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
        "gpu_set_fog() - invalid array (must be 4 values)", &copies);
    if (!v) return;
    // All four values are read even when fog is being switched off, and before the first state
    // changes, so script code run by a conversion sees the old fog state as a whole.
    int32_t enable = JXGI32(v, 0);
    uint32_t colour = Word(JXGI32(v, 1));
    float start = JXGF(v, 2), end = JXGF(v, 3);
    SetRender(RS_FOGENABLE, Word(enable));
    // Switching fog off keeps the colour and range for the next time it is switched on.
    if (enable == 0) return;
    // The low 24 bits come from the script and the top byte is forced to 0xFF, so whatever the
    // caller had in that byte is dropped: 0x12345678 becomes 0xFF345678.
    SetRender(RS_FOGCOLOR, 0xFF000000u | (colour & 0xFFFFFFu));
    // The range is stored as float bits, which F_GetFog turns back with GpuState_BitsFloat; a
    // plain integer cast would lose the fraction and read back as a different number.
    SetRender(RS_FOGSTART, GpuState_FloatBits(start));
    SetRender(RS_FOGEND, GpuState_FloatBits(end));
}

// ---- sampler setters ----

enum class SamplerWrite { Filter, Repeat, Word, Float, Aniso };

// Describes one sampler property for both its plain setter and its _ext setter. The state field is
// used only by the kinds that write straight to the state cache; Filter and Repeat pass by it.
struct SamplerSetter {
    SamplerWrite write;
    int32_t state;
    const char* message;
    const char* extMessage;
};

// Rows are selected by number in the registration table and must stay in step with
// kSamplerGetters: row 3 is the mip bias in both.
constexpr SamplerSetter kSamplerSetters[] = {
    {SamplerWrite::Filter, SS_MAGFILTER, "gpu_set_texfilter() - should be passed a single parameter",
     "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
    {SamplerWrite::Repeat, SS_ADDRESSU, "gpu_set_texrepeat() - should be passed a single parameter",
     "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
    {SamplerWrite::Word, SS_MIPFILTER, "gpu_set_texmipfilter() - should be passed a single parameter",
     "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"},
    {SamplerWrite::Float, SS_MIPBIAS, "gpu_set_texmipbias() - should be passed a single parameter",
     "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
    {SamplerWrite::Float, SS_MINMIP, "gpu_set_texminmip() - should be passed a single parameter",
     "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"},
    {SamplerWrite::Float, SS_MAXMIP, "gpu_set_texmaxmip() - should be passed a single parameter",
     "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"},
    {SamplerWrite::Aniso, SS_MAXANISO, "gpu_set_texmaxaniso() - should be passed a single parameter",
     "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
    {SamplerWrite::Word, SS_MIPENABLE, "gpu_set_texmipenable() - should be passed a single parameter",
     "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"},
};

// A sampler setter's value as its reader gives it: a flag for filter and repeat, a state word
// otherwise (a float's bits for the float states).
uint32_t ReadSamplerValue(SamplerWrite write, const RValue* args, int i) {
    switch (write) {
        case SamplerWrite::Filter:
        case SamplerWrite::Repeat: return JXGB(args, i) ? 1u : 0u;
        // Kept as bits so that one uint32_t can carry every kind of value to WriteSampler.
        case SamplerWrite::Float: return GpuState_FloatBits(JXGF(args, i));
        case SamplerWrite::Word:
        case SamplerWrite::Aniso: return Word(JXGI32(args, i));
    }
    return 0;
}

// Lets every other kind through unchecked; for the anisotropy it refuses a value outside
// GPU_MIN_ANISO to GPU_MAX_ANISO instead of clamping it, so 0 or 17 leaves the old setting in
// place.
bool AnisoInRange(SamplerWrite write, uint32_t value) {
    if (write != SamplerWrite::Aniso) return true;
    // Undoes the wrap made by Word, so a script's -1 is compared as -1 and fails the lower bound.
    int32_t v = static_cast<int32_t>(value);
    if (v >= GPU_MIN_ANISO && v <= GPU_MAX_ANISO) return true;
    // Goes to the console only, not through Error_Report, and the setter then returns with its
    // usual -1.
    MainConsole->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16");
    return false;
}

void WriteSampler(const SamplerSetter& s, int32_t stage, uint32_t value) {
    switch (s.write) {
        // Through the drawing layer, so that its interpolation and repeat flags agree.
        case SamplerWrite::Filter: GR_SetTextureInterpolationExt(stage, value != 0); break;
        case SamplerWrite::Repeat: GR_SetTextureRepeatExt(stage, value != 0); break;
        // Word, Float and Aniso arrive here with the value already in stored form, so nothing is
        // left to convert.
        default: CStateManager::SetSamplerState(stage, s.state, value); break;
    }
}

template <int N>
GPU_BUILTIN(F_SetSampler) {
    GPU_UNUSED_CALL_ARGS();
    const SamplerSetter& s = kSamplerSetters[N];
    if (!SetterCount(result, argc, 1, s.message)) return;
    // Read and checked once before the loop, so a refused value changes no stage at all and the
    // argument's conversion runs a single time.
    uint32_t value = ReadSamplerValue(s.write, args, 0);
    if (!AnisoInRange(s.write, value)) return;
    for (int32_t stage = 0; stage < GPU_STAGES; ++stage) WriteSampler(s, stage, value);
}

template <int N>
GPU_BUILTIN(F_SetSamplerExt) {
    GPU_UNUSED_CALL_ARGS();
    const SamplerSetter& s = kSamplerSetters[N];
    if (!SetterCount(result, argc, 2, s.extMessage)) return;
    int32_t stage = JXGI32(args, 0);
    uint32_t value = ReadSamplerValue(s.write, args, 1);
    // The value is checked before the stage, so a bad anisotropy is reported even for a stage that
    // doesn't exist. A bad stage alone is ignored without a report.
    if (!AnisoInRange(s.write, value) || !ValidStage(stage)) return;
    WriteSampler(s, stage, value);
}

// ---- stack, flushes, alpha blend switch ----

GPU_BUILTIN(F_PushState) {
    GPU_UNUSED_CALL_ARGS();
    (void)result;
    (void)argc;
    (void)args;
    // Unlike the setters, the push and pop built-ins leave the result as the caller set it up.
    CStateManager::Push();
}

GPU_BUILTIN(F_PopState) {
    GPU_UNUSED_CALL_ARGS();
    (void)result;
    (void)argc;
    (void)args;
    CStateManager::Pop();
}

GPU_BUILTIN(F_DrawFlush) {
    GPU_UNUSED_CALL_ARGS();
    (void)argc;
    (void)args;
    // Sends out the geometry gathered so far, so that what follows starts with an empty batch.
    VertexBuilder_Flush();
    Value_SetReal(result, 0);
}

// Every table texture gives up its device copy, made again from its pixels on next use. Render
// targets keep theirs: their pixels live nowhere else.
GPU_BUILTIN(F_DrawTextureFlush) {
    GPU_UNUSED_CALL_ARGS();
    (void)argc;
    (void)args;
    // Must come before the loop: waiting geometry may still draw with a texture that is about to
    // lose its device copy.
    VertexBuilder_Flush();
    for (int32_t id = 0; id < GR_Texture_Count(); ++id) {
        CTexture* texture = GR_Texture_GetTexture(id);
        // Ids can be empty, hence the null test. Besides render targets, textures flagged
        // TEXFLAG_KEEP are passed over and hold on to their device copy.
        if (texture && !CTexture_IsRenderTarget(texture) && !(texture->flags & TEXFLAG_KEEP)) {
            GR_D3D_FlushTexture(texture);
        }
    }
    DebuggerMessages_Queue(DEBUGGER_MESSAGE_SURFACES, "Flushed all textures");
    Value_SetReal(result, 0);
}

GPU_BUILTIN(F_EnableAlphaBlend) {
    GPU_UNUSED_CALL_ARGS();
    (void)result;
    (void)argc;
    // The same write as gpu_set_blendenable makes, under the two older names registered by
    // RegisterLegacyOnly, but with no answer written to the result.
    SetRender(RS_BLENDENABLE, Word(JXGI32(args, 0)));
}

// ---- registration ----

Seam<void (*)()> g_legacyDrawing{"Function_D3D_SetLegacyFamilies(drawing)"};
// Both hooks may be empty; RegisterLegacyOnly then skips that family and registers the rest as
// usual.
Seam<void (*)()> g_legacyModels{"Function_D3D_SetLegacyFamilies(models)"};

// Runs only for data files that are not version 2. The order of the calls is the order in which
// the built-ins are added, so moving one changes the places of those after it.
void RegisterLegacyOnly() {
    // The legacy 3D drawing and model built-ins take their places before and after the transforms.
    if (g_legacyDrawing) g_legacyDrawing();
    Matrix_RegisterTransformBuiltins();
    if (g_legacyModels) g_legacyModels();
    GR_Lights_RegisterLegacy();
    static constexpr BuiltinEntry kAlphaBlend[] = {
        {"Jaxo_EnableAlphaBlend", F_EnableAlphaBlend, 1},
        {"draw_enable_alphablend", F_EnableAlphaBlend, 1},
    };
    // The table is passed as a template argument, which needs an object with static storage; that
    // is why these local tables are static constexpr.
    Builtins_AddTable<kAlphaBlend>();
}

// Shared by both modes, and called after the legacy group but before the version 2 group.
void RegisterAlways() {
    Matrix_RegisterBuiltins();
    static constexpr BuiltinEntry kFlushes[] = {
        {"draw_texture_flush", F_DrawTextureFlush, 0},
        {"draw_flush", F_DrawFlush, 0},
    };
    Builtins_AddTable<kFlushes>();
}

// Binds script names to the functions above. The template numbers are row positions in the getter
// and setter tables, and several names share one function, such as the color and colour spellings.
void RegisterGpuBuiltins() {
    // The last column is the argument count. It is -1 for setters that take either separate values
    // or one array, because SpreadArguments does the counting for them; a fixed count would
    // describe only one of the two forms.
    static constexpr BuiltinEntry kGpu[] = {
        {"gpu_push_state", F_PushState, 0},
        {"gpu_pop_state", F_PopState, 0},
        {"gpu_get_blendenable", F_GetRender<0>, 0},
        {"gpu_get_ztestenable", F_GetRender<1>, 0},
        {"gpu_get_zwriteenable", F_GetRender<2>, 0},
        {"gpu_get_alphatestenable", F_GetRender<3>, 0},
        {"gpu_get_zfunc", F_GetRender<4>, 0},
        {"gpu_get_cullmode", F_GetRender<5>, 0},
        {"gpu_get_alphatestref", F_GetRender<6>, 0},
        {"gpu_get_alphatestfunc", F_GetRender<7>, 0},
        {"gpu_get_blendmode_src", F_GetRender<8>, 0},
        {"gpu_get_blendmode_dest", F_GetRender<9>, 0},
        {"gpu_get_blendmode_srcalpha", F_GetRender<10>, 0},
        {"gpu_get_blendmode_destalpha", F_GetRender<11>, 0},
        {"gpu_get_blendmode", F_GetBlendMode, 0},
        {"gpu_get_blendmode_ext", F_GetBlendModeExt, 0},
        {"gpu_get_blendmode_ext_sepalpha", F_GetBlendModeExtSepAlpha, 0},
        {"gpu_get_colorwriteenable", F_GetColourWriteEnable, 0},
        {"gpu_get_colourwriteenable", F_GetColourWriteEnable, 0},
        {"gpu_get_fog", F_GetFog, 0},
        {"gpu_get_texfilter", F_GetSampler<0>, 0},
        {"gpu_get_tex_filter", F_GetSampler<0>, 0},
        {"gpu_get_texrepeat", F_GetSampler<1>, 0},
        {"gpu_get_tex_repeat", F_GetSampler<1>, 0},
        {"gpu_get_tex_mip_filter", F_GetSampler<2>, 0},
        {"gpu_get_tex_mip_bias", F_GetSampler<3>, 0},
        {"gpu_get_tex_min_mip", F_GetSampler<4>, 0},
        {"gpu_get_tex_max_mip", F_GetSampler<5>, 0},
        {"gpu_get_tex_max_aniso", F_GetSampler<6>, 0},
        {"gpu_get_tex_mip_enable", F_GetSampler<7>, 0},
        {"gpu_get_texfilter_ext", F_GetSamplerExt<0>, 1},
        {"gpu_get_tex_filter_ext", F_GetSamplerExt<0>, 1},
        {"gpu_get_texrepeat_ext", F_GetSamplerExt<1>, 1},
        {"gpu_get_tex_repeat_ext", F_GetSamplerExt<1>, 1},
        {"gpu_get_tex_mip_filter_ext", F_GetSamplerExt<2>, 1},
        {"gpu_get_tex_mip_bias_ext", F_GetSamplerExt<3>, 1},
        {"gpu_get_tex_min_mip_ext", F_GetSamplerExt<4>, 1},
        {"gpu_get_tex_max_mip_ext", F_GetSamplerExt<5>, 1},
        {"gpu_get_tex_max_aniso_ext", F_GetSamplerExt<6>, 1},
        {"gpu_get_tex_mip_enable_ext", F_GetSamplerExt<7>, 1},
        {"gpu_set_blendenable", F_SetBlendEnable, 1},
        {"gpu_set_ztestenable", F_SetZTestEnable, 1},
        {"gpu_set_zwriteenable", F_SetZWriteEnable, 1},
        {"gpu_set_alphatestenable", F_SetAlphaTestEnable, 1},
        {"gpu_set_zfunc", F_SetZFunc, 1},
        {"gpu_set_cullmode", F_SetCullMode, 1},
        {"gpu_set_alphatestref", F_SetAlphaTestRef, 1},
        {"gpu_set_alphatestfunc", F_SetAlphaTestFunc, 1},
        {"gpu_set_blendmode", F_SetBlendMode, 1},
        {"gpu_set_blendmode_ext", F_SetBlendModeExt, -1},
        {"gpu_set_blendmode_ext_sepalpha", F_SetBlendModeExtSepAlpha, -1},
        {"gpu_set_colorwriteenable", F_SetColourWriteEnable, -1},
        {"gpu_set_colourwriteenable", F_SetColourWriteEnable, -1},
        {"gpu_set_fog", F_SetFog, -1},
        {"gpu_set_texfilter", F_SetSampler<0>, 1},
        {"gpu_set_tex_filter", F_SetSampler<0>, 1},
        {"gpu_set_texrepeat", F_SetSampler<1>, 1},
        {"gpu_set_tex_repeat", F_SetSampler<1>, 1},
        {"gpu_set_tex_mip_filter", F_SetSampler<2>, 1},
        {"gpu_set_tex_mip_bias", F_SetSampler<3>, 1},
        {"gpu_set_tex_min_mip", F_SetSampler<4>, 1},
        {"gpu_set_tex_max_mip", F_SetSampler<5>, 1},
        {"gpu_set_tex_max_aniso", F_SetSampler<6>, 1},
        {"gpu_set_tex_mip_enable", F_SetSampler<7>, 1},
        {"gpu_set_texfilter_ext", F_SetSamplerExt<0>, 2},
        {"gpu_set_tex_filter_ext", F_SetSamplerExt<0>, 2},
        {"gpu_set_texrepeat_ext", F_SetSamplerExt<1>, 2},
        {"gpu_set_tex_repeat_ext", F_SetSamplerExt<1>, 2},
        {"gpu_set_tex_mip_filter_ext", F_SetSamplerExt<2>, 2},
        {"gpu_set_tex_mip_bias_ext", F_SetSamplerExt<3>, 2},
        {"gpu_set_tex_min_mip_ext", F_SetSamplerExt<4>, 2},
        {"gpu_set_tex_max_mip_ext", F_SetSamplerExt<5>, 2},
        {"gpu_set_tex_max_aniso_ext", F_SetSamplerExt<6>, 2},
        {"gpu_set_tex_mip_enable_ext", F_SetSamplerExt<7>, 2},
    };
    Builtins_AddTable<kGpu>();
    // The whole-state pair, gpu_get_state and gpu_set_state, is added right after the single-state
    // built-ins, so it too exists only in version 2 mode.
    Gpu_RegisterStateMapBuiltins();
}

void RegisterVersion2Only() {
    GR_SetColourWord(0xFFFFFFFFu);
    Matrix_RegisterStackBuiltins();
    RegisterGpuBuiltins();
    GR_Lights_RegisterVersion2();
}

}  // namespace

// Only stores the two callbacks. For a legacy data file this has to happen before
// Function_D3D_Register, which calls them once in passing; callbacks installed later are not
// picked up.
void Function_D3D_SetLegacyFamilies(void (*drawing)(), void (*models)()) {
    g_legacyDrawing = drawing;
    g_legacyModels = models;
}

void Function_D3D_Register() {
    // Both modules are set up before any registration and in either mode, so the start values
    // don't depend on which groups follow.
    Matrix_BuiltinsInitModule();
    GR_Lights_InitModule();
    // Read here and not at static start-up, so g_GameHeader must already be filled in when this
    // runs.
    const bool version2 = g_GameHeader.version2;
    // Exactly one of the two mode groups is added, with the shared group last for legacy files and
    // first for version 2.
    if (!version2) RegisterLegacyOnly();
    RegisterAlways();
    if (version2) RegisterVersion2Only();
}

#undef RENDER_SETTER
