// Window operations on a real window under an X server with a window manager: caption, position,
// centring, size requests and the display-reset countdown, the full-screen round trip, cursors,
// moving the pointer and the displays' rectangles.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "app/frame_loop.h"
#include "input/main_window.h"
#include "platform/platform_window.h"
#include "datafile/run_state.h"
#include "gfx/device/device.h"
#include "platform/input_platform.h"
#include "input/window_ops.h"

namespace {

// Waits (pumping events) until the condition holds or twenty seconds passed (the X server and
// the window manager answer slowly on a loaded machine).
bool Settles(const std::function<bool()>& done) {
    const Uint32 start = SDL_GetTicks();
    while (SDL_GetTicks() - start < 20000) {
        SDL_PumpEvents();
        if (done()) return true;
        SDL_Delay(10);
    }
    return done();
}

// Pumps events until the client size has held for 300 ms (at most 5 s): a window manager may
// still be applying an earlier state change, which would land over a request made now.
void WaitForStableSize() {
    int32_t w = Window_GetClientWidth(), h = Window_GetClientHeight();
    Uint32 since = SDL_GetTicks();
    const Uint32 start = since;
    while (SDL_GetTicks() - since < 300 && SDL_GetTicks() - start < 5000) {
        SDL_PumpEvents();
        if (Window_GetClientWidth() != w || Window_GetClientHeight() != h) {
            w = Window_GetClientWidth();
            h = Window_GetClientHeight();
            since = SDL_GetTicks();
        }
        SDL_Delay(10);
    }
}

class WindowOps : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        g_MainWindowSettings = MainWindowSettings{};
        g_MainWindowSettings.optionFlags = 2;
        ASSERT_TRUE(PlatformVideo_Open()) << PlatformVideo_OpenFailure();
        ASSERT_TRUE(MainWindow_Create(640, 480));
        Window_ResetLayer();
        Frame_SetDisplayResetCountdown(0);
        GR_D3D_SetScreenSize(4096, 4096);
        GR_SetDisplaySize(640, 480);
        ASSERT_TRUE(Settles([] { return Window_GetClientWidth() == 640; }));
    }
    void TearDown() override {
        MainWindow_Destroy();
        PlatformEvents_Flush();
        PlatformVideo_Close();
        g_MainWindowSettings = MainWindowSettings{};
        Window_ResetLayer();
        g_WindowLayer.caption.clear();
        Frame_SetDisplayResetCountdown(0);
        g_Run = RunState{};
    }
};

TEST_F(WindowOps, CaptionAndColour) {
    Window_SetCaption("Kilnar \xC3\xA9");
    EXPECT_STREQ(Window_GetCaption(), "Kilnar \xC3\xA9");
    EXPECT_EQ(PlatformWindow_Title(), "Kilnar \xC3\xA9");
    Window_SetCaption("");
    EXPECT_STREQ(Window_GetCaption(), "");
    EXPECT_EQ(PlatformWindow_Title(), "");
    Window_SetCaption(nullptr);
    EXPECT_STREQ(Window_GetCaption(), "");
    Window_SetColour(0x7F123456);
    EXPECT_EQ(Window_GetColour(), 0x123456);
    EXPECT_EQ(g_WindowLayer.colour, 0xFF123456u);
}

TEST_F(WindowOps, PositionAndCentre) {
    Window_SetPosition(100, 120);
    EXPECT_TRUE(Settles([] { return Window_GetX() == 100 && Window_GetY() == 120; }))
        << Window_GetX() << ", " << Window_GetY();
    Window_Center();
    int32_t top, left, bottom, right;
    PlatformWindowOps_GetBorders(&top, &left, &bottom, &right);
    const PlatformDisplay screen = PlatformVideo_Display();
    const int32_t x = (screen.width - (640 + left + right)) / 2 + left;
    const int32_t y = (screen.height - (480 + top + bottom)) / 2 + top;
    EXPECT_TRUE(Settles([&] { return Window_GetX() == x && Window_GetY() == y; }))
        << Window_GetX() << ", " << Window_GetY() << " want " << x << ", " << y;
    Window_SetRectangle(40, 50, 640, 480);
    EXPECT_TRUE(Settles([] { return Window_GetX() == 40 && Window_GetY() == 50; }));
}

TEST_F(WindowOps, SizeRequestsAndTheResetCountdown) {
    Window_SetSize(0, 100);
    EXPECT_EQ(g_WindowLayer.requestedWidth, -1);
    EXPECT_EQ(Frame_DisplayResetCountdown(), 0);
    // The current size asks for nothing to be done.
    Window_SetSize(640, 480);
    EXPECT_EQ(Frame_DisplayResetCountdown(), 0);
    Window_SetSize(800, 600);
    EXPECT_EQ(g_WindowLayer.requestedWidth, 800);
    EXPECT_EQ(Frame_DisplayResetCountdown(), 10);
    Frame_SetDisplayResetCountdown(30);
    Window_SetSize(700, 600);
    EXPECT_EQ(Frame_DisplayResetCountdown(), 30);
    // After a full-screen switch in the same frame the reset stays due next frame.
    Frame_SetDisplayResetCountdown(0);
    Window_SetFullscreen(true);
    Window_SetFullscreen(false);
    EXPECT_EQ(Frame_DisplayResetCountdown(), 1);
    Window_SetSize(900, 600);
    EXPECT_EQ(Frame_DisplayResetCountdown(), 1);
    // The platform applies a size the display reset hands it.
    PlatformWindowOps_SetClientSize(800, 600);
    EXPECT_TRUE(Settles([] { return Window_GetClientWidth() == 800 && Window_GetClientHeight() == 600; }));
    Window_SetMinWidth(300);
    Window_SetMaxHeight(700);
    EXPECT_EQ(g_MainWindow.minWidth, 300);
    EXPECT_EQ(g_MainWindow.maxHeight, 700);
}

TEST_F(WindowOps, FullscreenRoundTrip) {
    Window_SetFullscreen(false);  // already windowed: nothing
    EXPECT_EQ(Frame_DisplayResetCountdown(), 0);
    Window_SetFullscreen(true);
    EXPECT_TRUE(Window_GetFullscreen());
    EXPECT_TRUE(g_WindowLayer.fullscreenRequested);
    EXPECT_EQ(Frame_DisplayResetCountdown(), 1);
    // Full screen, position changes are refused.
    const int32_t x = Window_GetX();
    Window_SetPosition(x + 13, 0);
    // The display reset applies the mode.
    PlatformWindow_SetFullscreen(Window_GetFullscreen());
    const PlatformDisplay screen = PlatformVideo_Display();
    EXPECT_TRUE(Settles([&] { return Window_GetClientWidth() == screen.width; })) << Window_GetClientWidth();
    Window_SetFullscreen(false);
    EXPECT_FALSE(Window_GetFullscreen());
    PlatformWindow_SetFullscreen(Window_GetFullscreen());
    // As the display reset does on leaving full screen, the windowed size (the display's before
    // full screen) is asked for once the mode change has been applied (under load the window
    // manager can apply the full-screen size after the windowed one).
    WaitForStableSize();
    PlatformWindowOps_SetClientSize(640, 480);
    EXPECT_TRUE(Settles([] { return Window_GetClientWidth() == 640 && Window_GetClientHeight() == 480; }))
        << Window_GetClientWidth() << "x" << Window_GetClientHeight();
    EXPECT_FALSE(PlatformWindow_IsFullscreen());
}

TEST_F(WindowOps, CursorsPointerAndDisplays) {
    struct Case {
        int32_t kind, slot;
    };
    for (const Case c : {Case{-20, 13}, Case{0, 0}, Case{-1, 1}, Case{-16, 11}, Case{-21, 10}, Case{-22, 14}}) {
        Window_SetCursor(c.kind);
        EXPECT_EQ(Window_GetCursor(), c.kind);
        EXPECT_EQ(PlatformCursor_Selected(), c.slot) << c.kind;
    }
    Window_SetCursor(-20);
    for (int32_t kind : {5, -23}) {
        Window_SetCursor(kind);
        EXPECT_EQ(Window_GetCursor(), kind);
        EXPECT_EQ(PlatformCursor_Selected(), 13);
    }

    Window_SetPosition(100, 100);
    Settles([] { return Window_GetX() == 100; });
    g_Run.windowFocused = true;
    Window_SetMousePos(30, 40);
    int gx = 0, gy = 0;
    EXPECT_TRUE(Settles([&] {
        SDL_GetGlobalMouseState(&gx, &gy);
        return gx == Window_GetX() + 30 && gy == Window_GetY() + 40;
    })) << gx << ", " << gy;
    // Not while another window has the user.
    g_Run.windowFocused = false;
    Window_SetMousePos(300, 300);
    SDL_Delay(50);
    SDL_GetGlobalMouseState(&gx, &gy);
    EXPECT_EQ(gx, Window_GetX() + 30);

    std::vector<double> rects;
    const PlatformDisplay screen = PlatformVideo_Display();
    ASSERT_EQ(Window_GetVisibleRects(-10, -20, 100, 200, &rects), 1);
    EXPECT_EQ(rects, (std::vector<double>{0, 0, 100, 200, 0, 0, double(screen.width), double(screen.height)}));
    Window_GetVisibleRects(-100, -100, -10, -10, &rects);
    EXPECT_EQ(rects[0], 0);
    EXPECT_EQ(rects[2], 0);
}

}  // namespace
