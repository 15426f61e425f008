// builtins_script.cpp - the script built-ins of the resource family.
#include "world/builtins_script.h"

void Script_RegisterResourceBuiltins() {}
