// main_window.cpp - creating the main window, handling its events, the error dialog and the
// out-of-memory handler.
#include "input/main_window.h"

#include <cstdio>
#include <new>
#include <string>

#include "data/file/platform_files.h"
#include "datafile/command_line.h"
#include "datafile/frame_seams.h"
#include "gfx/device/device.h"
#include "platform/platform_window.h"
#include "platform/quit_signals.h"
#include "datafile/run_state.h"
#include "datafile/shell_state.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"
#include "runtime/support/thread.h"

MainWindowSettings g_MainWindowSettings;
MainWindowState g_MainWindow;
Seam<WindowInputHooks> g_WindowInputHooks{"g_WindowInputHooks"};

namespace {

constexpr int32_t kKeyCtrl = 17, kKeyAlt = 18, kKeyEnter = 13, kKeyF4 = 115;
constexpr int32_t kCtrlLeft = 162, kCtrlRight = 163, kAltLeft = 164, kAltRight = 165;
constexpr int32_t kDisplayResetFrames = 10;

// The side's own code after the generic one, for Alt and Ctrl only.
int32_t SideCode(int32_t key, bool extended) {
    if (key == kKeyAlt) return extended ? kAltRight : kAltLeft;
    if (key == kKeyCtrl) return extended ? kCtrlRight : kCtrlLeft;
    return 0;
}

void RecordKeyDown(int32_t key, uint32_t modifiers, bool repeat) {
    if (g_WindowInputHooks.keyDown) g_WindowInputHooks.keyDown(key, modifiers, repeat);
}

void RecordKeyUp(int32_t key, uint32_t modifiers) {
    if (g_WindowInputHooks.keyUp) g_WindowInputHooks.keyUp(key, modifiers);
}

void Resized(int32_t width, int32_t height) {
    MainWindowState& w = g_MainWindow;
    if (w.sizing || PlatformWindow_IsFullscreen() || w.displayResizing) return;
    // Creation itself may report the size it made (not every platform does); only a change after
    // it asks for a display reset.
    if (w.ignoreNextSize) {
        w.ignoreNextSize = false;
        if (width == w.width && height == w.height) return;
    }
    w.resizePending = true;
    const bool empty = width == 0 || height == 0;
    w.newWidth = empty ? -1 : width;
    w.newHeight = empty ? -1 : height;
    // The display's own size changes come back as events too, after it made them: only a size it
    // did not give the window (the user's, the desktop's) asks for a reset.
    if (!GR_D3D_IsOwnWindowSize(width, height)) Frame_SetDisplayResetCountdown(kDisplayResetFrames);
}

void FocusChanged(bool gained) {
    g_MainWindow.focus = gained;
    g_Run.windowFocused = gained;
    // A game that asked for full screen and came back in a window gets its display reset.
    if (gained && g_MainWindow.fullscreenWidth > 0 && !PlatformWindow_IsFullscreen()) {
        DebugConsole->Output("Trying to reset display as we're not in fullscreen\n");
        Frame_SetDisplayResetCountdown(kDisplayResetFrames);
    }
    if (g_WindowInputHooks.clearKeysAndMouse) g_WindowInputHooks.clearKeysAndMouse();
    if (!gained && g_WindowInputHooks.pauseEvent) g_WindowInputHooks.pauseEvent();
    // A full-screen game steps out of the way while another window has the user.
    if (PlatformWindow_IsFullscreen()) {
        if (gained)
            PlatformWindow_Restore();
        else
            PlatformWindow_Minimise();
    }
}

// The dialog shows line ends as the platform does; the clipboard keeps the text as given.
std::string DisplayText(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p)
        if (*p != '\r') out += *p;
    return out;
}

// The program's own allocation operator hands a refused request to OutOfMemory_Handler with its
// size before any new handler; this one is reached only where the sanitizers' operator stands in
// for it, and a new handler is told no size.
void OutOfMemoryNewHandler() { OutOfMemory_Handler(0); }

}  // namespace

MainWindowFit MainWindow_Fit(int32_t width, int32_t height, uint32_t flags, const PlatformDisplay& display) {
    MainWindowFit fit{width, height, 0};
    const bool keepAspect = (flags & HEADER_KEEP_ASPECT) != 0;
    if (display.width > 0 && fit.width > display.width) {
        if (keepAspect) fit.height = static_cast<int32_t>(fit.height * (static_cast<double>(display.width) / fit.width));
        fit.width = display.width;
    }
    const int32_t frame = (flags & HEADER_BORDERLESS) ? 0 : display.captionHeight + 2 * display.frameSize;
    if (display.height > 0 && fit.height > display.height - frame) {
        const int32_t cut = display.height - frame;
        if (keepAspect) fit.width = static_cast<int32_t>(fit.width * (static_cast<double>(cut) / fit.height));
        fit.height = cut;
    }
    if (flags & (HEADER_BORDERLESS | HEADER_FULLSCREEN))
        fit.style = PLATFORM_WINDOW_POPUP;
    else if (flags & HEADER_RESIZABLE)
        fit.style = PLATFORM_WINDOW_RESIZABLE;
    if (flags & HEADER_FULLSCREEN) fit.style |= PLATFORM_WINDOW_FULLSCREEN;
    return fit;
}

void MainWindow_ResetState() {
    g_MainWindow = MainWindowState{};
    g_Run.windowFocused = true;
}

bool MainWindow_Create(int32_t width, int32_t height) {
    MainWindow_ResetState();
    const MainWindowSettings& s = g_MainWindowSettings;
    const PlatformDisplay display = PlatformVideo_Display();
    const MainWindowFit fit = MainWindow_Fit(width, height, s.optionFlags, display);
    MainWindowState& w = g_MainWindow;
    w.headerWidth = width;
    w.headerHeight = height;
    w.width = fit.width;
    w.height = fit.height;
    w.style = fit.style;
    if (fit.style & PLATFORM_WINDOW_FULLSCREEN) {
        w.fullscreenWidth = width;
        w.fullscreenHeight = height;
    }
    // The whole window, frame included, is centred on the screen.
    const bool framed = !(fit.style & PLATFORM_WINDOW_POPUP);
    const int32_t side = framed ? display.frameSize : 0, top = framed ? display.captionHeight + display.frameSize : 0;
    StartupLog->Output("AdjustWindowRectEx\n");
    const int32_t x = (display.width - (fit.width + 2 * side)) / 2 + side;
    const int32_t y = (display.height - (fit.height + top + side)) / 2 + top;
    StartupLog->Output("RegisterClassEx\n");
    StartupLog->Output("CreateWindowEx\n");
    if (!PlatformWindow_Create(x, y, fit.width, fit.height, fit.style, "")) {
        MainConsole->Output("Failed to create mainwindow\n");
        return false;
    }
    w.exists = true;
    PlatformWindow_SetTitle(s.displayName.c_str());
    const bool cursor = (s.optionFlags & HEADER_SHOW_CURSOR) && s.showCursorOption;
    w.cursor = cursor ? 0 : -1;
    PlatformWindow_ShowCursor(cursor);
    if (g_WindowInputHooks.deviceChange) g_WindowInputHooks.deviceChange();
    return true;
}

void MainWindow_Destroy() {
    if (g_MainWindow.captureCount > 0) PlatformWindow_CaptureMouse(false);
    PlatformWindow_Destroy();
    g_MainWindow.exists = false;
    g_MainWindow.captureCount = 0;
    g_Run.windowFocused = true;
}

void MainWindow_KeyDown(int32_t key, bool extended, bool repeat, uint32_t modifiers) {
    const bool alt = (modifiers & PLATFORM_MOD_ALT) != 0;
    if (key == kKeyF4 && alt) {
        // Alt+F4 closes the window, except that a game launched by another one only ends, so the
        // launching game resumes.
        if (!g_ErrorSettings.launchedByGame) {
            PostQuitToMainWindow();
            return;
        }
        if (g_WindowInputHooks.endGame) g_WindowInputHooks.endGame();
    }
    RecordKeyDown(key, modifiers, repeat);
    if (const int32_t side = SideCode(key, extended)) RecordKeyDown(side, modifiers, repeat);
    if (key == kKeyEnter && alt && !repeat && g_MainWindowSettings.altEnterOption)
        PlatformWindow_SetFullscreen(!PlatformWindow_IsFullscreen());
}

void MainWindow_KeyUp(int32_t key, bool extended, uint32_t modifiers) {
    RecordKeyUp(key, modifiers);
    if (const int32_t side = SideCode(key, extended)) RecordKeyUp(side, modifiers);
}

void MainWindow_MouseDown(int32_t button, int32_t x, int32_t y) {
    // The window keeps the mouse while any button is held, so a release outside still arrives.
    if (++g_MainWindow.captureCount == 1) PlatformWindow_CaptureMouse(true);
    if (g_WindowInputHooks.mouseDown) g_WindowInputHooks.mouseDown(button, x, y);
}

void MainWindow_MouseUp(int32_t button, int32_t x, int32_t y) {
    if (--g_MainWindow.captureCount <= 0) {
        g_MainWindow.captureCount = 0;
        PlatformWindow_CaptureMouse(false);
    }
    if (g_WindowInputHooks.mouseUp) g_WindowInputHooks.mouseUp(button, x, y);
}

bool MainWindow_MouseWheel(int32_t delta, uint32_t modifiers) {
    if (delta == 0) return false;
    return g_WindowInputHooks.wheel ? g_WindowInputHooks.wheel(delta > 0, modifiers) : true;
}

void MainWindow_SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight) {
    MainWindowState& w = g_MainWindow;
    w.minWidth = minWidth;
    w.minHeight = minHeight;
    w.maxWidth = maxWidth;
    w.maxHeight = maxHeight;
    PlatformWindow_SetSizeLimits(minWidth, minHeight, maxWidth, maxHeight);
}

void MainWindow_HandleEvent(const PlatformEvent& e) {
    switch (e.kind) {
        case PLATFORM_EVENT_QUIT: break;
        case PLATFORM_EVENT_CLOSE: PostQuitToMainWindow(); break;
        case PLATFORM_EVENT_RESIZED: Resized(e.width, e.height); break;
        case PLATFORM_EVENT_FOCUS: FocusChanged(e.flag); break;
        case PLATFORM_EVENT_KEY_DOWN: MainWindow_KeyDown(e.key, e.extended, e.flag, e.modifiers); break;
        case PLATFORM_EVENT_KEY_UP: MainWindow_KeyUp(e.key, e.extended, e.modifiers); break;
        case PLATFORM_EVENT_TEXT:
            if (g_WindowInputHooks.character) g_WindowInputHooks.character(e.text);
            break;
        case PLATFORM_EVENT_MOUSE_MOVE:
            g_MainWindow.mouseX = e.x;
            g_MainWindow.mouseY = e.y;
            if (g_WindowInputHooks.mouseMove) g_WindowInputHooks.mouseMove(e.x, e.y);
            break;
        case PLATFORM_EVENT_MOUSE_DOWN: MainWindow_MouseDown(e.button, e.x, e.y); break;
        case PLATFORM_EVENT_MOUSE_UP: MainWindow_MouseUp(e.button, e.x, e.y); break;
        case PLATFORM_EVENT_WHEEL: MainWindow_MouseWheel(e.delta, e.modifiers); break;
        case PLATFORM_EVENT_DEVICE_CHANGE:
            if (g_WindowInputHooks.deviceChange) g_WindowInputHooks.deviceChange();
            break;
        case PLATFORM_EVENT_TOUCH_DOWN:
            if (g_WindowInputHooks.touchDown) g_WindowInputHooks.touchDown(e.button, e.x, e.y);
            break;
        case PLATFORM_EVENT_TOUCH_UP:
            if (g_WindowInputHooks.touchUp) g_WindowInputHooks.touchUp(e.button, e.x, e.y);
            break;
        case PLATFORM_EVENT_TOUCH_MOVE:
            if (g_WindowInputHooks.touchMove) g_WindowInputHooks.touchMove(e.button, e.x, e.y);
            break;
    }
}

void Window_BringToFront() {
    if (g_MainWindow.exists) PlatformWindow_Raise();
}

namespace {
Seam<DialogShowFn> g_dialogShow{"Dialog_SetShow"};
}  // namespace

void Dialog_SetShow(DialogShowFn show) { g_dialogShow = show; }
DialogShowFn Dialog_GetShow() { return g_dialogShow; }

int Dialog_Show(const char* title, const char* text, const char* const* buttons, int count, bool warning) {
    const int chosen = g_dialogShow ? g_dialogShow(title, text, buttons, count, warning) : -1;
    // Its text would be lost with the box: the console has it, as in a run without dialogs.
    if (chosen == PLATFORM_DIALOG_NOT_SHOWN)
        MainConsole->Output("%s: %s\n(the box could not be shown: %s)\n", title ? title : "", text ? text : "",
                            PlatformDialog_NotShownReason().c_str());
    return chosen;
}

int ErrorForm_Show(const char* text, bool ignoreAllowed) {
    std::string current = text ? text : "";
    // Lets the window finish drawing what it was doing before the dialog takes the thread.
    Thread_Sleep(100);
    Runner_ProcessMessages();
    Thread_Sleep(100);
    Runner_ProcessMessages();
    // Asked to quit (Ctrl+C, the window closed) before the box came up: nobody is left to answer it.
    if (g_Run.quitReceived) return 1;
    enum Choice { kAbort, kIgnore, kCopy, kClear };
    for (;;) {
        const char* buttons[4];
        Choice meaning[4];
        int count = 0;
        buttons[count] = "Abort";
        meaning[count++] = kAbort;
        if (ignoreAllowed) {
            buttons[count] = "Ignore";
            meaning[count++] = kIgnore;
        }
        buttons[count] = "Copy";
        meaning[count++] = kCopy;
        buttons[count] = "Clear";
        meaning[count++] = kClear;
        const int chosen = Dialog_Show("Code Error", DisplayText(current.c_str()).c_str(), buttons, count, false);
        // A dialog closed without a button (or one that cannot show) aborts, as a fatal error would.
        const Choice choice = chosen >= 0 && chosen < count ? meaning[chosen] : kAbort;
        switch (choice) {
            case kAbort: return 1;
            case kIgnore: return 0;
            case kCopy: PlatformClipboard_SetText(current.c_str()); break;
            case kClear: current.assign(1, ' '); break;
        }
    }
}

void OutOfMemory_Handler(size_t size) {
    char line[64];
    std::snprintf(line, sizeof line, "Out of Memory allocating %zu bytes", size);
    ErrorBox box;
    box.title = "Fatal Memory Error";
    box.text = "Out of Memory!";
    box.line = line;
    box.endsTheRun = true;
    ShowErrorBox(box);
    Process_Exit(-1);
}

void OutOfMemory_Install() {
    std::set_new_handler(OutOfMemoryNewHandler);
    MemoryManager::SetOutOfMemoryHandler(OutOfMemory_Handler);
    MemoryManager::EnablePools();
}

void Runner_ProcessMessages() {
    if (std::this_thread::get_id() != g_Shell.mainThread) return;
    // A quit signal is taken as the window's own quit: the run ends in the usual way.
    if (QuitSignals_Requested() != 0) {
        g_Run.running = false;
        g_Run.quitReceived = true;
        return;
    }
    PlatformEvent event;
    while (PlatformEvents_Poll(&event)) {
        if (event.kind == PLATFORM_EVENT_QUIT) {
            g_Run.running = false;
            g_Run.quitReceived = true;
            return;
        }
        MainWindow_HandleEvent(event);
    }
}

void PostQuitToMainWindow() { PlatformEvents_PostQuit(); }
