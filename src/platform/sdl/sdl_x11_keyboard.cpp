// sdl_x11_keyboard.cpp - a key code's keys on the X server's keyboard, read from its key map, and
// the text a key types there.
// Compiled on its own: the X headers' short macros (None, Status, True...) stay out of the other
// platform sources.
#include "platform/sdl/sdl_x11_keyboard.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "platform/sdl/sdl_library.h"
#include "platform/sdl/sdl_x11.h"

namespace {

struct KeySymbols {
    int32_t key;
    KeySym left, right;  // right: the other side's key of a generic code, else NoSymbol
};

// The keys the script-visible codes name that are neither letters, digits nor function keys; a
// punctuation code names the symbol a US layout's key of that code gives.
const KeySymbols kSymbols[] = {
    {8, XK_BackSpace, NoSymbol},   {9, XK_Tab, NoSymbol},          {13, XK_Return, XK_KP_Enter},
    {16, XK_Shift_L, XK_Shift_R},  {17, XK_Control_L, XK_Control_R}, {18, XK_Alt_L, XK_Alt_R},
    {19, XK_Pause, NoSymbol},      {20, XK_Caps_Lock, NoSymbol},   {27, XK_Escape, NoSymbol},
    {32, XK_space, NoSymbol},      {33, XK_Prior, NoSymbol},       {34, XK_Next, NoSymbol},
    {35, XK_End, NoSymbol},        {36, XK_Home, NoSymbol},        {37, XK_Left, NoSymbol},
    {38, XK_Up, NoSymbol},         {39, XK_Right, NoSymbol},       {40, XK_Down, NoSymbol},
    {44, XK_Print, NoSymbol},      {45, XK_Insert, NoSymbol},      {46, XK_Delete, NoSymbol},
    {91, XK_Super_L, NoSymbol},    {92, XK_Super_R, NoSymbol},     {93, XK_Menu, NoSymbol},
    {106, XK_KP_Multiply, NoSymbol}, {107, XK_KP_Add, NoSymbol},   {109, XK_KP_Subtract, NoSymbol},
    {110, XK_KP_Decimal, NoSymbol}, {111, XK_KP_Divide, NoSymbol}, {144, XK_Num_Lock, NoSymbol},
    {145, XK_Scroll_Lock, NoSymbol}, {160, XK_Shift_L, NoSymbol},  {161, XK_Shift_R, NoSymbol},
    {162, XK_Control_L, NoSymbol}, {163, XK_Control_R, NoSymbol},  {164, XK_Alt_L, NoSymbol},
    {165, XK_Alt_R, NoSymbol},     {186, XK_semicolon, NoSymbol},  {187, XK_equal, NoSymbol},
    {188, XK_comma, NoSymbol},     {189, XK_minus, NoSymbol},      {190, XK_period, NoSymbol},
    {191, XK_slash, NoSymbol},     {192, XK_grave, NoSymbol},      {219, XK_bracketleft, NoSymbol},
    {220, XK_backslash, NoSymbol}, {221, XK_bracketright, NoSymbol}, {222, XK_apostrophe, NoSymbol},
    {226, XK_less, NoSymbol},
};

// The key symbols of a code; false for a code no key has.
bool SymbolsOf(int32_t key, KeySym* left, KeySym* right) {
    *right = NoSymbol;
    // Letters, digits, the keypad's digits and the function keys run in order in both numberings.
    if (key >= 'A' && key <= 'Z') *left = XK_a + (key - 'A');
    else if (key >= '0' && key <= '9') *left = XK_0 + (key - '0');
    else if (key >= 96 && key <= 105) *left = XK_KP_0 + (key - 96);
    else if (key >= 112 && key <= 135) *left = XK_F1 + (key - 112);
    else {
        for (const KeySymbols& s : kSymbols)
            if (s.key == key) {
                *left = s.left;
                *right = s.right;
                return true;
            }
        return false;
    }
    return true;
}

bool Down(const char map[32], KeyCode code) { return code != 0 && (map[code / 8] & (1 << (code % 8))) != 0; }

}  // namespace

bool SdlX11Keyboard_KeyHeld(SDL_Window* window, int32_t key, bool* held) {
    KeySym left = NoSymbol, right = NoSymbol;
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!SymbolsOf(key, &left, &right) || !SdlX11_WindowOf(window, &display, &xwindow)) return false;
    static const auto queryKeymap = SdlX11_Loaded<decltype(&XQueryKeymap)>("XQueryKeymap");
    static const auto keycodeOf = SdlX11_Loaded<decltype(&XKeysymToKeycode)>("XKeysymToKeycode");
    if (!queryKeymap || !keycodeOf) return false;
    char map[32] = {};
    queryKeymap(display, map);
    *held = Down(map, keycodeOf(display, left)) || (right != NoSymbol && Down(map, keycodeOf(display, right)));
    return true;
}

namespace {

// The Latin-1 text the X library answers, as UTF-8; false when it does not fit.
bool Latin1ToUtf8(const char* latin1, int length, char* text, int size) {
    int at = 0;
    for (int i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(latin1[i]);
        const int bytes = c < 0x80 ? 1 : 2;
        if (at + bytes >= size) return false;
        if (bytes == 1) {
            text[at++] = static_cast<char>(c);
        } else {
            text[at++] = static_cast<char>(0xC0 | (c >> 6));
            text[at++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    text[at] = '\0';
    return true;
}

}  // namespace

bool SdlX11Keyboard_Text(SDL_Window* window, int32_t key, bool shift, char* text, int size) {
    KeySym left = NoSymbol, right = NoSymbol;
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (size < 1 || !SymbolsOf(key, &left, &right) || !SdlX11_WindowOf(window, &display, &xwindow)) return false;
    static const auto keycodeOf = SdlX11_Loaded<decltype(&XKeysymToKeycode)>("XKeysymToKeycode");
    static const auto queryPointer = SdlX11_Loaded<decltype(&XQueryPointer)>("XQueryPointer");
    static const auto lookupString = SdlX11_Loaded<decltype(&XLookupString)>("XLookupString");
    if (!keycodeOf || !queryPointer || !lookupString) return false;
    // The modifier state a key event made now would carry: the server's, with a made Shift added.
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int state = 0;
    queryPointer(display, xwindow, &root, &child, &rootX, &rootY, &x, &y, &state);
    XKeyEvent press{};
    press.type = KeyPress;
    press.display = display;
    press.window = xwindow;
    press.root = root;
    press.same_screen = True;
    press.keycode = keycodeOf(display, left);
    press.state = (state & (ShiftMask | LockMask | Mod2Mask)) | (shift ? ShiftMask : 0);
    text[0] = '\0';
    if (press.keycode == 0) return true;
    char latin1[16];
    KeySym symbol = NoSymbol;
    const int length = lookupString(&press, latin1, sizeof latin1, &symbol, nullptr);
    if (length > 0 && !Latin1ToUtf8(latin1, length, text, size)) text[0] = '\0';
    return true;
}
