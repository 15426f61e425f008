// bounds.h - the bounding-box attachments of a posed skeleton as world polygons, with the box
// that encloses them, point containment and segment crossing.
#pragma once

#include <string>
#include <vector>

#include "draw/skeleton/kit/skeleton.h"

namespace skel {

struct BoundsPolygon {
    std::vector<float> vertices;  // x, y pairs
    const BoundingBoxAttachment* attachment = nullptr;
};

class SkeletonBounds {
public:
    // Collects the polygons of the slots showing a bounding box (in slot order) and their box.
    void Update(const Skeleton& skeleton, bool updateBox);
    const std::vector<BoundsPolygon>& Polygons() const { return m_polygons; }
    float minX = 0, minY = 0, maxX = 0, maxY = 0;

    bool BoxContainsPoint(float x, float y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }
    // The first polygon containing the point (even-odd rule), or null.
    const BoundsPolygon* ContainsPoint(float x, float y) const;
    // The first polygon an edge of which the segment crosses, or null.
    const BoundsPolygon* IntersectsSegment(float x1, float y1, float x2, float y2) const;

    static bool PolygonContainsPoint(const BoundsPolygon& polygon, float x, float y);
    static bool PolygonIntersectsSegment(const BoundsPolygon& polygon, float x1, float y1, float x2, float y2);

private:
    std::vector<BoundsPolygon> m_polygons;
};

}  // namespace skel
