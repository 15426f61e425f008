// gc_policy.cpp - the per-frame policy: collect the scheduled generation, then decide from its
// statistics whether the next frame collects an older one.
#include <algorithm>

#include "runtime/gc/gc_state.h"

namespace {
constexpr int32_t kMinSurvivors = 200;
constexpr float kGrowthRatio = 2.0f;
constexpr float kFreedRatioLimit = 4.0f;
constexpr float kRatioDrop = 0.5f;
constexpr float kRatioDecay = 1.1f;
constexpr double kDurationRatio = 2.0;
constexpr int32_t kOldAge = 30;
// A collection of generation g empties generations 0..g into g + 1, so a middle generation
// holds only what entered it since it was last collected: it is collected once that passes 256
// objects for generation 1, twice as many for each older one. The oldest keeps what its last
// collection found alive: it is collected once the intake outnumbers that too, so its garbage
// can at most double it, and no frame marks the whole heap just because a young one ran.
constexpr int32_t kMinIntake = 256;

// The oldest generation whose intake outgrew it, else 0.
int32_t OutgrownGeneration() {
    for (int32_t k = GC_GENERATION_COUNT - 1; k >= 1; --k) {
        const CGCGeneration& gen = g_GC.generations[k];
        int32_t limit = kMinIntake << (k - 1);
        if (k == GC_GENERATION_COUNT - 1) limit = std::max(limit, gen.latestMarked);
        if (gen.promoted > limit) return k;
    }
    return 0;
}
}  // namespace

void GC_FrameCollect() {
    if (!g_GC.generational) return;
    const int32_t G = g_GC.scheduledGeneration;
    CGCGeneration& R = g_GC.generations[G];
    GC_CollectGeneration(G, g_GC.frameCounter, true);

    int32_t e = 0;
    const int32_t S = R.latestMarked;
    if (R.baselineMarked != 0 && S > kMinSurvivors) {
        if (static_cast<float>(S) / static_cast<float>(R.baselineMarked) > kGrowthRatio) {
            e = 1;
        } else {
            if (R.baselineRatio > 0.0f) {
                float r = static_cast<float>(R.freed) / static_cast<float>(S);
                if (r < kFreedRatioLimit && r / R.baselineRatio < kRatioDrop) e = 1;
                R.baselineRatio *= kRatioDecay;
            }
            const CGCGeneration& g0 = g_GC.generations[0];
            const CGCGeneration& g1 = g_GC.generations[1];
            if (e == 0 && G == 1 && g0.duration > 0 &&
                static_cast<double>(g1.duration) / static_cast<double>(g0.duration) > kDurationRatio)
                e = 1;
        }
        // The target is the older generation collected since this one's reference collection;
        // escalating to it again needs remembered objects that have aged since then. With an
        // equal age every young collection after an older one would go straight back to it.
        if (G < 2 && R.latestAge > kOldAge) e = 1;
        else if (R.target > G && R.latestAge > R.baselineAge) e = R.target - G + 1;
        e = std::min(e, 2);
    }

    // These statistics escalate at most to the generation below the oldest: the oldest holds
    // the whole live heap, and is collected when its own intake says so (below).
    if (e > 0 && G + e < GC_GENERATION_COUNT) {
        const int32_t next = std::min(G + e, GC_GENERATION_COUNT - 2);
        g_GC.scheduledGeneration = next > G ? next : 0;
    } else if (e > 0) {
        CGCGeneration& g3 = g_GC.generations[GC_GENERATION_COUNT - 1];
        g3.baselineMarked = g3.latestMarked;
        g_GC.scheduledGeneration = 0;
    } else {
        g_GC.scheduledGeneration = 0;
    }
    g_GC.scheduledGeneration = std::max(g_GC.scheduledGeneration, OutgrownGeneration());
    ++g_GC.frameCounter;
}
