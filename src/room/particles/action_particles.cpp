// action_particles.cpp - the particle actions: each makes the action system when there is none,
// then works on the types and emitters named by their slot numbers (0..15) in the action state.
#include "room/particles/action_particles.h"

#include <cstring>

#include "room/particles/particle_emitter.h"
#include "room/particles/particle_system.h"
#include "room/particles/particle_type.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "world/action_builtins.h"

namespace {

constexpr int32_t kSlots = 16;

float ActionParticlesF(const ActionCall& c, int i) { return JXGF(c.args, i); }
int32_t ActionParticlesI(const ActionCall& c, int i) { return JXGI32(c.args, i); }
bool ActionParticlesB(const ActionCall& c, int i) { return JXGB(c.args, i); }

// A slot of a table, or null for a number outside 0..15.
int32_t* ActionParticlesSlot(int32_t (&table)[kSlots], int32_t n) { return n >= 0 && n < kSlots ? &table[n] : nullptr; }

// The type in slot n, made first when the slot is empty (-1); -1 for a number outside the slots.
int32_t TypeFor(ActionParticleState& st, int32_t n) {
    int32_t* slot = ActionParticlesSlot(st.types, n);
    if (!slot) return -1;
    if (*slot == -1) *slot = ParticleType_Create();
    return *slot;
}
// The type a slot names as it is (no creation).
int32_t TypeIn(ActionParticleState& st, int32_t n) {
    const int32_t* slot = ActionParticlesSlot(st.types, n);
    return slot ? *slot : -1;
}

bool Is(const ActionCall& c, const char* name) { return std::strcmp(c.name, name) == 0; }

void Handle(const ActionCall& c) {
    ActionParticleState& st = Action_Particles();
    if (st.system == -1) st.system = ParticleSystem_Create(-1, true);
    const int32_t sys = st.system;
    if (Is(c, "action_partsyst_create")) {
        ParticleSystem_Clear(sys);
        ParticleSystem_SetDepth(sys, ActionParticlesF(c, 0));
        for (int32_t i = 0; i < kSlots; ++i) st.types[i] = st.emitters[i] = -1;
    } else if (Is(c, "action_partsyst_destroy")) {
        ParticleSystem_Destroy(sys);
        st.system = -1;
    } else if (Is(c, "action_partsyst_clear")) {
        ParticleSystem_ClearParticles(sys);
    } else if (Is(c, "action_parttype_create")) {
        const int32_t t = TypeFor(st, ActionParticlesI(c, 0));
        ParticleType_SetShape(t, ActionParticlesI(c, 1));
        ParticleType_SetSprite(t, ActionParticlesI(c, 2), true, false, false);
        ParticleType_SetSize(t, ActionParticlesF(c, 3), ActionParticlesF(c, 4), ActionParticlesF(c, 5), 0);
    } else if (Is(c, "action_parttype_create_old")) {
        const int32_t t = TypeFor(st, ActionParticlesI(c, 0));
        ParticleType_SetShape(t, ActionParticlesI(c, 1));
        ParticleType_SetSize(t, ActionParticlesF(c, 2), ActionParticlesF(c, 3), 0, 0);
        ParticleType_SetColour2(t, static_cast<uint32_t>(ActionParticlesI(c, 4)), static_cast<uint32_t>(ActionParticlesI(c, 5)));
    } else if (Is(c, "action_parttype_color") || Is(c, "action_parttype_colour")) {
        const int32_t t = TypeFor(st, ActionParticlesI(c, 0));
        const uint32_t c1 = static_cast<uint32_t>(ActionParticlesI(c, 2)), c2 = static_cast<uint32_t>(ActionParticlesI(c, 3));
        if (ActionParticlesB(c, 1)) ParticleType_SetColour2(t, c1, c2);
        else ParticleType_SetColourMix(t, c1, c2);
        ParticleType_SetAlpha2(t, ActionParticlesF(c, 4), ActionParticlesF(c, 5));
    } else if (Is(c, "action_parttype_life")) {
        ParticleType_SetLife(TypeFor(st, ActionParticlesI(c, 0)), ActionParticlesI(c, 1), ActionParticlesI(c, 2));
    } else if (Is(c, "action_parttype_speed")) {
        const int32_t t = TypeFor(st, ActionParticlesI(c, 0));
        ParticleType_SetSpeed(t, ActionParticlesF(c, 1), ActionParticlesF(c, 2), -ActionParticlesF(c, 5), 0);
        ParticleType_SetDirection(t, ActionParticlesF(c, 3), ActionParticlesF(c, 4), 0, 0);
    } else if (Is(c, "action_parttype_gravity")) {
        ParticleType_SetGravity(TypeFor(st, ActionParticlesI(c, 0)), ActionParticlesF(c, 1), ActionParticlesF(c, 2));
    } else if (Is(c, "action_parttype_secondary")) {
        const int32_t t = TypeFor(st, ActionParticlesI(c, 0));
        ParticleType_SetStep(t, ActionParticlesI(c, 2), TypeIn(st, ActionParticlesI(c, 1)));
        ParticleType_SetDeath(t, ActionParticlesI(c, 4), TypeIn(st, ActionParticlesI(c, 3)));
    } else if (Is(c, "action_partemit_create")) {
        int32_t* slot = ActionParticlesSlot(st.emitters, ActionParticlesI(c, 0));
        if (!slot) return;
        if (*slot == -1) *slot = ParticleEmitter_Create(sys);
        ParticleEmitter_SetRegion(sys, *slot, ActionParticlesF(c, 2), ActionParticlesF(c, 3), ActionParticlesF(c, 4), ActionParticlesF(c, 5), ActionParticlesI(c, 1), 0);
    } else if (Is(c, "action_partemit_destroy")) {
        const int32_t* slot = ActionParticlesSlot(st.emitters, ActionParticlesI(c, 0));
        if (slot && *slot != -1) ParticleEmitter_Destroy(sys, *slot);
    } else if (Is(c, "action_partemit_burst") || Is(c, "action_partemit_stream")) {
        const int32_t* slot = ActionParticlesSlot(st.emitters, ActionParticlesI(c, 0));
        if (!slot || *slot == -1) {
            Error_Report("The particle emitter must first be created.", false);
            return;
        }
        const int32_t type = TypeIn(st, ActionParticlesI(c, 1));
        if (Is(c, "action_partemit_burst")) ParticleEmitter_Burst(sys, *slot, type, ActionParticlesI(c, 2));
        else ParticleEmitter_SetStream(sys, *slot, type, ActionParticlesI(c, 2));
    }
}

}  // namespace

void ActionParticles_Install() { Action_SetHandler(ACTION_PARTICLES, Handle); }
