// input_platform.h - what input and the window layer ask of the platform beyond the shell's
// window interface: the Shift sides, the window's place on the desktop, moving the pointer, the
// system cursors and the desktop's displays. Implemented over SDL2 in src/platform/sdl/.
#pragma once

#include <cstdint>

// Whether the left (false) or right (true) Shift key is held, as the window's key events left it.
bool PlatformInput_ShiftHeld(bool right);

// The client area's top-left corner on the desktop; false without a window.
bool PlatformWindowOps_GetPosition(int32_t* x, int32_t* y);
// Moves the window so that its client area's top-left corner lands on (x, y).
void PlatformWindowOps_SetPosition(int32_t x, int32_t y);
// The frame the window manager adds around the client area (0 where it is not known).
void PlatformWindowOps_GetBorders(int32_t* top, int32_t* left, int32_t* bottom, int32_t* right);
// Resizes the client area at once.
void PlatformWindowOps_SetClientSize(int32_t width, int32_t height);
// Moves the pointer to a client-area point of the window.
void PlatformWindowOps_WarpMouse(int32_t x, int32_t y);

// The system cursors in their slot order: 0 arrow, 1 none, 2 cross, 3 I-beam, 4 NE-SW sizing,
// 5 N-S sizing, 6 NW-SE sizing, 7 W-E sizing, 8 up arrow, 9 wait, 10 hand, 11 "no", 12 application
// starting, 13 help, 14 four-way sizing. Made when first needed, freed by the release.
constexpr int32_t PLATFORM_CURSOR_SLOTS = 15;
void PlatformCursor_Select(int32_t slot);
int32_t PlatformCursor_Selected();  // -1 before any
void PlatformCursor_Release();

// The desktop's displays and their rectangles.
int32_t PlatformDisplays_Count();
bool PlatformDisplays_Bounds(int32_t index, int32_t* x, int32_t* y, int32_t* width, int32_t* height);
