// sdl_keyboard.cpp - the live keyboard, Num Lock, made keys and the legacy joysticks over SDL2.
// A made key goes through the same bridge as the keyboard's own events and waits in a queue that
// the event poll empties first, so it arrives whether or not a window is open. A made key press
// types its character as a real one does: the keyboard layout's translation gives it.
#include "platform/sdl/sdl_library.h"

#include <cctype>
#include <cstdio>
#include <deque>

#include "platform/platform_window.h"
#include "platform/keyboard_platform.h"
#include "platform/sdl/sdl_events.h"
#include "platform/sdl/sdl_keymap.h"
#include "platform/sdl/sdl_x11_keyboard.h"

namespace {

constexpr int32_t VK_NUMLOCK = 144;

std::deque<PlatformEvent> g_made;
uint8_t g_madeHeld[256] = {};
bool g_numLock = false;  // without a keyboard device the toggle is ours alone

bool MadeShiftHeld() { return g_madeHeld[16] || g_madeHeld[160] || g_madeHeld[161]; }

// The text the key types: the X server's translation under X11; elsewhere the layout's key from
// SDL's key map, a letter in upper case under Shift or Caps Lock (not both). Empty without a key
// map (no display), and for keys that type nothing.
void TypedText(int32_t key, int scancode, char* text, int size) {
    text[0] = '\0';
    const bool madeShift = MadeShiftHeld();
    if (SdlX11Keyboard_Text(static_cast<SDL_Window*>(PlatformWindow_Handle()), key, madeShift, text, size)) return;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    const SDL_Keycode symbol = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    if (symbol < 32 || symbol > 126) return;
    const SDL_Keymod mod = SDL_GetModState();
    const bool upper = ((mod & KMOD_SHIFT) != 0 || madeShift) != ((mod & KMOD_CAPS) != 0);
    const int c = std::isalpha(symbol) ? (upper ? std::toupper(symbol) : std::tolower(symbol)) : symbol;
    std::snprintf(text, static_cast<size_t>(size), "%c", c);
}

void QueueKey(int32_t key, bool down) {
    const int scancode = SdlKeymap_ScancodeOf(key);
    if (scancode >= 0) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.type = e.type;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
        e.key.keysym.mod = SDL_GetModState();
        PlatformEvent out[2];
        const int n = SdlEvents_Translate(e, out);
        for (int i = 0; i < n; ++i) g_made.push_back(out[i]);
        // A key that types a control character has it from the bridge already.
        if (!down || n != 1) return;
        PlatformEvent typed;
        TypedText(key, scancode, typed.text, sizeof typed.text);
        if (!typed.text[0]) return;
        typed.kind = PLATFORM_EVENT_TEXT;
        g_made.push_back(typed);
        return;
    }
    // A code no key of this keyboard has still reaches the window as that code.
    PlatformEvent ev;
    ev.kind = down ? PLATFORM_EVENT_KEY_DOWN : PLATFORM_EVENT_KEY_UP;
    ev.key = key;
    g_made.push_back(ev);
}

bool OpenJoystick(int32_t joystick, SDL_Joystick** out) {
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) {
        // Joysticks are looked for only in a run with a display; tests and headless runs have none.
        if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
    }
    SDL_JoystickUpdate();
    if (joystick >= SDL_NumJoysticks()) return false;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(joystick);
    SDL_Joystick* j = SDL_JoystickFromInstanceID(id);
    if (!j) j = SDL_JoystickOpen(joystick);
    *out = j;
    return j != nullptr;
}

bool SystemCaps(int32_t joystick, PlatformJoystickCaps* out) {
    SDL_Joystick* j;
    if (!OpenJoystick(joystick, &j)) return false;
    const char* name = SDL_JoystickName(j);
    out->name = name ? name : "";
    out->axes = SDL_JoystickNumAxes(j);
    out->buttons = SDL_JoystickNumButtons(j);
    out->hasPov = SDL_JoystickNumHats(j) > 0;
    return true;
}

uint32_t HatHundredths(uint8_t hat) {
    switch (hat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return 65535;
    }
}

bool SystemRead(int32_t joystick, PlatformJoystickReading* out) {
    SDL_Joystick* j;
    if (!OpenJoystick(joystick, &j)) return false;
    const int axes = SDL_JoystickNumAxes(j);
    for (int a = 0; a < 6 && a < axes; ++a) out->axis[a] = uint32_t(int32_t(SDL_JoystickGetAxis(j, a)) + 32768);
    const int buttons = SDL_JoystickNumButtons(j);
    out->buttons = 0;
    for (int b = 0; b < 32 && b < buttons; ++b)
        if (SDL_JoystickGetButton(j, b)) out->buttons |= 1u << b;
    out->pov = SDL_JoystickNumHats(j) > 0 ? HatHundredths(SDL_JoystickGetHat(j, 0)) : 65535;
    return true;
}

}  // namespace

bool PlatformKeyboard_KeyHeld(int32_t key) {
    if (key >= 0 && key < 256 && g_madeHeld[key]) return true;
    // The X server knows the keyboard whichever window has the focus; SDL's record of it is
    // cleared when the focus leaves the window.
    bool held = false;
    if (SdlX11Keyboard_KeyHeld(static_cast<SDL_Window*>(PlatformWindow_Handle()), key, &held)) return held;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    if (!state) return false;
    for (int sc = 0; sc < count; ++sc) {
        if (!state[sc]) continue;
        int32_t code;
        bool extended;
        if (SdlKeymap_Translate(sc, &code, &extended) && code == key) return true;
    }
    return false;
}

bool PlatformKeyboard_NumLock() { return g_numLock || (SDL_GetModState() & KMOD_NUM) != 0; }

void PlatformKeyboard_SetNumLock(bool on) {
    g_numLock = on;
    const SDL_Keymod mod = SDL_GetModState();
    SDL_SetModState(on ? SDL_Keymod(mod | KMOD_NUM) : SDL_Keymod(mod & ~KMOD_NUM));
    QueueKey(VK_NUMLOCK, true);
    QueueKey(VK_NUMLOCK, false);
}

void PlatformKeyboard_MakeKey(int32_t key, bool down) {
    key &= 0xFF;
    g_madeHeld[key] = down ? 1 : 0;
    QueueKey(key, down);
}

bool PlatformKeyboard_TakeMadeEvent(PlatformEvent* out) {
    if (g_made.empty()) return false;
    *out = g_made.front();
    g_made.pop_front();
    return true;
}

void PlatformKeyboard_Reset() {
    g_made.clear();
    for (uint8_t& h : g_madeHeld) h = 0;
    g_numLock = false;
}

PlatformJoysticks PlatformJoystick_System() {
    PlatformJoysticks j;
    j.caps = SystemCaps;
    j.read = SystemRead;
    return j;
}
