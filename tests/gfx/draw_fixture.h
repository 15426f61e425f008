// draw_fixture.h - a real device with the drawing state at its start values, the batch emptied,
// and readers of what a drawer left in the batch (vertices, kind, texture, layout) and of the
// draws the batcher issued before.
#pragma once

#include <cstring>
#include <vector>

#include "gfx/state/draw_state.h"
#include "gfx/gfx_fixture.h"
#include "gfx/batch/primitive_list.h"
#include "gfx/texture/texture_table.h"

struct IssuedDraw {
    int32_t kind, count;
    const CTexture* texture;
    uint32_t layout;
};

class DrawFixture : public GfxDeviceFixture {
protected:
    void SetUp() override {
        GfxDeviceFixture::SetUp();
        GR_DrawState_InitModule();
        GR_Primitive_Reset();
        Issued().clear();
        VertexBuilder_SetDrawObserver([](int32_t kind, int32_t count, const CTexture* texture, uint32_t layout) {
            Issued().push_back({kind, count, texture, layout});
        });
        VertexBuilder_Flush();
        Issued().clear();
    }
    void TearDown() override {
        VertexBuilder_SetDrawObserver(nullptr);
        GfxDeviceFixture::TearDown();
    }

    static std::vector<IssuedDraw>& Issued() {
        static std::vector<IssuedDraw> draws;
        return draws;
    }

    // Starts a fresh batch: what was pending is submitted and forgotten.
    static void NewBatch() {
        VertexBuilder_Flush();
        Issued().clear();
    }

    struct Pending {
        int32_t kind = -1;
        const CTexture* texture = nullptr;
        uint32_t layout = 0;
        std::vector<Vertex16> v16;
        std::vector<Vertex24> v24;
    };
    static Pending PendingBatch() {
        Pending p;
        int32_t count = 0;
        const void* data = VertexBuilder_PendingVerts(&count, &p.kind, &p.texture, &p.layout);
        if (p.layout == 16) {
            p.v16.resize(static_cast<size_t>(count));
            if (count) std::memcpy(p.v16.data(), data, sizeof(Vertex16) * static_cast<size_t>(count));
        } else if (p.layout == 24) {
            p.v24.resize(static_cast<size_t>(count));
            if (count) std::memcpy(p.v24.data(), data, sizeof(Vertex24) * static_cast<size_t>(count));
        }
        return p;
    }

    // A raw-texel texture of width x height (a power of two, so that entry and device sizes agree).
    static int32_t MakeTexture(int32_t width, int32_t height, const std::vector<uint32_t>& texels) {
        return GR_Texture_CreateFromData(width, height, reinterpret_cast<const uint8_t*>(texels.data()),
                                         texels.size() * 4);
    }
    static int32_t MakeTexture(int32_t width, int32_t height, uint32_t texel = 0xFFFFFFFFu) {
        return MakeTexture(width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, texel));
    }

    // A render target of the fixture's size bound for drawing, cleared, with the 2D view over it,
    // plain alpha blending and point sampling.
    CTexture* StartCanvas(uint32_t clear = 0xFF000000u) {
        CTexture* target = MakeTarget(kWidth, kHeight, false);
        GR_SetViewArea(0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight), 0);
        GR_D3D_Clear(clear, 1.0f, 0, 7);
        GR_SetBlendMode(0);
        GR_SetTextureInterpolation(false);
        return target;
    }
};
