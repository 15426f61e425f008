// motion_planner.h - the linear and potential-field planners: move an instance one step toward a
// goal avoiding other instances, or simulate those steps from where it stands and record them in
// a path, leaving it where it was.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

struct PotentialSettings {
    float maxRotation = 30;  // degrees
    float rotationStep = 10;
    float ahead = 3;         // look-ahead, in steps
    bool onSpot = true;      // turn when every direction is blocked
};
// Values below 1 are stored as 1.
void Planner_SetPotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot);
const PotentialSettings& Planner_PotentialSettings();

// Whether self placed at (x, y) is free: for target all (-3), of every instance (checkAll) or of
// solid ones; for an object or instance target, of that target's instances.
bool Planner_IsFree(CInstance* self, float x, float y, int32_t target, bool checkAll);
// Degrees counter-clockwise with y downwards, 0 for the same point.
float Planner_PointDirection(float x1, float y1, float x2, float y2);

bool Planner_LinearStep(CInstance* self, float x, float y, float stepSize, int32_t target, bool checkAll);
bool Planner_LinearPath(CInstance* self, CPath* path, float x, float y, float stepSize, int32_t target, bool checkAll);
bool Planner_PotentialStep(CInstance* self, float x, float y, float stepSize, int32_t target, bool checkAll);
bool Planner_PotentialPath(CInstance* self, CPath* path, float x, float y, float stepSize, float factor, int32_t target,
                           bool checkAll);
