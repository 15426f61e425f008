// input_install.cpp - connects the input state and the window layer to the shell's seams.
#include "input/input_install.h"

#include <climits>

#include "datafile/builtin_variable_links.h"
#include "datafile/command_line.h"
#include "datafile/game_header.h"
#include "datafile/game_data.h"
#include "datafile/frame_seams.h"
#include "datafile/save_stream.h"
#include "input/main_window.h"
#include "platform/platform_window.h"
#include "datafile/start_hooks.h"
#include "data/ds/builtins_ds.h"
#include "gfx/batch/vertex_buffer.h"
#include "gfx/device/device.h"
#include "input/builtins_interaction.h"
#include "input/dialog_platform.h"
#include "input/dialogs.h"
#include "platform/input_platform.h"
#include "input/io_passes.h"
#include "input/gamepad/gamepad_drivers.h"
#include "platform/keyboard_platform.h"
#include "input/touch/gesture.h"
#include "input/io_state.h"
#include "input/platform_services.h"
#include "input/utf8_codes.h"
#include "input/virtual_buttons.h"
#include "input/window_mapping.h"
#include "input/window_ops.h"
#include "platform/gl_context.h"
#include "world/joystick_pass.h"

namespace {

// The step's part: the window's pointer block handed over, then the input update.
class FrameInput : public IFrameInput {
public:
    void Update() override {
        // The three calls run in this order each step: view ports set from the current room, then
        // the pointer block copied, then IO_Update. Keep IO_Update last, since it is the one that
        // works on what the first two prepare.
        Window_SetViewPortsFromCurrentRoom();
        IO_CopyPointerBlock();
        IO_Update();
    }
    void KeyboardEvents() override { Run_KeyboardEvents(); }
    void MouseEvents() override { Run_MouseEvents(); }
    void EndOfFrame() override { IO_DrawVirtualButtons(); }
};
// Input_InstallHooks hands out this object's address, so it has to live as long as the run; it
// carries no state of its own.
FrameInput g_frameInput;

// The joystick pass reads the legacy joysticks the built-ins read.
class LegacyJoysticks : public IJoystickSource {
public:
    // Only the success of the call counts; the caps it fills are dropped. A platform table without
    // a caps entry answers false here instead of calling through null.
    bool Probe(int32_t joystick) override {
        PlatformJoystickCaps caps;
        const PlatformJoysticks js = PlatformJoystick_System();
        return js.caps && js.caps(joystick, &caps);
    }
    bool Read(int32_t joystick, JoystickReading* out) override {
        PlatformJoystickReading r;
        const PlatformJoysticks js = PlatformJoystick_System();
        // `out` is left untouched on failure, so a caller must look at the answer before using the
        // reading.
        if (!js.read || !js.read(joystick, &r)) return false;
        out->x = r.axis[0];
        out->y = r.axis[1];
        out->buttons = r.buttons;
        return true;
    }
};
LegacyJoysticks g_legacyJoysticks;

bool Version2() { return g_GameHeader.version2; }

// ----- the window's event handlers -----

void KeyDown(int32_t key, uint32_t, bool repeat) { IO_WindowKeyDown(key, repeat); }
void KeyUp(int32_t key, uint32_t) { IO_WindowKeyUp(key); }

void Characters(const char* utf8) {
    // The loop ends only because Utf8_Decode moves `utf8` on past each character; one event may
    // therefore deliver several characters, and an empty text delivers none.
    if (!utf8) return;
    while (*utf8) IO_WindowChar(Utf8_Decode(&utf8));
}

bool Wheel(bool up, uint32_t) {
    // Starts false, so the wheel counts as unhandled unless the IO call sets it.
    bool handled = false;
    if (up)
        IO_WindowWheelUp(&handled);
    else
        IO_WindowWheelDown(&handled);
    return handled;
}

void ClearKeysAndMouse() {
    IO_ClearKeyboard();
    // Device 0 alone is cleared; this call doesn't reach the other pointer devices.
    IO_ClearMouseDevice(0);
}

// ----- the keyboard and mouse variables -----

double MouseRoomX() { return IO_GetMouseRoomX(0); }
double MouseRoomY() { return IO_GetMouseRoomY(0); }

int32_t GetField(BuiltInInputField field) {
    switch (field) {
        case BUILTIN_INPUT_MOUSE_BUTTON: return IO_GetMouseButton(0);
        case BUILTIN_INPUT_MOUSE_LASTBUTTON: return IO_GetMouseLastButton(0);
        case BUILTIN_INPUT_KEYBOARD_KEY: return IO_GetCurrentKey();
        case BUILTIN_INPUT_KEYBOARD_LASTKEY: return IO_GetLastKey();
    }
    // Reached only by a value outside the four cases, which reads as 0; SetField ignores such a
    // value.
    return 0;
}

void SetField(BuiltInInputField field, int32_t value) {
    switch (field) {
        case BUILTIN_INPUT_MOUSE_BUTTON: IO_SetMouseButton(0, value); break;
        case BUILTIN_INPUT_MOUSE_LASTBUTTON: IO_SetMouseLastButton(0, value); break;
        case BUILTIN_INPUT_KEYBOARD_KEY: IO_SetCurrentKey(value); break;
        case BUILTIN_INPUT_KEYBOARD_LASTKEY: IO_SetLastKey(value); break;
    }
}

void LastChar(char text[8]) {
    const int32_t code = IO_GetLastChar();
    text[0] = 0;
    // Utf8_Encode's answer is the byte count, used as the index of the closing zero: code 65 fills
    // text[0] and ends at text[1]. Codes of 0 or less leave the text empty.
    if (code > 0) text[Utf8_Encode(static_cast<uint32_t>(code), text)] = 0;
}

// The byte is passed on as a signed value: 65 stays 65, while 200 becomes -56.
void SetLastChar(uint8_t byte) { IO_SetLastChar(static_cast<int8_t>(byte)); }

int32_t DisplayWidth() {
    int32_t w, h;
    GR_GetDisplaySize(&w, &h);
    return w;
}

int32_t DisplayHeight() {
    int32_t w, h;
    GR_GetDisplaySize(&w, &h);
    return h;
}

// ----- the platform built-ins' virtual keys and device mice -----

// A script's coordinate as a whole pixel: NaN is 0 and values past the int range stop at its ends.
int32_t PixelOf(double v) {
    // NaN is the one value that differs from itself. This test and the two range tests must stay
    // ahead of the cast, which is undefined for NaN and for values an int32_t can't hold.
    if (!(v == v)) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int32_t>(v);
}

int32_t SaturatedSum(int32_t a, int32_t b) {
    // Added in 64 bits, where two int32_t values can't overflow, then clamped: 2147483000 + 1000
    // gives INT32_MAX instead of wrapping to a negative edge.
    const int64_t sum = int64_t(a) + int64_t(b);
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int32_t(sum);
}

int32_t VirtualKeyAdd(double x, double y, double w, double h, int32_t key) {
    const int32_t slot = IO_VirtualButtonAlloc();
    VirtualButton* b = VirtualButtons_Get(slot);
    // A failed allocation shows up here as a slot with no button, and the script gets -1.
    if (!b) return -1;
    b->left = PixelOf(x);
    b->top = PixelOf(y);
    b->width = PixelOf(w);
    b->height = PixelOf(h);
    // The far edges come from the already truncated values: x 10.9 and w 20.9 give left 10, width
    // 20 and right 30, not 31.
    b->right = SaturatedSum(b->left, b->width);
    b->bottom = SaturatedSum(b->top, b->height);
    b->key = key;
    b->u = b->v = b->button = 0;
    // Assigned, not or-ed, so flags from an earlier use of the slot don't survive. The key starts
    // active but without the shown flag, which VirtualKeyShow sets.
    b->flags = VIRTUAL_BUTTON_ACTIVE;
    return slot;
}

void VirtualKeyShow(int32_t slot, bool shown) {
    VirtualButton* b = VirtualButtons_Get(slot);
    if (!b) return;
    if (shown)
        b->flags |= VIRTUAL_BUTTON_SHOWN;
    else
        b->flags &= static_cast<uint16_t>(~VIRTUAL_BUTTON_SHOWN);
}

// The device comes first here but second in the IO calls. Any kind other than 0 or 1 asks about
// release.
bool DeviceMouseCheck(int32_t device, int32_t button, int32_t kind) {
    switch (kind) {
        case 0: return IO_MouseButtonDown(button, device);
        case 1: return IO_MouseButtonPressed(button, device);
        default: return IO_MouseButtonReleased(button, device);
    }
}

double DeviceMouseRoom(int32_t device, bool y) { return y ? IO_GetMouseRoomY(device) : IO_GetMouseRoomX(device); }
double DeviceMouseWindow(int32_t device, bool y) { return y ? IO_GetMouseWindowY(device) : IO_GetMouseWindowX(device); }

double DeviceMouseGui(int32_t device, bool y) {
    float gx, gy;
    // The conversion needs both coordinates, so both are read even though one is returned.
    Window_ToGUICoords(static_cast<float>(IO_GetMouseWindowX(device)), static_cast<float>(IO_GetMouseWindowY(device)),
                       &gx, &gy);
    return y ? gy : gx;
}

void DrawRect(double out[4]) {
    int32_t l, t, r, b;
    Window_GetDrawRect(&l, &t, &r, &b);
    // Edges in the order left, top, right, bottom, not a position and a size.
    out[0] = l, out[1] = t, out[2] = r, out[3] = b;
}

bool DesktopMouse(int32_t* x, int32_t* y) { return PlatformGL_GetDesktopMouse(x, y); }

// ----- start-up and shutdown -----

void InputStart() {
    IO_ReadVirtualButtons(GameData_OptionsIni());
    IO_Init();
    PlatformKeyboard_Reset();
    InputPasses_Reset();
    Dialog_Init();
    // Without a display (or with -headless) no dialog ever waits for the player.
    if (!g_RunnerOptions.headless && PlatformVideo_IsOpen()) Dialog_SetProvider(PlatformDialogs_Provider());
    Joystick_SetSource(&g_legacyJoysticks);
    // The raw slots follow the four controller slots, so with 8 of them the pads are numbered 0 to
    // 11.
    Gamepad_Init(GAMEPAD_RAW_SLOTS);
    // The window was made (and titled with the game's name) before input starts, and the device
    // started in full screen when the game's header asked for it.
    if (PlatformWindow_Exists()) g_WindowLayer.caption = PlatformWindow_Title();
    // The requested state is asked for only when the device is ready; otherwise both flags become
    // false.
    g_WindowLayer.fullscreen = g_WindowLayer.fullscreenRequested = GR_D3D_IsReady() && GR_D3D_GetFullscreenRequested();
}

void InputEnd() {
    Gesture_Shutdown();
    // Pads close before IO_End, the reverse of InputStart, which runs IO_Init before Gamepad_Init.
    Gamepad_Shutdown();
    IO_End();
    Dialog_Shutdown();
    PlatformCursor_Release();
}

}  // namespace

void Function_SetCheckedForms(bool checked) {
    DS_SetCheckedMode(checked);
    Function_Vertex_SelectForms(checked);
}

void Input_InstallHooks() {
    // A reference to the global table, so these entries take effect as they are assigned, unlike
    // the local structs below, which count only once their setter is called.
    WindowInputHooks& w = g_WindowInputHooks;
    w.keyDown = KeyDown;
    w.keyUp = KeyUp;
    w.character = Characters;
    w.mouseMove = IO_WindowMouseMove;
    w.mouseDown = IO_WindowMouseDown;
    w.mouseUp = IO_WindowMouseUp;
    w.touchDown = IO_WindowTouchDown;
    w.touchUp = IO_WindowTouchUp;
    w.touchMove = IO_WindowTouchMove;
    w.wheel = Wheel;
    w.clearKeysAndMouse = ClearKeysAndMouse;
    w.deviceChange = Gamepad_DeviceChange;

    BuiltInInputHooks variables;
    variables.mouseX = MouseRoomX;
    variables.mouseY = MouseRoomY;
    variables.getField = GetField;
    variables.setField = SetField;
    variables.lastChar = LastChar;
    variables.setLastChar = SetLastChar;
    variables.keyboardString = IO_GetKeyboardString;
    variables.setKeyboardString = IO_SetKeyboardString;
    variables.windowWidth = DisplayWidth;
    variables.windowHeight = DisplayHeight;
    BuiltInVariables_SetInputHooks(variables);

    // Read, changed and written back, so seams installed by others are kept; the services and save
    // hooks below follow the same pattern.
    FrameSeams seams = Frame_Seams();
    seams.input = &g_frameInput;
    Frame_SetSeams(seams);

    PlatformServiceSeams services = PlatformServices_Seams();
    services.virtualKeyAdd = VirtualKeyAdd;
    services.virtualKeyCount = IO_VIRTUAL_BUTTONS;
    services.virtualKeyDelete = IO_VirtualButtonFree;
    services.virtualKeyShow = VirtualKeyShow;
    services.deviceMouseCheck = DeviceMouseCheck;
    services.deviceMouseRoom = DeviceMouseRoom;
    services.deviceMouseWindow = DeviceMouseWindow;
    services.deviceMouseGui = DeviceMouseGui;
    services.drawRect = DrawRect;
    services.setCheckedFunctions = Function_SetCheckedForms;
    PlatformServices_SetSeams(services);

    GameSaveHooks save = Game_SaveHooks();
    save.writeInput = IO_SaveVirtualButtons;
    save.readInput = IO_LoadVirtualButtons;
    Game_SetSaveHooks(save);

    IOPlatformPolls polls;
    polls.shiftHeld = PlatformInput_ShiftHeld;
    polls.desktopMouse = DesktopMouse;
    IO_SetPlatformPolls(polls);
    IO_SetGamepadUpdate(Gamepad_Update);

    InputPassHooks passes;
    passes.version2 = Version2;
    passes.gestures = Gesture_Update;
    passes.windowVisible = PlatformWindow_IsShown;
    InputPasses_SetHooks(passes);

    // Only stored here: InputStart and InputEnd run when the start-up code calls these hooks.
    g_RunnerStartHooks.inputInit = InputStart;
    g_RunnerStartHooks.inputEnd = InputEnd;
    Window_InitViewPorts();
    // The layer is reset at install time, ahead of InputStart, which fills in its caption and
    // full-screen flags. A reset after that would risk losing them.
    Window_ResetLayer();
}
