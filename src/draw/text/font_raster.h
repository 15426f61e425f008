// font_raster.h - the font-file side of fonts: the FreeType library handle, the texture-size rule
// of a glyph cache, and the process-wide switches scripts set.
#pragma once

#include <cstdint>

// Starts the FreeType library once per process; prints the error on the main console on failure.
void FontRaster_InitLibrary();

// The cache texture's side for a dynamic size `start`: halved while the wanted slots fill less
// than a quarter of it. Cell area is (line height + 4) x (maximum advance + 4) pixels.
int32_t FontRaster_TextureSize(int32_t start, int32_t lineHeight, int32_t maxAdvance, int32_t wantedSlots);
// Slots a width x height texture holds for cells of the given size inside the 2-pixel border.
int32_t FontRaster_SlotCount(int32_t width, int32_t height, int32_t cellWidth, int32_t cellHeight, int32_t wanted);
// Closes a face (FT_Face) opened for a font; null does nothing.
void FontRaster_CloseFace(void* face);
