// pad_devices.h - the game controllers and joysticks the system offers, as the pads read them:
// a list of attached devices (each either a recognised controller with a fixed button layout or
// a raw joystick), their current readings and their rumble. The core reads pads only through
// this interface; the SDL layer implements it.
#pragma once

#include <cstdint>

constexpr int32_t PAD_DEVICE_NAME = 128;
constexpr int32_t PAD_RAW_BUTTONS = 128;
constexpr int32_t PAD_RAW_AXES = 40;
constexpr int32_t PAD_RAW_HATS = 4;

struct PadDeviceInfo {
    int32_t id = -1;          // stays the device's while it is attached; never reused
    bool controller = false;  // a recognised controller (fixed layout) rather than a raw joystick
    // Product identity: vendor id and product id little-endian, then six zero bytes and "PIDVID";
    // the system's own identity for devices that report no vendor and product.
    uint8_t guid[16] = {};
    char name[PAD_DEVICE_NAME] = {};
    int32_t buttons = 0, axes = 0, hats = 0;
};

// A controller's reading in the classic layout: button bits (0 up, 1 down, 2 left, 3 right,
// 4 start, 5 back, 6 left stick, 7 right stick, 8 left shoulder, 9 right shoulder, 12 A, 13 B,
// 14 X, 15 Y), triggers 0..255 and sticks with up positive.
struct PadControllerReading {
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0, rightTrigger = 0;
    int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;
};

// A raw joystick's reading: buttons 0/1, axes -32768..32767, hats as direction bits (1 up,
// 2 right, 4 down, 8 left).
struct PadRawReading {
    int32_t buttonCount = 0, axisCount = 0, hatCount = 0;
    uint8_t buttons[PAD_RAW_BUTTONS] = {};
    int16_t axes[PAD_RAW_AXES] = {};
    int32_t hats[PAD_RAW_HATS] = {};
};

struct PadDevices {
    // Starts the service; false when there is none (no pad is ever attached then).
    bool (*open)() = nullptr;
    void (*close)() = nullptr;
    // The attached devices, at most `max`, in the system's order; answers how many were written.
    int32_t (*list)(PadDeviceInfo* out, int32_t max) = nullptr;
    // The latest readings; false when the device is gone or cannot be read.
    bool (*readController)(int32_t id, PadControllerReading* out) = nullptr;
    bool (*readRaw)(int32_t id, PadRawReading* out) = nullptr;
    // Motor strengths 0..65535; a device without motors ignores it.
    void (*rumble)(int32_t id, uint16_t left, uint16_t right) = nullptr;
};

// The system's devices (SDL).
PadDevices PadDevices_System();
