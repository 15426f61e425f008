// The world against the plain rigid-body library: each scene is built twice with the same
// bodies, shapes, joints, steps and iterations, once as a room's world over instances and once
// directly in the library; after the frames every instance's x, y, image_angle and phy_*
// variables must equal the library body's values divided by the scale.
#include <gtest/gtest.h>

#include <box2d/b2_circle_shape.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_revolute_joint.h>

#include <functional>
#include <numbers>
#include <vector>

#include "physics/physics_test_world.h"

// The library counts its time-of-impact calls in this exported global (not in its headers).
extern int32_t b2_toiCalls;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

struct BodySpec {
    int32_t object;
    float x, y, angle;       // pixels, degrees (image_angle)
    float halfW, halfH;      // a box of these half sizes in pixels, or...
    float radius;            // ...a circle when above 0
    float density, friction, restitution;
};

enum class JointKind { None, RevoluteWithLimits, PrismaticWithMotor };

struct Scene {
    const char* name;
    int32_t updateSpeed, roomSpeed;
    b2Vec2 gravity;
    std::vector<BodySpec> bodies;
    JointKind joint;
    int frames;
    // A sanity check of the outcome, so that agreeing on nothing happening cannot pass.
    std::function<void(const std::vector<CInstance*>&)> expect;
};

BodySpec BoxAt(int32_t object, float x, float y, float halfW, float halfH, float density, float angle = 0,
               float friction = 0.2f, float restitution = 0) {
    return {object, x, y, angle, halfW, halfH, 0, density, friction, restitution};
}

const Scene kScenes[] = {
    {"drop under gravity, two sub-steps a frame", 60, 30, {0, 10}, {BoxAt(kBox, 100, 100, 10, 10, 1)}, JointKind::None, 30,
     [](const std::vector<CInstance*>& i) { EXPECT_GT(i[0]->y, 100 + 40); }},
    {"box resting on a static floor", 60, 60, {0, 10},
     {BoxAt(kFloor, 200, 300, 200, 10, 0), BoxAt(kBox, 200, 270, 10, 10, 1)}, JointKind::None, 120,
     [](const std::vector<CInstance*>& i) { EXPECT_NEAR(i[1]->y, 280, 1.0); }},
    {"restitution of a falling ball", 60, 60, {0, 10},
     {BoxAt(kFloor, 200, 300, 200, 10, 0), {kBox, 200, 250, 0, 0, 0, 10, 1, 0.2f, 0.8f}}, JointKind::None, 100,
     [](const std::vector<CInstance*>& i) { EXPECT_LT(i[1]->y, 275); }},
    {"friction on a slope", 60, 60, {0, 10},
     {BoxAt(kFloor, 200, 300, 200, 5, 0, -20, 0.1f), BoxAt(kBox, 200, 270, 10, 10, 1, -20, 0.1f)}, JointKind::None, 90,
     [](const std::vector<CInstance*>& i) { EXPECT_GT(i[1]->x, 205); }},
    {"revolute joint with limits", 60, 60, {0, 10},
     {BoxAt(kFloor, 200, 100, 5, 5, 0), BoxAt(kBox, 260, 100, 10, 5, 1)}, JointKind::RevoluteWithLimits, 120,
     [](const std::vector<CInstance*>& i) { EXPECT_GT(i[1]->y, 120); }},
    {"prismatic joint with a motor", 60, 60, {0, 10},
     {BoxAt(kFloor, 200, 100, 5, 5, 0), BoxAt(kBox, 200, 150, 10, 10, 1)}, JointKind::PrismaticWithMotor, 120,
     [](const std::vector<CInstance*>& i) { EXPECT_GT(i[1]->x, 230); }},
};

class PhysicsWorldVsLibrary : public PhysicsFixture, public ::testing::WithParamInterface<Scene> {};

b2BodyType TypeFor(float density) { return density > 0 ? b2_dynamicBody : b2_staticBody; }

TEST_P(PhysicsWorldVsLibrary, InstancesFollowTheLibraryBodies) {
    const Scene& scene = GetParam();
    NewWorld(scene.updateSpeed, scene.roomSpeed);
    world->SetGravity(scene.gravity.x, scene.gravity.y);
    b2World plain(scene.gravity);

    std::vector<CInstance*> insts;
    std::vector<b2Body*> bodies;
    for (const BodySpec& s : scene.bodies) {
        const auto shape = [&](CPhysicsFixture* f) {
            if (s.radius > 0) f->SetCircleShape(s.radius * kScale);
            else f->SetBoxShape(s.halfW * kScale, s.halfH * kScale);
            f->def.density = s.density;
            f->def.friction = s.friction;
            f->def.restitution = s.restitution;
        };
        insts.push_back(Body(s.object, s.x, s.y, s.angle, shape));

        b2BodyDef bd;
        bd.type = TypeFor(s.density);
        bd.position.Set(s.x * kScale, s.y * kScale);
        bd.angle = s.angle * -kPi / 180.0f;
        b2Body* body = plain.CreateBody(&bd);
        b2PolygonShape box;
        b2CircleShape circle;
        box.SetAsBox(s.halfW * kScale, s.halfH * kScale);
        circle.m_radius = s.radius * kScale;
        b2FixtureDef fd;
        fd.shape = s.radius > 0 ? static_cast<b2Shape*>(&circle) : &box;
        fd.density = s.density;
        fd.friction = s.friction;
        fd.restitution = s.restitution;
        body->CreateFixture(&fd);
        bodies.push_back(body);
    }

    int32_t joint = -1;
    b2Joint* plainJoint = nullptr;
    const b2Vec2 anchor(200 * kScale, 100 * kScale);
    if (scene.joint == JointKind::RevoluteWithLimits) {
        joint = PhysicsJoint_CreateRevolute(world, {insts[0], insts[1]}, 200, 100, -45, 45, true, 0, 0, false, false);
        b2RevoluteJointDef def;
        def.Initialize(bodies[0], bodies[1], anchor);
        def.lowerAngle = -45 * kPi / 180;
        def.upperAngle = 45 * kPi / 180;
        def.enableLimit = true;
        plainJoint = plain.CreateJoint(&def);
    } else if (scene.joint == JointKind::PrismaticWithMotor) {
        joint = PhysicsJoint_CreatePrismatic(world, {insts[0], insts[1]}, 200, 100, 1, 0, -100, 100, true, 1000, 2, true,
                                             false);
        b2PrismaticJointDef def;
        def.Initialize(bodies[0], bodies[1], anchor, b2Vec2(1, 0));
        def.lowerTranslation = -100 * kScale;
        def.upperTranslation = 100 * kScale;
        def.enableLimit = true;
        def.maxMotorForce = 1000;
        def.motorSpeed = 2;
        def.enableMotor = true;
        plainJoint = plain.CreateJoint(&def);
    }
    if (scene.joint != JointKind::None) {
        ASSERT_GE(joint, 1);
    }

    const float h = 1.0f / float(scene.updateSpeed);
    const int steps = scene.updateSpeed / scene.roomSpeed;
    for (int frame = 0; frame < scene.frames; ++frame) {
        world->Step(scene.roomSpeed, false);
        for (int s = 0; s < steps; ++s) plain.Step(h, 10, 10);
    }

    for (size_t i = 0; i < insts.size(); ++i) {
        SCOPED_TRACE(scene.name + std::string(", body ") + std::to_string(i));
        const b2Body* b = bodies[i];
        CInstance* inst = insts[i];
        const float tolerance = 1e-3f;
        EXPECT_NEAR(inst->x, b->GetPosition().x / kScale, tolerance);
        EXPECT_NEAR(inst->y, b->GetPosition().y / kScale, tolerance);
        EXPECT_NEAR(inst->ImageAngle(), b->GetAngle() * -180.0f / kPi, tolerance);
        EXPECT_NEAR(Var(inst, "phy_position_x"), b->GetPosition().x / kScale, tolerance);
        EXPECT_NEAR(Var(inst, "phy_position_y"), b->GetPosition().y / kScale, tolerance);
        EXPECT_NEAR(Var(inst, "phy_rotation"), b->GetAngle() * 180.0f / kPi, tolerance);
        EXPECT_NEAR(Var(inst, "phy_linear_velocity_x"), b->GetLinearVelocity().x / kScale, tolerance);
        EXPECT_NEAR(Var(inst, "phy_linear_velocity_y"), b->GetLinearVelocity().y / kScale, tolerance);
        EXPECT_NEAR(Var(inst, "phy_angular_velocity"), b->GetAngularVelocity() * 180.0f / kPi, tolerance);
    }
    if (scene.joint == JointKind::RevoluteWithLimits) {
        const CPhysicsJoint* j = CPhysicsJoint_Find(joint);
        ASSERT_NE(j, nullptr);
        auto* r = static_cast<b2RevoluteJoint*>(plainJoint);
        EXPECT_NEAR(j->GetValue(8), r->GetJointAngle(), 1e-5);
        EXPECT_NEAR(j->GetValue(19), -45, 1e-3);
        EXPECT_NEAR(j->GetValue(20), 45, 1e-3);
        EXPECT_EQ(j->GetValue(21), 1);
        EXPECT_LE(j->GetValue(8), 45 * kPi / 180 + 0.01);  // the limit holds
    }
    if (scene.joint == JointKind::PrismaticWithMotor) {
        const CPhysicsJoint* j = CPhysicsJoint_Find(joint);
        ASSERT_NE(j, nullptr);
        auto* p = static_cast<b2PrismaticJoint*>(plainJoint);
        EXPECT_NEAR(j->GetValue(11), p->GetJointTranslation() / kScale, 1e-3);
        EXPECT_NEAR(j->GetValue(12), p->GetJointSpeed(), 1e-4);
        EXPECT_NEAR(j->GetValue(7), 2, 1e-6);
    }
    scene.expect(insts);
}

INSTANTIATE_TEST_SUITE_P(Scenes, PhysicsWorldVsLibrary, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene>& info) { return "scene" + std::to_string(info.index); });

using PhysicsWorld = PhysicsFixture;

// Sub-steps: a frame always simulates 1 / room speed seconds, the last step a fraction of one.
TEST_F(PhysicsWorld, AFrameSimulatesOneRoomStepOfTime) {
    struct Case {
        int32_t updateSpeed, roomSpeed;
        std::vector<float> steps;  // the library steps of one frame
    } cases[] = {{60, 30, {1 / 60.0f, 1 / 60.0f}}, {90, 60, {1 / 90.0f, 0.5f / 90.0f}}, {60, 60, {1 / 60.0f}}};
    for (const Case& c : cases) {
        NewWorld(c.updateSpeed, c.roomSpeed);
        CInstance* inst = Box(kBox, 100, 100, 5, 5, 1);
        b2World plain(b2Vec2(0, 10));
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position.Set(10, 10);
        b2Body* body = plain.CreateBody(&bd);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        body->CreateFixture(&box, 1);
        world->Step(c.roomSpeed, false);
        for (float dt : c.steps) plain.Step(dt, 10, 10);
        EXPECT_NEAR(inst->y, body->GetPosition().y / kScale, 1e-4) << c.updateSpeed << "/" << c.roomSpeed;
        // Room speed 0 steps nothing; nor does a paused world.
        const float y = inst->y;
        world->Step(0, false);
        world->paused = true;
        world->Step(c.roomSpeed, false);
        EXPECT_EQ(inst->y, y);
    }
}

// A pile: boxes with collision events with each other and the floor fall in rows onto it. Our
// world's contact filter, contact recording, write-back and events must leave the simulation as
// the library alone runs it: every body ends bit for bit where the library's does, with the same
// contacts and time-of-impact calls. A pile is chaotic, so any difference in the bodies' order or
// settings, or a contact filtered or made in another order, shows in all of these.
TEST_F(PhysicsWorld, APileWithCollisionEventsRunsExactlyAsTheLibraryAlone) {
    constexpr int32_t kBoxes = 250, kColumns = 50, kFrames = 90;
    const auto place = [](int32_t i) {
        return b2Vec2(100 + float(i % kColumns) * 10 + float((i / kColumns) % 2) * 2, 480 - float(i / kColumns) * 10);
    };
    b2World plain(b2Vec2(0, 10));
    b2BodyDef groundDef;
    groundDef.position.Set(350 * kScale, 500 * kScale);
    b2PolygonShape ground;
    ground.SetAsBox(400 * kScale, 10 * kScale);
    plain.CreateBody(&groundDef)->CreateFixture(&ground, 0);
    std::vector<CInstance*> insts{Box(kFloor, 350, 500, 400, 10, 0)};
    b2PolygonShape box;
    box.SetAsBox(4 * kScale, 4 * kScale);
    for (int32_t i = 0; i < kBoxes; ++i) {
        const b2Vec2 p = place(i);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(p.x * kScale, p.y * kScale);
        plain.CreateBody(&def)->CreateFixture(&box, 1);
        insts.push_back(Box(kBox, p.x, p.y, 4, 4, 1));
    }

    int32_t toiBefore = b2_toiCalls;
    StepFrames(kFrames);
    const int32_t ourToi = b2_toiCalls - toiBefore;
    toiBefore = b2_toiCalls;
    for (int32_t f = 0; f < kFrames; ++f) {
        plain.Step(1.0f / 60, 10, 10);
        plain.ClearForces();
    }
    EXPECT_EQ(ourToi, b2_toiCalls - toiBefore);
    EXPECT_GT(ourToi, 0);  // boxes hit the floor fast enough for the time-of-impact solver

    // The library lists bodies newest first, in both worlds.
    const b2Body* mine = world->World()->GetBodyList();
    const b2Body* theirs = plain.GetBodyList();
    int32_t differing = 0;
    for (auto inst = insts.rbegin(); inst != insts.rend(); ++inst, mine = mine->GetNext(), theirs = theirs->GetNext()) {
        ASSERT_TRUE(mine && theirs);
        ASSERT_EQ(mine, (*inst)->PhysicsBody()->body);
        differing += mine->GetPosition() != theirs->GetPosition() || mine->GetAngle() != theirs->GetAngle();
    }
    EXPECT_EQ(differing, 0);
    const auto contacts = [](b2World& w, bool touchingOnly) {
        int32_t n = 0;
        for (b2Contact* c = w.GetContactList(); c; c = c->GetNext()) n += !touchingOnly || c->IsTouching();
        return n;
    };
    EXPECT_EQ(contacts(*world->World(), false), contacts(plain, false));
    EXPECT_EQ(contacts(*world->World(), true), contacts(plain, true));
    EXPECT_GT(contacts(plain, true), kBoxes);  // a pile, not boxes still in the air
    // The events ran: the contacts were recorded and turned into collision events all along.
    int32_t boxOnBox = 0;
    for (const EventCall& call : calls) boxOnBox += call.code == kBoxHitsBox;
    EXPECT_GT(boxOnBox, kBoxes);
}

// The instance side makes bodies from the object's physics settings: the type follows density
// and the kinematic flag, the body angle is -image_angle, a circle's offset turns with the body.
TEST_F(PhysicsWorld, BindingMakesTheBodyTheFixtureAsks) {
    struct Case {
        float density;
        bool kinematic;
        b2BodyType type;
    } cases[] = {{0, false, b2_staticBody}, {0, true, b2_kinematicBody}, {0.5f, true, b2_dynamicBody}};
    for (const Case& c : cases) {
        CInstance* inst = Body(kBox, 10, 20, 90, [&](CPhysicsFixture* f) {
            f->SetBoxShape(1, 1);
            f->def.density = c.density;
            f->kinematic = c.kinematic;
        });
        EXPECT_EQ(inst->PhysicsBody()->body->GetType(), c.type);
        EXPECT_NEAR(inst->PhysicsBody()->body->GetAngle(), -kPi / 2, 1e-6);
    }
    // Fixture indexes are never reused; a body that lost every fixture takes the next one's type.
    CInstance* inst = Box(kBox, 0, 0, 5, 5, 0);
    CPhysicsFixture* f = CPhysicsFixture_Create();
    f->SetCircleShape(1);
    f->def.density = 1;
    EXPECT_EQ(world->BindFixture(f, inst, 0, 0), 1);
    EXPECT_EQ(inst->PhysicsBody()->body->GetType(), b2_staticBody);
    EXPECT_TRUE(inst->PhysicsBody()->RemoveFixture(0));
    EXPECT_TRUE(inst->PhysicsBody()->RemoveFixture(1));
    EXPECT_FALSE(inst->PhysicsBody()->RemoveFixture(1));
    EXPECT_EQ(world->BindFixture(f, inst, 0, 0), 2);
    EXPECT_EQ(inst->PhysicsBody()->body->GetType(), b2_dynamicBody);
    EXPECT_EQ(inst->PhysicsBody()->GetFriction(7), 0);
    CPhysicsFixture_Delete(f->id);

    // Offset (10, 0) on a body turned by pi/2 writes back at (body x, body y + 10), image_angle -90.
    CInstance* wheel = NewInstance(kGhost, 50, 50);
    CPhysicsFixture* c = CPhysicsFixture_Create();
    c->SetCircleShape(0.5f);
    ASSERT_EQ(world->BindFixture(c, wheel, 10, 0), 0);
    CPhysicsFixture_Delete(c->id);
    wheel->PhysicsBody()->body->SetTransform(b2Vec2(3, 4), kPi / 2);
    world->paused = false;
    StepFrames(1);
    EXPECT_NEAR(wheel->x, 30, 1e-3);
    EXPECT_NEAR(wheel->y, 40 + 10, 1e-3);
    EXPECT_NEAR(wheel->ImageAngle(), -90, 1e-3);
}

// Setting a speed on a static body makes it kinematic; (0, 0) leaves it static.
TEST_F(PhysicsWorld, VelocityOnAStaticBodyMakesItKinematic) {
    CInstance* still = Box(kFloor, 0, 0, 5, 5, 0);
    CInstance* moved = Box(kFloor, 100, 0, 5, 5, 0);
    EXPECT_TRUE(SetVar(still, "phy_linear_velocity_x", 0));
    EXPECT_TRUE(SetVar(moved, "phy_linear_velocity_x", 60));
    EXPECT_EQ(still->PhysicsBody()->body->GetType(), b2_staticBody);
    EXPECT_EQ(moved->PhysicsBody()->body->GetType(), b2_kinematicBody);
    StepFrames(60);
    EXPECT_NEAR(moved->x, 160, 1e-2);
    EXPECT_NEAR(Var(moved, "phy_speed_x"), 1, 1e-5);  // pixels a room step
    EXPECT_EQ(still->x, 0);
}

}  // namespace
