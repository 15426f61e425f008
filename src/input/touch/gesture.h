// gesture.h - the gesture recogniser: held touches (mouse devices 0..9, button 1) become gesture
// events (type 13): tap, double tap, drag start, dragging, drag end and flick for one finger;
// pinch start, in, out and end, rotate start, rotating and rotate end for two. It runs once per
// step at the start of the mouse pass, only in the version-2 mode.
#pragma once

#include <cstdint>

enum GestureEventKind : int32_t {
    GESTURE_TAP = 0,
    GESTURE_DOUBLE_TAP = 1,
    GESTURE_DRAG_START = 2,
    GESTURE_DRAGGING = 3,
    GESTURE_DRAG_END = 4,
    GESTURE_FLICK = 5,
    GESTURE_PINCH_START = 6,
    GESTURE_PINCH_IN = 7,
    GESTURE_PINCH_OUT = 8,
    GESTURE_PINCH_END = 9,
    GESTURE_ROTATE_START = 10,
    GESTURE_ROTATING = 11,
    GESTURE_ROTATE_END = 12,
    GESTURE_GLOBAL = 64,  // + kind: the global form
};

// Thresholds; times in microseconds, distances in inches, speeds in inches per second, angles
// in degrees.
struct GestureSettings {
    int64_t dragTime = 160000;
    float dragDistance = 0.1f;
    float flickSpeed = 2.0f;
    int64_t doubleTapTime = 100000;
    float doubleTapDistance = 0.1f;
    float pinchDistance = 0.1f;
    float pinchAngleTowards = 45.0f;
    float pinchAngleAway = 45.0f;
    float pinchOppositeAngle = 45.0f;
    int64_t rotateTime = 160000;
    float rotateAngle = 5.0f;
    bool tapCount = true;
};
extern GestureSettings g_GestureSettings;

// The step's processing (the mouse pass calls it first); nothing outside the version-2 mode.
void Gesture_Update();
// Every gesture, touch record and queued event deleted (with their maps); settings kept.
void Gesture_Shutdown();
// The gesture built-ins (the interaction family registers them in the version-2 mode).
void Gesture_RegisterBuiltins();

// The events the latest step queued (they were dispatched and live until the next step), in
// queue order: false past the end.
bool Gesture_QueuedEvent(int32_t i, int32_t* kind, int32_t* map);

// The microsecond clock the recogniser reads (null: the runner's clock).
void Gesture_SetClock(int64_t (*clock)());
// Pixels per inch across and down (null: the display's, 96 without one).
void Gesture_SetDpi(double (*dpi)(bool y));
