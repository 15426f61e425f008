// instance_physics_test.cpp - the fixture an instance hands the physics world for its object's
// shape, and the reports for shapes that cannot be built as asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/instance/instance_doubles.h"
#include "support/runtime_error_fixture.h"

using doubles::World;

namespace {

// Every console line; a non-fatal error shows as "ERROR!!! :: <text>".
std::vector<std::string> g_messages;
void Capture(const char* text) { g_messages.emplace_back(text); }
// The console adds its own newline, so a text that already ends in one shows with two.
std::string Shown(const char* text) { return std::string("ERROR!!! :: ") + text + "\n"; }

// One CreateBody call. The copied def still holds the caller's points pointer, so tests read the
// points vector, which stays valid after the call.
struct Made {
    PhysicsFixtureDef def;
    std::vector<float> points;
    float ox, oy;
};

class TestPhysics : public IPhysicsWorld {
public:
    std::vector<Made> made;
    int destroyed = 0, deleted = 0;
    // A tenth of a metre per pixel keeps expected values easy to derive: 16 pixels become 1.6.
    float PixelToMetre() const override { return 0.1f; }
    CPhysicsObject* CreateBody(const PhysicsFixtureDef& def, CInstance*, float ox, float oy) override {
        // Points are x, y pairs, hence two floats for each counted point.
        made.push_back({def, std::vector<float>(def.points, def.points + 2 * def.pointCount), ox, oy});
        // The handle is only a non-null token. It dangles once made grows or is cleared, which is
        // harmless while the fake's methods ignore the handles they receive.
        return reinterpret_cast<CPhysicsObject*>(&made.back());
    }
    void DestroyBody(CPhysicsObject*) override { ++destroyed; }
    void DeleteObject(CPhysicsObject*) override { ++deleted; }
};

class InstancePhysicsTest : public RuntimeErrorFixture {
protected:
    World world;
    TestPhysics physics;
    std::vector<float> shape;
    void SetUp() override {
        RuntimeErrorFixture::SetUp();
        g_ErrorSettings.headless = true;
        Console_SetDebuggerHook(Capture);
        g_messages.clear();
        world.sprites.sprites[1] = doubles::TestSprite{};
        world.objects.objects[5].traits = {0, 1, -1, 0, true, "obj_ball"};
        // Changing a copy of the current services replaces the physics world and leaves the other
        // entries as they were.
        InstanceServices s = Instance_Services();
        s.physics = &physics;
        Instance_SetServices(s);
    }
    void TearDown() override {
        Console_SetDebuggerHook(nullptr);
        RuntimeErrorFixture::TearDown();
    }
    // The physics data points into the shape member, so the floats outlive this call, but the next
    // call replaces them. An odd trailing float would not be counted.
    void Shape(int32_t kind, std::vector<float> pts) {
        shape = std::move(pts);
        world.objects.physics.shapeKind = kind;
        world.objects.physics.points = shape.data();
        world.objects.physics.pointCount = static_cast<int32_t>(shape.size() / 2);
        world.objects.physics.density = 0.5f;
    }
};

TEST_F(InstancePhysicsTest, CircleShapes) {
    struct Case { float xscale, yscale; float radius, ox; size_t messages; };
    // The radius is 16 pixels times the scale, in metres: 16 * 2 * 0.1 = 3.2. The offset stays in
    // pixels, -16 * 2 = -32. Uneven scales give the unscaled results plus one report.
    const Case cases[] = {{1, 1, 1.6f, -16, 0}, {2, 2, 3.2f, -32, 0}, {2, 1, 1.6f, -16, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xscale);
        g_messages.clear();
        physics.made.clear();
        Shape(0, {16, 16, 16, 0});
        CInstance inst(0, 0, 100001, 5, false);
        inst.SetImageXScale(c.xscale);
        inst.SetImageYScale(c.yscale);
        inst.CreatePhysicsBody(&physics);
        ASSERT_EQ(physics.made.size(), 1u);
        EXPECT_TRUE(physics.made[0].def.circle);
        EXPECT_FLOAT_EQ(physics.made[0].def.radius, c.radius);
        EXPECT_FLOAT_EQ(physics.made[0].ox, c.ox);
        EXPECT_EQ(physics.made[0].def.density, 0.5f);
        EXPECT_EQ(g_messages.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(g_messages[0],
                      Shown("Image scale for physics object using circle collision should not vary across axes: obj_ball\n"));
        }
        EXPECT_EQ(physics.deleted, 0);
        // Detaches the fake handle before inst is destroyed and the next pass clears the storage
        // behind it.
        inst.SetPhysicsBody(nullptr);
    }
}

TEST_F(InstancePhysicsTest, CorruptCircleMakesNoBody) {
    // One point only, where the valid circle above has two.
    Shape(0, {16, 16});
    CInstance inst(0, 0, 100001, 5, false);
    inst.CreatePhysicsBody(&physics);
    EXPECT_TRUE(physics.made.empty());
    EXPECT_EQ(inst.PhysicsBody(), nullptr);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], Shown("Corrupt shape data for obj_ball\n"));
    // The error record holds the bare text, without the console's prefix and extra newline.
    EXPECT_EQ(LastError(), "Corrupt shape data for obj_ball\n");
}

TEST_F(InstancePhysicsTest, PolygonPointsScaledAndReversedWhenMirrored) {
    Shape(2, {0, 0, 10, 0, 10, 20});
    CInstance inst(0, 0, 100001, 5, false);
    inst.SetImageXScale(-1);
    inst.CreatePhysicsBody(&physics);
    ASSERT_EQ(physics.made.size(), 1u);
    // Scaling by -1 and 0.1 gives (0,0), (-1,0), (-1,2). Mirroring flips the winding, and listing
    // the points backwards restores it.
    const std::vector<float> expected = {-1, 2, -1, 0, 0, 0};
    ASSERT_EQ(physics.made[0].points.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(physics.made[0].points[i], expected[i]) << i;
    // Rebuilding destroys the old body through the world first.
    inst.RebuildPhysicsBody(&physics);
    EXPECT_EQ(physics.destroyed, 1);
    // The fake keeps entries of destroyed bodies, so the count covers both builds.
    EXPECT_EQ(physics.made.size(), 2u);
}

TEST_F(InstancePhysicsTest, NothingWithoutWorldSpriteOrPhysicsObject) {
    // The shape is valid, so each call below fails for its own missing piece.
    Shape(1, {0, 0, 4, 0, 4, 4, 0, 4});
    CInstance inst(0, 0, 100001, 5, false);
    inst.CreatePhysicsBody(nullptr);
    inst.SetSpriteIndex(-1);
    inst.CreatePhysicsBody(&physics);
    // The fixture sets up traits for object 5 only, not for 42.
    CInstance other(0, 0, 100002, 42, false);
    other.CreatePhysicsBody(&physics);
    EXPECT_TRUE(physics.made.empty());
}

}  // namespace
