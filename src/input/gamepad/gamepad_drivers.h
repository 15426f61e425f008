// gamepad_drivers.h - what feeds the pads: four controller slots (0..3, recognised controllers in
// the classic layout) and the raw joystick slots after them (4.., read raw, through a mapping
// when one names the joystick's product GUID), over the platform's pad devices.
#pragma once

#include <cstdint>

#include "platform/pad_devices.h"

constexpr int32_t GAMEPAD_CONTROLLER_SLOTS = 4;
constexpr int32_t GAMEPAD_RAW_SLOTS = 8;
constexpr int32_t GAMEPAD_CONTROLLER_BUTTONS = 16, GAMEPAD_CONTROLLER_AXES = 4;

// The devices the drivers read (the system's unless a test installs others). Takes effect at
// the next Gamepad_Init.
void Gamepad_SetDevices(const PadDevices& devices);
// Whether the controller service is there (the built-ins' gamepad_is_supported).
bool Gamepad_ControllersAvailable();
// Once per run, when no controller service is there: the missing-service line on the main console.
void Gamepad_WarnMissing();

// The pad table: 4 controller slots and `rawSlots` raw ones, then the devices attached now.
void Gamepad_Init(int32_t rawSlots);
// Devices came or went: controllers take or leave their slots, raw joysticks their pads.
void Gamepad_DeviceChange();
// The step's poll (the input update, not during playback).
void Gamepad_Update();
// Every pad deleted, the table emptied, the devices closed.
void Gamepad_Shutdown();
