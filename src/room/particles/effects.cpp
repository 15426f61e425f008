// effects.cpp - the twelve effects built from two persistent particle systems and 35 particle
// types made on first use; speeds, gravities, size increases and lives follow the frame rate so
// that an effect covers the same distance in the same time at any game speed.
#include "room/particles/effects.h"

#include <cmath>

#include "datafile/frame_seams.h"
#include "room/particles/particle_system.h"
#include "room/particles/particle_type.h"
#include "room/room.h"
#include "runtime/instance/instance_services.h"
#include "runtime/support/random.h"

namespace {

// Both indices stay -1 until the first effect. Init then checks them with ParticleSystem_Exists on
// every call, so a system destroyed in the meantime is made again.
int32_t g_below = -1, g_above = -1;
// Tells whether g_types holds usable indices. While it is false the table's contents mean nothing,
// and Effect_Types answers null.
bool g_typesMade = false;
int32_t g_types[EFFECT_TYPE_COUNT];

// Where each kind's group of types starts in the table.
constexpr int32_t kExplosion = 0, kRing = 6, kEllipse = 9, kFirework = 12, kSmoke = 15, kSmokeUp = 18, kStar = 21,
                  kSpark = 24, kFlare = 27, kCloud = 30, kRain = 33, kSnow = 34;

bool EffectsVersion2() { return Instance_Options().version2; }

// Registered in Init as the free-all listener of the particle types. It only drops the flag, so
// the next effect makes a fresh set of 35 instead of writing to indices that no longer belong to
// it.
void TypesFreed() { g_typesMade = false; }

// Makes whatever is missing and leaves the rest alone, so Effect_Create can run it each time. The
// two systems and the type table are checked separately, because any of them can vanish without
// the others.
void Init() {
    const bool v2 = EffectsVersion2();
    if (!ParticleSystem_Exists(g_below)) {
        g_below = ParticleSystem_Create(-1, true);
        // Higher depths are drawn first, so the large positive depth puts this system behind and
        // the negative one below puts its partner in front. The version-2 mode uses a narrower
        // pair of depths.
        ParticleSystem_SetDepth(g_below, v2 ? 50.0f : 100000.0f);
    }
    if (!ParticleSystem_Exists(g_above)) {
        g_above = ParticleSystem_Create(-1, true);
        ParticleSystem_SetDepth(g_above, v2 ? -15000.0f : -100000.0f);
    }
    if (!g_typesMade) {
        g_typesMade = true;
        ParticleType_SetFreeAllListener(TypesFreed);
        // Creates all 35 types at once but leaves them unconfigured. Each effect function fills in
        // its own type just before creating particles.
        for (int32_t& t : g_types) t = ParticleType_Create();
    }
}

// Without a current room the width is 0, and likewise the height below, so Weather gets a life of
// 0 and no horizontal spread.
float EffectsRoomWidth() {
    const CRoom* room = Room_Current();
    return room ? static_cast<float>(room->width) : 0.0f;
}
float EffectsRoomHeight() {
    const CRoom* room = Room_Current();
    return room ? static_cast<float>(room->height) : 0.0f;
}

// Everything an effect sets on a type, scaled by e where the rate matters.
struct Effect {
    // Rate scale from Effect_RateScale: 1 up to 30 frames per second and smaller above, for
    // example 0.5 at 60.
    double e;
    // Must be 0, 1 or 2, as Effect_Create ensures. Explosion multiplies it straight into a table
    // index, so another value would reach into a different kind's types.
    int32_t size;
    template <typename T>
    T Pick(T small, T medium, T large) const { return size == 0 ? small : size == 2 ? large : medium; }
    // Per-frame amounts shrink with the rate: a speed of 4 at e = 0.5 becomes 2 per frame, over
    // twice as many frames.
    float S(double v) const { return static_cast<float>(v * e); }
    // A life of L frames at 30 frames per second, in this rate's frames.
    int32_t Life(double L) const { return static_cast<int32_t>(std::nearbyint(L / e)); }
};

// Creates the particles one at a time so that each gets its own place in a square reaching h to
// either side of the position; h = 5 gives a square 10 wide.
void Scattered(int32_t system, int32_t type, float x, float y, int32_t count, int32_t h, uint32_t colour) {
    for (int32_t i = 0; i < count; ++i) {
        // The y offset is drawn before the x offset. Swapping the two lines would change where
        // particles land for a given random seed.
        const float dy = y - static_cast<float>(h) + static_cast<float>(Random_Int(2 * h));
        const float dx = x - static_cast<float>(h) + static_cast<float>(Random_Int(2 * h));
        ParticleSystem_CreateParticlesColour(system, dx, dy, type, colour, 1);
    }
}

void Explosion(const Effect& f, int32_t system, float x, float y, uint32_t colour) {
    // Explosions take two types per size, so large uses entries 4 and 5 and the ring group can
    // start at 6.
    const int32_t burst = g_types[kExplosion + 2 * f.size];
    const int32_t smoke = g_types[kExplosion + 2 * f.size + 1];
    const float size = f.Pick(0.1f, 0.3f, 0.4f);
    // The type is configured again at every call, so it carries the current rate scale. Drawing
    // reads shape and scale from the type, so a change there also shows on particles still alive
    // from an earlier effect.
    ParticleType_SetShape(burst, 10);
    ParticleType_SetSize(burst, size, size, f.S(f.Pick(0.05, 0.1, 0.2)), 0);
    ParticleType_SetOrientation(burst, 0, 360, 0, 0, false);
    ParticleType_SetDirection(burst, 0, 360, 0, 0);
    // The negative increase slows the burst down as it spreads: a small one starts at 2 and loses
    // 0.1 per frame at 30 frames per second.
    ParticleType_SetSpeed(burst, f.S(f.Pick(2, 4, 7)), f.S(f.Pick(2, 4, 7)), f.S(f.Pick(-0.1, -0.18, -0.2)), 0);
    ParticleType_SetAlpha2(burst, 0.6f, 0);
    ParticleType_SetLife(burst, f.Life(f.Pick(10, 12, 15)), f.Life(f.Pick(15, 17, 20)));
    ParticleSystem_CreateParticlesColour(system, x, y, burst, colour, 20);
    ParticleType_SetShape(smoke, 10);
    ParticleType_SetSize(smoke, size, size, f.S(f.Pick(0.1, 0.2, 0.4)), 0);
    ParticleType_SetOrientation(smoke, 0, 360, 0, 0, false);
    ParticleType_SetAlpha2(smoke, 0.8f, 0);
    const int32_t life = f.Life(f.Pick(15, 17, 20));
    ParticleType_SetLife(smoke, life, life);
    // One dark puff (colour 0) goes on top of the 20 coloured particles; the caller's colour does
    // not affect it.
    ParticleSystem_CreateParticlesColour(system, x, y, smoke, 0, 1);
}

void RingOrEllipse(const Effect& f, int32_t system, float x, float y, uint32_t colour, bool ellipse) {
    const int32_t t = g_types[(ellipse ? kEllipse : kRing) + f.Pick(0, 1, 2)];
    ParticleType_SetShape(t, 6);
    const double increase = ellipse ? f.Pick(0.2, 0.35, 0.6) : f.Pick(0.15, 0.25, 0.4);
    // Starts at size 0 and only grows. A small ring at 30 frames per second reaches 0.15 * 10 =
    // 1.5 after 10 frames, about 96 pixels across for a 64-pixel shape.
    ParticleType_SetSize(t, 0, 0, f.S(increase), 0);
    ParticleType_SetAlpha2(t, 1, 0);
    // Halving the height turns the ring shape into an ellipse. The two kinds have separate types,
    // so this scale never reaches a ring.
    if (ellipse) ParticleType_SetScale(t, 1, 0.5f);
    ParticleType_SetLife(t, f.Life(f.Pick(10, 13, 18)), f.Life(f.Pick(12, 15, 20)));
    ParticleSystem_CreateParticlesColour(system, x, y, t, colour, 1);
}

void Firework(const Effect& f, int32_t system, float x, float y, uint32_t colour) {
    const int32_t t = g_types[kFirework + 1];
    ParticleType_SetShape(t, 8);
    ParticleType_SetSize(t, 0.1f, 0.2f, 0, 0);
    // The minimum speed is the same for all sizes and only the maximum grows, so the burst fills
    // its disc instead of forming a ring.
    ParticleType_SetSpeed(t, f.S(0.5), f.S(f.Pick(3, 6, 8)), 0, 0);
    ParticleType_SetDirection(t, 0, 360, 0, 0);
    ParticleType_SetAlpha2(t, 1, 0.4f);
    // Direction 270 points down the screen, so the sparks arc and fall.
    ParticleType_SetGravity(t, f.S(f.Pick(0.1, 0.15, 0.17)), 270);
    ParticleType_SetLife(t, f.Life(f.Pick(15, 20, 30)), f.Life(f.Pick(25, 30, 40)));
    ParticleSystem_CreateParticlesColour(system, x, y, t, colour, f.Pick(75, 150, 250));
}

void Smoke(const Effect& f, int32_t system, float x, float y, uint32_t colour, bool rising) {
    // Rising smoke has its own types because the speed and direction set below would otherwise
    // remain on the type and make plain smoke rise too.
    const int32_t t = g_types[(rising ? kSmokeUp : kSmoke) + f.Pick(0, 1, 2)];
    ParticleType_SetShape(t, 10);
    ParticleType_SetSize(t, f.Pick(0.2f, 0.4f, 0.4f), f.Pick(0.4f, 0.7f, 1.0f), f.S(-0.01), 0);
    ParticleType_SetAlpha2(t, 0.4f, 0);
    if (rising) {
        ParticleType_SetSpeed(t, f.S(f.Pick(3, 5, 6)), f.S(f.Pick(4, 6, 7)), 0, 0);
        ParticleType_SetDirection(t, 90, 90, 0, 0);
    }
    const int32_t life = f.Life(f.Pick(25, 30, 50));
    ParticleType_SetLife(t, life, life);
    Scattered(system, t, x, y, f.Pick(6, 11, 16), f.Pick(5, 15, 30), colour);
}

// Star, spark and flare: one shape growing smaller from its size.
void Shrinking(const Effect& f, int32_t system, float x, float y, uint32_t colour, int32_t group, int32_t shape) {
    const int32_t t = g_types[group + f.Pick(0, 1, 2)];
    ParticleType_SetShape(t, shape);
    // A small star starts at its minimum: its maximum lies below it.
    const float minimum = f.Pick(0.4f, 0.75f, 1.2f);
    const float maximum = group == kStar ? f.Pick(0.3f, 0.75f, 1.2f) : minimum;
    // The shrink rate and the life are matched so that the size reaches zero as the life ends:
    // small 0.4 - 0.02 * 20, medium 0.75 - 0.03 * 25, large 1.2 - 0.04 * 30. Change one and the
    // other must follow, or the particle vanishes early or pops out while still visible.
    ParticleType_SetSize(t, minimum, maximum, f.S(f.Pick(-0.02, -0.03, -0.04)), 0);
    ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
    const int32_t life = f.Life(f.Pick(20, 25, 30));
    ParticleType_SetLife(t, life, life);
    ParticleSystem_CreateParticlesColour(system, x, y, t, colour, 1);
}

void Cloud(const Effect& f, int32_t system, float x, float y, uint32_t colour) {
    const int32_t t = g_types[kCloud + f.Pick(0, 1, 2)];
    ParticleType_SetShape(t, 11);
    const float size = f.Pick(2.0f, 4.0f, 8.0f);
    ParticleType_SetSize(t, size, size, 0, 0);
    ParticleType_SetScale(t, 1, 0.5f);
    // Fades in from nothing to 0.3 and out again over the life, so a cloud neither appears nor
    // disappears abruptly.
    ParticleType_SetAlpha3(t, 0, 0.3f, 0);
    const int32_t life = f.Life(100);
    ParticleType_SetLife(t, life, life);
    ParticleSystem_CreateParticlesColour(system, x, y, t, colour, 1);
}

// Rain and snow fall over the whole room from just above its top; the position is not used.
void Weather(const Effect& f, int32_t system, uint32_t colour, bool snow) {
    const int32_t t = g_types[snow ? kSnow : kRain];
    ParticleType_SetShape(t, snow ? 13 : 3);
    if (snow) {
        ParticleType_SetSize(t, 0.1f, 0.25f, 0, 0);
        ParticleType_SetAlpha1(t, 0.6f);
        ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
        ParticleType_SetSpeed(t, f.S(2.5), f.S(3), 0, 0);
        ParticleType_SetDirection(t, 240, 300, 0, 20);
    } else {
        ParticleType_SetSize(t, 0.2f, 0.3f, 0, 0);
        // The last argument makes the drawn angle follow the direction of movement, which tilts
        // the line shape along its fall.
        ParticleType_SetOrientation(t, 0, 0, 0, 0, true);
        ParticleType_SetSpeed(t, f.S(7), f.S(7), 0, 0);
        ParticleType_SetDirection(t, 260, 260, 0, 0);
        ParticleType_SetAlpha1(t, 0.4f);
    }
    // The life grows with the room height so that drops can cross it: rain at speed 7 for 0.2 *
    // height frames travels 1.4 heights, and snow at 2.5 to 3 for half the height travels 1.25 to
    // 1.5. Changing a speed means changing its factor here.
    const int32_t life = f.Life(EffectsRoomHeight() * (snow ? 0.5 : 0.2));
    ParticleType_SetLife(t, life, life);
    const int32_t count = snow ? f.Pick(1, 3, 7) : f.Pick(2, 5, 9);
    const float width = EffectsRoomWidth();
    for (int32_t i = 0; i < count; ++i) {
        const float y = static_cast<float>(Random_Real(20) - 30);
        // Start places span 1.2 room widths. Rain falls slightly to the left (260 degrees), so the
        // extra part beyond the right edge supplies drops that drift in; snow drifts both ways, so
        // its span is moved 60 to the left.
        const float x = static_cast<float>(Random_Real(1) * 1.2 * width - (snow ? 60 : 0));
        ParticleSystem_CreateParticlesColour(system, x, y, t, colour, 1);
    }
}

}  // namespace

double Effect_RateScale() {
    double target;
    if (EffectsVersion2()) {
        const double fps = g_FrameTimer.GetFPS();
        // The range test keeps the conversion to int32_t defined. A value that fails it gives 0,
        // which Effect_ScaleFor turns into a scale of 1.
        target = std::fabs(fps) < 2147483648.0 ? static_cast<double>(static_cast<int32_t>(fps)) : 0;
    } else {
        const CRoom* room = Room_Current();
        target = room ? room->speed : 30;
    }
    return Effect_ScaleFor(target, Frame_Fps());
}

double Effect_ScaleFor(double target, double measured) {
    if (target <= 30 || measured <= 30) return 1;
    // When the game nearly keeps up, the target is used, so small swings in the measured rate do
    // not alter the effects. Target 60 with 55 measured gives 30 / 60 = 0.5; with 40 measured the
    // ratio is 1.5 and the result is 30 / 40 = 0.75.
    return target / measured < 1.2 ? 30 / target : 30 / measured;
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour) {
    // Runs before the kind is checked, so even a kind out of range leaves the systems and types
    // made.
    Init();
    if (kind < 0 || kind >= EFFECT_KIND_COUNT) return;
    const int32_t system = below ? g_below : g_above;
    // Folds each size other than 0 and 2 into 1, which the table indexing relies on.
    const Effect f{Effect_RateScale(), size == 0 ? 0 : size == 2 ? 2 : 1};
    switch (kind) {
        case EFFECT_EXPLOSION: Explosion(f, system, x, y, colour); break;
        case EFFECT_RING: RingOrEllipse(f, system, x, y, colour, false); break;
        case EFFECT_ELLIPSE: RingOrEllipse(f, system, x, y, colour, true); break;
        case EFFECT_FIREWORK: Firework(f, system, x, y, colour); break;
        case EFFECT_SMOKE: Smoke(f, system, x, y, colour, false); break;
        case EFFECT_SMOKEUP: Smoke(f, system, x, y, colour, true); break;
        case EFFECT_STAR: Shrinking(f, system, x, y, colour, kStar, 4); break;
        case EFFECT_SPARK: Shrinking(f, system, x, y, colour, kSpark, 9); break;
        case EFFECT_FLARE: Shrinking(f, system, x, y, colour, kFlare, 8); break;
        case EFFECT_CLOUD: Cloud(f, system, x, y, colour); break;
        case EFFECT_RAIN: Weather(f, system, colour, false); break;
        case EFFECT_SNOW: Weather(f, system, colour, true); break;
        default: break;
    }
}

void Effect_Clear() {
    ParticleSystem_ClearParticles(g_below);
    ParticleSystem_ClearParticles(g_above);
}

// Only forgets the indices and frees nothing, so it belongs after the tables themselves have gone.
void Effect_Reset() {
    g_below = g_above = -1;
    g_typesMade = false;
}

int32_t Effect_BelowSystem() { return g_below; }
int32_t Effect_AboveSystem() { return g_above; }
const int32_t* Effect_Types() { return g_typesMade ? g_types : nullptr; }
