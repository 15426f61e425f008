// state_manager.cpp - the GPU state cache, its stack, and the drawing layer's state setters.
#include "gfx/state/state_manager.h"

#include <cstring>

#include "gfx/device/device.h"
#include "gfx/device/device_links.h"
#include "gfx/state/state_objects.h"
#include "gfx/texture/texture.h"
#include "gfx/batch/vertex_builder.h"
#include "runtime/support/console.h"

namespace {

// Holds the wanted GPU state as integers and forwards only what differs from the values last sent.
// Setters change the current value and its dirty mark; Flush passes marked values to StateManagerM
// and records them as sent. Push copies the current values to a stack, and Pop puts them back
// through the same setters, so a restored state costs nothing where it already matches. The GR_
// functions translate drawing options into state ids and keep a few flags beside the cache, from
// which GR_ResetRenderStates rebuilds part of the state.
struct StackEntry {
    uint32_t render[GPU_RENDER_STATES];
    uint32_t sampler[GPU_SAMPLER_TOTAL];
};

// Bit n of renderDirty stands for render state n. Sampler arrays are flat, at stage x 10 + id, so
// stage 2, id 3 is entry 23. samplerDirtyCount must equal the number of true entries in
// samplerDirty, and depth is both the count of saved states and the next free slot.
struct StateCache {
    uint64_t renderDirty = 0;
    bool samplerDirty[GPU_SAMPLER_TOTAL] = {};
    uint32_t renderSent[GPU_RENDER_STATES] = {};
    uint32_t samplerSent[GPU_SAMPLER_TOTAL] = {};
    uint32_t render[GPU_RENDER_STATES] = {};
    uint32_t sampler[GPU_SAMPLER_TOTAL] = {};
    uint64_t anyDirty = 0;
    int32_t samplerDirtyCount = 0;
    StackEntry stack[GPU_STACK_DEPTH] = {};
    int32_t depth = 0;
};

// The drawing layer's flags beside the cache.
struct DrawFlags {
    bool interpolate[GPU_STAGES] = {};
    bool repeat[GPU_STAGES] = {};
    bool fogOn = false;
    uint32_t fogColour = 0;
    float fogStart = 0.0f, fogEnd = 1.0f;
    // The wish for depth testing, kept even while 3D is off; the render state itself also depends
    // on g_GfxShell.drawing3D.
    bool hidden = true;
    bool perspective = true;
    bool interpolationDefault = false;
};

StateCache g_cache;
DrawFlags g_stateManagerDraw;

constexpr uint32_t kOne = 0x3F800000;  // 1.0f
constexpr uint32_t kSixteen = 0x41800000;  // 16.0f

// Indexed by render state id. Entries 6 and 7 hold 5 and 6, the normal blend pair of
// GR_SetBlendMode, and entry 24 holds 15, all four colour write bits.
const uint32_t kRenderDefaults[GPU_RENDER_STATES] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4,   // 0..9
    0, 5, 1, 0, 0, 0, 1, 0, kOne, 0,  // 10..19
    0, 0, 0, 3, 15, 0, 1, 1, 1, 8,    // 20..29
    0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6,  // 30..35
};
// Indexed by sampler state id; the mip limits and bias are float bits, so the largest mip is 16.0.
const uint32_t kSamplerDefaults[GPU_SAMPLER_STATES] = {1, 1, 0, 0, 1, 0, kSixteen, 0, 16, 2};

// Bit 0 is shared by render state 0 and all samplers, so the result is good only for a test
// against zero.
void RecomputeAnyDirty() {
    g_cache.anyDirty = g_cache.renderDirty | (g_cache.samplerDirtyCount ? 1ull : 0ull);
}

// The count moves only when the mark flips. With 1 last sent, setting 0 adds one, and setting 1
// again takes it away, leaving nothing to forward. An unchanged value returns early and keeps
// whatever mark it has, including one set by SetDefaults.
void SetSampler(int32_t index, uint32_t value) {
    if (g_cache.sampler[index] == value) return;
    bool dirty = value != g_cache.samplerSent[index];
    if (dirty != g_cache.samplerDirty[index]) g_cache.samplerDirtyCount += dirty ? 1 : -1;
    g_cache.samplerDirty[index] = dirty;
    g_cache.sampler[index] = value;
    RecomputeAnyDirty();
}

}  // namespace

// Copies the bytes because reading a float through an integer pointer breaks the aliasing rules;
// 1.0f gives 0x3F800000.
uint32_t GpuState_FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

float GpuState_BitsFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void GpuState_InitModule() {
    g_cache = StateCache{};
    g_stateManagerDraw = DrawFlags{};
    // Must follow the two resets: a fresh cache holds zeros and no dirty marks.
    CStateManager::SetDefaults();
}

void CStateManager::SetRenderState(int32_t id, uint32_t value) {
    if (id < 0 || id >= GPU_RENDER_STATES || g_cache.render[id] == value) return;
    // The 64-bit one is needed because ids run up to 35, past the width of a 32-bit shift.
    uint64_t bit = 1ull << id;
    if (value != g_cache.renderSent[id]) {
        g_cache.renderDirty |= bit;
    } else {
        // Going back to the sent value before a flush cancels the change, so a source blend of 5,
        // then 2, then 5 forwards nothing.
        g_cache.renderDirty &= ~bit;
    }
    g_cache.render[id] = value;
    RecomputeAnyDirty();
}

void CStateManager::SetSamplerState(int32_t stage, int32_t id, uint32_t value) {
    if (stage < 0 || stage >= GPU_STAGES || id < 0 || id >= GPU_SAMPLER_STATES) return;
    SetSampler(stage * GPU_SAMPLER_STATES + id, value);
}

// An id out of range reads as 0, which cannot be told from a stored 0.
uint32_t CStateManager::GetRenderState(int32_t id) {
    return (id >= 0 && id < GPU_RENDER_STATES) ? g_cache.render[id] : 0;
}

uint32_t CStateManager::GetSamplerState(int32_t stage, int32_t id) {
    if (stage < 0 || stage >= GPU_STAGES || id < 0 || id >= GPU_SAMPLER_STATES) return 0;
    return g_cache.sampler[stage * GPU_SAMPLER_STATES + id];
}

// Lags behind GetSamplerState until the next Flush.
uint32_t CStateManager::GetSentSamplerState(int32_t stage, int32_t id) {
    if (stage < 0 || stage >= GPU_STAGES || id < 0 || id >= GPU_SAMPLER_STATES) return 0;
    return g_cache.samplerSent[stage * GPU_SAMPLER_STATES + id];
}

bool CStateManager::AnyDirty() { return g_cache.anyDirty != 0; }

bool CStateManager::RenderStateDirty(int32_t id) {
    return id >= 0 && id < GPU_RENDER_STATES && (g_cache.renderDirty & (1ull << id));
}

void CStateManager::Flush() {
    // Ascending order matters: with older data files, forwarding the depth test (1) also
    // overwrites depth writing, and a pending depth write state (4) must come later to have the
    // last word.
    for (int32_t id = 0; id < GPU_RENDER_STATES; ++id) {
        if (!(g_cache.renderDirty & (1ull << id))) continue;
        StateManagerM::ForwardRenderState(id, g_cache.render[id]);
        g_cache.renderSent[id] = g_cache.render[id];
    }
    g_cache.renderDirty = 0;
    for (int32_t index = 0; index < GPU_SAMPLER_TOTAL; ++index) {
        if (!g_cache.samplerDirty[index]) continue;
        // Splits the flat index again: 23 is stage 2, id 3.
        StateManagerM::ForwardSamplerState(index / GPU_SAMPLER_STATES, index % GPU_SAMPLER_STATES,
                                           g_cache.sampler[index]);
        g_cache.samplerSent[index] = g_cache.sampler[index];
        g_cache.samplerDirty[index] = false;
    }
    g_cache.samplerDirtyCount = 0;
    g_cache.anyDirty = 0;
}

// Forwards every render state even if unchanged, which is needed after StateManagerM's own values
// were altered without the cache knowing.
void CStateManager::ApplyAll() {
    g_cache.renderDirty = (1ull << GPU_RENDER_STATES) - 1;
    // Covers entries 0 to 9, the samplers of stage 0; other stages go out only if already marked.
    for (int32_t id = 0; id < GPU_SAMPLER_STATES; ++id) {
        // Counted before the mark is set, so an entry already dirty is not counted twice.
        if (!g_cache.samplerDirty[id]) ++g_cache.samplerDirtyCount;
        g_cache.samplerDirty[id] = true;
    }
    RecomputeAnyDirty();
    Flush();
}

void CStateManager::SetDefaults() {
    g_stateManagerDraw.perspective = true;
    g_stateManagerDraw.hidden = true;
    for (int32_t stage = 0; stage < GPU_STAGES; ++stage) {
        g_stateManagerDraw.interpolate[stage] = true;
        g_stateManagerDraw.repeat[stage] = false;
    }
    g_stateManagerDraw.fogOn = false;
    g_stateManagerDraw.fogColour = 0;
    g_stateManagerDraw.fogStart = 0.0f;
    g_stateManagerDraw.fogEnd = 1.0f;
    std::memcpy(g_cache.render, kRenderDefaults, sizeof(kRenderDefaults));
    // Sent and current values are made equal here, so no comparison would find work; the explicit
    // marks below are what make the next Flush send everything.
    std::memcpy(g_cache.renderSent, kRenderDefaults, sizeof(kRenderDefaults));
    for (int32_t stage = 0; stage < GPU_STAGES; ++stage) {
        std::memcpy(g_cache.sampler + stage * GPU_SAMPLER_STATES, kSamplerDefaults, sizeof(kSamplerDefaults));
        std::memcpy(g_cache.samplerSent + stage * GPU_SAMPLER_STATES, kSamplerDefaults, sizeof(kSamplerDefaults));
    }
    g_cache.renderDirty = (1ull << GPU_RENDER_STATES) - 1;
    for (bool& dirty : g_cache.samplerDirty) dirty = true;
    g_cache.samplerDirtyCount = GPU_SAMPLER_TOTAL;
    RecomputeAnyDirty();
    // Drops all saved states.
    g_cache.depth = 0;
}

// When 32 states are stored the new one is not saved, so the next Pop returns the last state that
// was.
void CStateManager::Push() {
    if (g_cache.depth >= GPU_STACK_DEPTH) {
        MainConsole->Output("GPU state stack has run out of space\n");
        return;
    }
    StackEntry& entry = g_cache.stack[g_cache.depth];
    std::memcpy(entry.render, g_cache.render, sizeof(entry.render));
    std::memcpy(entry.sampler, g_cache.sampler, sizeof(entry.sampler));
    ++g_cache.depth;
}

void CStateManager::Pop() {
    if (g_cache.depth <= 0) {
        MainConsole->Output("Attempting to drop below bottom of GPU state stack\n");
    } else {
        --g_cache.depth;
    }
    const StackEntry& entry = g_cache.stack[g_cache.depth];
    // Nothing is forwarded here; the setters mark what differs from the sent values, and the next
    // Flush does the rest.
    for (int32_t id = 0; id < GPU_RENDER_STATES; ++id) SetRenderState(id, entry.render[id]);
    for (int32_t index = 0; index < GPU_SAMPLER_TOTAL; ++index) SetSampler(index, entry.sampler[index]);
}

int32_t CStateManager::StackDepth() { return g_cache.depth; }

// The shifts fix the byte order whatever the CPU: 0x3F800000 is written as 00 00 80 3F. State 0 is
// left out, and out needs room for 140 bytes.
void CStateManager::WriteRenderStates(uint8_t* out) {
    for (int32_t id = 1; id < GPU_RENDER_STATES; ++id) {
        uint32_t value = g_cache.render[id];
        for (int32_t b = 0; b < 4; ++b) *out++ = static_cast<uint8_t>(value >> (8 * b));
    }
}

// Starts from the normal pair 5 and 6, and each mode replaces only what differs; an unknown mode
// stays normal.
void GR_SetBlendMode(int32_t mode) {
    uint32_t source = 5, destination = 6;
    switch (mode) {
        case 1: destination = 2; break;           // add
        case 2: destination = 4; break;           // max
        case 3: source = 1; destination = 4; break;  // subtract
        default: break;                           // normal
    }
    GR_SetBlendModeExt(static_cast<int32_t>(source), static_cast<int32_t>(destination));
}

// Alpha gets the same factors as colour; StateManagerM::Apply later swaps colour factors for their
// alpha equivalents.
void GR_SetBlendModeExt(int32_t source, int32_t destination) {
    CStateManager::SetRenderState(RS_SRCBLEND, static_cast<uint32_t>(source));
    CStateManager::SetRenderState(RS_DESTBLEND, static_cast<uint32_t>(destination));
    CStateManager::SetRenderState(RS_SRCBLENDALPHA, static_cast<uint32_t>(source));
    CStateManager::SetRenderState(RS_DESTBLENDALPHA, static_cast<uint32_t>(destination));
}

// Red, green and blue without alpha give 1 + 2 + 4 = 7.
void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha) {
    CStateManager::SetRenderState(RS_COLORWRITEENABLE, (red ? 1u : 0u) | (green ? 2u : 0u) | (blue ? 4u : 0u) |
                                                           (alpha ? 8u : 0u));
}

void GR_SetAlphaTest(bool on) {
    // Ignored until the device is ready, unlike the reference value, which is stored at any time.
    if (GR_D3D_IsReady()) CStateManager::SetRenderState(RS_ALPHATESTENABLE, on ? 1 : 0);
}
void GR_SetAlphaTestRef(int32_t value) { CStateManager::SetRenderState(RS_ALPHAREF, static_cast<uint32_t>(value)); }
bool GR_GetAlphaTest() { return CStateManager::GetRenderState(RS_ALPHATESTENABLE) != 0; }
int32_t GR_GetAlphaTestRef() { return static_cast<int32_t>(CStateManager::GetRenderState(RS_ALPHAREF)); }

void GR_SetCulling(bool on) { CStateManager::SetRenderState(RS_CULLMODE, on ? 2 : 0); }

void GR_SetFog(bool on, uint32_t colour, double start, double end) {
    g_stateManagerDraw.fogOn = on;
    // The top byte is always set, whatever the caller passed.
    g_stateManagerDraw.fogColour = (colour & 0xFFFFFF) | 0xFF000000u;
    // The fog range is kept as whole 16-bit values.
    g_stateManagerDraw.fogStart = static_cast<float>(static_cast<int16_t>(static_cast<int32_t>(start)));
    // 100.7 becomes 100, and 40000 does not fit and wraps to -25536.
    g_stateManagerDraw.fogEnd = static_cast<float>(static_cast<int16_t>(static_cast<int32_t>(end)));
    if (on) {
        CStateManager::SetRenderState(RS_FOGENABLE, 1);
        CStateManager::SetRenderState(RS_FOGMODE, 3);
        CStateManager::SetRenderState(RS_FOGCOLOR, g_stateManagerDraw.fogColour);
        CStateManager::SetRenderState(RS_FOGSTART, GpuState_FloatBits(g_stateManagerDraw.fogStart));
        CStateManager::SetRenderState(RS_FOGEND, GpuState_FloatBits(g_stateManagerDraw.fogEnd));
    } else {
        // Only the switch is cleared; colour and range stay in the flags above, ready for
        // GR_ResetRenderStates.
        CStateManager::SetRenderState(RS_FOGENABLE, 0);
    }
}

void GR_SetLighting(bool on) { CStateManager::SetRenderState(RS_LIGHTING, on ? 1 : 0); }
void GR_SetShading(bool smooth) { CStateManager::SetRenderState(RS_SHADEMODE, smooth ? 2 : 1); }
void GR_SetZWriteEnable(bool on) { CStateManager::SetRenderState(RS_ZWRITEENABLE, on ? 1 : 0); }

void GR_SetHidden(bool on) {
    g_stateManagerDraw.hidden = on;
    CStateManager::SetRenderState(RS_ZTESTENABLE, (on && g_GfxShell.drawing3D) ? 1 : 0);
}

void GR_SetPerspective(bool on) {
    g_stateManagerDraw.perspective = on;
    // No render state is involved; the flag is copied to the shell.
    g_GfxShell.perspective = on;
}

void GR_SetTextureInterpolationExt(int32_t stage, bool on) {
    if (stage < 0 || stage >= GPU_STAGES) return;
    g_stateManagerDraw.interpolate[stage] = on;
    CStateManager::SetSamplerState(stage, SS_MAGFILTER, on ? 1 : 0);
    CStateManager::SetSamplerState(stage, SS_MINFILTER, on ? 1 : 0);
}

void GR_SetTextureInterpolation(bool on) {
    for (int32_t stage = 0; stage < GPU_STAGES; ++stage) GR_SetTextureInterpolationExt(stage, on);
}

void GR_SetTextureRepeatExt(int32_t stage, bool on) {
    if (stage < 0 || stage >= GPU_STAGES) return;
    g_stateManagerDraw.repeat[stage] = on;
    // Inverted on purpose: address mode 0 repeats and 1 clamps.
    CStateManager::SetSamplerState(stage, SS_ADDRESSU, on ? 0 : 1);
    CStateManager::SetSamplerState(stage, SS_ADDRESSV, on ? 0 : 1);
}

void GR_SetTextureRepeat(bool on) {
    for (int32_t stage = 0; stage < GPU_STAGES; ++stage) GR_SetTextureRepeatExt(stage, on);
}

// Stage 0 answers for all stages, though the Ext setters can make them differ.
bool GR_GetTextureInterpolation() { return g_stateManagerDraw.interpolate[0]; }
bool GR_GetTextureRepeat() { return g_stateManagerDraw.repeat[0]; }

// Takes effect at the next GR_ResetRenderStates.
void GR_SetInterpolationDefault(bool on) { g_stateManagerDraw.interpolationDefault = on; }

bool GR_ResetRenderStates() {
    if (!GR_D3D_IsReady()) return false;
    // Changes the forwarded values behind the cache's back, so the ApplyAll at the end must send
    // the cache's values again.
    StateManagerM::SetDefaults();
    CStateManager::SetRenderState(RS_BLENDENABLE, 1);
    CStateManager::SetRenderState(RS_ZTESTENABLE, (g_GfxShell.drawing3D && g_stateManagerDraw.hidden) ? 1 : 0);
    // Feeds the stored fog back in; its range is already whole, so the conversion does not alter
    // it.
    GR_SetFog(g_stateManagerDraw.fogOn, g_stateManagerDraw.fogColour, g_stateManagerDraw.fogStart, g_stateManagerDraw.fogEnd);
    GR_D3D_SetTexture(0, nullptr);
    GR_SetTextureInterpolation(g_stateManagerDraw.interpolationDefault);
    VertexBuilder_Flush();
    // Spreads stage 0's repeat setting to all eight stages.
    GR_SetTextureRepeat(g_stateManagerDraw.repeat[0]);
    CStateManager::ApplyAll();
    return true;
}
