// sdl_window_ops.cpp - the window layer's platform side over SDL2: the main window's place and
// frame, moving the pointer, the system cursors and the displays.
#include "platform/sdl/sdl_library.h"

#include "platform/platform_window.h"
#include "platform/input_platform.h"

namespace {

// Places and sizes the main window, warps the pointer, picks system cursors and lists displays
// through SDL. The window handle is fetched again on each use, so a call made without a window
// does nothing or answers zeros. Cursor images are created on first selection and kept by slot
// until PlatformCursor_Release, and the selected slot is remembered apart from them. The display
// queries and cursor changes first check that SDL's video side is running.
SDL_Window* Window() { return static_cast<SDL_Window*>(PlatformWindow_Handle()); }

// Null marks a slot whose image has not been created yet, or could not be.
SDL_Cursor* g_cursors[PLATFORM_CURSOR_SLOTS] = {};
int32_t g_selected = -1;

// Slot 1 is no cursor at all: it hides the pointer instead of selecting an image.
constexpr SDL_SystemCursor kSystemCursors[PLATFORM_CURSOR_SLOTS] = {
    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
    SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,    SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE,
    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_WAIT,      SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_NO,
    SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_SIZEALL,
};
constexpr int32_t kNoCursorSlot = 1;

}  // namespace

bool PlatformWindowOps_GetPosition(int32_t* x, int32_t* y) {
    *x = *y = 0;
    if (!Window()) return false;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(Window(), &wx, &wy);
    *x = wx;
    *y = wy;
    return true;
}

void PlatformWindowOps_SetPosition(int32_t x, int32_t y) {
    if (Window()) SDL_SetWindowPosition(Window(), x, y);
}

void PlatformWindowOps_GetBorders(int32_t* top, int32_t* left, int32_t* bottom, int32_t* right) {
    int t = 0, l = 0, b = 0, r = 0;
    // A failed query clears all four locals, so the caller gets zeros and no partly filled answer.
    if (!Window() || SDL_GetWindowBordersSize(Window(), &t, &l, &b, &r) != 0) t = l = b = r = 0;
    *top = t, *left = l, *bottom = b, *right = r;
}

void PlatformWindowOps_SetClientSize(int32_t width, int32_t height) {
    if (Window() && width > 0 && height > 0) SDL_SetWindowSize(Window(), width, height);
}

void PlatformWindowOps_WarpMouse(int32_t x, int32_t y) {
    if (Window()) SDL_WarpMouseInWindow(Window(), x, y);
}

void PlatformCursor_Select(int32_t slot) {
    if (slot < 0 || slot >= PLATFORM_CURSOR_SLOTS) return;
    // Recorded before the video check, so PlatformCursor_Selected reports the request even when
    // nothing could be shown.
    g_selected = slot;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (slot == kNoCursorSlot) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    if (!g_cursors[slot]) g_cursors[slot] = SDL_CreateSystemCursor(kSystemCursors[slot]);
    if (g_cursors[slot]) SDL_SetCursor(g_cursors[slot]);
    // Also undoes the hiding that slot 1 leaves in force.
    SDL_ShowCursor(SDL_ENABLE);
}

int32_t PlatformCursor_Selected() { return g_selected; }

void PlatformCursor_Release() {
    for (SDL_Cursor*& c : g_cursors) {
        if (c && SDL_WasInit(SDL_INIT_VIDEO)) SDL_FreeCursor(c);
        // Dropped even when video is down, so the next selection creates a new image.
        c = nullptr;
    }
    g_selected = -1;
}

int32_t PlatformDisplays_Count() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    const int n = SDL_GetNumVideoDisplays();
    return n > 0 ? n : 0;
}

bool PlatformDisplays_Bounds(int32_t index, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    SDL_Rect r{};
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDisplayBounds(index, &r) != 0) return false;
    *x = r.x, *y = r.y, *width = r.w, *height = r.h;
    return true;
}
