// gc_mark.cpp - marking: depth-first in the order scope, bound self, prototype, map members,
// slot members, with an explicit work stack so long chains do not exhaust the call stack.
#include <algorithm>
#include <cstdint>
#include <vector>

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
// is walked once. An open-addressed table of record pointers: a node-based set allocated a node
// per array, which showed in every collection that walks the arrays of old holders.
class ArraySet {
public:
    // True when the record was not in the set yet.
    bool Insert(const ArrayRecord* rec) {
        if ((m_count + 1) * 2 > m_slots.size()) Grow();
        const size_t mask = m_slots.size() - 1;
        for (size_t i = Hash(rec) & mask;; i = (i + 1) & mask) {
            if (m_slots[i] == rec) return false;
            if (!m_slots[i]) {
                m_slots[i] = rec;
                ++m_count;
                return true;
            }
        }
    }
    // Emptying clears every entry: after a collection of the whole heap has grown the table to
    // one entry per array, each young collection that follows would clear megabytes to find a
    // few arrays again. A table that the last collection used only a small part of is made
    // anew instead, at its first size.
    void Clear() {
        if (m_slots.size() > kFirstSize && m_count * 8 < m_slots.size())
            std::vector<const ArrayRecord*>(kFirstSize, nullptr).swap(m_slots);
        else
            std::fill(m_slots.begin(), m_slots.end(), nullptr);
        m_count = 0;
    }
    // Frees the table.
    void Release() {
        std::vector<const ArrayRecord*>().swap(m_slots);
        m_count = 0;
    }

private:
    static constexpr size_t kFirstSize = 1024;
    static size_t Hash(const ArrayRecord* rec) {
        const uint64_t x = (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(rec)) >> 4) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(x ^ (x >> 29));
    }
    void Grow() {
        std::vector<const ArrayRecord*> old(std::max(kFirstSize, m_slots.size() * 2), nullptr);
        old.swap(m_slots);
        m_count = 0;
        for (const ArrayRecord* rec : old)
            if (rec) Insert(rec);
    }

    std::vector<const ArrayRecord*> m_slots;
    size_t m_count = 0;
};
ArraySet g_arraysSeen;
uint32_t g_arraysSeenStamp = 0;

// An array is no object, but the objects its elements (and nested arrays) hold are reachable
// through it: without this an object kept only in an array would be freed while still in use.
// Appends them to `out`.
void ArrayObjects(const ArrayRecord* root, std::vector<JXObjectBase*>& out) {
    if (g_arraysSeenStamp != g_GC.stamp) {
        g_arraysSeen.Clear();
        g_arraysSeenStamp = g_GC.stamp;
    }
    // Kept between calls: marking walks an array per holder, and allocating a work list for each
    // showed in full collections. Each call empties it before returning.
    static std::vector<const ArrayRecord*> pending;
    pending.push_back(root);
    while (!pending.empty()) {
        const ArrayRecord* rec = pending.back();
        pending.pop_back();
        if (!rec || !g_arraysSeen.Insert(rec)) continue;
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
        for (int32_t i = map->Capacity() - 1; i >= 0; --i)
            if (const RValue* v = map->ValueAt(i)) PushValue(v);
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
    g_arraysSeen.Release();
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
