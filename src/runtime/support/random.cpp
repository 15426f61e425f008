// random.cpp - WELL512 with a selectable mixing constant, seeded from a linear congruential
// sequence.
#include "runtime/support/random.h"

namespace {
struct RandomState {
    uint32_t words[16];
    uint32_t index;
    int32_t seed;
    uint32_t mix;
};

constexpr void Random_Fill(RandomState& s, int32_t seed) {
    s.seed = seed;
    uint32_t x = static_cast<uint32_t>(seed);
    for (uint32_t& w : s.words) {
        // 32-bit wrap-around, then an arithmetic shift of the signed result: the sign bits
        // that the mask keeps are part of the sequence.
        const int32_t product = static_cast<int32_t>(x * 214013u + 2531011u);
        x = static_cast<uint32_t>(product >> 16) & 0x7fffffffu;
        w = x;
    }
    s.index = 0;
}

constexpr RandomState Random_Fresh() {
    RandomState s{};
    Random_Fill(s, 0);
    s.mix = RANDOM_MIX_CURRENT;
    return s;
}

// A fresh process draws the seed-0 sequence without any start-up call.
constinit RandomState g_random = Random_Fresh();
}  // namespace

void Random_Init() { g_random = Random_Fresh(); }
void Random_Shutdown() { g_random = Random_Fresh(); }

void Random_SetVariant(bool old) { g_random.mix = old ? RANDOM_MIX_OLD : RANDOM_MIX_CURRENT; }

void Random_Seed(int32_t seed) { Random_Fill(g_random, seed); }

int32_t Random_GetSeed() { return g_random.seed; }

uint32_t Random_Next() {
    uint32_t* state = g_random.words;
    uint32_t i = g_random.index;
    uint32_t a = state[i];
    uint32_t c = state[(i + 13) & 15];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = state[(i + 9) & 15];
    c ^= c >> 11;
    a = state[i] = b ^ c;
    const uint32_t d = a ^ ((a << 5) & g_random.mix);
    i = (i + 15) & 15;
    a = state[i];
    state[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    g_random.index = i;
    return state[i];
}

uint32_t Random_Int(int32_t n) {
    if (n == 0) return 0;
    const uint32_t range = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return Random_Next() % range;
}

int64_t Random_Int64(int64_t m) {
    uint64_t low = Random_Next();
    uint64_t high = Random_Next() & 0x7fffffffu;
    uint64_t v = high << 32 | low;
    if (m == 0) return 0;
    uint64_t range = m < 0 ? 0 - static_cast<uint64_t>(m) : static_cast<uint64_t>(m);
    int64_t r = static_cast<int64_t>(v % range);
    return m < 0 ? -r : r;
}

double Random_Real(double x) {
    return static_cast<double>(Random_Next()) * (1.0 / 4294967296.0) * x;
}
