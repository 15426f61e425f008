// gc_generation.h - CGCGeneration, one of the collector's four generations: its remembered set
// (objects of this generation or younger that older objects reference), its root list for the
// current collection, its registry window and the statistics of the frame policy.
#pragma once

#include <cstdint>

#include "runtime/object/hash_map.h"

class JXObjectBase;

using CObjectSet = CHashMap<JXObjectBase*, JXObjectBase*, HashMapPointerKey<JXObjectBase>>;

class CGCGeneration {
public:
    static constexpr int32_t kRememberedCapacity = 16;
    static constexpr float kResetRatio = 4096.0f;

    // Makes the remembered set and empty statistics.
    void Init(int32_t number);
    // Frees the remembered set and the root list.
    void Shutdown();
    // Root count 0, remembered set emptied at its capacity, statistics reset.
    void Reset();

    void Remember(JXObjectBase* obj);
    void Forget(JXObjectBase* obj);
    // Empties the remembered set, clearing this generation's bit in each object it held.
    void ClearRemembered();
    // Appends when forced or when the object belongs to this generation.
    void PushRoot(JXObjectBase* obj, bool force);
    void WidenRange(int32_t slot) {
        if (slot < lowSlot) lowSlot = slot;
        if (slot > highSlot) highSlot = slot;
    }
    void ClearRange() {
        lowSlot = 0x7fffffff;
        highSlot = -1;
    }

    CObjectSet* remembered = nullptr;
    JXObjectBase** roots = nullptr;
    int32_t rootCount = 0;
    int32_t rootCapacity = 0;
    int32_t number = 0;
    int32_t lowSlot = 0x7fffffff;
    int32_t highSlot = -1;
    int32_t lastFrame = -1;
    int32_t baselineMarked = 0;
    int32_t latestMarked = 0;
    int32_t freed = 0;
    float baselineRatio = kResetRatio;
    int32_t baselineAge = 0;
    int32_t latestAge = 0;
    int32_t target = 0;
    int64_t duration = 0;  // microseconds of CPU time of the thread that collected
    // Objects promoted into this generation since it was last collected.
    int32_t promoted = 0;
};
