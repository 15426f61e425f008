// The legacy particle actions over the action particle state: the system made on first use,
// types and emitters by slot, and the report of a burst from an emitter slot never created.
#include "room/particles/action_particles.h"
#include "room/particles/particle_emitter.h"
#include "room/particles/particle_system.h"
#include "room/particles/particle_type.h"
#include "runtime/instance/instance_services.h"
#include "runtime/support/random.h"
#include "support/builtin_call_fixture.h"
#include "world/action_builtins.h"

namespace {

// Runs the legacy particle actions by name and checks what they leave in the shared action state,
// which holds one system id and tables of type and emitter slots, with -1 for an unused entry.
// Scripts pass slot numbers, and the id stored in a slot leads to the real object in the particle
// tables. Setup registers the actions and installs the handler before a test calls them, and a
// burst needs its emitter slot filled first.
class ActionParticles : public BuiltinCallFixture {
protected:
    void SetUp() override {
        BuiltinCallFixture::SetUp();
        Instance_SetOptions({});
        Random_Init();
        Particle_Init();
        Builtins_RegisterActions();
        ActionParticles_Install();
    }
    void TearDown() override {
        Action_SetHandler(ACTION_PARTICLES, nullptr);
        Particle_Init();
        BuiltinCallFixture::TearDown();
    }
};

TEST_F(ActionParticles, SystemTypesAndEmittersBySlot) {
    Call("action_partsyst_create", {N(-50)});
    // Copied out because the state's own field is back to -1 after the destroy, while the last
    // checks still need the old id.
    const int32_t sys = Action_Particles().system;
    ASSERT_TRUE(ParticleSystem_Exists(sys));
    EXPECT_EQ(ParticleSystem_Get(sys)->depth, -50);
    EXPECT_EQ(Action_Particles().types[3], -1);
    EXPECT_EQ(Action_Particles().emitters[15], -1);

    // A burst from an emitter slot not yet made is reported.
    EXPECT_EQ(ErrorOf([] { Call("action_partemit_burst", {N(2), N(3), N(5)}); }), "");
    EXPECT_EQ(LastMessage(), "The particle emitter must first be created.");

    Call("action_parttype_create", {N(3), N(1), N(-1), N(0.5), N(1.5), N(0.01)});
    const int32_t type = Action_Particles().types[3];
    ASSERT_TRUE(ParticleType_Exists(type));
    EXPECT_EQ(ParticleType_Get(type)->shape, 1);
    EXPECT_EQ(ParticleType_Get(type)->size.increase, 0.01f);
    Call("action_parttype_speed", {N(3), N(1), N(2), N(10), N(20), N(0.1)});
    // The last argument is stored negated: 0.1 becomes an increase of -0.1.
    EXPECT_EQ(ParticleType_Get(type)->speed.increase, -0.1f);
    EXPECT_EQ(ParticleType_Get(type)->direction.max, 20);
    Call("action_parttype_color", {N(3), N(0), N(255), N(65280), N(1), N(0)});
    EXPECT_EQ(ParticleType_Get(type)->colourMode, PARTICLE_COLOUR_MIX);
    // Alpha runs from 1 to 0, and the middle value is their mean, 0.5.
    EXPECT_EQ(ParticleType_Get(type)->alpha2, 0.5f);

    Call("action_partemit_create", {N(2), N(1), N(0), N(100), N(0), N(50)});
    const int32_t emitter = Action_Particles().emitters[2];
    ASSERT_TRUE(ParticleEmitter_Exists(sys, emitter));
    Call("action_partemit_burst", {N(2), N(3), N(5)});
    EXPECT_EQ(ParticleSystem_CountParticles(sys), 5);
    Call("action_partemit_stream", {N(2), N(3), N(2)});
    ParticleSystem_Update(sys);
    // The 5 burst particles are still alive, and one update adds the stream's 2.
    EXPECT_EQ(ParticleSystem_CountParticles(sys), 7);
    Call("action_partsyst_clear", {});
    EXPECT_EQ(ParticleSystem_CountParticles(sys), 0);
    Call("action_partsyst_destroy", {});
    EXPECT_FALSE(ParticleSystem_Exists(sys));
    EXPECT_EQ(Action_Particles().system, -1);
}

}  // namespace
