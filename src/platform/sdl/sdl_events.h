// sdl_events.h - the event bridge: one SDL event as the shell's platform events. Platform-side
// header (it names SDL); the core uses app/platform_window.h.
#pragma once

#include <SDL.h>

#include "platform/platform_window.h"

// The events one SDL event stands for, in order (at most 2: a key that types a control
// character gives its key-down and then the character); answers how many were written.
int SdlEvents_Translate(const SDL_Event& e, PlatformEvent out[2]);
// Forgets the Shift sides the bridge has seen held.
void SdlEvents_ResetShift();
// Whether the event is the move SDL makes when the pointer leaves a window: to the window's nearest
// edge, just before the window's leave event. The pointer never was there; it is no move in the
// window. Call on an event just taken from the queue (it looks at the next one).
bool SdlEvents_IsWayOut(const SDL_Event& e);
// Forgets the fingers the bridge has seen down (their touch points are free again).
void SdlEvents_ResetTouches();
