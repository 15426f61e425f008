// io_state.h - the keyboard and mouse state that scripts and the event passes read. It is kept
// twice: the window side, written by the window's event handlers at any moment between frames,
// and the input state, which changes only when the step's input update takes the window side
// over (or replays a recorded step). The module also keeps the key map, the keyboard string and
// the pointer block of mouse and touch points.
#pragma once

#include <cstdint>

constexpr int32_t IO_KEYS = 256;
constexpr int32_t IO_DEVICES = 10;
constexpr int32_t IO_BUTTONS = 3;                    // left 1, right 2, middle 3
constexpr int32_t IO_STRING_MAX = 1024;              // characters the keyboard string holds
constexpr int32_t IO_STRING_CAPACITY = IO_STRING_MAX + 1;
constexpr int32_t IO_POINTERS = 128;
constexpr uint32_t IO_POINTER_DOWN = 0x80000000u;

// Flags are bytes holding 0 or 1. Mouse flags are indexed device x 3 + button - 1.
struct IOInputState {
    int32_t lastChar = 0;
    uint32_t keyboardString[IO_STRING_CAPACITY] = {};  // NUL-terminated character codes
    int32_t lastKey = 0;
    int32_t currentKey = 0;
    uint8_t keyDown[IO_KEYS] = {};
    uint8_t keyReleased[IO_KEYS] = {};
    uint8_t keyPressed[IO_KEYS] = {};
    int32_t mouseLastButton[IO_DEVICES] = {};
    int32_t mouseButton[IO_DEVICES] = {};
    uint8_t mouseDown[IO_DEVICES * IO_BUTTONS] = {};
    uint8_t mouseReleased[IO_DEVICES * IO_BUTTONS] = {};
    uint8_t mousePressed[IO_DEVICES * IO_BUTTONS] = {};
    uint8_t wheelUp[IO_DEVICES] = {};
    uint8_t wheelDown[IO_DEVICES] = {};
    int32_t cursorX = 0, cursorY = 0;            // the pointer on the desktop
    int32_t windowMouseX = 0, windowMouseY = 0;  // client coordinates
    // Per device, client coordinates (only device 0 is written); not part of a recording.
    int32_t mouseX[IO_DEVICES] = {};
    int32_t mouseY[IO_DEVICES] = {};
};

struct IOWindowState {
    int32_t lastChar = 0;
    int32_t lastKey = 0;
    int32_t currentKey = 0;
    int32_t previousKey = 0;  // the current key before the latest key-down
    uint8_t keyDown[IO_KEYS] = {};
    uint8_t keyPressed[IO_KEYS] = {};
    uint8_t keyReleased[IO_KEYS] = {};
    int32_t mouseButton = 0;
    int32_t mouseLastButton = 0;
    uint8_t mouseDown[IO_BUTTONS] = {};
    uint8_t mousePressed[IO_BUTTONS] = {};
    uint8_t mouseReleased[IO_BUTTONS] = {};
    uint8_t wheelUp = 0, wheelDown = 0;
    int32_t mouseX = 0, mouseY = 0;
    uint32_t keyboardString[IO_STRING_CAPACITY] = {};
    bool firstTakeOver = true;
    // Touch points 1..9 (touch 0 is the mouse): button 1 of their device, and where they are.
    uint8_t touchDown[IO_DEVICES] = {};
    uint8_t touchPressed[IO_DEVICES] = {};
    uint8_t touchReleased[IO_DEVICES] = {};
    int32_t touchX[IO_DEVICES] = {};
    int32_t touchY[IO_DEVICES] = {};
};

// A mouse or touch point: bit 31 of flags set while it is down; word4 is cleared with every write.
struct IOPointer {
    uint32_t flags = 0;
    int32_t x = 0, y = 0;
    int32_t word3 = 0, word4 = 0;
};

extern IOInputState g_IOInput;
extern IOWindowState g_IOWindow;
extern int32_t g_IOStringLength;  // one counter for both keyboard strings
// The window's pointer block (entry 0 is the mouse) and the input module's copy of it.
extern IOPointer g_IOWindowPointers[IO_POINTERS];
extern IOPointer g_IOPointers[IO_POINTERS];

// ----- window side (the window's event handlers) -----

// `repeat`: the key is held and the system repeats it.
void IO_WindowKeyDown(int32_t key, bool repeat);
void IO_WindowKeyUp(int32_t key);
void IO_WindowChar(uint32_t code);
void IO_WindowMouseDown(int32_t button, int32_t x, int32_t y);
void IO_WindowMouseUp(int32_t button, int32_t x, int32_t y);
void IO_WindowMouseMove(int32_t x, int32_t y);
// Touch point `device` (0..9) put down, lifted or moved, in client coordinates. Touch 0 is the
// mouse (its left button); the others are button 1 of mouse devices 1..9.
void IO_WindowTouchDown(int32_t device, int32_t x, int32_t y);
void IO_WindowTouchUp(int32_t device, int32_t x, int32_t y);
void IO_WindowTouchMove(int32_t device, int32_t x, int32_t y);
void IO_WindowWheelUp(bool* handled);
void IO_WindowWheelDown(bool* handled);
void IO_ClearKeyboard();
void IO_ClearMouseDevice(int32_t device);

// ----- life cycle and the step -----

// Input start-up: the pointer blocks zeroed, everything cleared, the identity key map, the
// recording or playback file opened, the virtual-button table made.
void IO_Init();
// The step's input update.
void IO_Update();
// Shutdown: the recording or playback file closed, the virtual-button table freed.
void IO_End();
// The keyboard string, all key state and mouse device 0, on both sides.
void IO_Clear();
// The window side taken over into the input state (the step, when no playback runs).
void IO_TakeWindowState();
// The window's pointer block copied into the input module's (before every frame).
void IO_CopyPointerBlock();
// The pads are polled in the update; their subsystem installs its poll here (null: none).
void IO_SetGamepadUpdate(void (*update)());
// What the take-over asks of the platform: whether a Shift side is held (false: left, true:
// right) and where the pointer is on the desktop. Null members read as up and (0, 0).
struct IOPlatformPolls {
    bool (*shiftHeld)(bool right) = nullptr;
    bool (*desktopMouse)(int32_t* x, int32_t* y) = nullptr;
};
void IO_SetPlatformPolls(const IOPlatformPolls& polls);

// ----- queries and setters (indexes out of range read 0 and change nothing) -----

bool IO_KeyDown(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
void IO_ClearKey(int32_t key);
int32_t IO_KeyMapGet(int32_t key);
void IO_KeyMapSet(int32_t key, int32_t code);
void IO_KeyMapReset();
int32_t IO_GetLastChar();
void IO_SetLastChar(int8_t code);
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t key);
int32_t IO_GetCurrentKey();
void IO_SetCurrentKey(int32_t key);
// The keyboard string as UTF-8; valid until the next call.
const char* IO_GetKeyboardString();
// Null empties it; otherwise the first 1024 characters of the UTF-8 text.
void IO_SetKeyboardString(const char* text);
int32_t IO_GetStringLength();

bool IO_MouseButtonDown(int32_t button, int32_t device);
bool IO_MouseButtonPressed(int32_t button, int32_t device);
bool IO_MouseButtonReleased(int32_t button, int32_t device);
int32_t IO_GetMouseButton(int32_t device);
void IO_SetMouseButton(int32_t device, int32_t button);
int32_t IO_GetMouseLastButton(int32_t device);
void IO_SetMouseLastButton(int32_t device, int32_t button);
void IO_ClearMouseButton(int32_t button, int32_t device);
bool IO_WheelUp(int32_t device);
bool IO_WheelDown(int32_t device);
// A device's mouse position in window client coordinates (0 outside 0..9).
int32_t IO_GetMouseWindowX(int32_t device);
int32_t IO_GetMouseWindowY(int32_t device);
