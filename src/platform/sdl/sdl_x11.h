// sdl_x11.h - the X server behind SDL's X11 driver, reached directly where SDL has no call for what
// the runner needs. Platform-side header (it names SDL); the X headers stay in the sources that use
// these, each compiled on its own.
#pragma once

#include <SDL.h>

struct _XDisplay;

// A function of the X library SDL's X11 side loaded; null when it is not loaded (another video
// driver, or no video yet). The library is never loaded nor linked here: a run without X does not
// load it.
void* SdlX11_Function(const char* name);

template <typename Fn>
Fn SdlX11_Loaded(const char* name) {
    return reinterpret_cast<Fn>(SdlX11_Function(name));
}

// The X display and window of an SDL window; false when the window is not on X11.
bool SdlX11_WindowOf(SDL_Window* window, _XDisplay** display, unsigned long* xwindow);
