// physics_fixture.cpp - the fixture records and their table.
#include "physics/physics_fixture.h"

#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_polygon_shape.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "physics/physics_world.h"
#include "runtime/support/error.h"

namespace {

std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>>& FixtureTable() {
    static auto* table = new std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>>;
    return *table;
}
int32_t g_nextFixtureId = 1;

constexpr size_t kPolygonPoints = 8;

// The library stops the program on shapes it cannot measure (a polygon without area, chain links
// shorter than its tolerance), so such shapes are refused here first.
std::vector<b2Vec2> Welded(const std::vector<b2Vec2>& points) {
    const float weld = 0.5f * b2_linearSlop;
    std::vector<b2Vec2> out;
    for (const b2Vec2& p : points) {
        bool near = false;
        for (const b2Vec2& q : out) near = near || b2DistanceSquared(p, q) < weld * weld;
        if (!near) out.push_back(p);
    }
    return out;
}

// Twice the area enclosed by the points in their order.
float TwiceArea(const std::vector<b2Vec2>& points) {
    float area = 0;
    for (size_t i = 0; i < points.size(); ++i) area += b2Cross(points[i], points[(i + 1) % points.size()]);
    return std::fabs(area);
}

// Whether the library can build a polygon from the points: it welds near points, wraps the rest
// in a hull and stops the program when fewer than three hull points, an edge of no length or a
// hull without area remain. The same steps in the same float arithmetic, with every value finite
// (huge coordinates overflow its products into infinities and then not-a-number).
bool PolygonHullHolds(const std::vector<b2Vec2>& points) {
    const std::vector<b2Vec2> ps = Welded(std::vector<b2Vec2>(points.begin(), points.begin() + int32_t(std::min(points.size(), kPolygonPoints))));
    const int32_t n = int32_t(ps.size());
    if (n < 3) return false;
    for (const b2Vec2& p : ps)
        if (!std::isfinite(p.x * p.x + p.y * p.y)) return false;
    int32_t i0 = 0;
    float x0 = ps[0].x;
    for (int32_t i = 1; i < n; ++i)
        if (ps[size_t(i)].x > x0 || (ps[size_t(i)].x == x0 && ps[size_t(i)].y < ps[size_t(i0)].y)) {
            i0 = i;
            x0 = ps[size_t(i)].x;
        }
    std::vector<b2Vec2> hull;
    for (int32_t ih = i0;;) {
        if (hull.size() >= kPolygonPoints) return false;
        hull.push_back(ps[size_t(ih)]);
        int32_t ie = 0;
        for (int32_t j = 1; j < n; ++j) {
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[size_t(ie)] - hull.back();
            const b2Vec2 v = ps[size_t(j)] - hull.back();
            const float c = b2Cross(r, v);
            if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared())) ie = j;
        }
        ih = ie;
        if (ie == i0) break;
    }
    const size_t m = hull.size();
    if (m < 3) return false;
    float area = 0;
    for (size_t i = 0; i < m; ++i) {
        const b2Vec2 edge = hull[(i + 1) % m] - hull[i];
        // Four times the library's least edge, so that rounding on its side cannot fall short.
        if (!(edge.LengthSquared() > 4 * b2_epsilon * b2_epsilon)) return false;
        area += 0.5f * b2Cross(hull[i] - hull[0], hull[(i + 1) % m] - hull[0]);
    }
    return std::isfinite(area) && area > 4 * b2_epsilon;
}

bool ChainLinksLongEnough(const std::vector<b2Vec2>& points, bool loop) {
    const size_t links = loop ? points.size() : points.size() - 1;
    for (size_t i = 0; i < links; ++i)
        if (b2DistanceSquared(points[i], points[(i + 1) % points.size()]) <= b2_linearSlop * b2_linearSlop) return false;
    return true;
}

// The corner of a loop where it turns the most (the least aligned incoming and outgoing links).
size_t SharpestCorner(const std::vector<b2Vec2>& points) {
    const size_t n = points.size();
    size_t sharpest = 0;
    float leastAligned = 2;
    for (size_t k = 0; k < n; ++k) {
        b2Vec2 in = points[k] - points[(k + n - 1) % n];
        b2Vec2 out = points[(k + 1) % n] - points[k];
        in.Normalize();
        out.Normalize();
        const float aligned = b2Dot(in, out);
        if (aligned < leastAligned) {
            leastAligned = aligned;
            sharpest = k;
        }
    }
    return sharpest;
}

// The library's chain holds from one side only, the right of each link as it runs, so a loop
// wound one way lets everything inside fall out. Traced out and back, every link once each way,
// the chain holds from both sides in either winding, as an edge does. An open chain turns back
// at its far end. A loop turns back at its sharpest corner, where the two passes meet in ends
// that round off like an edge's (on a straight run they could catch a sliding corner), and still
// starts with its own first link.
std::vector<b2Vec2> RetracedChain(const std::vector<b2Vec2>& points, bool loop) {
    const size_t n = points.size();
    std::vector<b2Vec2> out;
    out.reserve(2 * n);
    if (!loop) {
        out = points;
        for (size_t i = n - 1; i-- > 0;) out.push_back(points[i]);
        return out;
    }
    // Out from the turn k round to it, then back round to it: 2n points, the turn twice.
    const size_t k = SharpestCorner(points);
    std::vector<b2Vec2> traced;
    traced.reserve(2 * n);
    for (size_t m = 0; m < n; ++m) traced.push_back(points[(k + m) % n]);
    for (size_t m = 0; m < n; ++m) traced.push_back(points[(k + n - m) % n]);
    // Started at the first point on the way out.
    const size_t first = (n - k) % n;
    for (size_t i = 0; i < 2 * n; ++i) out.push_back(traced[(first + i) % (2 * n)]);
    return out;
}

}  // namespace

CPhysicsFixture::CPhysicsFixture(int32_t fixtureId) : id(fixtureId) {
    def.friction = 0.2f;
    def.restitution = 0;
    def.density = 0;
    def.isSensor = false;
    def.filter.categoryBits = 1;
    def.filter.maskBits = 0xFFFF;
    def.filter.groupIndex = 0;
}

CPhysicsFixture::~CPhysicsFixture() = default;

void CPhysicsFixture::ResetShape(b2Shape* next, FixtureShape nextKind) {
    shape.reset(next);
    def.shape = next;
    kind = nextKind;
    points.clear();
    points.shrink_to_fit();
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
    if (!Physics_CheckFinite("physics_fixture_set_box_shape", halfWidth) ||
        !Physics_CheckFinite("physics_fixture_set_box_shape", halfHeight))
        return;
    // A box keeps a measurable size: the library cannot weigh one without area.
    const float minimum = b2_linearSlop;
    auto* box = new b2PolygonShape;
    box->SetAsBox(std::max(std::fabs(halfWidth), minimum), std::max(std::fabs(halfHeight), minimum));
    ResetShape(box, FixtureShape::Box);
}

void CPhysicsFixture::SetCircleShape(float radius) {
    if (!Physics_CheckFinite("physics_fixture_set_circle_shape", radius)) return;
    // A negative radius would weigh as its mirror yet give the broad phase an inside-out box that
    // it never pairs: a body that falls through everything. Its size is what is meant.
    auto* circle = new b2CircleShape;
    circle->m_radius = std::fabs(radius);
    ResetShape(circle, FixtureShape::Circle);
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
    for (float v : {x1, y1, x2, y2})
        if (!Physics_CheckFinite("physics_fixture_set_edge_shape", v)) return;
    auto* edge = new b2EdgeShape;
    edge->SetTwoSided(b2Vec2(x1, y1), b2Vec2(x2, y2));
    ResetShape(edge, FixtureShape::Edge);
    points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
}

void CPhysicsFixture::SetPolygonShape() {
    ResetShape(new b2PolygonShape, FixtureShape::Polygon);
    points.reserve(kPolygonPoints);
}

void CPhysicsFixture::SetChainShape(bool loop) {
    closedLoop = loop;
    ResetShape(new b2ChainShape, FixtureShape::Chain);
    points.reserve(kPolygonPoints);
}

bool CPhysicsFixture::AddPoint(float x, float y) {
    if (!Physics_CheckFinite("physics_fixture_add_point", x) || !Physics_CheckFinite("physics_fixture_add_point", y))
        return false;
    switch (kind) {
    case FixtureShape::None:
        Error_Show("physics_fixture_add_point called without shape having been set", true);
        return false;
    case FixtureShape::Polygon:
        if (points.size() >= kPolygonPoints) return false;
        points.emplace_back(x, y);
        return CheckConvex();
    case FixtureShape::Chain:
        points.emplace_back(x, y);
        return true;
    default:
        return false;
    }
}

bool CPhysicsFixture::CheckConvex() {
    const size_t count = points.size();
    if (count <= 2) return true;
    for (size_t i = 0; i < count; ++i) {
        const size_t n = (i + 1) % count;
        for (size_t j = 0; j < count; ++j) {
            if (j == i || j == n) continue;
            const float cross = (points[j].y - points[i].y) * (points[n].x - points[i].x) -
                                (points[j].x - points[i].x) * (points[n].y - points[i].y);
            if (cross <= -0.00001f) {
                char text[256];
                std::snprintf(text, sizeof text, "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise",
                              id);
                Error_Show(text, true);
                return false;
            }
        }
    }
    return true;
}

bool CPhysicsFixture::FinishShape(const char* objectName) {
    // A point past the world's reach is that, not a shape too thin to weigh.
    const bool pointed = kind == FixtureShape::Polygon || kind == FixtureShape::Chain;
    if (pointed && !std::all_of(points.begin(), points.end(), Physics_PointFits)) return Physics_RefuseShapeReach();
    if (kind == FixtureShape::Polygon) {
        if (points.size() <= 2 || Welded(points).size() < 3 || TwiceArea(Welded(points)) <= 4 * b2_linearSlop * b2_linearSlop ||
            !PolygonHullHolds(points)) {
            char text[1024];
            std::snprintf(text, sizeof text, "Too few vertices in polygon shape fixture for %s", objectName ? objectName : "");
            Error_Show(text, true);
            return false;
        }
        static_cast<b2PolygonShape*>(shape.get())->Set(points.data(), int32_t(points.size()));
    } else if (kind == FixtureShape::Chain) {
        // A chain shape builds its vertex list once; a new one is made for every binding.
        auto* chain = new b2ChainShape;
        const bool linksOk = points.size() >= 2 && ChainLinksLongEnough(points, closedLoop);
        if (closedLoop && points.size() >= 3 && linksOk) {
            const std::vector<b2Vec2> traced = RetracedChain(points, true);
            chain->CreateLoop(traced.data(), int32_t(traced.size()));
        } else if (!closedLoop && linksOk) {
            // Each end turns back on itself: the link beside it is its neighbour both ways.
            const std::vector<b2Vec2> traced = RetracedChain(points, false);
            chain->CreateChain(traced.data(), int32_t(traced.size()), points[1], points[1]);
        } else {
            delete chain;
            char text[1024];
            std::snprintf(text, sizeof text, "Too few vertices in chain shape fixture for %s", objectName ? objectName : "");
            Error_Show(text, true);
            return false;
        }
        shape.reset(chain);
        def.shape = chain;
    }
    return true;
}

CPhysicsFixture* CPhysicsFixture_Create() {
    const int32_t id = g_nextFixtureId++;
    auto& slot = FixtureTable()[id];
    slot = std::make_unique<CPhysicsFixture>(id);
    return slot.get();
}

CPhysicsFixture* CPhysicsFixture_Find(int32_t id) {
    auto it = FixtureTable().find(id);
    return it == FixtureTable().end() ? nullptr : it->second.get();
}

CPhysicsFixture* CPhysicsFixture_Require(int32_t id) {
    CPhysicsFixture* fixture = CPhysicsFixture_Find(id);
    if (!fixture) Error_Show("The physics fixture does not exist", false);
    return fixture;
}

bool CPhysicsFixture_Delete(int32_t id) { return FixtureTable().erase(id) != 0; }

void CPhysicsFixture_DeleteAll() { FixtureTable().clear(); }
