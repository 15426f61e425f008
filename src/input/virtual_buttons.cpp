// virtual_buttons.cpp - the virtual-button table, its per-step update from the pointer block, the
// options.ini reader and the saved-game block.
#include "input/virtual_buttons.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "datafile/save_stream.h"
#include "draw/debug_overlay.h"
#include "gfx/device/device.h"
#include "input/platform_services.h"
#include "data/file/ini_file.h"
#include "input/io_state.h"
#include "input/window_mapping.h"
#include "runtime/code/constants.h"
#include "runtime/value/value.h"
#include "runtime/value/value_convert.h"

namespace {

std::unique_ptr<VirtualButton[]> g_table;
// Bit i stands for slot i. The update compares this set with the new one to tell a fresh touch
// from a held one.
uint32_t g_touched = 0;
std::string g_texture;

bool Used(const VirtualButton& b) { return (b.flags & VIRTUAL_BUTTON_ACTIVE) != 0; }

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The low 8 bits of a built-in constant named like `text` (any case); 0 when unknown.
int32_t ConstantLowByte(const char* text) {
    const RValue* v = Code_Constant_Find(text);
    return v ? (Value_ToInt32(v) & 0xFF) : 0;
}

// The prefix decides which field drives the button. A "VK_" name is looked up among the constants,
// an "MB_" name gives 0 so that `button` takes effect, and other text gives its first character's
// code, so "A" becomes 65.
int32_t KeyOf(const char* text) {
    if (!text || !*text) return 0;
    if (StartsWith(text, "VK_")) return ConstantLowByte(text);
    if (StartsWith(text, "MB_")) return 0;
    // The cast matters because isspace is undefined for negative values, which a plain char may
    // hold.
    if (std::isspace(static_cast<unsigned char>(text[0]))) return 0;
    return static_cast<unsigned char>(text[0]);
}

int32_t ButtonOf(const char* text) { return text && StartsWith(text, "MB_") ? ConstantLowByte(text) : 0; }

// Sets a flag, never clears one: the take-over's flags stay as they were.
void Raise(uint8_t* flag, bool on) {
    if (on) *flag = 1;
}

}  // namespace

void VirtualButtons_Create() {
    // An existing table is kept with its buttons, so the options reader, the loader and start-up
    // may call this in any order.
    if (g_table) return;
    g_table = std::make_unique<VirtualButton[]>(IO_VIRTUAL_BUTTONS);
    for (int32_t i = 0; i < IO_VIRTUAL_BUTTONS; ++i) g_table[i].slot = static_cast<uint16_t>(i);
    g_touched = 0;
}

void VirtualButtons_Destroy() {
    g_table.reset();
    g_touched = 0;
    g_texture.clear();
}

VirtualButton* VirtualButtons_Get(int32_t slot) {
    return g_table && slot >= 0 && slot < IO_VIRTUAL_BUTTONS ? &g_table[slot] : nullptr;
}

uint32_t VirtualButtons_Touched() { return g_touched; }

// The slot is not reserved here. Until the caller sets its flags, the next call answers the same
// slot. The test is for no flags at all, so a slot that is shown but not active still counts as
// taken.
int32_t IO_VirtualButtonAlloc() {
    if (!g_table) return -1;
    for (int32_t i = 0; i < IO_VIRTUAL_BUTTONS; ++i)
        if (g_table[i].flags == 0) return i;
    return -1;
}

void IO_VirtualButtonFree(int32_t slot) {
    if (VirtualButton* b = VirtualButtons_Get(slot)) b->flags = 0;
}

void IO_VirtualButtonsClear() {
    if (!g_table) return;
    for (int32_t i = 0; i < IO_VIRTUAL_BUTTONS; ++i) g_table[i].flags = 0;
}

void IO_ReadVirtualButtons(const IniFile* ini) {
    VirtualButtons_Create();
    if (!ini) return;
    const int count = ini->ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
    const char* texture = ini->ReadString("IO_VIRTUAL_BUTTONS", "TEXTURE", nullptr);
    if (texture) g_texture = texture;
    for (int i = 0; i < count; ++i) {
        const int32_t slot = IO_VirtualButtonAlloc();
        if (slot < 0) continue;
        const std::string section = "IO_BUTTON_" + std::to_string(i);
        const char* s = section.c_str();
        VirtualButton& b = g_table[slot];
        b.left = ini->ReadInt(s, "X", 0);
        b.top = ini->ReadInt(s, "Y", 0);
        b.width = ini->ReadInt(s, "W", 0);
        b.height = ini->ReadInt(s, "H", 0);
        b.u = ini->ReadInt(s, "U", 0);
        b.v = ini->ReadInt(s, "V", 0);
        // The right and bottom edges are exclusive: X = 10 and W = 50 give right = 60, and the
        // touch test accepts 10 to 59.
        b.right = b.left + b.width;
        b.bottom = b.top + b.height;
        b.key = KeyOf(ini->ReadString(s, "KEY", nullptr));
        b.button = ButtonOf(ini->ReadString(s, "BUTTON", nullptr));
        // Setting the flag claims the slot before the next pass asks for a free one. The shown
        // flag is not set, so a button read here is not drawn until that flag is added.
        b.flags = VIRTUAL_BUTTON_ACTIVE;
    }
}

// First the pointers are gathered into a touched set, then the set is compared with the previous
// step's, and the differences become key or mouse flags in g_IOInput.
void VirtualButtons_Update() {
    if (!g_table) return;
    uint32_t touched = 0;
    for (IOPointer& p : g_IOPointers) {
        if (!(p.flags & IO_POINTER_DOWN)) continue;
        float gx = 0, gy = 0;
        Window_ToGUICoords(static_cast<float>(p.x), static_cast<float>(p.y), &gx, &gy);
        const auto x = static_cast<int32_t>(gx), y = static_cast<int32_t>(gy);
        for (int32_t i = 0; i < IO_VIRTUAL_BUTTONS_TOUCHABLE; ++i) {
            const VirtualButton& b = g_table[i];
            // The search does not stop at a match, so one pointer over two overlapping buttons
            // touches both.
            if (Used(b) && x >= b.left && x < b.right && y >= b.top && y < b.bottom) touched |= 1u << i;
        }
        // Clearing the flags uses the pointer up: it counts in a later step only if its down flag
        // has been set again by then.
        p.flags = 0;
    }
    // With slot 0 touched before and slots 0 and 1 now, 01 xor 11 gives 10: slot 1 has changed and
    // slot 0 is held.
    const uint32_t changed = touched ^ g_touched;
    IOInputState& in = g_IOInput;
    for (int32_t i = 0; i < IO_VIRTUAL_BUTTONS_TOUCHABLE; ++i) {
        const VirtualButton& b = g_table[i];
        if (!Used(b)) continue;
        const bool t = (touched >> i) & 1, c = (changed >> i) & 1;
        uint8_t *pressed, *down, *released;
        // A key takes precedence, and the mouse button is considered only when the key is 0. The
        // range tests keep values from scripts or a saved game from indexing outside the input
        // arrays.
        if (b.key > 0 && b.key < IO_KEYS) {
            pressed = &in.keyPressed[b.key], down = &in.keyDown[b.key], released = &in.keyReleased[b.key];
        } else if (b.key == 0 && b.button >= 1 && b.button <= IO_BUTTONS) {
            const int32_t m = b.button - 1;
            pressed = &in.mousePressed[m], down = &in.mouseDown[m], released = &in.mouseReleased[m];
        } else {
            continue;
        }
        // A touch lasting three steps raises pressed in the first, down in the second and third,
        // and released in the step after.
        Raise(pressed, t && c);
        Raise(down, t && !c);
        Raise(released, c && !t);
    }
    // The old set is replaced last, because the change mask above needs it.
    g_touched = touched;
}

void IO_DrawVirtualButtons() {
    if (!g_table) return;
    bool any = false;
    for (int32_t i = 0; i < IO_VIRTUAL_BUTTONS && !any; ++i) any = (g_table[i].flags & VIRTUAL_BUTTON_SHOWN) != 0;
    if (!any || !GR_D3D_IsReady()) return;
    int32_t windowW = 0, windowH = 0;
    GR_D3D_GetWindowSize(&windowW, &windowH);
    const GuiSize& gui = PlatformServices_GuiSize();
    const double guiW = gui.width > 0 ? gui.width : windowW, guiH = gui.height > 0 ? gui.height : windowH;
    if (guiW <= 0 || guiH <= 0) return;
    int32_t x0 = 0, y0 = 0, right = 0, bottom = 0;
    Window_GetDrawRect(&x0, &y0, &right, &bottom);
    // The bars are equal on both sides, hence twice the offset. A 1280 wide window with x0 = 160
    // leaves 960; over a 640 wide GUI the scale is 1.5, and a button at 100 is drawn at 160 + 150
    // = 310.
    const double sx = double(windowW - 2 * x0) / guiW, sy = double(windowH - 2 * y0) / guiH;
    DebugOverlay_BeginDrawing();
    for (int32_t i = 0; i < IO_VIRTUAL_BUTTONS; ++i) {
        const VirtualButton& b = g_table[i];
        if (!(b.flags & VIRTUAL_BUTTON_SHOWN)) continue;
        const double left = x0 + b.left * sx, top = y0 + b.top * sy;
        const double w = (double(b.right) - b.left) * sx, h = (double(b.bottom) - b.top) * sy;
        DebugOverlay_FillRect(float(left), float(top), float(w), float(h), 0xFFFFFFFFu, 0.5f);
    }
    DebugOverlay_EndDrawing();
}

void IO_SaveVirtualButtons(GameSaveStream& s) {
    s.WriteS32(GAME_SAVE_VERSION);
    s.WriteS32(g_table ? IO_VIRTUAL_BUTTONS : 0);
    if (!g_table) return;
    for (int32_t i = 0; i < IO_VIRTUAL_BUTTONS; ++i) {
        const VirtualButton& b = g_table[i];
        // The two 16-bit fields side by side, little-endian: one 32-bit item of the stream.
        s.WriteS32(static_cast<int32_t>(uint32_t(b.flags) | uint32_t(b.slot) << 16));
        // This order must match the field list in IO_LoadVirtualButtons. With the packed word
        // before it, an entry is 11 words, the loader's kWords.
        for (int32_t v : {b.left, b.top, b.right, b.bottom, b.width, b.height, b.u, b.v, b.key, b.button}) s.WriteS32(v);
    }
}

bool IO_LoadVirtualButtons(GameSaveStream& s) {
    if (s.ReadS32() != GAME_SAVE_VERSION) return false;
    const int32_t count = s.ReadS32();
    constexpr int32_t kWords = 11;
    if (count < 0 || !s.CountFits(count, kWords * 4)) return false;
    // The table is made only after the version and count pass, so a block refused there changes
    // nothing.
    VirtualButtons_Create();
    for (int32_t i = 0; i < count; ++i) {
        VirtualButton b;
        // The low half is the flags and the high half the slot: 0x00050001 is slot 5 with flags 1.
        const auto head = static_cast<uint32_t>(s.ReadS32());
        b.flags = static_cast<uint16_t>(head & 0xFFFF);
        b.slot = static_cast<uint16_t>(head >> 16);
        int32_t* fields[] = {&b.left, &b.top, &b.right, &b.bottom, &b.width, &b.height, &b.u, &b.v, &b.key, &b.button};
        for (int32_t* f : fields) *f = s.ReadS32();
        // Entries past the table's size are read and dropped: the table cannot hold them.
        if (i < IO_VIRTUAL_BUTTONS) g_table[i] = b;
    }
    // Read failures are checked after the loop, so entries may already have been replaced when
    // this answers false.
    return !s.Failed();
}
