// Linear and potential planners: single steps (reached, blocked, turned), the path forms with
// their refusals and stalls, the settings' limits and object targets.
#include <gtest/gtest.h>

#include <cmath>

#include "motion_fixture.h"

namespace {

class PlannerTest : public MotionFixture {
protected:
    CInstance* self = nullptr;
    int32_t path = -1;
    void SetUp() override {
        MotionFixture::SetUp();
        LoadObjects({ObjectNamed("obj_seeker")});
        self = NewInstance(0, 0, 0);
        path = Path_Add();
        Path_Get(path)->AddPoint(7, 7, 100);
    }
    double Dir() const { return std::fmod(double(self->Direction()) + 360.0, 360.0); }
};

TEST_F(PlannerTest, PointDirection) {
    struct Case {
        float x2, y2, want;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{10, 0, 0}, Case{0, 10, 270}, Case{0, -10, 90}, Case{-10, 0, 180},
                          Case{10, -10, 45}, Case{10, 10, 315}}) {
        EXPECT_NEAR(Planner_PointDirection(0, 0, c.x2, c.y2), c.want, 1e-4) << c.x2 << "," << c.y2;
    }
}

TEST_F(PlannerTest, LinearStep) {
    EXPECT_EQ(Call("mp_linear_step", self, {100, 0, 10, 0}), 0);
    EXPECT_FLOAT_EQ(self->x, 10);
    EXPECT_FLOAT_EQ(self->y, 0);
    EXPECT_EQ(Call("mp_linear_step", self, {10, -100, 10, 0}), 0);
    EXPECT_FLOAT_EQ(self->y, -10);
    EXPECT_NEAR(Dir(), 90, 1e-4);
    // A goal closer than the step that is blocked: reached, but the instance stays.
    solids = {{14, -12, 16, -8}};
    EXPECT_EQ(Call("mp_linear_step", self, {15, -10, 10, 0}), 1);
    EXPECT_FLOAT_EQ(self->x, 10);
    EXPECT_EQ(Call("mp_linear_step", self, {10, -10, 10, 0}), 1);  // already there
    // An object target blocks only for that object.
    solids = {{20, -12, 22, -8, 5}};
    EXPECT_EQ(Call("mp_linear_step_object", self, {21, -10, 20, 5}), 1);
    EXPECT_FLOAT_EQ(self->x, 10);
    EXPECT_EQ(Call("mp_linear_step_object", self, {21, -10, 20, 6}), 1);
    EXPECT_FLOAT_EQ(self->x, 21);
}

TEST_F(PlannerTest, LinearPath) {
    EXPECT_EQ(Call("mp_linear_path", self, {double(path), 25, 0, 0, 0}), 0);
    EXPECT_EQ(Path_Get(path)->GetPoint(0).x, 7);  // untouched
    ASSERT_EQ(Call("mp_linear_path", self, {double(path), 25, 0, 10, 0}), 1);
    const CPath* p = Path_Get(path);
    ASSERT_EQ(p->PointCount(), 4);
    const float xs[] = {0, 10, 20, 25};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(p->GetPoint(i).x, xs[i]) << i;
    EXPECT_FALSE(p->Closed());
    EXPECT_FLOAT_EQ(self->x, 0);  // back where it was
    // The first step blocked: only the start.
    solids = {{8, -1, 12, 1}};
    self->SetDirection(123);
    EXPECT_EQ(Call("mp_linear_path", self, {double(path), 25, 0, 10, 0}), 0);
    EXPECT_EQ(Path_Get(path)->PointCount(), 1);
    EXPECT_FLOAT_EQ(self->Direction(), 123);
    EXPECT_EQ(Reported([&] { EXPECT_EQ(Call("mp_linear_path", self, {99, 25, 0, 10, 0}), -999); }),
              "Trying to assign to a non-existing path.");
}

TEST_F(PlannerTest, PotentialSettingsHoldAtLeastOne) {
    Call("mp_potential_settings", nullptr, {0, 0, 0, 0});
    const PotentialSettings& s = Planner_PotentialSettings();
    EXPECT_EQ(s.maxRotation, 1);
    EXPECT_EQ(s.rotationStep, 1);
    EXPECT_EQ(s.ahead, 1);
    EXPECT_FALSE(s.onSpot);
    Call("mp_potential_settings", nullptr, {45, 5, 2, 1});
    EXPECT_EQ(s.maxRotation, 45);
    EXPECT_TRUE(s.onSpot);
}

TEST_F(PlannerTest, PotentialStepTurnsAwayFromWhatIsAhead) {
    // Straight on and ten degrees either side meet the block within three steps ahead; twenty
    // degrees clockwise (the first tried) passes it.
    solids = {{10, -3, 20, 3}};
    EXPECT_EQ(Call("mp_potential_step", self, {100, 0, 5, 0}), 0);
    EXPECT_NEAR(Dir(), 340, 1e-3);
    EXPECT_NEAR(self->x, 5 * std::cos(20 * 3.1415927 / 180), 1e-4);
    EXPECT_NEAR(self->y, 5 * std::sin(20 * 3.1415927 / 180), 1e-4);
    // Blocked everywhere: no move, a turn by the maximum rotation.
    solids = {{-1000, -1000, 1000, 1000}};
    const float x = self->x;
    EXPECT_EQ(Call("mp_potential_step", self, {100, 0, 5, 0}), 0);
    EXPECT_FLOAT_EQ(self->x, x);
    EXPECT_NEAR(Dir(), 10, 1e-3);
    // Close enough: reached, moved only when the goal is free.
    EXPECT_EQ(Call("mp_potential_step", self, {x + 3, 0, 5, 0}), 1);
    EXPECT_FLOAT_EQ(self->x, x);
    solids.clear();
    EXPECT_EQ(Call("mp_potential_step", self, {x + 3, 0, 5, 0}), 1);
    EXPECT_FLOAT_EQ(self->x, x + 3);
}

TEST_F(PlannerTest, PotentialPath) {
    EXPECT_EQ(Call("mp_potential_path", self, {double(path), 20, 0, 5, 0.5, 0}), 0);
    EXPECT_EQ(Path_Get(path)->PointCount(), 1);
    ASSERT_EQ(Call("mp_potential_path", self, {double(path), 20, 0, 5, 2, 0}), 1);
    const CPath* p = Path_Get(path);
    ASSERT_EQ(p->PointCount(), 5);
    EXPECT_FLOAT_EQ(p->GetPoint(4).x, 20);
    EXPECT_FLOAT_EQ(p->Length(), 20);
    EXPECT_FLOAT_EQ(self->x, 0);
    // Walled in: it turns on the spot until the stall gives up, keeping the points so far.
    solids = {{-1000, -1000, 1000, 1000}};
    self->SetDirection(0);
    EXPECT_EQ(Call("mp_potential_path", self, {double(path), 20, 0, 5, 2, 0}), 0);
    EXPECT_EQ(Path_Get(path)->PointCount(), 102);
    EXPECT_FLOAT_EQ(self->Direction(), 0);
    // A detour longer than the factor allows gives up too.
    solids = {{10, -30, 12, 30}};
    EXPECT_EQ(Call("mp_potential_path", self, {double(path), 20, 0, 2, 1, 0}), 0);
    EXPECT_GT(Path_Get(path)->Length(), 20);
}

}  // namespace
