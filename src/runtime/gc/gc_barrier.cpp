// gc_barrier.cpp - the write barrier (for object containers and for array records), the collector
// context stack and remembered-set upkeep.
#include <algorithm>
#include <unordered_set>

#include "runtime/gc/gc_state.h"
#include "runtime/object/object.h"
#include "runtime/object/script_ref.h"
#include "runtime/object/variable_map.h"

void GC_WriteBarrier(JXObjectBase* container, JXObjectBase* stored) {
    if (!g_GC.generational || !container || !stored) return;
    // The container first: most stores go into young objects, which need nothing remembered,
    // and the stored object is often far away in memory (an old node just found by a walk):
    // reading its generation then costs a cache miss for no purpose.
    int32_t old = container->generation;
    if (old <= 0 || old >= GC_GENERATION_COUNT) return;
    int32_t young = stored->generation;
    if (old <= young || young < 0) return;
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

// Pushed whether or not the collector is on, so that every pop finds its own push even when the
// header's option is read while a value is held.
void GC_PushValueRoot(const RValue* value) { g_GC.valueRoots.push_back(value); }

void GC_PopValueRoot() {
    if (!g_GC.valueRoots.empty()) g_GC.valueRoots.pop_back();
}

void GC_ForgetPendingRoots() {
    g_GC.contextStack.clear();
    g_GC.valueRoots.clear();
}

const std::vector<JXObjectBase*>& g_GCContextStack = g_GC.contextStack;
const std::vector<const RValue*>& g_GCValueRoots = g_GC.valueRoots;

void GC_TrimRoots(const GCRootDepths& depths) {
    if (g_GC.contextStack.size() > depths.contexts) g_GC.contextStack.resize(depths.contexts);
    if (g_GC.valueRoots.size() > depths.valueRoots) g_GC.valueRoots.resize(depths.valueRoots);
}

// Only the sets the object's mask names are probed: most objects are in none.
void GC_Forget(JXObjectBase* obj) {
    if (!g_GC.generational || !obj || obj->rememberedMask == 0) return;
    int32_t top = obj->generation < GC_GENERATION_COUNT ? obj->generation : GC_GENERATION_COUNT - 1;
    for (int32_t g = 0; g <= top; ++g)
        if (obj->rememberedMask & (1u << g)) g_GC.generations[g].Forget(obj);
}

void GC_ForgetEverywhere(JXObjectBase* obj) {
    if (!g_GC.generational || !obj || obj->rememberedMask == 0) return;
    for (CGCGeneration& gen : g_GC.generations)
        if (obj->rememberedMask & (1u << gen.number)) gen.Forget(obj);
}

void GC_NoteNewObject(JXObjectBase* obj) {
    if (!g_GC.generational || obj->registrySlot < 0) return;
    g_GC.generations[0].WidenRange(obj->registrySlot);
    g_GC.listed[0].push_back(obj->registrySlot);
}

void GC_NoteNewObjects(JXObjectBase* const* objects, int32_t count) {
    if (!g_GC.generational) return;
    CGCGeneration& young = g_GC.generations[0];
    for (int32_t i = 0; i < count; ++i) {
        const JXObjectBase* obj = objects[i];
        if (!obj || obj->registrySlot < 0) continue;
        young.WidenRange(obj->registrySlot);
        g_GC.listed[0].push_back(obj->registrySlot);
    }
}

namespace {

// Remembering the object itself in every generation up to the holder's keeps it marked by each
// collection that would not reach the holder; the barrier remembers the container there instead,
// which an array cannot be.
void RememberUpTo(JXObjectBase* obj, int32_t holderGeneration) {
    for (int32_t g = std::max<int32_t>(obj->generation, 0); g < holderGeneration; ++g) g_GC.generations[g].Remember(obj);
}

inline JXObjectBase* HeldObject(const RValue* v) {
    const uint32_t k = v->Kind();
    return (k == KIND_OBJECT || k == KIND_ACCESSOR) ? v->obj : nullptr;
}

std::vector<ArrayRecord*> g_raisePending;

// Remembers the objects one record holds up to `generation` and queues the records nested in it.
void RememberElementsOf(const ArrayRecord* r, int32_t generation, std::vector<ArrayRecord*>& pending) {
    for (int32_t row = 0; row < r->rowCount; ++row)
        for (int32_t c = 0; c < r->rows[row].length; ++c) {
            const RValue* v = &r->rows[row].values[c];
            if (v->Kind() == KIND_ARRAY)
                pending.push_back(v->arr);
            else if (JXObjectBase* obj = HeldObject(v))
                RememberUpTo(obj, generation);
        }
}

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
        RememberElementsOf(r, generation, pending);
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
    const RValue* slots = obj->Slots();
    for (int32_t i = 0; slots && i < obj->SlotCount(); ++i)
        if (slots[i].Kind() == KIND_ARRAY) GC_ArrayRaise(slots[i].arr, obj->generation);
    if (CVariableMap* map = obj->variableMap) {
        int32_t cursor = 0;
        while (const RValue* v = map->Next(&cursor, nullptr))
            if (v->Kind() == KIND_ARRAY) GC_ArrayRaise(v->arr, obj->generation);
    }
}

namespace {

// Every object in the record (and the records nested in it) is remembered up to the holder's
// generation again, whatever the record's held generation already says.
void RememberArrayElements(ArrayRecord* root, int32_t holderGeneration) {
    std::unordered_set<const ArrayRecord*> seen;
    std::vector<ArrayRecord*> pending{root};
    while (!pending.empty()) {
        ArrayRecord* r = pending.back();
        pending.pop_back();
        if (!r || !seen.insert(r).second) continue;
        RememberElementsOf(r, holderGeneration, pending);
    }
}

void RememberReferent(JXObjectBase* holder, const RValue* v) {
    if (v->Kind() == KIND_ARRAY)
        RememberArrayElements(v->arr, holder->generation);
    else if (JXObjectBase* obj = HeldObject(v))
        GC_WriteBarrier(holder, obj);
}

}  // namespace

void GC_RememberReferents(JXObjectBase* obj) {
    if (!g_GC.generational) return;
    const RValue* slots = obj->Slots();
    for (int32_t i = 0; slots && i < obj->SlotCount(); ++i) RememberReferent(obj, &slots[i]);
    if (CVariableMap* map = obj->variableMap) {
        int32_t cursor = 0;
        while (const RValue* v = map->Next(&cursor, nullptr)) RememberReferent(obj, v);
    }
    GC_WriteBarrier(obj, obj->Prototype());
    GC_WriteBarrier(obj, obj->OuterScope());
    if (obj->objectKind == OBJECT_KIND_FUNCTION) {
        auto* ref = static_cast<CScriptRef*>(obj);
        RememberReferent(obj, &ref->boundSelf);
        RememberReferent(obj, &ref->scopeValue);
    }
}
