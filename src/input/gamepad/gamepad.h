// gamepad.h - the pad objects scripts address by their slot in the pad table: current and
// previous buttons, axes and hats, the per-pad threshold and dead zone, vibration, description,
// product GUID and controller mapping; and the system event each change of connection posts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/value/value.h"

struct GamepadMapping;

// Query flags carried by button and axis indexes.
constexpr int32_t GAMEPAD_AXIS_AS_BUTTON = 0x1000;  // button index: read axis n as a button
constexpr int32_t GAMEPAD_NEGATIVE_HALF = 0x2000;   // ... its negative half
constexpr int32_t GAMEPAD_IGNORED_FLAG = 0x4000;
constexpr int32_t GAMEPAD_BUTTON_AS_AXIS = 0x1000;  // axis index: read button n
constexpr int32_t GAMEPAD_INVERT = 0x8000;          // axis index: the sign turned
constexpr int32_t GAMEPAD_DESCRIPTION_MAX = 512;
// The asynchronous sub-number of system events.
constexpr int32_t GAMEPAD_SYSTEM_EVENT = 75;

class CGamepad {
public:
    CGamepad(int32_t buttons, int32_t axes);
    ~CGamepad();  // a mapping only this pad holds (one under test) goes with it
    CGamepad(const CGamepad&) = delete;
    CGamepad& operator=(const CGamepad&) = delete;

    void SetValues(const float* buttons, const float* axes);
    void SetValuesAndHats(const float* buttons, const float* axes, const int32_t* hats);
    void Resize(int32_t buttons, int32_t axes);
    void ResizeWithHats(int32_t buttons, int32_t axes, int32_t hats);
    void SetConnected(bool connected);
    void Clear();
    void SetDescription(const char* text);
    void SetGuid(const uint8_t bytes[16]);
    void SetVibration(float left, float right);

    float ButtonValue(int32_t button) const;
    bool ButtonDown(int32_t button) const;
    bool ButtonPressed(int32_t button) const;
    bool ButtonReleased(int32_t button) const;
    float AxisValue(int32_t axis) const;

    bool SetOption(const char* name, const RValue* value);
    const RValue* FindOption(const char* name) const;

    bool connected = false;
    int32_t buttonCount = 0, axisCount = 0, hatCount = 0;
    std::vector<float> previousButtons, buttons;
    std::vector<float> axes, previousAxes;
    std::vector<int32_t> hats, previousHats;
    GamepadMapping* mapping = nullptr;
    std::string guid;  // empty: none
    float buttonThreshold = 0.5f;
    float axisDeadZone = 0.0f;
    float vibrationLeft = 0.0f, vibrationRight = 0.0f;
    std::string description;

private:
    // One half of an axis read as a button (flag 0x1000 given), from the current or previous axes.
    float AxisHalf(int32_t button, bool previous) const;
    float Value(int32_t button, bool previous) const;
};

// ----- the pad table (slots may be empty) -----

// Prints the new count on the second console; new slots stay empty; pads beyond it are deleted.
void Gamepad_SetCount(int32_t count);
int32_t Gamepad_Count();
CGamepad* Gamepad_Get(int32_t slot);
void Gamepad_SetSlot(int32_t slot, CGamepad* pad);  // the table owns the pad from then on
int32_t Gamepad_SlotOf(const CGamepad* pad);        // -1 when it is not in the table
// Deletes every pad; the table has no slots afterwards.
void Gamepad_DeleteAll();
// "gamepad discovered" for every connected pad in table order (a game restart).
void Gamepad_PostDiscovered();

// Where connection events go: the system-event map (owned by the receiver from then on) is
// handed here. Until the asynchronous request list takes them, they are raised at once as
// asynchronous system events. Null restores that.
using GamepadEventPoster = void (*)(int32_t map);
void Gamepad_SetEventPoster(GamepadEventPoster poster);
