// builtins_motion.h - registration of the game family's motion built-ins (motion and moves, path
// following, motion grids, planners) and of the resource family's path built-ins.
#pragma once

#include <cstdint>

class CInstance;

void Builtins_RegisterMotion();
void Builtins_RegisterPaths();

// Up to `tries` random places within the room that keep self's box inside it, snapped when asked;
// self moves to the first one free of solid instances and stays put when none is.
void Motion_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap, int32_t tries);
