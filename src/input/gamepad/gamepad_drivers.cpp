// gamepad_drivers.cpp - the controller and raw joystick drivers over the platform's pad devices.
#include "input/gamepad/gamepad_drivers.h"

#include <algorithm>
#include <vector>

#include "datafile/command_line.h"
#include "datafile/game_header.h"
#include "input/main_window.h"
#include "input/gamepad/gamepad.h"
#include "input/gamepad/gamepad_mapping.h"
#include "runtime/support/console.h"

namespace {

// Header option bit: controllers are read.
constexpr uint64_t kOptionControllers = 4;
// How many values a mapped raw pad starts with; the unclaimed raw controls follow them.
constexpr int32_t kMappedButtons = 17, kMappedAxes = 4;
constexpr int32_t kMaxDevices = 64;

// Any function in here may be null, so each one is tested before it is called.
PadDevices g_devices = PadDevices_System();
bool g_open = false;
// Not reset by shutdown, so the warning appears once for the whole process, however many runs it
// starts.
bool g_warned = false;
// The device each slot reads (-1: none).
std::vector<int32_t> g_bound;
// Slots come in one row, controllers first and raw joysticks after them. The binding list is
// indexed by slot, the raw info by slot less the controller slots.
int32_t g_rawSlots = 0;
std::vector<PadDeviceInfo> g_rawInfo;  // per raw slot, the device as it was listed

// Needs both the open service and the game's option bit; without either, controllers are neither
// bound nor read.
bool ControllersRead() { return g_open && (g_GameHeader.optionBits & kOptionControllers) != 0; }

// Controllers follow the game's window: none is read while another window has the user's
// attention. Raw joysticks are polled every step, focused or not.
bool WindowActive() { return !g_MainWindow.exists || g_MainWindow.focus; }

bool IsRawSlot(int32_t slot) { return slot >= GAMEPAD_CONTROLLER_SLOTS; }

// Used to keep a device that already has a slot from being given a second one.
int32_t SlotOfDevice(int32_t id) {
    for (size_t s = 0; s < g_bound.size(); ++s)
        if (g_bound[s] == id) return int32_t(s);
    return -1;
}

// Frees the slot for another device. The binding and the description go before SetConnected, whose
// event may run a script at once.
void Lose(int32_t slot) {
    CGamepad* pad = Gamepad_Get(slot);
    g_bound[size_t(slot)] = -1;
    if (!pad) return;
    pad->SetDescription("");
    pad->SetConnected(false);
}

void ReadController(int32_t slot) {
    CGamepad* pad = Gamepad_Get(slot);
    PadControllerReading r;
    // A failed read gives the slot up straight away; the device gets one again only when a later
    // device change still lists it.
    if (!pad || !g_devices.readController || !g_devices.readController(g_bound[size_t(slot)], &r)) {
        Lose(slot);
        return;
    }
    float buttons[GAMEPAD_CONTROLLER_BUTTONS], axes[GAMEPAD_CONTROLLER_AXES];
    // Bit j of the reading becomes button j, the numbering the controller layout table translates
    // to.
    for (int32_t j = 0; j < GAMEPAD_CONTROLLER_BUTTONS; ++j) buttons[j] = (r.buttons >> j) & 1 ? 1.0f : 0.0f;
    // Entries 10 and 11 are overwritten with the analogue triggers. A trigger at 128 reads 0.5,
    // which just counts as down at the default threshold.
    buttons[10] = float(r.leftTrigger) / 256.0f;
    buttons[11] = float(r.rightTrigger) / 256.0f;
    // Dividing by 32768 maps the lowest value, -32768, to exactly -1, while the highest stays just
    // below 1.
    axes[0] = float(r.thumbLX) / 32768.0f;
    axes[1] = float(r.thumbLY) / 32768.0f;
    axes[2] = float(r.thumbRX) / 32768.0f;
    axes[3] = float(r.thumbRY) / 32768.0f;
    pad->SetValues(buttons, axes);
    // Sent after each successful read, changed or not, so setting the strengths back to 0 stops
    // the motors at the next read. A strength of 0.5 is sent as 32767.
    if (g_devices.rumble)
        g_devices.rumble(g_bound[size_t(slot)], uint16_t(pad->vibrationLeft * 65535.0f),
                         uint16_t(pad->vibrationRight * 65535.0f));
}

// Dividing by 32767 lets the highest value reach exactly 1; -32768 would fall slightly below -1
// and is held there.
float RawAxis(int16_t v) { return std::max(-1.0f, float(v) / 32767.0f); }

// The raw controls through the mapping: 17 named buttons (the 16 of the classic order, then
// "back") and 4 named axes, each followed by the raw controls no element used.
void ApplyMapping(CGamepad* pad, const GamepadMapping& m, const PadRawReading& r) {
    // Marks the raw controls that a mapping element takes over, so that the tail of each list
    // holds only the others.
    std::vector<bool> buttonUsed(size_t(r.buttonCount), false), axisUsed(size_t(r.axisCount), false);
    auto hatValue = [&r](const GamepadElement& e) {
        return e.index < r.hatCount && (r.hats[e.index] & e.hatMask) != 0 ? 1.0f : 0.0f;
    };
    auto buttonValue = [&r](int32_t b) { return b < r.buttonCount ? float(r.buttons[b]) : 0.0f; };
    auto axisValue = [&r](int32_t a) { return a < r.axisCount ? RawAxis(r.axes[a]) : 0.0f; };
    std::vector<float> buttons, axes;
    for (int32_t i = 0; i < kMappedButtons; ++i) {
        // Elements 0 to 15 are the first sixteen buttons and 16 to 19 the axes, so the seventeenth
        // button is element 20.
        const GamepadElement& e = m.elements[i < 16 ? i : 20];
        float v = 0.0f;
        if (e.kind == ELEMENT_BUTTON) {
            v = buttonValue(e.index);
            // Only a button used as a button is marked. An axis that feeds a button below is not,
            // and so also stays among the trailing raw axes.
            if (e.index < r.buttonCount) buttonUsed[size_t(e.index)] = true;
        } else if (e.kind == ELEMENT_AXIS) {
            // Turns the range -1 to 1 into 0 to 1: a trigger axis resting at -1 reads 0, a centred
            // one 0.5.
            v = (axisValue(e.index) + 1.0f) / 2.0f;
        } else if (e.kind == ELEMENT_HAT) {
            v = hatValue(e);
        }
        buttons.push_back(v);
    }
    for (int32_t i = 0; i < kMappedAxes; ++i) {
        const GamepadElement& e = m.elements[16 + i];
        float v = 0.0f;
        if (e.kind == ELEMENT_AXIS) {
            v = axisValue(e.index);
            // Again only like for like: a button that feeds an axis stays among the trailing raw
            // buttons.
            if (e.index < r.axisCount) axisUsed[size_t(e.index)] = true;
        } else if (e.kind == ELEMENT_BUTTON) {
            v = buttonValue(e.index);
        } else if (e.kind == ELEMENT_HAT) {
            v = hatValue(e);
        }
        axes.push_back(v);
    }
    // With 12 raw buttons, 10 of them claimed, the pad ends up with 17 + 2 = 19 buttons.
    for (int32_t b = 0; b < r.buttonCount; ++b)
        if (!buttonUsed[size_t(b)]) buttons.push_back(float(r.buttons[b]));
    for (int32_t a = 0; a < r.axisCount; ++a)
        if (!axisUsed[size_t(a)]) axes.push_back(RawAxis(r.axes[a]));
    // Must come before SetValues, which copies as many values as the pad has room for. An
    // unchanged count keeps the previous values.
    pad->Resize(int32_t(buttons.size()), int32_t(axes.size()));
    pad->SetValues(buttons.data(), axes.data());
}

void PollRaw(int32_t slot) {
    CGamepad* pad = Gamepad_Get(slot);
    PadRawReading r;
    // A failed read marks the pad disconnected but keeps the binding, so the next step tries
    // again. The slot is freed only when a device change no longer lists the device.
    if (!g_devices.readRaw || !g_devices.readRaw(g_bound[size_t(slot)], &r)) {
        if (pad) pad->SetConnected(false);
        DebugConsole->Output("Lost device -> %s - %08x\n", g_rawInfo[size_t(slot - GAMEPAD_CONTROLLER_SLOTS)].name, 0u);
        return;
    }
    if (!pad) return;
    if (pad->mapping) {
        ApplyMapping(pad, *pad->mapping, r);
    } else {
        std::vector<float> buttons(size_t(r.buttonCount)), axes(size_t(r.axisCount));
        for (int32_t b = 0; b < r.buttonCount; ++b) buttons[size_t(b)] = r.buttons[b];
        for (int32_t a = 0; a < r.axisCount; ++a) axes[size_t(a)] = RawAxis(r.axes[a]);
        pad->ResizeWithHats(r.buttonCount, r.axisCount, r.hatCount);
        pad->SetValuesAndHats(buttons.data(), axes.data(), r.hats);
    }
    // Comes last, so that a script run at once by the discovery event finds the first values in
    // place. Binding a raw device does not connect its pad; this first good read does.
    pad->SetConnected(true);
}

// Takes the lowest free slot. With all of them taken the device is passed over until a later
// device change.
void BindController(const PadDeviceInfo& info) {
    for (int32_t s = 0; s < GAMEPAD_CONTROLLER_SLOTS; ++s) {
        if (g_bound[size_t(s)] != -1) continue;
        CGamepad* pad = Gamepad_Get(s);
        if (!pad) return;
        g_bound[size_t(s)] = info.id;
        // Connected on binding, because the update reads only controllers that are already
        // connected.
        pad->SetConnected(true);
        pad->SetDescription(info.name);
        return;
    }
}

void BindRaw(const PadDeviceInfo& info) {
    for (int32_t s = GAMEPAD_CONTROLLER_SLOTS; s < int32_t(g_bound.size()); ++s) {
        if (g_bound[size_t(s)] != -1) continue;
        CGamepad* pad = Gamepad_Get(s);
        if (!pad) return;
        g_bound[size_t(s)] = info.id;
        g_rawInfo[size_t(s - GAMEPAD_CONTROLLER_SLOTS)] = info;
        // A pad that served an earlier device forgets a mapping only that one held.
        GamepadMapping_Release(pad->mapping);
        // The GUID goes first: it looks up the mapping whose name then serves as the description,
        // with the device's own name when there is none.
        pad->SetGuid(info.guid);
        pad->SetDescription(pad->mapping ? pad->mapping->name.c_str() : info.name);
        return;
    }
}

std::vector<PadDeviceInfo> ListDevices() {
    std::vector<PadDeviceInfo> list(kMaxDevices);
    // A closed service or a missing function gives an empty list, and a negative count is taken as
    // 0 below.
    const int32_t n = g_open && g_devices.list ? g_devices.list(list.data(), kMaxDevices) : 0;
    list.resize(size_t(std::max(0, n)));
    return list;
}

}  // namespace

void Gamepad_SetDevices(const PadDevices& devices) { g_devices = devices; }

bool Gamepad_ControllersAvailable() { return g_open; }

void Gamepad_WarnMissing() {
    if (g_open || g_warned) return;
    g_warned = true;
    MainConsole->Output("!!!!! %s not found. Gamepad support disabled\n", "game controller support");
}

void Gamepad_Init(int32_t rawSlots) {
    // Clears away an earlier run first, so its pads are deleted and its service closed before
    // anything is opened again.
    Gamepad_Shutdown();
    if (g_RunnerOptions.noDirectInput) rawSlots = 0;
    // A -headless run has no player, as its dialogs have none: the system's pads are not looked
    // for, and starting the pad service alone was most of such a start (SDL and its sound, display
    // and desktop-bus libraries).
    g_open = !g_RunnerOptions.headless && g_devices.open && g_devices.open();
    g_rawSlots = std::max(0, rawSlots);
    Gamepad_SetCount(GAMEPAD_CONTROLLER_SLOTS + g_rawSlots);
    // Sized together with the pad table, because slots index both without further checks.
    g_bound.assign(size_t(GAMEPAD_CONTROLLER_SLOTS + g_rawSlots), -1);
    g_rawInfo.assign(size_t(g_rawSlots), PadDeviceInfo{});
    for (int32_t s = 0; s < GAMEPAD_CONTROLLER_SLOTS; ++s)
        Gamepad_SetSlot(s, new CGamepad(GAMEPAD_CONTROLLER_BUTTONS, GAMEPAD_CONTROLLER_AXES));
    // These sizes are only a start; the first good read resizes the pad to what the device or its
    // mapping has.
    for (int32_t s = 0; s < g_rawSlots; ++s) Gamepad_SetSlot(GAMEPAD_CONTROLLER_SLOTS + s, new CGamepad(128, 40));
    Gamepad_DeviceChange();
}

void Gamepad_DeviceChange() {
    // Nothing to do before the first start or after a shutdown.
    if (g_bound.empty()) return;
    const std::vector<PadDeviceInfo> devices = ListDevices();
    auto present = [&devices](int32_t id) {
        return std::any_of(devices.begin(), devices.end(), [id](const PadDeviceInfo& d) { return d.id == id; });
    };
    // Vanished devices are dropped before new ones are bound, so a pad plugged in as another
    // leaves can take the freed slot in the same pass.
    for (int32_t s = 0; s < int32_t(g_bound.size()); ++s) {
        if (g_bound[size_t(s)] == -1 || present(g_bound[size_t(s)])) continue;
        if (IsRawSlot(s)) {
            CGamepad* pad = Gamepad_Get(s);
            if (pad) {
                pad->SetConnected(false);
                pad->SetDescription("");
            }
            g_bound[size_t(s)] = -1;
        } else {
            Lose(s);
        }
    }
    for (const PadDeviceInfo& d : devices) {
        // A device that is still there keeps its slot, and scripts keep addressing it by the same
        // number.
        if (SlotOfDevice(d.id) != -1) continue;
        if (d.controller) {
            // While controllers are not read they stay unbound, and are not offered a raw slot
            // instead.
            if (ControllersRead()) BindController(d);
        } else {
            BindRaw(d);
        }
    }
}

void Gamepad_Update() {
    if (g_bound.empty()) return;
    for (int32_t s = GAMEPAD_CONTROLLER_SLOTS; s < int32_t(g_bound.size()); ++s)
        if (g_bound[size_t(s)] != -1) PollRaw(s);
    // Stands after the raw joysticks, which are polled regardless. While another window has the
    // focus, controllers keep their last values and get no vibration updates.
    if (!ControllersRead() || !WindowActive()) return;
    for (int32_t s = 0; s < GAMEPAD_CONTROLLER_SLOTS; ++s) {
        CGamepad* pad = Gamepad_Get(s);
        if (pad && pad->connected && g_bound[size_t(s)] != -1) ReadController(s);
    }
}

void Gamepad_Shutdown() {
    // Deletes the pads without disconnecting them, so ending a run posts no "gamepad lost" events.
    Gamepad_DeleteAll();
    g_bound.clear();
    g_rawInfo.clear();
    g_rawSlots = 0;
    if (g_open && g_devices.close) g_devices.close();
    // Together with the test above, this makes a second shutdown harmless to the service: it is
    // closed once for each successful opening.
    g_open = false;
}
