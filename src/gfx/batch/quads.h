// quads.h - textured quads: every sprite frame, background, tile, surface and glyph reaches the
// screen through these. One family draws a texture-table entry (whole, a part, with four corner
// colours, tiled) by id; the other draws a texture-page entry, honouring its trimmed margins and
// the ratio between its stored and frame sizes. Angles are in radians; colours 0xBBGGRR with an
// alpha 0..1. Each answers false, drawing nothing, for an id or entry that names no live texture.
#pragma once

#include <cstdint>

struct CTexture;
struct CTPageEntry;

// Below these |angle| values a quad is drawn unrotated.
constexpr float GR_QUAD_ROTATE_THRESHOLD = 0.001f;
constexpr float GR_QUAD_ROTATE_THRESHOLD_GENERAL = 0.0001f;

bool GR_Texture_Draw(int32_t id, float x, float y);
bool GR_Texture_DrawExt(int32_t id, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                        float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, float alpha);
bool GR_Texture_DrawTiled(int32_t id, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                          bool tileHorizontally, bool tileVertically, float left, float top, float width, float height,
                          uint32_t colour, float alpha);

// Entries are written to: a target width or height of 0 becomes 1 in the entry.
bool GR_TPageEntry_Draw(CTPageEntry* entry, float x, float y);
bool GR_TPageEntry_DrawExt(CTPageEntry* entry, float xorigin, float yorigin, float x, float y, float xscale,
                           float yscale, float angle, uint32_t colour, float alpha);
// The part is given in frame coordinates and clipped to the stored image.
bool GR_TPageEntry_DrawPart(CTPageEntry* entry, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool GR_TPageEntry_DrawGeneral(CTPageEntry* entry, float left, float top, float width, float height, float x, float y,
                               float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2,
                               uint32_t colour3, uint32_t colour4, float alpha);
// The frame repeated over the culling bounds.
bool GR_TPageEntry_DrawTiled(CTPageEntry* entry, float xorigin, float yorigin, float x, float y, float xscale,
                             float yscale, bool tileHorizontally, bool tileVertically, uint32_t colour, float alpha);

// One quad, corners TL, TR, BR, BL with (u0, v0) .. (u1, v1) and one colour word each.
void GR_Texture_AddQuad(CTexture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                        float y4, float u0, float v0, float u1, float v1, uint32_t colour1, uint32_t colour2,
                        uint32_t colour3, uint32_t colour4);

// Whether the active camera draws in 2D (the camera code installs the query; without one it does).
using GfxCamera2DQuery = bool (*)();
void GR_SetCamera2DQuery(GfxCamera2DQuery query);
bool GR_CameraIs2D();
