// The motion built-ins over the world's own collision routines: grid cells marked for the
// instances of an object and its children, a move to contact with a solid instance, and planners
// stopped by one.
#include <gtest/gtest.h>

#include "collision_fixture.h"
#include "world/motion/builtins_motion.h"
#include "world/motion/motion_collision.h"
#include "world/motion/mp_grid.h"
#include "world/objects/object_lists.h"
#include "world/motion/path.h"

namespace {

class MotionCollisionTest : public CollisionFixture {
protected:
    void SetUp() override {
        CollisionFixture::SetUp();
        Path_Init();
        Motion_InstallCollision();
        Builtins_RegisterMotion();
        datafile::ObjectRecord wall = ObjectNamed("obj_wall");
        wall.solid = true;
        LoadObjects({wall, ObjectNamed("obj_brick", 0), ObjectNamed("obj_other"), ObjectNamed("obj_mover")});
        ObjectLists_Build();
    }
    void TearDown() override {
        Motion_SetCollision({});
        MpGrid_FreeAll();
        Path_FreeAll();
        CollisionFixture::TearDown();
    }
};

TEST_F(MotionCollisionTest, GridCellsOfAnObjectAndItsChildren) {
    Place(0, 0, 0, block);
    Place(1, 30, 10, block);
    Place(2, 50, 50, block);
    const double id = NumberWith("mp_grid_create", nullptr, nullptr, {0, 0, 6, 6, 10, 10});
    NumberWith("mp_grid_add_instances", nullptr, nullptr, {id, 0, 0});
    const CGrid* g = MpGrid_Get(int32_t(id));
    std::string cells;
    for (int32_t v = 0; v < 3; ++v) {
        for (int32_t h = 0; h < 6; ++h) cells += g->GetCell(h, v) ? '#' : '.';
        cells += '/';
    }
    EXPECT_EQ(cells, "#...../...#../....../");
    EXPECT_EQ(g->GetCell(5, 5), 0);  // another object's instance
}

TEST_F(MotionCollisionTest, ContactAndPlannersMeetASolidInstance) {
    Place(0, 50, 0, block);  // solid
    CInstance* mover = Place(3, 0, 0, block);
    NumberWith("move_contact_solid", mover, mover, {0, 100});
    EXPECT_FLOAT_EQ(mover->x, 40);
    mover->SetPosition(0, 0);
    EXPECT_EQ(NumberWith("mp_linear_step", mover, mover, {45, 0, 100, 0}), 1);
    EXPECT_FLOAT_EQ(mover->x, 0);  // the goal overlaps the wall
    EXPECT_EQ(NumberWith("mp_linear_step_object", mover, mover, {45, 0, 100, 2}), 1);
    EXPECT_FLOAT_EQ(mover->x, 45);  // only obj_other counts
    mover->SetPosition(0, 0);
    const int32_t path = Path_Add();
    EXPECT_EQ(NumberWith("mp_linear_path", mover, mover, {double(path), 100, 0, 10, 0}), 0);
    EXPECT_EQ(Path_Get(path)->PointCount(), 5);  // 0, 10, 20, 30, 40: the next step meets the wall
    EXPECT_FLOAT_EQ(Path_Get(path)->GetPoint(4).x, 40);
    EXPECT_FLOAT_EQ(mover->x, 0);
}

}  // namespace
