// gc_mark.cpp - marking: depth-first in the order scope, bound self, prototype, map members,
// slot members, with an explicit work stack so long chains do not exhaust the call stack.
#include <unordered_set>

#include "runtime/gc/gc_state.h"
#include "runtime/object/object.h"
#include "runtime/object/script_ref.h"
#include "runtime/object/variable_map.h"

namespace {

inline JXObjectBase* ObjectOf(const RValue* v) {
    uint32_t k = v->Kind();
    return (k == KIND_OBJECT || k == KIND_ACCESSOR) ? v->obj : nullptr;
}

inline void Push(JXObjectBase* obj) {
    if (obj) g_GC.markStack.push_back(obj);
}

// Arrays already walked in this collection: an array shared by many holders (or holding itself)
// is walked once.
std::unordered_set<const ArrayRecord*> g_arraysSeen;
uint32_t g_arraysSeenStamp = 0;

// Clearing a hash set clears every bucket: after a collection of the whole heap has grown the
// set to one bucket per array, each young collection that follows would clear megabytes to
// find a few arrays again. A set that the last collection used only a small part of is made
// anew instead, at its default size.
void ForgetArraysSeen() {
    constexpr size_t kSmallBuckets = 1024;
    if (g_arraysSeen.bucket_count() > kSmallBuckets && g_arraysSeen.size() * 8 < g_arraysSeen.bucket_count())
        std::unordered_set<const ArrayRecord*>().swap(g_arraysSeen);
    else
        g_arraysSeen.clear();
}

// An array is no object, but the objects its elements (and nested arrays) hold are reachable
// through it: without this an object kept only in an array would be freed while still in use.
// Appends them to `out`.
void ArrayObjects(const ArrayRecord* root, std::vector<JXObjectBase*>& out) {
    if (g_arraysSeenStamp != g_GC.stamp) {
        ForgetArraysSeen();
        g_arraysSeenStamp = g_GC.stamp;
    }
    // Kept between calls: marking walks an array per holder, and allocating a work list for each
    // showed in full collections. Each call empties it before returning.
    static std::vector<const ArrayRecord*> pending;
    pending.push_back(root);
    while (!pending.empty()) {
        const ArrayRecord* rec = pending.back();
        pending.pop_back();
        if (!rec || !g_arraysSeen.insert(rec).second) continue;
        for (int32_t r = rec->rowCount - 1; r >= 0; --r)
            for (int32_t c = rec->rows[r].length - 1; c >= 0; --c) {
                const RValue* v = &rec->rows[r].values[c];
                if (v->Kind() == KIND_ARRAY)
                    pending.push_back(v->arr);
                else if (JXObjectBase* obj = ObjectOf(v))
                    out.push_back(obj);
            }
    }
}

inline void PushValue(const RValue* v) {
    if (v->Kind() == KIND_ARRAY)
        ArrayObjects(v->arr, g_GC.markStack);
    else
        Push(ObjectOf(v));
}

// Children are pushed in reverse so they are visited in the designed order.
void PushChildren(JXObjectBase* obj) {
    if (obj->slots)
        for (int32_t i = obj->slotCount - 1; i >= 0; --i) PushValue(&obj->slots[i]);
    if (CVariableMap* map = obj->variableMap) {
        auto* entries = map->Entries();
        for (int32_t i = map->Capacity() - 1; i >= 0; --i)
            if (entries[i].hash > 0) PushValue(entries[i].value);
    }
    Push(obj->prototype);
    if (obj->objectKind == OBJECT_KIND_FUNCTION) {
        auto* ref = static_cast<CScriptRef*>(obj);
        Push(ObjectOf(&ref->boundSelf));
        Push(ObjectOf(&ref->scopeValue));
    }
}

}  // namespace

void GC_ForgetMarkState() {
    // Stamps start again with every start-up: records seen under an old stamp (freed since, their
    // addresses perhaps reused) must not count as seen under the same stamp of a new run.
    g_arraysSeen.clear();
    g_arraysSeenStamp = 0;
    g_GC.markStack.clear();
}

void GC_Mark(JXObjectBase* root, uint32_t* bits, int32_t limit) {
    if (!root) return;
    std::vector<JXObjectBase*>& stack = g_GC.markStack;
    const size_t base = stack.size();
    bool force = g_GC.force;
    g_GC.force = false;
    stack.push_back(root);
    while (stack.size() > base) {
        JXObjectBase* obj = stack.back();
        stack.pop_back();
        if (!force && obj->generation > g_GC.collectedGeneration) continue;
        force = false;
        if (obj->markStamp >= g_GC.stamp) continue;
        obj->markStamp = g_GC.stamp;
        ++g_GC.markedCount;
        obj->flags &= ~OBJECT_FLAG_DISPOSED;
        int32_t slot = obj->registrySlot;
        if (slot >= 0 && slot < limit) bits[slot >> 5] |= 1u << (slot & 31);
        PushChildren(obj);
    }
}

void GC_MarkValue(const RValue* value, uint32_t* bits, int32_t limit) {
    if (value->Kind() == KIND_ARRAY) {
        std::vector<JXObjectBase*> held;
        ArrayObjects(value->arr, held);
        for (JXObjectBase* obj : held) GC_Mark(obj, bits, limit);
    } else if (JXObjectBase* obj = ObjectOf(value)) {
        GC_Mark(obj, bits, limit);
    }
}

void GC_CollectValueObject(const RValue* value, CGCGeneration* generation) {
    if (value->Kind() == KIND_ARRAY) {
        std::vector<JXObjectBase*> held;
        ArrayObjects(value->arr, held);
        for (JXObjectBase* obj : held) generation->PushRoot(obj, true);
    } else if (JXObjectBase* obj = ObjectOf(value)) {
        generation->PushRoot(obj, true);
    }
}
