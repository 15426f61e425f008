// gfx_fixture.h - a real GL device for drawing tests (support/test_device.h) on a hidden window
// unless a test wants it shown, the main console captured, and small helpers that draw coloured
// triangles through the device layer.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/capture_console.h"
#include "gfx/device/device.h"
#include "gfx/device/device_links.h"
#include "gfx/gl/gl_device.h"
#include "gfx/state/state_manager.h"
#include "gfx/state/state_objects.h"
#include "gfx/texture/texture.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/view.h"
#include "platform/gl_context.h"
#include "runtime/support/console.h"
#include "support/runtime_error_fixture.h"
#include "support/test_device.h"

// One vertex of the test drawings: engine clip-space position and a 0xAABBGGRR colour.
struct TestVertex {
    float x, y, z;
    uint32_t colour;
};

class GfxDeviceFixture : public RuntimeErrorFixture {
protected:
    static constexpr int32_t kWidth = 64;
    static constexpr int32_t kHeight = 48;

    void SetUp() override {
        RuntimeErrorFixture::SetUp();
        if (const char* driver = Driver()) setenv("SDL_VIDEODRIVER", driver, 1);
        savedConsole_ = MainConsole;
        MainConsole = &console_;
        ASSERT_TRUE(StartTestDevice("gfx test", kWidth, kHeight, &window_, InitFlags(), WindowVisible()));
    }

    void TearDown() override {
        GfxGL_DeleteProgram(program_);
        StopTestDevice(window_);
        MainConsole = savedConsole_;
        RuntimeErrorFixture::TearDown();
    }

    virtual uint32_t InitFlags() const { return 0; }
    // A video driver to use whatever the environment says (null: offscreen unless one is chosen).
    virtual const char* Driver() const { return nullptr; }
    virtual bool WindowVisible() const { return false; }

    // A program that draws TestVertex triangles in their own colour.
    void UseColourProgram() {
        if (!program_) {
            program_ = GfxGL_CreateProgram(
                "layout(location = 0) in vec3 position;\n"
                "layout(location = 1) in vec4 colour;\n"
                "out vec4 v_colour;\n"
                "void main() { v_colour = colour; gl_Position = GfxClip(vec4(position, 1.0)); }\n",
                "in vec4 v_colour;\n"
                "out vec4 fragColour;\n"
                "void main() { fragColour = v_colour; }\n",
                "test colour");
            ASSERT_NE(program_, 0u);
        }
        GfxGL_UseProgram(program_);
    }

    void Draw(int32_t kind, const std::vector<TestVertex>& vertices) {
        UseColourProgram();
        static const int32_t sizes[] = {3, -4, 0};
        GfxGL_DrawArrays(kind, vertices.data(), static_cast<int32_t>(vertices.size() * sizeof(TestVertex)),
                         sizeof(TestVertex), sizes, static_cast<int32_t>(vertices.size()));
    }

    // A quad over the clip-space rectangle (x0, y0)..(x1, y1) at depth z, y up.
    void DrawQuad(float x0, float y0, float x1, float y1, float z, uint32_t colour) {
        Draw(5, {{x0, y0, z, colour}, {x0, y1, z, colour}, {x1, y0, z, colour}, {x1, y1, z, colour}});
    }

    static std::vector<uint32_t> Read(CTexture* texture) {
        std::vector<uint32_t> pixels(static_cast<size_t>(texture->width) * texture->height);
        EXPECT_TRUE(GR_D3D_ReadTexturePixels(texture, 0, 0, texture->width, texture->height, pixels.data()));
        return pixels;
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, int32_t width, int32_t x, int32_t y) {
        return pixels[static_cast<size_t>(y) * width + x];
    }

    // A render target bound at level 0 slot 0 with the viewport over it.
    CTexture* MakeTarget(int32_t width, int32_t height, bool depth) {
        CTexture* target = CTexture_Create(width, height, 0, TEXCREATE_RENDER_TARGET | (depth ? TEXCREATE_DEPTH : 0),
                                           TEXTURE_FORMAT_RGBA8);
        EXPECT_TRUE(GR_D3D_SetTarget(0, target));
        GR_SetViewport(0, 0, width, height);
        return target;
    }

    CaptureConsole console_;
    tagIConsole* savedConsole_ = nullptr;
    PlatformWindowHandle window_ = nullptr;
    uint32_t program_ = 0;
};
