// sdl_window_size.cpp - the client size of an SDL window, asked of the X server under X11.
// Compiled on its own: the X headers' short macros (None, Status, True...) stay out of the other
// platform sources.
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstring>

#include "platform/sdl/sdl_library.h"
#include "platform/sdl/sdl_window_size.h"

namespace {

using GetGeometryFn = decltype(&XGetGeometry);

// The X library is SDL's, opened by its X11 side: it is looked up among the loaded libraries,
// never loaded here (nor linked: a run without X does not load it).
GetGeometryFn LoadedGetGeometry() {
    static const GetGeometryFn getGeometry = [] {
        void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return x11 ? reinterpret_cast<GetGeometryFn>(dlsym(x11, "XGetGeometry")) : nullptr;
    }();
    return getGeometry;
}

}  // namespace

bool SdlWindow_X11ClientSize(SDL_Window* window, int* width, int* height) {
    if (!window) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    const GetGeometryFn getGeometry = LoadedGetGeometry();
    if (!getGeometry) return false;
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (!getGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border, &depth)) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

void SdlWindow_ClientSize(SDL_Window* window, int* width, int* height) {
    *width = *height = 0;
    if (!window) return;
    if (!SdlWindow_X11ClientSize(window, width, height)) SDL_GetWindowSize(window, width, height);
}
