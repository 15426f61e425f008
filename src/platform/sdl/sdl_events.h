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
// Forgets the fingers the bridge has seen down (their touch points are free again).
void SdlEvents_ResetTouches();
