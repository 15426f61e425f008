// vector_mesh_draw.h - one placed shape item turned into triangles for the batcher: its meshes'
// fills (solid, gradient, bitmap) and lines, with the optional anti-aliased fringe.
#pragma once

#include <cstdint>
#include <vector>

#include "draw/sprite/vector/vector_data.h"

class CSprite;

// How a shape is placed and coloured.
struct VectorPlacement {
    VectorAffine transform;        // shape points (twentieths of a pixel) to room coordinates
    uint8_t drawColour[4];         // the draw colour with alpha, byte 0 first
    int32_t multiply[4];           // per colour byte, 256 = 1.0
    int32_t add[4];
    bool fringe = false;           // draw the anti-aliased fringe
};

// Draws every mesh of the shape item.
void VectorShape_Draw(const CSprite& sprite, const VectorSprite& data, const VectorItem& shape, const VectorPlacement& at);

// The room-space outline of a shape's filled triangles (three x, y points each), for redrawing
// a clipping shape into the stencil exactly as it was first drawn.
void VectorShape_FillTriangles(const VectorItem& shape, const VectorAffine& transform, std::vector<float>* out);
// Submits untextured triangles (three x, y points each) in one colour.
void VectorShape_DrawTriangles(const std::vector<float>& xy, uint32_t colour);

// The transform of a placement at (x, y) with scales and angle in degrees, after moving the
// shape by (-xorigin, -yorigin) pixels.
VectorAffine VectorShape_WorldTransform(float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                                        float angle);
