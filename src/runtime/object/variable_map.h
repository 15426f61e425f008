// variable_map.h - CVariableMap, the member map of every script object: variable id -> the
// member's value.
//
// A map's block holds its shape (member_shape.h: the count, a robin-hood index of value positions
// and the keys) and then the values. Maps of objects built alike share their shape, so the block
// of an object with a few members is little more than its values (a map's first block holds four,
// enough for most objects, in a block of the memory manager's snug class; the fifth member moves
// it to a block of five at the same capacity). The index is what a lookup probes and what a walk
// follows (index order); it refers to the values by their position, so that the values stay where
// they are while entries shift inside the index. Values move only when the map grows (a new
// block): an address taken from the map is good until the next member is added to that same map.
// Removal leaves a hole that the next addition reuses.
//
// The index is laid out and probed exactly as CHashMap<int32_t, V, HashMapIntKey> would with the
// same operations (capacity 8, doubling once the count passes 60%), so members are walked in the
// same order as that table would walk them, whether the map shares its shape or not.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/object/member_shape.h"
#include "runtime/value/value.h"

class CVariableMap {
public:
    static constexpr int32_t kInitialCapacity = MemberShape::kInitialCapacity;

    // One index position: its value and key, and a hash that is 0 for an empty position and
    // positive for a live one.
    struct Entry {
        RValue* value;
        int32_t key;
        int32_t hash;
    };
    // Entries()[i]: the entry at index position i, by value.
    class EntryView {
    public:
        explicit EntryView(const CVariableMap* map) : m_map(map) {}
        Entry operator[](int32_t i) const {
            const int32_t p = m_map->m_shape->PositionAt(i);
            if (p < 0) return Entry{nullptr, 0, 0};
            return Entry{m_map->Values() + p, m_map->m_shape->Keys()[p], 1};
        }

    private:
        const CVariableMap* m_map;
    };

    // A map of `capacity` index positions (a power of two, at least 2) from the memory manager.
    static CVariableMap* Create(int32_t capacity = kInitialCapacity);
    // A map of the initial capacity holding `key` alone (what the first store into an object makes);
    // *value receives its value, whose words are left as they were.
    static CVariableMap* CreateWith(int32_t key, RValue** value);
    // Frees the block (and an own shape); the values are not released (callers release what they
    // hold first).
    static void Destroy(CVariableMap* map);
    // The value of `key`, added when absent (*added tells which). An addition may grow the map:
    // *mapRef then names a new block, and every value address taken before is stale. A new
    // value's words are left as they were: the caller sets kind, flags and payload.
    static RValue* FindOrAdd(CVariableMap** mapRef, int32_t key, bool* added);
    // FindOrAdd for a key the caller knows is absent (a set-up adding distinct new members in
    // bulk): the same addition without the lookup first.
    static RValue* AddAbsent(CVariableMap** mapRef, int32_t key);
    // AddAbsent where it changes this map's own shape in place (no widening, no growth): the same
    // addition without the steps that choose it; null, and nothing added, anywhere else.
    RValue* AddAbsentInPlace(int32_t key) {
        if (m_shape->IsShared() || m_shape->Count() > m_shape->GrowThreshold() || m_shape->FreeHead() < 0) return nullptr;
        return Values() + const_cast<MemberShape*>(m_shape)->InsertAbsent(key);
    }

    CVariableMap(const CVariableMap&) = delete;
    CVariableMap& operator=(const CVariableMap&) = delete;

    int32_t Capacity() const { return m_shape->Capacity(); }
    int32_t Count() const { return m_shape->Count(); }
    int32_t GrowThreshold() const { return m_shape->GrowThreshold(); }
    // The key layout, shared with maps of objects built the same way.
    const MemberShape* Shape() const { return m_shape; }
    EntryView Entries() const { return EntryView(this); }
    bool IsLive(int32_t index) const { return m_shape->PositionAt(index) >= 0; }
    // The value at index position `index`, null when that position is empty.
    RValue* ValueAt(int32_t index) const {
        const int32_t p = m_shape->PositionAt(index);
        return p < 0 ? nullptr : Values() + p;
    }
    // The value at value position `position` (MemberShape::PositionAt of a live index position):
    // maps on one shared shape keep a member at the same value position.
    RValue* ValueAtPosition(int32_t position) const { return Values() + position; }
    // The value at index position `index` when it holds `key`, else null (a hinted lookup).
    RValue* ValueAtIfKey(int32_t index, int32_t key) const {
        const MemberShape* shape = m_shape;
        if (static_cast<uint32_t>(index) > static_cast<uint32_t>(shape->Mask())) return nullptr;
        const int32_t p = shape->PositionAt(index);
        return p >= 0 && shape->Keys()[p] == key ? Values() + p : nullptr;
    }

    // Whether a value address lies in this map's block (a member of it).
    bool Holds(const RValue* v) const {
        const auto at = reinterpret_cast<uintptr_t>(v), first = reinterpret_cast<uintptr_t>(Values());
        return at >= first && at < first + sizeof(RValue) * static_cast<size_t>(m_shape->ValueCapacity());
    }

    // Index position of the key or -1 (probing as the plain table does); `probes`, when given,
    // receives the number of positions looked at.
    int32_t FindIndex(int32_t key, int32_t* probes = nullptr) const { return m_shape->FindIndex(key, probes); }
    // The value that holds an id, or null when the id is absent.
    RValue* FindEntry(int32_t id) const {
        const int32_t index = m_shape->FindIndex(id);
        return index < 0 ? nullptr : Values() + m_shape->PositionAt(index);
    }
    // Takes the key out (its value is not released: release it first); false when absent.
    bool Remove(int32_t key);
    // Empties the map at its current capacity (the values are not released).
    void Clear();

    // Cursor iteration over live entries in index order; null at the end.
    RValue* Next(int32_t* cursor, int32_t* key) const {
        const int32_t p = m_shape->NextPosition(cursor);
        if (p < 0) return nullptr;
        if (key) *key = m_shape->Keys()[p];
        return Values() + p;
    }

    struct CountedCursor {
        int32_t index = 0;
        int32_t returned = 0;
    };
    // Stops as soon as every live entry was returned, without scanning the tail.
    RValue* NextCounted(CountedCursor* cursor, int32_t* key) const {
        if (cursor->returned >= Count()) return nullptr;
        RValue* v = Next(&cursor->index, key);
        if (v) ++cursor->returned;
        return v;
    }

    // The n-th live entry (0-based) in index order; null for n < 0 or n >= count.
    RValue* GetNth(int32_t n, int32_t* key) const {
        if (n < 0 || n >= Count()) return nullptr;
        int32_t cursor = 0;
        RValue* v = nullptr;
        for (int32_t seen = 0; seen <= n; ++seen) v = Next(&cursor, key);
        return v;
    }

    // The stored hash of a key, as the plain table stores it (never 0, bit 31 clear).
    static int32_t HashOf(int32_t key) { return MemberShape::HashOf(key); }
    // The live entries a map of `capacity` holds before the next addition grows it.
    static constexpr int32_t ThresholdOf(int32_t capacity) { return MemberShape::ThresholdOf(capacity); }
    // The bytes of the block of a map of `capacity` (past its first block, for kInitialCapacity).
    static size_t BlockBytes(int32_t capacity);
    // The bytes of this map's block.
    size_t Bytes() const { return BytesFor(m_shape->ValueCapacity()); }
    // The bytes of a map's first block.
    static constexpr size_t SmallBlockBytes() { return BytesFor(MemberShape::kSmallValueCapacity); }

private:
    explicit CVariableMap(const MemberShape* shape) : m_shape(shape) {}
    static constexpr size_t BytesFor(int32_t valueCapacity) {
        return sizeof(const MemberShape*) + sizeof(RValue) * static_cast<size_t>(valueCapacity);
    }
    // A block for the values of `shape`, on that shape.
    static CVariableMap* NewBlock(const MemberShape* shape);
    // The values follow the shape pointer.
    RValue* Values() const { return reinterpret_cast<RValue*>(const_cast<CVariableMap*>(this) + 1); }
    // The map's shape when it is its own; an own copy of a shared one first.
    MemberShape* OwnShape();
    // Adds an absent key on a shared shape's successor; null when sharing stops there.
    static RValue* AddShared(CVariableMap** mapRef, int32_t key);
    // Adds an absent key to a map on an own shape, as a lone map does.
    static RValue* AddOwn(CVariableMap** mapRef, int32_t key);
    // Moves the map's values into a block on the shared `shape`: growth re-entered the live
    // members in index order (the n-th to position n), a widening kept their positions.
    CVariableMap* MovedTo(const MemberShape* shape) const;

    const MemberShape* m_shape;
};
