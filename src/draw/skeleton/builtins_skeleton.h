// builtins_skeleton.h - the skeleton built-ins (skeleton_*, draw_skeleton*), registered with the
// graphics family.
#pragma once

void Skeleton_RegisterBuiltins();
