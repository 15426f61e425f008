// variable_map.h - CVariableMap, the member map of every script object: variable id -> the
// member's value, held inside the map's one block.
//
// The block holds a small header, a robin-hood index, the keys and the values (a map's first
// block holds four values, enough for most objects, in a block of the memory manager's snug class;
// the fifth member moves it to a block of five at the same capacity). The
// index is what a lookup probes and what a walk follows (index order); it refers to the values by
// their position, so that the values stay where they are while entries shift inside the index.
// Values move only when the map grows (a new block): an address taken from the map is good until
// the next member is added to that same map. Removal leaves a hole that the next addition reuses.
//
// The index is laid out and probed exactly as CHashMap<int32_t, V, HashMapIntKey> would with the
// same operations (capacity 8, doubling once the count passes 60%), so members are walked in the
// same order as that table would walk them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "runtime/object/hash_map.h"
#include "runtime/value/value.h"

class CVariableMap {
public:
    static constexpr int32_t kInitialCapacity = 8;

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
            const int32_t p = m_map->PositionAt(i);
            if (p < 0) return Entry{nullptr, 0, 0};
            return Entry{m_map->Values() + p, m_map->Keys()[p], 1};
        }

    private:
        const CVariableMap* m_map;
    };

    // A map of `capacity` index positions (a power of two, at least 2) from the memory manager.
    static CVariableMap* Create(int32_t capacity = kInitialCapacity);
    // A map of the initial capacity holding `key` alone (what the first store into an object makes);
    // *value receives its value, whose words are left as they were.
    static CVariableMap* CreateWith(int32_t key, RValue** value);
    // Frees the block; the values are not released (callers release what they hold first).
    static void Destroy(CVariableMap* map);
    // The value of `key`, added when absent (*added tells which). An addition may grow the map:
    // *mapRef then names a new block, and every value address taken before is stale. A new
    // value's words are left as they were: the caller sets kind, flags and payload.
    static RValue* FindOrAdd(CVariableMap** mapRef, int32_t key, bool* added);

    CVariableMap(const CVariableMap&) = delete;
    CVariableMap& operator=(const CVariableMap&) = delete;

    int32_t Capacity() const { return m_mask + 1; }
    int32_t Count() const { return m_count; }
    int32_t GrowThreshold() const { return ThresholdOf(Capacity()); }
    EntryView Entries() const { return EntryView(this); }
    bool IsLive(int32_t index) const { return PositionAt(index) >= 0; }
    // The value at index position `index`, null when that position is empty.
    RValue* ValueAt(int32_t index) const {
        const int32_t p = PositionAt(index);
        return p < 0 ? nullptr : Values() + p;
    }
    // The value at index position `index` when it holds `key`, else null (a hinted lookup).
    RValue* ValueAtIfKey(int32_t index, int32_t key) const {
        if (static_cast<uint32_t>(index) > static_cast<uint32_t>(m_mask)) return nullptr;
        const int32_t p = PositionAt(index);
        return p >= 0 && Keys()[p] == key ? Values() + p : nullptr;
    }

    // Whether a value address lies in this map's block (a member of it).
    bool Holds(const RValue* v) const {
        const auto at = reinterpret_cast<uintptr_t>(v), first = reinterpret_cast<uintptr_t>(Values());
        return at >= first && at < first + sizeof(RValue) * static_cast<size_t>(ValueCapacity());
    }

    // Index position of the key or -1 (probing as the plain table does); `probes`, when given,
    // receives the number of positions looked at.
    int32_t FindIndex(int32_t key, int32_t* probes = nullptr) const {
        if (ByteIndex()) return FindIn(static_cast<const int8_t*>(Index()), Keys(), m_mask, key, probes);
        return FindIn(static_cast<const int32_t*>(Index()), Keys(), m_mask, key, probes);
    }
    // The value that holds an id, or null when the id is absent.
    RValue* FindEntry(int32_t id) const {
        const int32_t index = FindIndex(id);
        return index < 0 ? nullptr : Values() + PositionAt(index);
    }
    // Takes the key out (its value is not released: release it first); false when absent.
    bool Remove(int32_t key);
    // Empties the map at its current capacity (the values are not released).
    void Clear();

    // Cursor iteration over live entries in index order; null at the end.
    RValue* Next(int32_t* cursor, int32_t* key) const {
        while (*cursor <= m_mask) {
            const int32_t p = PositionAt((*cursor)++);
            if (p < 0) continue;
            if (key) *key = Keys()[p];
            return Values() + p;
        }
        return nullptr;
    }

    struct CountedCursor {
        int32_t index = 0;
        int32_t returned = 0;
    };
    // Stops as soon as every live entry was returned, without scanning the tail.
    RValue* NextCounted(CountedCursor* cursor, int32_t* key) const {
        if (cursor->returned >= m_count) return nullptr;
        RValue* v = Next(&cursor->index, key);
        if (v) ++cursor->returned;
        return v;
    }

    // The n-th live entry (0-based) in index order; null for n < 0 or n >= count.
    RValue* GetNth(int32_t n, int32_t* key) const {
        if (n < 0 || n >= m_count) return nullptr;
        int32_t cursor = 0;
        RValue* v = nullptr;
        for (int32_t seen = 0; seen <= n; ++seen) v = Next(&cursor, key);
        return v;
    }

    // The stored hash of a key, as the plain table stores it (never 0, bit 31 clear).
    static int32_t HashOf(int32_t key) { return HashMap_StoredHash(HashMap_IntHash(key)); }
    // The live entries a map of `capacity` holds before the next addition grows it.
    // (60% of a power of two is never within float rounding of an integer: the integer form
    // equals the float form the plain table uses.)
    static constexpr int32_t ThresholdOf(int32_t capacity) { return static_cast<int32_t>(static_cast<int64_t>(capacity) * 3 / 5); }
    // The bytes of the block of a map of `capacity` (past its first block, for kInitialCapacity).
    static size_t BlockBytes(int32_t capacity);
    // The bytes of a map's first block.
    static constexpr size_t SmallBlockBytes() { return kSmallValuesOffset + sizeof(RValue) * kSmallValueCapacity; }

private:
    explicit CVariableMap(int32_t capacity);
    // A map of `capacity` with the full value count, never a first block.
    static CVariableMap* CreateFull(int32_t capacity);
    // A map of kInitialCapacity, its index and free chain copied from a prepared image.
    struct InitialTag {};
    explicit CVariableMap(InitialTag);

    // Value positions: one more than the threshold, the most a map holds at its capacity; the
    // first block of a map (kInitialCapacity) holds four, its values right after four keys, and
    // the fifth member moves the map to a block of the full count at the same capacity.
    static constexpr int32_t kSmallValueCapacity = 4;
    static constexpr int32_t kSmallValuesOffset = 40;
    bool IsSmall() const { return m_valuesOffset == kSmallValuesOffset; }
    int32_t ValueCapacity() const { return IsSmall() ? kSmallValueCapacity : ThresholdOf(Capacity()) + 1; }
    // Small maps index their values with bytes, larger ones with 32-bit words.
    bool ByteIndex() const { return m_mask < 128; }
    static bool ByteIndexFor(int32_t capacity) { return capacity <= 128; }
    // The index follows the header, the keys follow the index, the values (16-byte aligned)
    // follow the keys.
    void* Index() const { return const_cast<CVariableMap*>(this) + 1; }
    int32_t* Keys() const {
        return reinterpret_cast<int32_t*>(static_cast<char*>(Index()) + (ByteIndex() ? Capacity() : 4 * Capacity()));
    }
    RValue* Values() const { return reinterpret_cast<RValue*>(reinterpret_cast<char*>(const_cast<CVariableMap*>(this)) + m_valuesOffset); }
    static size_t ValuesOffset(int32_t capacity);
    // Every value position back on the free chain, in ascending order.
    void ChainAllPositions();
    // Read as one 32-bit load for both widths (no branch on the hot lookup path): a byte index
    // reads the word at its byte, which stays inside the block (the keys follow), and keeps the
    // low byte sign-extended.
    int32_t PositionAt(int32_t index) const {
        static_assert(std::endian::native == std::endian::little, "the byte of a position is the word's low byte");
        const bool bytes = ByteIndex();
        uint32_t word;
        std::memcpy(&word, static_cast<const char*>(Index()) + (static_cast<size_t>(index) << (bytes ? 0 : 2)), sizeof word);
        const int shift = bytes ? 24 : 0;
        return static_cast<int32_t>(word << shift) >> shift;
    }
    void SetPositionAt(int32_t index, int32_t position) {
        if (ByteIndex()) static_cast<int8_t*>(Index())[index] = static_cast<int8_t>(position);
        else static_cast<int32_t*>(Index())[index] = position;
    }
    int32_t ProbeDistance(int32_t index) const {
        const int32_t home = HashOf(Keys()[PositionAt(index)]) & m_mask;
        return (index - home) & m_mask;
    }
    // The probe of FindIndex over an index of one width: stops at an empty position or as soon
    // as the probe count passes the distance of the entry met.
    template <typename Position>
    static int32_t FindIn(const Position* index, const int32_t* keys, int32_t mask, int32_t key, int32_t* probes) {
        int32_t at = HashOf(key) & mask;
        int32_t i = 0;
        int32_t found = -1;
        for (int32_t p; (p = index[at]) >= 0; ++i) {
            if (keys[p] == key) {
                found = at;
                break;
            }
            if (i > ((at - HashOf(keys[p])) & mask)) break;
            at = (at + 1) & mask;
        }
        if (probes) *probes = i + 1;
        return found;
    }
    // Files an absent key under a free value position (no growth); returns that position.
    int32_t InsertAbsent(int32_t key);
    CVariableMap* Grown() const;
    // The same index and members in a block of the full value count (a small block is full).
    CVariableMap* Widened() const;

    int32_t m_count;
    int32_t m_mask;
    int32_t m_freeHead;      // first free value position, chained through the keys; -1: none
    int32_t m_valuesOffset;  // bytes from the header to the values
};
