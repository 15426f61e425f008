// joystick_pass.h - the legacy joystick pass: joysticks 1 and 2 read once a step and turned into
// mouse-type events (directions and buttons 1..8). The input subsystem fills the seam that probes
// and reads the devices; without one no joystick is present.
#pragma once

#include <cstdint>

// One reading of a joystick: axes 0..65535 (centre 32767) and the held buttons, bit b-1 for
// button b.
struct JoystickReading {
    uint32_t x = 32767;
    uint32_t y = 32767;
    uint32_t buttons = 0;
};

class IJoystickSource {
public:
    virtual ~IJoystickSource() = default;
    // Whether joystick n (0 or 1) answers.
    virtual bool Probe(int32_t joystick) = 0;
    // Reads joystick n; false when the read failed.
    virtual bool Read(int32_t joystick, JoystickReading* out) = 0;
};

// Start of a run: presence not probed yet, the joystick-event switch not computed; with
// `disabled` (-nodirectinput) the pass never does anything.
void Joystick_Init(bool disabled);
void Joystick_Shutdown();
void Joystick_SetSource(IJoystickSource* source);

// Probes both joysticks (nothing while no object has a joystick event); also called when the
// system reports a device change.
void Run_JoystickProbe();
// Raises (6, 16..19) and (6, 21..28) for joystick 1, (6, 31..34) and (6, 36..43) for joystick 2.
void Run_JoystickEvents();
// The presence word: bit 0 joystick 1, bit 1 joystick 2, bit 16 not probed yet.
uint32_t Joystick_Presence();
