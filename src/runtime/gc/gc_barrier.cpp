// gc_barrier.cpp - the write barrier, the collector context stack and remembered-set upkeep.
#include "runtime/gc/gc_state.h"
#include "runtime/object/object.h"

void GC_WriteBarrier(JXObjectBase* container, JXObjectBase* stored) {
    if (!g_GC.generational || !container || !stored) return;
    int32_t young = stored->generation;
    int32_t old = container->generation;
    if (old <= young || young < 0 || old >= GC_GENERATION_COUNT) return;
    g_GC.generations[young].Remember(stored);
    for (int32_t g = young + 1; g < old; ++g) g_GC.generations[g].Remember(container);
}

void GC_PushContext(JXObjectBase* container) {
    if (g_GC.generational) g_GC.contextStack.push_back(container);
}

void GC_PopContext() {
    if (!g_GC.contextStack.empty()) g_GC.contextStack.pop_back();
}

JXObjectBase* GC_GetContext() {
    return g_GC.contextStack.empty() ? nullptr : g_GC.contextStack.back();
}

void GC_Forget(JXObjectBase* obj) {
    if (!g_GC.generational || !obj) return;
    int32_t top = obj->generation < GC_GENERATION_COUNT ? obj->generation : GC_GENERATION_COUNT - 1;
    for (int32_t g = 0; g <= top; ++g) g_GC.generations[g].Forget(obj);
}

void GC_ForgetEverywhere(JXObjectBase* obj) {
    if (!g_GC.generational || !obj) return;
    for (CGCGeneration& gen : g_GC.generations) gen.Forget(obj);
}

void GC_NoteNewObject(JXObjectBase* obj) {
    if (g_GC.generational && obj->registrySlot >= 0) g_GC.generations[0].WidenRange(obj->registrySlot);
}
