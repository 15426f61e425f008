// io_state.cpp - the two copies of the keyboard and mouse state, the window-side handlers that
// write one, the take-over into the other, the step's input update, and the queries and setters
// the built-ins use.
#include "input/io_state.h"

#include <array>
#include <cstring>

#include "input/io_record.h"
#include "input/utf8_codes.h"
#include "input/virtual_buttons.h"
#include "runtime/support/seam_registry.h"

// Window handlers write g_IOWindow, queries read g_IOInput, and IO_TakeWindowState carries one to
// the other. A setter that writes just g_IOInput is therefore overruled at the next take-over.
// g_IOStringLength counts codes, not bytes, and serves both strings.
IOInputState g_IOInput;
IOWindowState g_IOWindow;
int32_t g_IOStringLength = 0;
IOPointer g_IOWindowPointers[IO_POINTERS];
IOPointer g_IOPointers[IO_POINTERS];

namespace {

constexpr int32_t kKeyLeftShift = 160, kKeyRightShift = 161;
constexpr uint32_t kCodeBackspace = 8;
constexpr uint32_t kPointerMouseFlags = IO_POINTER_DOWN | 3u;

// Filled at compile time, so the map is ready before any start-up code of other files runs.
constexpr std::array<int32_t, IO_KEYS> IdentityMap() {
    std::array<int32_t, IO_KEYS> map{};
    for (int32_t k = 0; k < IO_KEYS; ++k) map[static_cast<size_t>(k)] = k;
    return map;
}
// Identity from the start, so that keys work before input start-up has run.
std::array<int32_t, IO_KEYS> g_keyMap = IdentityMap();
Seam<void (*)()> g_gamepadUpdate{"IO_SetGamepadUpdate"};
Seam<IOPlatformPolls> g_polls{"IO_SetPlatformPolls"};
// Room for four UTF-8 bytes per code and the closing zero, which lets IO_GetKeyboardString write
// without checking the space left.
char g_stringText[IO_STRING_MAX * 4 + 1];

bool KeyInRange(int32_t key) { return key >= 0 && key < IO_KEYS; }
bool DeviceInRange(int32_t device) { return device >= 0 && device < IO_DEVICES; }
bool ButtonInRange(int32_t button) { return button >= 1 && button <= IO_BUTTONS; }
// Buttons count from 1 and devices from 0, with three buttons to a device: device 2, button 1 is
// slot 2 * 3 + 0 = 6. Callers check both ranges first.
int32_t MouseIndex(int32_t device, int32_t button) { return device * IO_BUTTONS + button - 1; }

// A code mapped through the key map; -1 when it leaves the key range (the key is dead).
int32_t MapKey(int32_t code) {
    // IO_KeyMapGet hands back a code outside the range unchanged, so this one test catches both
    // such codes and keys mapped to a value outside it, for example 65 mapped to -1.
    const int32_t key = IO_KeyMapGet(code);
    return KeyInRange(key) ? key : -1;
}

// With setFlags false the pointer moves but keeps its flags, so a drag does not lose its held
// state.
void WritePointerZero(int32_t x, int32_t y, uint32_t flags, bool setFlags) {
    IOPointer& p = g_IOWindowPointers[0];
    p.x = x;
    p.y = y;
    p.word4 = 0;
    if (setFlags) p.flags = flags;
}

// Touch points 1..9 into button 1 of their mouse devices.
void TakeTouches() {
    IOWindowState& w = g_IOWindow;
    IOInputState& in = g_IOInput;
    // Device 0 is the mouse itself and is taken over separately. Held state is copied, while
    // pressed and released are only ever set here; IO_Update clears them on the input side, and
    // the last line clears them on the window side so that each shows in one step.
    for (int32_t d = 1; d < IO_DEVICES; ++d) {
        const int32_t i = MouseIndex(d, 1);
        in.mouseDown[i] = w.touchDown[d];
        if (w.touchPressed[d]) in.mousePressed[i] = 1;
        if (w.touchReleased[d]) in.mouseReleased[i] = 1;
        in.mouseX[d] = w.touchX[d];
        in.mouseY[d] = w.touchY[d];
        w.touchPressed[d] = w.touchReleased[d] = 0;
    }
}

// The first take-over of the process hands the input state (as start-up and any setter left it)
// to the window side, so that the two start equal.
void SeedWindowSide() {
    // Without this, the first take-over would write the window side's empty values over whatever
    // the setters had put into the input state.
    IOWindowState& w = g_IOWindow;
    const IOInputState& in = g_IOInput;
    w.firstTakeOver = false;
    w.lastChar = in.lastChar;
    std::memcpy(w.keyboardString, in.keyboardString, sizeof w.keyboardString);
    w.lastKey = in.lastKey;
    w.currentKey = in.currentKey;
    w.mouseLastButton = in.mouseLastButton[0];
    w.mouseButton = in.mouseButton[0];
    // Device 0 fills the first slots of the input arrays, so b serves as the index on both sides.
    for (int32_t b = 0; b < IO_BUTTONS; ++b) {
        w.mouseDown[b] = in.mouseDown[b];
        w.mouseReleased[b] = in.mouseReleased[b];
        w.mousePressed[b] = in.mousePressed[b];
    }
    std::memcpy(w.keyDown, in.keyDown, sizeof w.keyDown);
    std::memcpy(w.keyReleased, in.keyReleased, sizeof w.keyReleased);
    std::memcpy(w.keyPressed, in.keyPressed, sizeof w.keyPressed);
    w.wheelUp = in.wheelUp[0];
    w.wheelDown = in.wheelDown[0];
}

// Shift sides are polled, not taken from events: pressed and released follow from what the
// input state showed held in the previous step.
void PollShift(int32_t key, bool right) {
    // With no poll installed the key counts as not held.
    const bool held = g_polls.shiftHeld && g_polls.shiftHeld(right);
    IOWindowState& w = g_IOWindow;
    // This must read g_IOInput before the take-over copies keyDown into it, or the previous step's
    // state is gone. Held for two steps and then let go, the key shows pressed, then just down,
    // then released.
    const bool wasDown = g_IOInput.keyDown[key] != 0;
    if (held) {
        w.keyDown[key] = 1;
        w.keyReleased[key] = 0;
        w.keyPressed[key] = wasDown ? 0 : 1;
    } else {
        w.keyDown[key] = 0;
        w.keyPressed[key] = 0;
        w.keyReleased[key] = wasDown ? 1 : 0;
    }
}

// Both copies and the length go together; a length left behind would make the next typed character
// land past an empty start.
void ClearStrings() {
    std::memset(g_IOInput.keyboardString, 0, sizeof g_IOInput.keyboardString);
    std::memset(g_IOWindow.keyboardString, 0, sizeof g_IOWindow.keyboardString);
    g_IOStringLength = 0;
}

}  // namespace

// ----- window side -----

void IO_WindowKeyDown(int32_t code, bool repeat) {
    const int32_t key = MapKey(code);
    if (key < 0) return;
    IOWindowState& w = g_IOWindow;
    w.lastKey = key;
    // One earlier key is remembered, for IO_WindowKeyUp to fall back on.
    w.previousKey = w.currentKey;
    w.currentKey = key;
    // The old down state must be tested before the next line sets it. Auto-repeat, or a second
    // down without an up, makes no new press.
    if (!w.keyDown[key] && !repeat) w.keyPressed[key] = 1;
    w.keyDown[key] = 1;
}

void IO_WindowKeyUp(int32_t code) {
    const int32_t key = MapKey(code);
    if (key < 0) return;
    IOWindowState& w = g_IOWindow;
    if (w.currentKey == key) {
        const int32_t prev = w.previousKey;
        // Hold 65, press 66, release 66: the current key goes back to 65 if it is still down, else
        // to 0. The test against key itself is needed because its down flag is cleared only
        // afterwards, and a repeat leaves previous and current the same.
        w.currentKey = (KeyInRange(prev) && prev != key && w.keyDown[prev]) ? prev : 0;
    }
    w.keyDown[key] = 0;
    // Pressed stays: a key that went down and up between two steps shows both.
    w.keyReleased[key] = 1;
}

void IO_WindowChar(uint32_t code) {
    IOWindowState& w = g_IOWindow;
    w.lastChar = static_cast<int32_t>(code);
    int32_t& length = g_IOStringLength;
    // The length is used as an index below, so a value out of range starts the string afresh.
    if (length < 0 || length > IO_STRING_MAX) length = 0;
    // A full string starts again from its last character.
    if (length >= IO_STRING_MAX - 1) {
        // The last character is saved to the front before the rest is wiped. A printable character
        // typed now makes the length 2.
        w.keyboardString[0] = w.keyboardString[length - 1];
        std::memset(w.keyboardString + 1, 0, sizeof(uint32_t) * (IO_STRING_CAPACITY - 1));
        length = 1;
    }
    // Backspace is already noted as the last character by this point, even when the string is
    // empty and nothing can be removed.
    if (code == kCodeBackspace) {
        if (length > 0) w.keyboardString[--length] = 0;
        return;
    }
    // Control codes below 32 change the last character but never enter the string.
    if (code >= 32) w.keyboardString[length++] = code;
    w.keyboardString[length] = 0;
}

void IO_WindowMouseDown(int32_t button, int32_t x, int32_t y) {
    if (!ButtonInRange(button)) return;
    IOWindowState& w = g_IOWindow;
    w.mouseButton = button;
    w.mouseLastButton = button;
    // As with keys, the press is judged by the old down state, so it comes before the line that
    // sets it.
    if (!w.mouseDown[button - 1]) w.mousePressed[button - 1] = 1;
    w.mouseDown[button - 1] = 1;
    if (button == 1) WritePointerZero(x, y, kPointerMouseFlags, true);
}

void IO_WindowMouseUp(int32_t button, int32_t x, int32_t y) {
    if (!ButtonInRange(button)) return;
    IOWindowState& w = g_IOWindow;
    // The current button drops to 0, while mouseLastButton keeps the button for later queries.
    w.mouseButton = 0;
    // A click that starts and ends between two steps shows only its release.
    w.mouseDown[button - 1] = 0;
    w.mousePressed[button - 1] = 0;
    w.mouseReleased[button - 1] = 1;
    if (button == 1) WritePointerZero(x, y, 0, true);
}

// The position just waits here; the take-over copies it to device 0 and to pointer zero, so
// several moves within a step show as the last one.
void IO_WindowMouseMove(int32_t x, int32_t y) {
    g_IOWindow.mouseX = x;
    g_IOWindow.mouseY = y;
}

void IO_WindowTouchDown(int32_t device, int32_t x, int32_t y) {
    if (!DeviceInRange(device)) return;
    // The move comes first because IO_WindowMouseDown stores no mouse position, only that of
    // pointer zero. Device 0 then goes on as mouse button 1.
    IO_WindowTouchMove(device, x, y);
    if (device == 0) {
        IO_WindowMouseDown(1, x, y);
        return;
    }
    IOWindowState& w = g_IOWindow;
    if (!w.touchDown[device]) w.touchPressed[device] = 1;
    w.touchDown[device] = 1;
}

void IO_WindowTouchUp(int32_t device, int32_t x, int32_t y) {
    if (!DeviceInRange(device)) return;
    IO_WindowTouchMove(device, x, y);
    if (device == 0) {
        IO_WindowMouseUp(1, x, y);
        return;
    }
    IOWindowState& w = g_IOWindow;
    w.touchDown[device] = 0;
    // As with the mouse, a tap that starts and ends between two steps shows only its release.
    w.touchPressed[device] = 0;
    w.touchReleased[device] = 1;
}

void IO_WindowTouchMove(int32_t device, int32_t x, int32_t y) {
    if (!DeviceInRange(device)) return;
    if (device == 0) {
        IO_WindowMouseMove(x, y);
        return;
    }
    g_IOWindow.touchX[device] = x;
    g_IOWindow.touchY[device] = y;
}

void IO_WindowWheelUp(bool* handled) {
    // A flag, not a count: several notches within one step show as one.
    g_IOWindow.wheelUp = 1;
    if (handled) *handled = true;
}

void IO_WindowWheelDown(bool* handled) {
    g_IOWindow.wheelDown = 1;
    if (handled) *handled = true;
}

// Both copies are cleared, or the next take-over would bring the old keys back. The keyboard
// string is untouched. previousKey may stay, since IO_WindowKeyUp uses it only while that key is
// marked down.
void IO_ClearKeyboard() {
    IOWindowState& w = g_IOWindow;
    IOInputState& in = g_IOInput;
    in.lastChar = in.lastKey = in.currentKey = 0;
    w.lastChar = w.lastKey = w.currentKey = 0;
    std::memset(in.keyDown, 0, sizeof in.keyDown);
    std::memset(in.keyPressed, 0, sizeof in.keyPressed);
    std::memset(in.keyReleased, 0, sizeof in.keyReleased);
    std::memset(w.keyDown, 0, sizeof w.keyDown);
    std::memset(w.keyPressed, 0, sizeof w.keyPressed);
    std::memset(w.keyReleased, 0, sizeof w.keyReleased);
}

void IO_ClearMouseDevice(int32_t device) {
    if (!DeviceInRange(device)) return;
    IOInputState& in = g_IOInput;
    in.mouseLastButton[device] = in.mouseButton[device] = 0;
    for (int32_t b = 1; b <= IO_BUTTONS; ++b) {
        const int32_t i = MouseIndex(device, b);
        in.mouseDown[i] = in.mousePressed[i] = in.mouseReleased[i] = 0;
    }
    in.wheelUp[device] = in.wheelDown[device] = 0;
    IOWindowState& w = g_IOWindow;
    // Touch devices keep their window side in the touch arrays; the button and wheel fields below
    // belong to device 0 alone.
    if (device != 0) {
        w.touchDown[device] = w.touchPressed[device] = w.touchReleased[device] = 0;
        return;
    }
    w.mouseLastButton = w.mouseButton = 0;
    std::memset(w.mouseDown, 0, sizeof w.mouseDown);
    std::memset(w.mousePressed, 0, sizeof w.mousePressed);
    std::memset(w.mouseReleased, 0, sizeof w.mouseReleased);
    w.wheelUp = w.wheelDown = 0;
}

// ----- life cycle and the step -----

void IO_Init() {
    // Pointers are reset here because IO_Clear does not touch them.
    for (IOPointer& p : g_IOPointers) p = IOPointer{};
    for (IOPointer& p : g_IOWindowPointers) p = IOPointer{};
    IO_Clear();
    IO_KeyMapReset();
    IO_OpenRecordingFile();
    VirtualButtons_Create();
}

void IO_End() {
    IO_CloseRecordingFile();
    VirtualButtons_Destroy();
}

// Covers the strings, the keyboard and device 0; the other devices have to be cleared one by one
// with IO_ClearMouseDevice.
void IO_Clear() {
    ClearStrings();
    IO_ClearKeyboard();
    IO_ClearMouseDevice(0);
}

void IO_CopyPointerBlock() { std::memcpy(g_IOPointers, g_IOWindowPointers, sizeof g_IOPointers); }

void IO_TakeWindowState() {
    IOWindowState& w = g_IOWindow;
    IOInputState& in = g_IOInput;
    if (w.firstTakeOver) SeedWindowSide();
    int32_t cx = 0, cy = 0;
    // If there is no poll, or it reports failure, the cursor keeps its last known position.
    if (g_polls.desktopMouse && g_polls.desktopMouse(&cx, &cy)) {
        in.cursorX = cx;
        in.cursorY = cy;
    }
    in.windowMouseX = in.mouseX[0] = w.mouseX;
    in.windowMouseY = in.mouseY[0] = w.mouseY;
    // Moves pointer zero to the mouse and leaves its flags as the button handlers set them.
    WritePointerZero(w.mouseX, w.mouseY, 0, false);
    // Shift must be polled before keyDown is copied below: the poll compares with the old input
    // state, and its results travel with that copy.
    PollShift(kKeyLeftShift, false);
    PollShift(kKeyRightShift, true);

    in.lastChar = w.lastChar;
    std::memcpy(in.keyboardString, w.keyboardString, sizeof in.keyboardString);
    in.lastKey = w.lastKey;
    in.currentKey = w.currentKey;
    std::memcpy(in.keyDown, w.keyDown, sizeof in.keyDown);
    // Presses and releases are added to what is there, not copied over it, so a second take-over
    // before the next IO_Update loses none. The wheel flags further down are plain copies.
    for (int32_t k = 0; k < IO_KEYS; ++k) {
        if (w.keyPressed[k]) in.keyPressed[k] = 1;
        if (w.keyReleased[k]) in.keyReleased[k] = 1;
    }
    in.mouseLastButton[0] = w.mouseLastButton;
    in.mouseButton[0] = w.mouseButton;
    for (int32_t b = 0; b < IO_BUTTONS; ++b) {
        in.mouseDown[b] = w.mouseDown[b];
        if (w.mousePressed[b]) in.mousePressed[b] = 1;
        if (w.mouseReleased[b]) in.mouseReleased[b] = 1;
    }
    in.wheelUp[0] = w.wheelUp;
    in.wheelDown[0] = w.wheelDown;
    TakeTouches();

    // Once handed over, these are cleared so that the next step does not report them again. The
    // down flags stay until an up event arrives.
    std::memset(w.keyPressed, 0, sizeof w.keyPressed);
    std::memset(w.keyReleased, 0, sizeof w.keyReleased);
    std::memset(w.mousePressed, 0, sizeof w.mousePressed);
    std::memset(w.mouseReleased, 0, sizeof w.mouseReleased);
    w.wheelUp = w.wheelDown = 0;
}

void IO_Update() {
    IOInputState& in = g_IOInput;
    // Down flags are kept; only what belongs to a single step is wiped. This comes before playback
    // too, because a short or missing record leaves fields as they are and would otherwise repeat
    // old presses.
    std::memset(in.keyPressed, 0, sizeof in.keyPressed);
    std::memset(in.keyReleased, 0, sizeof in.keyReleased);
    std::memset(in.mousePressed, 0, sizeof in.mousePressed);
    std::memset(in.mouseReleased, 0, sizeof in.mouseReleased);
    std::memset(in.wheelUp, 0, sizeof in.wheelUp);
    std::memset(in.wheelDown, 0, sizeof in.wheelDown);
    if (IO_PlaybackOn()) {
        IO_PlaybackFrame();
    } else {
        // The take-over runs first because it overwrites the held keys and buttons; anything the
        // two later updates put into g_IOInput before it could be lost.
        IO_TakeWindowState();
        if (g_gamepadUpdate) g_gamepadUpdate();
        VirtualButtons_Update();
    }
    // Last, so that the record includes everything the step gathered. It never runs in a playback,
    // as IO_OpenRecording turns recording off then.
    if (IO_RecordingOn()) IO_RecordFrame();
}

void IO_SetGamepadUpdate(void (*update)()) { g_gamepadUpdate = update; }
void IO_SetPlatformPolls(const IOPlatformPolls& polls) { g_polls = polls; }

// ----- queries and setters -----

bool IO_KeyDown(int32_t key) { return KeyInRange(key) && g_IOInput.keyDown[key]; }
bool IO_KeyPressed(int32_t key) { return KeyInRange(key) && g_IOInput.keyPressed[key]; }
bool IO_KeyReleased(int32_t key) { return KeyInRange(key) && g_IOInput.keyReleased[key]; }

// Clearing the window copy as well keeps a key that is still held from coming back until a new
// down event. The last and current key are left as they were.
void IO_ClearKey(int32_t key) {
    if (!KeyInRange(key)) return;
    g_IOInput.keyDown[key] = g_IOInput.keyPressed[key] = g_IOInput.keyReleased[key] = 0;
    g_IOWindow.keyDown[key] = g_IOWindow.keyPressed[key] = g_IOWindow.keyReleased[key] = 0;
}

int32_t IO_KeyMapGet(int32_t key) { return KeyInRange(key) ? g_keyMap[static_cast<size_t>(key)] : key; }

// The code is stored unchecked; MapKey drops it at use if it is outside the key range, which makes
// the key dead.
void IO_KeyMapSet(int32_t key, int32_t code) {
    if (KeyInRange(key)) g_keyMap[static_cast<size_t>(key)] = code;
}

void IO_KeyMapReset() { g_keyMap = IdentityMap(); }

int32_t IO_GetLastChar() { return g_IOInput.lastChar; }

// Written to both sides, so the value survives the next take-over.
void IO_SetLastChar(int8_t code) { g_IOInput.lastChar = g_IOWindow.lastChar = code; }

int32_t IO_GetLastKey() { return g_IOInput.lastKey; }

void IO_SetLastKey(int32_t key) {
    g_IOInput.lastKey = g_IOWindow.lastKey = key;
    // The current key is cleared on the window side alone, so IO_GetCurrentKey still gives the old
    // key until the next take-over.
    g_IOWindow.currentKey = 0;
}

int32_t IO_GetCurrentKey() { return g_IOInput.currentKey; }

// Changes the input side alone, so the value holds until a take-over brings the window's own
// current key.
void IO_SetCurrentKey(int32_t key) {
    if (KeyInRange(key)) g_IOInput.currentKey = key;
}

// The text lives in one shared buffer that the next call overwrites, so a caller who needs it
// longer must copy it.
const char* IO_GetKeyboardString() {
    size_t out = 0;
    for (int32_t i = 0; i < IO_STRING_MAX && g_IOInput.keyboardString[i]; ++i)
        out += Utf8_Encode(g_IOInput.keyboardString[i], g_stringText + out);
    g_stringText[out] = 0;
    return g_stringText;
}

void IO_SetKeyboardString(const char* text) {
    uint32_t* s = g_IOInput.keyboardString;
    int32_t length = 0;
    if (text) {
        const char* p = text;
        while (*p && length < IO_STRING_MAX) {
            const uint32_t code = Utf8_Decode(&p);
            // A zero code is skipped, as it would end the string early. Null or empty text gives
            // an empty string.
            if (code) s[length++] = code;
        }
    }
    // The tail is wiped so that no codes of a longer earlier string remain behind the new end.
    std::memset(s + length, 0, sizeof(uint32_t) * size_t(IO_STRING_CAPACITY - length));
    g_IOStringLength = length;
    // The window side gets the same string and shares the length, so typing goes on from the text
    // set here.
    std::memcpy(g_IOWindow.keyboardString, s, sizeof g_IOWindow.keyboardString);
}

int32_t IO_GetStringLength() { return g_IOStringLength; }

// Both ranges are tested before the index is worked out, so a bad button or device reads as not
// down.
bool IO_MouseButtonDown(int32_t button, int32_t device) {
    return ButtonInRange(button) && DeviceInRange(device) && g_IOInput.mouseDown[MouseIndex(device, button)];
}

bool IO_MouseButtonPressed(int32_t button, int32_t device) {
    return ButtonInRange(button) && DeviceInRange(device) && g_IOInput.mousePressed[MouseIndex(device, button)];
}

bool IO_MouseButtonReleased(int32_t button, int32_t device) {
    return ButtonInRange(button) && DeviceInRange(device) && g_IOInput.mouseReleased[MouseIndex(device, button)];
}

int32_t IO_GetMouseButton(int32_t device) { return DeviceInRange(device) ? g_IOInput.mouseButton[device] : 0; }

// Button 0 is refused by the range check, so this cannot reset the value; IO_ClearMouseDevice does
// that.
void IO_SetMouseButton(int32_t device, int32_t button) {
    if (DeviceInRange(device) && ButtonInRange(button)) g_IOInput.mouseButton[device] = button;
}

int32_t IO_GetMouseLastButton(int32_t device) { return DeviceInRange(device) ? g_IOInput.mouseLastButton[device] : 0; }

void IO_SetMouseLastButton(int32_t device, int32_t button) {
    if (DeviceInRange(device) && ButtonInRange(button)) g_IOInput.mouseLastButton[device] = button;
}

void IO_ClearMouseButton(int32_t button, int32_t device) {
    if (!ButtonInRange(button) || !DeviceInRange(device)) return;
    const int32_t i = MouseIndex(device, button);
    g_IOInput.mouseDown[i] = g_IOInput.mousePressed[i] = g_IOInput.mouseReleased[i] = 0;
    // Window-side button flags exist for device 0 only, so other devices stop here.
    if (device != 0) return;
    g_IOWindow.mouseDown[button - 1] = g_IOWindow.mousePressed[button - 1] = g_IOWindow.mouseReleased[button - 1] = 0;
}

bool IO_WheelUp(int32_t device) { return DeviceInRange(device) && g_IOInput.wheelUp[device]; }
bool IO_WheelDown(int32_t device) { return DeviceInRange(device) && g_IOInput.wheelDown[device]; }

// Device 0 gives the mouse and the others their touch point, each as of the last take-over; a bad
// device gives 0.
int32_t IO_GetMouseWindowX(int32_t device) { return DeviceInRange(device) ? g_IOInput.mouseX[device] : 0; }
int32_t IO_GetMouseWindowY(int32_t device) { return DeviceInRange(device) ? g_IOInput.mouseY[device] : 0; }
