// physics_fixture.h - reusable fixture descriptions (shape, material, body settings) addressed by
// id, bound to instances by the world. Lengths are in metres.
#pragma once

#include <box2d/b2_fixture.h>

#include <cstdint>
#include <memory>
#include <vector>

class CInstance;

enum class FixtureShape : int32_t { None, Circle, Box, Edge, Polygon, Chain };

class CPhysicsFixture {
public:
    explicit CPhysicsFixture(int32_t id);
    ~CPhysicsFixture();
    CPhysicsFixture(const CPhysicsFixture&) = delete;
    CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

    // The shape setters refuse sizes that are not finite numbers (reported; the shape stays).
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetCircleShape(float radius);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool closedLoop);
    // Appends a polygon or chain point; false (with the error reported) when the shape refuses it.
    bool AddPoint(float x, float y);
    bool CheckConvex();
    // Builds the polygon or chain from the point list before a binding; false when the polygon
    // has too few points (reported with the name of the instance's object).
    bool FinishShape(const char* objectName);

    int32_t id;
    float linearDamping = 0, angularDamping = 0;
    bool awake = true, kinematic = false, closedLoop = false;
    FixtureShape kind = FixtureShape::None;
    std::vector<b2Vec2> points;
    b2FixtureDef def;  // def.shape points at `shape`

private:
    void ResetShape(b2Shape* next, FixtureShape nextKind);
    std::unique_ptr<b2Shape> shape;
};

// The fixture table: ids from 1, never reused.
CPhysicsFixture* CPhysicsFixture_Create();
CPhysicsFixture* CPhysicsFixture_Find(int32_t id);
bool CPhysicsFixture_Delete(int32_t id);
// The fixture of an id, or null with "The physics fixture does not exist" reported.
CPhysicsFixture* CPhysicsFixture_Require(int32_t id);
// Forgets every fixture (game end); ids keep counting.
void CPhysicsFixture_DeleteAll();
