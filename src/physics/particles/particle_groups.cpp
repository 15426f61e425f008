// particle_groups.cpp - groups: a shape filled with a lattice of particles, the spring pairs and
// elastic triangles made at creation and at a join, solid groups' depth, and their removal.
#include <box2d/b2_shape.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <set>
#include <unordered_map>

#include "physics/particles/particle_system.h"

namespace {
// Spaced under a diameter, so side neighbours touch with weight 1 - 0.75 = 0.25, while diagonal
// ones, about 1.06 diameters apart, do not. ParticleMass uses the same 0.75 for the area one
// particle stands for, so the two values have to change together.
constexpr float kLatticeStride = 0.75f;     // in diameters
// On a full lattice an inner particle has four side neighbours and sums to 4 * 0.25 = 1.0, while
// one on a straight edge has three and sums to 0.75, so this limit falls between them.
constexpr float kSurfaceWeight = 0.8f;      // in-group weight below which a particle is on the surface
constexpr double kMaxLatticeIndex = 1 << 30;  // lattice coordinates stay whole 32-bit numbers
}  // namespace

// Ids come from a counter that only counts up, so the id of a destroyed group finds nothing rather
// than a newer group.
PhysicsParticleGroup* PhysicsParticleSystem::FindGroup(int32_t id) const {
    for (const auto& g : groups)
        if (g->id == id) return g.get();
    return nullptr;
}

// Registers the group first, then appends its particles at the end of the buffers, which is what
// makes its range contiguous. The system keeps ownership of the returned pointer. With no shape,
// or no lattice point inside it, the group is still returned, with an empty range.
PhysicsParticleGroup* PhysicsParticleSystem::CreateGroup(const ParticleGroupDesc& desc) {
    auto owned = std::make_unique<PhysicsParticleGroup>();
    PhysicsParticleGroup* group = owned.get();
    group->id = nextGroupId++;
    group->groupFlags = desc.groupFlags;
    group->strength = desc.strength;
    group->userData = desc.userData;
    group->transform.Set(desc.position, desc.angle);
    group->first = group->last = count;
    // The raw pointer stays good after the move and when the vector grows, because the group
    // itself lives on the heap.
    groups.push_back(std::move(owned));

    std::vector<int32_t> latticeI, latticeJ;
    if (const b2Shape* shape = desc.shape) {
        const float stride = kLatticeStride * Diameter();
        // Points are tested in the shape's own frame and placed by the group's transform
        // afterwards, so the angle of the group does not change which lattice points are filled.
        b2Transform identity;
        identity.SetIdentity();
        for (int32_t child = 0; child < shape->GetChildCount(); ++child) {
            b2AABB box;
            shape->ComputeAABB(&box, identity, child);
            // The lattice is aligned to whole strides in the shape's own frame; a box of more than
            // four times the points the buffers can ever hold is not walked (nothing is made).
            const double i0 = std::floor(box.lowerBound.x / stride), i1 = std::floor(box.upperBound.x / stride);
            const double j0 = std::floor(box.lowerBound.y / stride), j1 = std::floor(box.upperBound.y / stride);
            if (!std::isfinite(i0 + i1 + j0 + j1) || (i1 - i0 + 1) * (j1 - j0 + 1) > double(1 << 24)) continue;
            if (std::fabs(i0) > kMaxLatticeIndex || std::fabs(i1) > kMaxLatticeIndex || std::fabs(j0) > kMaxLatticeIndex ||
                std::fabs(j1) > kMaxLatticeIndex)
                continue;
            bool full = false;
            for (int32_t j = int32_t(j0); j <= int32_t(j1) && !full; ++j)
                for (int32_t i = int32_t(i0); i <= int32_t(i1); ++i) {
                    const b2Vec2 local(float(i) * stride, float(j) * stride);
                    if (!shape->TestPoint(identity, local)) continue;
                    const b2Vec2 p = b2Mul(group->transform, local);
                    // Velocity of a rigid body turning about the group's position: at 2 radians
                    // per second a particle 3 to the right gets (0, 6) on top of the linear
                    // velocity.
                    const b2Vec2 v = desc.linearVelocity + b2Cross(desc.angularVelocity, p - desc.position);
                    const int32_t index = CreateParticle(desc.flags, p, v, desc.colour, desc.userData);
                    if (index < 0) {
                        full = true;  // the buffers may not grow: the group keeps what it got
                        break;
                    }
                    // CreateParticle clears the owner, so it is set afterwards. The lattice lists
                    // grow in step with the particles: entry k belongs to particle first + k.
                    groupOf[size_t(index)] = group;
                    latticeI.push_back(i);
                    latticeJ.push_back(j);
                }
        }
    }
    group->last = count;
    if (group->Count() > 0) {
        if ((desc.flags & (PARTICLE_SPRING | PARTICLE_ELASTIC)) || (desc.groupFlags & PARTICLE_GROUP_SOLID))
            MakePairsAndTriads(group, &latticeI, &latticeJ);
        if (desc.groupFlags & PARTICLE_GROUP_SOLID) ComputeDepth(group);
    }
    return group;
}

// Adds springs from the contacts and triangles from the lattice coordinates. Entry k of both lists
// must still describe particle first + k, so this has to run before anything reorders the
// particles.
void PhysicsParticleSystem::MakePairsAndTriads(PhysicsParticleGroup* group, const std::vector<int32_t>* latticeI,
                                        const std::vector<int32_t>* latticeJ) {
    FindContacts();
    for (const ParticleContact& c : contacts) {
        // The search covers the whole system, so contacts with particles outside the group are
        // dropped here.
        if (groupOf[size_t(c.a)] != group || groupOf[size_t(c.b)] != group) continue;
        // Contact flags are those of both particles together, so one spring particle is enough to
        // make a pair.
        if (!(c.flags & PARTICLE_SPRING)) continue;
        const float length = (position[size_t(c.b)] - position[size_t(c.a)]).Length();
        pairs.push_back({c.a, c.b, c.flags, group->strength, length});
    }
    if (!latticeI || latticeI->empty()) return;
    // The lattice's own triangulation: each cell of four neighbours becomes two triangles (one
    // when only three are there). Its edges are a stride and a diagonal long.
    const int32_t n = group->Count();
    int32_t iMin = INT32_MAX, jMin = INT32_MAX, iMax = INT32_MIN, jMax = INT32_MIN;
    for (int32_t k = 0; k < n; ++k) {
        iMin = std::min(iMin, (*latticeI)[size_t(k)]);
        iMax = std::max(iMax, (*latticeI)[size_t(k)]);
        jMin = std::min(jMin, (*latticeJ)[size_t(k)]);
        jMax = std::max(jMax, (*latticeJ)[size_t(k)]);
    }
    // Worked out in 64 bits: coordinates may run from -2^30 to 2^30, and that difference alone
    // does not fit in an int32_t.
    const int64_t width = int64_t(iMax) - iMin + 1, height = int64_t(jMax) - jMin + 1;
    // A table of more than 67,108,864 entries, 256 MB of indices, is not built; the group then
    // keeps its springs but gets no triangles.
    if (width * height > int64_t(64) << 20) return;
    std::vector<int32_t> at(size_t(width * height), -1);
    for (int32_t k = 0; k < n; ++k)
        at[size_t(((*latticeJ)[size_t(k)] - jMin) * width + ((*latticeI)[size_t(k)] - iMin))] = group->first + k;
    // Only the upper bounds are tested because the callers start at zero and step up by one; past
    // the edge counts as an empty place.
    auto cell = [&](int64_t i, int64_t j) { return i < width && j < height ? at[size_t(j * width + i)] : -1; };
    auto addTriad = [&](int32_t a, int32_t b, int32_t c) {
        const uint32_t f = flags[size_t(a)] | flags[size_t(b)] | flags[size_t(c)];
        // One elastic corner is enough. The offsets from the centroid stored below record the
        // current positions as the rest shape.
        if (!(f & PARTICLE_ELASTIC)) return;
        const b2Vec2 pa = position[size_t(a)], pb = position[size_t(b)], pc = position[size_t(c)];
        const b2Vec2 centre = (1.0f / 3) * (pa + pb + pc);
        triads.push_back({a, b, c, f, group->strength, pa - centre, pb - centre, pc - centre});
    };
    for (int64_t j = 0; j < height; ++j)
        for (int64_t i = 0; i < width; ++i) {
            const int32_t a = cell(i, j), b = cell(i + 1, j), c = cell(i, j + 1), d = cell(i + 1, j + 1);
            const int32_t present = (a >= 0) + (b >= 0) + (c >= 0) + (d >= 0);
            if (present == 4) {
                // The two triangles share the diagonal from b to c, and both list their corners
                // counter-clockwise in the lattice.
                addTriad(a, b, c);
                addTriad(b, d, c);
            } else if (present == 3) {
                int32_t corners[3], k = 0;
                // Taken in the order a, b, d, c, which walks round the cell, so whichever corner
                // is absent the other three still come out counter-clockwise.
                for (int32_t x : {a, b, d, c})
                    if (x >= 0) corners[k++] = x;
                addTriad(corners[0], corners[1], corners[2]);
            }
        }
}

// Gives each particle of the group its distance to the surface: surface particles start at 0, the
// rest at FLT_MAX, and the contacts are relaxed until nothing changes. In a 5 by 5 lattice block
// the outer ring gets 0, the next 0.75 diameters and the centre 1.5.
void PhysicsParticleSystem::ComputeDepth(PhysicsParticleGroup* group) {
    FindContacts();
    std::vector<float> inGroup(size_t(count), 0.0f);
    for (const ParticleContact& c : contacts)
        if (groupOf[size_t(c.a)] == group && groupOf[size_t(c.b)] == group) {
            inGroup[size_t(c.a)] += c.w;
            inGroup[size_t(c.b)] += c.w;
        }
    for (int32_t i = group->first; i < group->last; ++i) depth[size_t(i)] = inGroup[size_t(i)] < kSurfaceWeight ? 0 : FLT_MAX;
    // Shortest path to the surface through the group's contacts, each edge costing 1 - w.
    for (int32_t round = 0; round < group->Count(); ++round) {
        bool changed = false;
        for (const ParticleContact& c : contacts) {
            if (groupOf[size_t(c.a)] != group || groupOf[size_t(c.b)] != group) continue;
            const float r = 1 - c.w;
            float& da = depth[size_t(c.a)];
            float& db = depth[size_t(c.b)];
            // Between two particles not reached yet nothing happens: FLT_MAX plus at most 1 rounds
            // back to FLT_MAX, which is not greater than itself.
            if (da > db + r) {
                da = db + r;
                changed = true;
            }
            if (db > da + r) {
                db = da + r;
                changed = true;
            }
        }
        if (!changed) break;
    }
    for (int32_t i = group->first; i < group->last; ++i) {
        float& d = depth[size_t(i)];
        // An edge cost is distance over diameter, so this turns the sum back into metres. A
        // particle with no path to the surface ends at 0 instead of FLT_MAX.
        d = d < FLT_MAX ? d * Diameter() : 0;
    }
}

void PhysicsParticleSystem::JoinGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b) {
    if (!a || !b || a == b) return;
    // Others first, then A, then B: the joined group is one range at the end.
    std::vector<int32_t> newIndex(static_cast<size_t>(count));
    // With ten particles, A at [0, 3) and B at [5, 8), the four others become 0 to 3, A becomes
    // [4, 7) and B [7, 10). The others keep their order, so the remaining groups stay contiguous.
    int32_t next = 0;
    for (int32_t i = 0; i < count; ++i)
        if (groupOf[size_t(i)] != a && groupOf[size_t(i)] != b) newIndex[size_t(i)] = next++;
    for (int32_t i = a->first; i < a->last; ++i) newIndex[size_t(i)] = next++;
    for (int32_t i = b->first; i < b->last; ++i) newIndex[size_t(i)] = next++;
    Remap(newIndex, count);
    for (int32_t i = b->first; i < b->last; ++i) groupOf[size_t(i)] = a;
    const int32_t bFirst = b->first;
    a->last = b->last;
    a->groupFlags |= b->groupFlags;
    // Springs and triangles made earlier keep the strength stored in them; those made across the
    // seam below take this lower one.
    a->strength = std::min(a->strength, b->strength);
    // Back to the initial stamp, since statistics gathered for A alone no longer describe the
    // joined group.
    a->statsStamp = ~0u;
    // Springs across the seam.
    FindContacts();
    for (const ParticleContact& c : contacts) {
        if (!(c.flags & PARTICLE_SPRING)) continue;
        // The sweep orders a contact by grid key, not by index, so either end may be the one from
        // A.
        const bool aSide = c.a >= a->first && c.a < bFirst, bSide = c.b >= bFirst && c.b < a->last;
        const bool aSide2 = c.b >= a->first && c.b < bFirst, bSide2 = c.a >= bFirst && c.a < a->last;
        if (!((aSide && bSide) || (aSide2 && bSide2))) continue;
        pairs.push_back({c.a, c.b, c.flags, a->strength, (position[size_t(c.b)] - position[size_t(c.a)]).Length()});
    }
    JoinTriads(a->first, bFirst, a->last, a->strength);
    // B's particles already belong to A. Emptying B's range leaves DestroyGroup no particles to go
    // through, and after that call b points to freed memory.
    b->first = b->last = a->last;
    DestroyGroup(b);
    if (a->groupFlags & PARTICLE_GROUP_SOLID) ComputeDepth(a);
}

void PhysicsParticleSystem::JoinTriads(int32_t firstA, int32_t firstB, int32_t end, float strength) {
    // Triangles across the seam between [firstA, firstB) and [firstB, end), of elastic particles
    // only: every edge across closer than two diameters gets, on each side of it, the nearest
    // particle within two diameters of both ends. Triads only ask to keep the shape they start
    // with, so triangles that overlap agree with each other.
    const float reach = 2 * Diameter();
    const float reach2 = reach * reach;
    const float cell = 1.0f / reach;
    // The clamp keeps the conversion to int64_t in range for far positions. Cells beyond it share
    // a key, so keys need not be unique: near() checks the real distance and made drops repeated
    // triangles.
    auto cellKey = [&](b2Vec2 p) {
        const auto cx = int64_t(std::floor(std::clamp(p.x * cell, -1e9f, 1e9f)));
        const auto cy = int64_t(std::floor(std::clamp(p.y * cell, -1e9f, 1e9f)));
        return uint64_t(cx) * 0x9E3779B97F4A7C15ull ^ uint64_t(cy);
    };
    std::unordered_map<uint64_t, std::vector<int32_t>> grid;
    for (int32_t i = firstA; i < end; ++i)
        if ((flags[size_t(i)] & PARTICLE_ELASTIC) && std::isfinite(position[size_t(i)].x + position[size_t(i)].y))
            grid[cellKey(position[size_t(i)])].push_back(i);
    // A cell is as wide as the reach, so the three by three block round p holds everything within
    // reach. With radius 1 the reach is 4: from x = 3.9 in cell 0 it extends to 7.9, still in cell
    // 1.
    auto near = [&](b2Vec2 p, auto&& fn) {
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const auto found = grid.find(cellKey(p + b2Vec2(float(dx) * reach, float(dy) * reach)));
                if (found == grid.end()) continue;
                for (int32_t j : found->second)
                    if (b2DistanceSquared(p, position[size_t(j)]) < reach2) fn(j);
            }
    };
    // One triangle can be found from two of its edges across the seam; the sorted indices make
    // both finds the same key, so it is stored once.
    std::set<std::array<int32_t, 3>> made;
    auto addTriad = [&](int32_t x, int32_t y, int32_t z) {
        std::array<int32_t, 3> k{x, y, z};
        std::sort(k.begin(), k.end());
        if (!made.insert(k).second) return;
        const b2Vec2 px = position[size_t(x)], py = position[size_t(y)], pz = position[size_t(z)];
        const b2Vec2 centre = (1.0f / 3) * (px + py + pz);
        triads.push_back({x, y, z, flags[size_t(x)] | flags[size_t(y)] | flags[size_t(z)], strength, px - centre,
                          py - centre, pz - centre});
    };
    for (int32_t i = firstA; i < firstB; ++i) {
        if (!(flags[size_t(i)] & PARTICLE_ELASTIC)) continue;
        const b2Vec2 pi = position[size_t(i)];
        near(pi, [&](int32_t j) {
            // i runs over A's side and j is kept to B's, so an edge across is taken from one end
            // only and edges within one side are skipped.
            if (j < firstB) return;
            const b2Vec2 pj = position[size_t(j)];
            const b2Vec2 mid = 0.5f * (pi + pj), edge = pj - pi;
            int32_t best[2] = {-1, -1};
            float bestDistance[2] = {reach2, reach2};
            // Searching round the midpoint misses nothing: a point within reach of both ends is
            // also within reach of the middle. Candidates come from both sides of the seam.
            near(mid, [&](int32_t k) {
                if (k == i || k == j) return;
                const b2Vec2 pk = position[size_t(k)];
                if (b2DistanceSquared(pk, pi) >= reach2 || b2DistanceSquared(pk, pj) >= reach2) return;
                const float side = b2Cross(edge, pk - pi);
                if (side == 0) return;  // on the line: no triangle
                // 1 for a particle to the left of the direction from i to j, 0 for one to the
                // right, so the two sides compete separately.
                const int32_t s = side > 0;
                const float d = b2DistanceSquared(pk, mid);
                if (d < bestDistance[s]) {
                    bestDistance[s] = d;
                    best[s] = k;
                }
            });
            for (int32_t k : best)
                if (k >= 0) addTriad(i, j, k);
        });
    }
}

// Only marks the particles. The range, the indices and the group pointer hold until the next step
// removes them and, once it is empty, the group.
void PhysicsParticleSystem::DestroyParticlesInGroup(PhysicsParticleGroup* group) {
    if (!group) return;
    for (int32_t i = group->first; i < group->last; ++i) DestroyParticle(i);
}

// Replaces the whole set of bits instead of adding to it. Step gathers the flags of all groups
// afresh, so the change counts from the next step.
void PhysicsParticleSystem::SetGroupFlags(PhysicsParticleGroup* group, uint32_t groupFlags) {
    if (group) group->groupFlags = groupFlags;
}

// Frees the group but leaves its particles in place without an owner. The pointer must not be
// null. Later groups move down one place in the list, which is why RemoveZombies does not advance
// its index after this call.
void PhysicsParticleSystem::DestroyGroup(PhysicsParticleGroup* group) {
    for (int32_t i = group->first; i < group->last; ++i)
        if (groupOf[size_t(i)] == group) groupOf[size_t(i)] = nullptr;
    groups.erase(std::remove_if(groups.begin(), groups.end(), [&](const auto& g) { return g.get() == group; }),
                 groups.end());
}
