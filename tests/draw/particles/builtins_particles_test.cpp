// The particle and effect built-ins: registration (order, counts, the three layer names only in
// the version-2 mode), results and what they leave untouched, arguments read as the table says.
#include <string>
#include <vector>

#include "room/particles/builtins_particles.h"
#include "room/particles/effects.h"
#include "room/particles/particle_system.h"
#include "room/particles/particle_type.h"
#include "gfx/capture_console.h"
#include "runtime/instance/instance_services.h"
#include "runtime/support/random.h"
#include "support/builtin_call_fixture.h"

namespace {

// Registers the particle and effect built-ins, calls them by name as a script would, and compares
// the results with the particle tables read directly. The effect tests mostly skip the script
// layer and call the effect functions themselves. Particle types, systems and the effects' own
// objects are shared global state, so Particle_Init runs before and after each test, and the tests
// that expect particular ids rely on that fresh start. Script output goes to a capturing console
// for the length of a test.
class ParticleBuiltins : public BuiltinCallFixture {
protected:
    void SetUp() override {
        BuiltinCallFixture::SetUp();
        Instance_SetOptions({});
        Random_Init();
        Particle_Init();
        savedConsole_ = MainConsole;
        MainConsole = &console_;
    }
    void TearDown() override {
        // The capturing console is a member and dies with the fixture, so the global pointer must
        // be put back before then.
        MainConsole = savedConsole_;
        Particle_Init();
        BuiltinCallFixture::TearDown();
    }
    // Gives -1 for a name that is not registered, which the mode test uses to prove the layer
    // functions absent.
    static int32_t Id(const char* name) {
        int id = -1;
        return Code_Function_Find(name, &id) ? id : -1;
    }
    static int Argc(const char* name) {
        // No function checked here takes -99 arguments, so a lookup that writes nothing cannot
        // pass as a match.
        int argc = -99;
        Code_Function_Get(Id(name), nullptr, nullptr, &argc);
        return argc;
    }
    CaptureConsole console_;
    tagIConsole* savedConsole_ = nullptr;
};

TEST_F(ParticleBuiltins, RegistrationOrderAndModes) {
    const std::vector<std::string> order = {
        "part_type_create", "part_type_destroy", "part_type_exists", "part_type_clear", "part_type_shape",
        "part_type_sprite", "part_type_size", "part_type_scale", "part_type_life", "part_type_step", "part_type_death",
        "part_type_speed", "part_type_direction", "part_type_orientation", "part_type_gravity", "part_type_color_mix",
        "part_type_colour_mix", "part_type_color_rgb", "part_type_colour_rgb", "part_type_color_hsv",
        "part_type_colour_hsv", "part_type_color1", "part_type_colour1", "part_type_color2", "part_type_colour2",
        "part_type_color3", "part_type_color", "part_type_colour3", "part_type_colour", "part_type_alpha1",
        "part_type_alpha2", "part_type_alpha3", "part_type_alpha", "part_type_blend", "part_system_create",
        "part_system_destroy", "part_system_exists", "part_system_clear", "part_system_draw_order",
        "part_system_depth", "part_system_position", "part_system_automatic_update", "part_system_automatic_draw",
        "part_system_update", "part_system_drawit", "part_system_create_layer", "part_system_get_layer",
        "part_system_layer", "part_particles_create", "part_particles_create_color", "part_particles_create_colour",
        "part_particles_clear", "part_particles_count", "part_emitter_create", "part_emitter_destroy",
        "part_emitter_destroy_all", "part_emitter_exists", "part_emitter_clear", "part_emitter_region",
        "part_emitter_burst", "part_emitter_stream", "effect_create_below", "effect_create_above", "effect_clear"};
    ASSERT_EQ(order.size(), 64u);
    Function_Particle_RegisterMode(true);
    const int32_t first = Id("part_type_create");
    // Ids are handed out in registration order, so each name must sit exactly its list index after
    // the first. One function added, dropped or swapped shows up at the first name it shifts.
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(Id(order[i].c_str()), first + static_cast<int32_t>(i)) << order[i];
    struct Count {
        const char* name;
        int argc;
    };
    for (const Count& c : {Count{"part_type_sprite", 5}, Count{"part_type_orientation", 6},
                           Count{"part_type_colour_hsv", 7}, Count{"part_system_create_layer", 2},
                           Count{"part_emitter_region", 8}, Count{"effect_clear", 0}, Count{"part_type_color", 4}})
        EXPECT_EQ(Argc(c.name), c.argc) << c.name;
    // The table is emptied before the second registration; otherwise the layer names from the
    // first one would still be found.
    Code_Function_Free();
    Function_Particle_RegisterMode(false);
    for (const char* name : {"part_system_create_layer", "part_system_get_layer", "part_system_layer"})
        EXPECT_EQ(Id(name), -1) << name;
    // With all 64 names the last lies 63 after the first; the three layer names come before it, so
    // without them the distance is 60.
    EXPECT_EQ(Id("effect_clear") - Id("part_type_create"), 60);
}

TEST_F(ParticleBuiltins, CallsAndResults) {
    Function_Particle_RegisterMode(false);
    EXPECT_EQ(Number("part_type_exists", {N(-1.0)}), 0);
    const double t = Number("part_type_create", {});
    EXPECT_EQ(Number("part_type_exists", {N(t)}), 1);
    const double s = Number("part_system_create", {});
    EXPECT_EQ(Number("part_system_exists", {N(s)}), 1);
    // Setters return nothing: the result stays as the call prepared it.
    RValue r = Call("part_type_colour3", {N(t), N(255.0), N(65280.0), N(16711680.0)});
    EXPECT_EQ(r.Kind(), KIND_UNDEFINED);
    Value_Free(&r);
    const ParticleType* type = ParticleType_Get(static_cast<int32_t>(t));
    EXPECT_EQ(type->colourMode, PARTICLE_COLOUR_THREE);
    // 16711680 is 0xFF0000, passed as the third colour and so kept at index 2.
    EXPECT_EQ(type->colour[2], 0xFF0000u);
    Call("part_type_orientation", {N(t), N(1.0), N(2.0), N(3.0), N(4.0), B(1)});
    // After the type id come minimum, maximum, increase and wiggle, so the wiggle is the 4.
    EXPECT_EQ(type->orientation.wiggle, 4);
    EXPECT_TRUE(type->orientationRelative);
    Call("part_type_alpha2", {N(t), N(1.0), N(0.0)});
    EXPECT_EQ(type->alpha2, 0.5f);
    Call("part_type_step", {N(t), N(-4.0), N(9.0)});
    // A negative step number is stored as given, not clamped to 0.
    EXPECT_EQ(type->stepNumber, -4);
    EXPECT_EQ(type->stepType, 9);
    Call("part_particles_create_colour", {N(s), N(1.0), N(2.0), N(t), N(123.0), N(3.0)});
    EXPECT_EQ(Number("part_particles_count", {N(s)}), 3);
    // The colour given in the call wins over the type's own three colours.
    EXPECT_EQ(ParticleSystem_Get(static_cast<int32_t>(s))->particles[0].colour, 123u);
    const double e = Number("part_emitter_create", {N(s)});
    Call("part_emitter_region", {N(s), N(e), N(0.0), N(10.0), N(0.0), N(10.0), N(1.0), N(2.0)});
    Call("part_emitter_burst", {N(s), N(e), N(t), N(4.0)});
    // 3 particles created directly plus 4 from the burst.
    EXPECT_EQ(Number("part_particles_count", {N(s)}), 7);
    EXPECT_EQ(Number("part_emitter_exists", {N(s), N(e)}), 1);
    Call("part_system_destroy", {N(s)});
    EXPECT_EQ(Number("part_system_exists", {N(s)}), 0);
    // Destroying the system takes its emitters along, and counting the particles of a system that
    // is gone gives 0.
    EXPECT_EQ(Number("part_emitter_exists", {N(s), N(e)}), 0);
    EXPECT_EQ(Number("part_particles_count", {N(s)}), 0);
}

TEST_F(ParticleBuiltins, EffectsMakeTheirSystemsAndTypesOnFirstUse) {
    Function_Particle_RegisterMode(false);
    Call("effect_create_above", {N(EFFECT_RING), N(10.0), N(20.0), N(5.0), N(255.0)});
    // Both systems are made on the first effect, the lower one first, even though only the upper
    // one was asked for. Ids 0 and 1 and the type ids equal to their index hold only because
    // nothing else was created earlier in this test.
    EXPECT_EQ(Effect_BelowSystem(), 0);
    EXPECT_EQ(Effect_AboveSystem(), 1);
    ASSERT_NE(Effect_Types(), nullptr);
    for (int i = 0; i < EFFECT_TYPE_COUNT; ++i) EXPECT_EQ(Effect_Types()[i], i);
    EXPECT_EQ(ParticleSystem_Get(0)->depth, 100000);
    EXPECT_EQ(ParticleSystem_Get(1)->depth, -100000);
    // Size 5 is medium: the medium ring type (the second of its group) was used.
    ASSERT_EQ(ParticleSystem_CountParticles(1), 1);
    EXPECT_EQ(ParticleSystem_Get(1)->particles[0].type, Effect_Types()[7]);
    EXPECT_EQ(ParticleSystem_Get(1)->particles[0].colour, 255u);
    EXPECT_GE(ParticleSystem_Get(1)->particles[0].life, 13);  // 13..15 at 30 frames per second
    EXPECT_LT(ParticleSystem_Get(1)->particles[0].life, 15);

    struct Case {
        int32_t kind, size, below, above;
    };
    // With true as the first argument everything lands in the lower system, so the upper count
    // stays 0. A small explosion gives 21: 20 burst particles and 1 of smoke. The unknown kind 99
    // creates nothing.
    for (const Case& c : {Case{EFFECT_EXPLOSION, 0, 21, 0}, Case{EFFECT_FIREWORK, 2, 250, 0},
                          Case{EFFECT_SMOKE, 1, 11, 0}, Case{EFFECT_STAR, 0, 1, 0}, Case{99, 1, 0, 0}}) {
        // Each count must start from zero, so the particles of the case before are cleared.
        Effect_Clear();
        Effect_Create(true, c.kind, 50, 50, c.size, 0xFFFFFF);
        EXPECT_EQ(ParticleSystem_CountParticles(0), c.below) << c.kind;
        EXPECT_EQ(ParticleSystem_CountParticles(1), c.above) << c.kind;
    }
    // A small star starts at its minimum, which lies above its maximum.
    Effect_Clear();
    Effect_Create(false, EFFECT_STAR, 0, 0, 0, 0);
    EXPECT_EQ(ParticleSystem_Get(1)->particles[0].size, 0.4f);
    // The explosion's smoke is black and made after the burst.
    Effect_Clear();
    Effect_Create(false, EFFECT_EXPLOSION, 0, 0, 1, 0xFF);
    // Index 19 is the last burst particle and still has the effect's colour; index 20 is the first
    // smoke particle.
    EXPECT_EQ(ParticleSystem_Get(1)->particles[20].colour, 0u);
    EXPECT_EQ(ParticleSystem_Get(1)->particles[19].colour, 0xFFu);
    // Smoke scatters within h of the point.
    Effect_Clear();
    Effect_Create(false, EFFECT_SMOKE, 100, 100, 2, 0);
    for (int i = 0; i < 16; ++i) {
        const Particle& p = ParticleSystem_Get(1)->particles[static_cast<size_t>(i)];
        // For a large effect h is 30, so around 100 the range is 70 up to, but not including, 130.
        EXPECT_GE(p.x, 70);
        EXPECT_LT(p.x, 130);
        EXPECT_GE(p.y, 70);
        EXPECT_LT(p.y, 130);
    }

    // A freed type table makes the effects make their types again.
    ParticleType_FreeAll();
    // The effects' type ids would point at nothing once the table is freed, so the list reads as
    // null until the next effect builds it again.
    EXPECT_EQ(Effect_Types(), nullptr);
    Effect_Create(false, EFFECT_FLARE, 0, 0, 1, 0);
    EXPECT_NE(Effect_Types(), nullptr);
}

// The expected values follow 30 divided by a frame rate, capped at 1. A measured rate close to the
// target counts as the target: 60 and 55 give 30 / 60 = 0.5, and 120 and 110 give 30 / 120 = 0.25.
// One that lags further is used itself: 60 and 40 give 30 / 40 = 0.75, and 120 and 100 give 0.3. A
// measured rate above the target does not lower the scale, so 20 and 60 stay at 1.
TEST_F(ParticleBuiltins, RateScale) {
    struct Case {
        double target, measured, e;
    };
    for (const Case& c : {Case{30, 30, 1}, Case{60, 20, 1}, Case{20, 60, 1}, Case{60, 60, 0.5}, Case{60, 55, 0.5},
                          Case{60, 40, 0.75}, Case{120, 110, 0.25}, Case{120, 100, 0.3}})
        EXPECT_DOUBLE_EQ(Effect_ScaleFor(c.target, c.measured), c.e) << c.target << " " << c.measured;
}

}  // namespace
