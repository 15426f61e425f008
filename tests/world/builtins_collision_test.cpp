// The collision and instance built-ins as scripts call them: self and other in targets, list
// forms with their ordering and a missing list, distances (the player and the mushrooms), the
// motion helpers, activation, and the geometry tests.
#include <gtest/gtest.h>

#include "collision_fixture.h"
#include "data/ds/ds_list.h"
#include "world/compiled_entries.h"

namespace {

constexpr int32_t kPlayer = 0, kMushroom = 1, kWall = 2;

class BuiltinsCollisionTest : public CollisionFixture {
protected:
    void SetUp() override {
        CollisionFixture::SetUp();
        datafile::ObjectRecord wall = ObjectNamed("obj_wall");
        wall.solid = true;
        LoadObjects({ObjectNamed("obj_player", -1, {{EVENT_COLLISION, kMushroom, 0}}), ObjectNamed("obj_mushroom"), wall});
        ObjectLists_Build();
    }
    static std::vector<double> ListItems(int32_t index) {
        std::vector<double> out;
        CDS_List* list = DsList_Get(index);
        for (int32_t i = 0; list && i < list->GetCount(); ++i) out.push_back(list->GetItem(i)->val);
        return out;
    }
};

TEST_F(BuiltinsCollisionTest, DistanceToObjectFollowsTheBoundingBoxes) {
    CInstance* player = Place(kPlayer, 100, 100, block);  // box 100..109
    struct Case {
        float x, y;
        double gap;
    } cases[] = {
        {150, 100, 41},        // 150 - 109
        {148, 100, 39},
        {100, 60, 31},         // 100 - 69, vertically
        {70, 70, std::sqrt(21.0 * 21 + 21.0 * 21)},
        {105, 105, 0},         // overlapping
    };
    for (const Case& c : cases) {
        CInstance* m = Place(kMushroom, c.x, c.y, block);
        const double d = NumberWith("distance_to_object", player, nullptr, {double(m->id)});
        EXPECT_NEAR(d, c.gap, 1e-4) << c.x << "," << c.y;
        EXPECT_EQ(d < 40, c.gap < 40);
        m->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    }
    // Over the player's own object it is the only one, and does not count; noone gives the default.
    EXPECT_EQ(NumberWith("distance_to_object", player, nullptr, {double(kPlayer)}), 1000000);
    EXPECT_EQ(NumberWith("distance_to_object", player, nullptr, {-4}), 1000000);
    CInstance* near = Place(kMushroom, 130, 100, block);
    EXPECT_EQ(NumberWith("distance_to_object", player, near, {-2}), 21);
    EXPECT_NEAR(NumberWith("distance_to_point", player, nullptr, {120, 130}), std::sqrt(11.0 * 11 + 21.0 * 21), 1e-9);
    EXPECT_EQ(NumberWith("distance_to_point", player, nullptr, {105, 105}), 0);
}

TEST_F(BuiltinsCollisionTest, SelfAndOtherInTargets) {
    CInstance* player = Place(kPlayer, 0, 0, block);
    CInstance* mushroom = Place(kMushroom, 20, 0, block);
    // place_meeting resolves self and other; noone is false at once.
    EXPECT_EQ(NumberWith("place_meeting", player, mushroom, {15, 0, -2}), 1);
    EXPECT_EQ(NumberWith("place_meeting", player, mushroom, {15, 0, -4}), 0);
    EXPECT_EQ(NumberWith("place_meeting", player, mushroom, {0, 0, -2}), 0);
    EXPECT_EQ(player->x, 0);
    // The shape queries and instance_position do not.
    EXPECT_EQ(NumberWith("collision_point", player, mushroom, {22, 2, -2, 0, 0}), -4);
    EXPECT_EQ(NumberWith("collision_point", player, mushroom, {22, 2, kMushroom, 0, 0}), mushroom->id);
    EXPECT_EQ(NumberWith("instance_position", player, mushroom, {22, 2, -1}), -4);
    EXPECT_EQ(NumberWith("instance_nearest", player, mushroom, {0, 0, -1}), -4);
    // position_meeting is a bool and reads self/other.
    RValue r = CallWith("position_meeting", player, mushroom, [] {
        std::vector<RValue> v(3);
        Value_SetReal(&v[0], 22), Value_SetReal(&v[1], 2), Value_SetReal(&v[2], -2);
        return v;
    }());
    EXPECT_EQ(r.Kind(), KIND_BOOL);
    EXPECT_EQ(r.val, 1);
    // The iterator built-ins read self and other too.
    EXPECT_EQ(NumberWith("instance_exists", player, mushroom, {-2}), 1);
    EXPECT_EQ(NumberWith("instance_number", player, nullptr, {-2}), 0);
    EXPECT_EQ(NumberWith("instance_find", player, mushroom, {-1, 0}), player->id);
    EXPECT_EQ(NumberWith("instance_find", player, mushroom, {kMushroom, 1}), -4);
    EXPECT_EQ(NumberWith("instance_id_get", nullptr, nullptr, {1}), double(active.first->roomNext->id));
    EXPECT_EQ(NumberWith("instance_id_get", nullptr, nullptr, {2}), -4);
    EXPECT_EQ(NumberWith("instance_id_get", nullptr, nullptr, {-1}), -4);
    // collision_circle is the ellipse on the square around the centre.
    EXPECT_EQ(NumberWith("collision_circle", player, nullptr, {35, 5, 6, kMushroom, 0, 0}), mushroom->id);
    EXPECT_EQ(NumberWith("collision_circle", player, nullptr, {35, 5, 4, kMushroom, 0, 0}), -4);
}

TEST_F(BuiltinsCollisionTest, ListFormsAppendIdsInOrderAndNeedTheirList) {
    CInstance* player = Place(kPlayer, 0, 0, block);
    CInstance* far = Place(kMushroom, 25, 0, block);
    CInstance* near = Place(kMushroom, 10, 0, block);
    Place(kMushroom, 500, 0, block);
    const int32_t list = DsList_Create();
    RValue keep;
    Value_InitUndefined(&keep);
    Value_SetReal(&keep, 7);
    DsList_Get(list)->Add(&keep);
    EXPECT_EQ(NumberWith("collision_rectangle_list", player, nullptr, {0, 0, 45, 9, kMushroom, 0, 1, double(list), 1}), 2);
    // Nearest the rectangle's centre (22.5, 4.5) first.
    EXPECT_EQ(ListItems(list), (std::vector<double>{7, double(far->id), double(near->id)}));
    // The place form with all collects what the caller would touch, nearest (16, 0) first.
    EXPECT_EQ(NumberWith("instance_place_list", player, nullptr, {16, 0, -3, double(list), 1}), 2);
    EXPECT_EQ(ListItems(list), (std::vector<double>{7, double(far->id), double(near->id), double(near->id), double(far->id)}));
    // A missing list: the message, nothing queried, the result left unset.
    EXPECT_EQ(NumberWith("collision_point_list", player, nullptr, {12, 2, -3, 0, 0, 999, 0}), -999);
    EXPECT_NE(LastError().find("Data structure with index does not exist."), std::string::npos);
}

TEST_F(BuiltinsCollisionTest, PlaceTestsAndMotionHelpers) {
    CInstance* player = Place(kPlayer, 0, 0, block);
    Place(kWall, 40, 0, block);
    EXPECT_EQ(NumberWith("place_free", player, nullptr, {25, 0}), 1);
    EXPECT_EQ(NumberWith("place_free", player, nullptr, {31, 0}), 0);
    EXPECT_EQ(NumberWith("place_empty", player, nullptr, {31, 0}), 0);
    EXPECT_EQ(NumberWith("place_empty", player, nullptr, {31, 0, kMushroom}), 1);
    EXPECT_EQ(NumberWith("position_empty", nullptr, nullptr, {45, 5}), 0);
    // Contact: one-pixel steps up to the wall (no limit given: up to 1000 steps).
    Instance_MoveContact(player, 0, 0, false);
    EXPECT_EQ(player->x, 30);
    Instance_MoveContact(player, 180, 5, false);
    EXPECT_EQ(player->x, 25);  // free to the left: five steps
    player->SetPosition(35, 0);
    Instance_MoveOutside(player, 180, 0, false);
    EXPECT_EQ(player->x, 30);
    // Bounce: straight into the wall, the horizontal speed turns round.
    player->SetPosition(20, 0);
    player->SetHSpeed(15);
    player->SetVSpeed(0);
    Instance_Bounce(player, false, false);
    EXPECT_EQ(player->HSpeed(), -15);
    // Advanced bounce with space all around changes nothing.
    player->SetPosition(-300, -300);
    player->SetSpeed(4);
    player->SetDirection(30);
    Instance_Bounce(player, true, false);
    EXPECT_EQ(player->Direction(), 30);
    // Snap rounds halves to even; wrap needs a speed toward the edge.
    player->SetPosition(25, 15);
    Instance_MoveSnap(player, 10, 10);
    EXPECT_EQ(player->x, 20);
    EXPECT_EQ(player->y, 20);
    player->SetHSpeed(0);
    player->SetPosition(-5000, 10);
    Instance_MoveWrap(player, true, true);
    EXPECT_EQ(player->x, -5000);
    // The margin is the sprite's width at the instance's scale.
    InstanceIteration_SetSpriteSize([](int32_t, int32_t* w, int32_t* h) { return *w = 10, *h = 10, true; });
    player->SetHSpeed(-2);
    player->SetPosition(-5, 10);
    Instance_MoveWrap(player, true, false);
    InstanceIteration_SetSpriteSize(nullptr);
    EXPECT_EQ(player->x, 645);
    Instance_MoveTowardsPoint(player, 645, 20, 5);
    EXPECT_FLOAT_EQ(player->VSpeed(), 5);
    EXPECT_NEAR(player->HSpeed(), 0, 1e-5);
}

TEST_F(BuiltinsCollisionTest, ActivationByObjectRegionAndAll) {
    CInstance* player = Place(kPlayer, 0, 0, block);
    CInstance* m1 = Place(kMushroom, 100, 100, block);
    CInstance* m2 = Place(kMushroom, 300, 300, block);
    NumberWith("instance_deactivate_object", player, nullptr, {kMushroom});
    EXPECT_FALSE(m1->IsLive());
    EXPECT_FALSE(m2->IsLive());
    EXPECT_EQ(NumberWith("instance_exists", player, nullptr, {kMushroom}), 0);
    NumberWith("instance_activate_region", player, nullptr, {50, 50, 100, 100, 1});
    EXPECT_TRUE(m1->IsLive());
    EXPECT_FALSE(m2->IsLive());
    NumberWith("instance_activate_all", player, nullptr, {});
    EXPECT_TRUE(m2->IsLive());
    NumberWith("instance_deactivate_all", player, nullptr, {1});
    EXPECT_TRUE(player->IsLive());
    EXPECT_FALSE(m1->IsLive());
    NumberWith("instance_activate_object", player, nullptr, {double(m2->id)});
    EXPECT_TRUE(m2->IsLive());
    NumberWith("instance_deactivate_region", player, nullptr, {250, 250, 100, 100, 0, 1});
    EXPECT_TRUE(m2->IsLive());  // inside: kept
    EXPECT_TRUE(player->IsLive());  // the caller stays
    // The special form: listed in remove goes whatever its place, listed in keep stays.
    NumberWith("instance_activate_all", player, nullptr, {});
    CInstance* m3 = Place(kMushroom, 600, 600, block);
    const auto listOf = [](double n) {
        RValue v, e;
        Value_InitUndefined(&v);
        Value_InitUndefined(&e);
        Value_SetReal(&e, n);
        Value_AssignIndexed(&v, &e, 0);
        return v;
    };
    // Region (250, 250, 100, 100), keeping what is inside, the caller kept active.
    const auto special = [&](RValue keep, RValue remove) {
        std::vector<RValue> args(8);
        const double region[6] = {250, 250, 100, 100, 0, 1};
        for (int i = 0; i < 6; ++i) Value_SetReal(&args[size_t(i)], region[i]);
        args[6] = keep;
        args[7] = remove;
        RValue r = CallWith("instance_deactivate_region_special", player, nullptr, std::move(args));
        Value_Free(&r);
    };
    RValue none;
    Value_InitUndefined(&none);
    special(listOf(double(m1->id)), listOf(double(kMushroom)));
    EXPECT_FALSE(m1->IsLive());  // remove wins over keep
    EXPECT_FALSE(m2->IsLive());
    EXPECT_FALSE(m3->IsLive());
    EXPECT_TRUE(player->IsLive());
    NumberWith("instance_activate_all", player, nullptr, {});
    special(listOf(double(m3->id)), none);
    EXPECT_FALSE(m1->IsLive());  // outside the kept region
    EXPECT_TRUE(m2->IsLive());   // inside
    EXPECT_TRUE(m3->IsLive());   // kept by id
    NumberWith("instance_destroy", player, nullptr, {double(m2->id), 0});
    EXPECT_TRUE(m2->instanceFlags & INSTANCE_FLAG_DESTROYED);
}

// The entries compiled code calls directly behave as the built-ins of the same name.
TEST_F(BuiltinsCollisionTest, CompiledEntriesActAsTheirBuiltIns) {
    CInstance* player = Place(kPlayer, 0, 0, block);
    CInstance* m1 = Place(kMushroom, 100, 100, block);
    CInstance* m2 = Place(kMushroom, 300, 300, block);
    EXPECT_EQ(Inline_InstanceExists(kMushroom), 2);  // an object: its live instances
    EXPECT_EQ(Inline_InstanceExists(m1->id), 1);
    EXPECT_EQ(Inline_InstanceExists(kWall), 0);
    EXPECT_TRUE(Inline_InstanceExistsFrom(player, m1, -2));  // other
    EXPECT_FALSE(Inline_InstanceExistsFrom(player, nullptr, -2));
    EXPECT_TRUE(Inline_InstanceExistsFrom(player, nullptr, kMushroom));
    NumberWith("instance_deactivate_object", player, nullptr, {kMushroom});
    EXPECT_FALSE(Inline_InstanceExistsFrom(player, nullptr, kMushroom));
    Inline_InstanceActivateObject(player, nullptr, double(m2->id));
    EXPECT_FALSE(m1->IsLive());
    EXPECT_TRUE(m2->IsLive());
    Inline_InstanceActivateObject(player, nullptr, kMushroom);
    EXPECT_TRUE(m1->IsLive());
    RValue id;
    Value_InitUndefined(&id);
    Value_SetReal(&id, m2->id);
    Inline_InstanceDestroy(player, nullptr, 1, &id);  // an id: that instance
    EXPECT_TRUE(m2->instanceFlags & INSTANCE_FLAG_DESTROYED);
    EXPECT_FALSE(player->instanceFlags & INSTANCE_FLAG_DESTROYED);
    Inline_InstanceDestroy(m1, player, 0, nullptr);  // no argument: self
    EXPECT_TRUE(m1->instanceFlags & INSTANCE_FLAG_DESTROYED);
    EXPECT_EQ(Inline_InstanceExists(kMushroom), 0);
    Inline_InstanceChange(player, kWall, false);
    EXPECT_EQ(player->object_index, kWall);
}

TEST(CollisionGeometry, PointAndRectangleTests) {
    EXPECT_EQ(Geometry_PointInRectangle(5, 5, 0, 0, 5, 5), 1);
    EXPECT_EQ(Geometry_PointInRectangle(5, 5, 5, 5, 0, 0), 0);  // corners as given
    EXPECT_EQ(Geometry_PointInCircle(3, 4, 0, 0, 5), 1);
    EXPECT_EQ(Geometry_PointInCircle(3, 4.01f, 0, 0, 5), 0);
    EXPECT_TRUE(Geometry_PointInTriangle(1, 1, 0, 0, 10, 0, 0, 10));
    EXPECT_FALSE(Geometry_PointInTriangle(6, 6, 0, 0, 10, 0, 0, 10));
    struct Case {
        float r[8];
        int32_t want;
    } rects[] = {
        {{1, 1, 2, 2, 0, 0, 10, 10}, 1},
        {{5, 5, 15, 15, 0, 0, 10, 10}, 2},
        {{-5, -5, 15, 15, 0, 0, 10, 10}, 2},   // the destination inside the source
        {{-5, 4, 15, 6, 4, -5, 6, 15}, 2},     // a plus sign: no corner inside either
        {{20, 20, 30, 30, 0, 0, 10, 10}, 0},
        {{10, 10, 2, 2, 0, 0, 10, 10}, 1},     // corners reordered
    };
    for (const Case& c : rects)
        EXPECT_EQ(Geometry_RectangleInRectangle(c.r[0], c.r[1], c.r[2], c.r[3], c.r[4], c.r[5], c.r[6], c.r[7]), c.want);
    EXPECT_EQ(Geometry_RectangleInCircle(-1, -1, 1, 1, 0, 0, 2), 1);
    EXPECT_EQ(Geometry_RectangleInCircle(0, 0, 10, 10, 0, 0, 2), 2);
    EXPECT_EQ(Geometry_RectangleInCircle(5, 5, 10, 10, 0, 0, 2), 0);
    EXPECT_EQ(Geometry_RectangleInTriangle(1, 1, 2, 2, 0, 0, 10, 0, 0, 10), 1);
    EXPECT_EQ(Geometry_RectangleInTriangle(4, 4, 8, 8, 0, 0, 10, 0, 0, 10), 2);
    EXPECT_EQ(Geometry_RectangleInTriangle(-5, -5, 20, 20, 0, 0, 10, 0, 0, 10), 2);  // the triangle inside
    EXPECT_EQ(Geometry_RectangleInTriangle(-5, -5, 0, 0, 0, 0, 10, 0, 0, 10), 2);   // a shared corner is inside
    EXPECT_EQ(Geometry_RectangleInTriangle(-5, 2, -0.0001f, 4, 0, 0, 10, 0, 0, 10), 0);
    EXPECT_EQ(Geometry_RectangleInTriangle(6, 6, 9, 9, 0, 0, 10, 0, 0, 10), 0);  // beyond the long edge
}

}  // namespace
