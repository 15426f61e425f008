// virtual_buttons.h - on-screen rectangles (from options.ini or made by scripts) that act as a key
// or a mouse button while a pointer touches them; their per-step update, their part of a saved
// game, and their drawing.
#pragma once

#include <cstdint>

class IniFile;
class GameSaveStream;

constexpr int32_t IO_VIRTUAL_BUTTONS = 128;
// Only this many slots can be touched: the touched set is one 32-bit word.
constexpr int32_t IO_VIRTUAL_BUTTONS_TOUCHABLE = 32;
constexpr uint16_t VIRTUAL_BUTTON_ACTIVE = 1;
constexpr uint16_t VIRTUAL_BUTTON_SHOWN = 2;

// Positions in GUI coordinates; right and bottom are left + width and top + height.
struct VirtualButton {
    uint16_t flags = 0;  // 0: free
    uint16_t slot = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t width = 0, height = 0;
    int32_t u = 0, v = 0;  // kept from options.ini, not drawn with
    int32_t key = 0;       // 1..255, or 0 to act as `button`
    int32_t button = 0;    // mouse button 1..3 of device 0
};

// The table is made once (by the first of the options read and input start-up) and kept until
// input shutdown.
void VirtualButtons_Create();
void VirtualButtons_Destroy();
// Slot `slot` of the table; null without a table or outside it.
VirtualButton* VirtualButtons_Get(int32_t slot);
// The touched bits of the previous step.
uint32_t VirtualButtons_Touched();

// The first free slot, or -1.
int32_t IO_VirtualButtonAlloc();
void IO_VirtualButtonFree(int32_t slot);
// Every button freed (the end of a game).
void IO_VirtualButtonsClear();
// Sections "IO_VIRTUAL_BUTTONS" and "IO_BUTTON_n"; a null ini makes the table only.
void IO_ReadVirtualButtons(const IniFile* ini);
// The pointers that are down, mapped into the GUI layer, press and hold the buttons under them.
void VirtualButtons_Update();
// The shown buttons drawn white over the finished frame, from GUI coordinates into the window's
// draw rectangle.
void IO_DrawVirtualButtons();
// The saved-game block; the reader answers false when the block is not one.
void IO_SaveVirtualButtons(GameSaveStream& s);
bool IO_LoadVirtualButtons(GameSaveStream& s);
