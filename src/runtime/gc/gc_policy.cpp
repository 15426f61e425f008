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
        if (G < 2 && R.latestAge > kOldAge) e = 1;
        else if (R.target > G && R.latestAge >= R.baselineAge) e = R.target - G + 1;
        e = std::min(e, 2);
    }

    if (e > 0 && G + e < GC_GENERATION_COUNT) {
        g_GC.scheduledGeneration = G + e;
    } else if (e > 0) {
        CGCGeneration& g3 = g_GC.generations[GC_GENERATION_COUNT - 1];
        g3.baselineMarked = g3.latestMarked;
        g_GC.scheduledGeneration = 0;
    } else {
        g_GC.scheduledGeneration = 0;
    }
    ++g_GC.frameCounter;
}
