// particle_grid.cpp - the neighbour search: every particle gets a key from its grid cell (rows of
// one diameter; columns of one diameter with 8 fractional bits), the keys are sorted, and one sweep
// over the sorted keys finds each pair closer than a diameter once.
#include <algorithm>
#include <cmath>

#include "physics/particles/particle_system.h"

namespace {
constexpr int64_t kKeyOffset = int64_t(1) << 31;
constexpr uint64_t kColumnUnit = 256;  // one cell in the column part of a key

uint32_t GridCoordinate(float scaled) {
    // Far-away or non-finite positions land on the edge of the grid instead of wrapping.
    if (!(scaled > -2.0e9f)) return 0;
    if (!(scaled < 2.0e9f)) return 0xFFFFFFFFu;
    const int64_t v = int64_t(std::floor(scaled)) + kKeyOffset;
    return uint32_t(std::clamp<int64_t>(v, 0, 0xFFFFFFFFll));
}
}  // namespace

uint64_t PhysicsParticleSystem::KeyOf(float x, float y) const {
    const uint32_t row = GridCoordinate(y * cellScale);
    const uint32_t column = GridCoordinate(x * cellScale * float(kColumnUnit));
    return uint64_t(row) << 32 | column;
}

void PhysicsParticleSystem::SortProxies() {
    if (int32_t(proxies.size()) != count) {
        proxies.resize(size_t(count));
        for (int32_t i = 0; i < count; ++i) proxies[size_t(i)] = {KeyOf(position[size_t(i)].x, position[size_t(i)].y), i};
        std::sort(proxies.begin(), proxies.end());
        return;
    }
    for (Proxy& p : proxies) p.key = KeyOf(position[size_t(p.index)].x, position[size_t(p.index)].y);
    // Particles move less than a diameter a step, so the order of the last step is nearly right:
    // an insertion sort finishes in a few moves per particle. A shuffled order falls back.
    size_t moves = 0;
    const size_t budget = 8 * proxies.size() + 64;
    for (size_t i = 1; i < proxies.size(); ++i) {
        const Proxy p = proxies[i];
        size_t j = i;
        while (j > 0 && p.key < proxies[j - 1].key) {
            proxies[j] = proxies[j - 1];
            --j;
            if (++moves > budget) break;
        }
        proxies[j] = p;
        if (moves > budget) {
            std::sort(proxies.begin(), proxies.end());
            return;
        }
    }
}

void PhysicsParticleSystem::AddContact(int32_t a, int32_t b) {
    const b2Vec2 d = position[size_t(b)] - position[size_t(a)];
    const float distanceSquared = d.LengthSquared();
    const float diameter = Diameter();
    if (!(distanceSquared < diameter * diameter)) return;  // also a position that is not a number
    const float distance = std::sqrt(distanceSquared);
    // Two particles on one point still push apart, along a fixed direction.
    const b2Vec2 n = distance > 0 ? (1.0f / distance) * d : b2Vec2(1, 0);
    contacts.push_back({a, b, 1.0f - distance * cellScale, n, flags[size_t(a)] | flags[size_t(b)]});
}

void PhysicsParticleSystem::FindContacts() {
    SortProxies();
    contacts.clear();
    const size_t n = proxies.size();
    size_t cursor = 0;
    for (size_t a = 0; a < n; ++a) {
        const uint64_t key = proxies[a].key;
        const int32_t ia = proxies[a].index;
        // The rest of this row, up to one cell to the right.
        const uint64_t rowEnd = key + kColumnUnit;
        for (size_t b = a + 1; b < n && proxies[b].key <= rowEnd; ++b) AddContact(ia, proxies[b].index);
        // The next row, from one cell left to one cell right; the cursor only moves forward.
        const uint64_t row = key >> 32;
        if (row == 0xFFFFFFFFull) continue;
        const uint64_t column = key & 0xFFFFFFFFull;
        const uint64_t lower = (row + 1) << 32 | (column >= kColumnUnit ? column - kColumnUnit : 0);
        const uint64_t upper = (row + 1) << 32 | std::min<uint64_t>(column + kColumnUnit, 0xFFFFFFFFull);
        if (cursor < a + 1) cursor = a + 1;
        while (cursor < n && proxies[cursor].key < lower) ++cursor;
        for (size_t b = cursor; b < n && proxies[b].key <= upper; ++b) AddContact(ia, proxies[b].index);
    }
}
