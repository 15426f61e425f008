// random.h - the process-wide WELL512 random generator: seeding, raw words, integers and reals.
#pragma once

#include <cstdint>

constexpr uint32_t RANDOM_MIX_CURRENT = 0xDA442D24u;
constexpr uint32_t RANDOM_MIX_OLD = 0xDA442D20u;

// Seeds with 0 and selects the current mixing constant (the state a fresh process has).
void Random_Init();
void Random_Shutdown();

// Selects the old mixing constant when `old` is true, else the current one.
void Random_SetVariant(bool old);
// Fills the 16 state words from `seed` and remembers it.
void Random_Seed(int32_t seed);
int32_t Random_GetSeed();

// The next 32-bit word.
uint32_t Random_Next();
// The next word modulo |n|. n = 0 answers 0 and draws nothing.
uint32_t Random_Int(int32_t n);
// Two words (the first the low half, the second without its top bit the high half) as a
// non-negative 63-bit v; (v mod |m|) with the sign of m. m = 0 answers 0 after the draw.
int64_t Random_Int64(int64_t m);
// The next word * 2^-32 * x: a real in [0, x).
double Random_Real(double x);
