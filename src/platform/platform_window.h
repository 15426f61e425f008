// platform_window.h - what the application shell needs from the platform: the display, one main
// window, its events, message boxes and the clipboard. Implemented over SDL2 in src/platform/;
// nothing here names the library, so the shell never includes its headers.
#pragma once

#include <cstdint>
#include <string>

// ----- display and video -----

// Opens the video side. False when there is no display: no DISPLAY / WAYLAND_DISPLAY (and no
// video driver named in SDL_VIDEODRIVER), or the video device cannot be opened.
bool PlatformVideo_Open();
// Why the last PlatformVideo_Open failed although a display or driver was named (a display
// variable that names no running display server, say); empty when it did not fail so.
std::string PlatformVideo_OpenFailure();
// For runs that draw nothing (headless): the video side is opened by the first display query
// instead of now, since the driver and the GL library it brings in cost far more than such a
// run's whole start. False when no display or driver is named (the query then answers as
// without a display).
bool PlatformVideo_OpenOnDemand();
void PlatformVideo_Close();
// Before a PlatformVideo_Close that the next PlatformVideo_Open follows at once (a game change):
// keeps a connection to the display until that open, whether it succeeds or not. A display server
// with no other client resets when its last client leaves, and the open would meet the reset.
void PlatformVideo_KeepDisplayForReopen();
bool PlatformVideo_IsOpen();

struct PlatformDisplay {
    int32_t width = 0, height = 0;  // the screen, in pixels
    int32_t captionHeight = 0;      // the title bar a decorated window adds
    int32_t frameSize = 0;          // one sizing frame
    double dpiX = 0, dpiY = 0;      // pixels per inch, 0 when the system does not say
};
PlatformDisplay PlatformVideo_Display();

// ----- the main window -----

enum PlatformWindowStyle : uint32_t {
    PLATFORM_WINDOW_POPUP = 1u << 0,      // no caption and no frame
    PLATFORM_WINDOW_RESIZABLE = 1u << 1,  // frame the user can drag
    PLATFORM_WINDOW_FULLSCREEN = 1u << 2,
};

// Creates the window with its client area at (x, y) of size w x h; false when it cannot.
bool PlatformWindow_Create(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t style, const char* title);
void PlatformWindow_Destroy();
bool PlatformWindow_Exists();
void PlatformWindow_SetTitle(const char* title);
std::string PlatformWindow_Title();
void PlatformWindow_ClientSize(int32_t* w, int32_t* h);
void PlatformWindow_SetSizeLimits(int32_t minW, int32_t minH, int32_t maxW, int32_t maxH);
void PlatformWindow_SetFullscreen(bool on);
bool PlatformWindow_IsFullscreen();
void PlatformWindow_Minimise();
void PlatformWindow_Restore();
void PlatformWindow_Raise();
void PlatformWindow_ShowCursor(bool shown);
void PlatformWindow_CaptureMouse(bool on);
// The window as an opaque handle (null without one); whether it has the keyboard focus.
void* PlatformWindow_Handle();
bool PlatformWindow_HasFocus();
// Shows or hides the window; false only while a window exists and is hidden.
void PlatformWindow_SetShown(bool shown);
bool PlatformWindow_IsShown();

// ----- events -----

enum PlatformEventKind : uint8_t {
    PLATFORM_EVENT_QUIT,           // the process was asked to end, or a posted quit
    PLATFORM_EVENT_CLOSE,          // the window's close request
    PLATFORM_EVENT_RESIZED,        // width, height: the new client size
    PLATFORM_EVENT_FOCUS,          // flag: gained (true) or lost (false)
    PLATFORM_EVENT_KEY_DOWN,       // key, extended, flag (repeat), modifiers
    PLATFORM_EVENT_KEY_UP,         // key, extended, modifiers
    PLATFORM_EVENT_TEXT,           // text: typed characters
    PLATFORM_EVENT_MOUSE_MOVE,     // x, y
    PLATFORM_EVENT_MOUSE_DOWN,     // button (1 left, 2 right, 3 middle), x, y
    PLATFORM_EVENT_MOUSE_UP,       // button, x, y
    PLATFORM_EVENT_WHEEL,          // delta (positive: away from the user), modifiers
    PLATFORM_EVENT_DEVICE_CHANGE,  // a joystick or pad was plugged in or out
    PLATFORM_EVENT_TOUCH_DOWN,     // button: the touch point (0..9), x, y
    PLATFORM_EVENT_TOUCH_UP,       // button, x, y
    PLATFORM_EVENT_TOUCH_MOVE,     // button, x, y
};

// Modifier word of key and wheel events.
enum PlatformModifier : uint32_t { PLATFORM_MOD_SHIFT = 1, PLATFORM_MOD_ALT = 2, PLATFORM_MOD_CTRL = 4 };

struct PlatformEvent {
    PlatformEventKind kind = PLATFORM_EVENT_QUIT;
    int32_t key = 0;          // the script-visible key code (Alt 18 and Ctrl 17 for either side)
    bool extended = false;    // the right-hand Alt or Ctrl
    bool flag = false;
    uint32_t modifiers = 0;
    int32_t button = 0;
    int32_t x = 0, y = 0;
    int32_t width = 0, height = 0;
    int32_t delta = 0;
    char text[32] = {};
};

// Takes the next waiting event; false when none is left.
bool PlatformEvents_Poll(PlatformEvent* out);
// Queues a quit event for the next poll.
void PlatformEvents_PostQuit();
// Drops every waiting event (the end of a pass).
void PlatformEvents_Flush();

// ----- message boxes and the clipboard -----

// A modal message box with up to 4 buttons; answers the index of the button chosen, -1 when the
// box was closed without one, or PLATFORM_DIALOG_NOT_SHOWN when it could not be shown (no display
// to show it on). `warning` picks the warning look.
constexpr int PLATFORM_DIALOG_NOT_SHOWN = -2;
// Whether a desktop is named (DISPLAY or WAYLAND_DISPLAY) for a box or a dialog helper's window to
// open on; a run on the offscreen driver has none.
bool PlatformDialog_DesktopNamed();
int PlatformDialog_Show(const char* title, const char* text, const char* const* buttons, int count, bool warning);
// Why the last box answered PLATFORM_DIALOG_NOT_SHOWN, in the platform's words.
std::string PlatformDialog_NotShownReason();

bool PlatformClipboard_SetText(const char* text);
std::string PlatformClipboard_GetText();
