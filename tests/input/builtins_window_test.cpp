// The display and window built-ins as scripts call them, on a real window of SDL's offscreen
// driver: size requests (a zero or negative side ignored), caption and colour, the pacing
// settings (sleep margin read back unsigned, the timing method), the display reset request, and
// the fixed answers of what this platform cannot change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/frame_loop.h"
#include "input/main_window.h"
#include "platform/platform_window.h"
#include "gfx/device/device.h"
#include "gfx/device/device_links.h"
#include "input/builtins_window.h"
#include "input/window_ops.h"
#include "runtime/support/timing.h"
#include "support/builtin_call_fixture.h"

namespace {

// Calls the display and window built-ins by name, as a script would, and compares their answers
// with the state behind them: the window layer, the shell settings, the device and the reset
// countdown. Every test gets a new 640 by 480 window and newly registered functions. Much of that
// state is global, so the fixture puts it back on both sides of a test. Size and reset requests
// are checked through the recorded size and countdown, without running a frame.
class WindowBuiltins : public BuiltinCallFixture {
protected:
    void SetUp() override {
        BuiltinCallFixture::SetUp();
        // SDL picks its video driver when video is opened, so this has to come before
        // PlatformVideo_Open. With a DISPLAY set, the environment's own choice stands.
        if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        g_MainWindowSettings = MainWindowSettings{};
        ASSERT_TRUE(PlatformVideo_Open());
        ASSERT_TRUE(MainWindow_Create(640, 480));
        Window_ResetLayer();
        Frame_SetDisplayResetCountdown(0);
        Function_Display_Register();
        Function_Window_Register();
    }
    // The window goes first, then the events still queued, and video closes last. The settings
    // after that outlive the window, so a margin or timing method left behind would change what
    // the next test reads.
    void TearDown() override {
        MainWindow_Destroy();
        PlatformEvents_Flush();
        PlatformVideo_Close();
        g_MainWindowSettings = MainWindowSettings{};
        Window_ResetLayer();
        g_WindowLayer.caption.clear();
        Frame_SetDisplayResetCountdown(0);
        Timing_SetSleepMargin(10);
        g_GfxShell.sleepTiming = false;
        GR_D3D_SetVSync(false);
        BuiltinCallFixture::TearDown();
    }
    // The text is copied into a std::string before the value is freed, since the value's own text
    // may not outlive it. An answer of another kind becomes a marker that makes the comparison
    // fail with a readable message.
    static std::string Text(const char* name) {
        RValue r = Call(name, {});
        std::string s = r.Kind() == KIND_STRING ? Value_StringTextOrNull(&r) : "<not text>";
        Value_Free(&r);
        return s;
    }
};

TEST_F(WindowBuiltins, SizeRequestsWithAZeroOrNegativeSideAreIgnored) {
    const int32_t width = int32_t(Number("window_get_width", {})), height = int32_t(Number("window_get_height", {}));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    // One bad side drops the whole request: 300 by 0 must not leave 300 behind as the width. The
    // requested width stays at its reset value of -1 and no display reset is scheduled.
    const struct {
        double w, h;
    } ignored[] = {{0, 300}, {300, 0}, {300, -5}, {-1, -1}};
    for (const auto& c : ignored) {
        Call("window_set_size", {N(c.w), N(c.h)});
        EXPECT_EQ(g_WindowLayer.requestedWidth, -1) << c.w << "x" << c.h;
        EXPECT_EQ(Frame_DisplayResetCountdown(), 0) << c.w << "x" << c.h;
    }
    Call("window_set_size", {N(320), N(240.7)});  // whole numbers, truncated
    EXPECT_EQ(g_WindowLayer.requestedWidth, 320);
    EXPECT_EQ(g_WindowLayer.requestedHeight, 240);
    // An accepted size starts the countdown at 10, while display_reset further down starts it at
    // 1.
    EXPECT_EQ(Frame_DisplayResetCountdown(), 10);
}

TEST_F(WindowBuiltins, CaptionColourAndCursorReadBack) {
    Call("window_set_caption", {S("Kilnar")});
    EXPECT_EQ(Text("window_get_caption"), "Kilnar");
    EXPECT_EQ(PlatformWindow_Title(), "Kilnar");
    // The top byte is dropped: 0x7F123456 reads back as 0x123456. Setting by one spelling and
    // reading by the other also shows that both names reach the same colour.
    Call("window_set_colour", {N(double(0x7F123456))});
    EXPECT_EQ(Number("window_get_color", {}), 0x123456);
    Call("window_set_cursor", {N(-3)});
    EXPECT_EQ(Number("window_get_cursor", {}), -3);
}

TEST_F(WindowBuiltins, PacingSettingsAndTheDisplayReset) {
    // The margin is read back as an unsigned 32-bit number, so -1 becomes 2^32 - 1 = 4294967295.
    Call("display_set_sleep_margin", {N(-1)});
    EXPECT_EQ(Number("display_get_sleep_margin", {}), 4294967295.0);
    Call("display_set_sleep_margin", {N(4)});
    EXPECT_EQ(Number("display_get_sleep_margin", {}), 4);

    // Method 1 goes with sleepTiming false, the state the fixture leaves behind, and method 0 with
    // true.
    EXPECT_EQ(Number("display_get_timing_method", {}), 1);
    Call("display_set_timing_method", {N(5)});  // no such method: nothing changes
    EXPECT_EQ(Number("display_get_timing_method", {}), 1);
    Call("display_set_timing_method", {N(0)});
    EXPECT_EQ(Number("display_get_timing_method", {}), 0);
    EXPECT_TRUE(g_GfxShell.sleepTiming);
    // The bad value is tried again with method 0 active. Together with the first try, this shows
    // that it keeps the current method and does not fall back to a default.
    Call("display_set_timing_method", {N(5)});
    EXPECT_EQ(Number("display_get_timing_method", {}), 0);
    Call("display_set_timing_method", {N(1)});
    EXPECT_FALSE(g_GfxShell.sleepTiming);

    // The arguments are the antialiasing level and vertical sync. Vertical sync can be read back
    // at once, while the reset itself is just scheduled, with a countdown of 1.
    Call("display_reset", {N(0), B(1)});
    EXPECT_EQ(Frame_DisplayResetCountdown(), 1);
    EXPECT_TRUE(GR_D3D_GetVSync());
    EXPECT_EQ(GR_D3D_GetMultisample(), 0);
    // This platform changes no display modes: the answer says so.
    EXPECT_EQ(Number("display_set_size", {N(0), N(600)}), 0);
    EXPECT_EQ(Number("display_test_all", {N(640), N(480), N(60), N(32)}), 0);
}

TEST_F(WindowBuiltins, WhatThisPlatformCannotChangeAnswersFixedValues) {
    // The setters run before the getters are read, so the answers below are those given after a
    // script has asked for a change.
    for (const char* setter : {"window_set_showborder", "window_set_showicons", "window_set_sizeable",
                               "window_set_stayontop", "window_set_visible"})
        Call(setter, {N(1)});
    const struct {
        const char* name;
        double answer;
    } cases[] = {
        {"window_get_showborder", 0}, {"window_get_showicons", 0}, {"window_get_sizeable", 0},
        {"window_get_stayontop", 0},  {"window_get_visible", 1},   {"display_get_orientation", 0},
        {"display_get_windows_vertex_buffer_method", 0},           {"display_get_windows_alternate_sync", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Number(c.name, {}), c.answer) << c.name;
    // The setter answers 0 as well, and the getter after it shows that the 1 was not stored.
    EXPECT_EQ(Number("display_set_windows_alternate_sync", {N(1)}), 0);
    EXPECT_EQ(Number("display_get_windows_alternate_sync", {}), 0);
}

}  // namespace
