// gc_generation.cpp - remembered sets and root lists of the collector's generations.
#include "runtime/gc/gc_generation.h"

#include "runtime/memory/memory_manager.h"
#include "runtime/object/object.h"

// Keeps a generation's remembered set and root list. Set membership is mirrored in each object's
// mask, at the bit given by the generation's number, so both change together. Until Init has made
// the set, Remember does nothing; the root array is allocated on demand.
void CGCGeneration::Init(int32_t n) {
    Shutdown();
    number = n;
    remembered = new CObjectSet(kRememberedCapacity);
    Reset();
}

void CGCGeneration::Shutdown() {
    delete remembered;
    remembered = nullptr;
    MM_FREE(roots);
    roots = nullptr;
    rootCount = 0;
    rootCapacity = 0;
}

void CGCGeneration::Reset() {
    // Only the count drops: the array and its capacity stay for reuse.
    rootCount = 0;
    ClearRemembered();
    ClearRange();
    lastFrame = -1;
    baselineMarked = 0;
    latestMarked = 0;
    freed = 0;
    baselineRatio = kResetRatio;
    baselineAge = 0;
    latestAge = 0;
    target = 0;
    duration = 0;
    promoted = 0;
}

void CGCGeneration::Remember(JXObjectBase* obj) {
    if (!obj || !remembered) return;
    remembered->Insert(obj, obj);
    // Generation 2 sets bit value 4, leaving other generations' bits alone.
    obj->rememberedMask |= 1u << number;
}

void CGCGeneration::Forget(JXObjectBase* obj) {
    if (remembered) remembered->Remove(obj);
    obj->rememberedMask &= ~(1u << number);
}

void CGCGeneration::ClearRemembered() {
    if (!remembered || remembered->Count() == 0) return;
    // Bits go first, while the entries still lead to their objects.
    int32_t cursor = 0;
    while (auto* e = remembered->Next(&cursor)) e->key->rememberedMask &= ~(1u << number);
    remembered->Clear();
}

void CGCGeneration::PushRoot(JXObjectBase* obj, bool force) {
    if (!obj || (!force && obj->generation != number)) return;
    if (rootCount >= rootCapacity) {
        // Capacity runs 1, 2, 4, 8, so a fifth root grows it to 8.
        int32_t grown = rootCapacity ? rootCapacity * 2 : 1;
        MemoryManager::ReAllocRef(&roots, sizeof(JXObjectBase*) * static_cast<size_t>(grown), __FILE__, __LINE__);
        rootCapacity = grown;
    }
    roots[rootCount++] = obj;
}
