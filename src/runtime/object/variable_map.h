// variable_map.h - CVariableMap, the member map of every script object: variable id -> the
// address of the member's value slot. Slots never move; the map only stores their addresses.
#pragma once

#include "runtime/object/hash_map.h"

struct RValue;

class CVariableMap : public CHashMap<int32_t, RValue*, HashMapIntKey> {
public:
    static constexpr int32_t kInitialCapacity = 8;

    explicit CVariableMap(int32_t capacity = kInitialCapacity) : CHashMap(capacity) {}

    // Cursor iteration over live entries in index order; null at the end.
    RValue* Next(int32_t* cursor, int32_t* key) const {
        Entry* e = CHashMap::Next(cursor);
        if (!e) return nullptr;
        if (key) *key = e->key;
        return e->value;
    }

    // As Next, but the entry is emptied at once: drains a map that is about to be freed or reset.
    // Nothing is shifted, so the cursor stays valid.
    RValue* TakeNext(int32_t* cursor, int32_t* key) {
        Entry* e = CHashMap::Next(cursor);
        if (!e) return nullptr;
        e->hash = 0;
        --m_count;
        if (key) *key = e->key;
        return e->value;
    }

    struct CountedCursor {
        int32_t index = 0;
        int32_t returned = 0;
    };
    // Stops as soon as every live entry was returned, without scanning the tail.
    RValue* NextCounted(CountedCursor* cursor, int32_t* key) const {
        if (cursor->returned >= m_count) return nullptr;
        Entry* e = CHashMap::Next(&cursor->index);
        if (!e) return nullptr;
        ++cursor->returned;
        if (key) *key = e->key;
        return e->value;
    }

    // The value slot that holds an id, or null when the id is absent.
    RValue* FindEntry(int32_t id) const {
        RValue** found = Find(id);
        return found ? *found : nullptr;
    }

    // The n-th live entry (0-based) in index order; null for n < 0 or n >= count.
    RValue* GetNth(int32_t n, int32_t* key) const {
        if (n < 0 || n > m_count) return nullptr;
        int32_t seen = 0;
        for (int32_t i = 0; i < m_capacity; ++i) {
            if (m_entries[i].hash <= 0) continue;
            if (seen++ == n) {
                if (key) *key = m_entries[i].key;
                return m_entries[i].value;
            }
        }
        return nullptr;
    }
};
