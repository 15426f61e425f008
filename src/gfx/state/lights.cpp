// lights.cpp - the two light tables and their back ends.
#include "gfx/state/lights.h"

#include <cmath>

#include "gfx/state/state_manager.h"
#include "gfx/state/state_objects.h"

namespace {

// Keeps the eight lights in two forms inside one static record and hands the device form on to the
// state objects layer. A Define call or GR_Light_SetEnabled checks the index, fills the script
// entry and then calls the matching device function, which edits the device entry and sends the
// whole light. Sending only stores a copy and marks the lighting block, so the GPU sees it at a
// later StateManagerM::Apply. The lighting switch takes another path, through the render state
// cache.
struct Lights {
    bool lighting = false;
    uint32_t ambientWord = 0xFFFFFFFFu;
    ScriptLight script[GR_LIGHTS];
    GfxLight device[GR_LIGHTS];
};

Lights g_lights;

// Scripts read colours back through this factor, which returns every byte exactly.
constexpr float kScriptByteScale = 0.003921569f;

// The unsigned cast turns a negative index into a huge one (-1 becomes 4294967295), so one
// comparison rejects both ends.
bool ValidIndex(int32_t index) { return static_cast<uint32_t>(index) < static_cast<uint32_t>(GR_LIGHTS); }

// Red is the low byte and the top byte is ignored: 0x0000FF80 gives about 0.502, 1, 0 and a fixed
// alpha of 1.
void DeviceColour(uint32_t colour, float out[4]) {
    out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
    out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

// The factor is a hair above 1/255, so the truncation in GR_Light_ScriptColourWord does not fall
// to the byte below.
void ScriptColour(uint32_t colour, float out[4]) {
    out[0] = static_cast<float>(colour & 0xFF) * kScriptByteScale;
    out[1] = static_cast<float>((colour >> 8) & 0xFF) * kScriptByteScale;
    out[2] = static_cast<float>((colour >> 16) & 0xFF) * kScriptByteScale;
    out[3] = 1.0f;
}

void SendDevice(int32_t index) { StateManagerM::SetLight(index, g_lights.device[index]); }

void ClearVector(float v[4]) { v[0] = v[1] = v[2] = v[3] = 0.0f; }

}  // namespace

// Resets both tables but sends nothing to the state objects layer.
void GR_Lights_InitModule() {
    g_lights = Lights{};
    g_lights.device[0].colour[0] = 1.0f;
}

// Leaves enabled and range as they were, so defining a light does not switch it on.
void GR_Light_SetDirectional(int32_t index, float x, float y, float z, uint32_t colour) {
    if (!ValidIndex(index)) return;
    GfxLight& light = g_lights.device[index];
    DeviceColour(colour, light.colour);
    light.kind = 0;
    light.vector[0] = x;
    light.vector[1] = y;
    light.vector[2] = z;
    SendDevice(index);
}

void GR_Light_SetPoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
    if (!ValidIndex(index)) return;
    GfxLight& light = g_lights.device[index];
    DeviceColour(colour, light.colour);
    light.kind = 1;
    light.vector[0] = x;
    light.vector[1] = y;
    light.vector[2] = z;
    light.range = range;
    SendDevice(index);
}

void GR_Light_Enable(int32_t index, bool on) {
    g_lights.device[index].enabled = on;
    SendDevice(index);
}

void GR_Light_SetAmbient(uint32_t colour) {
    float rgba[4];
    DeviceColour(colour, rgba);
    StateManagerM::SetAmbient(rgba);
}

// For (0, 0, -2) the sum is 4 and the scale 0.5: the device gets (0, 0, -1), the script entry its
// negation.
bool GR_Light_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour) {
    if (!ValidIndex(index)) return false;
    // A zero vector gives an infinite scale and NaN directions, kept as they are.
    float sum = dx * dx + dy * dy + dz * dz;
    float scale = 1.0f / static_cast<float>(std::sqrt(static_cast<double>(sum)));
    float ux = scale * dx, uy = scale * dy, uz = scale * dz;
    ScriptLight& s = g_lights.script[index];
    s.direction[0] = -ux;
    s.direction[1] = -uy;
    s.direction[2] = -uz;
    s.direction[3] = 1.0f;
    // Wipes what an earlier point definition of the same light left behind.
    ClearVector(s.positionRange);
    ScriptColour(colour | 0xFF000000u, s.colour);
    s.kind = 0;
    GR_Light_SetDirectional(index, ux, uy, uz, colour);
    return true;
}

bool GR_Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
    if (!ValidIndex(index)) return false;
    ScriptLight& s = g_lights.script[index];
    ClearVector(s.direction);
    s.positionRange[0] = x;
    s.positionRange[1] = y;
    s.positionRange[2] = z;
    s.positionRange[3] = range;
    ScriptColour(colour | 0xFF000000u, s.colour);
    s.kind = 1;
    GR_Light_SetPoint(index, x, y, z, range, colour);
    return true;
}

bool GR_Light_SetEnabled(int32_t index, bool on) {
    if (!ValidIndex(index)) return false;
    g_lights.script[index].enabled = on ? 1.0f : 0.0f;
    GR_Light_Enable(index, on);
    return true;
}

// The script side keeps the whole word, top byte included, while the device side uses its low 24
// bits.
void GR_Light_DefineAmbient(uint32_t colour) {
    g_lights.ambientWord = colour;
    GR_Light_SetAmbient(colour);
}

void GR_Light_SetLightingSwitch(bool on) {
    g_lights.lighting = on;
    GR_SetLighting(on);
}

bool GR_Light_LightingSwitch() { return g_lights.lighting; }
uint32_t GR_Light_AmbientWord() { return g_lights.ambientWord; }

// Points into the live table, so later definitions show through it.
const ScriptLight* GR_Light_Script(int32_t index) { return ValidIndex(index) ? &g_lights.script[index] : nullptr; }

uint32_t GR_Light_ScriptColourWord(int32_t index) {
    const ScriptLight* light = GR_Light_Script(index);
    if (!light) return 0;
    uint32_t word = 0;
    for (int32_t i = 0; i < 4; ++i) {
        // Byte 128 was stored as about 0.50196 and comes back as 128; a light never defined gives
        // 0.
        float scaled = light->colour[i] * 255.0f;
        // Truncation; a value outside the byte range is held to it.
        uint32_t byte = scaled <= 0.0f ? 0u : scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
        word |= byte << (8 * i);
    }
    return word;
}
