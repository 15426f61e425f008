// particle_type.cpp - the particle type table, its setters and the colour of a new particle.
#include "room/particles/particle_type.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include "draw/colour.h"
#include "gfx/state/draw_state.h"
#include "runtime/support/random.h"
#include "runtime/support/seam_registry.h"

namespace {

// Holds the table of particle types and works out the random values a particle gets at birth. The
// setters fill in a type found by index and do nothing when there is none. Minimums and maximums
// matter only when a particle is born, while increases, wiggles, gravity, colour ramps and alphas
// are read at each update and so reach living particles too. An index is handed out again after
// its type is destroyed.
std::vector<std::unique_ptr<ParticleType>> g_particleTypeTypes;
// The effects listen once they have made their particle types.
Seam<void (*)()> g_freeAllListener{"ParticleType_SetFreeAllListener", SeamNeed::kOptional};

// Truncated towards zero, without undefined behaviour for values past the integer range.
int64_t Trunc(double v) {
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0.
    if (!(v > -9.0e18 && v < 9.0e18)) return 0;
    return static_cast<int64_t>(v);
}

// A ranged value over two colour words read as unsigned numbers.
double RangedWord(uint32_t minimum, uint32_t maximum) {
    // As doubles the difference of the two words is exact and cannot wrap around.
    const double lo = minimum, hi = maximum;
    return hi > lo ? lo + Random_Real(1) * (hi - lo) : lo;
}

}  // namespace

// With 2 and 6 a draw of 0.25 gives 3. When the maximum is not above the minimum, or either is
// NaN, the minimum comes back and no random number is used up.
float Particle_Ranged(float minimum, float maximum) {
    if (!(maximum > minimum)) return minimum;
    return static_cast<float>(minimum + Random_Real(1) * (static_cast<double>(maximum) - minimum));
}

ParticleType* ParticleType_Get(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= g_particleTypeTypes.size()) return nullptr;
    return g_particleTypeTypes[static_cast<size_t>(index)].get();
}

bool ParticleType_Exists(int32_t index) { return ParticleType_Get(index) != nullptr; }

int32_t ParticleType_Create() {
    // The first empty slot is taken before the table grows. Particles store only the index, so
    // those left from a destroyed type follow the new type that takes its slot.
    size_t slot = 0;
    while (slot < g_particleTypeTypes.size() && g_particleTypeTypes[slot]) ++slot;
    if (slot == g_particleTypeTypes.size()) g_particleTypeTypes.emplace_back();
    g_particleTypeTypes[slot] = std::make_unique<ParticleType>();
    return static_cast<int32_t>(slot);
}

// Living particles of the type are not removed: they go on ageing until they die, but the update
// no longer moves, recolours or spawns from them.
void ParticleType_Destroy(int32_t index) {
    if (!ParticleType_Exists(index)) return;
    g_particleTypeTypes[static_cast<size_t>(index)].reset();
}

void ParticleType_Clear(int32_t index) {
    ParticleType* t = ParticleType_Get(index);
    if (!t) return;
    ParticleType fresh;
    // The last three colour words and the blend flag survive a clear; the other fields return to
    // their defaults.
    for (int i = 3; i < 6; ++i) fresh.colour[i] = t->colour[i];
    fresh.additive = t->additive;
    *t = fresh;
}

int32_t ParticleType_SlotCount() { return static_cast<int32_t>(g_particleTypeTypes.size()); }

int32_t ParticleType_CountLive() {
    int32_t n = 0;
    for (const auto& t : g_particleTypeTypes) n += t ? 1 : 0;
    return n;
}

void ParticleType_FreeAll() {
    g_particleTypeTypes.clear();
    g_particleTypeTypes.shrink_to_fit();
    // Called after the table is empty, so the listener can forget indices that no longer name a
    // type.
    if (g_freeAllListener) g_freeAllListener();
}

// There is one listener at a time; setting another replaces it.
void ParticleType_SetFreeAllListener(void (*listener)()) { g_freeAllListener = listener; }

// ----- setters -----

#define WITH_TYPE(index)                   \
    ParticleType* t = ParticleType_Get(index); \
    if (!t) return

void ParticleType_SetShape(int32_t index, int32_t shape) {
    // Declares t and leaves the setter quietly when the index has no type.
    WITH_TYPE(index);
    t->shape = shape;
    // Dropping the sprite makes the shape take effect; the two are alternatives.
    t->sprite = -1;
}

void ParticleType_SetSprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool randomFrame) {
    WITH_TYPE(index);
    t->sprite = sprite;
    t->animate = animate;
    t->stretch = stretch;
    // Read at birth, where it decides whether the particle gets a random image offset or 0.
    t->randomFrame = randomFrame;
}

// The increase is added at each update, and a size that would fall below 0 is held at 0.
void ParticleType_SetSize(int32_t index, float minimum, float maximum, float increase, float wiggle) {
    WITH_TYPE(index);
    t->size = {minimum, maximum, increase, wiggle};
}

void ParticleType_SetScale(int32_t index, float xscale, float yscale) {
    WITH_TYPE(index);
    t->xscale = xscale;
    t->yscale = yscale;
}

// Affects only particles created afterwards, since each one draws its life at birth.
void ParticleType_SetLife(int32_t index, int32_t minimum, int32_t maximum) {
    WITH_TYPE(index);
    t->lifeMin = minimum;
    t->lifeMax = maximum;
}

// A positive number spawns that many at each update; a negative one spawns a single particle with
// a chance of one in its magnitude, so -5 means one in five. A type naming itself here is reported
// and skipped during the update.
void ParticleType_SetStep(int32_t index, int32_t number, int32_t type) {
    WITH_TYPE(index);
    t->stepNumber = number;
    t->stepType = type;
}

// Uses the same number rule as the step spawn, applied once when the particle's age reaches its
// life. Naming the type itself is allowed.
void ParticleType_SetDeath(int32_t index, int32_t number, int32_t type) {
    WITH_TYPE(index);
    t->deathNumber = number;
    t->deathType = type;
}

void ParticleType_SetSpeed(int32_t index, float minimum, float maximum, float increase, float wiggle) {
    WITH_TYPE(index);
    t->speed = {minimum, maximum, increase, wiggle};
}

void ParticleType_SetDirection(int32_t index, float minimum, float maximum, float increase, float wiggle) {
    WITH_TYPE(index);
    t->direction = {minimum, maximum, increase, wiggle};
}

void ParticleType_SetOrientation(int32_t index, float minimum, float maximum, float increase, float wiggle,
                                 bool relative) {
    WITH_TYPE(index);
    t->orientation = {minimum, maximum, increase, wiggle};
    t->orientationRelative = relative;
}

// The direction is in degrees, and the amount is added to the velocity at each update. An amount
// of 0 switches gravity off.
void ParticleType_SetGravity(int32_t index, float amount, float direction) {
    WITH_TYPE(index);
    t->gravityAmount = amount;
    t->gravityDirection = direction;
}

namespace {

// The colour mode and the words it reads, from the first on; the words past them stay.
void SetColourWords(ParticleType* t, int32_t mode, std::initializer_list<uint32_t> words) {
    t->colourMode = mode;
    // The list must not be longer than the colour array; the longest one used here has six words.
    std::copy(words.begin(), words.end(), t->colour);
}

}  // namespace

// Fixed at birth: the update recolours only types with two or three colours, so living particles
// keep what they have.
void ParticleType_SetColour1(int32_t index, uint32_t colour) {
    WITH_TYPE(index);
    SetColourWords(t, PARTICLE_COLOUR_ONE, {colour});
}

// Particles start at the first colour and reach the second as their age nears their life.
void ParticleType_SetColour2(int32_t index, uint32_t colour1, uint32_t colour2) {
    WITH_TYPE(index);
    SetColourWords(t, PARTICLE_COLOUR_TWO, {colour1, colour2});
}

void ParticleType_SetColour3(int32_t index, uint32_t colour1, uint32_t colour2, uint32_t colour3) {
    WITH_TYPE(index);
    SetColourWords(t, PARTICLE_COLOUR_THREE, {colour1, colour2, colour3});
}

// Each particle draws one point between the two colours at birth and stays there, unlike the
// two-colour ramp over its life.
void ParticleType_SetColourMix(int32_t index, uint32_t colour1, uint32_t colour2) {
    WITH_TYPE(index);
    SetColourWords(t, PARTICLE_COLOUR_MIX, {colour1, colour2});
}

void ParticleType_SetColourRGB(int32_t index, uint32_t redMin, uint32_t redMax, uint32_t greenMin, uint32_t greenMax,
                               uint32_t blueMin, uint32_t blueMax) {
    WITH_TYPE(index);
    SetColourWords(t, PARTICLE_COLOUR_RGB, {redMin, redMax, greenMin, greenMax, blueMin, blueMax});
}

void ParticleType_SetColourHSV(int32_t index, uint32_t hueMin, uint32_t hueMax, uint32_t saturationMin,
                               uint32_t saturationMax, uint32_t valueMin, uint32_t valueMax) {
    WITH_TYPE(index);
    SetColourWords(t, PARTICLE_COLOUR_HSV, {hueMin, hueMax, saturationMin, saturationMax, valueMin, valueMax});
}

void ParticleType_SetAlpha1(int32_t index, float alpha) {
    WITH_TYPE(index);
    // Three equal values make the interpolation over life constant.
    t->alpha1 = t->alpha2 = t->alpha3 = alpha;
}

void ParticleType_SetAlpha2(int32_t index, float alpha1, float alpha2) {
    WITH_TYPE(index);
    t->alpha1 = alpha1;
    // The midpoint makes both halves of the life one straight line: from 1 to 0 the middle is 0.5,
    // and three quarters of the way through the alpha is 0.25.
    t->alpha2 = (alpha1 + alpha2) * 0.5f;
    t->alpha3 = alpha2;
}

void ParticleType_SetAlpha3(int32_t index, float alpha1, float alpha2, float alpha3) {
    WITH_TYPE(index);
    t->alpha1 = alpha1;
    t->alpha2 = alpha2;
    t->alpha3 = alpha3;
}

void ParticleType_SetBlend(int32_t index, bool additive) {
    WITH_TYPE(index);
    t->additive = additive;
}

#undef WITH_TYPE

// ----- colour at birth -----

uint32_t Particle_ComputeColour(const ParticleType& type) {
    // For the ramps the first colour is right at birth, because the age is 0; the update takes
    // over from there.
    switch (type.colourMode) {
        case PARTICLE_COLOUR_ONE:
        case PARTICLE_COLOUR_TWO:
        case PARTICLE_COLOUR_THREE: return type.colour[0];
        case PARTICLE_COLOUR_RGB: {
            // Only the low byte is kept, so a result of 300 wraps to 44. The HSV case clamps
            // instead.
            const uint32_t red = static_cast<uint32_t>(Trunc(RangedWord(type.colour[0], type.colour[1]))) & 0xFF;
            const uint32_t green = static_cast<uint32_t>(Trunc(RangedWord(type.colour[2], type.colour[3]))) & 0xFF;
            const uint32_t blue = static_cast<uint32_t>(Trunc(RangedWord(type.colour[4], type.colour[5]))) & 0xFF;
            // Red sits in the lowest byte: red 255, green 128 and blue 0 give 0x0080FF.
            return blue << 16 | green << 8 | red;
        }
        case PARTICLE_COLOUR_HSV: {
            // Words past 255 (or negative numbers read as unsigned) clamp to the top of the scale.
            const double hue = static_cast<double>(Trunc(RangedWord(type.colour[0], type.colour[1])));
            const double saturation = static_cast<double>(Trunc(RangedWord(type.colour[2], type.colour[3])));
            const double value = static_cast<double>(Trunc(RangedWord(type.colour[4], type.colour[5])));
            return Colour_FromHSV(Colour_ClampHSV(static_cast<float>(hue), static_cast<float>(saturation),
                                                  static_cast<float>(value)));
        }
        case PARTICLE_COLOUR_MIX: {
            // One draw serves all channels, so the result lies on the blend between the two
            // colours.
            const float t = static_cast<float>(Random_Real(1));
            return Colour_Merge(type.colour[0], type.colour[1], t);
        }
        default: return 0;
    }
}
