// Bad input to the world gets a clear script error and loses nothing: fixtures bound twice or
// after deletion, masses and shapes past what the solver's floats hold, joints on destroyed
// instances or unsuitable joints, a world asked for in a room without one, values that are not
// finite numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "physics/physics_test_world.h"

namespace {

using PhysicsErrors = PhysicsFixture;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST_F(PhysicsErrors, BadInputReportsAndChangesNothing) {
    // The cases share these three instances and run in order, so each one has to leave them usable
    // for the next.
    CInstance* floor = Box(kFloor, 200, 300, 200, 10, 0);
    CInstance* box = Box(kBox, 200, 200, 10, 10, 1);
    // The bind cases try to give this instance a body and must fail. It has to stay without one,
    // since later cases, including the rope joint, rely on that. Its object supplies the name
    // obj_box in the messages.
    CInstance* plain = NewInstance(kBox, 0, 0);  // no body
    // Each case makes its calls and local checks in act; the loop then compares the error text and
    // whether the report was fatal. Shape mistakes are expected to be fatal, while out-of-range
    // values and missing fixtures, joints or bodies are not.
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* message;  // "" for none, null when the case checks it itself
        bool fatal;
    } cases[] = {
        {"a deleted fixture is looked up",
         [] {
             // Only the number is kept, because the fixture it belongs to is gone after the next
             // line.
             const int32_t id = CPhysicsFixture_Create()->id;
             CPhysicsFixture_Delete(id);
             EXPECT_EQ(CPhysicsFixture_Require(id), nullptr);
             EXPECT_FALSE(CPhysicsFixture_Delete(id));
         },
         "The physics fixture does not exist", false},
        {"a chain fixture bound twice makes two fixtures",
         [&] {
             CPhysicsFixture* f = CPhysicsFixture_Create();
             f->SetChainShape(false);
             // Gives the points (0, 0), (1, 1) and (2, 4), which are distinct and not on one line.
             for (float x : {0.0f, 1.0f, 2.0f}) EXPECT_TRUE(f->AddPoint(x, x * x));
             // The result is the index of the new fixture on the body. The floor already has its
             // box at 0, so the two binds give 1 and 2, and a refused bind gives -1.
             EXPECT_EQ(world->BindFixture(f, floor, 0, 0), 1);
             EXPECT_EQ(world->BindFixture(f, floor, 0, 0), 2);
             CPhysicsFixture_Delete(f->id);
         },
         "", false},
        {"a polygon with two points",
         [&] {
             CPhysicsFixture* f = CPhysicsFixture_Create();
             f->SetPolygonShape();
             f->AddPoint(0, 0);
             f->AddPoint(1, 0);
             EXPECT_EQ(world->BindFixture(f, plain, 0, 0), -1);
             // A refused bind must not leave behind a body that was made for the fixture.
             EXPECT_EQ(plain->PhysicsBody(), nullptr);
             CPhysicsFixture_Delete(f->id);
         },
         "Too few vertices in polygon shape fixture for obj_box", true},
        {"a fixture without a shape",
         [&] {
             CPhysicsFixture* f = CPhysicsFixture_Create();
             EXPECT_EQ(world->BindFixture(f, plain, 0, 0), -1);
             CPhysicsFixture_Delete(f->id);
         },
         "No fixture shape data present for obj_box\n", true},
        {"a polygon ordered the other way",
         [] {
             CPhysicsFixture* f = CPhysicsFixture_Create();
             f->SetPolygonShape();
             EXPECT_TRUE(f->AddPoint(0, 10));
             EXPECT_TRUE(f->AddPoint(10, 10));
             // The turn can only be judged from the third point on. From (0, 10) to (10, 10) to
             // (10, 0) the cross product is 10 * -10 - 0 * 0 = -100, and a negative turn is
             // refused.
             EXPECT_FALSE(f->AddPoint(10, 0));
             // The text contains the fixture's id, which is known only here, so the case checks it
             // itself and leaves its message null.
             EXPECT_EQ(LastError(), "ERROR: The polygon shape for fixture " + std::to_string(f->id) +
                                        " is concave or ordered anti-clockwise");
             CPhysicsFixture_Delete(f->id);
         },
         nullptr, true},
        {"a density too small for the solver to divide by",
         [&] {
             CPhysicsFixture* f = CPhysicsFixture_Create();
             f->SetBoxShape(1, 1);
             // The solver works with the inverse of the mass. For a mass of around 1e-40 that is
             // about 1e40, past the largest float of about 3.4e38, so it would become infinite.
             f->def.density = 1e-40f;
             EXPECT_EQ(world->BindFixture(f, plain, 0, 0), -1);
             EXPECT_EQ(plain->PhysicsBody(), nullptr);
             CPhysicsFixture_Delete(f->id);
         },
         "physics_fixture_bind: the body's mass would be out of range (a density or shape too small or too large)", false},
        {"a shape reaching past a million metres",
         [&] {
             CPhysicsFixture* f = CPhysicsFixture_Create();
             f->SetPolygonShape();
             // These points turn the accepted way, so it is the distance that gets the shape
             // refused, and only when it is bound. Naming std::pair for the first point gives the
             // list its type; the others convert to it.
             for (auto [x, y] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.5e19f}}) f->AddPoint(x, y);
             EXPECT_EQ(world->BindFixture(f, plain, 0, 0), -1);
             EXPECT_EQ(plain->PhysicsBody(), nullptr);
             CPhysicsFixture_Delete(f->id);
         },
         "physics_fixture_bind: the shape reaches too far from its body (more than 1000000 metres)", false},
        {"a mass too small for the solver to divide by",
         [&] {
             const float before = box->PhysicsBody()->body->GetMass();
             // Both 1e-30 and its inverse 1e30 fit in a float, so the range accepted for a mass is
             // narrower than the float's own. The old mass must stay exactly as it was.
             box->PhysicsBody()->SetMassData(1e-30f, 0, 0, 1);
             EXPECT_EQ(box->PhysicsBody()->body->GetMass(), before);
         },
         "physics_mass_properties: the body's mass would be out of range (a density or shape too small or too large)", false},
        {"a joint with a destroyed instance",
         [&] {
             CInstance* gone = Box(kBox, 300, 200, 5, 5, 1);
             // Only the flag is set; the body is taken away at a later step. The joint must be
             // refused because of the flag, before the library attaches anything to the other
             // body.
             gone->instanceFlags |= INSTANCE_FLAG_DESTROYED;
             EXPECT_EQ(PhysicsJoint_CreateRevolute(world, {box, gone}, 0, 0, 0, 0, false, 0, 0, false, false), -1);
             EXPECT_EQ(box->PhysicsBody()->body->GetJointList(), nullptr);
         },
         "physics_joint_revolute_create: An instance does not have an associated physics representation", false},
        {"a joint with an instance without a body",
         [&] { EXPECT_EQ(PhysicsJoint_CreateRope(world, {plain, box}, 0, 0, 0, 0, 10, false), -1); },
         "physics_rope_distance_create: An instance does not have an associated physics representation", false},
        {"a gear between a revolute and a distance joint",
         [&] {
             const int32_t r = PhysicsJoint_CreateRevolute(world, {floor, box}, 200, 200, 0, 0, false, 0, 0, false, false);
             const int32_t d = PhysicsJoint_CreateDistance(world, {floor, box}, 200, 300, 200, 200, false);
             EXPECT_EQ(d, r + 1);
             // The library builds a gear only from revolute and prismatic joints, so the distance
             // joint makes this pair unsuitable.
             EXPECT_EQ(PhysicsJoint_CreateGear(world, {floor, box}, r, d, 1), -1);
             EXPECT_EQ(CPhysicsJoint_Find(r)->GetValue(25), 0);
             // Both joints are removed so that nothing holds the box during the frames stepped at
             // the end.
             EXPECT_TRUE(CPhysicsJoint_Delete(world, r));
             EXPECT_TRUE(CPhysicsJoint_Delete(world, d));
             // This lookup of a deleted joint is what raises the message the case expects.
             EXPECT_EQ(CPhysicsJoint_Require(r), nullptr);
         },
         "A joint does not exist", false},
        {"a non-finite position",
         [&] {
             // Refused with its own error; the set is not a failed one.
             EXPECT_TRUE(SetVar(box, "phy_position_x", kNaN));
             EXPECT_EQ(Var(box, "phy_position_x"), 200);
         },
         "phy_position_x: the value must be a finite number", false},
        {"a non-finite gravity",
         [&] {
             world->SetGravity(float(kInf), 0);
             EXPECT_EQ(world->World()->GetGravity().x, 0);
         },
         "physics_world_gravity: the value must be a finite number", false},
        {"a non-finite box size",
         [] {
             CPhysicsFixture* f = CPhysicsFixture_Create();
             f->SetBoxShape(float(kNaN), 1);
             // The size is refused before the shape is set, so the fixture still counts as having
             // none.
             EXPECT_EQ(f->kind, FixtureShape::None);
             CPhysicsFixture_Delete(f->id);
         },
         "physics_fixture_set_box_shape: the value must be a finite number", false},
    };
    // A new world pulls downwards, and the box would fall during the frames after the loop. Zero
    // gravity makes any movement a sign of bad input that got through.
    world->SetGravity(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearErrors();
        c.act();
        if (c.message) {
            EXPECT_EQ(LastError(), c.message);
        }
        // Checked for each case, including the one with a null message, so a report that changes
        // between fatal and ordinary is noticed even when its text stays the same.
        EXPECT_EQ(g_ErrorState.fatalShown, c.fatal);
    }
    // Nothing of the bad input reached the world: without gravity the box stays where it was.
    StepFrames(5);
    // Stepping lets a stored NaN or a leftover force reach the instance's position, where it would
    // show.
    EXPECT_EQ(box->x, 200);
    EXPECT_EQ(box->y, 200);
    EXPECT_TRUE(std::isfinite(box->PhysicsBody()->body->GetPosition().x));
}

// Without a world the world's front end says so and the variables read undefined.
TEST_F(PhysicsErrors, ARoomWithoutAWorld) {
    CInstance* box = Box(kBox, 10, 10, 5, 5, 1);
    // The instance outlives the world, so the checks below can still ask it for its body and
    // variables.
    EndWorld();
    ClearErrors();
    EXPECT_EQ(PhysicsWorld_Require(), nullptr);
    EXPECT_EQ(LastError(), "The current room does not have a physics world representation");
    EXPECT_EQ(box->PhysicsBody(), nullptr);  // the world took its bodies with it
    EXPECT_TRUE(std::isnan(Var(box, "phy_position_x")));
}

}  // namespace
