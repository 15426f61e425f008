// builtins_texture.h - the texture built-ins: queries on texture ids and page entries, the global
// texture scale, filtering and repeat; and the texture-group built-ins (flush, prefetch, readiness
// and member lists).
#pragma once

#include <cstdint>

void Draw_RegisterTextureBuiltins();
void Draw_RegisterTextureGroupBuiltins();
struct CTexture;
// Resets the debug level and installs the device's link for the texture debug messages.
void Draw_InitTextureBuiltins();
// Writes the texture debug message for a texture that got or lost its device resources.
void Draw_TextureResourcesEvent(const CTexture* texture, bool made);
