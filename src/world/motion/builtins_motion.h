// builtins_motion.h - registration of the game family's motion built-ins (motion and moves, path
// following, motion grids, planners) and of the resource family's path built-ins.
#pragma once

void Builtins_RegisterMotion();
void Builtins_RegisterPaths();
