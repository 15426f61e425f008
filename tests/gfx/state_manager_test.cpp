// state_manager_test.cpp - the GPU state cache: dirty tracking, forwarding, the stack, the drawing
// layer's setters, and the state objects they end in (read back as pixels where it matters).
#include "gfx/gfx_fixture.h"

namespace {

using GpuState = GfxDeviceFixture;

TEST_F(GpuState, OnlyValuesThatDifferFromTheSentOnesAreDirty) {
    // Forwards whatever is still pending, because AnyDirty covers sampler states as well as render
    // states and the checks below need it to start out false.
    VertexBuilder_Flush();
    ASSERT_FALSE(CStateManager::AnyDirty());
    CStateManager::SetRenderState(RS_SRCBLEND, 2);
    EXPECT_TRUE(CStateManager::RenderStateDirty(RS_SRCBLEND));
    // Dirtiness is a comparison with the sent value, not a mark left by the setter: going from 5
    // to 2 makes the state dirty, and going back to 5 makes it clean with no flush in between.
    CStateManager::SetRenderState(RS_SRCBLEND, 5);  // back to the sent value
    EXPECT_FALSE(CStateManager::RenderStateDirty(RS_SRCBLEND));
    EXPECT_FALSE(CStateManager::AnyDirty());

    CStateManager::SetSamplerState(3, SS_ADDRESSU, 7);
    EXPECT_TRUE(CStateManager::AnyDirty());
    // The sent value is kept apart from the set one and moves only when the flush below forwards
    // it.
    EXPECT_NE(CStateManager::GetSentSamplerState(3, SS_ADDRESSU), 7u);
    VertexBuilder_Flush();
    EXPECT_FALSE(CStateManager::AnyDirty());
    EXPECT_EQ(CStateManager::GetSentSamplerState(3, SS_ADDRESSU), 7u);

    // Out-of-range ids are ignored and read as 0.
    CStateManager::SetRenderState(36, 7);
    // A bad stage or a bad id is enough for the call to be ignored: stage 8 here, id 10 in the
    // next call.
    CStateManager::SetSamplerState(8, 0, 7);
    CStateManager::SetSamplerState(0, 10, 7);
    EXPECT_FALSE(CStateManager::AnyDirty());
    EXPECT_EQ(CStateManager::GetRenderState(-1), 0u);
    EXPECT_EQ(CStateManager::GetSamplerState(0, 10), 0u);
}

TEST_F(GpuState, TheStackHoldsThirtyTwoStates) {
    // The console text is compared whole below, so it must start empty; that also proves the 32
    // pushes that fit print nothing.
    console_.text.clear();
    for (uint32_t i = 0; i < GPU_STACK_DEPTH; ++i) {
        CStateManager::SetRenderState(RS_ALPHAREF, i);
        CStateManager::Push();
    }
    EXPECT_EQ(CStateManager::StackDepth(), 32);
    CStateManager::SetRenderState(RS_ALPHAREF, 99);
    // A push on a full stack changes neither the depth nor the top entry: the next pop brings back
    // 31, not 99.
    CStateManager::Push();
    EXPECT_EQ(console_.text, "GPU state stack has run out of space\n");
    EXPECT_EQ(CStateManager::StackDepth(), 32);
    CStateManager::Pop();
    EXPECT_EQ(CStateManager::GetRenderState(RS_ALPHAREF), 31u);  // entry 31
    for (int i = 0; i < 31; ++i) CStateManager::Pop();
    EXPECT_EQ(CStateManager::GetRenderState(RS_ALPHAREF), 0u);

    console_.text.clear();
    CStateManager::SetRenderState(RS_ALPHAREF, 50);
    CStateManager::Pop();  // empty: the message, and entry 0 restored
    EXPECT_EQ(console_.text, "Attempting to drop below bottom of GPU state stack\n");
    EXPECT_EQ(CStateManager::StackDepth(), 0);
    EXPECT_EQ(CStateManager::GetRenderState(RS_ALPHAREF), 0u);
}

TEST_F(GpuState, DrawingLayerSetters) {
    struct Blend {
        int32_t mode;
        uint32_t source, destination;
    };
    // Mode 9 is unknown and gets the factors of mode 0. It runs after mode 3, which leaves 1 and
    // 4, so 5 and 6 must really have been set.
    for (const Blend& b : {Blend{0, 5, 6}, Blend{1, 5, 2}, Blend{2, 5, 4}, Blend{3, 1, 4}, Blend{9, 5, 6}}) {
        GR_SetBlendMode(b.mode);
        EXPECT_EQ(CStateManager::GetRenderState(RS_SRCBLEND), b.source) << b.mode;
        EXPECT_EQ(CStateManager::GetRenderState(RS_DESTBLEND), b.destination) << b.mode;
        EXPECT_EQ(CStateManager::GetRenderState(RS_SRCBLENDALPHA), b.source) << b.mode;
        EXPECT_EQ(CStateManager::GetRenderState(RS_DESTBLENDALPHA), b.destination) << b.mode;
    }
    GR_SetColourWriteEnable(true, false, true, false);
    // The first flag is bit 0 and the third is bit 2, so 1 + 4 = 5.
    EXPECT_EQ(CStateManager::GetRenderState(RS_COLORWRITEENABLE), 5u);
    GR_SetCulling(true);
    EXPECT_EQ(CStateManager::GetRenderState(RS_CULLMODE), 2u);

    // Fog: start and end kept as 16-bit whole numbers, the colour opaque.
    GR_SetFog(true, 0x123456, 70000.7, -3.9);
    EXPECT_EQ(CStateManager::GetRenderState(RS_FOGENABLE), 1u);
    EXPECT_EQ(CStateManager::GetRenderState(RS_FOGMODE), 3u);
    EXPECT_EQ(CStateManager::GetRenderState(RS_FOGCOLOR), 0xFF123456u);
    EXPECT_EQ(GpuState_BitsFloat(CStateManager::GetRenderState(RS_FOGSTART)), 4464.0f);  // 70000 & 0xFFFF
    // The fraction is cut towards zero and the 16 bits are read as signed, so -3.9 becomes -3 and
    // not 65533.
    EXPECT_EQ(GpuState_BitsFloat(CStateManager::GetRenderState(RS_FOGEND)), -3.0f);
    // Switching fog off touches the enable state but not the colour, which keeps its earlier
    // value.
    GR_SetFog(false, 0, 0, 0);
    EXPECT_EQ(CStateManager::GetRenderState(RS_FOGENABLE), 0u);
    EXPECT_EQ(CStateManager::GetRenderState(RS_FOGCOLOR), 0xFF123456u);

    GR_SetTextureRepeatExt(2, true);
    EXPECT_EQ(CStateManager::GetSamplerState(2, SS_ADDRESSU), 0u);
    EXPECT_EQ(CStateManager::GetSamplerState(1, SS_ADDRESSU), 1u);  // repeat is off from the start
    GR_SetTextureRepeat(false);
    // The setter without a stage reaches every stage, including stage 2, which was just set to
    // repeat.
    for (int32_t stage = 0; stage < GPU_STAGES; ++stage) EXPECT_EQ(CStateManager::GetSamplerState(stage, SS_ADDRESSV), 1u);
    GR_SetTextureInterpolationExt(9, false);  // no such stage
    GR_SetTextureInterpolation(false);
    EXPECT_FALSE(GR_GetTextureInterpolation());
    EXPECT_EQ(CStateManager::GetSamplerState(7, SS_MINFILTER), 0u);

    // 35 states of 4 bytes each. State ids start at 1, so a state lies at (id - 1) * 4, low byte
    // first; the + 3 below picks the top byte of the fog colour.
    uint8_t block[140];
    CStateManager::WriteRenderStates(block);
    EXPECT_EQ(block[(RS_CULLMODE - 1) * 4], 2);
    EXPECT_EQ(block[(RS_FOGCOLOR - 1) * 4 + 3], 0xFF);
}

TEST_F(GpuState, OlderDataFilesTieDepthWritesToTheDepthTest) {
    CTexture* target = MakeTarget(8, 8, true);
    g_GfxShell.dataMajorVersion = 1;
    CStateManager::SetRenderState(RS_ZTESTENABLE, 1);
    CStateManager::SetRenderState(RS_ZFUNC, 2);  // less
    // Sends the enabled test first. Without this flush, 1 followed by 0 could end at the value
    // already sent, and the switch-off would never be forwarded.
    VertexBuilder_Flush();
    CStateManager::SetRenderState(RS_ZTESTENABLE, 0);  // switches depth writes off too
    VertexBuilder_Flush();
    GR_SetViewArea(0, 0, 8, 8, 0);
    GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
    auto quad = [](float z, uint32_t colour) {
        auto* v = static_cast<Vertex16*>(VertexBuilder_AllocVerts(PRIM_TRIANGLESTRIP, nullptr, 16, 4));
        v[0] = {0, 0, z, colour};
        v[1] = {8, 0, z, colour};
        v[2] = {0, 8, z, colour};
        v[3] = {8, 8, z, colour};
        // Flushing here draws each quad under the states set before the call, rather than batching
        // it with the next one.
        VertexBuilder_Flush();
    };
    // Room z = 0 gives depth just under 0.5 through the view; drawn without test, nothing is written.
    quad(0.0f, 0xFF0000FF);
    CStateManager::SetRenderState(RS_ZTESTENABLE, 1);
    // Had the first quad written its depth of about 0.5, the "less" test would reject this one and
    // the pixel would stay 0xFF0000FF.
    quad(100.0f, 0xFF00FF00);  // deeper, but the depth buffer still holds 1.0
    EXPECT_EQ(At(Read(target), 8, 4, 4), 0xFF00FF00u);
}

}  // namespace
