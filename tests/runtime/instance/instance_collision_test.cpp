// instance_collision_test.cpp - an instance against a point, rectangle, line, ellipse and another
// instance, from the integer box through rotated rectangles to the per-pixel mask.
#include <gtest/gtest.h>

#include "runtime/instance/instance_doubles.h"

using doubles::World;

namespace {

enum SpriteId { BOX = 0, FRAMELESS = 1, ROTATED = 2, HOLLOW = 3 };

class InstanceCollisionTest : public ::testing::Test {
protected:
    World world;
    std::vector<std::unique_ptr<CInstance>> insts;

    void SetUp() override {
        doubles::TestSprite box;  // 32 x 32 at the top-left origin
        world.sprites.sprites[BOX] = box;
        doubles::TestSprite none = box;
        none.frames = 0;
        world.sprites.sprites[FRAMELESS] = none;
        doubles::TestSprite rotated = box;
        rotated.kind = SPRITE_COLLISION_ROTATED_RECTANGLE;
        world.sprites.sprites[ROTATED] = rotated;
        // 4 x 4 ring: the middle four pixels are transparent.
        doubles::TestSprite hollow;
        hollow.width = hollow.height = 4;
        hollow.box = {0, 0, 3, 3};
        hollow.kind = SPRITE_COLLISION_PRECISE;
        hollow.mask = {"####", "#..#", "#..#", "####"};
        world.sprites.sprites[HOLLOW] = hollow;
    }
    CInstance* Make(float x, float y, int32_t sprite) {
        insts.push_back(std::make_unique<CInstance>(x, y, 100000 + int32_t(insts.size()), 42, false));
        insts.back()->SetSpriteIndex(sprite);
        return insts.back().get();
    }
};

TEST_F(InstanceCollisionTest, PointAgainstTheBox) {
    CInstance* i = Make(10, 20, BOX);  // box 10..41 x 20..51
    struct Case { float x, y; bool hit; };
    const Case cases[] = {{10, 20, true}, {41, 51, true}, {41.9f, 51.9f, true}, {42, 30, false},
                          {30, 52, false}, {9.99f, 30, false}, {30, 19.5f, false}};
    for (const Case& c : cases) EXPECT_EQ(i->CollisionPoint(c.x, c.y, false), c.hit) << c.x << "," << c.y;
}

TEST_F(InstanceCollisionTest, DestroyedAndFramelessNeverCollide) {
    CInstance* destroyed = Make(0, 0, HOLLOW);
    destroyed->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    CInstance* frameless = Make(0, 0, FRAMELESS);
    CInstance* missing = Make(0, 0, 77);
    CInstance* live = Make(0, 0, BOX);
    for (CInstance* i : {destroyed, frameless, missing}) {
        for (bool precise : {false, true}) {
            EXPECT_FALSE(i->CollisionPoint(0, 0, precise));
            EXPECT_FALSE(i->CollisionRectangle(-5, -5, 5, 5, precise));
            EXPECT_FALSE(i->CollisionLine(-5, 0, 5, 0, precise));
            EXPECT_FALSE(i->CollisionEllipse(-5, -5, 5, 5, precise));
            EXPECT_FALSE(i->CollisionInstance(live, precise));
            EXPECT_FALSE(live->CollisionInstance(i, precise));
        }
    }
    EXPECT_FALSE(live->CollisionInstance(live, false));
}

TEST_F(InstanceCollisionTest, PreciseMaskTransparentPixel) {
    CInstance* i = Make(100, 100, HOLLOW);  // transparent at 101..102
    struct Case { float x, y; bool precise, hit; };
    const Case cases[] = {{101, 101, false, true}, {101, 101, true, false}, {100, 101, true, true},
                          {102.4f, 102.4f, true, false}, {102.6f, 102.6f, true, true}};
    for (const Case& c : cases)
        EXPECT_EQ(i->CollisionPoint(c.x, c.y, c.precise), c.hit) << c.x << "," << c.y << " precise " << c.precise;
    EXPECT_FALSE(i->CollisionRectangle(101, 101, 102, 102, true));
    EXPECT_TRUE(i->CollisionRectangle(101, 101, 102, 102, false));
    EXPECT_TRUE(i->CollisionRectangle(101, 101, 103, 102, true));

    // Against another instance: a 1-pixel box over the hole does not touch the ring when precise.
    doubles::TestSprite dot;
    dot.width = dot.height = 1;
    dot.box = {0, 0, 0, 0};
    world.sprites.sprites[9] = dot;
    CInstance* d = Make(101, 101, 9);
    EXPECT_TRUE(d->CollisionInstance(i, false));
    EXPECT_FALSE(d->CollisionInstance(i, true));
    EXPECT_FALSE(i->CollisionInstance(d, true));
    d->SetPosition(103, 101);
    EXPECT_TRUE(d->CollisionInstance(i, true));
}

TEST_F(InstanceCollisionTest, RectangleLineAndEllipse) {
    CInstance* i = Make(10, 10, BOX);  // box 10..41
    struct Case { float x1, y1, x2, y2; bool rect, line, ellipse; };
    const Case cases[] = {
        {0, 0, 9.5f, 100, false, false, false},    // wholly left
        {42, 0, 50, 50, false, false, false},      // starts at right + 1
        {0, 0, 100, 100, true, true, true},        // across the box
        {0, 0, 11.4f, 11.4f, true, true, false},   // the ellipse curves away from the corner
        {0, 0, 60, 4, false, false, false},        // all above the top
        {0, 30, 60, 5, true, true, true},          // a line that enters from the left
        {30, 0, 30.2f, 60, true, true, true},      // narrower than a pixel: the ellipse is a rectangle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        EXPECT_EQ(i->CollisionRectangle(c.x1, c.y1, c.x2, c.y2, false), c.rect);
        EXPECT_EQ(i->CollisionLine(c.x1, c.y1, c.x2, c.y2, false), c.line);
        EXPECT_EQ(i->CollisionEllipse(c.x1, c.y1, c.x2, c.y2, false), c.ellipse);
    }
}

TEST_F(InstanceCollisionTest, EllipseCentreInsideOnXSkipsTheCornerTest) {
    CInstance* i = Make(10, 10, BOX);
    EXPECT_TRUE(i->CollisionEllipse(20, 0, 30, 12, false));  // centre x inside, y outside
    EXPECT_FALSE(i->CollisionEllipse(0, 0, 11, 11, false));  // centre outside on both, no corner inside
}

TEST_F(InstanceCollisionTest, PointInEllipse) {
    const InstanceBox e{0, 0, 10, 10};
    EXPECT_TRUE(Collision_PointInEllipse(e, 5, 5));
    EXPECT_TRUE(Collision_PointInEllipse(e, 10, 5));
    EXPECT_FALSE(Collision_PointInEllipse(e, 10, 10));
    EXPECT_FALSE(Collision_PointInEllipse({0, 0, 1, 10}, 0, 5));  // a zero half width
}

TEST_F(InstanceCollisionTest, RotatedRectangles) {
    // Two unrotated rotated-rectangle sprites side by side: touching edges do not overlap.
    CInstance* a = Make(0, 0, ROTATED);
    CInstance* b = Make(32, 0, ROTATED);
    OrientedBox ba = a->GetOrientedBox();
    EXPECT_DOUBLE_EQ(ba.x[0], -0.5);
    EXPECT_DOUBLE_EQ(ba.x[1], 31.5);
    EXPECT_FALSE(OrientedBox_Overlap(ba, b->GetOrientedBox()));
    b->SetPosition(31, 0);
    EXPECT_TRUE(OrientedBox_Overlap(ba, b->GetOrientedBox()));

    // A diamond (45 degrees) misses a point in its box corner that an axis-aligned box would hit.
    CInstance* d = Make(100, 100, ROTATED);
    d->SetImageAngle(45);
    d->ComputeBoundingBox(false);
    const float cornerX = static_cast<float>(d->bbox_left) + 1, cornerY = static_cast<float>(d->bbox_top) + 1;
    EXPECT_FALSE(d->CollisionPoint(cornerX, cornerY, false));
    EXPECT_TRUE(d->CollisionPoint(122, 100, false));
    EXPECT_FALSE(d->CollisionRectangle(cornerX, cornerY, cornerX + 2, cornerY + 2, false));
    EXPECT_TRUE(d->CollisionLine(80, 120, 150, 120, false));
    EXPECT_FALSE(d->CollisionLine(cornerX, cornerY, cornerX + 3, cornerY, false));
    EXPECT_FALSE(d->CollisionEllipse(cornerX - 1, cornerY - 1, cornerX + 2, cornerY + 2, false));
    EXPECT_TRUE(d->CollisionEllipse(110, 110, 130, 130, false));
}

TEST_F(InstanceCollisionTest, SeparatingAxisEdges) {
    const OrientedBox unit{{0, 1, 1, 0}, {0, 0, 1, 1}};
    EXPECT_TRUE(OrientedBox_ContainsPoint(unit, 0.5, 0.5));
    EXPECT_FALSE(OrientedBox_ContainsPoint(unit, 1, 0.5));  // on the edge is outside
    EXPECT_TRUE(OrientedBox_OverlapLine(unit, -1, 0.5, 2, 0.5));
    EXPECT_FALSE(OrientedBox_OverlapLine(unit, -1, 1, 2, 1));  // along the edge
    EXPECT_TRUE(OrientedBox_OverlapEllipse(unit, 0.5, 2, 4, 1.6));
    EXPECT_FALSE(OrientedBox_OverlapEllipse(unit, 0.5, 2, 4, 1));  // touching from above
}

TEST_F(InstanceCollisionTest, SkeletonPoseSuppliesTheBoxAndThePreciseTests) {
    doubles::TestSprite skel;
    skel.type = SPRITE_TYPE_SKELETON;
    skel.kind = SPRITE_COLLISION_PRECISE;
    world.sprites.sprites[5] = skel;
    CInstance* s = Make(0, 0, 5);
    auto* pose = static_cast<doubles::TestPose*>(s->Skeleton());
    ASSERT_NE(pose, nullptr);
    pose->hasBox = true;
    pose->box = {100, 100, 109, 109};
    pose->hit = false;
    // The pose's box replaces the sprite's; precise questions go to the pose.
    EXPECT_FALSE(s->CollisionPoint(5, 5, false));
    EXPECT_TRUE(s->CollisionPoint(105, 105, false));
    EXPECT_TRUE(s->instanceFlags & INSTANCE_FLAG_PRECISE);
    EXPECT_FALSE(s->CollisionPoint(105, 105, true));
    EXPECT_FALSE(s->CollisionRectangle(104, 104, 106, 106, true));
    EXPECT_EQ(pose->asked, 2);

    CInstance* box = Make(95, 95, BOX);
    EXPECT_TRUE(s->CollisionInstance(box, false));
    EXPECT_TRUE(box->CollisionInstance(s, false));  // the posed one answers either way round
    EXPECT_FALSE(box->CollisionInstance(s, true));
    EXPECT_EQ(pose->asked, 3);
    CInstance* far = Make(300, 300, BOX);
    EXPECT_FALSE(far->CollisionInstance(s, false));

    // A sprite stored without its setter (as a loaded game does) gets its pose when first asked.
    CInstance* loaded = Make(0, 0, BOX);
    loaded->sprite_index = 5;
    ASSERT_EQ(loaded->Skeleton(), nullptr);
    EXPECT_TRUE(loaded->CollisionPoint(5, 5, true));
    ASSERT_NE(loaded->Skeleton(), nullptr);
    EXPECT_EQ(static_cast<doubles::TestPose*>(loaded->Skeleton())->asked, 1);
}

TEST_F(InstanceCollisionTest, ReactivationTellsTheCollisionTree) {
    Instance_SetOptions({true, true, false});
    CInstance* i = Make(0, 0, BOX);
    i->SetDeactivated(true);
    const int before = world.collision.moved;
    i->SetDeactivated(true);
    EXPECT_EQ(world.collision.moved, before);
    i->SetDeactivated(false);
    EXPECT_EQ(world.collision.moved, before + 1);
}

}  // namespace
