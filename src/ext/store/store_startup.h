// store_startup.h - bringing the store service up while the built-ins register (when the game's
// header names an app id), pumping its callbacks once per step, and taking it down in the
// shutdown chain. No failure stops the game: every store built-in then answers "not initialised".
#pragma once

#include <cstdint>

// Start-up; the app id comes from the game's header (0: the service stays off).
void Steam_Init(int32_t appId);
void Steam_Update();
void Steam_Shutdown();
bool Steam_IsInitialised();
