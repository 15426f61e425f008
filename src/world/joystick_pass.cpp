// joystick_pass.cpp - the joystick pass over the joystick seam.
#include "world/joystick_pass.h"

#include "runtime/support/seam_registry.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"
#include "world/objects/object_lists.h"

namespace {

// Turns the state of two joysticks into mouse-type events, with a cached check that keeps the pass
// idle when no object listens. Run_JoystickEvents counts the listening objects once per run,
// probes the devices on its first active call, then reads each present joystick through the
// installed source and raises its events. Joystick_Init must run again for the listener count to
// be taken anew.
constexpr uint32_t kNotProbed = 0x10000;
// Axis thresholds of a direction.
constexpr uint32_t kLow = 20000, kHigh = 44000;

Seam<IJoystickSource*> g_source{"Joystick_SetSource"};
uint32_t g_presence = kNotProbed;
bool g_disabled = false;
bool g_switchComputed = false, g_anyJoystickEvent = false;

// The first mouse-event sub-numbers of each joystick: directions left, right, up, down, then
// buttons from button 1 on.
struct JoystickSubs {
    int32_t left, firstButton;
};
// Button b counted from 0 raises firstButton + b, so the eighth button of the second joystick
// raises 36 + 7 = 43.
constexpr JoystickSubs kSubs[2] = {{16, 21}, {31, 36}};

int32_t ObjectsWith(int32_t first, int32_t last) {
    int32_t sum = 0;
    for (int32_t sub = first; sub <= last; ++sub) sum += ObjectLists_Get(EVENT_MOUSE, sub).count;
    return sum;
}

void RaiseFor(int32_t joystick) {
    JoystickReading r;
    if (!g_source || !g_source->Read(joystick, &r)) return;
    const JoystickSubs& s = kSubs[joystick];
    // The comparisons are strict and each axis is tested on its own, so a diagonal raises two
    // events and a centred 32767 raises none.
    if (r.x < kLow) Event_PerformPass(EVENT_MOUSE, s.left);
    if (r.x > kHigh) Event_PerformPass(EVENT_MOUSE, s.left + 1);
    if (r.y < kLow) Event_PerformPass(EVENT_MOUSE, s.left + 2);
    if (r.y > kHigh) Event_PerformPass(EVENT_MOUSE, s.left + 3);
    for (int32_t b = 0; b < 8; ++b)
        if (r.buttons & (1u << b)) Event_PerformPass(EVENT_MOUSE, s.firstButton + b);
}

}  // namespace

void Joystick_Init(bool disabled) {
    g_presence = kNotProbed;
    g_disabled = disabled;
    g_switchComputed = g_anyJoystickEvent = false;
}

void Joystick_Shutdown() {
    g_source = nullptr;
    Joystick_Init(false);
}

void Joystick_SetSource(IJoystickSource* source) { g_source = source; }

uint32_t Joystick_Presence() { return g_presence; }

void Run_JoystickProbe() {
    if (!g_anyJoystickEvent) return;
    // Clears just the two device bits, so the not-probed bit survives a probe made from elsewhere.
    g_presence &= ~3u;
    for (int32_t j = 0; j < 2; ++j)
        if (g_source && g_source->Probe(j)) g_presence |= 1u << j;
}

void Run_JoystickEvents() {
    if (g_disabled) return;
    if (!g_switchComputed) {
        g_switchComputed = true;
        // The ranges leave out 20, 29, 30 and 35, which are not joystick events here.
        g_anyJoystickEvent = ObjectsWith(16, 19) + ObjectsWith(21, 28) + ObjectsWith(31, 34) + ObjectsWith(36, 43) > 0;
    }
    if (!g_anyJoystickEvent) return;
    if (g_presence & kNotProbed) {
        g_presence &= ~kNotProbed;
        Run_JoystickProbe();
    }
    if (g_presence == 0) return;
    for (int32_t j = 0; j < 2; ++j)
        if (g_presence & (1u << j)) RaiseFor(j);
}
