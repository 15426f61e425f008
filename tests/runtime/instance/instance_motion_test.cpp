// instance_motion_test.cpp - the coupled motion values, friction and gravity, following a path,
// and the integer bounding box.
#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "runtime/instance/instance_doubles.h"

using doubles::World;

namespace {

class InstanceMotionTest : public ::testing::Test {
protected:
    World world;
    CInstance* Make(float x = 0, float y = 0) {
        inst = std::make_unique<CInstance>(x, y, 100001, 42, false);
        return inst.get();
    }
    std::unique_ptr<CInstance> inst;
};

TEST_F(InstanceMotionTest, ComponentsGiveDirectionAndSpeed) {
    struct Case { float h, v, direction, speed; };
    const Case cases[] = {
        {0, 3, 270, 3}, {0, -2, 90, 2}, {0, 0, 0, 0}, {1, -1, 45, 1.4142135f}, {1, 1, 315, 1.4142135f},
        {-1, 0, 180, 1}, {1.00004f, 0, 0, 1}, {-0.5f, 0.5f, 225, 0.70710677f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << "," << c.v);
        CInstance* i = Make();
        i->SetHSpeed(c.h);
        i->SetVSpeed(c.v);
        EXPECT_EQ(i->Direction(), c.direction);
        EXPECT_FLOAT_EQ(i->Speed(), c.speed);
        EXPECT_EQ(i->HSpeed(), c.h);  // the components are not snapped on this way
    }
}

TEST_F(InstanceMotionTest, DirectionAndSpeedGiveComponents) {
    struct Case { float direction, speed, storedDirection, h, v; };
    const Case cases[] = {
        {370, 2, 10, 1.9696155f, -0.34729636f}, {-30, 2, 330, 1.7320508f, 1}, {90, 3, 90, 0, -3},
        {180, 1, 180, -1, 0}, {720, 1, 0, 1, 0}, {45, 1.4142135f, 45, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        CInstance* i = Make();
        i->SetSpeed(c.speed);
        i->SetDirection(c.direction);
        EXPECT_EQ(i->Direction(), c.storedDirection);
        EXPECT_FLOAT_EQ(i->HSpeed(), c.h);
        EXPECT_FLOAT_EQ(i->VSpeed(), c.v);
        EXPECT_TRUE(i->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY);
    }
    // Snapping gives exact zeros and ones where cos and sin only come close.
    CInstance* i = Make();
    i->SetSpeed(3);
    i->SetDirection(90);
    EXPECT_EQ(i->HSpeed(), 0.0f);
    EXPECT_EQ(i->VSpeed(), -3.0f);
}

TEST_F(InstanceMotionTest, FrictionAndGravity) {
    struct Case { float speed, friction, expect; };
    const Case cases[] = {
        {0.3f, 0.5f, 0}, {-2, 0.5f, -1.5f}, {2, 0.5f, 1.5f}, {-0.3f, 0.5f, 0}, {2, -0.5f, 2.5f}, {0, 0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " friction " << c.friction);
        CInstance* i = Make();
        i->SetSpeed(c.speed);
        i->SetFriction(c.friction);
        i->ApplyFrictionAndGravity();
        EXPECT_FLOAT_EQ(i->Speed(), c.expect);
    }
    CInstance* i = Make();
    i->SetGravity(0.5f);  // pulls down (direction 270)
    i->ApplyFrictionAndGravity();
    i->ApplyFrictionAndGravity();
    EXPECT_EQ(i->VSpeed(), 1.0f);
    EXPECT_EQ(i->Direction(), 270.0f);
    EXPECT_EQ(i->Speed(), 1.0f);
    i->AddMotion(0, 1);
    EXPECT_EQ(i->Direction(), 315.0f);
}

// Friction, gravity, its direction and the blend colour live apart until they leave their defaults:
// each must read back bit for bit whatever was stored (a negative zero and a NaN included, which
// compare equal to a default or to nothing), in any order of stores, and travel with a copy.
TEST_F(InstanceMotionTest, ValuesKeptApartReadBackAsStored) {
    const float nan = std::bit_cast<float>(0x7fc00123u);
    struct Case { float friction, gravity, direction; uint32_t blend; };
    const Case cases[] = {
        {0, 0, 270, 0xFFFFFF},         // the defaults: nothing to keep apart
        {-0.0f, 0, 270, 0xFFFFFF},     // equal to the default, not the same bits
        {0, nan, 270, 0xFFFFFF},
        {0, 0, 270, 0},                // black
        {0.25f, -1, 90, 0x123456},
    };
    auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.friction << " " << c.gravity << " " << c.direction << " " << c.blend);
        CInstance* i = Make();
        i->SetImageBlend(c.blend);
        i->SetGravityDirection(c.direction);
        i->SetGravity(c.gravity);
        i->SetFriction(c.friction);
        CInstance copy(0, 0, 100002, 42, false);
        copy.CopyFrom(i, false);
        for (const CInstance* in : {static_cast<const CInstance*>(i), static_cast<const CInstance*>(&copy)}) {
            EXPECT_EQ(bits(in->Friction()), bits(c.friction));
            EXPECT_EQ(bits(in->Gravity()), bits(c.gravity));
            EXPECT_EQ(bits(in->GravityDirection()), bits(c.direction));
            EXPECT_EQ(in->ImageBlend(), c.blend);
        }
        // Back to the defaults after leaving them.
        i->SetFriction(0);
        i->SetGravity(0);
        i->SetGravityDirection(270);
        i->SetImageBlend(0xFFFFFF);
        EXPECT_EQ(bits(i->Friction()), 0u);
        EXPECT_EQ(bits(i->Gravity()), 0u);
        EXPECT_EQ(i->GravityDirection(), 270.0f);
        EXPECT_EQ(i->ImageBlend(), 0xFFFFFFu);
    }
}

TEST_F(InstanceMotionTest, SettersThatCompareFirst) {
    CInstance* i = Make(5, 5);
    i->instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    const int before = world.collision.moved;
    i->SetPosition(5, 5);
    i->SetImageXScale(1);
    i->SetSpeed(0);
    EXPECT_FALSE(i->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY);
    EXPECT_EQ(world.collision.moved, before);
    i->SetImageAngle(30);
    EXPECT_TRUE(i->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY);
    EXPECT_FALSE(i->instanceFlags & INSTANCE_FLAG_UNTRANSFORMED);
    i->SetImageAngle(0);
    EXPECT_TRUE(i->instanceFlags & INSTANCE_FLAG_UNTRANSFORMED);
    EXPECT_GT(world.collision.moved, before);
}

// A move to where the instance stands changes nothing, unless its sprite has a skeleton (the pose
// is made and the box marked) or a coordinate is NaN; a library that says it holds no skeleton
// sprite is not asked about the sprite.
TEST_F(InstanceMotionTest, AMoveToWhereItStandsAsksForThePoseFirst) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        int32_t spriteType;
        bool libraryTracks;  // the library says whether it may hold skeleton sprites
        float y;
        bool marks, posed;
    };
    const Row rows[] = {
        {"bitmap sprite, library keeping no track", 0, false, 5, false, false},
        {"bitmap sprite, library holding no skeleton", 0, true, 5, false, false},
        {"skeleton sprite", SPRITE_TYPE_SKELETON, false, 5, true, true},
        {"a NaN coordinate", 0, true, nan, true, false},
    };
    for (const Row& r : rows) {
        world.sprites.sprites[3].type = r.spriteType;
        world.sprites.mayHoldSkeletons = !r.libraryTracks || r.spriteType == SPRITE_TYPE_SKELETON;
        CInstance* i = Make(5, r.y);
        i->sprite_index = 3;  // no pose yet
        i->instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
        i->SetPosition(5, r.y);
        EXPECT_EQ((i->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) != 0, r.marks) << r.name;
        EXPECT_EQ(i->Skeleton() != nullptr, r.posed) << r.name;
        EXPECT_EQ(i->x, 5.0f) << r.name;
        inst.reset();
    }
    world.sprites.mayHoldSkeletons = true;
}

class InstancePathTest : public InstanceMotionTest {
protected:
    void SetUp() override {
        world.paths.paths[0].points = {{0, 0}, {100, 0}};
        world.paths.paths[1].points = {{10, 10}};  // no length
    }
};

TEST_F(InstancePathTest, StartPathRejectsWhatCannotBeFollowed) {
    struct Case { int32_t path; float speed, scale; int32_t index; float position; };
    const Case cases[] = {{-1, 2, 1, -1, 0}, {7, 2, 1, -1, 0}, {1, 2, 1, -1, 0}, {0, 2, -1, -1, 0},
                          {0, -2, -1, -1, 1}, {0, 2, 1, 0, 0}, {0, -2, 1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " speed " << c.speed << " scale " << c.scale);
        CInstance* i = Make(50, 50);
        i->StartPath(c.path, c.speed, c.scale, 0, true, 3);
        EXPECT_EQ(i->PathStateIfAny()->path_index, c.index);
        EXPECT_EQ(i->PathStateIfAny()->path_position, c.position);
    }
    // A negative scale keeps what was set before the scale was looked at.
    CInstance* i = Make(50, 50);
    i->StartPath(0, -4, -1, 90, true, 2);
    EXPECT_EQ(i->PathStateIfAny()->path_speed, -4.0f);
    EXPECT_EQ(i->PathStateIfAny()->path_scale, -1.0f);
    EXPECT_EQ(i->PathStateIfAny()->path_positionprevious, 1.0f);
    EXPECT_EQ(i->PathStateIfAny()->path_orientation, 0.0f);
    EXPECT_EQ(i->PathStateIfAny()->path_endaction, 0);
}

TEST_F(InstancePathTest, AbsoluteAndRelativeStarts) {
    CInstance* i = Make(50, 50);
    i->StartPath(0, 10, 1, 0, false, 0);
    EXPECT_EQ(i->x, 0.0f);
    EXPECT_EQ(i->PathStateIfAny()->path_xstart, 0.0f);
    i->StartPath(0, -10, 1, 0, false, 0);
    EXPECT_EQ(i->x, 100.0f);
    EXPECT_EQ(i->PathStateIfAny()->path_xstart, 0.0f);
    CInstance* r = Make(50, 60);
    r->StartPath(0, 10, 1, 0, true, 0);
    EXPECT_EQ(r->x, 50.0f);
    EXPECT_EQ(r->PathStateIfAny()->path_ystart, 60.0f);
    EXPECT_FALSE(r->AdvancePath());
    EXPECT_EQ(r->x, 60.0f);
    EXPECT_EQ(r->HSpeed(), 0.0f);
    EXPECT_EQ(r->Speed(), 0.0f);
    EXPECT_EQ(r->Direction(), 0.0f);  // the direction of the step survives
}

TEST_F(InstancePathTest, EndActions) {
    // Path 0..100 on x, speed 30 from position 0.8: the step would reach 1.1, but the position is
    // clamped to 1 before the end action looks at it, so no overshoot is carried over.
    struct Case {
        int32_t action;
        float speed;
        bool ended;
        int32_t index;
        float position, pathSpeed, x, xstart;
    };
    const Case cases[] = {
        {0, 30, true, -1, 1, 30, 100, 0},
        {1, 30, true, 0, 0, 30, 0, 0},
        {2, 30, true, 0, 0, 30, 100, 100},
        {3, 30, true, 0, 1, -30, 100, 0},
        {7, 30, true, -1, 1, 30, 100, 0},
        {0, -30, true, -1, 0, -30, 0, 0},  // from 0.2 back past the start
        {1, -30, true, 0, 1, -30, 100, 0},
        {2, -30, true, 0, 1, -30, 0, -100},
        {3, -30, true, 0, 0, 30, 0, 0},
        {7, -30, true, -1, 1, -30, 100, 0},  // an unknown action ends at the last point either way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " speed " << c.speed);
        CInstance* i = Make();
        i->StartPath(0, c.speed, 1, 0, false, c.action);
        i->SetPathPosition(c.speed > 0 ? 0.8f : 0.2f);
        EXPECT_EQ(i->AdvancePath(), c.ended);
        EXPECT_EQ(i->PathStateIfAny()->path_index, c.index);
        EXPECT_NEAR(i->PathStateIfAny()->path_position, c.position, 1e-5);
        EXPECT_EQ(i->PathStateIfAny()->path_speed, c.pathSpeed);
        EXPECT_NEAR(i->x, c.x, 1e-3);
        EXPECT_NEAR(i->PathStateIfAny()->path_xstart, c.xstart, 1e-3);
    }
}

TEST_F(InstancePathTest, ZeroSpeedAtTheEndDoesNotEndAndScaleAndOrientationApply) {
    CInstance* i = Make();
    i->StartPath(0, 0, 1, 0, false, 0);
    i->SetPathPosition(1);
    EXPECT_FALSE(i->AdvancePath());
    EXPECT_EQ(i->PathStateIfAny()->path_index, 0);

    CInstance* r = Make(10, 10);
    r->StartPath(0, 20, 2, 90, true, 0);
    EXPECT_FALSE(r->AdvancePath());  // 20 / (100 * 2) of the way, turned up and doubled
    EXPECT_NEAR(r->PathStateIfAny()->path_position, 0.1f, 1e-6);
    EXPECT_NEAR(r->x, 10, 1e-4);
    EXPECT_NEAR(r->y, -10, 1e-4);
    EXPECT_FALSE(Make()->AdvancePath());  // no path state at all
}

class InstanceBoxTest : public InstanceMotionTest {
protected:
    void SetUp() override {
        doubles::TestSprite s;
        s.xorigin = 16;
        s.yorigin = 16;
        world.sprites.sprites[0] = s;
    }
};

TEST_F(InstanceBoxTest, AxisAlignedBoxes) {
    struct Case {
        float x, y, xscale, yscale;
        InstanceOptions options;
        InstanceBox box;
    };
    const InstanceOptions round{}, truncate{true, false, false}, tree{true, true, false};
    const Case cases[] = {
        {100.5f, 50, 1, 1, round, {84, 34, 115, 65}},
        {101.5f, 50, 1, 1, round, {86, 34, 117, 65}},    // ties go to even
        {100.5f, 50, 1, 1, tree, {84, 34, 115, 65}},
        {100.7f, 50.7f, 1, 1, truncate, {84, 34, 115, 65}},
        {100.7f, 50.7f, 1, 1, round, {85, 35, 116, 66}},
        {100, 50, -1, 1, round, {84, 34, 115, 65}},    // mirrored about the origin
        {100, 50, 2, 0.5f, round, {68, 42, 131, 57}},
        {100, 50, -2, 1, round, {68, 34, 131, 65}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " scale " << c.xscale << "," << c.yscale);
        Instance_SetOptions(c.options);
        CInstance* i = Make(c.x, c.y);
        i->SetSpriteIndex(0);
        i->SetImageXScale(c.xscale);
        i->SetImageYScale(c.yscale);
        i->ComputeBoundingBox(false);
        EXPECT_EQ(i->bbox_left, c.box.left);
        EXPECT_EQ(i->bbox_top, c.box.top);
        EXPECT_EQ(i->bbox_right, c.box.right);
        EXPECT_EQ(i->bbox_bottom, c.box.bottom);
        EXPECT_FALSE(i->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY);
    }
}

TEST_F(InstanceBoxTest, RotatedBoxAndMaskAndNoSprite) {
    CInstance* i = Make(100, 100);
    i->SetSpriteIndex(0);
    i->SetImageAngle(90);
    i->ComputeBoundingBox(true);
    EXPECT_EQ(i->Box().left, 84);
    EXPECT_EQ(i->Box().right, 115);
    EXPECT_EQ(i->Box().top, 84);
    EXPECT_EQ(i->Box().bottom, 115);
    EXPECT_EQ(world.collision.updated, 1);

    // The mask sprite wins over the drawn sprite; a precise mask makes the instance precise.
    doubles::TestSprite small;
    small.box = {0, 0, 3, 3};
    small.kind = SPRITE_COLLISION_PRECISE;
    world.sprites.sprites[4] = small;
    CInstance* m = Make(10, 10);
    m->SetSpriteIndex(0);
    m->SetMaskIndex(4);
    m->ComputeBoundingBox(false);
    EXPECT_EQ(m->Box().right, 13);
    EXPECT_TRUE(m->instanceFlags & INSTANCE_FLAG_PRECISE);

    CInstance* n = Make(10.9f, -3.9f);
    n->instanceFlags |= INSTANCE_FLAG_PRECISE;
    n->ComputeBoundingBox(true);
    EXPECT_EQ(n->Box().left, 10);
    EXPECT_EQ(n->Box().right, 10);
    EXPECT_EQ(n->Box().top, -3);
    EXPECT_FALSE(n->instanceFlags & INSTANCE_FLAG_PRECISE);
    EXPECT_EQ(world.collision.updated, 1);  // not told without a sprite
}

std::vector<std::pair<int32_t, int32_t>> g_marks;
int g_openMarks = 0;

TEST_F(InstanceBoxTest, BoxAndPairWorkIsMarkedForTheProfiler) {
    g_marks.clear();
    g_openMarks = 0;
    InstanceServices s = Instance_Services();
    s.profileBegin = [](int32_t kind, int32_t id) { g_marks.emplace_back(kind, id), ++g_openMarks; };
    s.profileEnd = [] { --g_openMarks; };
    Instance_SetServices(s);
    CInstance* a = Make(10, 10);
    a->ComputeBoundingBox(false);  // no sprite: the early way out still closes its marker
    a->SetSpriteIndex(0);
    CInstance b(20, 20, 100002, 42, false);
    b.SetSpriteIndex(0);
    EXPECT_TRUE(a->CollisionInstance(&b, false));
    const std::vector<std::pair<int32_t, int32_t>> expected = {{6, 2}, {6, 1}, {6, 2}, {6, 2}};
    EXPECT_EQ(g_marks, expected);
    EXPECT_EQ(g_openMarks, 0);
}

}  // namespace
