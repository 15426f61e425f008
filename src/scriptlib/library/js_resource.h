// js_resource.h - the global "resource" object: every asset's name mapped to its index, built
// once after the game data is loaded. Asset families belong to later subsystems; each reaches
// this object through a small family record that its owner registers, and a family with no
// record yet simply contributes no names.
#pragma once

#include <cstdint>

// The families in the order their names enter the object: a later family's index wins when two
// assets share a name.
enum JSResourceFamilyId : int32_t {
    JS_RESOURCE_OBJECTS,
    JS_RESOURCE_SPRITES,
    JS_RESOURCE_SOUNDS,
    JS_RESOURCE_AUDIO,
    JS_RESOURCE_BACKGROUNDS,
    JS_RESOURCE_PATHS,
    JS_RESOURCE_FONTS,
    JS_RESOURCE_TIMELINES,
    JS_RESOURCE_SCRIPTS,
    JS_RESOURCE_ROOMS,
    JS_RESOURCE_SHADERS,
    JS_RESOURCE_FAMILY_COUNT
};

// How the object reads one family: its slot count, whether a slot holds an asset, and its name.
struct JSResourceFamily {
    int32_t (*count)() = nullptr;
    bool (*exists)(int32_t index) = nullptr;
    const char* (*name)(int32_t index) = nullptr;
};

// Registers (or, with null, removes) the reader of a family. The record is copied.
void JS_Resource_SetFamily(JSResourceFamilyId id, const JSResourceFamily* family);
// Forgets every family (shutdown, and between runs in one process).
void JS_Resource_ResetFamilies();

// Builds the object from the registered families and binds it as the global "resource"
// (enumerable); nothing happens while there is no global object.
void JS_Resource_Setup();
