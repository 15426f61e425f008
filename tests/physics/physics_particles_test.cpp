// The particle fluid of a physics world: water settling in closed containers of every fixture
// kind, rigid groups, deferred deletion by index, region and group, the byte-buffer read-out,
// group definitions and slots, conservation in pair forces, and drawing read back in pixels.
#include <gtest/gtest.h>

#include <box2d/b2_body.h>
#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "data/buffer/buffer.h"
#include "draw/sprite/sprite.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/draw_fixture.h"
#include "physics/particles/particle_system.h"
#include "physics/physics_particles.h"
#include "physics/physics_world.h"
#include "support/runtime_error_fixture.h"

namespace {

constexpr float kScale = 0.1f;  // metres per pixel
constexpr float kStep = 1.0f / 60;

// A fixture that collides with every other (the world's filter reads category bits from the
// fixture's user data, as bodies bound to instances carry them).
b2Fixture* Fix(b2Body* body, const b2Shape& shape, float density) {
    b2FixtureDef def;
    def.shape = &shape;
    def.density = density;
    def.userData.pointer = uintptr_t(0xFFFFFFFF00000001ull);
    return body->CreateFixture(&def);
}

// A world of its own, stepped by the motion pass's own step (fluid, then rigid bodies, at 60 steps
// a second).
struct FluidWorld {
    CPhysicsWorld world{kScale, 60};
    CPhysicsParticles& particles = world.Particles();
    PhysicsParticleSystem& system = particles.System();

    void Steps(int n) {
        for (int i = 0; i < n; ++i) world.Step(60, false);
    }
    b2Body* StaticBody() {
        b2BodyDef def;
        return world.World()->CreateBody(&def);
    }
    // A closed box of the inside [0, 20] x [0, 20] metres made of one fixture kind.
    void Container(const char* kind) {
        b2Body* ground = StaticBody();
        const b2Vec2 corners[4] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
        if (std::strcmp(kind, "polygons") == 0) {
            b2PolygonShape wall;
            wall.SetAsBox(11, 1, b2Vec2(10, -1), 0);
            Fix(ground, wall, 0);
            wall.SetAsBox(11, 1, b2Vec2(10, 21), 0);
            Fix(ground, wall, 0);
            wall.SetAsBox(1, 11, b2Vec2(-1, 10), 0);
            Fix(ground, wall, 0);
            wall.SetAsBox(1, 11, b2Vec2(21, 10), 0);
            Fix(ground, wall, 0);
        } else if (std::strcmp(kind, "edges") == 0) {
            for (int i = 0; i < 4; ++i) {
                b2EdgeShape edge;
                edge.SetTwoSided(corners[i], corners[(i + 1) % 4]);
                Fix(ground, edge, 0);
            }
        } else if (std::strcmp(kind, "chain") == 0) {
            b2ChainShape chain;
            chain.CreateLoop(corners, 4);
            Fix(ground, chain, 0);
        } else if (std::strcmp(kind, "circles") == 0) {
            // Big circles whose rims make the walls: the inside is the box between them.
            const b2Vec2 centres[4] = {{10, -200}, {10, 220}, {-200, 10}, {220, 10}};
            for (const b2Vec2& c : centres) {
                b2CircleShape circle;
                circle.m_p = c;
                circle.m_radius = 200;
                Fix(ground, circle, 0);
            }
        }
    }
    // A box group of half size (hw, hh) metres centred at (x, y) metres.
    int32_t BoxGroup(float x, float y, float hw, float hh, uint32_t flags = 0, uint32_t groupFlags = 0, float angle = 0) {
        particles.BeginGroup(flags, groupFlags, x / kScale, y / kScale, angle, 0, 0, 0, 0xFFFFFF, 1, 1, 0);
        particles.SetGroupBox(hw / kScale, hh / kScale);
        return particles.EndGroup();
    }
    std::vector<b2Vec2> Positions() const {
        return std::vector<b2Vec2>(system.Positions(), system.Positions() + system.Count());
    }
    float KineticEnergy() const {
        float e = 0;
        for (int32_t i = 0; i < system.Count(); ++i) e += 0.5f * system.Velocities()[i].LengthSquared();
        return e;
    }
};

class PhysicsParticles : public RuntimeErrorFixture {};

TEST_F(PhysicsParticles, WaterSettlesInsideEveryKindOfContainer) {
    for (const char* kind : {"polygons", "edges", "chain", "circles"}) {
        SCOPED_TRACE(kind);
        FluidWorld f;
        f.particles.SetRadius(0.5f / kScale);
        f.Container(kind);
        f.BoxGroup(5, 12, 3, 4);
        const int32_t made = f.particles.GetParticleCount();
        ASSERT_GT(made, 50);
        float peak = 0;
        for (int i = 0; i < 8; ++i) {
            f.Steps(50);
            peak = std::max(peak, f.KineticEnergy());
        }
        EXPECT_EQ(f.particles.GetParticleCount(), made);
        std::map<int, float> tops;  // one-metre columns: the highest particle (smallest y)
        for (const b2Vec2& p : f.Positions()) {
            ASSERT_TRUE(p.x > 0 && p.x < 20 && p.y > 0 && p.y < 20) << p.x << ", " << p.y;
            auto [it, fresh] = tops.try_emplace(int(p.x), p.y);
            if (!fresh) it->second = std::min(it->second, p.y);
        }
        // Spread over the whole floor, the surface level within two strides.
        EXPECT_GE(tops.size(), 18u);
        float high = 20, low = 0;
        for (auto [column, y] : tops) {
            high = std::min(high, y);
            low = std::max(low, y);
        }
        EXPECT_LT(low - high, 2.0f);
        EXPECT_LT(f.KineticEnergy(), 0.05f * peak);
    }
    // Without a container the fluid falls away as a whole.
    FluidWorld f;
    f.BoxGroup(5, 12, 3, 4);
    f.Steps(120);
    for (const b2Vec2& p : f.Positions()) EXPECT_GT(p.y, 20);
}

TEST_F(PhysicsParticles, ARigidGroupFallsAndSlidesAsOneBody) {
    FluidWorld f;
    f.particles.SetRadius(0.5f / kScale);
    b2Body* ground = f.StaticBody();
    b2PolygonShape slope;
    slope.SetAsBox(20, 1, b2Vec2(0, 20), 0.3f);
    Fix(ground, slope, 0);
    const int32_t slot = f.BoxGroup(0, 10, 2, 1, 0, PARTICLE_GROUP_RIGID);
    const int32_t n = f.particles.GetGroupParticleCount(slot);
    ASSERT_GT(n, 10);
    const std::vector<b2Vec2> before = f.Positions();
    f.Steps(150);
    const std::vector<b2Vec2> after = f.Positions();
    float worst = 0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j) {
            const float d0 = (before[size_t(j)] - before[size_t(i)]).Length();
            const float d1 = (after[size_t(j)] - after[size_t(i)]).Length();
            worst = std::max(worst, std::fabs(d1 - d0) / d0);
        }
    EXPECT_LT(worst, 1e-3f);
    // It fell onto the slope, turned with it and slid down it (to +x).
    b2Vec2 centre(0, 0);
    for (const b2Vec2& p : after) centre += (1.0f / float(n)) * p;
    EXPECT_GT(centre.y, 14);
    EXPECT_GT(centre.x, 0.5f);
    EXPECT_NEAR(f.particles.GetGroupCentreX(slot), centre.x / kScale, 0.05f);
    EXPECT_NEAR(f.particles.GetGroupCentreY(slot), centre.y / kScale, 0.05f);
    // The transform moved with the particles: particle 0 sits where the transform takes its start.
    const float angle = f.particles.GetGroupAngle(slot) * 3.14159265f / 180;
    const b2Vec2 origin(f.particles.GetGroupX(slot) * kScale, f.particles.GetGroupY(slot) * kScale);
    const b2Vec2 local = before[0] - b2Vec2(0, 10);
    const b2Vec2 expected = origin + b2Mul(b2Rot(angle), local);
    EXPECT_NEAR(expected.x, after[0].x, 0.01f);
    EXPECT_NEAR(expected.y, after[0].y, 0.01f);
}

// Deletion waits for the next step, then removes exactly what was named; the others keep their
// order.
TEST_F(PhysicsParticles, DeletionByIndexRegionAndGroup) {
    struct Case {
        const char* name;
        void (*remove)(FluidWorld&, int32_t slot);
        bool (*inside)(b2Vec2 metres, int32_t index, int32_t groupCount);  // which particles should go
    } cases[] = {
        {"index", [](FluidWorld& f, int32_t) { f.particles.DestroyParticle(7); },
         [](b2Vec2, int32_t i, int32_t) { return i == 7; }},
        {"box", [](FluidWorld& f, int32_t) { f.particles.DestroyParticlesInBox(50, 50, 15, 10); },
         [](b2Vec2 p, int32_t, int32_t) { return std::fabs(p.x - 5) <= 1.5f && std::fabs(p.y - 5) <= 1.0f; }},
        {"circle", [](FluidWorld& f, int32_t) { f.particles.DestroyParticlesInCircle(40, 60, 12); },
         [](b2Vec2 p, int32_t, int32_t) { return (p - b2Vec2(4, 6)).Length() <= 1.2f; }},
        {"polygon", [](FluidWorld& f, int32_t) {
             const float tri[] = {30, 30, 70, 30, 30, 70};
             f.particles.DestroyParticlesInPolygon(tri, 3);
         },
         [](b2Vec2 p, int32_t, int32_t) { return p.x >= 3 && p.y >= 3 && p.x + p.y <= 10; }},
        {"group", [](FluidWorld& f, int32_t slot) { f.particles.DeleteGroup(slot); },
         [](b2Vec2, int32_t i, int32_t n) { return i < n; }},
        {"empty region", [](FluidWorld& f, int32_t) { f.particles.DestroyParticlesInBox(500, 500, 10, 10); },
         [](b2Vec2, int32_t, int32_t) { return false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FluidWorld f;
        f.world.SetGravity(0, 0);
        f.particles.SetRadius(0.2f / kScale);
        // 19 x 9 particles on a grid of 0.3 m: a group, then single particles after it.
        const int32_t slot = f.BoxGroup(4.5f, 4.5f, 2.9f, 1.4f);
        const int32_t n = f.particles.GetGroupParticleCount(slot);
        ASSERT_EQ(n, 171);
        for (int32_t i = 0; i < 40; ++i)
            EXPECT_EQ(f.particles.CreateParticle(0, float(20 + (i % 8) * 10), float(80 + (i / 8) * 3), 0, 0, 0, 1, 1000 + i),
                      n + i);
        std::vector<int32_t> survivors;
        const std::vector<b2Vec2> before = f.Positions();
        for (int32_t i = 0; i < int32_t(before.size()); ++i)
            if (!c.inside(before[size_t(i)], i, n)) survivors.push_back(i);
        for (int32_t i = 0; i < n + 40; ++i) f.system.UserData()[i] = i;
        c.remove(f, slot);
        EXPECT_EQ(f.particles.GetParticleCount(), n + 40);
        f.Steps(1);
        ASSERT_EQ(f.particles.GetParticleCount(), int32_t(survivors.size()));
        for (size_t k = 0; k < survivors.size(); ++k) ASSERT_EQ(f.system.UserData()[k], survivors[k]) << k;
        // The group's own range followed its survivors; an emptied group is gone, its slot answers 0.
        if (std::strcmp(c.name, "group") == 0) {
            EXPECT_EQ(f.particles.GetGroupParticleCount(slot), 0);
            EXPECT_EQ(f.particles.GetGroupMass(slot), 0);
        } else if (std::strcmp(c.name, "index") == 0) {
            EXPECT_EQ(f.particles.GetGroupParticleCount(slot), n - 1);
        }
    }
}

// A group emptied by single deletions is removed with its last particle: its slot no longer
// reaches it (no stale group behind the slot), and the slot stays taken until the script frees it.
TEST_F(PhysicsParticles, SlotsOfGroupsThatWentAnswerNothing) {
    FluidWorld f;
    const int32_t a = f.BoxGroup(0, 0, 0.9f, 0.9f);
    const int32_t b = f.BoxGroup(10, 0, 0.9f, 0.9f);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);  // the table grew 0 -> 1 -> 3 slots
    const int32_t n = f.particles.GetGroupParticleCount(a);
    ASSERT_GT(n, 0);
    for (int32_t i = 0; i < n; ++i) f.particles.DestroyParticle(i);
    f.Steps(1);
    EXPECT_EQ(f.particles.GetGroupParticleCount(a), 0);
    EXPECT_EQ(f.particles.GetGroupFlags(a), 0u);
    f.particles.SetGroupFlags(a, PARTICLE_GROUP_RIGID);
    f.particles.JoinGroups(b, a);
    EXPECT_GT(f.particles.GetGroupParticleCount(b), 0);
    EXPECT_EQ(f.BoxGroup(20, 0, 0.9f, 0.9f), 2);  // slot 0 is still taken
    f.particles.DeleteGroup(a);
    EXPECT_EQ(f.BoxGroup(30, 0, 0.9f, 0.9f), 0);
    // Bad slots do nothing.
    for (int32_t slot : {-1, 3, 1000}) {
        f.particles.DeleteGroup(slot);
        f.particles.JoinGroups(slot, b);
        EXPECT_EQ(f.particles.GetGroupParticleCount(slot), 0);
        EXPECT_EQ(f.particles.GetGroupX(slot), 0);
    }
}

TEST_F(PhysicsParticles, GroupDefinitionShapes) {
    FluidWorld f;
    f.particles.SetRadius(0.5f / kScale);  // stride 0.75 m
    // A box of half sizes 0 and 0 is a box of half sizes 1 x scale (0.1 m): one lattice point.
    f.particles.BeginGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
    f.particles.SetGroupBox(0, 0);
    const int32_t unit = f.particles.EndGroup();
    EXPECT_EQ(f.particles.GetGroupParticleCount(unit), 1);
    // End twice: two groups from one definition and shape; 8 x 8 pixels hold 3 x 3 points.
    f.particles.SetGroupBox(8, 8);
    const int32_t first = f.particles.EndGroup();
    const int32_t again = f.particles.EndGroup();
    EXPECT_NE(again, first);
    EXPECT_EQ(f.particles.GetGroupParticleCount(first), 9);
    EXPECT_EQ(f.particles.GetGroupParticleCount(again), 9);
    // A polygon keeps an eighth point and ignores a ninth: the ninth lies far out and would
    // otherwise add particles.
    f.particles.SetGroupPolygon();
    const float octagon[8][2] = {{20, 0}, {14, 14}, {0, 20}, {-14, 14}, {-20, 0}, {-14, -14}, {0, -20}, {14, -14}};
    for (int k = 0; k < 7; ++k) f.particles.AddGroupPoint(octagon[k][0], octagon[k][1]);
    const int32_t seven = f.particles.EndGroup();
    f.particles.AddGroupPoint(octagon[7][0], octagon[7][1]);
    const int32_t eight = f.particles.EndGroup();
    f.particles.AddGroupPoint(200, -200);
    const int32_t nine = f.particles.EndGroup();
    EXPECT_GT(f.particles.GetGroupParticleCount(eight), f.particles.GetGroupParticleCount(seven));
    EXPECT_EQ(f.particles.GetGroupParticleCount(nine), f.particles.GetGroupParticleCount(eight));
    // Too few points make an empty group, not a fault.
    f.particles.SetGroupPolygon();
    f.particles.AddGroupPoint(0, 0);
    f.particles.AddGroupPoint(10, 0);
    EXPECT_EQ(f.particles.GetGroupParticleCount(f.particles.EndGroup()), 0);
    // The definition's values reach the particles: colour bytes, category, velocity, angle.
    f.particles.BeginGroup(PARTICLE_VISCOUS, 0, 100, 50, 90, 30, -20, 0, 0x332211, 0.5f, 1, 7);
    f.particles.SetGroupCircle(-10);  // |radius|
    const int32_t circle = f.particles.EndGroup();
    ASSERT_GT(f.particles.GetGroupParticleCount(circle), 0);
    const int32_t last = f.particles.GetParticleCount() - 1;
    EXPECT_EQ(f.system.Colours()[last], 0x7F332211u);
    EXPECT_EQ(f.system.UserData()[last], 7);
    EXPECT_EQ(f.system.Flags()[last], uint32_t(PARTICLE_VISCOUS));
    EXPECT_NEAR(f.system.Velocities()[last].x, 3.0f, 1e-5f);
    EXPECT_NEAR(f.particles.GetGroupAngle(circle), -90.0f, 1e-3f);
    EXPECT_NEAR(f.particles.GetGroupX(circle), 100.0f, 1e-3f);
}

TEST_F(PhysicsParticles, FlagsCapacityAndSettings) {
    FluidWorld f;
    for (int32_t i = 0; i < 6; ++i) f.particles.CreateParticle(0, float(i) * 30, 0, 0, 0, 0, 1, i % 2 ? 5 : 6);
    f.particles.SetParticleFlags(2, PARTICLE_WALL);
    f.particles.SetParticleFlags(6, PARTICLE_WALL);  // beyond the count: nothing
    EXPECT_EQ(f.system.Flags()[2], uint32_t(PARTICLE_WALL));
    f.particles.SetCategoryFlags(5, PARTICLE_POWDER);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(f.system.Flags()[i], i % 2 ? uint32_t(PARTICLE_POWDER) : i == 2 ? uint32_t(PARTICLE_WALL) : 0u);
    f.particles.SetCategoryFlags(0, PARTICLE_TENSILE);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(f.system.Flags()[i], uint32_t(PARTICLE_TENSILE));
    // The maximum count limits growth of the buffers: 256 are there from the first particle.
    FluidWorld g;
    g.particles.SetMaxParticleCount(300);
    int32_t made = 0;
    while (g.particles.CreateParticle(0, float(made % 100) * 20, float(made / 100) * 20, 0, 0, 0, 1, 0) >= 0) ++made;
    EXPECT_EQ(made, 300);
    g.particles.SetMaxParticleCount(10);  // below the count: said, and kept
    EXPECT_NE(LastError().find("physics_particle_set_max_count"), std::string::npos);
    EXPECT_EQ(g.particles.GetMaxParticleCount(), 10);
    // Radius in pixels both ways; the others unchanged.
    g.particles.SetRadius(7);
    EXPECT_NEAR(g.particles.GetRadius(), 7, 1e-4f);
    g.particles.SetDensity(2);
    g.particles.SetDamping(0.5f);
    g.particles.SetGravityScale(-1);
    EXPECT_EQ(g.particles.GetDensity(), 2);
    EXPECT_EQ(g.particles.GetDamping(), 0.5f);
    EXPECT_EQ(g.particles.GetGravityScale(), -1);
}

TEST_F(PhysicsParticles, ReadOutLayoutForEveryDataFlag) {
    FluidWorld f;
    for (int32_t i = 0; i < 8; ++i)
        f.particles.CreateParticle(uint32_t(i) << 4, float(i) * 10, -float(i) * 5, float(i), 2, 0x0000F0 + i, 0.5f, -i);
    const int32_t i = 5;
    struct Item {
        uint32_t flag;
        std::vector<uint8_t> bytes;
    };
    auto bytesOf = [](auto value) {
        std::vector<uint8_t> out(sizeof value);
        std::memcpy(out.data(), &value, sizeof value);
        return out;
    };
    auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Item items[] = {
        {PARTICLE_DATA_TYPEFLAGS, bytesOf(uint32_t(i) << 4)},
        {PARTICLE_DATA_POSITION, join(bytesOf(float(i) * 10), bytesOf(-float(i) * 5))},
        {PARTICLE_DATA_VELOCITY, join(bytesOf(float(i)), bytesOf(2.0f))},
        {PARTICLE_DATA_COLOUR, bytesOf(uint32_t(0x7F000000u | (0xF0u + uint32_t(i)) << 16))},  // 0xAARRGGBB
        {PARTICLE_DATA_CATEGORY, bytesOf(int32_t(-i))},
    };
    // Every combination of the five flags: the items in their order, the position kept.
    for (uint32_t flags = 0; flags < 32; ++flags) {
        Buffer_Standard buffer(4, eBuffer_Grow, 1);
        buffer.Seek(0, 2);
        std::vector<uint8_t> expected;
        for (const Item& item : items)
            if (flags & item.flag) expected = join(expected, item.bytes);
        f.particles.WriteOneParticleData(i, &buffer, flags);
        EXPECT_EQ(buffer.m_cursor, 2);
        ASSERT_GE(buffer.m_size, int32_t(2 + expected.size())) << flags;
        EXPECT_EQ(std::vector<uint8_t>(buffer.m_data + 2, buffer.m_data + 2 + expected.size()), expected) << flags;
    }
    // All particles, one after another; nothing for a bad index.
    Buffer_Standard all(1, eBuffer_Grow, 1);
    f.particles.WriteAllParticleData(&all, PARTICLE_DATA_CATEGORY);
    for (int32_t k = 0; k < 8; ++k) {
        int32_t v;
        std::memcpy(&v, all.m_data + 4 * k, 4);
        EXPECT_EQ(v, -k);
    }
    Buffer_Standard none(4, eBuffer_Fixed, 1);
    std::memset(none.m_data, 0xAB, 4);
    f.particles.WriteOneParticleData(8, &none, 31);
    f.particles.WriteOneParticleData(-1, &none, 31);
    EXPECT_EQ(none.m_data[0], 0xAB);
}

// Pair forces are equal and opposite: two blocks thrown at each other in zero gravity keep their
// momentum and centre of mass, and lose energy.
TEST_F(PhysicsParticles, CollidingBlocksConserveMomentum) {
    FluidWorld f;
    f.world.SetGravity(0, 0);
    f.particles.SetRadius(0.5f / kScale);
    f.particles.BeginGroup(0, 0, 0, 0, 0, 40, 0, 0, 0, 1, 1, 0);
    f.particles.SetGroupBox(20, 20);
    f.particles.EndGroup();
    f.particles.BeginGroup(0, 0, 60, 5, 0, -40, 0, 0, 0, 1, 1, 0);
    f.particles.SetGroupBox(20, 20);
    f.particles.EndGroup();
    auto totals = [&](b2Vec2* momentum, b2Vec2* centre, float* energy, float* angular) {
        *momentum = b2Vec2(0, 0);
        *centre = b2Vec2(0, 0);
        *energy = 0;
        *angular = 0;
        const int32_t n = f.system.Count();
        for (int32_t i = 0; i < n; ++i) {
            *momentum += f.system.Velocities()[i];
            *centre += (1.0f / float(n)) * f.system.Positions()[i];
            *energy += 0.5f * f.system.Velocities()[i].LengthSquared();
            *angular += b2Cross(f.system.Positions()[i], f.system.Velocities()[i]);
        }
    };
    b2Vec2 m0, c0, m1, c1;
    float e0, e1, l0, l1;
    totals(&m0, &c0, &e0, &l0);
    f.Steps(90);
    totals(&m1, &c1, &e1, &l1);
    EXPECT_NEAR(m1.x, m0.x, 1e-3f);
    EXPECT_NEAR(m1.y, m0.y, 1e-3f);
    // Centre of mass moves with the (zero) total momentum.
    EXPECT_NEAR(c1.x, c0.x, 1e-3f);
    EXPECT_NEAR(c1.y, c0.y, 1e-3f);
    EXPECT_NEAR(l1, l0, 1e-2f * std::max(1.0f, std::fabs(l0)));
    EXPECT_LT(e1, e0);
}

// Wall particles hold still under water landing on them, and keep it from passing.
TEST_F(PhysicsParticles, WallParticlesHoldWater) {
    FluidWorld f;
    f.particles.SetRadius(0.5f / kScale);
    f.particles.BeginGroup(PARTICLE_WALL, 0, 0, 150, 0, 0, 0, 0, 0, 1, 1, 0);
    f.particles.SetGroupBox(100, 8);  // two rows
    const int32_t wall = f.particles.EndGroup();
    const int32_t wallCount = f.particles.GetGroupParticleCount(wall);
    const std::vector<b2Vec2> before = f.Positions();
    f.BoxGroup(0, 10, 2, 2);
    f.Steps(180);
    for (int32_t i = 0; i < wallCount; ++i) {
        EXPECT_EQ(f.system.Positions()[i].x, before[size_t(i)].x);
        EXPECT_EQ(f.system.Positions()[i].y, before[size_t(i)].y);
    }
    // Nothing crossed the strip (water that spread past its ends falls freely).
    for (int32_t i = wallCount; i < f.system.Count(); ++i)
        if (std::fabs(f.system.Positions()[i].x) < 9.5f) {
            EXPECT_LT(f.system.Positions()[i].y, 14.5f);
        }
}

// A body moving fast sweeps the particles ahead of it (they are carried along by its motion, not
// stepped over); a body put somewhere by hand throws no particle it lands on.
TEST_F(PhysicsParticles, MovingBodiesSweepParticlesTeleportsDoNot) {
    FluidWorld f;
    f.world.SetGravity(0, 0);
    f.particles.SetRadius(0.1f / kScale);
    for (int32_t i = 0; i < 10; ++i) f.particles.CreateParticle(0, 20, float(i) * 2 - 9, 0, 0, 0, 1, 0);
    b2BodyDef def;
    def.type = b2_kinematicBody;
    def.position.Set(-3, 0);
    def.linearVelocity.Set(30, 0);  // 0.5 m a step: two and a half diameters
    b2Body* paddle = f.world.World()->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.25f, 1.5f);
    Fix(paddle, box, 0);
    f.Steps(12);
    // The fluid sees the bodies before their step: the particles sit on the face it had then.
    const float front = paddle->GetPosition().x + 0.25f - 0.5f;
    ASSERT_GT(front, 2.5f);
    for (int32_t i = 0; i < 10; ++i) EXPECT_GT(f.system.Positions()[i].x, front - 0.05f) << i;

    FluidWorld g;
    g.world.SetGravity(0, 0);
    g.particles.SetRadius(0.1f / kScale);
    g.particles.CreateParticle(0, 0, 0, 0, 0, 0, 1, 0);
    def.position.Set(-5, 0);
    def.linearVelocity.Set(0, 0);
    b2Body* jumper = g.world.World()->CreateBody(&def);
    Fix(jumper, box, 0);
    g.Steps(2);
    jumper->SetTransform(b2Vec2(0.1f, 0), 0);  // onto the particle
    g.Steps(1);
    EXPECT_LT(g.system.Velocities()[0].Length(), 10.0f);
}

// Inputs far outside what a fluid is made of are answered without faults or runaway work: a
// particle that is not a number stays apart from the others, shapes far away or enormous make
// empty groups, a fixture far larger than the fluid is searched only where particles are.
TEST_F(PhysicsParticles, OddInputsStayBounded) {
    FluidWorld f;
    f.particles.SetRadius(0.001f / kScale);
    b2PolygonShape huge;
    huge.SetAsBox(1e7f, 1e7f, b2Vec2(0, 1e7f + 1), 0);
    Fix(f.StaticBody(), huge, 0);
    const float nan = std::nanf("");
    f.particles.CreateParticle(0, nan, nan, nan, 0, 0, 1, 0);
    f.particles.CreateParticle(0, 1e30f, -1e30f, 0, 0, 0, 1, 0);
    const int32_t fine = f.particles.CreateParticle(0, 5, 5, 0, 0, 0, 1, 0);
    f.particles.SetGroupPolygon();
    for (float x : {1e12f, 1e12f + 10, 1e12f}) f.particles.AddGroupPoint(x, x == 1e12f ? 0 : 10);
    EXPECT_EQ(f.particles.GetGroupParticleCount(f.particles.EndGroup()), 0);
    f.particles.SetGroupCircle(1e30f);
    EXPECT_EQ(f.particles.GetGroupParticleCount(f.particles.EndGroup()), 0);
    f.Steps(3);
    EXPECT_TRUE(std::isfinite(f.system.Positions()[fine].x) && std::isfinite(f.system.Positions()[fine].y));
    EXPECT_EQ(f.particles.GetParticleCount(), 3);
}

// Two-way coupling: a light box floats on the water, a dense one sinks through it to the floor;
// one contact between a particle and a body in isolation changes their momenta by equal and
// opposite amounts.
TEST_F(PhysicsParticles, BodiesFloatOrSinkAndTradeMomentum) {
    struct Case {
        float density, low, high;  // where the box's centre ends (y, metres; the floor is at 20)
    } cases[] = {{0.2f, 9, 14}, {5, 18, 19.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.density);
        FluidWorld f;
        f.particles.SetRadius(0.5f / kScale);
        f.Container("polygons");
        f.BoxGroup(10, 16, 9.9f, 3.9f);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(10, 8);
        b2Body* body = f.world.World()->CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(1, 1);
        Fix(body, box, c.density);
        f.Steps(300);
        EXPECT_GT(body->GetPosition().y, c.low);
        EXPECT_LT(body->GetPosition().y, c.high);
    }
    for (uint32_t flags : {0u, uint32_t(PARTICLE_VISCOUS)}) {
        SCOPED_TRACE(flags);
        FluidWorld f;
        f.world.SetGravity(0, 0);
        f.particles.SetRadius(0.5f / kScale);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        b2Body* body = f.world.World()->CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(1, 1);
        Fix(body, box, 1);
        // Half a diameter from the box's right face, drifting along it (no approach, no ray hit).
        f.particles.CreateParticle(flags, 15, 3, 0, 20, 0, 1, 0);
        const float m = f.system.ParticleMass();
        const b2Vec2 before = m * f.system.Velocities()[0];
        f.Steps(1);
        const b2Vec2 particle = m * f.system.Velocities()[0] - before;
        const b2Vec2 bodyMomentum = body->GetMass() * body->GetLinearVelocity();
        EXPECT_GT(particle.Length(), 1e-3f);
        EXPECT_NEAR(particle.x + bodyMomentum.x, 0, 1e-4f);
        EXPECT_NEAR(particle.y + bodyMomentum.y, 0, 1e-4f);
    }
}

// ----- drawing -----

class PhysicsParticlesDraw : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        texture = MakeTexture(4, 4);  // white
        CTPageEntry e{};
        e.sourceWidth = e.sourceHeight = 4;
        e.targetWidth = e.targetHeight = 4;
        e.frameWidth = e.frameHeight = 4;
        e.texture = int16_t(texture);
        sprite.SetFrameEntries({e}, 2, 2);
    }
    std::vector<uint32_t> Drawn(void (*draw)(CPhysicsParticles&, CSprite*)) {
        CTexture* canvas = StartCanvas();
        draw(world.Particles(), &sprite);
        VertexBuilder_Flush();
        return Read(canvas);
    }
    int32_t texture = -1;
    CSprite sprite;
    CPhysicsWorld world{kScale, 60};
};

TEST_F(PhysicsParticlesDraw, ParticlesDrawTheirFrameInTheirColours) {
    CPhysicsParticles& p = world.Particles();
    p.CreateParticle(0, 10, 10, 0, 0, 0x0000FF, 1, 1);               // red, water
    p.CreateParticle(PARTICLE_VISCOUS, 30, 10, 0, 0, 0x00FF00, 1, 2);  // green, viscous
    p.CreateParticle(PARTICLE_POWDER, 50, 30, 0, 0, 0xFF0000, 1, 1);   // blue, powder
    // Every particle: a 4 x 4 square centred on it (origin 2, 2), in its colour.
    std::vector<uint32_t> all = Drawn([](CPhysicsParticles& q, CSprite* s) { q.DrawParticleSprites(~0u, 0, s, 0); });
    EXPECT_EQ(At(all, kWidth, 9, 9), 0xFF0000FFu);
    EXPECT_EQ(At(all, kWidth, 10, 10), 0xFF0000FFu);
    EXPECT_EQ(At(all, kWidth, 12, 10), 0xFF000000u);
    EXPECT_EQ(At(all, kWidth, 7, 10), 0xFF000000u);
    EXPECT_EQ(At(all, kWidth, 30, 10), 0xFF00FF00u);
    EXPECT_EQ(At(all, kWidth, 50, 30), 0xFFFF0000u);
    // Type mask 0: only particles whose flags are 0; a category picks its own.
    std::vector<uint32_t> water = Drawn([](CPhysicsParticles& q, CSprite* s) { q.DrawParticleSprites(0, 0, s, 0); });
    EXPECT_EQ(At(water, kWidth, 10, 10), 0xFF0000FFu);
    EXPECT_EQ(At(water, kWidth, 30, 10), 0xFF000000u);
    EXPECT_EQ(At(water, kWidth, 50, 30), 0xFF000000u);
    std::vector<uint32_t> one = Drawn([](CPhysicsParticles& q, CSprite* s) { q.DrawParticleSprites(~0u, 2, s, 7); });
    EXPECT_EQ(At(one, kWidth, 10, 10), 0xFF000000u);
    EXPECT_EQ(At(one, kWidth, 30, 10), 0xFF00FF00u);
    // Ext: one colour, scaled 2x (an 8 x 8 square), and a quarter turn keeps a square a square.
    std::vector<uint32_t> ext = Drawn([](CPhysicsParticles& q, CSprite* s) {
        q.DrawParticleSpritesExt(PARTICLE_POWDER, 0, s, 0, 2, 2, 3.14159265f / 2, 0x00FFFF, 1);
    });
    EXPECT_EQ(At(ext, kWidth, 47, 27), 0xFF00FFFFu);
    EXPECT_EQ(At(ext, kWidth, 53, 33), 0xFF00FFFFu);
    EXPECT_EQ(At(ext, kWidth, 55, 30), 0xFF000000u);
    EXPECT_EQ(At(ext, kWidth, 10, 10), 0xFF00FFFFu);  // flags 0 always draw
    EXPECT_EQ(At(ext, kWidth, 30, 10), 0xFF000000u);
    // No sprite, or no particles selected: nothing.
    std::vector<uint32_t> nothing = Drawn([](CPhysicsParticles& q, CSprite*) { q.DrawParticleSprites(~0u, 0, nullptr, 0); });
    EXPECT_EQ(At(nothing, kWidth, 10, 10), 0xFF000000u);
}

// The world's debug drawing draws the particles with the shapes: outline circles of the radius in
// their colours.
TEST_F(PhysicsParticlesDraw, DebugDrawingShowsParticlesWithTheShapes) {
    world.Particles().SetRadius(5);
    world.Particles().CreateParticle(0, 30, 20, 0, 0, 0x0000FF, 0.2f, 0);
    auto rim = [](const std::vector<uint32_t>& px) {
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                if (At(px, kWidth, 35 + dx, 20 + dy) == 0xFF0000FFu) return true;
        return false;
    };
    std::vector<uint32_t> shapes;
    {
        CTexture* canvas = StartCanvas();
        world.DrawDebug(1);
        VertexBuilder_Flush();
        shapes = Read(canvas);
    }
    EXPECT_TRUE(rim(shapes));
    EXPECT_EQ(At(shapes, kWidth, 30, 20), 0xFF000000u);
    CTexture* canvas = StartCanvas();
    world.DrawDebug(2);
    VertexBuilder_Flush();
    EXPECT_FALSE(rim(Read(canvas)));
}

// More particles than one request of the batcher holds are drawn in chunks.
TEST_F(PhysicsParticlesDraw, ManyParticlesDrawInChunks) {
    CPhysicsParticles& p = world.Particles();
    const int32_t n = VertexBuilder_GetMaxVerts() / 6 + 10;
    for (int32_t i = 0; i < n; ++i) p.CreateParticle(0, 20, 20, 0, 0, 0xFFFFFF, 1, 0);
    p.CreateParticle(0, 40, 20, 0, 0, 0x0000FF, 1, 0);
    std::vector<uint32_t> all = Drawn([](CPhysicsParticles& q, CSprite* s) { q.DrawParticleSprites(~0u, 0, s, -1); });
    EXPECT_EQ(At(all, kWidth, 20, 20), 0xFFFFFFFFu);
    EXPECT_EQ(At(all, kWidth, 40, 20), 0xFF0000FFu);
}

}  // namespace

namespace {

// The height / width of the particles' bounding box.
float Aspect(const FluidWorld& f, int32_t first, int32_t last) {
    b2Vec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
    for (int32_t i = first; i < last; ++i) {
        lo = b2Min(lo, f.system.Positions()[i]);
        hi = b2Max(hi, f.system.Positions()[i]);
    }
    return (hi.y - lo.y) / std::max(hi.x - lo.x, 1e-6f);
}

// A 3 x 3 metre block dropped onto a wide floor: elastic and rigid blocks keep their shape, water
// spreads into a layer. Powder has no pressure of its own and nothing holds grains against
// sliding: it spreads as well.
TEST_F(PhysicsParticles, BlocksDroppedOnTheFloorKeepOrLoseTheirShape) {
    struct Case {
        const char* name;
        uint32_t flags, groupFlags;
        float low, high;  // bounds of the final height / width
    } cases[] = {
        {"water", 0, 0, 0.0f, 0.2f},
        {"powder", PARTICLE_POWDER, 0, 0.0f, 0.2f},
        {"elastic", PARTICLE_ELASTIC, 0, 0.8f, 1.25f},
        {"rigid", 0, PARTICLE_GROUP_RIGID, 0.95f, 1.05f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FluidWorld f;
        f.particles.SetRadius(0.25f / kScale);
        b2PolygonShape floor;
        floor.SetAsBox(50, 1, b2Vec2(0, 11), 0);
        Fix(f.StaticBody(), floor, 0);
        const int32_t slot = f.BoxGroup(0, 6, 1.5f, 1.5f, c.flags, c.groupFlags);
        const float before = Aspect(f, 0, f.system.Count());
        EXPECT_NEAR(before, 1, 0.01f);
        f.Steps(240);
        const float after = Aspect(f, 0, f.system.Count());
        EXPECT_GT(after, c.low);
        EXPECT_LT(after, c.high);
        EXPECT_EQ(f.particles.GetGroupParticleCount(slot), f.system.Count());
        for (int32_t i = 0; i < f.system.Count(); ++i) ASSERT_LT(f.system.Positions()[i].y, 10.0f);
    }
}

// One contact of two particles in zero gravity, terms checked against their definitions: equal and
// opposite changes; viscous evens the velocities, powder pushes apart, damping stops approach,
// colours mix by half the difference.
TEST_F(PhysicsParticles, PairTermsOfOneContact) {
    FluidWorld f;
    f.world.SetGravity(0, 0);
    f.particles.SetRadius(5);  // 0.5 m: diameter 1 m
    const int32_t a = f.particles.CreateParticle(PARTICLE_VISCOUS | PARTICLE_COLOUR_MIXING, 0, 0, 0, 10, 0x000010, 1, 0);
    const int32_t b = f.particles.CreateParticle(PARTICLE_COLOUR_MIXING, 4, 0, 0, -10, 0x0000F0, 1, 0);
    f.particles.Step(kStep);
    const b2Vec2 va = f.system.Velocities()[a], vb = f.system.Velocities()[b];
    EXPECT_NEAR(va.y + vb.y, 0, 1e-5f);
    EXPECT_NEAR(va.x + vb.x, 0, 1e-5f);
    // Viscous: f = 0.25 w (vb - va), w from the distance after the move; they part, so no damping.
    const float w = 1.0f - std::hypot(0.4f, 2.0f / 60);
    EXPECT_NEAR(va.y, 1.0f - 0.25f * w * 2.0f, 1e-4f);
    // Colours: a gets (128 (0xF0 - 0x10)) >> 8 = 0x70 of the red difference, b gives it.
    EXPECT_EQ(f.system.Colours()[a] & 0xFF, 0x80u);
    EXPECT_EQ(f.system.Colours()[b] & 0xFF, 0x80u);
    // Powder: apart along the line between them.
    FluidWorld g;
    g.world.SetGravity(0, 0);
    g.particles.SetRadius(5);
    g.particles.CreateParticle(PARTICLE_POWDER, 0, 0, 0, 0, 0, 1, 0);
    g.particles.CreateParticle(0, 3, 0, 0, 0, 0, 1, 0);
    g.particles.Step(kStep);
    EXPECT_LT(g.system.Velocities()[0].x, 0);
    EXPECT_NEAR(g.system.Velocities()[0].x, -g.system.Velocities()[1].x, 1e-6f);
    // A lone particle thrown fast moves at most one diameter a step.
    FluidWorld h;
    h.world.SetGravity(0, 0);
    h.particles.SetRadius(5);
    h.particles.CreateParticle(0, 0, 0, 100000, 0, 0, 1, 0);
    h.particles.Step(kStep);
    EXPECT_NEAR(h.system.Positions()[0].x, 1.0f, 1e-4f);
}

// Surface tension pulls a long strip of tensile particles towards a round drop in zero gravity; a
// water strip keeps its shape.
TEST_F(PhysicsParticles, TensileStripsRoundUp) {
    for (uint32_t flags : {0u, uint32_t(PARTICLE_TENSILE)}) {
        SCOPED_TRACE(flags);
        FluidWorld f;
        f.world.SetGravity(0, 0);
        f.particles.SetRadius(0.1f / kScale);
        f.BoxGroup(0, 0, 3, 0.5f, flags);
        auto spread = [&] {
            b2Vec2 c(0, 0), s(0, 0);
            const int32_t n = f.system.Count();
            for (int32_t i = 0; i < n; ++i) c += (1.0f / float(n)) * f.system.Positions()[i];
            for (int32_t i = 0; i < n; ++i) {
                const b2Vec2 d = f.system.Positions()[i] - c;
                s += b2Vec2(d.x * d.x, d.y * d.y);
            }
            return std::sqrt(s.y / s.x);  // 1 for a round drop
        };
        EXPECT_LT(spread(), 0.2f);
        f.Steps(240);
        if (flags) {
            EXPECT_GT(spread(), 0.45f);
        } else {
            EXPECT_LT(spread(), 0.2f);
        }
    }
}

// Springs made at creation pull stretched pairs back; a solid group pushes a foreign particle out
// of its inside; joining makes one contiguous group of both and frees the second slot.
TEST_F(PhysicsParticles, SpringsSolidGroupsAndJoins) {
    FluidWorld f;
    f.world.SetGravity(0, 0);
    f.particles.SetRadius(0.5f / kScale);
    const int32_t spring = f.BoxGroup(0, 0, 1.5f, 0.1f, PARTICLE_SPRING);  // one row of 5
    ASSERT_EQ(f.particles.GetGroupParticleCount(spring), 5);
    ASSERT_EQ(f.system.Pairs().size(), 4u);
    f.system.Velocities()[4] = b2Vec2(3, 0);  // the last one pulled away
    f.Steps(60);
    for (const ParticlePair& p : f.system.Pairs()) {
        const float length = (f.system.Positions()[p.b] - f.system.Positions()[p.a]).Length();
        EXPECT_NEAR(length, p.restLength, 0.1f * p.restLength);
    }

    FluidWorld s;
    s.world.SetGravity(0, 0);
    s.particles.SetRadius(0.5f / kScale);
    const int32_t solid = s.BoxGroup(0, 0, 3, 3, 0, PARTICLE_GROUP_SOLID);
    const int32_t intruder = s.particles.CreateParticle(0, 12, 17, 0, 0, 0, 1, 9);
    s.Steps(180);
    // Out of the block, away from its middle (the deeper side pushes harder); pressure alone
    // would have carried it up and away from the corner it started towards.
    const b2Vec2 p = s.system.Positions()[intruder];
    EXPECT_TRUE(std::fabs(p.x) > 3 || std::fabs(p.y) > 3) << p.x << ", " << p.y;
    EXPECT_NEAR(std::atan2(p.y, p.x), std::atan2(1.7f, 1.2f), 0.25f);

    const int32_t other = s.BoxGroup(10, 0, 1, 1);
    const int32_t n = s.particles.GetGroupParticleCount(solid) + s.particles.GetGroupParticleCount(other);
    s.particles.JoinGroups(solid, other);
    EXPECT_EQ(s.particles.GetGroupParticleCount(solid), n);
    EXPECT_EQ(s.particles.GetGroupParticleCount(other), 0);
    // The joined group sits at the end; the single particle moved before it and kept its data.
    EXPECT_EQ(s.system.UserData()[0], 9);
    EXPECT_EQ(s.system.Count(), n + 1);
    EXPECT_EQ(s.BoxGroup(20, 0, 1, 1), other);  // the freed slot is used again

    // Two elastic blocks side by side, joined, hang together: pulled apart at one end, the other
    // follows; unjoined, it stays.
    for (bool join : {false, true}) {
        SCOPED_TRACE(join);
        FluidWorld e;
        e.world.SetGravity(0, 0);
        e.particles.SetRadius(0.5f / kScale);
        const int32_t left = e.BoxGroup(-1.5f, 0, 1.5f, 1.5f, PARTICLE_ELASTIC);
        const int32_t right = e.BoxGroup(1.5f, 0, 1.4f, 1.5f, PARTICLE_ELASTIC);
        const size_t own = e.system.Triads().size();
        if (join) {
            e.particles.JoinGroups(left, right);
            EXPECT_GT(e.system.Triads().size(), own);
        }
        const int32_t n = e.system.Count();
        for (int32_t i = 0; i < n; ++i)
            if (e.system.Positions()[i].x < -0.1f) e.system.Velocities()[i] = b2Vec2(-3, 0);
        e.Steps(30);
        float rightmost = -1e9f;
        for (int32_t i = 0; i < n; ++i) rightmost = std::max(rightmost, e.system.Positions()[i].x);
        // The right block's far column starts at 2.25.
        if (join) {
            EXPECT_LT(rightmost, 1.75f);
        } else {
            EXPECT_GT(rightmost, 2.2f);
        }
    }
}

}  // namespace
