// legacy3d.h - 3D drawing of games outside the version-2 mode: the 3D switch, the legacy
// projections, immediate primitives staged vertex by vertex in the 36-byte layout, and the six
// ready-made shapes. A model being built attaches a recorder that takes the primitives instead of
// the batcher.
#pragma once

#include <cstdint>

struct CTPageEntry;
struct Vertex36;

// Kinds of primitive (the batcher's numbering).
constexpr int32_t PRIM3D_POINTS = 1;
constexpr int32_t PRIM3D_LINES = 2;
constexpr int32_t PRIM3D_LINE_STRIP = 3;
constexpr int32_t PRIM3D_TRIANGLES = 4;
constexpr int32_t PRIM3D_TRIANGLE_STRIP = 5;
constexpr int32_t PRIM3D_TRIANGLE_FAN = 6;
constexpr int32_t PRIM3D_MAX_VERTS = 1001;

// What a texture argument names: none, a texture-table id, or a texture-page entry.
struct Legacy3DTexture {
    int32_t id = -1;
    const CTPageEntry* entry = nullptr;
    // Identifies the argument for a model's per-texture cache: the id, or the entry's address.
    intptr_t Key() const { return entry ? reinterpret_cast<intptr_t>(entry) : intptr_t(id); }
};

// Turns 3D drawing on or off (perspective and hidden-surface removal follow); true.
bool GR_Set3DMode(bool on);
bool GR_Get3DMode();

void GR_SetProjection(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup, float yup,
                      float zup);
void GR_SetProjectionExt(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup, float yup,
                         float zup, float angle, float aspect, float znear, float zfar);
void GR_SetProjectionOrtho(float x, float y, float width, float height, float angle);
void GR_SetProjectionPerspective(float x, float y, float width, float height, float angle);

void GR_Prim3D_Begin(int32_t kind, const Legacy3DTexture& texture);
void GR_Prim3D_Vertex(float x, float y, float z);
void GR_Prim3D_VertexColour(float x, float y, float z, int32_t colour, float alpha);
void GR_Prim3D_VertexTexture(float x, float y, float z, float u, float v);
void GR_Prim3D_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha);
void GR_Prim3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void GR_Prim3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, float alpha);
void GR_Prim3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void GR_Prim3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                         int32_t colour, float alpha);
void GR_Prim3D_End();
// The vertices staged since the last begin (tests).
const Vertex36* GR_Prim3D_Staged(int32_t* count);

void GR_Draw3D_Block(float x1, float y1, float z1, float x2, float y2, float z2, const Legacy3DTexture& texture,
                     float hrepeat, float vrepeat);
void GR_Draw3D_Cylinder(float x1, float y1, float z1, float x2, float y2, float z2, const Legacy3DTexture& texture,
                        float hrepeat, float vrepeat, bool closed, int32_t steps);
void GR_Draw3D_Cone(float x1, float y1, float z1, float x2, float y2, float z2, const Legacy3DTexture& texture,
                    float hrepeat, float vrepeat, bool closed, int32_t steps);
void GR_Draw3D_Ellipsoid(float x1, float y1, float z1, float x2, float y2, float z2, const Legacy3DTexture& texture,
                         float hrepeat, float vrepeat, int32_t steps);
void GR_Draw3D_Wall(float x1, float y1, float z1, float x2, float y2, float z2, const Legacy3DTexture& texture,
                    float hrepeat, float vrepeat);
void GR_Draw3D_Floor(float x1, float y1, float z1, float x2, float y2, float z2, const Legacy3DTexture& texture,
                     float hrepeat, float vrepeat);

// While a model builds its geometry, every ended primitive goes to this sink instead of the batcher.
using Prim3DSink = void (*)(void* context, int32_t kind, int32_t count, const Vertex36* vertices);
void GR_Prim3D_Attach(Prim3DSink sink, void* context);
void GR_Prim3D_Detach();

// Back to no 3D drawing and an empty staging list (start-up runs twice in one process).
void Legacy3D_Reset();
