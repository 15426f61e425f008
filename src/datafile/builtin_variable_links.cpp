// builtin_variable_links.cpp - the storage of what subsystems report to the built-in variables.
#include "datafile/builtin_variable_links.h"

BuiltInVariableLinks g_BuiltInLinks;

void BuiltInVariables_SetInputHooks(const BuiltInInputHooks& hooks) { g_BuiltInLinks.input = hooks; }
void BuiltInVariables_SetViewCurrent(int32_t view) { g_BuiltInLinks.viewCurrent = view; }
void BuiltInVariables_SetFpsReal(double fps) { g_BuiltInLinks.fpsReal = fps; }
