// sdl_window_size.h - a window's client size as the windowing system has it now, its size and place
// set on the X server directly, and its switch into and out of full screen. Platform-side header (it
// names SDL).
#pragma once

#include <SDL.h>

// The window's client size: the X server's own answer under X11, where SDL's record of the size can
// stay behind it (on a screen without a window manager it keeps the full-screen size after a
// switch back from full screen that the server never saw); SDL's record elsewhere.
void SdlWindow_ClientSize(SDL_Window* window, int* width, int* height);
// The X server's answer alone: false (nothing written) when the window is not on X11.
bool SdlWindow_X11ClientSize(SDL_Window* window, int* width, int* height);
// Moves and sizes the window on the X server itself: SDL leaves a full-screen window's geometry to
// the window manager, and without one the window would keep its windowed size and place. False
// (nothing done) when the window is not on X11.
bool SdlWindow_X11Place(SDL_Window* window, int x, int y, int width, int height);
// Switches the window into or out of the desktop-sized full screen; SDL's answer (0 on success).
// The user's pointer stays where it is: SDL puts it back at its last place inside the window, which
// the window's new size and place have moved elsewhere on the screen.
int SdlWindow_SetFullscreen(SDL_Window* window, bool on);
