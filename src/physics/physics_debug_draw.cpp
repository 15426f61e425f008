// physics_debug_draw.cpp - debug drawing of the whole world (through the library) and of one
// instance's body (shapes and joints), with the runner's primitives.
#include "physics/physics_debug_draw.h"

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_pulley_joint.h>

#include <cmath>

#include "gfx/batch/primitives.h"
#include "gfx/state/draw_state.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"

// Draws physics shapes in pixels along two separate paths. CPhysicsDebugRender answers the
// library's callbacks, taking the scale from its world and setting the colour before it draws, so
// that world must outlive the drawing. CPhysicsObject::DebugDraw walks one body's fixtures and
// joints with a factor from its caller and leaves the current colour as it is.
uint32_t PhysicsDebug_Colour(const b2Color& c) {
    // The step through int32_t keeps a negative channel defined, which a direct float to unsigned
    // cast would not. Red 0.9 gives 230 (0xE6), green and blue 0.7 give 179 (0xB3), packed as
    // 0xB3B3E6.
    const auto channel = [](float v) { return uint32_t(int32_t(v * 256.0f)) & 0xFFu; };
    return channel(c.r) | channel(c.g) << 8 | channel(c.b) << 16;
}

uint32_t PhysicsDebug_LibraryFlags(uint32_t runnerFlags) {
    uint32_t out = 0;
    // The two sides number their bits differently, so they are mapped one by one and bits without
    // a counterpart here are dropped. Runner flags 13 (1, 4 and 8) become shape, centre of mass
    // and box bits.
    if (runnerFlags & 1) out |= b2Draw::e_shapeBit;
    if (runnerFlags & 2) out |= b2Draw::e_jointBit;
    if (runnerFlags & 4) out |= b2Draw::e_centerOfMassBit;
    if (runnerFlags & 8) out |= b2Draw::e_aabbBit;
    if (runnerFlags & 64) out |= b2Draw::e_pairBit;
    return out;
}

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
    // Scale is metres per pixel, so its inverse takes metres to pixels: at 0.1, k is 10 and 2.5 m
    // lands on pixel 25.
    const float k = 1.0f / world->Scale();
    GR_SetColour(PhysicsDebug_Colour(colour));
    for (int32 i = 0; i < count; ++i) {
        const b2Vec2& p = v[i];
        // The remainder closes the outline: with four vertices the last line runs from v[3] back
        // to v[0].
        const b2Vec2& q = v[(i + 1) % count];
        GR_Draw_Line(p.x * k, p.y * k, q.x * k, q.y * k);
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
    const float k = 1.0f / world->Scale();
    GR_SetColour(PhysicsDebug_Colour(colour));
    // A fan around v[0], which fills the shape because the library's polygons are convex. Five
    // vertices give triangles 0-1-2, 0-2-3 and 0-3-4; fewer than three give none.
    for (int32 i = 1; i + 1 < count; ++i)
        GR_Draw_Triangle(v[0].x * k, v[0].y * k, v[i].x * k, v[i].y * k, v[i + 1].x * k, v[i + 1].y * k, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float radius, const b2Color& colour) {
    const float k = 1.0f / world->Scale();
    GR_SetColour(PhysicsDebug_Colour(colour));
    // The ellipse takes opposite corners of its bounds, and the last argument asks for an outline.
    GR_Draw_Ellipse((c.x - radius) * k, (c.y - radius) * k, (c.x + radius) * k, (c.y + radius) * k, true);
}

// The axis is left unnamed and unused, so a filled disc does not show how its body is turned.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float radius, const b2Vec2&, const b2Color& colour) {
    const float k = 1.0f / world->Scale();
    GR_SetColour(PhysicsDebug_Colour(colour));
    GR_Draw_Ellipse((c.x - radius) * k, (c.y - radius) * k, (c.x + radius) * k, (c.y + radius) * k, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
    const float k = 1.0f / world->Scale();
    GR_SetColour(PhysicsDebug_Colour(colour));
    GR_Draw_Line(p1.x * k, p1.y * k, p2.x * k, p2.y * k);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
    const float k = 1.0f / world->Scale();
    const b2Vec2 p = xf.p;
    // The 0.4 is in metres and is added before scaling, so the arms grow and shrink with k.
    const b2Vec2 xAxis = p + 0.4f * xf.q.GetXAxis();
    const b2Vec2 yAxis = p + 0.4f * xf.q.GetYAxis();
    // Colours are 0xBBGGRR, so the x arm is red and the y arm below is blue.
    GR_SetColour(0x0000FF);
    GR_Draw_Line(p.x * k, p.y * k, xAxis.x * k, xAxis.y * k);
    GR_SetColour(0xFF0000);
    GR_Draw_Line(p.x * k, p.y * k, yAxis.x * k, yAxis.y * k);
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float radius, const uint32_t* colours, int32 count) {
    const float k = 1.0f / world->Scale();
    for (int32 i = 0; i < count; ++i) {
        // The mask drops alpha from the top byte; without a colour array the particles are black.
        GR_SetColour(colours ? colours[i] & 0xFFFFFFu : 0);
        const b2Vec2 c = centres[i];
        GR_Draw_Ellipse((c.x - radius) * k, (c.y - radius) * k, (c.x + radius) * k, (c.y + radius) * k, true);
    }
}

// Points come from the library's own debug helpers, which nothing here asks for.
void CPhysicsDebugRender::DrawPoint(const b2Vec2&, float, const b2Color&) {}

void CPhysicsObject::DebugDraw(float k) const {
    const b2Vec2 bp = body->GetPosition();
    const b2Rot rot(body->GetAngle());
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_circle) {
            // The bounds are centred on the body's position, with no offset of the shape's own
            // added.
            const float r = shape->m_radius;
            GR_Draw_Ellipse((bp.x - r) * k, (bp.y - r) * k, (bp.x + r) * k, (bp.y + r) * k, true);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            const auto* poly = static_cast<const b2PolygonShape*>(shape);
            const int32 n = poly->m_count;
            for (int32 i = 0; i < n; ++i) {
                // Vertices are local to the body, so they are turned first and moved second: (1,
                // 0) on a body at (5, 5) turned 90 degrees lands on (5, 6).
                const b2Vec2 p = b2Mul(rot, poly->m_vertices[i]) + bp;
                const b2Vec2 q = b2Mul(rot, poly->m_vertices[(i + 1) % n]) + bp;
                GR_Draw_Line(p.x * k, p.y * k, q.x * k, q.y * k);
            }
        }
    }
    // A joint is listed by both bodies it connects, so drawing both instances draws it twice.
    for (const b2JointEdge* e = body->GetJointList(); e; e = e->next) {
        const b2Joint* joint = e->joint;
        const b2Vec2 a = joint->GetAnchorA(), b = joint->GetAnchorB();
        switch (joint->GetType()) {
        case e_revoluteJoint:
            // The 2 is added after scaling, which keeps the cross four pixels wide at any world
            // scale.
            GR_Draw_Line(a.x * k - 2, a.y * k - 2, a.x * k + 2, a.y * k + 2);
            GR_Draw_Line(a.x * k - 2, a.y * k + 2, a.x * k + 2, a.y * k - 2);
            break;
        case e_prismaticJoint: GR_Draw_Line(a.x * k, a.y * k, bp.x * k, bp.y * k); break;
        case e_distanceJoint: GR_Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k); break;
        case e_pulleyJoint: {
            const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
            const b2Vec2 ga = pulley->GetGroundAnchorA(), gb = pulley->GetGroundAnchorB();
            // Only this body's side of the rope is drawn, up to its own ground anchor; the other
            // body's draw adds the other side. The cast is there because the library's GetBodyA is
            // not const.
            if (const_cast<b2Joint*>(joint)->GetBodyA() == body) GR_Draw_Line(a.x * k, a.y * k, ga.x * k, ga.y * k);
            else GR_Draw_Line(b.x * k, b.y * k, gb.x * k, gb.y * k);
            GR_Draw_Line(ga.x * k, ga.y * k, gb.x * k, gb.y * k);
            break;
        }
        default: break;
        }
    }
}
