// The main window: size fitting and style, the window-side recording of keys and buttons with
// their side codes and capture, sizing and the display-reset countdown, and the error dialog's
// buttons answered by the test hook, on a real window of SDL's offscreen driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "datafile/command_line.h"
#include "datafile/frame_seams.h"
#include "input/main_window.h"
#include "platform/platform_window.h"
#include "datafile/run_state.h"
#include "app/shell.h"
#include "runtime/support/error.h"

namespace {

std::vector<std::pair<int32_t, char>> g_keys;  // key code, 'd' down or 'u' up
int g_ended = 0;
std::vector<std::string> g_dialogTexts;
std::vector<int> g_answers;  // consumed front first
std::vector<std::string> g_lastButtons;

void KeyDown(int32_t key, uint32_t, bool) { g_keys.push_back({key, 'd'}); }
void KeyUp(int32_t key, uint32_t) { g_keys.push_back({key, 'u'}); }
void EndGame() { ++g_ended; }

int Answer(const char*, const char* text, const char* const* buttons, int count, bool) {
    g_dialogTexts.push_back(text);
    g_lastButtons.assign(buttons, buttons + count);
    if (g_answers.empty()) return -1;
    const int a = g_answers.front();
    g_answers.erase(g_answers.begin());
    return a;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Under Xvfb the X11 driver runs; otherwise SDL's offscreen driver.
        if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        g_keys.clear();
        g_ended = 0;
        g_dialogTexts.clear();
        g_answers.clear();
        g_WindowInputHooks = WindowInputHooks{};
        g_WindowInputHooks.keyDown = KeyDown;
        g_WindowInputHooks.keyUp = KeyUp;
        g_WindowInputHooks.endGame = EndGame;
        g_MainWindowSettings = MainWindowSettings{};
        g_Shell.mainThread = std::this_thread::get_id();
        Dialog_SetShow(Answer);
        Frame_SetDisplayResetCountdown(0);
        ASSERT_TRUE(PlatformVideo_Open());
    }
    void TearDown() override {
        MainWindow_Destroy();
        PlatformEvents_Flush();
        PlatformVideo_Close();
        Dialog_SetShow(nullptr);
        g_WindowInputHooks = WindowInputHooks{};
        g_MainWindowSettings = MainWindowSettings{};
        g_ErrorSettings = ErrorSettings{};
        g_Shell = ShellState{};
        g_Run = RunState{};
        Frame_SetDisplayResetCountdown(0);
    }

    static PlatformEvent Event(PlatformEventKind kind) {
        PlatformEvent e;
        e.kind = kind;
        return e;
    }
    // Pumps until the posted quit arrives; true when it did.
    static bool QuitPosted() {
        g_Run.running = true;
        Runner_ProcessMessages();
        return !g_Run.running && g_Run.quitReceived;
    }
};

TEST_F(MainWindowTest, SizeFittingAndStyle) {
    PlatformDisplay screen;
    screen.width = 1920;
    screen.height = 1080;
    screen.captionHeight = 23;
    screen.frameSize = 4;
    const struct {
        int32_t w, h;
        uint32_t flags;
        int32_t fitW, fitH;
        uint32_t style;
    } cases[] = {
        {1920, 1200, 0, 1920, 1049, 0},
        {1920, 1200, HEADER_KEEP_ASPECT, 1678, 1049, 0},
        // Too wide: the height follows the width with keep-aspect, then the frame still fits.
        {3840, 1000, HEADER_KEEP_ASPECT, 1920, 500, 0},
        {3840, 1000, 0, 1920, 1000, 0},
        // A borderless window has no frame to leave room for.
        {1920, 1080, HEADER_BORDERLESS, 1920, 1080, PLATFORM_WINDOW_POPUP},
        {640, 480, HEADER_RESIZABLE, 640, 480, PLATFORM_WINDOW_RESIZABLE},
        {640, 480, HEADER_FULLSCREEN | HEADER_RESIZABLE, 640, 480,
         PLATFORM_WINDOW_POPUP | PLATFORM_WINDOW_FULLSCREEN},
    };
    for (const auto& c : cases) {
        const MainWindowFit fit = MainWindow_Fit(c.w, c.h, c.flags, screen);
        EXPECT_EQ(fit.width, c.fitW) << c.w << "x" << c.h << " flags " << c.flags;
        EXPECT_EQ(fit.height, c.fitH) << c.w << "x" << c.h << " flags " << c.flags;
        EXPECT_EQ(fit.style, c.style) << c.w << "x" << c.h << " flags " << c.flags;
    }
}

TEST_F(MainWindowTest, OpensWithTheHeaderSizeAndCaption) {
    g_MainWindowSettings.displayName = "Arcade Test";
    ASSERT_TRUE(MainWindow_Create(320, 200));
    int32_t w = 0, h = 0;
    PlatformWindow_ClientSize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(PlatformWindow_Title(), "Arcade Test");
    EXPECT_EQ(g_MainWindow.cursor, -1) << "option flags 2 do not show the cursor";
    MainWindow_Destroy();
    g_MainWindowSettings.optionFlags |= HEADER_SHOW_CURSOR;
    ASSERT_TRUE(MainWindow_Create(320, 200));
    EXPECT_EQ(g_MainWindow.cursor, 0);
}

TEST_F(MainWindowTest, AltAndCtrlRecordTheGenericThenTheSideCode) {
    MainWindow_KeyDown(17, true, false, PLATFORM_MOD_CTRL);   // right Ctrl
    MainWindow_KeyDown(18, false, false, PLATFORM_MOD_ALT);   // left Alt
    MainWindow_KeyUp(17, true, 0);
    MainWindow_KeyDown(65, false, false, 0);
    const std::vector<std::pair<int32_t, char>> expected{{17, 'd'}, {163, 'd'}, {18, 'd'}, {164, 'd'},
                                                         {17, 'u'}, {163, 'u'}, {65, 'd'}};
    EXPECT_EQ(g_keys, expected);
}

TEST_F(MainWindowTest, AltF4ClosesUnlessAnotherGameLaunchedThisOne) {
    MainWindow_KeyDown(115, false, false, PLATFORM_MOD_ALT);
    EXPECT_TRUE(QuitPosted());
    EXPECT_TRUE(g_keys.empty());
    g_ErrorSettings.launchedByGame = true;
    MainWindow_KeyDown(115, false, false, PLATFORM_MOD_ALT);
    EXPECT_EQ(g_ended, 1);
    EXPECT_EQ(g_keys, (std::vector<std::pair<int32_t, char>>{{115, 'd'}}));
    EXPECT_FALSE(QuitPosted());
}

TEST_F(MainWindowTest, CaptureIsHeldWhileAnyButtonIsDown) {
    ASSERT_TRUE(MainWindow_Create(320, 200));
    MainWindow_MouseDown(1, 5, 5);
    MainWindow_MouseDown(2, 5, 5);
    MainWindow_MouseUp(1, 5, 5);
    EXPECT_EQ(g_MainWindow.captureCount, 1);
    MainWindow_MouseUp(2, 5, 5);
    EXPECT_EQ(g_MainWindow.captureCount, 0);
    // A release without a press (a button held before the window opened) never goes negative.
    MainWindow_MouseUp(3, 5, 5);
    EXPECT_EQ(g_MainWindow.captureCount, 0);
}

// The countdown they set is the one the frame loop counts down.
TEST_F(MainWindowTest, OnlySizeChangesAfterTheFirstScheduleADisplayReset) {
    ASSERT_TRUE(MainWindow_Create(320, 200));
    PlatformEvent e = Event(PLATFORM_EVENT_RESIZED);
    e.width = 320;
    e.height = 200;
    MainWindow_HandleEvent(e);
    EXPECT_FALSE(g_MainWindow.resizePending);
    EXPECT_EQ(Frame_DisplayResetCountdown(), 0);
    e.width = 400;
    e.height = 300;
    MainWindow_HandleEvent(e);
    EXPECT_TRUE(g_MainWindow.resizePending);
    EXPECT_EQ(g_MainWindow.newWidth, 400);
    EXPECT_EQ(g_MainWindow.newHeight, 300);
    EXPECT_EQ(Frame_DisplayResetCountdown(), 10);
    e.width = 0;
    MainWindow_HandleEvent(e);
    EXPECT_EQ(g_MainWindow.newWidth, -1);
    EXPECT_EQ(g_MainWindow.newHeight, -1);
}

TEST_F(MainWindowTest, CloseRequestFromThePlatformEndsTheLoop) {
    ASSERT_TRUE(MainWindow_Create(320, 200));
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    g_Run.running = true;
    // The close posts a quit, which the same drain meets.
    Runner_ProcessMessages();
    EXPECT_FALSE(g_Run.running);
    EXPECT_TRUE(g_Run.quitReceived);
}

TEST_F(MainWindowTest, FocusClearsInputPausesAndResetsAMissingFullScreen) {
    static int cleared, paused;
    cleared = paused = 0;
    g_WindowInputHooks.clearKeysAndMouse = [] { ++cleared; };
    g_WindowInputHooks.pauseEvent = [] { ++paused; };
    g_MainWindowSettings.optionFlags = HEADER_FULLSCREEN;
    ASSERT_TRUE(MainWindow_Create(320, 200));
    PlatformEvent e = Event(PLATFORM_EVENT_FOCUS);
    e.flag = false;
    MainWindow_HandleEvent(e);
    EXPECT_FALSE(g_MainWindow.focus);
    EXPECT_EQ(paused, 1);
    e.flag = true;
    MainWindow_HandleEvent(e);
    EXPECT_TRUE(g_MainWindow.focus);
    EXPECT_EQ(cleared, 2);
    EXPECT_EQ(paused, 1);
    // The display never went full screen (the graphics start does that): it is reset.
    EXPECT_EQ(Frame_DisplayResetCountdown(), 10);
}

TEST_F(MainWindowTest, ErrorDialogButtons) {
    // Abort, Ignore, Copy, Clear when ignoring is allowed: Copy then Clear keep the dialog open.
    g_answers = {2, 3, 1};
    EXPECT_EQ(ErrorForm_Show("line one\r\nline two", true), 0);
    ASSERT_EQ(g_dialogTexts.size(), 3u);
    EXPECT_EQ(g_dialogTexts[0], "line one\nline two");
    EXPECT_EQ(PlatformClipboard_GetText(), "line one\r\nline two") << "Copy puts the text as given";
    EXPECT_EQ(g_dialogTexts[2], " ") << "Clear leaves a blank";
    EXPECT_EQ(g_lastButtons, (std::vector<std::string>{"Abort", "Ignore", "Copy", "Clear"}));
    // Without Ignore the buttons are Abort, Copy, Clear.
    g_dialogTexts.clear();
    g_answers = {0};
    EXPECT_EQ(ErrorForm_Show("fatal", false), 1);
    EXPECT_EQ(g_lastButtons, (std::vector<std::string>{"Abort", "Copy", "Clear"}));
    g_answers = {};
    EXPECT_EQ(ErrorForm_Show("closed without a button", true), 1);
}

}  // namespace
