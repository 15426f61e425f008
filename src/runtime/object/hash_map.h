// hash_map.h - CHashMap, the open-addressing table with robin-hood probing, and its three key
// flavours: texts (name tables), variable ids (member maps) and object pointers (remembered sets).
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/memory/memory_manager.h"
#include "runtime/support/text_hash.h"

// MurmurHash3 x86 32-bit over the bytes of a NUL-terminated text, seed 0.
uint32_t Text_MurmurHash3(const char* text);
uint32_t Text_MurmurHash3(const void* data, size_t length, uint32_t seed);

// key * 0x9E3779B1 + 1 (the same as 1 - key * 0x61C8864F modulo 2^32).
inline uint32_t HashMap_IntHash(int32_t key) { return static_cast<uint32_t>(key) * 0x9E3779B1u + 1u; }
// Multiply-shift over the whole address: the high half of the 64-bit product mixes every
// address bit into the low bits the table indexes with. Allocator addresses share their low bits
// (alignment) and come in long runs of one stride, which a shifted address turns into long
// clusters of equal or neighbouring hashes.
inline uint32_t HashMap_PointerHash(const void* key) {
    return static_cast<uint32_t>((static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >> 32);
}

// Stored hashes have bit 31 clear and are never 0, which marks an empty entry. A key whose hash
// masks to 0 is stored under 1 instead: keys are compared as well, so it is still told apart.
constexpr int32_t HashMap_StoredHash(uint32_t h) { return Text_StoredHash(h); }

// Text keys: a name is found by its text, never by its hash alone, since two names from outside
// (JSON keys, say) may share a 31-bit hash.
struct HashMapTextKey {
    static uint32_t Hash(const char* key) { return Text_MurmurHash3(key); }
    static bool Equal(const char* a, const char* b) { return a == b || std::strcmp(a, b) == 0; }
};
struct HashMapIntKey {
    static uint32_t Hash(int32_t key) { return HashMap_IntHash(key); }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
};
template <typename T>
struct HashMapPointerKey {
    static uint32_t Hash(T* key) { return HashMap_PointerHash(key); }
    static bool Equal(T* a, T* b) { return a == b; }
};

// One entry of a table: the wider of key and value comes first, so that a text key beside a 32-bit
// value takes 16 bytes instead of 24 (the name tables hold thousands, cleared at start-up).
template <typename K, typename V, bool KeyFirst = (alignof(K) > alignof(V))>
struct HashMapEntry {
    HashMapEntry() = default;
    HashMapEntry(V v, K k, int32_t h) : value(v), key(k), hash(h) {}
    V value;
    K key;
    int32_t hash;  // 0: empty
};
template <typename K, typename V>
struct HashMapEntry<K, V, true> {
    HashMapEntry() = default;
    HashMapEntry(V v, K k, int32_t h) : key(k), value(v), hash(h) {}
    K key;
    V value;
    int32_t hash;  // 0: empty
};

template <typename K, typename V, typename Traits>
class CHashMap {
public:
    using Entry = HashMapEntry<K, V>;

    explicit CHashMap(int32_t capacity) {
        if (!Init(capacity)) Refused();
    }
    ~CHashMap() {
        if (m_entries != &s_refused) MM_FREE(m_entries);
    }
    CHashMap(const CHashMap&) = delete;
    CHashMap& operator=(const CHashMap&) = delete;

    int32_t Capacity() const { return m_capacity; }
    int32_t Count() const { return m_count; }
    int32_t GrowThreshold() const { return m_growThreshold; }
    Entry* Entries() const { return m_entries; }
    bool IsLive(int32_t index) const { return m_entries[index].hash > 0; }

    // Distance of the entry at `index` from its home index.
    int32_t ProbeDistance(int32_t index) const {
        int32_t home = m_entries[index].hash & m_mask;
        return (m_capacity + index - home) & m_mask;
    }

    // Index of the key's entry or -1. Stops at an empty entry or as soon as the probe count
    // passes the distance of the entry met (robin-hood order says the key cannot lie beyond).
    // `probes`, when given, receives the number of entries looked at.
    int32_t FindIndex(K key, int32_t* probes = nullptr) const {
        return FindIndexStored(key, HashMap_StoredHash(Traits::Hash(key)), probes);
    }

    // FindIndex with the key's stored hash already known (a lookup that may go on to insert).
    int32_t FindIndexStored(K key, int32_t h, int32_t* probes = nullptr) const {
        int32_t index = h & m_mask;
        int32_t i = 0;
        int32_t found = -1;
        for (; m_entries[index].hash != 0; ++i) {
            const Entry& e = m_entries[index];
            if (e.hash == h && Traits::Equal(e.key, key)) {
                found = index;
                break;
            }
            if (i > ProbeDistance(index)) break;
            index = (index + 1) & m_mask;
        }
        if (probes) *probes = i + 1;
        return found;
    }

    V* Find(K key) const {
        int32_t index = FindIndex(key);
        return index < 0 ? nullptr : &m_entries[index].value;
    }

    // Robin-hood insertion; an existing key gets the new value.
    void Insert(K key, V value) { InsertEntry(Entry{value, key, HashMap_StoredHash(Traits::Hash(key))}); }

    // Insert with the entry's stored hash already known (masks never reach bit 31, which the
    // stored hash lacks, so it places the key as its full hash would).
    void InsertEntry(Entry carried) {
        if (m_count > m_growThreshold) Grow();
        // A table whose growth or first block was refused takes what still fits, keeping one
        // entry empty so that every probe ends; past that the entry is dropped.
        if (m_count >= m_capacity - 1 && m_count > m_growThreshold && FindIndexStored(carried.key, carried.hash) < 0) return;
        ++m_count;
        int32_t index = carried.hash & m_mask;
        int32_t d = 0;
        while (m_entries[index].hash != 0) {
            Entry& e = m_entries[index];
            int32_t ed = ProbeDistance(index);
            if (ed < d) {
                Entry evicted = e;
                e = carried;
                carried = evicted;
                d = ed;
            } else if (ed == d && e.hash == carried.hash && Traits::Equal(e.key, carried.key)) {
                e.value = carried.value;
                e.key = carried.key;
                --m_count;
                return;
            }
            index = (index + 1) & m_mask;
            ++d;
        }
        m_entries[index] = carried;
    }

    // Backward-shift deletion: followers that are not at home move back one step each.
    void RemoveAt(int32_t index) {
        int32_t i = index;
        for (;;) {
            int32_t next = (i + 1) & m_mask;
            if (m_entries[next].hash == 0 || ProbeDistance(next) == 0) break;
            m_entries[i] = m_entries[next];
            i = next;
        }
        m_entries[i].hash = 0;
        --m_count;
    }

    bool Remove(K key) {
        int32_t index = FindIndex(key);
        if (index < 0) return false;
        RemoveAt(index);
        return true;
    }

    // Empties the table at its current capacity (tables never shrink).
    void Clear() {
        for (int32_t i = 0; i < m_capacity; ++i) m_entries[i].hash = 0;
        m_count = 0;
    }

    // Doubles the capacity and re-inserts the live entries in index order.
    void Grow() { Rehash(m_capacity * 2); }

    // Makes room for `count` entries in all, so that filling the table up to that many grows it at
    // most once, here: the capacity is the one the inserts would have doubled their way to.
    void Reserve(int32_t count) {
        int32_t capacity = m_capacity;
        while (count - 1 > static_cast<int32_t>(static_cast<float>(capacity) * 0.6f) && capacity < (1 << 29)) capacity *= 2;
        if (capacity != m_capacity) Rehash(capacity);
    }

    // Cursor iteration: returns the next live entry at or after *cursor and moves the cursor past
    // it; null once the cursor passes the last entry.
    Entry* Next(int32_t* cursor) const {
        while (*cursor < m_capacity) {
            Entry* e = &m_entries[(*cursor)++];
            if (e->hash > 0) return e;
        }
        return nullptr;
    }

protected:
    // A new table of `capacity` entries holding the live entries, re-inserted in index order.
    void Rehash(int32_t capacity) {
        Entry* old = m_entries;
        int32_t oldCapacity = m_capacity, oldCount = m_count, oldThreshold = m_growThreshold;
        if (!Init(capacity)) {  // refused: the old table stays, fuller than planned
            m_entries = old;
            m_capacity = oldCapacity;
            m_mask = oldCapacity - 1;
            m_count = oldCount;
            m_growThreshold = oldThreshold;
            return;
        }
        for (int32_t i = 0; i < oldCapacity; ++i)
            if (old[i].hash > 0) InsertEntry(old[i]);
        if (old != &s_refused) MM_FREE(old);
    }

    // False (the fields then unusable until set again) when the block is refused.
    bool Init(int32_t capacity) {
        m_capacity = capacity;
        m_mask = capacity - 1;
        m_count = 0;
        m_growThreshold = static_cast<int32_t>(static_cast<float>(capacity) * 0.6f);
        m_entries = static_cast<Entry*>(MM_ALLOC(sizeof(Entry) * static_cast<size_t>(capacity), true));
        return m_entries != nullptr;
    }

    // A table without a block of its own: one shared entry that stays empty (nothing fits in it).
    void Refused() {
        m_entries = &s_refused;
        m_capacity = 1;
        m_mask = 0;
        m_count = 0;
        m_growThreshold = -1;
    }

    static inline Entry s_refused{};

    int32_t m_capacity;
    int32_t m_count;
    int32_t m_mask;
    int32_t m_growThreshold;
    Entry* m_entries;
};

// Name tables: text -> int32. The key pointer is stored, not copied: it must outlive the entry.
using CTextHashMap = CHashMap<const char*, int32_t, HashMapTextKey>;
