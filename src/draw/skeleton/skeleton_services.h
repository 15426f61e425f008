// skeleton_services.h - what skeleton sprites need from the layers above them, installed by
// start-up: the current room's speed (the animation rate outside the version-2 mode) and the
// instance events ("Animation Update", "Animation Event") with the event_data map they read.
#pragma once

#include <cstdint>

class CInstance;

// Other-event numbers of the two instance events.
constexpr int32_t SKELETON_EVENT_ANIMATION_UPDATE = 58;
constexpr int32_t SKELETON_EVENT_ANIMATION_EVENT = 59;

struct SkeletonServices {
    // The current room's speed; 0 without a room.
    float (*roomSpeed)() = nullptr;
    // Performs other event `sub` of the instance with itself as self and other.
    void (*performOtherEvent)(CInstance* inst, int32_t sub) = nullptr;
    // Sets the built-in variable event_data to a ds map index (-1 for none).
    void (*setEventData)(int32_t map) = nullptr;
};

void Skeleton_SetServices(const SkeletonServices& services);

// Frames per second of skeleton animations: the game speed in the version-2 mode, else the
// room's speed (30 without a room).
float Skeleton_Rate();
