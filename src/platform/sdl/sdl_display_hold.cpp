// sdl_display_hold.cpp - a connection of the runner's own to the X server, held while SDL's video
// side is closed and opened again. An X server with no other client resets when its last client
// leaves (a virtual server's default), and a connection made during the reset fails: holding one
// keeps the server from resetting between the two.
// Compiled on its own: the X headers' short macros (None, Status, True...) stay out of the other
// platform sources.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstring>

#include "platform/sdl/sdl_display_hold.h"
#include "platform/sdl/sdl_library.h"

namespace {

struct HeldDisplay {
    void* library = nullptr;  // the X library, kept loaded while the connection is held
    Display* display = nullptr;
    decltype(&XCloseDisplay) close = nullptr;
};
HeldDisplay g_held;

}  // namespace

void SdlDisplay_Hold() {
    if (g_held.display) return;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    // The X library is SDL's, loaded by its X11 side: looked up among the loaded libraries, never
    // loaded here; the reference taken keeps it when SDL lets it go.
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!library) return;
    const auto open = reinterpret_cast<decltype(&XOpenDisplay)>(dlsym(library, "XOpenDisplay"));
    const auto close = reinterpret_cast<decltype(&XCloseDisplay)>(dlsym(library, "XCloseDisplay"));
    // SDL connects to the display DISPLAY names; so does this.
    Display* display = open && close ? open(nullptr) : nullptr;
    if (!display) {
        dlclose(library);
        return;
    }
    g_held = {library, display, close};
}

void SdlDisplay_Release() {
    if (!g_held.display) return;
    g_held.close(g_held.display);
    dlclose(g_held.library);
    g_held = HeldDisplay{};
}
