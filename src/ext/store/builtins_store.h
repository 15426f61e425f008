// builtins_store.h - the script-visible store-platform built-ins. Registering them first starts
// the service (when the game's header names an app id); each answers its "not initialised" value
// while the service is not up.
#pragma once

void InitSteamFunctions();
