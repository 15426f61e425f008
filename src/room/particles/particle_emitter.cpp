// particle_emitter.cpp - emitters of a particle system: their slots, regions and streams, the
// distributed random places of a burst.
#include "room/particles/particle_emitter.h"

#include <cmath>
#include <cstdlib>

#include "room/particles/particle_system.h"
#include "room/particles/particle_type.h"
#include "runtime/support/console.h"
#include "runtime/support/random.h"

namespace {

// Counts records with inUse set over all systems. Create, Destroy and FreeAll each adjust it, and
// a new way of changing inUse must do the same.
int32_t g_liveEmitters = 0;

// Checks only the range and returns the record whether or not it is in use; InUse adds that test.
ParticleEmitter* ParticleEmitterSlot(ParticleSystem* s, int32_t emitter) {
    if (!s || emitter < 0 || static_cast<size_t>(emitter) >= s->emitters.size()) return nullptr;
    return s->emitters[static_cast<size_t>(emitter)];
}

// An emitter in use of a valid system, else null.
ParticleEmitter* InUse(int32_t system, int32_t emitter) {
    ParticleEmitter* e = ParticleEmitterSlot(ParticleSystem_Get(system), emitter);
    return e && e->inUse ? e : nullptr;
}

// The gaussian's t: a value in -3..3 accepted with the bell curve's weight.
float GaussianT() {
    for (;;) {
        // Rejection sampling: a candidate spread evenly over -3..3 is kept with probability exp(-t
        // * t / 2). t = 0 is practically always kept, t = 3 only about once in 90 tries. The
        // number of random values used therefore varies from call to call.
        const float t = static_cast<float>((Random_Real(1) - 0.5) * 6.0);
        const float p = std::exp(-0.5f * t * t);
        const double r = Random_Real(1);
        if (p > r) return t;
    }
}

constexpr float kSixth = 0.16666667f;

}  // namespace

float Particle_RandomInRange(float low, float high, int32_t distribution) {
    const float span = high - low;
    // Written as a negation so that NaN is caught along with equal and reversed bounds. No random
    // value is drawn in that case.
    if (!(span > 0)) return low;
    // Shifts t from -3..3 to 0..6 and scales by a sixth, so t = 0 lands in the middle of the
    // range.
    if (distribution == PARTICLE_DISTR_GAUSSIAN) return low + (GaussianT() + 3.0f) * kSixth * span;
    if (distribution == PARTICLE_DISTR_INVGAUSSIAN) {
        float t = GaussianT();
        // Moving the negative half up by 6 splits the bell in the middle and piles the values up
        // at both ends: t = 1 gives 0.17 of the span and t = -1 gives 5 / 6 = 0.83.
        if (t < 0) t += 6.0f;
        return low + t * kSixth * span;
    }
    return static_cast<float>(low + Random_Real(1) * span);
}

// Takes the lowest slot not in use and resets its record, so the index of a destroyed emitter
// comes back for a new one. The search dereferences each entry, so the vector must never hold
// null.
int32_t ParticleEmitter_Create(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return -1;
    size_t slot = 0;
    while (slot < s->emitters.size() && s->emitters[slot]->inUse) ++slot;
    if (slot == s->emitters.size()) s->emitters.push_back(new ParticleEmitter());
    *s->emitters[slot] = ParticleEmitter{};
    s->emitters[slot]->inUse = 1;
    ++g_liveEmitters;
    return static_cast<int32_t>(slot);
}

void ParticleEmitter_Destroy(int32_t system, int32_t emitter) {
    if (ParticleEmitter* e = InUse(system, emitter)) {
        // The record stays in its slot, which keeps the other emitters' indices valid. Its memory
        // is released only in ParticleEmitter_FreeAll.
        e->inUse = 0;
        --g_liveEmitters;
    }
}

void ParticleEmitter_FreeAll(ParticleSystem* s) {
    for (ParticleEmitter* e : s->emitters) {
        if (e->inUse) --g_liveEmitters;
        delete e;
    }
    // Once the list is empty, earlier indices are out of range and the next emitter made gets
    // index 0.
    s->emitters.clear();
    s->emitters.shrink_to_fit();
}

void ParticleEmitter_DestroyAll(int32_t system) {
    if (ParticleSystem* s = ParticleSystem_Get(system)) ParticleEmitter_FreeAll(s);
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) { return InUse(system, emitter) != nullptr; }

// Returns the settings to their defaults but leaves inUse alone, so the emitter keeps its index
// and can be set up again.
void ParticleEmitter_Clear(int32_t system, int32_t emitter) {
    if (ParticleEmitter* e = InUse(system, emitter)) {
        e->streamNumber = 0;
        e->streamType = 0;
        e->xmin = e->xmax = e->ymin = e->ymax = 0;
        e->distribution = 0;
        e->shape = 0;
    }
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution) {
    if (ParticleEmitter* e = InUse(system, emitter)) {
        e->xmin = xmin;
        e->xmax = xmax;
        e->ymin = ymin;
        e->ymax = ymax;
        e->shape = shape;
        e->distribution = distribution;
    }
}

void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) {
        MainConsole->Output("part_emitter_stream :: particle system does not exist!");
        return;
    }
    ParticleEmitter* e = ParticleEmitterSlot(s, emitter);
    if (!e) {
        MainConsole->Output("part_emitter_stream :: specified emitter does not exist");
        return;
    }
    // Only stores the request; no particle is created here. A negative number is kept as it is and
    // gets its meaning in ParticleEmitter_BurstIn.
    e->streamType = type;
    e->streamNumber = number;
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number) {
    ParticleEmitter* e = InUse(system, emitter);
    if (!e) return;
    ParticleEmitter_BurstIn(ParticleSystem_Get(system), system, e, type, number);
}

void ParticleEmitter_BurstIn(ParticleSystem* s, int32_t systemIndex, ParticleEmitter* e, int32_t type, int32_t n,
                             const char* what) {
    if (n < 0) {
        // A negative number is a chance instead of a count: -4 goes on with one particle only when
        // Random_Int(4) returns 0. INT32_MIN is replaced because its negation does not fit in
        // int32_t.
        if (Random_Int(n == INT32_MIN ? INT32_MAX : -n) != 0) return;
        n = 1;
    }
    if (n == 0) return;
    const bool typeExists = ParticleType_Exists(type);
    // Room is checked for the whole burst before anything is made, so a system too full gets none
    // of it rather than a part.
    if (typeExists && !ParticleSystem_CheckRoom(s, n, what)) return;
    if (typeExists) ParticleSystem_Reserve(s, n);
    // With both axes inverse gaussian the places would gather in the corners. Making one randomly
    // chosen axis uniform spreads them along the edges instead. A line needs only u, so it is left
    // out.
    const bool spread = e->distribution == PARTICLE_DISTR_INVGAUSSIAN && e->shape != PARTICLE_REGION_LINE;
    // The counter rises only once a place is accepted. Rejected places are drawn again, so
    // ellipses and diamonds still receive exactly n particles.
    for (int32_t made = 0; made < n;) {
        float u = Particle_RandomInRange(0, 1, e->distribution);
        float v = Particle_RandomInRange(0, 1, e->distribution);
        if (spread) {
            if (Random_Real(1) < 0.5) u = static_cast<float>(Random_Real(1));
            else v = static_cast<float>(Random_Real(1));
        }
        if (e->shape == PARTICLE_REGION_ELLIPSE) {
            // Keeps places within radius 0.5 of the centre of the unit square; the box then
            // stretches that circle into an ellipse.
            if ((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) > 0.25f) continue;
        } else if (e->shape == PARTICLE_REGION_DIAMOND) {
            if (std::fabs(u - 0.5f) + std::fabs(v - 0.5f) > 0.5f) continue;
        } else if (e->shape == PARTICLE_REGION_LINE) {
            // Equal fractions on both axes put each place on the diagonal from (xmin, ymin) to
            // (xmax, ymax).
            v = u;
        }
        ++made;
        // Maps the fraction onto the box: u = 0.25 between 100 and 300 gives 150. The shape tests
        // come first, on the unit square, so they do not depend on the box's size.
        const float x = e->xmin + (e->xmax - e->xmin) * u;
        const float y = e->ymin + (e->ymax - e->ymin) * v;
        if (typeExists) ParticleSystem_AddParticle(s, x, y, type);
        else ParticleSystem_CreateParticles(systemIndex, x, y, type, 1);
    }
}

int32_t ParticleEmitter_CountLive() { return g_liveEmitters; }
