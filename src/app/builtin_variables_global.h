// builtin_variables_global.h - the global and platform built-in variables, the registration of
// the whole built-in variable table, and the seams through which subsystems not part of the
// shell (input, the room render, the debug overlay, the legacy actions) report their state.
#pragma once

#include <cstdint>

#include "datafile/builtin_variable_links.h"

// Registers every built-in variable in its order: instance, global, platform (early start-up,
// right after the empty table is made).
void BuiltInVariables_RegisterAll();

// Works out the working directory once from the game file's path (its folder with the last
// separator, empty without one) and notes it on the start-up log; a new run forgets it.
void Variable_BuiltIn_SetWorkingDirectory();
void BuiltInVariables_ForgetWorkingDirectory();

