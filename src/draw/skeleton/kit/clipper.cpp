// clipper.cpp - ear-clipping the clip polygon into triangles and cutting each drawn triangle
// against each of them (Sutherland-Hodgman), with texture coordinates interpolated.
#include "draw/skeleton/kit/clipper.h"

#include <cmath>

namespace skel {

namespace {

// One corner of a piece being cut: its position and the texture coordinates that belong there. The
// four travel together, so a corner made by a cut gets its u, v from the same fraction as its x,
// y.
struct ClipPoint {
    float x, y, u, v;
};

// Twice the signed area of a, b, p: positive when p lies left of a -> b, zero on the line. With a
// (0,0), b (1,0) and p (0,1) it gives 1.
float ClipCross(float ax, float ay, float bx, float by, float px, float py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Needs a, b, c counter-clockwise. Points on an edge count as inside, so a vertex touching a
// candidate ear blocks it.
bool ClipPointInTriangle(const std::vector<float>& p, size_t a, size_t b, size_t c, size_t q) {
    const float px = p[q * 2], py = p[q * 2 + 1];
    return ClipCross(p[a * 2], p[a * 2 + 1], p[b * 2], p[b * 2 + 1], px, py) >= 0 &&
           ClipCross(p[b * 2], p[b * 2 + 1], p[c * 2], p[c * 2 + 1], px, py) >= 0 &&
           ClipCross(p[c * 2], p[c * 2 + 1], p[a * 2], p[a * 2 + 1], px, py) >= 0;
}

// Ear clipping of a counter-clockwise simple polygon into triangles (6 floats each).
void ClipTriangulate(const std::vector<float>& polygon, std::vector<float>* out) {
    out->clear();
    std::vector<size_t> left;
    for (size_t i = 0; i < polygon.size() / 2; ++i) left.push_back(i);
    size_t guard = 0;
    while (left.size() > 3 && guard < left.size() * left.size() + 8) {
        ++guard;
        bool cut = false;
        for (size_t i = 0; i < left.size(); ++i) {
            // The neighbours wrap round: with five corners left and i = 0, a is left[4] and c is
            // left[1].
            const size_t a = left[(i + left.size() - 1) % left.size()], b = left[i], c = left[(i + 1) % left.size()];
            // A reflex or straight corner is no ear.
            if (ClipCross(polygon[a * 2], polygon[a * 2 + 1], polygon[b * 2], polygon[b * 2 + 1], polygon[c * 2],
                          polygon[c * 2 + 1]) <= 0)
                continue;
            bool blocked = false;
            for (size_t q : left)
                if (q != a && q != b && q != c && ClipPointInTriangle(polygon, a, b, c, q)) {
                    blocked = true;
                    break;
                }
            if (blocked) continue;
            for (size_t k : {a, b, c}) out->insert(out->end(), {polygon[k * 2], polygon[k * 2 + 1]});
            // Erasing keeps the order of the rest, so the remaining corners are still
            // counter-clockwise. Each pass either removes one corner or leaves the loop.
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
            cut = true;
            break;
        }
        if (!cut) break;  // not simple: what is left is dropped
    }
    if (left.size() == 3)
        for (size_t k : left) out->insert(out->end(), {polygon[k * 2], polygon[k * 2 + 1]});
}

// Keeps the part of `in` to the left of the edge a -> b.
void ClipAgainstEdge(const std::vector<ClipPoint>& in, float ax, float ay, float bx, float by,
                     std::vector<ClipPoint>* out) {
    // `out` is emptied before `in` is read, so they must be two different vectors; ClipTriangles
    // swaps a pair between edges.
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        const ClipPoint& p = in[i];
        const ClipPoint& q = in[(i + 1) % in.size()];
        const float sp = ClipCross(ax, ay, bx, by, p.x, p.y), sq = ClipCross(ax, ay, bx, by, q.x, q.y);
        if (sp >= 0) out->push_back(p);
        if ((sp >= 0) != (sq >= 0)) {
            // The signs differ here, so the divisor is not zero. Distances 3 and -1 give t = 0.75,
            // three quarters of the way from p to q.
            const float t = sp / (sp - sq);
            out->push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.u + (q.u - p.u) * t, p.v + (q.v - p.v) * t});
        }
    }
}

}  // namespace

void SkeletonClipping::ClipStart(const Skeleton& skeleton, const Slot& slot, const ClippingAttachment* clip) {
    if (m_clip || !clip || clip->worldVerticesLength < 6) return;
    std::vector<float> polygon(static_cast<size_t>(clip->worldVerticesLength));
    clip->ComputeWorldVertices(skeleton, slot, 0, clip->worldVerticesLength, polygon.data(), 0, 2);
    // Shoelace sum, twice the signed area. Only its sign matters: negative means clockwise, and
    // the points are then reversed because the ear test and the windows expect counter-clockwise.
    float area = 0;
    const size_t n = polygon.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        area += polygon[i * 2] * polygon[j * 2 + 1] - polygon[j * 2] * polygon[i * 2 + 1];
    }
    if (area < 0)
        for (size_t i = 0; i < n / 2; ++i) {
            std::swap(polygon[i * 2], polygon[(n - 1 - i) * 2]);
            std::swap(polygon[i * 2 + 1], polygon[(n - 1 - i) * 2 + 1]);
        }
    ClipTriangulate(polygon, &m_windows);
    m_clip = clip;
}

void SkeletonClipping::ClipEnd(const Slot& slot) {
    if (m_clip && m_clip->endSlot == slot.Data().index) ClipEnd();
}

void SkeletonClipping::ClipEnd() {
    m_clip = nullptr;
    m_windows.clear();
}

void SkeletonClipping::ClipTriangles(const float* vertices, const uint16_t* triangles, size_t indexCount,
                                     const float* uvs) {
    m_vertices.clear();
    m_uvs.clear();
    m_triangles.clear();
    std::vector<ClipPoint> poly, next;
    for (size_t t = 0; t + 2 < indexCount; t += 3) {
        // Each triangle is cut afresh against each window. The windows tile the polygon, so the
        // pieces together make up the visible part.
        for (size_t w = 0; w + 5 < m_windows.size(); w += 6) {
            poly.clear();
            for (size_t k = 0; k < 3; ++k) {
                const size_t i = triangles[t + k];
                poly.push_back({vertices[i * 2], vertices[i * 2 + 1], uvs[i * 2], uvs[i * 2 + 1]});
            }
            const float* win = &m_windows[w];
            for (int e = 0; e < 3 && !poly.empty(); ++e) {
                const int f = (e + 1) % 3;
                ClipAgainstEdge(poly, win[e * 2], win[e * 2 + 1], win[f * 2], win[f * 2 + 1], &next);
                poly.swap(next);
            }
            // Indexes are 16-bit, so a piece that would take the vertex count past 65535 is left
            // out whole.
            if (poly.size() < 3 || m_vertices.size() / 2 + poly.size() > 65535) continue;
            const uint16_t base = static_cast<uint16_t>(m_vertices.size() / 2);
            for (const ClipPoint& p : poly) {
                m_vertices.insert(m_vertices.end(), {p.x, p.y});
                m_uvs.insert(m_uvs.end(), {p.u, p.v});
            }
            // The piece is convex, so a fan from its first corner covers it: five corners at base
            // 10 give (10,11,12), (10,12,13), (10,13,14).
            for (size_t k = 1; k + 1 < poly.size(); ++k)
                m_triangles.insert(m_triangles.end(), {base, static_cast<uint16_t>(base + k), static_cast<uint16_t>(base + k + 1)});
        }
    }
}

}  // namespace skel
