// bounds.cpp - world polygons of the bounding boxes and the tests on them.
#include "draw/skeleton/kit/bounds.h"

#include <algorithm>
#include <cfloat>

namespace skel {

// Polygons are rebuilt in place, so pointers from ContainsPoint or IntersectsSegment hold only
// until the next call. Without updateBox the min and max fields keep their earlier values.
void SkeletonBounds::Update(const Skeleton& skeleton, bool updateBox) {
    size_t used = 0;
    for (const Slot& slot : skeleton.Slots()) {
        const Attachment* a = slot.GetAttachment();
        if (!slot.GetBone().active || !a || a->Type() != AttachmentType::BoundingBox) continue;
        const auto* box = static_cast<const BoundingBoxAttachment*>(a);
        // Entries from the last call are reused to save allocations; the resize after the loop
        // drops those left over.
        if (used == m_polygons.size()) m_polygons.emplace_back();
        BoundsPolygon& p = m_polygons[used++];
        p.attachment = box;
        p.vertices.resize(static_cast<size_t>(box->worldVerticesLength));
        box->ComputeWorldVertices(skeleton, slot, 0, box->worldVerticesLength, p.vertices.data(), 0, 2);
    }
    m_polygons.resize(used);
    if (!updateBox) return;
    // Starting inside out lets the first vertex set both ends of each range.
    minX = minY = FLT_MAX;
    maxX = maxY = -FLT_MAX;
    for (const BoundsPolygon& p : m_polygons)
        for (size_t i = 0; i + 1 < p.vertices.size(); i += 2) {
            minX = std::min(minX, p.vertices[i]);
            maxX = std::max(maxX, p.vertices[i]);
            minY = std::min(minY, p.vertices[i + 1]);
            maxY = std::max(maxY, p.vertices[i + 1]);
        }
    if (m_polygons.empty()) minX = minY = maxX = maxY = 0;
}

// Counts the edges crossed to the left of the point; an odd count means inside. In a square from 0
// to 10, the point (5, 5) passes only the edge at x = 0.
bool SkeletonBounds::PolygonContainsPoint(const BoundsPolygon& polygon, float x, float y) {
    const std::vector<float>& v = polygon.vertices;
    const size_t n = v.size() / 2;
    bool inside = false;
    // j trails i and starts at the last vertex, so the closing edge is tested too.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float yi = v[i * 2 + 1], yj = v[j * 2 + 1];
        // The uneven comparisons count a vertex exactly at y once where an outline passes through
        // it. They also skip level edges, so yj - yi below is not zero.
        if ((yi < y && yj >= y) || (yj < y && yi >= y)) {
            const float xi = v[i * 2], xj = v[j * 2];
            if (xi + (y - yi) / (yj - yi) * (xj - xi) < x) inside = !inside;
        }
    }
    return inside;
}

// Only edges count, so a segment wholly inside the polygon gives false.
bool SkeletonBounds::PolygonIntersectsSegment(const BoundsPolygon& polygon, float x1, float y1, float x2, float y2) {
    const std::vector<float>& v = polygon.vertices;
    const size_t n = v.size() / 2;
    if (n < 2) return false;
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const double ax = v[i * 2], ay = v[i * 2 + 1], bx = v[j * 2], by = v[j * 2 + 1];
        const double ex = bx - ax, ey = by - ay;
        const double den = dx * ey - dy * ex;
        // Parallel lines and edges of zero length have no single crossing and would divide by
        // zero.
        if (den == 0) continue;
        // t is the place along the segment and u along the edge. From (0, 5) to (10, 5) against an
        // edge from (4, 0) to (4, 10), den is 100, t is 0.4 and u is 0.5.
        const double t = ((ax - x1) * ey - (ay - y1) * ex) / den;
        const double u = ((ax - x1) * dy - (ay - y1) * dx) / den;
        if (t >= 0 && t <= 1 && u >= 0 && u <= 1) return true;
    }
    return false;
}

// Does not consult the enclosing box, so it also works after an Update that left the box alone.
const BoundsPolygon* SkeletonBounds::ContainsPoint(float x, float y) const {
    for (const BoundsPolygon& p : m_polygons)
        if (PolygonContainsPoint(p, x, y)) return &p;
    return nullptr;
}

const BoundsPolygon* SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
    for (const BoundsPolygon& p : m_polygons)
        if (PolygonIntersectsSegment(p, x1, y1, x2, y2)) return &p;
    return nullptr;
}

}  // namespace skel
