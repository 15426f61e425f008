// sdl_pad_devices.cpp - the pad devices over SDL's joystick and game-controller interfaces.
// Devices SDL recognises as game controllers read in the classic controller layout; every other
// joystick reads raw. Handles are opened when a device is listed and closed when it is gone.
#include "platform/sdl/sdl_library.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/pad_devices.h"

namespace {

// Keeps a table of open SDL handles keyed by joystick instance id and offers it to callers as the
// set of functions in PadDevices. Open starts the SDL subsystems, and until it succeeds List
// reports no devices. List brings the table in line with the devices present, opening new ones and
// closing those that have gone. Reads and rumble open nothing themselves: they look the id up in
// the table, so an id works only after a List call has entered it. Close releases the handles and
// then the subsystems.
struct OpenDevice {
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;
    bool seen = false;
};
std::map<SDL_JoystickID, OpenDevice> g_open;
bool g_started = false;

// A repeated call returns early, so SDL's count of subsystem starts rises once and the single quit
// in Close balances it. A failed start leaves g_started false, and a later call tries again.
bool Open() {
    if (g_started) return true;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return false;
    g_started = true;
    return true;
}

void CloseDevice(OpenDevice& d) {
    // A controller's joystick handle is borrowed from the controller, so closing the controller
    // covers both; only a raw joystick is closed by its own handle.
    if (d.controller)
        SDL_GameControllerClose(d.controller);
    else if (d.joystick)
        SDL_JoystickClose(d.joystick);
    d = OpenDevice{};
}

void Close() {
    // Handles go before the subsystem quits, while they are still valid.
    for (auto& entry : g_open) CloseDevice(entry.second);
    g_open.clear();
    if (g_started) SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    g_started = false;
}

// The product identity in the form controller mapping texts use for it.
void ProductGuid(SDL_Joystick* j, uint8_t guid[16]) {
    const uint16_t vendor = SDL_JoystickGetVendor(j), product = SDL_JoystickGetProduct(j);
    // Zero for both numbers means SDL knows neither, so the device's own SDL GUID stands in.
    if (vendor == 0 && product == 0) {
        const SDL_JoystickGUID own = SDL_JoystickGetGUID(j);
        std::copy(own.data, own.data + 16, guid);
        return;
    }
    static const uint8_t kTail[12] = {0, 0, 0, 0, 0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
    // Low byte first: vendor 0x1234 and product 0x5678 give 34 12 78 56, then six zero bytes and
    // the letters PIDVID.
    guid[0] = uint8_t(vendor & 0xFF), guid[1] = uint8_t(vendor >> 8);
    guid[2] = uint8_t(product & 0xFF), guid[3] = uint8_t(product >> 8);
    std::copy(kTail, kTail + 12, guid + 4);
}

int32_t List(PadDeviceInfo* out, int32_t max) {
    if (!g_started) return 0;
    SDL_JoystickUpdate();
    // Marks start cleared; entries still unmarked after the walk are closed below. That includes
    // open devices the walk did not reach because max was filled.
    for (auto& entry : g_open) entry.second.seen = false;
    int32_t n = 0;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count && n < max; ++i) {
        // The index i can shift as devices come and go, while the instance id stays with one
        // connection, so the table is keyed by the id.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        if (id < 0) continue;
        OpenDevice& d = g_open[id];
        if (!d.joystick) {
            if (SDL_IsGameController(i)) {
                d.controller = SDL_GameControllerOpen(i);
                d.joystick = d.controller ? SDL_GameControllerGetJoystick(d.controller) : nullptr;
            } else {
                d.joystick = SDL_JoystickOpen(i);
            }
            if (!d.joystick) {
                // The lookup above inserted an empty entry for this id; it must not stay without a
                // handle.
                g_open.erase(id);
                continue;
            }
        }
        d.seen = true;
        PadDeviceInfo& info = out[n++];
        info = PadDeviceInfo{};
        info.id = id;
        info.controller = d.controller != nullptr;
        ProductGuid(d.joystick, info.guid);
        const char* name = d.controller ? SDL_GameControllerName(d.controller) : SDL_JoystickName(d.joystick);
        std::snprintf(info.name, sizeof info.name, "%s", name ? name : "");
        // SDL answers a negative count on error, which is listed as 0.
        info.buttons = std::max(0, SDL_JoystickNumButtons(d.joystick));
        info.axes = std::max(0, SDL_JoystickNumAxes(d.joystick));
        info.hats = std::max(0, SDL_JoystickNumHats(d.joystick));
    }
    for (auto it = g_open.begin(); it != g_open.end();) {
        if (it->second.seen) {
            ++it;
        } else {
            CloseDevice(it->second);
            it = g_open.erase(it);
        }
    }
    return n;
}

// Null for an id not in the table and for a device already unplugged. The unplugged one keeps its
// entry until the next List closes it.
OpenDevice* Find(int32_t id) {
    auto it = g_open.find(id);
    if (it == g_open.end() || !SDL_JoystickGetAttached(it->second.joystick)) return nullptr;
    return &it->second;
}

// -32768 has no positive counterpart in 16 bits, so it becomes 32767.
int16_t Negate(int16_t v) { return v == INT16_MIN ? INT16_MAX : int16_t(-v); }
// Scales 0..32767 to 0..255, rounding down: 16384 gives 127. Negative values give 0.
uint8_t Trigger(int16_t v) { return uint8_t(std::clamp<int32_t>(v, 0, 32767) * 255 / 32767); }

bool ReadController(int32_t id, PadControllerReading* out) {
    OpenDevice* d = Find(id);
    // A raw joystick is refused here too, and out is left untouched on failure.
    if (!d || !d->controller) return false;
    SDL_GameControllerUpdate();
    SDL_GameController* c = d->controller;
    static const struct {
        SDL_GameControllerButton button;
        int bit;
    } kBits[] = {{SDL_CONTROLLER_BUTTON_DPAD_UP, 0},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1},
                 {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 2},     {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 3},
                 {SDL_CONTROLLER_BUTTON_START, 4},         {SDL_CONTROLLER_BUTTON_BACK, 5},
                 {SDL_CONTROLLER_BUTTON_LEFTSTICK, 6},     {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 7},
                 {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 8},  {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 9},
                 {SDL_CONTROLLER_BUTTON_A, 12},            {SDL_CONTROLLER_BUTTON_B, 13},
                 {SDL_CONTROLLER_BUTTON_X, 14},            {SDL_CONTROLLER_BUTTON_Y, 15}};
    *out = PadControllerReading{};
    // Bits 10 and 11 have no entry and stay clear. Start and A held together give 0x1010.
    for (const auto& b : kBits)
        if (SDL_GameControllerGetButton(c, b.button)) out->buttons = uint16_t(out->buttons | (1u << b.bit));
    out->leftTrigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    out->rightTrigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    // SDL's sticks read positive downwards; the classic layout reads up as positive.
    out->thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    out->thumbLY = Negate(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    out->thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    out->thumbRY = Negate(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    return true;
}

// A diagonal sets two bits: right and up give 3. A centred hat gives 0.
int32_t HatBits(uint8_t hat) {
    int32_t bits = 0;
    if (hat & SDL_HAT_UP) bits |= 1;
    if (hat & SDL_HAT_RIGHT) bits |= 2;
    if (hat & SDL_HAT_DOWN) bits |= 4;
    if (hat & SDL_HAT_LEFT) bits |= 8;
    return bits;
}

bool ReadRaw(int32_t id, PadRawReading* out) {
    OpenDevice* d = Find(id);
    if (!d) return false;
    SDL_JoystickUpdate();
    SDL_Joystick* j = d->joystick;
    *out = PadRawReading{};
    // The clamped counts bound the loops below, so inputs beyond the PAD_RAW limits are dropped
    // and an error count reads as 0.
    out->buttonCount = std::clamp(SDL_JoystickNumButtons(j), 0, PAD_RAW_BUTTONS);
    out->axisCount = std::clamp(SDL_JoystickNumAxes(j), 0, PAD_RAW_AXES);
    out->hatCount = std::clamp(SDL_JoystickNumHats(j), 0, PAD_RAW_HATS);
    for (int32_t i = 0; i < out->buttonCount; ++i) out->buttons[i] = SDL_JoystickGetButton(j, i) ? 1 : 0;
    for (int32_t i = 0; i < out->axisCount; ++i) out->axes[i] = SDL_JoystickGetAxis(j, i);
    for (int32_t i = 0; i < out->hatCount; ++i) out->hats[i] = HatBits(SDL_JoystickGetHat(j, i));
    return true;
}

void Rumble(int32_t id, uint16_t left, uint16_t right) {
    OpenDevice* d = Find(id);
    // Renewed every step while the pads are polled; the duration only outlives a stalled frame.
    if (d) SDL_JoystickRumble(d->joystick, left, right, 250);
}

}  // namespace

PadDevices PadDevices_System() {
    PadDevices d;
    d.open = Open;
    d.close = Close;
    d.list = List;
    d.readController = ReadController;
    d.readRaw = ReadRaw;
    d.rumble = Rumble;
    return d;
}
