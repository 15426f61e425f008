// physics_debug_draw.h - the library's debug drawing turned into the runner's primitives, in
// pixels and the engine's colours.
#pragma once

#include <box2d/b2_draw.h>

#include <cstdint>

class CPhysicsWorld;

class CPhysicsDebugRender final : public b2Draw {
public:
    explicit CPhysicsDebugRender(const CPhysicsWorld* world) : world(world) {}
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;
    // The particle fluid, drawn with the shapes: an outline circle of the radius around each
    // particle in its colour bytes (alpha ignored). Colours are bytes r, g, b, a.
    void DrawParticles(const b2Vec2* centres, float radius, const uint32_t* colours, int32 count);

private:
    const CPhysicsWorld* world;
};

// The engine colour 0xBBGGRR of a library colour (each channel the low 8 bits of channel x 256).
uint32_t PhysicsDebug_Colour(const b2Color& colour);
// The library's draw flags for the runner's debug-render flags.
uint32_t PhysicsDebug_LibraryFlags(uint32_t runnerFlags);
