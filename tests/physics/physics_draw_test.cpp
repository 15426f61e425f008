// Debug drawing on a real device (offscreen GL), pixels read back: the world through the
// library's drawing in its colours and in pixels, the flag mapping, and one body's outline in
// the current colour.
#include <gtest/gtest.h>

#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_revolute_joint.h>

#include "gfx/batch/vertex_builder.h"
#include "gfx/draw_fixture.h"
#include "physics/physics_debug_draw.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"

namespace {

class PhysicsDraw : public DrawFixture {
protected:
    static constexpr float kScale = 0.1f;

    // A box body of half size `half` metres at (x, y) metres.
    b2Body* BoxBody(b2BodyType type, float x, float y, float half) {
        b2BodyDef bd;
        bd.type = type;
        bd.position.Set(x, y);
        b2Body* body = world.World()->CreateBody(&bd);
        b2PolygonShape box;
        box.SetAsBox(half, half);
        body->CreateFixture(&box, type == b2_dynamicBody ? 1.0f : 0.0f);
        return body;
    }
    // Whether the pixel at (x, y) or one of its neighbours has the colour (lines may land a pixel
    // either side).
    static bool Near(const std::vector<uint32_t>& pixels, int32_t x, int32_t y, uint32_t colour) {
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                if (At(pixels, kWidth, x + dx, y + dy) == colour) return true;
        return false;
    }
    std::vector<uint32_t> Drawn(uint32_t flags) {
        CTexture* canvas = StartCanvas();
        world.DrawDebug(flags);
        VertexBuilder_Flush();
        return Read(canvas);
    }

    CPhysicsWorld world{kScale, 60};
};

TEST_F(PhysicsDraw, ColoursAndFlagsOfTheLibraryDrawing) {
    struct Case {
        float r, g, b;
        uint32_t colour;
    } colours[] = {{0.5f, 0.9f, 0.5f, 0x80E680}, {1.0f, 0, 0, 0}, {0, 0, 0.5f, 0x800000}};
    for (const Case& c : colours) EXPECT_EQ(PhysicsDebug_Colour(b2Color(c.r, c.g, c.b)), c.colour);
    struct Flags {
        uint32_t runner, library;
    } flags[] = {{1, 1}, {2, 2}, {4, 16}, {8, 4}, {16, 0}, {32, 0}, {64, 8}, {1 | 4 | 64, 1 | 16 | 8}};
    for (const Flags& f : flags) EXPECT_EQ(PhysicsDebug_LibraryFlags(f.runner), f.library) << f.runner;
}

TEST_F(PhysicsDraw, TheWorldDrawsInPixels) {
    BoxBody(b2_staticBody, 2, 2, 0.5f);  // pixels 15..25
    // Shapes: a static body fills in the library's static colour (0.5, 0.9, 0.5).
    std::vector<uint32_t> shapes = Drawn(1);
    EXPECT_EQ(At(shapes, kWidth, 20, 20), 0xFF80E680u);
    EXPECT_EQ(At(shapes, kWidth, 30, 20), 0xFF000000u);
    // Oriented boxes and core shapes draw nothing.
    std::vector<uint32_t> obb = Drawn(16 | 32);
    EXPECT_EQ(At(obb, kWidth, 20, 20), 0xFF000000u);
    // Centres of mass: the transform's axes, 0.4 metres = 4 pixels, x in red and y in blue.
    std::vector<uint32_t> axes = Drawn(4);
    EXPECT_TRUE(Near(axes, 22, 20, 0xFF0000FFu));
    EXPECT_TRUE(Near(axes, 20, 22, 0xFFFF0000u));
    EXPECT_EQ(At(axes, kWidth, 27, 20), 0xFF000000u);
    EXPECT_EQ(At(axes, kWidth, 20, 27), 0xFF000000u);
}

// One body's debug drawing: its polygon outline and a revolute joint's cross, in the current
// colour.
TEST_F(PhysicsDraw, OneBodyDrawsItsOutlineAndJoints) {
    b2Body* anchor = BoxBody(b2_staticBody, 1, 1, 0.2f);
    b2Body* body = BoxBody(b2_dynamicBody, 3, 2.4f, 1.0f);  // pixels 20..40 x 14..34
    b2RevoluteJointDef def;
    def.Initialize(anchor, body, b2Vec2(1, 1));
    world.World()->CreateJoint(&def);
    CPhysicsObject object(&world, body, -1, 0, 0);
    CPhysicsObject anchorObject(&world, anchor, -1, 0, 0);
    CTexture* canvas = StartCanvas();
    GR_SetColour(0x00FF00);
    object.DebugDraw(1 / kScale);
    GR_SetColour(0xFFFF00);
    anchorObject.DebugDraw(1 / kScale);
    VertexBuilder_Flush();
    std::vector<uint32_t> pixels = Read(canvas);
    EXPECT_TRUE(Near(pixels, 30, 14, 0xFF00FF00u));  // top edge
    EXPECT_TRUE(Near(pixels, 20, 24, 0xFF00FF00u));  // left edge
    EXPECT_EQ(At(pixels, kWidth, 30, 24), 0xFF000000u);  // outline only
    EXPECT_TRUE(Near(pixels, 10, 10, 0xFF00FF00u) || Near(pixels, 10, 10, 0xFFFFFF00u));  // the joint's cross
    EXPECT_TRUE(Near(pixels, 12, 12, 0xFF00FF00u) || Near(pixels, 12, 12, 0xFFFFFF00u));
}

}  // namespace
