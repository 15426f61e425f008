// builtins_sound.cpp - the legacy sound built-ins of the resource family.
#include "app/builtins_sound.h"

void Sound_RegisterResourceBuiltins() {}
