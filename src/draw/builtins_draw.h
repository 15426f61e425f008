// builtins_draw.h - the draw built-ins (shapes, primitives, draw state, pixels, screen saves) and
// the colour built-ins, registered in blocks at their places in the graphics family's order.
#pragma once

#include <cstdint>

// The path drawing the world installs: false when the index names no path.
using DrawPathFn = bool (*)(int32_t path, float x, float y, bool absolute);
void Draw_SetPathDrawer(DrawPathFn drawer);

// draw_enable_drawevent.
void Draw_RegisterDrawEventSwitch();
// Screen, pixel, colour, blend, alpha-test, shape and primitive built-ins.
void Draw_RegisterDrawBuiltins();
// The colour built-ins (registered among the draw built-ins).
void Draw_RegisterColourBuiltins();
// shader_enable_corner_id.
void Draw_RegisterCornerIdSwitch();
// draw_enable_skeleton_blendmodes and its query (among the skeleton built-ins).
void Draw_RegisterSkeletonBlendSwitch();
// draw_enable_swf_aa, draw_set_swf_aa_level, draw_get_swf_aa_level.
void Draw_RegisterVectorAntialias();
