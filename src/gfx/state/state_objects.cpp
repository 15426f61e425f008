// state_objects.cpp - forwarded state values and their GL state and uniform blocks.
#include "gfx/state/state_objects.h"

#include <cstring>

#include "gfx/device/device.h"
#include "gfx/device/device_links.h"
#include "gfx/gl/gl_device.h"
#include "gfx/device/matrix.h"
#include "gfx/state/state_manager.h"
#include "gfx/device/view.h"

namespace {

// Turns forwarded state values into GL state calls and uniform blocks for the built-in programs.
// The forwarding functions, SetLight and SetAmbient only store a value in one static record and
// set the dirty bit of its group; Apply later sends the groups whose bits are set. Code that
// changes a stored value must therefore set the matching bit too, or the GPU keeps the old state.
// Matrices are not stored here but read from GR_GetMatrices when sent.
struct SamplerValues {
    uint32_t value[GPU_SAMPLER_STATES - 1];  // "mipenable" is read by texture creation only
};

// State values decoded into the types the GL calls need. Blend, depth and stencil codes keep the
// cache's numbering. It holds no pointers, so a plain assignment is a full snapshot.
struct Forwarded {
    bool blendEnable = false;
    int32_t source = 2, destination = 1, sourceAlpha = 2, destinationAlpha = 1;
    uint32_t writeMask = 15;
    bool depthEnable = true, depthWrite = true;
    int32_t depthFunction = 4;
    bool stencilEnable = false;
    int32_t stencilFail = 1, stencilDepthFail = 1, stencilPass = 1, stencilFunction = 8;
    int32_t stencilReference = 0;
    uint32_t stencilReadMask = 0xFF, stencilWriteMask = 0xFF;
    uint32_t fillMode = 3;
    uint32_t cullMode = 0;
    bool alphaTest = false;
    uint32_t alphaRef = 0;
    bool fogEnable = false;
    uint32_t fogColour = 0;
    float fogStart = 0.0f, fogEnd = 1.0f;
    bool lighting = true;
    SamplerValues samplers[GPU_STAGES] = {};
};

// The uniform blocks, laid out as the built-in programs declare them (std140).
struct MatrixBlock {
    float world[16], worldView[16], worldViewProjection[16];
};
// Switches are 32-bit integers because a C++ bool would not fill the four bytes that std140 gives
// one.
struct MaterialBlock {
    int32_t lightingEnable, fogEnable;
    float fogStart, rcpFogRange;
};
// 16 bytes of ambient plus two arrays of 8 lights x 32 bytes make the 528 checked below.
struct LightingBlock {
    float ambient[4];
    float directional[SO_LIGHTS][8];  // direction xyzw, colour rgba
    float point[SO_LIGHTS][8];        // position xyz + range, colour rgba
};
// Fog switch and colour share the first 16 bytes; the padding fills the second 16.
struct PixelBlock {
    int32_t fogEnable;
    float fogColour[3];
    int32_t alphaTestEnable;
    float alphaRef;
    float padding[2];
};
// Stops the build when an edit changes a block's size. It does not notice members swapped within a
// block.
static_assert(sizeof(MatrixBlock) == 192 && sizeof(MaterialBlock) == 16 && sizeof(LightingBlock) == 528 &&
              sizeof(PixelBlock) == 32);

// Bits 4 to 11 of dirty stand for sampler stages 0 to 7. The snapshot covers values only, not the
// ambient colour or the lights.
struct StateObjects {
    Forwarded values;
    Forwarded snapshot;
    uint32_t dirty = 0;
    float ambient[4] = {};
    GfxLight lights[SO_LIGHTS];
};

StateObjects g_so;

// Alpha factors have no colour form: colour factors become their alpha equivalents.
int32_t AlphaFactor(int32_t factor) {
    // Codes not listed pass through, including the results 5 to 8, so mapping a value twice
    // changes nothing.
    switch (factor) {
        case 3: return 5;
        case 4: return 6;
        case 9: return 7;
        case 10: return 8;
        default: return factor;
    }
}

// Nothing here notices a changed matrix; whoever changes one must mark SO_DIRTY_MATRICES.
void SendMatrices() {
    MatrixBlock block;
    const CMatrix* m = GR_GetMatrices();
    std::memcpy(block.world, m[MATRIX_WORLD].m, sizeof(block.world));
    std::memcpy(block.worldView, m[MATRIX_WORLD_VIEW].m, sizeof(block.worldView));
    CMatrix wvp;
    // World-view comes first and projection second; swapping them gives a different matrix.
    Matrix_Multiply(&wvp, &m[MATRIX_WORLD_VIEW], &m[MATRIX_PROJECTION]);
    std::memcpy(block.worldViewProjection, wvp.m, sizeof(block.worldViewProjection));
    GfxGL_SetUniformBuffer(SO_BINDING_MATRICES, &block, sizeof(block));
}

void SendMaterial() {
    const Forwarded& v = g_so.values;
    float range = v.fogEnd - v.fogStart;
    // Sends the reciprocal of the fog range, so 100 to 300 gives 0.005. An empty or reversed range
    // sends 1 and avoids a division by zero.
    MaterialBlock block = {v.lighting ? 1 : 0, v.fogEnable ? 1 : 0, v.fogStart, range > 0.0f ? 1.0f / range : 1.0f};
    GfxGL_SetUniformBuffer(SO_BINDING_MATERIAL, &block, sizeof(block));
}

void SendLighting() {
    LightingBlock block;
    std::memcpy(block.ambient, g_so.ambient, sizeof(block.ambient));
    // A unit vector with a black colour, used for each slot without an active light.
    static const float kUnused[8] = {0, 1, 0, 1, 0, 0, 0, 0};
    for (int32_t i = 0; i < SO_LIGHTS; ++i) {
        std::memcpy(block.directional[i], kUnused, sizeof(kUnused));
        std::memcpy(block.point[i], kUnused, sizeof(kUnused));
        const GfxLight& light = g_so.lights[i];
        if (!light.enabled || (light.kind != 0 && light.kind != 1)) continue;
        // A light fills the slot of its own index in one array only; the same slot in the other
        // array stays black.
        float* entry = light.kind == 0 ? block.directional[i] : block.point[i];
        std::memcpy(entry, light.vector, 3 * sizeof(float));
        // Written for both kinds, so a directional light carries its stored range as the fourth
        // value.
        entry[3] = light.range;
        std::memcpy(entry + 4, light.colour, 4 * sizeof(float));
    }
    GfxGL_SetUniformBuffer(SO_BINDING_LIGHTING, &block, sizeof(block));
}

// Colour and alpha reference go from 0..255 to 0..1, so a reference of 128 becomes about 0.502.
// The fog switch is also in the material block.
void SendPixel() {
    const Forwarded& v = g_so.values;
    const float scale = 0.003921569f;
    PixelBlock block = {v.fogEnable ? 1 : 0,
                        {static_cast<float>(v.fogColour & 0xFF) * scale,
                         static_cast<float>((v.fogColour >> 8) & 0xFF) * scale,
                         static_cast<float>((v.fogColour >> 16) & 0xFF) * scale},
                        v.alphaTest ? 1 : 0,
                        static_cast<float>(v.alphaRef) / 255.0f,
                        {0.0f, 0.0f}};
    GfxGL_SetUniformBuffer(SO_BINDING_PIXEL, &block, sizeof(block));
}

void SendSampler(int32_t stage) {
    const uint32_t* s = g_so.values.samplers[stage].value;
    GfxGLSamplerDesc desc;
    // Only the value 1 means linear; any other filter value turns it off.
    desc.magLinear = s[SS_MAGFILTER] == 1;
    desc.minLinear = s[SS_MINFILTER] == 1;
    desc.mipFilter = static_cast<int32_t>(s[SS_MIPFILTER]);
    desc.clampU = s[SS_ADDRESSU] != 0;
    desc.clampV = s[SS_ADDRESSV] != 0;
    // The mip limits and bias travel as float bits: 0x41800000 becomes 16.0.
    desc.minLod = GpuState_BitsFloat(s[SS_MINMIP]);
    desc.maxLod = GpuState_BitsFloat(s[SS_MAXMIP]);
    desc.lodBias = GpuState_BitsFloat(s[SS_MIPBIAS]);
    desc.maxAnisotropy = static_cast<int32_t>(s[SS_MAXANISO]);
    GfxGL_SetSamplerState(stage, desc);
}

// Must match the first nine sampler defaults of the state cache, or the two layers start out
// disagreeing.
void InitSamplerValues(Forwarded* v) {
    static const uint32_t defaults[GPU_SAMPLER_STATES - 1] = {1, 1, 0, 0, 1, 0, 0x41800000u, 0, 16};
    for (SamplerValues& stage : v->samplers) std::memcpy(stage.value, defaults, sizeof(defaults));
}

}  // namespace

void StateObjects_InitModule() {
    g_so = StateObjects{};
    // Needed because the record's own initialiser leaves the sampler values at zero.
    InitSamplerValues(&g_so.values);
    // Marks every group, so the first Apply with constants sends the full state.
    g_so.dirty = 0x7FFF;
}

// Stores one decoded value and marks its group. Nothing reaches GL here, so several changes to one
// group cost a single call in Apply.
void StateManagerM::ForwardRenderState(int32_t id, uint32_t value) {
    Forwarded& v = g_so.values;
    auto flag = [](uint32_t x) { return x != 0; };
    switch (id) {
        case RS_ZTESTENABLE:
            v.depthEnable = flag(value);
            // Older data files tie depth writes to the depth test.
            if (g_GfxShell.dataMajorVersion < 2) v.depthWrite = flag(value);
            g_so.dirty |= SO_DIRTY_DEPTH_STENCIL;
            break;
        case RS_FILLMODE: v.fillMode = value; g_so.dirty |= SO_DIRTY_RASTER; break;
        case RS_ZWRITEENABLE: v.depthWrite = flag(value); g_so.dirty |= SO_DIRTY_DEPTH_STENCIL; break;
        case RS_ALPHATESTENABLE: v.alphaTest = flag(value); g_so.dirty |= SO_DIRTY_PIXEL; break;
        case RS_SRCBLEND: v.source = static_cast<int32_t>(value); g_so.dirty |= SO_DIRTY_BLEND; break;
        case RS_DESTBLEND: v.destination = static_cast<int32_t>(value); g_so.dirty |= SO_DIRTY_BLEND; break;
        case RS_CULLMODE: v.cullMode = value; g_so.dirty |= SO_DIRTY_RASTER; break;
        case RS_ZFUNC: v.depthFunction = static_cast<int32_t>(value); g_so.dirty |= SO_DIRTY_DEPTH_STENCIL; break;
        case RS_ALPHAREF: v.alphaRef = value; g_so.dirty |= SO_DIRTY_PIXEL; break;
        case RS_BLENDENABLE: v.blendEnable = flag(value); g_so.dirty |= SO_DIRTY_BLEND; break;
        // Both blocks carry the fog switch, so both must be sent again.
        case RS_FOGENABLE: v.fogEnable = flag(value); g_so.dirty |= SO_DIRTY_PIXEL | SO_DIRTY_MATERIAL; break;
        case RS_FOGCOLOR: v.fogColour = value; g_so.dirty |= SO_DIRTY_PIXEL; break;
        case RS_FOGSTART: v.fogStart = GpuState_BitsFloat(value); g_so.dirty |= SO_DIRTY_MATERIAL; break;
        case RS_FOGEND: v.fogEnd = GpuState_BitsFloat(value); g_so.dirty |= SO_DIRTY_MATERIAL; break;
        case RS_LIGHTING: v.lighting = flag(value); g_so.dirty |= SO_DIRTY_MATERIAL; break;
        // Keeps the four channel bits only.
        case RS_COLORWRITEENABLE: v.writeMask = value & 15; g_so.dirty |= SO_DIRTY_BLEND; break;
        case RS_STENCILENABLE: v.stencilEnable = flag(value); g_so.dirty |= SO_DIRTY_DEPTH_STENCIL; break;
        case RS_STENCILFAIL: v.stencilFail = static_cast<int32_t>(value); g_so.dirty |= SO_DIRTY_DEPTH_STENCIL; break;
        case RS_STENCILZFAIL:
            v.stencilDepthFail = static_cast<int32_t>(value);
            g_so.dirty |= SO_DIRTY_DEPTH_STENCIL;
            break;
        case RS_STENCILPASS: v.stencilPass = static_cast<int32_t>(value); g_so.dirty |= SO_DIRTY_DEPTH_STENCIL; break;
        case RS_STENCILFUNC:
            v.stencilFunction = static_cast<int32_t>(value);
            g_so.dirty |= SO_DIRTY_DEPTH_STENCIL;
            break;
        case RS_STENCILREF:
            v.stencilReference = static_cast<int32_t>(value);
            g_so.dirty |= SO_DIRTY_DEPTH_STENCIL;
            break;
        // The mask is cut to 8 bits, so the cache's default 0xFFFFFFFF becomes 0xFF.
        case RS_STENCILREADMASK: v.stencilReadMask = value & 0xFF; g_so.dirty |= SO_DIRTY_DEPTH_STENCIL; break;
        case RS_STENCILWRITEMASK: v.stencilWriteMask = value & 0xFF; g_so.dirty |= SO_DIRTY_DEPTH_STENCIL; break;
        case RS_SRCBLENDALPHA: v.sourceAlpha = static_cast<int32_t>(value); g_so.dirty |= SO_DIRTY_BLEND; break;
        case RS_DESTBLENDALPHA:
            v.destinationAlpha = static_cast<int32_t>(value);
            g_so.dirty |= SO_DIRTY_BLEND;
            break;
        default: break;  // kept by the cache only
    }
}

void StateManagerM::ForwardSamplerState(int32_t stage, int32_t id, uint32_t value) {
    // The limit is one below the id count: the last id, SS_MIPENABLE, has no slot in
    // SamplerValues.
    if (stage < 0 || stage >= GPU_STAGES || id < 0 || id >= GPU_SAMPLER_STATES - 1) return;
    g_so.values.samplers[stage].value[id] = value;
    // Stage 3 sets 0x80.
    g_so.dirty |= 0x10u << stage;
}

// Sends each dirty group once. Without constants the four uniform blocks are skipped, while blend,
// depth, raster and sampler state still go out.
void StateManagerM::Apply(bool withConstants) {
    if (g_so.dirty == 0) return;
    const Forwarded& v = g_so.values;
    if (withConstants) {
        if (g_so.dirty & SO_DIRTY_MATRICES) SendMatrices();
        if (g_so.dirty & SO_DIRTY_MATERIAL) SendMaterial();
        if (g_so.dirty & SO_DIRTY_LIGHTING) SendLighting();
        if (g_so.dirty & SO_DIRTY_PIXEL) SendPixel();
    }
    if (g_so.dirty & SO_DIRTY_BLEND) {
        // Alpha factors are translated only on the way out, so the stored values stay as they were
        // forwarded.
        GfxGL_SetBlendState({v.blendEnable, v.source, v.destination, AlphaFactor(v.sourceAlpha),
                             AlphaFactor(v.destinationAlpha), v.writeMask});
    }
    if (g_so.dirty & SO_DIRTY_DEPTH_STENCIL) {
        GfxGL_SetDepthStencilState({v.depthEnable, v.depthWrite, v.depthFunction, v.stencilEnable, v.stencilReadMask,
                                    v.stencilWriteMask, v.stencilFail, v.stencilDepthFail, v.stencilPass,
                                    v.stencilFunction, v.stencilReference});
    }
    if (g_so.dirty & SO_DIRTY_RASTER) {
        GfxCullMode cull = v.cullMode == 1 ? GFX_CULL_CLOCKWISE : v.cullMode == 2 ? GFX_CULL_COUNTERCLOCKWISE : GFX_CULL_NONE;
        // Fill modes 1 and 2 are treated alike; the default 3 gives false.
        GfxGL_SetRasterState(v.fillMode == 1 || v.fillMode == 2, cull);
    }
    for (int32_t stage = 0; stage < GPU_STAGES; ++stage) {
        if (g_so.dirty & (0x10u << stage)) SendSampler(stage);
    }
    // After a call without constants, the bits in SO_DIRTY_CONSTANTS stay set, so a later call
    // with constants still sends those blocks.
    g_so.dirty &= withConstants ? 0u : SO_DIRTY_CONSTANTS;
}

// Resets only the members listed; fog, alpha test, stencil, write mask and samplers keep their
// values. The state cache is not told, and its defaults differ (blending on, source 5), so
// GR_ResetRenderStates ends by sending the cache's values again.
void StateManagerM::SetDefaults() {
    Forwarded& v = g_so.values;
    v.blendEnable = false;
    v.depthEnable = true;
    v.depthWrite = true;
    v.fillMode = 3;
    v.source = v.sourceAlpha = 2;
    v.destination = v.destinationAlpha = 1;
    v.cullMode = 0;
    v.lighting = true;
    g_so.dirty |= 0x7FFF & ~SO_DIRTY_MATRICES;
}

// There is one slot, so a second save replaces the first.
void StateManagerM::SaveSnapshot() { g_so.snapshot = g_so.values; }

void StateManagerM::RestoreSnapshot() {
    g_so.values = g_so.snapshot;
    // Any group may differ after the copy, so all are marked except the matrices, which the
    // snapshot does not hold.
    g_so.dirty |= 0x7FFF & ~SO_DIRTY_MATRICES;
}

void StateManagerM::ReleaseObjects() { GfxGL_ReleaseSamplers(); }

// Dirty bits are left alone, so releasing does not by itself cause anything to be sent again.
void StateManagerM::Release() {
    ReleaseObjects();
    GfxGL_ReleaseUniformBuffers();
}

void StateManagerM::MarkDirty(uint32_t bits) { g_so.dirty |= bits; }
// Includes the matrices, unlike SetDefaults and RestoreSnapshot.
void StateManagerM::MarkAllDirty() { g_so.dirty = 0x7FFF; }
// Reads the forwarded value, so a change still waiting in the cache shows only after
// CStateManager::Flush.
bool StateManagerM::LightingEnabled() { return g_so.values.lighting; }

void StateManagerM::SetAmbient(const float rgba[4]) {
    std::memcpy(g_so.ambient, rgba, sizeof(g_so.ambient));
    // Marked without comparing, so setting the same colour again also sends the block again.
    g_so.dirty |= SO_DIRTY_LIGHTING;
}

// A valid index gives a reference into the live table, which later SetLight calls change; any
// other gives one shared default light.
const GfxLight& StateManagerM::GetLight(int32_t index) {
    static const GfxLight kNone;
    return index >= 0 && index < SO_LIGHTS ? g_so.lights[index] : kNone;
}

void StateManagerM::GetAmbient(float rgba[4]) { std::memcpy(rgba, g_so.ambient, sizeof(g_so.ambient)); }

// Copies the light, disabled ones included, since SendLighting decides which are active. A bad
// index is ignored without a message.
void StateManagerM::SetLight(int32_t index, const GfxLight& light) {
    if (index < 0 || index >= SO_LIGHTS) return;
    g_so.lights[index] = light;
    g_so.dirty |= SO_DIRTY_LIGHTING;
}
