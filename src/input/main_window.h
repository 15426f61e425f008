// main_window.h - the game's one window: its size fitted to the screen, its style from the
// header's option flags, the handling of its events (keys with their side codes, mouse capture,
// focus, sizing with the display-reset countdown), the error dialog and the out-of-memory handler.
#pragma once

#include <cstdint>
#include <string>

#include "datafile/game_header.h"  // the option flags the window reads
#include "runtime/support/seam_registry.h"

struct PlatformDisplay;
struct PlatformEvent;

// What the header and options chunks tell the window; the header pass fills it.
struct MainWindowSettings {
    int32_t width = 800, height = 480;
    uint32_t optionFlags = 2;
    std::string displayName = "Made with Zephrin: Kilnar";
    bool showCursorOption = true;  // the options chunk's "show the cursor"
    bool altEnterOption = true;    // Alt+Enter switches full screen
};
extern MainWindowSettings g_MainWindowSettings;

struct MainWindowState {
    bool exists = false;
    uint32_t style = 0;                 // PlatformWindowStyle bits
    int32_t width = 0, height = 0;      // the client size asked for
    int32_t headerWidth = 0, headerHeight = 0;
    int32_t fullscreenWidth = 0, fullscreenHeight = 0;
    int32_t cursor = -1;                // 0 shown, -1 hidden
    int32_t captureCount = 0;
    bool focus = true;
    bool sizing = false;
    bool ignoreNextSize = true;
    bool resizePending = false;
    int32_t newWidth = -1, newHeight = -1;  // read by the display's reset
    bool displayResizing = false;       // set by the display while it changes size itself
    int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    int32_t mouseX = 0, mouseY = 0;
};
extern MainWindowState g_MainWindow;

// The window-side input state (keys, characters, pointer) that the next step takes over. The
// input subsystem installs these; a missing hook drops what it would have recorded.
struct WindowInputHooks {
    void (*keyDown)(int32_t key, uint32_t modifiers, bool repeat) = nullptr;
    void (*keyUp)(int32_t key, uint32_t modifiers) = nullptr;
    void (*character)(const char* utf8) = nullptr;
    void (*mouseMove)(int32_t x, int32_t y) = nullptr;
    void (*mouseDown)(int32_t button, int32_t x, int32_t y) = nullptr;
    void (*mouseUp)(int32_t button, int32_t x, int32_t y) = nullptr;
    // Touch point 0..9 put down, lifted or moved.
    void (*touchDown)(int32_t touch, int32_t x, int32_t y) = nullptr;
    void (*touchUp)(int32_t touch, int32_t x, int32_t y) = nullptr;
    void (*touchMove)(int32_t touch, int32_t x, int32_t y) = nullptr;
    // Answers whether the wheel was handled (null: it was).
    bool (*wheel)(bool up, uint32_t modifiers) = nullptr;
    void (*clearKeysAndMouse)() = nullptr;
    void (*pauseEvent)() = nullptr;    // the window lost the user's attention
    void (*deviceChange)() = nullptr;  // pads re-scanned
    void (*endGame)() = nullptr;       // Alt+F4 in a game launched by another game
};
extern Seam<WindowInputHooks> g_WindowInputHooks;

// The client size a header size takes on a display, and the window style, as creation fits them.
struct MainWindowFit {
    int32_t width, height;
    uint32_t style;
};
MainWindowFit MainWindow_Fit(int32_t width, int32_t height, uint32_t optionFlags, const PlatformDisplay& display);

// Creates the window from the header's size (and g_MainWindowSettings); false when it could not
// be made (no display: there is no window, and the run goes on without one).
bool MainWindow_Create(int32_t width, int32_t height);
void MainWindow_Destroy();
// Puts the window-side state back to a new window's (tests, the end of a pass).
void MainWindow_ResetState();

// Handles one event of the window. Quit events are the pump's and are not passed here.
void MainWindow_HandleEvent(const PlatformEvent& event);
void MainWindow_KeyDown(int32_t key, bool extended, bool repeat, uint32_t modifiers);
void MainWindow_KeyUp(int32_t key, bool extended, uint32_t modifiers);
void MainWindow_MouseDown(int32_t button, int32_t x, int32_t y);
void MainWindow_MouseUp(int32_t button, int32_t x, int32_t y);
bool MainWindow_MouseWheel(int32_t delta, uint32_t modifiers);
void MainWindow_SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);
void Window_BringToFront();

// The modal message box every dialog of the runner goes through: answers the index of the button
// chosen, or -1 when the box was closed without one (or none is installed). Start-up installs the
// platform's box unless the host installed its own first.
using DialogShowFn = int (*)(const char* title, const char* text, const char* const* buttons, int count, bool warning);
void Dialog_SetShow(DialogShowFn show);
DialogShowFn Dialog_GetShow();
int Dialog_Show(const char* title, const char* text, const char* const* buttons, int count, bool warning);

// The error dialog: "Abort" (1), "Ignore" (0, only when allowed), "Copy" (the text to the
// clipboard) and "Clear" (the text dropped); the last two keep the dialog open.
int ErrorForm_Show(const char* text, bool ignoreAllowed);

// The allocation operator's handler: the console line, then a message box (unless headless), exit -1.
[[noreturn]] void OutOfMemory_Handler(size_t size);
// Installs it for the allocation operator and the memory manager.
void OutOfMemory_Install();

// Drains the window's event queue once; other threads return at once.
void Runner_ProcessMessages();
// Asks the main loop to end (the window's close, a fatal error).
void PostQuitToMainWindow();
