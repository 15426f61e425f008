// device_window_test.cpp - the device on a real X window (run under Xvfb): windowed frames, a
// desktop-sized fullscreen start and its way back, and a window resize through the reset path.
// Without a display every case is skipped; ctest runs this program under xvfb-run with a window
// manager as well (scripts/with-window-manager.sh).
#include <SDL.h>

#include "gfx/gfx_fixture.h"

// The X11 video driver's message-bus connection keeps a buffer for the life of the process: the
// platform window layer (linked in with the shell) tells the leak checker so.

namespace {

class GfxWindowFixture : public GfxDeviceFixture {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        GfxDeviceFixture::SetUp();
    }
    void TearDown() override {
        if (std::getenv("DISPLAY")) GfxDeviceFixture::TearDown();
    }
    const char* Driver() const override { return "x11"; }
    bool WindowVisible() const override { return true; }

    // Window managers and the X server answer size changes asynchronously (and slowly on a loaded
    // machine): up to twenty seconds.
    bool WaitForDrawableSize(int32_t width, int32_t height) {
        const Uint32 start = SDL_GetTicks();
        while (SDL_GetTicks() - start < 20000) {
            PlatformGL_PumpEvents();
            int32_t w, h;
            PlatformGL_GetDrawableSize(window_, &w, &h);
            if (w == width && h == height) return true;
            SDL_Delay(5);
        }
        return false;
    }

    // Draws one frame of `colour`, copies it into the window and answers the window's read-back (rows
    // top first, taken before the swap), then ends the frame with its present.
    std::vector<uint32_t> Frame(uint32_t colour, int32_t width, int32_t height) {
        EXPECT_TRUE(GR_D3D_StartFrame());
        GR_D3D_Clear(colour, 1.0f, 0, 7);
        GR_D3D_EndScene();
        GR_D3D_BlitBackBuffer();
        EXPECT_TRUE(GR_D3D_CopyToWindow());
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
        GfxGL_ReadWindowPixels(0, 0, width, height, height, pixels.data());
        EXPECT_TRUE(GR_D3D_EndFrame(true));
        return pixels;
    }
};

using GfxWindow = GfxWindowFixture;

TEST_F(GfxWindow, WindowedFramesReachTheWindow) {
    ASSERT_TRUE(WaitForDrawableSize(kWidth, kHeight));
    for (uint32_t colour : {0xFF0000FFu, 0xFF00FF00u}) {
        std::vector<uint32_t> pixels = Frame(colour, kWidth, kHeight);
        EXPECT_EQ(pixels.front(), colour);
        EXPECT_EQ(pixels.back(), colour);
    }
}

TEST_F(GfxWindow, AResizeRunsTheResetPath) {
    GR_D3D_SetPendingWindowSize(100, 80);
    ASSERT_TRUE(GR_D3D_Reset());
    ASSERT_TRUE(WaitForDrawableSize(100, 80));
    int32_t w, h;
    GR_GetDisplaySize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 80);
    EXPECT_NE(console_.text.find("Resizing window..."), std::string::npos);
    std::vector<uint32_t> pixels = Frame(0xFFFF0000u, 100, 80);
    EXPECT_EQ(pixels.back(), 0xFFFF0000u);
}

class GfxFullscreenStart : public GfxWindowFixture {
protected:
    uint32_t InitFlags() const override { return GR_INIT_FULLSCREEN; }
};

TEST_F(GfxFullscreenStart, FillsTheDesktopAndGivesTheAskedSizeBackWhenLeft) {
    int32_t desktopWidth, desktopHeight;
    PlatformGL_GetDesktopSize(window_, &desktopWidth, &desktopHeight);
    EXPECT_TRUE(GR_D3D_GetFullscreenAchieved());
    int32_t w, h;
    GR_D3D_GetWindowSize(&w, &h);
    EXPECT_EQ(w, desktopWidth);
    EXPECT_EQ(h, desktopHeight);
    EXPECT_EQ(GR_Display_GetWidth(), desktopWidth);
    ASSERT_TRUE(WaitForDrawableSize(desktopWidth, desktopHeight));
    std::vector<uint32_t> pixels = Frame(0xFF00FF00u, desktopWidth, desktopHeight);
    EXPECT_EQ(pixels.back(), 0xFF00FF00u);

    GR_D3D_RequestFullscreen(false);
    ASSERT_TRUE(GR_D3D_Reset());
    EXPECT_FALSE(GR_D3D_GetFullscreenAchieved());
    GR_D3D_GetWindowSize(&w, &h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    ASSERT_TRUE(WaitForDrawableSize(kWidth, kHeight));
    pixels = Frame(0xFF0000FFu, kWidth, kHeight);
    EXPECT_EQ(pixels.back(), 0xFF0000FFu);
}

}  // namespace
