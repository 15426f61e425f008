// state_manager.h - the GPU state cache: 36 render states and 10 sampler states for each of 8 stages,
// kept as small integers; only values that differ from those last forwarded travel on (at every batch
// flush) to the state objects layer. A stack of 32 saved states, and the drawing layer's setters.
#pragma once

#include <cstdint>

constexpr int32_t GPU_RENDER_STATES = 36;
constexpr int32_t GPU_SAMPLER_STATES = 10;
constexpr int32_t GPU_STAGES = 8;
constexpr int32_t GPU_SAMPLER_TOTAL = GPU_STAGES * GPU_SAMPLER_STATES;
constexpr int32_t GPU_STACK_DEPTH = 32;

// Render state ids the code names.
enum GpuRenderState : int32_t {
    RS_ZTESTENABLE = 1,
    RS_FILLMODE = 2,
    RS_SHADEMODE = 3,
    RS_ZWRITEENABLE = 4,
    RS_ALPHATESTENABLE = 5,
    RS_SRCBLEND = 6,
    RS_DESTBLEND = 7,
    RS_CULLMODE = 8,
    RS_ZFUNC = 9,
    RS_ALPHAREF = 10,
    RS_ALPHAFUNC = 11,
    RS_BLENDENABLE = 12,
    RS_FOGENABLE = 13,
    RS_FOGCOLOR = 15,
    RS_FOGMODE = 16,
    RS_FOGSTART = 17,
    RS_FOGEND = 18,
    RS_LIGHTING = 21,
    RS_COLORWRITEENABLE = 24,
    RS_STENCILENABLE = 25,
    RS_STENCILFAIL = 26,
    RS_STENCILZFAIL = 27,
    RS_STENCILPASS = 28,
    RS_STENCILFUNC = 29,
    RS_STENCILREF = 30,
    RS_STENCILREADMASK = 31,
    RS_STENCILWRITEMASK = 32,
    RS_SEPARATEALPHABLEND = 33,
    RS_SRCBLENDALPHA = 34,
    RS_DESTBLENDALPHA = 35,
};

enum GpuSamplerState : int32_t {
    SS_MAGFILTER = 0,
    SS_MINFILTER = 1,
    SS_ADDRESSU = 2,
    SS_ADDRESSV = 3,
    SS_MIPFILTER = 4,
    SS_MINMIP = 5,
    SS_MAXMIP = 6,
    SS_MIPBIAS = 7,
    SS_MAXANISO = 8,
    SS_MIPENABLE = 9,
};

// The bits of a float state value.
uint32_t GpuState_FloatBits(float value);
float GpuState_BitsFloat(uint32_t bits);

struct CStateManager {
    static void SetRenderState(int32_t id, uint32_t value);
    static void SetSamplerState(int32_t stage, int32_t id, uint32_t value);
    static uint32_t GetRenderState(int32_t id);
    static uint32_t GetSamplerState(int32_t stage, int32_t id);
    static uint32_t GetSentSamplerState(int32_t stage, int32_t id);
    // True while any value differs from the one last forwarded (the batcher then starts a new batch).
    static bool AnyDirty();
    static bool RenderStateDirty(int32_t id);
    static void Flush();
    static void ApplyAll();
    static void SetDefaults();
    static void Push();
    static void Pop();
    static int32_t StackDepth();
    // The current render states 1..35 as 35 little-endian words (140 bytes).
    static void WriteRenderStates(uint8_t* out);
};

// Module start (start-up runs twice in one process).
void GpuState_InitModule();

// Drawing-layer setters.
void GR_SetBlendMode(int32_t mode);
void GR_SetBlendModeExt(int32_t source, int32_t destination);
void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha);
void GR_SetAlphaTest(bool on);
void GR_SetAlphaTestRef(int32_t value);
bool GR_GetAlphaTest();
int32_t GR_GetAlphaTestRef();
void GR_SetCulling(bool on);
void GR_SetFog(bool on, uint32_t colour, double start, double end);
void GR_SetLighting(bool on);
void GR_SetShading(bool smooth);
void GR_SetZWriteEnable(bool on);
void GR_SetHidden(bool on);
void GR_SetPerspective(bool on);
void GR_SetTextureInterpolation(bool on);
void GR_SetTextureInterpolationExt(int32_t stage, bool on);
void GR_SetTextureRepeat(bool on);
void GR_SetTextureRepeatExt(int32_t stage, bool on);
bool GR_GetTextureInterpolation();
bool GR_GetTextureRepeat();
// Start-up and the reset of older data files: defaults, fog, stage 0, filtering and repeat re-sent.
bool GR_ResetRenderStates();
// The interpolation default of the device's start flags.
void GR_SetInterpolationDefault(bool on);
