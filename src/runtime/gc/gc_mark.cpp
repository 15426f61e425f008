// gc_mark.cpp - marking: depth-first (each object's children in the order scope, bound self,
// outer scope, prototype, map members, slot members), with an explicit work stack so long chains do not
// exhaust the call stack, taken a batch of objects at a time.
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
// A record held from a generation older than the one collected is not walked: every object of
// the collected generations in it is in the collected generation's remembered set already (the
// barrier remembers what goes into such a record, and raising a record remembers what it holds),
// and is marked from there. Walking it would read each element's record only to find it old.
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
        if (!rec || rec->heldGeneration > g_GC.collectedGeneration || !g_arraysSeen.Insert(rec)) continue;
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

// True for an array value.
inline bool PushValue(const RValue* v) {
    if (v->Kind() == KIND_ARRAY) {
        ArrayObjects(v->arr, g_GC.markStack);
        return true;
    }
    Push(ObjectOf(v));
    return false;
}

// Children are pushed in reverse so they are visited in the designed order.
void PushChildren(JXObjectBase* obj) {
    bool holdsArray = false;
    if (const RValue* slots = obj->Slots())
        for (int32_t i = obj->SlotCount() - 1; i >= 0; --i) holdsArray |= PushValue(&slots[i]);
    if (CVariableMap* map = obj->variableMap) {
        for (int32_t i = map->Capacity() - 1; i >= 0; --i)
            if (const RValue* v = map->ValueAt(i)) holdsArray |= PushValue(v);
    }
    // A collection of generations 0..g moves what it entered of them up, but nothing out of the
    // oldest (and a whole-heap collection moves nothing).
    if (holdsArray && obj->generation <= g_GC.collectedGeneration && obj->generation < GC_GENERATION_COUNT - 1 &&
        g_GC.collectedGeneration < GC_GENERATION_COUNT)
        g_GC.arrayHolders.push_back(obj);
    Push(obj->Prototype());
    // A Locals object's enclosing scope lives as long as the scope chain does: a closure two
    // levels deep may be the only thing left that reaches the outermost function's locals.
    Push(obj->OuterScope());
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

namespace {

// Marking chases pointers: an object's record, its member map's block (index, keys and values),
// an array's record, its rows and their elements. One object at a time, every step
// waits for the memory the step before found. Objects are therefore taken from the work stack a
// batch at a time and each step is run for the whole batch before the next, with the memory of
// the next step requested ahead, so that the batch's cache misses overlap instead of queueing.
// Which objects are marked does not depend on the order they are visited in.
constexpr int32_t kMarkBatch = 16;

inline void MarkObject(JXObjectBase* obj, uint32_t* bits, int32_t limit) {
    obj->markStamp = g_GC.stamp;
    ++g_GC.markedCount;
    obj->flags &= ~OBJECT_FLAG_DISPOSED;
    const int32_t slot = obj->registrySlot;
    if (slot >= 0 && slot < limit) {
        uint32_t& word = bits[slot >> 5];
        if (word == 0 && bits == g_GC.bits.data()) g_GC.dirtyWords.push_back(static_cast<uint32_t>(slot >> 5));
        word |= 1u << (slot & 31);
    }
}

// Requests the key layout of an object's members and the rest of their values (the map's block
// holds its shape pointer and then the values; a large map spans several lines). Objects built
// alike share their shape, usually at hand already.
inline void PrefetchMembers(const JXObjectBase* obj) {
    if (const CVariableMap* map = obj->variableMap) {
        GC_Prefetch(map->Shape());
        const uintptr_t first = reinterpret_cast<uintptr_t>(map), end = first + map->Bytes();
        for (uintptr_t line = (first | 63) + 1; line < end; line += 64) GC_Prefetch(reinterpret_cast<const void*>(line));
    }
}

// The array records among an object's members, for the steps that request their rows.
inline void GatherArrays(const JXObjectBase* obj, const ArrayRecord** arrays, int32_t* count, int32_t capacity) {
    auto add = [&](const RValue* v) {
        if (*count < capacity && v->Kind() == KIND_ARRAY && v->arr) {
            GC_Prefetch(v->arr);
            arrays[(*count)++] = v->arr;
        }
    };
    if (const RValue* slots = obj->Slots())
        for (int32_t i = 0; i < obj->SlotCount(); ++i) add(&slots[i]);
    if (const CVariableMap* map = obj->variableMap) {
        int32_t cursor = 0;
        while (const RValue* v = map->Next(&cursor, nullptr)) add(v);
    }
}

// Visits up to kMarkBatch objects from the top of the stack (down to `base`).
void MarkBatch(size_t base, uint32_t* bits, int32_t limit) {
    std::vector<JXObjectBase*>& stack = g_GC.markStack;
    JXObjectBase* batch[kMarkBatch];
    int32_t n = 0;
    while (n < kMarkBatch && stack.size() > base) {
        JXObjectBase* obj = stack.back();
        stack.pop_back();
        GC_Prefetch(obj);
        batch[n++] = obj;
    }
    // Objects of older generations than the collected one are not entered, nor are marked ones.
    int32_t live = 0;
    for (int32_t i = 0; i < n; ++i) {
        JXObjectBase* obj = batch[i];
        if (obj->generation > g_GC.collectedGeneration || obj->markStamp >= g_GC.stamp) continue;
        MarkObject(obj, bits, limit);
        if (obj->variableMap) GC_Prefetch(obj->variableMap);
        if (const RValue* slots = obj->Slots()) GC_Prefetch(slots);
        batch[live++] = obj;
    }
    for (int32_t i = 0; i < live; ++i) PrefetchMembers(batch[i]);
    constexpr int32_t kArrays = kMarkBatch * 2;
    const ArrayRecord* arrays[kArrays];
    int32_t arrayCount = 0;
    for (int32_t i = 0; i < live; ++i) GatherArrays(batch[i], arrays, &arrayCount, kArrays);
    for (int32_t i = 0; i < arrayCount; ++i) GC_Prefetch(arrays[i]->rows);
    for (int32_t i = 0; i < arrayCount; ++i)
        if (arrays[i]->rowCount > 0 && arrays[i]->rows) GC_Prefetch(arrays[i]->rows[0].values);
    // Children are pushed last object first, so that the batch's first object is continued first.
    for (int32_t i = live - 1; i >= 0; --i) PushChildren(batch[i]);
}

}  // namespace

void GC_PrefetchMemberMap(const JXObjectBase* obj) {
    if (obj->variableMap) GC_Prefetch(obj->variableMap);
    if (const RValue* slots = obj->Slots()) GC_Prefetch(slots);
}

void GC_PrefetchMemberValues(const JXObjectBase* obj) { PrefetchMembers(obj); }

void GC_PrefetchReferents(const JXObjectBase* obj) {
    auto request = [](const RValue* v) {
        const uint32_t k = v->Kind();
        if ((k == KIND_ARRAY || k == KIND_OBJECT || k == KIND_ACCESSOR) && v->ptr) GC_Prefetch(v->ptr);
    };
    if (const RValue* slots = obj->Slots())
        for (int32_t i = 0; i < obj->SlotCount(); ++i) request(&slots[i]);
    if (const CVariableMap* map = obj->variableMap) {
        int32_t cursor = 0;
        while (const RValue* v = map->Next(&cursor, nullptr)) request(v);
    }
}

void GC_Mark(JXObjectBase* root, uint32_t* bits, int32_t limit) {
    if (!root) return;
    std::vector<JXObjectBase*>& stack = g_GC.markStack;
    const size_t base = stack.size();
    const bool force = g_GC.force;
    g_GC.force = false;
    // A forced root is entered whatever its generation.
    if (!force && root->generation > g_GC.collectedGeneration) return;
    if (root->markStamp >= g_GC.stamp) return;
    MarkObject(root, bits, limit);
    PushChildren(root);
    // A young collection enters few of the objects it meets (most are older and only looked
    // at): one at a time is cheaper there. A collection of the oldest generation enters almost
    // everything it meets.
    if (g_GC.collectedGeneration >= GC_GENERATION_COUNT - 1) {
        while (stack.size() > base) MarkBatch(base, bits, limit);
        return;
    }
    while (stack.size() > base) {
        JXObjectBase* obj = stack.back();
        stack.pop_back();
        if (obj->generation > g_GC.collectedGeneration || obj->markStamp >= g_GC.stamp) continue;
        MarkObject(obj, bits, limit);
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
