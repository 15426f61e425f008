// screen_save.h - the back buffer saved as a PNG file (action_snapshot).
#pragma once

// Reads the whole back buffer and writes it as a PNG file under `name` in the save area. An
// empty name reports "Trying to save screen to empty image file name."; false when nothing was
// written.
bool Run_ScreenSave(const char* name);
