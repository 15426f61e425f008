// gl_context.cpp - the SDL2 side of the GL context: attributes, context, swap and window queries.
#include "platform/gl_context.h"

#include "platform/sdl/sdl_library.h"
#include "platform/sdl/sdl_window_size.h"

// Wraps SDL2's window, OpenGL context and display calls in plain functions whose callers hold only
// opaque handles. The video subsystem comes up first, then a window created under the context
// attributes, then a context made current on it; buffer swaps and interval changes go through that
// context's record. The record owns the SDL context but not the window, which is destroyed by a
// call of its own. Its swap interval starts at a value outside SDL's -1, 0 and 1, so the first
// such request reaches the driver.
struct PlatformGLContext {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    int32_t swapInterval = -2;  // none set yet
};

namespace {

SDL_Window* AsWindow(PlatformWindowHandle window) { return static_cast<SDL_Window*>(window); }

}  // namespace

bool PlatformGL_InitVideo(const char** error) {
    // Opening the library explicitly turns a failed load into a reported reason; a lazily resolved
    // function that finds no library ends the process instead.
    if (!LazyLibrary_Open(g_SdlLibrary, error)) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    return true;
}

void PlatformGL_ShutdownVideo() {
    // Resolving the quit function would itself open the library, so a run that never loaded SDL
    // skips the call.
    if (LazyLibrary_IsOpen(g_SdlLibrary)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void PlatformGL_SetContextAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    // The window only receives finished frames by a copy: it needs no depth buffer of its own.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 0);
}

PlatformWindowHandle PlatformGL_CreateWindow(const char* title, int32_t width, int32_t height, bool visible) {
    // SDL applies these attributes while it creates an OpenGL window, so setting them afterwards
    // would not affect this one.
    PlatformGL_SetContextAttributes();
    uint32_t flags = SDL_WINDOW_OPENGL | (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    return SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
}

void PlatformGL_DestroyWindow(PlatformWindowHandle window) {
    if (window) SDL_DestroyWindow(AsWindow(window));
}

PlatformGLContext* PlatformGL_CreateContext(PlatformWindowHandle window, const char** error) {
    SDL_GLContext context = SDL_GL_CreateContext(AsWindow(window));
    if (!context) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    if (SDL_GL_MakeCurrent(AsWindow(window), context) != 0) {
        if (error) *error = SDL_GetError();
        // No record owns the context yet, so it is deleted here; the error text was fetched first,
        // before another SDL call could replace it.
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    auto* result = new PlatformGLContext;
    result->window = AsWindow(window);
    result->context = context;
    return result;
}

void PlatformGL_DestroyContext(PlatformGLContext* context) {
    if (!context) return;
    // Unbinds the context from the calling thread before deleting it. This uses the stored window,
    // so the context has to be destroyed before its window.
    SDL_GL_MakeCurrent(context->window, nullptr);
    SDL_GL_DeleteContext(context->context);
    delete context;
}

void PlatformGL_Swap(PlatformGLContext* context) { SDL_GL_SwapWindow(context->window); }

void PlatformGL_SetSwapInterval(PlatformGLContext* context, int32_t interval) {
    // The last requested interval is remembered per context, so asking for the same one every
    // frame costs a comparison and no driver call.
    if (context->swapInterval == interval) return;
    context->swapInterval = interval;
    SDL_GL_SetSwapInterval(interval);
}

void PlatformGL_GetDrawableSize(PlatformWindowHandle window, int32_t* width, int32_t* height) {
    int w = 0, h = 0;
    // Under X11 SDL's drawable size is its record of the window's size, which can stay behind
    // the window's real one: the X server's answer is the size drawn to.
    if (!SdlWindow_X11ClientSize(AsWindow(window), &w, &h)) SDL_GL_GetDrawableSize(AsWindow(window), &w, &h);
    *width = w;
    *height = h;
}

void PlatformGL_GetDesktopSize(PlatformWindowHandle window, int32_t* width, int32_t* height) {
    int display = window ? SDL_GetWindowDisplayIndex(AsWindow(window)) : 0;
    SDL_DisplayMode mode;
    // A negative index means SDL could not place the window on a display; display 0 stands in for
    // it. If the mode cannot be read either, the size comes back as 0 by 0.
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) != 0) {
        *width = *height = 0;
        return;
    }
    *width = mode.w;
    *height = mode.h;
}

int32_t PlatformGL_GetDesktopBitsPerPixel() {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return -1;
    // A padded 24-bit format is stored as four bytes per pixel, which is what 32-bit colour means.
    int bytes = SDL_BYTESPERPIXEL(mode.format);
    // XRGB8888 has 24 colour bits in 4 bytes and gives 32; RGB565 takes 2 bytes and gives 16.
    // Formats packed below one byte per pixel report 0 bytes, so their own bit count is used.
    return bytes == 0 ? static_cast<int32_t>(SDL_BITSPERPIXEL(mode.format)) : bytes * 8;
}

int32_t PlatformGL_GetRefreshRate(PlatformWindowHandle window) {
    SDL_DisplayMode mode;
    int display = window ? SDL_GetWindowDisplayIndex(AsWindow(window)) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) != 0) return 0;
    // SDL itself gives 0 for a rate it does not know, the same answer as for a failed query.
    return mode.refresh_rate;
}

int32_t PlatformGL_GetDisplayIndex(PlatformWindowHandle window) {
    return window ? SDL_GetWindowDisplayIndex(AsWindow(window)) : -1;
}

bool PlatformGL_SetFullscreen(PlatformWindowHandle window, bool fullscreen) {
    return SdlWindow_SetFullscreen(AsWindow(window), fullscreen) == 0;
}

void PlatformGL_CoverDisplay(PlatformWindowHandle window) {
    const int display = SDL_GetWindowDisplayIndex(AsWindow(window));
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0) return;
    // Elsewhere than on X the platform's full screen needs no help.
    SdlWindow_X11Place(AsWindow(window), bounds.x, bounds.y, bounds.w, bounds.h);
}

void PlatformGL_SetWindowSizeCentred(PlatformWindowHandle window, int32_t width, int32_t height) {
    SDL_SetWindowSize(AsWindow(window), width, height);
    // SDL works out the centred position from the window's current size, so the resize has to come
    // first.
    SDL_SetWindowPosition(AsWindow(window), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void PlatformGL_SetWindowClientSize(PlatformWindowHandle window, int32_t width, int32_t height) {
    SDL_Window* w = AsWindow(window);
    int minW = 0, minH = 0, maxW = 0, maxH = 0;
    SDL_GetWindowMinimumSize(w, &minW, &minH);
    SDL_GetWindowMaximumSize(w, &maxW, &maxH);
    // SDL holds a new size within the limits: a request they cut is already met at the cut size.
    if (maxW > 0 && width > maxW) width = maxW;
    if (maxH > 0 && height > maxH) height = maxH;
    // An unset limit reads as 0: the maximum is therefore tested for being above 0, while a
    // minimum of 0 needs no test.
    if (width < minW) width = minW;
    if (height < minH) height = minH;
    int currentW = 0, currentH = 0;
    SDL_GetWindowSize(w, &currentW, &currentH);
    // Compared after the clamping: with a maximum width of 1600, a request for 2000 becomes 1600,
    // and a window already that wide, with its height matching too, is left alone.
    if (currentW == width && currentH == height) return;
    SDL_SetWindowSize(w, width, height);
}

void PlatformGL_ShowWindow(PlatformWindowHandle window) { SDL_ShowWindow(AsWindow(window)); }

void PlatformGL_PumpEvents() { SDL_PumpEvents(); }

bool PlatformGL_GetDesktopMouse(int32_t* x, int32_t* y) {
    int gx = 0, gy = 0;
    // Until the video subsystem is up there is no pointer to ask about; x and y are then left
    // untouched.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    SDL_GetGlobalMouseState(&gx, &gy);
    *x = gx;
    *y = gy;
    return true;
}

bool PlatformGL_SetDesktopMouse(int32_t x, int32_t y) {
    // The short circuit keeps the warp from being tried before video is up; SDL answers 0 for
    // success.
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_WarpMouseGlobal(x, y) == 0;
}
