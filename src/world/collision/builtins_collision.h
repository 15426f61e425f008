// builtins_collision.h - registration of the collision and instance query built-ins, and the
// geometry tests they share (single precision, no instances involved).
#pragma once

#include <cstdint>

void Builtins_RegisterCollision();

// 1 inside (bounds included, corners taken as given), else 0.
int32_t Geometry_PointInRectangle(float px, float py, float x1, float y1, float x2, float y2);
int32_t Geometry_PointInCircle(float px, float py, float cx, float cy, float r);
// Barycentric: inside when both weights are >= 0 and their sum is below 1.
bool Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
// 0 apart, 1 the source wholly inside, 2 overlapping.
int32_t Geometry_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                      float dy2);
int32_t Geometry_RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r);
int32_t Geometry_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2,
                                     float x3, float y3);
