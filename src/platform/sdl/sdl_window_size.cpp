// sdl_window_size.cpp - the client size of an SDL window, asked of the X server under X11, its size
// and place set there, and its full-screen switch that leaves the pointer where the user left it.
// Compiled on its own: the X headers' short macros (None, Status, True...) stay out of the other
// platform sources.
#include <X11/Xlib.h>

#include "platform/sdl/sdl_library.h"
#include "platform/sdl/sdl_window_size.h"
#include "platform/sdl/sdl_x11.h"

bool SdlWindow_X11ClientSize(SDL_Window* window, int* width, int* height) {
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!SdlX11_WindowOf(window, &display, &xwindow)) return false;
    static const auto getGeometry = SdlX11_Loaded<decltype(&XGetGeometry)>("XGetGeometry");
    if (!getGeometry) return false;
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (!getGeometry(display, xwindow, &root, &x, &y, &w, &h, &border, &depth)) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool SdlWindow_X11Place(SDL_Window* window, int x, int y, int width, int height) {
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (width <= 0 || height <= 0 || !SdlX11_WindowOf(window, &display, &xwindow)) return false;
    static const auto moveResize = SdlX11_Loaded<decltype(&XMoveResizeWindow)>("XMoveResizeWindow");
    static const auto flush = SdlX11_Loaded<decltype(&XFlush)>("XFlush");
    if (!moveResize || !flush) return false;
    moveResize(display, xwindow, x, y, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    flush(display);
    return true;
}

void SdlWindow_ClientSize(SDL_Window* window, int* width, int* height) {
    *width = *height = 0;
    if (!window) return;
    if (!SdlWindow_X11ClientSize(window, width, height)) SDL_GetWindowSize(window, width, height);
}

namespace {

// The pointer on the window's X server, in its screen's coordinates; false when the window is not on
// X11 or the pointer is on another screen. On X the server is asked: SDL's own answer is what it
// last heard, which may be before the user's latest move.
bool X11Pointer(SDL_Window* window, Display** display, ::Window* root, int* x, int* y) {
    ::Window xwindow = 0;
    if (!SdlX11_WindowOf(window, display, &xwindow)) return false;
    static const auto queryPointer = SdlX11_Loaded<decltype(&XQueryPointer)>("XQueryPointer");
    if (!queryPointer) return false;
    ::Window child = 0;
    int inX = 0, inY = 0;
    unsigned int mask = 0;
    return queryPointer(*display, xwindow, root, &child, x, y, &inX, &inY, &mask) != 0;
}

}  // namespace

int SdlWindow_SetFullscreen(SDL_Window* window, bool on) {
    Display* display = nullptr;
    ::Window root = 0;
    int x = 0, y = 0;
    const bool known = X11Pointer(window, &display, &root, &x, &y);
    const int result = SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    static const auto warpPointer = SdlX11_Loaded<decltype(&XWarpPointer)>("XWarpPointer");
    static const auto flush = SdlX11_Loaded<decltype(&XFlush)>("XFlush");
    int nowX = 0, nowY = 0;
    if (!known || !warpPointer || !flush || !X11Pointer(window, &display, &root, &nowX, &nowY)) return result;
    if (nowX != x || nowY != y) {
        warpPointer(display, 0, root, 0, 0, 0, 0, x, y);
        flush(display);
    }
    return result;
}
