// lights.h - the ambient colour, eight lights and the lighting switch of 3D drawing. Every change
// lands in two tables: the script table (what the getters answer and user shaders receive) and the
// device table (what the lit built-in program reads through the state objects layer).
#pragma once

#include <cstdint>

constexpr int32_t GR_LIGHTS = 8;

// One light as scripts see it: a directional light keeps its negated unit direction with 1 as the
// fourth value, a point light its position and range; the other vector is all zeros.
struct ScriptLight {
    float enabled = 0.0f;
    int32_t kind = 0;  // 0 directional, 1 point
    float direction[4] = {};
    float positionRange[4] = {};
    float colour[4] = {};
};

// Module start: both tables empty, ambient white, lighting off.
void GR_Lights_InitModule();

// Device table back ends. The first two ignore an index above 7; Enable trusts its caller.
void GR_Light_SetDirectional(int32_t index, float x, float y, float z, uint32_t colour);
void GR_Light_SetPoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void GR_Light_Enable(int32_t index, bool on);
void GR_Light_SetAmbient(uint32_t colour);

// Both tables at once, as the built-ins change them. False for an index outside 0..7.
bool GR_Light_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour);
bool GR_Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
bool GR_Light_SetEnabled(int32_t index, bool on);
void GR_Light_DefineAmbient(uint32_t colour);
void GR_Light_SetLightingSwitch(bool on);

bool GR_Light_LightingSwitch();
uint32_t GR_Light_AmbientWord();
// The script table's entry (null for an index outside 0..7).
const ScriptLight* GR_Light_Script(int32_t index);
// A light's colour word as scripts read it back: each colour float x 255, truncated.
uint32_t GR_Light_ScriptColourWord(int32_t index);

// The light and lighting built-ins: the legacy names, and the version-2 names with their getters.
void GR_Lights_RegisterLegacy();
void GR_Lights_RegisterVersion2();
