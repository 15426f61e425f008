// gamepad.cpp - the pad objects, their reads with thresholds and dead zones, and the pad table.
#include "input/gamepad/gamepad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <strings.h>

#include "data/ds/ds_tables.h"
#include "input/gamepad/gamepad_mapping.h"
#include "runtime/support/console.h"
#include "runtime/support/seam_registry.h"
#include "world/world_passes.h"

namespace {

// Names are compared without regard to case, and a null name is taken as an empty one.
struct Option {
    std::string name;
    RValue value;
};
// No device of this platform defines options: the table stays empty, and every lookup fails.
std::vector<Option> g_noOptions;

// Owns the pads. A pointer from Gamepad_Get is good only until its slot is given another pad, the
// table shrinks below it or the table is cleared.
std::vector<std::unique_ptr<CGamepad>> g_pads;

// The map goes after the event unless the event's script destroyed it first (a map the script
// made then may have its index).
void RaiseAtOnce(int32_t map) {
    const DsMapHandle made = DsMap_Handle(map);
    // Saved and put back because this can run inside another asynchronous event, whose script must
    // find its own map again afterwards.
    const int32_t saved = g_AsyncLoadMap;
    g_AsyncLoadMap = map;
    Run_AsyncEvent(GAMEPAD_SYSTEM_EVENT);
    g_AsyncLoadMap = saved;
    DsMap_DestroyIfStands(made);
}
Seam<GamepadEventPoster> g_poster{"Gamepad_SetEventPoster"};

// Builds the two-entry event map and hands it on. The pad is named by its slot, so it should
// already be in the table; otherwise the index is -1.
void PostConnection(const CGamepad* pad, bool discovered) {
    const DsMapPair pairs[] = {{"event_type", 0, discovered ? "gamepad discovered" : "gamepad lost"},
                               {"pad_index", double(Gamepad_SlotOf(pad)), nullptr}};
    const int32_t map = DsMap_CreateFromPairs(2, pairs);
    (g_poster ? g_poster : RaiseAtOnce)(map);
}

// Moves the current values to the previous ones and takes in new ones; the pressed and released
// queries compare the two. A null source leaves both as they were.
template <typename T>
void CopyValues(std::vector<T>* previous, std::vector<T>* current, const T* values) {
    if (!values) return;
    *previous = *current;
    // The number copied is the pad's own size, not the source's, so the source must hold at least
    // that many values. Callers with varying counts resize the pad first.
    std::copy(values, values + current->size(), current->begin());
}

}  // namespace

CGamepad::CGamepad(int32_t buttonCount_, int32_t axisCount_) { Resize(buttonCount_, axisCount_); }

CGamepad::~CGamepad() { GamepadMapping_Release(mapping); }

void CGamepad::Resize(int32_t b, int32_t a) {
    // Only a changed count clears the arrays. Raw pads are resized on every poll, and clearing
    // them each time would wipe the previous values that pressed and released depend on.
    if (b != buttonCount) {
        buttonCount = b;
        buttons.assign(size_t(b), 0.0f);
        previousButtons.assign(size_t(b), 0.0f);
    }
    if (a != axisCount) {
        axisCount = a;
        axes.assign(size_t(a), 0.0f);
        previousAxes.assign(size_t(a), 0.0f);
    }
}

void CGamepad::ResizeWithHats(int32_t b, int32_t a, int32_t h) {
    Resize(b, a);
    if (h != hatCount) {
        hatCount = h;
        hats.assign(size_t(h), 0);
        previousHats.assign(size_t(h), 0);
    }
}

void CGamepad::SetValues(const float* newButtons, const float* newAxes) {
    CopyValues(&previousButtons, &buttons, newButtons);
    CopyValues(&previousAxes, &axes, newAxes);
}

void CGamepad::SetValuesAndHats(const float* newButtons, const float* newAxes, const int32_t* newHats) {
    SetValues(newButtons, newAxes);
    CopyValues(&previousHats, &hats, newHats);
}

void CGamepad::SetConnected(bool flag) {
    // Only a change posts an event; polling sets the same state again on every step.
    if (flag != connected) {
        // Stored before the event is posted, since the event may run a script at once and that
        // script can ask whether the pad is connected.
        connected = flag;
        PostConnection(this, flag);
    }
    if (!connected) Clear();
}

// Zeroes current and previous values together, so that with a threshold above 0 a lost pad reports
// neither a press nor a release. The sizes stay.
void CGamepad::Clear() {
    for (auto* v : {&buttons, &previousButtons, &axes, &previousAxes}) std::fill(v->begin(), v->end(), 0.0f);
    for (auto* v : {&hats, &previousHats}) std::fill(v->begin(), v->end(), 0);
}

void CGamepad::SetDescription(const char* text) {
    // Null counts as an empty text, and anything longer than 512 bytes is cut.
    std::string t = text ? text : "";
    if (t.size() > size_t(GAMEPAD_DESCRIPTION_MAX)) t.resize(size_t(GAMEPAD_DESCRIPTION_MAX));
    if (t != description) description = t;
}

// Overwrites the mapping without releasing the old one, so a caller reusing a pad must release it
// first, as the raw binding does.
void CGamepad::SetGuid(const uint8_t bytes[16]) {
    guid = GamepadMapping_GuidText(bytes);
    mapping = GamepadMapping_FindByGuid(bytes);
}

void CGamepad::SetVibration(float left, float right) {
    // Kept within 0 to 1 because the driver multiplies by 65535 and converts to 16 bits.
    vibrationLeft = std::clamp(left, 0.0f, 1.0f);
    vibrationRight = std::clamp(right, 0.0f, 1.0f);
}

// With button 0x3001 and a dead zone of 0.2, axis 1 at -0.6 gives 0.6 and at +0.6 gives 0. Unlike
// AxisValue, the value is not rescaled past the dead zone.
float CGamepad::AxisHalf(int32_t button, bool previous) const {
    int32_t n = button & ~(GAMEPAD_AXIS_AS_BUTTON | GAMEPAD_IGNORED_FLAG);
    const bool negative = (n & GAMEPAD_NEGATIVE_HALF) != 0;
    n &= ~GAMEPAD_NEGATIVE_HALF;
    if (n >= axisCount) return 0.0f;
    const float v = (previous ? previousAxes : axes)[size_t(n)];
    if (negative) return v < -axisDeadZone ? std::fabs(v) : 0.0f;
    return v > axisDeadZone ? v : 0.0f;
}

float CGamepad::Value(int32_t button, bool previous) const {
    // Negative numbers go first, because their sign bits would otherwise look like the query
    // flags.
    if (button < 0) return 0.0f;
    if (button & GAMEPAD_AXIS_AS_BUTTON) return AxisHalf(button, previous);
    if (button >= buttonCount) return 0.0f;
    return (previous ? previousButtons : buttons)[size_t(button)];
}

float CGamepad::ButtonValue(int32_t button) const { return Value(button, false); }

bool CGamepad::ButtonDown(int32_t button) const {
    // The range is tested here as well, because a missing button reads 0 and would count as down
    // once the threshold is 0.
    return button >= 0 && (button & GAMEPAD_AXIS_AS_BUTTON || button < buttonCount) &&
           Value(button, false) >= buttonThreshold;
}

bool CGamepad::ButtonPressed(int32_t button) const {
    // A press is the one read that crosses the threshold: with 0.5, going from 0.4 to 0.6 counts,
    // and staying at 0.6 on the next read does not.
    return ButtonDown(button) && Value(button, true) < buttonThreshold;
}

bool CGamepad::ButtonReleased(int32_t button) const {
    if (button < 0 || (!(button & GAMEPAD_AXIS_AS_BUTTON) && button >= buttonCount)) return false;
    // The mirror of a press: from 0.6 to 0.4 with a threshold of 0.5.
    return Value(button, false) < buttonThreshold && Value(button, true) >= buttonThreshold;
}

float CGamepad::AxisValue(int32_t axis) const {
    if (axis < 0) return 0.0f;
    // A button read as an axis gives its stored value, without dead zone or sign change.
    if (axis & GAMEPAD_BUTTON_AS_AXIS) {
        const int32_t b = axis & ~GAMEPAD_BUTTON_AS_AXIS;
        return b < buttonCount ? buttons[size_t(b)] : 0.0f;
    }
    const int32_t n = axis & ~GAMEPAD_INVERT;
    if (n >= axisCount) return 0.0f;
    const float s = (axis & GAMEPAD_INVERT) ? -1.0f : 1.0f;
    const float v = axes[size_t(n)];
    const float z = axisDeadZone;
    if (z <= 0.0f) return v * s;
    if (std::fabs(v) < z) return 0.0f;
    const float sign = v >= 0.0f ? 1.0f : -1.0f;
    // A dead zone of 1 would make the division below divide by zero, so an axis that got this far
    // counts as fully deflected.
    if (z >= 1.0f) return sign * s;
    // Stretches what lies beyond the dead zone back to the full range, so there is no jump at its
    // edge: 0.6 with a dead zone of 0.2 gives 0.4 / 0.8 = 0.5, or -0.5 when inverted.
    return (std::fabs(v) - z) / (1.0f - z) * sign * s;
}

bool CGamepad::SetOption(const char* name, const RValue*) {
    for (Option& o : g_noOptions)
        if (strcasecmp(o.name.c_str(), name ? name : "") == 0) return true;
    return false;
}

const RValue* CGamepad::FindOption(const char* name) const {
    for (const Option& o : g_noOptions)
        if (strcasecmp(o.name.c_str(), name ? name : "") == 0) return &o.value;
    return nullptr;
}

// ----- the table -----

void Gamepad_SetCount(int32_t count) {
    DebugConsole->Output("Attempting to set gamepadcount to %d\n", count);
    if (count < 0) count = 0;
    g_pads.resize(size_t(count));
}

int32_t Gamepad_Count() { return int32_t(g_pads.size()); }

CGamepad* Gamepad_Get(int32_t slot) {
    return slot >= 0 && slot < Gamepad_Count() ? g_pads[size_t(slot)].get() : nullptr;
}

void Gamepad_SetSlot(int32_t slot, CGamepad* pad) {
    // A slot outside the table does not take the pad, which then still belongs to the caller.
    if (slot < 0 || slot >= Gamepad_Count()) return;
    // Resetting to the same pointer would delete the pad and leave the slot pointing at it, hence
    // the comparison.
    if (g_pads[size_t(slot)].get() != pad) g_pads[size_t(slot)].reset(pad);
}

int32_t Gamepad_SlotOf(const CGamepad* pad) {
    for (size_t i = 0; i < g_pads.size(); ++i)
        if (g_pads[i].get() == pad) return int32_t(i);
    return -1;
}

void Gamepad_DeleteAll() { g_pads.clear(); }

// Posts the events again without touching the pads, as SetConnected stays silent for a pad that is
// already connected.
void Gamepad_PostDiscovered() {
    for (const auto& pad : g_pads)
        if (pad && pad->connected) PostConnection(pad.get(), true);
}

void Gamepad_SetEventPoster(GamepadEventPoster poster) { g_poster = poster; }
