// sdl_display_hold.h - a connection of the runner's own to the X server, held across a close of the
// video side that is followed by an open at once. Platform-side header.
#pragma once

// While SDL's X11 side is open: opens a connection of its own to the same display, kept until
// SdlDisplay_Release (nothing on another driver, or when one is held already).
void SdlDisplay_Hold();
// Closes the held connection, if any.
void SdlDisplay_Release();
