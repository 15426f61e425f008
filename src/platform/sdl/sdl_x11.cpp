// sdl_x11.cpp - the loaded X library's functions and an SDL window's X display and window.
// Compiled on its own: the X headers' short macros (None, Status, True...) stay out of the other
// platform sources.
#include "platform/sdl/sdl_x11.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstring>

#include "platform/sdl/sdl_library.h"

void* SdlX11_Function(const char* name) {
    // Looked for again until found: SDL loads it only when its X11 side starts.
    static void* x11 = nullptr;
    if (!x11) x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    return x11 ? dlsym(x11, name) : nullptr;
}

bool SdlX11_WindowOf(SDL_Window* window, Display** display, unsigned long* xwindow) {
    if (!window) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    *display = info.info.x11.display;
    *xwindow = info.info.x11.window;
    return true;
}
