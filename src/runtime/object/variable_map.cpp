// variable_map.cpp - the member map's block: creation, additions along shared shapes or in an
// own shape, the moves of the values when the map widens or grows, removal and clearing.
#include "runtime/object/variable_map.h"

#include <cstring>
#include <new>

#include "runtime/memory/memory_manager.h"
#include "runtime/value/value.h"

static_assert(sizeof(CVariableMap) == sizeof(const MemberShape*), "the values follow the shape pointer");
static_assert(CVariableMap::SmallBlockBytes() == MemoryManager::kSnugBytes, "a first block fills one snug element");

size_t CVariableMap::BlockBytes(int32_t capacity) { return BytesFor(MemberShape::FullValueCapacity(capacity)); }

CVariableMap* CVariableMap::NewBlock(const MemberShape* shape) {
    // Most maps are first blocks (one per object with members): they take the snug class.
    const int32_t values = shape->ValueCapacity();
    void* block = values == MemberShape::kSmallValueCapacity ? MemoryManager::AllocSnug(__FILE__, __LINE__)
                                                             : MM_ALLOC(BytesFor(values), false);
    if (!block) throw std::bad_alloc();
    return new (block) CVariableMap(shape);
}

CVariableMap* CVariableMap::Create(int32_t capacity) {
    if (capacity == kInitialCapacity) return NewBlock(MemberShape::EmptyShared(MemberShape::kSmallValueCapacity));
    // A map made at a larger size is filled as a dictionary (a namespace's members): its own.
    MemberShape* own = MemberShape::NewOwn(capacity, MemberShape::FullValueCapacity(capacity));
    try {
        return NewBlock(own);
    } catch (...) {
        MemberShape::FreeOwn(own);
        throw;
    }
}

CVariableMap* CVariableMap::CreateWith(int32_t key, RValue** value) {
    const MemberShape* empty = MemberShape::EmptyShared(MemberShape::kSmallValueCapacity);
    CVariableMap* map;
    if (const MemberShape* shape = empty->SharedSuccessor(key)) {
        map = NewBlock(shape);
        // The first entry of an empty map takes value position 0.
        *value = map->Values();
    } else {
        map = NewBlock(empty);
        *value = AddOwn(&map, key);
    }
    return map;
}

void CVariableMap::Destroy(CVariableMap* map) {
    if (!map) return;
    if (!map->m_shape->IsShared()) MemberShape::FreeOwn(const_cast<MemberShape*>(map->m_shape));
    MM_FREE(map);
}

namespace {

// A value moved bit for bit; an array record owned by it follows it to its new address.
void MoveValue(RValue* to, const RValue* from) {
    std::memcpy(static_cast<void*>(to), from, sizeof(RValue));
    if (to->Kind() == KIND_ARRAY && to->arr && to->arr->owner == from) to->arr->owner = to;
}

}  // namespace

CVariableMap* CVariableMap::MovedTo(const MemberShape* shape) const {
    // The shared successor was made by the same steps: growth put the n-th live entry at n.
    CVariableMap* moved = NewBlock(shape);
    const MemberShape* from = m_shape;
    if (shape->Capacity() != from->Capacity()) {
        // Live entries re-enter in index order, as the plain table's growth re-inserts them.
        int32_t cursor = 0, n = 0;
        for (int32_t p; (p = from->NextPosition(&cursor)) >= 0;) MoveValue(moved->Values() + n++, Values() + p);
    } else {
        // Every position of the full first block carries over as it stands.
        for (int32_t p = 0; p < from->ValueCapacity(); ++p) MoveValue(moved->Values() + p, Values() + p);
    }
    return moved;
}

MemberShape* CVariableMap::OwnShape() {
    if (m_shape->IsShared()) m_shape = m_shape->OwnCopy();
    return const_cast<MemberShape*>(m_shape);
}

RValue* CVariableMap::AddShared(CVariableMap** mapRef, int32_t key) {
    CVariableMap* map = *mapRef;
    const MemberShape* shape = map->m_shape;
    const MemberShape* next = shape->SharedSuccessor(key);
    if (!next) return nullptr;
    // A shared layout has no holes: the new member takes the position after the others, whether
    // the block stays, widens or grows.
    const int32_t position = shape->Count();
    if (next->ValueCapacity() != shape->ValueCapacity()) {
        CVariableMap* moved = map->MovedTo(next);
        MM_FREE(map);
        *mapRef = map = moved;
    } else {
        map->m_shape = next;
    }
    return map->Values() + position;
}

RValue* CVariableMap::AddOwn(CVariableMap** mapRef, int32_t key) {
    CVariableMap* map = *mapRef;
    MemberShape* shape = map->OwnShape();
    if (shape->Count() > shape->GrowThreshold()) {
        const int32_t capacity = shape->Capacity() * 2;
        MemberShape* grown = MemberShape::NewOwn(capacity, MemberShape::FullValueCapacity(capacity));
        CVariableMap* moved = NewBlock(grown);
        // Live entries re-enter in index order, as the plain table's growth re-inserts them.
        int32_t cursor = 0;
        for (int32_t p; (p = shape->NextPosition(&cursor)) >= 0;)
            MoveValue(moved->Values() + grown->InsertAbsent(shape->Keys()[p]), map->Values() + p);
        Destroy(map);
        *mapRef = map = moved;
        shape = grown;
    } else if (shape->FreeHead() < 0) {
        // Only a full first block has no free position below the threshold.
        const int32_t held = shape->ValueCapacity();
        shape->Widen();
        CVariableMap* moved = NewBlock(shape);
        for (int32_t p = 0; p < held; ++p) MoveValue(moved->Values() + p, map->Values() + p);
        MM_FREE(map);
        *mapRef = map = moved;
    }
    return map->Values() + shape->InsertAbsent(key);
}

RValue* CVariableMap::FindOrAdd(CVariableMap** mapRef, int32_t key, bool* added) {
    CVariableMap* map = *mapRef;
    const int32_t index = map->m_shape->FindIndex(key);
    if (index >= 0) {
        *added = false;
        return map->Values() + map->m_shape->PositionAt(index);
    }
    *added = true;
    if (map->m_shape->IsShared())
        if (RValue* v = AddShared(mapRef, key)) return v;
    return AddOwn(mapRef, key);
}

RValue* CVariableMap::AddAbsent(CVariableMap** mapRef, int32_t key) {
    if ((*mapRef)->m_shape->IsShared())
        if (RValue* v = AddShared(mapRef, key)) return v;
    return AddOwn(mapRef, key);
}

bool CVariableMap::Remove(int32_t key) {
    const int32_t index = m_shape->FindIndex(key);
    if (index < 0) return false;
    // A shared layout never loses a member: the map goes on with its own.
    OwnShape()->RemoveAt(index);
    return true;
}

void CVariableMap::Clear() {
    // An emptied first block (or widened one) is a fresh map again and shares the empty layout;
    // the collector's thread clears maps this way too, without making anything.
    if (Capacity() == kInitialCapacity)
        if (const MemberShape* empty = MemberShape::EmptyShared(m_shape->ValueCapacity())) {
            if (!m_shape->IsShared()) MemberShape::FreeOwn(const_cast<MemberShape*>(m_shape));
            m_shape = empty;
            return;
        }
    OwnShape()->Empty();
}
