// builtins_random.h - the random built-ins and the routines compiled scripts call directly; all
// draw from the process-wide generator, so a seeded game replays its draws.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

// Registers random, random_range, irandom, irandom_range, random_use_old_version,
// random_set_seed, random_get_seed, randomize and randomise, in that order.
void InitRandomFunctions();
// `choose`, which the math family registers at its own place.
void F_Choose(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

double Math_Random(double x);
double Math_RandomRange(double a, double b);
int64_t Math_IRandom(int64_t n);
int64_t Math_IRandomRange(int64_t a, int64_t b);
// The raw `result` becomes a copy of one of the values (the number 0 for none).
void Math_Choose(RValue* result, int count, RValue** values);
