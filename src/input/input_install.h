// input_install.h - input's part in the run: the window's event handlers, the step's update, the
// keyboard and mouse variables, the device mice and virtual keys of the platform built-ins, the
// saved game's input section, and start-up and shutdown. Start-up calls it once per run.
#pragma once

void Input_InstallHooks();

// Release mode's switch: checked (true) or fast (false) argument handling for the ds grid
// accessors and the vertex writers, and the flag the grid operations read.
void Function_SetCheckedForms(bool checked);
