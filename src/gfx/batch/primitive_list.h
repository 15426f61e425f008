// primitive_list.h - the staging list behind scripts' own primitives: up to 1001 vertices of the
// 24-byte layout, staged one by one and handed to the batcher whole at the end.
#pragma once

#include <cstdint>

struct CTPageEntry;

constexpr int32_t GR_PRIMITIVE_MAX_VERTS = 1001;

// Starts a list with a texture id (-1: untextured). The caller has checked the id.
void GR_Primitive_Begin(int32_t kind, int32_t textureId);
// Starts a list on a texture-page entry: texture coordinates then address the entry's image.
void GR_Primitive_BeginEntry(int32_t kind, const CTPageEntry* entry);
void GR_Primitive_AddVertex(float x, float y);
void GR_Primitive_AddVertexColour(float x, float y, uint32_t colour, float alpha);
void GR_Primitive_AddVertexTexture(float x, float y, float u, float v);
void GR_Primitive_AddVertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
void GR_Primitive_End();
// Empties the list (module start).
void GR_Primitive_Reset();
int32_t GR_Primitive_Count();
