// effects.h - ready-made particle effects (explosion, ring, ellipse, firework, smoke, rising smoke,
// star, spark, flare, cloud, rain, snow) in three sizes, made with one call in one of two
// persistent systems far behind or far in front of everything else.
#pragma once

#include <cstdint>

enum EffectKind : int32_t {
    EFFECT_EXPLOSION = 0,
    EFFECT_RING,
    EFFECT_ELLIPSE,
    EFFECT_FIREWORK,
    EFFECT_SMOKE,
    EFFECT_SMOKEUP,
    EFFECT_STAR,
    EFFECT_SPARK,
    EFFECT_FLARE,
    EFFECT_CLOUD,
    EFFECT_RAIN,
    EFFECT_SNOW,
    EFFECT_KIND_COUNT,
};

constexpr int32_t EFFECT_TYPE_COUNT = 35;

// Size 0 small, 2 large, anything else medium; a kind outside 0..11 does nothing.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour);
// Empties both effect systems (at every room switch).
void Effect_Clear();
// The frame-rate scale of speeds, gravities, size increases and lives above 30 frames per second.
double Effect_RateScale();
// The scale for a target rate (the room's speed, or the game speed in the version-2 mode) and the
// measured rate: 1 when either is 30 or less.
double Effect_ScaleFor(double target, double measured);
// Forgets the systems and types (the tables were freed).
void Effect_Reset();
// The effect systems (-1 until made) and the 35 type indices (null until made), for inspection.
int32_t Effect_BelowSystem();
int32_t Effect_AboveSystem();
const int32_t* Effect_Types();
