// window_ops.cpp - window operations over the shell's window and the platform's window calls.
#include "input/window_ops.h"

#include <algorithm>

#include "datafile/frame_seams.h"
#include "input/main_window.h"
#include "platform/platform_window.h"
#include "datafile/run_state.h"
#include "gfx/device/device.h"
#include "platform/input_platform.h"
#include "input/io_state.h"

// Carries out window requests by updating one shared record, g_WindowLayer, and passing the effect
// on to the platform or the graphics device. Moves, captions, cursors and pointer warps go
// straight to the platform, while a new size or full-screen mode is left pending and a countdown
// is set for the display reset. The record's full-screen flag steers the other calls: while it is
// set, centring and moving do nothing, and a size is noted without touching the countdown.
WindowLayerState g_WindowLayer;

namespace {

constexpr int32_t kResetSoon = 10;

bool WindowOpsWindowActive() { return PlatformWindow_Exists() && g_Run.windowFocused; }

}  // namespace

void Window_ResetLayer() {
    // The caption is carried across the reset by hand, because assigning a fresh state would blank
    // it while the window still shows its title.
    std::string caption = std::move(g_WindowLayer.caption);
    g_WindowLayer = WindowLayerState{};
    g_WindowLayer.caption = std::move(caption);
}

// Several kinds share a slot: -13 to -18 all give 11, and -12 and -21 both give 10. A kind outside
// the table, such as 5 or -23, gives -1.
int32_t Window_CursorSlot(int32_t kind) {
    switch (kind) {
        case 0: case -2: return 0;
        case -1: case -5: return 1;
        case -3: return 2;
        case -4: return 3;
        case -6: return 4;
        case -7: return 5;
        case -8: return 6;
        case -9: return 7;
        case -10: return 8;
        case -11: return 9;
        case -12: case -21: return 10;
        case -13: case -14: case -15: case -16: case -17: case -18: return 11;
        case -19: return 12;
        case -20: return 13;
        case -22: return 14;
        default: return -1;
    }
}

void Window_Center() {
    if (g_WindowLayer.fullscreen || !PlatformWindow_Exists()) return;
    int32_t top, left, bottom, right, cw, ch;
    PlatformWindowOps_GetBorders(&top, &left, &bottom, &right);
    PlatformWindow_ClientSize(&cw, &ch);
    const PlatformDisplay screen = PlatformVideo_Display();
    // The whole window, frame included, goes to the middle; its client area sits inside the frame.
    const int32_t x = (screen.width - (cw + left + right)) / 2 + left;
    // With a 1080-high screen, a 600-high client area and borders of 31 and 8, this gives (1080 -
    // 639) / 2 + 31 = 251. A window larger than the screen can get a negative position.
    const int32_t y = (screen.height - (ch + top + bottom)) / 2 + top;
    PlatformWindowOps_SetPosition(x, y);
}

int32_t Window_GetCursor() { return g_WindowLayer.cursorKind; }

void Window_SetCursor(int32_t kind) {
    // The kind is kept even when it has no slot or the cursor option is off, so Window_GetCursor
    // answers what was last asked for, not what is shown.
    g_WindowLayer.cursorKind = kind;
    const int32_t slot = Window_CursorSlot(kind);
    if (slot >= 0 && g_MainWindowSettings.showCursorOption) PlatformCursor_Select(slot);
}

bool Window_GetFullscreen() { return g_WindowLayer.fullscreen; }

void Window_SetFullscreen(bool on) {
    WindowLayerState& w = g_WindowLayer;
    // A repeated request must stop here: going on would save the full-screen size over the
    // windowed one.
    if (on == w.fullscreen) return;
    if (on) {
        // The display's size now is the windowed size to come back to, whatever size the same step
        // asks for on the way into full screen.
        int32_t width = 0, height = 0;
        GR_GetDisplaySize(&width, &height);
        GR_D3D_SaveWindowedSize(width, height);
    }
    // The flag changes before the reset happens, so a move later in the same step already sees the
    // new mode.
    w.fullscreen = w.fullscreenRequested = on;
    GR_D3D_RequestFullscreen(on);
    Frame_SetDisplayResetCountdown(1);
}

int32_t Window_GetClientWidth() {
    int32_t w = 0, h = 0;
    PlatformWindow_ClientSize(&w, &h);
    return w;
}

int32_t Window_GetClientHeight() {
    int32_t w = 0, h = 0;
    PlatformWindow_ClientSize(&w, &h);
    return h;
}

int32_t Window_GetX() {
    int32_t x, y;
    PlatformWindowOps_GetPosition(&x, &y);
    return x;
}

int32_t Window_GetY() {
    int32_t x, y;
    PlatformWindowOps_GetPosition(&x, &y);
    return y;
}

void Window_SetMousePos(int32_t x, int32_t y) {
    // A game may not take the pointer away from a window the user is not working in.
    if (WindowOpsWindowActive()) PlatformWindowOps_WarpMouse(x, y);
}

void Window_SetPosition(int32_t x, int32_t y) {
    if (!g_WindowLayer.fullscreen) PlatformWindowOps_SetPosition(x, y);
}

void Window_SetSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    // A size past what the device can draw into is asked for as the largest it can.
    GR_D3D_BoundWindowSize(&width, &height);
    WindowLayerState& w = g_WindowLayer;
    // These hold the size after bounding, which may be smaller than the caller's.
    w.requestedWidth = width;
    w.requestedHeight = height;
    GR_D3D_SetPendingWindowSize(width, height);
    // The pending size is already stored by now; only the countdown is skipped.
    if ((width == Window_GetClientWidth() && height == Window_GetClientHeight()) || w.fullscreen) return;
    // A reset due next frame stays so; one further away than the usual delay is left as it is.
    const int32_t countdown = Frame_DisplayResetCountdown();
    // A countdown of 4 goes back to 10, so a run of size changes keeps putting off one reset,
    // while 1 or 30 stays.
    if (countdown != 1 && countdown <= kResetSoon) Frame_SetDisplayResetCountdown(kResetSoon);
}

void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
    GR_D3D_KeepWindowPlace();
}

namespace {

void ApplyLimits() {
    const WindowLayerState& w = g_WindowLayer;
    // All four limits go together, minimums first, so changing one passes on the others as they
    // stand.
    MainWindow_SetSizeLimits(w.minWidth, w.minHeight, w.maxWidth, w.maxHeight);
}

}  // namespace

void Window_SetMinWidth(int32_t v) {
    g_WindowLayer.minWidth = v;
    ApplyLimits();
}

void Window_SetMaxWidth(int32_t v) {
    g_WindowLayer.maxWidth = v;
    ApplyLimits();
}

void Window_SetMinHeight(int32_t v) {
    g_WindowLayer.minHeight = v;
    ApplyLimits();
}

void Window_SetMaxHeight(int32_t v) {
    g_WindowLayer.maxHeight = v;
    ApplyLimits();
}

// The pointer is into the stored string, so it holds only until the caption is next set or the
// layer is reset.
const char* Window_GetCaption() { return g_WindowLayer.caption.c_str(); }

void Window_SetCaption(const char* text) {
    g_WindowLayer.caption = text ? text : "";
    PlatformWindow_SetTitle(g_WindowLayer.caption.c_str());
}

int32_t Window_GetColour() { return static_cast<int32_t>(g_WindowLayer.colour & 0xFFFFFFu); }

// The top byte is forced to 0xFF here and stripped by the getter: 0x12345678 is stored as
// 0xFF345678 and read back as 0x345678.
void Window_SetColour(int32_t colour) { g_WindowLayer.colour = (static_cast<uint32_t>(colour) & 0xFFFFFFu) | 0xFF000000u; }

int32_t Window_GetGameWidth() { return g_MainWindow.width; }
int32_t Window_GetGameHeight() { return g_MainWindow.height; }

int32_t Window_GetMouseX() { return IO_GetMouseWindowX(0); }
int32_t Window_GetMouseY() { return IO_GetMouseWindowY(0); }
int32_t Window_GetDeviceMouseX(int32_t device) { return IO_GetMouseWindowX(device); }
int32_t Window_GetDeviceMouseY(int32_t device) { return IO_GetMouseWindowY(device); }

int32_t Window_GetVisibleRects(double x1, double y1, double x2, double y2, std::vector<double>* out) {
    out->clear();
    const int32_t count = PlatformDisplays_Count();
    out->assign(static_cast<size_t>(count) * 8, 0.0);
    for (int32_t i = 0; i < count; ++i) {
        int32_t x = 0, y = 0, w = 0, h = 0;
        // A display whose bounds can't be read keeps its eight zeros, so later displays stay at 8
        // * i.
        if (!PlatformDisplays_Bounds(i, &x, &y, &w, &h)) continue;
        double* r = out->data() + 8 * i;
        const double left = x, top = y, right = x + w, bottom = y + h;
        r[4] = left, r[5] = top, r[6] = right, r[7] = bottom;
        // Strict comparisons make touching edges no overlap. For a display from (0, 0) to (1920,
        // 1080), the rectangle (1800, 100, 2000, 300) gives (1800, 100, 1920, 300).
        if (x2 > left && x1 < right && y2 > top && y1 < bottom) {
            r[0] = std::max(x1, left);
            r[1] = std::max(y1, top);
            r[2] = std::min(x2, right);
            r[3] = std::min(y2, bottom);
        }
    }
    return count;
}
