// clipper.h - clipping the triangles of the slots that follow a clipping attachment to its world
// polygon (any simple polygon: it is cut into triangles, each a convex window), until its end slot.
#pragma once

#include <cstdint>
#include <vector>

#include "draw/skeleton/kit/skeleton.h"

namespace skel {

class SkeletonClipping {
public:
    // Starts clipping with the slot's clipping attachment (ignored while already clipping).
    void ClipStart(const Skeleton& skeleton, const Slot& slot, const ClippingAttachment* clip);
    // Ends clipping when `slot` is the clipping attachment's end slot.
    void ClipEnd(const Slot& slot);
    void ClipEnd();
    bool IsClipping() const { return m_clip != nullptr; }
    // Clips triangles (indexes into x, y `vertices` and u, v `uvs`); the results below.
    void ClipTriangles(const float* vertices, const uint16_t* triangles, size_t indexCount, const float* uvs);
    const std::vector<float>& ClippedVertices() const { return m_vertices; }
    const std::vector<float>& ClippedUVs() const { return m_uvs; }
    const std::vector<uint16_t>& ClippedTriangles() const { return m_triangles; }

private:
    const ClippingAttachment* m_clip = nullptr;
    std::vector<float> m_windows;  // clip triangles, 6 floats each, counter-clockwise
    std::vector<float> m_vertices, m_uvs;
    std::vector<uint16_t> m_triangles;
};

}  // namespace skel
