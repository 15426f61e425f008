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

// ActionParticlesSlot takes its table as an array of exactly this size, so both slot tables in the
// action state must match it or the calls do not compile.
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
    // The new type's number is stored in the slot, so later actions naming the same slot change
    // that type instead of making another.
    if (*slot == -1) *slot = ParticleType_Create();
    return *slot;
}
// The type a slot names as it is (no creation).
int32_t TypeIn(ActionParticleState& st, int32_t n) {
    // Used where a type is only referred to: an empty slot and a number outside the table both
    // give -1, and the table is left as it was.
    const int32_t* slot = ActionParticlesSlot(st.types, n);
    return slot ? *slot : -1;
}

bool Is(const ActionCall& c, const char* name) { return std::strcmp(c.name, name) == 0; }

// Picks the action by its exact name. A name that matches no branch does nothing beyond making the
// system.
void Handle(const ActionCall& c) {
    ActionParticleState& st = Action_Particles();
    // This runs before the name is looked at, so every branch has a system number to work with,
    // even the destroy action. The -1 stands where a layer id would go, and true makes the system
    // persistent.
    if (st.system == -1) st.system = ParticleSystem_Create(-1, true);
    const int32_t sys = st.system;
    if (Is(c, "action_partsyst_create")) {
        ParticleSystem_Clear(sys);
        ParticleSystem_SetDepth(sys, ActionParticlesF(c, 0));
        // Every slot reads as empty after this: the next type action makes a new type, and a burst
        // or stream is refused until an emitter is created again.
        for (int32_t i = 0; i < kSlots; ++i) st.types[i] = st.emitters[i] = -1;
    } else if (Is(c, "action_partsyst_destroy")) {
        ParticleSystem_Destroy(sys);
        // Back to -1, so the next particle action makes a new system instead of using the
        // destroyed number.
        st.system = -1;
    } else if (Is(c, "action_partsyst_clear")) {
        ParticleSystem_ClearParticles(sys);
    } else if (Is(c, "action_parttype_create")) {
        // The arguments are all read before TypeFor, so the slot is filled and the type changed
        // only once every value has been converted. The other type actions keep this order too.
        const int32_t n = ActionParticlesI(c, 0), shape = ActionParticlesI(c, 1), sprite = ActionParticlesI(c, 2);
        const float low = ActionParticlesF(c, 3), high = ActionParticlesF(c, 4), grow = ActionParticlesF(c, 5);
        const int32_t t = TypeFor(st, n);
        ParticleType_SetShape(t, shape);
        ParticleType_SetSprite(t, sprite, true, false, false);
        ParticleType_SetSize(t, low, high, grow, 0);
    } else if (Is(c, "action_parttype_create_old")) {
        const int32_t n = ActionParticlesI(c, 0), shape = ActionParticlesI(c, 1);
        const float low = ActionParticlesF(c, 2), high = ActionParticlesF(c, 3);
        const int32_t c1 = ActionParticlesI(c, 4), c2 = ActionParticlesI(c, 5);
        const int32_t t = TypeFor(st, n);
        ParticleType_SetShape(t, shape);
        // The old form has no growth argument, so 0 goes where the newer action passes grow.
        ParticleType_SetSize(t, low, high, 0, 0);
        // Colours are read as signed numbers and passed on with the same bits, so -1 arrives as
        // 0xFFFFFFFF.
        ParticleType_SetColour2(t, static_cast<uint32_t>(c1), static_cast<uint32_t>(c2));
    } else if (Is(c, "action_parttype_color") || Is(c, "action_parttype_colour")) {
        const int32_t n = ActionParticlesI(c, 0);
        const bool changing = ActionParticlesB(c, 1);
        const uint32_t c1 = static_cast<uint32_t>(ActionParticlesI(c, 2)), c2 = static_cast<uint32_t>(ActionParticlesI(c, 3));
        const float alpha1 = ActionParticlesF(c, 4), alpha2 = ActionParticlesF(c, 5);
        const int32_t t = TypeFor(st, n);
        // The flag only chooses how the two colours are used; the two alpha values are set either
        // way.
        if (changing) ParticleType_SetColour2(t, c1, c2);
        else ParticleType_SetColourMix(t, c1, c2);
        ParticleType_SetAlpha2(t, alpha1, alpha2);
    } else if (Is(c, "action_parttype_life")) {
        const int32_t n = ActionParticlesI(c, 0), low = ActionParticlesI(c, 1), high = ActionParticlesI(c, 2);
        ParticleType_SetLife(TypeFor(st, n), low, high);
    } else if (Is(c, "action_parttype_speed")) {
        const int32_t n = ActionParticlesI(c, 0);
        const float speed1 = ActionParticlesF(c, 1), speed2 = ActionParticlesF(c, 2);
        const float direction1 = ActionParticlesF(c, 3), direction2 = ActionParticlesF(c, 4), friction = ActionParticlesF(c, 5);
        const int32_t t = TypeFor(st, n);
        // Friction is given as a positive slowdown but passed as a change in speed, hence the
        // sign: 0.1 becomes -0.1.
        ParticleType_SetSpeed(t, speed1, speed2, -friction, 0);
        ParticleType_SetDirection(t, direction1, direction2, 0, 0);
    } else if (Is(c, "action_parttype_gravity")) {
        const int32_t n = ActionParticlesI(c, 0);
        const float amount = ActionParticlesF(c, 1), direction = ActionParticlesF(c, 2);
        ParticleType_SetGravity(TypeFor(st, n), amount, direction);
    } else if (Is(c, "action_parttype_secondary")) {
        const int32_t n = ActionParticlesI(c, 0), stepType = ActionParticlesI(c, 1), stepNumber = ActionParticlesI(c, 2);
        const int32_t deathType = ActionParticlesI(c, 3), deathNumber = ActionParticlesI(c, 4);
        const int32_t t = TypeFor(st, n);
        // TypeFor has already filled slot n, so a type can name itself: with slot 3 empty and both
        // n and stepType 3, TypeIn finds the type just made. Any other empty slot gives -1, as
        // secondary types are not made here.
        ParticleType_SetStep(t, stepNumber, TypeIn(st, stepType));
        ParticleType_SetDeath(t, deathNumber, TypeIn(st, deathType));
    } else if (Is(c, "action_partemit_create")) {
        const int32_t n = ActionParticlesI(c, 0), shape = ActionParticlesI(c, 1);
        const float x1 = ActionParticlesF(c, 2), x2 = ActionParticlesF(c, 3), y1 = ActionParticlesF(c, 4), y2 = ActionParticlesF(c, 5);
        int32_t* slot = ActionParticlesSlot(st.emitters, n);
        if (!slot) return;
        // An emitter already in the slot is kept and only its region is set anew, so repeating the
        // action moves it instead of adding a second one.
        if (*slot == -1) *slot = ParticleEmitter_Create(sys);
        ParticleEmitter_SetRegion(sys, *slot, x1, x2, y1, y2, shape, 0);
    } else if (Is(c, "action_partemit_destroy")) {
        const int32_t* slot = ActionParticlesSlot(st.emitters, ActionParticlesI(c, 0));
        if (slot && *slot != -1) ParticleEmitter_Destroy(sys, *slot);
    } else if (Is(c, "action_partemit_burst") || Is(c, "action_partemit_stream")) {
        const int32_t n = ActionParticlesI(c, 0), typeSlot = ActionParticlesI(c, 1), number = ActionParticlesI(c, 2);
        const int32_t* slot = ActionParticlesSlot(st.emitters, n);
        // Emitters are not made on demand as types are. A slot number outside the table gets the
        // same message as an empty slot.
        if (!slot || *slot == -1) {
            Error_Report("The particle emitter must first be created.", false);
            return;
        }
        // The type is looked up without being made, so an empty type slot passes -1 on to the
        // emitter call.
        const int32_t type = TypeIn(st, typeSlot);
        if (Is(c, "action_partemit_burst")) ParticleEmitter_Burst(sys, *slot, type, number);
        else ParticleEmitter_SetStream(sys, *slot, type, number);
    }
}

}  // namespace

// Handle is private to this file, so this registration is the only way the particle actions reach
// it.
void ActionParticles_Install() { Action_SetHandler(ACTION_PARTICLES, Handle); }
