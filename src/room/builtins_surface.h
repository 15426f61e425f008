// builtins_surface.h - the surface built-ins (draw_surface*, surface_*).
#pragma once

void Draw_RegisterSurfaceBuiltins();
// Links the surfaces to the run's application surface and empties the surface table.
void Draw_InitSurfaces();
