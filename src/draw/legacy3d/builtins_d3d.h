// builtins_d3d.h - registration of the legacy 3D drawing and 3D model built-ins; the GPU family's
// registration calls them in their places (outside the version-2 mode only).
#pragma once

void Legacy3D_RegisterDrawing();
void Legacy3D_RegisterModels();
