// state_objects.h - the state objects layer: the values the GPU state cache forwards, kept in
// device terms and turned into GL blend, depth-stencil, raster and sampler state and into the
// built-in programs' uniform blocks, each re-sent only when one of its inputs changed.
#pragma once

#include <cstdint>

// Dirty word bits.
constexpr uint32_t SO_DIRTY_MATRICES = 0x1;
constexpr uint32_t SO_DIRTY_BLEND = 0x2;
constexpr uint32_t SO_DIRTY_DEPTH_STENCIL = 0x4;
constexpr uint32_t SO_DIRTY_RASTER = 0x8;
constexpr uint32_t SO_DIRTY_SAMPLERS = 0xFF0;  // 0x10 << stage
constexpr uint32_t SO_DIRTY_PIXEL = 0x1000;
constexpr uint32_t SO_DIRTY_MATERIAL = 0x2000;
constexpr uint32_t SO_DIRTY_LIGHTING = 0x4000;
constexpr uint32_t SO_DIRTY_CONSTANTS = SO_DIRTY_MATRICES | SO_DIRTY_PIXEL | SO_DIRTY_MATERIAL | SO_DIRTY_LIGHTING;

// Uniform block binding points of the built-in programs.
constexpr int32_t SO_BINDING_MATRICES = 0;
constexpr int32_t SO_BINDING_MATERIAL = 1;
constexpr int32_t SO_BINDING_LIGHTING = 2;
constexpr int32_t SO_BINDING_PIXEL = 3;

constexpr int32_t SO_LIGHTS = 8;

// One light as the lights layer hands it over: kind 0 directional (vector = direction), 1 point
// (vector = position).
struct GfxLight {
    bool enabled = false;
    int32_t kind = 0;
    float vector[3] = {};
    float range = 0.0f;
    float colour[4] = {};
};

struct StateManagerM {
    static void ForwardRenderState(int32_t id, uint32_t value);
    static void ForwardSamplerState(int32_t stage, int32_t id, uint32_t value);
    // Sends what is dirty; the uniform blocks only `withConstants` (none with a user shader).
    static void Apply(bool withConstants);
    static void SetDefaults();
    static void SaveSnapshot();
    static void RestoreSnapshot();
    static void ReleaseObjects();
    static void Release();
    static void MarkDirty(uint32_t bits);
    // Every object dirty again (a new device).
    static void MarkAllDirty();
    // The lighting value as forwarded (it picks the lit built-in program).
    static bool LightingEnabled();
    static void SetAmbient(const float rgba[4]);
    static void SetLight(int32_t index, const GfxLight& light);
    // What user shaders' light uniforms are fed from.
    static const GfxLight& GetLight(int32_t index);
    static void GetAmbient(float rgba[4]);
};

void StateObjects_InitModule();
