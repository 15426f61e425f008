// sdl_window_size.cpp - the client size of an SDL window, asked of the X server under X11, and its
// size and place set there.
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
