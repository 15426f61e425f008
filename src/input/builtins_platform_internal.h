// builtins_platform_internal.h - the pieces of the platform-service family's registration, in
// the family's order: its working built-ins, then the members for services this platform lacks.
#pragma once

void PlatformBuiltins_RegisterWorking();
void PlatformBuiltins_RegisterAbsent();
