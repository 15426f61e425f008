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

bool ChainLinksLongEnough(const std::vector<b2Vec2>& points, bool loop) {
    const size_t links = loop ? points.size() : points.size() - 1;
    for (size_t i = 0; i < links; ++i)
        if (b2DistanceSquared(points[i], points[(i + 1) % points.size()]) <= b2_linearSlop * b2_linearSlop) return false;
    return true;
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
    if (kind == FixtureShape::Polygon) {
        if (points.size() <= 2 || Welded(points).size() < 3 || TwiceArea(Welded(points)) <= 4 * b2_linearSlop * b2_linearSlop) {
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
        if (closedLoop && points.size() >= 3 && linksOk) chain->CreateLoop(points.data(), int32_t(points.size()));
        else if (!closedLoop && linksOk)
            chain->CreateChain(points.data(), int32_t(points.size()), points.front(), points.back());
        else {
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
