// draw_flags.h - switches that draw built-ins set and other drawers read: vector-sprite
// antialiasing and skeleton blend modes. (The corner-id switch lives with the draw colour; the
// draw-event switch with the run state.)
#pragma once

struct DrawFlags {
    bool vectorAntialias = false;
    float vectorAntialiasLevel = 1.0f;
    bool skeletonBlendModes = false;
};
extern DrawFlags g_DrawFlags;

void DrawFlags_Reset();
