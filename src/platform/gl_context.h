// gl_context.h - the OpenGL 3.3 core context the graphics device draws with, over SDL2: context
// attributes, a context on a given window (or on a window of its own for headless runs), the buffer
// swap and its interval, and the window and desktop queries the device layer needs.
#pragma once

#include <cstdint>

// An SDL window handle as the window code holds it; opaque here so that callers need no SDL header.
using PlatformWindowHandle = void*;

struct PlatformGLContext;

// SDL's video subsystem (ref-counted with every other user). False with the reason in `error`.
bool PlatformGL_InitVideo(const char** error);
void PlatformGL_ShutdownVideo();

// Requests a 3.3 core, double-buffered context with 24-bit depth and 8-bit stencil and no sRGB
// framebuffer. Call before the window that will carry the context is created.
void PlatformGL_SetContextAttributes();

// Creates a window of its own (hidden unless `visible`) for runs without the main window.
PlatformWindowHandle PlatformGL_CreateWindow(const char* title, int32_t width, int32_t height, bool visible);
void PlatformGL_DestroyWindow(PlatformWindowHandle window);

// Creates the context on `window` and makes it current; null with the reason in `error`.
PlatformGLContext* PlatformGL_CreateContext(PlatformWindowHandle window, const char** error);
void PlatformGL_DestroyContext(PlatformGLContext* context);

// Presents the window's back buffer.
void PlatformGL_Swap(PlatformGLContext* context);
// 0 presents at once, 1 waits for the vertical blank. Only changes the driver's interval when it differs.
void PlatformGL_SetSwapInterval(PlatformGLContext* context, int32_t interval);

// The window's drawable size in pixels.
void PlatformGL_GetDrawableSize(PlatformWindowHandle window, int32_t* width, int32_t* height);
// The desktop size of the display the window is on (of display 0 without a window).
void PlatformGL_GetDesktopSize(PlatformWindowHandle window, int32_t* width, int32_t* height);
// Bits per pixel of the desktop mode (32 for any 4-byte format); -1 when unknown.
int32_t PlatformGL_GetDesktopBitsPerPixel();
// Refresh rate of the display the window is on in Hz; 0 when unknown.
int32_t PlatformGL_GetRefreshRate(PlatformWindowHandle window);
// Index of the display the window is on (-1 when unknown); the device watches it for monitor changes.
int32_t PlatformGL_GetDisplayIndex(PlatformWindowHandle window);

// Fullscreen here is the desktop-sized borderless kind; false when the platform refuses.
bool PlatformGL_SetFullscreen(PlatformWindowHandle window, bool fullscreen);
// Gives a full-screen window its display's size and place itself: a desktop's window manager does
// so on its own, but on a screen without one nothing else would.
void PlatformGL_CoverDisplay(PlatformWindowHandle window);
// Client size of a windowed window, centred on its display.
void PlatformGL_SetWindowSizeCentred(PlatformWindowHandle window, int32_t width, int32_t height);
// Client size of a windowed window, its top-left corner kept; nothing when the window already has
// that size (as far as its size limits allow), so that asking again each frame neither waits on the
// window system nor raises another size event.
void PlatformGL_SetWindowClientSize(PlatformWindowHandle window, int32_t width, int32_t height);
void PlatformGL_ShowWindow(PlatformWindowHandle window);
// Handles pending window events so that size changes have landed (the device waits on them after a resize).
void PlatformGL_PumpEvents();
// The mouse pointer on the desktop (screen coordinates); false when it cannot be read.
bool PlatformGL_GetDesktopMouse(int32_t* x, int32_t* y);
// Moves the pointer to a desktop position; false when it cannot be moved.
bool PlatformGL_SetDesktopMouse(int32_t x, int32_t y);
