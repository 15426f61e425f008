// gc_barrier.cpp - the write barrier (for object containers and for array records), the collector
// context stack and remembered-set upkeep.
#include <algorithm>

#include "runtime/gc/gc_state.h"
#include "runtime/object/object.h"
#include "runtime/object/variable_map.h"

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

namespace {

// Remembering the object itself in every generation up to the holder's keeps it marked by each
// collection that would not reach the holder; the barrier remembers the container there instead,
// which an array cannot be.
void RememberUpTo(JXObjectBase* obj, int32_t holderGeneration) {
    for (int32_t g = std::max(obj->generation, 0); g < holderGeneration; ++g) g_GC.generations[g].Remember(obj);
}

inline JXObjectBase* HeldObject(const RValue* v) {
    const uint32_t k = v->Kind();
    return (k == KIND_OBJECT || k == KIND_ACCESSOR) ? v->obj : nullptr;
}

std::vector<ArrayRecord*> g_raisePending;

}  // namespace

void GC_ArrayRaise(ArrayRecord* rec, int32_t generation) {
    if (!g_GC.generational || !rec) return;
    generation = std::min(generation, GC_GENERATION_COUNT - 1);
    if (generation <= rec->heldGeneration) return;
    // Each record rises at most three times, so the walks over its elements stay bounded.
    std::vector<ArrayRecord*>& pending = g_raisePending;
    const size_t base = pending.size();
    pending.push_back(rec);
    while (pending.size() > base) {
        ArrayRecord* r = pending.back();
        pending.pop_back();
        if (!r || r->heldGeneration >= generation) continue;
        r->heldGeneration = generation;
        for (int32_t row = 0; row < r->rowCount; ++row)
            for (int32_t c = 0; c < r->rows[row].length; ++c) {
                const RValue* v = &r->rows[row].values[c];
                if (v->Kind() == KIND_ARRAY)
                    pending.push_back(v->arr);
                else if (JXObjectBase* obj = HeldObject(v))
                    RememberUpTo(obj, generation);
            }
    }
}

void GC_ArrayHeldByContext(ArrayRecord* rec) {
    if (JXObjectBase* container = GC_GetContext()) GC_ArrayRaise(rec, container->generation);
}

void GC_ArrayStore(ArrayRecord* rec, JXObjectBase* stored) {
    if (!g_GC.generational || !rec || !stored) return;
    RememberUpTo(stored, rec->heldGeneration);
}

void GC_ArraysHeldByObject(JXObjectBase* obj) {
    if (!g_GC.generational) return;
    for (int32_t i = 0; obj->slots && i < obj->slotCount; ++i)
        if (obj->slots[i].Kind() == KIND_ARRAY) GC_ArrayRaise(obj->slots[i].arr, obj->generation);
    if (CVariableMap* map = obj->variableMap) {
        auto* entries = map->Entries();
        for (int32_t i = 0; i < map->Capacity(); ++i)
            if (entries[i].hash > 0 && entries[i].value->Kind() == KIND_ARRAY)
                GC_ArrayRaise(entries[i].value->arr, obj->generation);
    }
}
