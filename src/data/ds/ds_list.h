// ds_list.h - CDS_List, the ds list: a growable run of value slots whose items may own nested
// maps and lists through the nesting marks.
#pragma once

#include <cstdint>

#include "data/ds/ds_value.h"
#include "runtime/value/value.h"

class CGCGeneration;

class CDS_List {
public:
    CDS_List() = default;
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    // In line while the storage has room: a script's per-item ds_list_add lands here.
    void Add(const RValue* value) {
        if (m_count < m_capacity) DsSlot_Store(&m_items[m_count++], value);
        else AddGrowing(value);
    }
    // Add for a plain value while the storage has room (false, nothing done, otherwise): the
    // per-item built-in's path without a call. Slots past the end never hold anything to release
    // (every way that shortens the list releases or clears what it leaves), so the slot is
    // written without being read first.
    bool AddPlainInPlace(const RValue* value) {
        if (m_count >= m_capacity || !DsValue_IsPlain(value)) return false;
        m_items[m_count++] = *value;
        return true;
    }
    // AddPlainInPlace for a value the caller knows to be a plain number (a number entry's).
    bool AddNumberInPlace(const RValue* number) {
        if (m_count >= m_capacity) return false;
        m_items[m_count++] = *number;
        return true;
    }
    // 0 <= pos <= count; other positions do nothing.
    void Insert(int32_t pos, const RValue* value);
    void Delete(int32_t pos);
    void Replace(int32_t pos, const RValue* value);
    // Grows the list up to pos when needed; a negative pos is a runtime error. `previous` (may be
    // null) receives what the slot held before.
    void Set(int32_t pos, const RValue* value, RValue* previous);
    RValue* GetItem(int32_t pos) { return pos >= 0 && pos < m_count ? &m_items[pos] : nullptr; }
    int32_t FindIndex(const RValue* value) const;
    int32_t GetCount() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    int32_t GetCapacity() const { return m_capacity; }
    RValue* Items() { return m_items; }
    void Sort(bool ascending);
    void Shuffle();
    void Assign(const CDS_List* source);
    // Destroys the nested containers the items own, releases the items; the storage stays.
    void Clear();

    bool ReadFromString(const char* text, bool legacy);
    void WriteToString(char** out) const;

    void CollectObjects(CGCGeneration* generation) const;
    void MarkObjects(uint32_t* bits, int32_t limit) const;

    // Gives the items of `other` to this list and the other way round (text reading builds aside).
    void Swap(CDS_List* other);

private:
    void AddGrowing(const RValue* value);
    void Reserve(int32_t capacity);

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    int32_t m_allocated = 0;  // slots in the block; those past the capacity are zero bytes
    RValue* m_items = nullptr;
    bool m_clearing = false;  // set while Clear runs, so a cycle of nested owners stops here

    friend bool DsList_IsClearing(const CDS_List* list);
    friend struct DsText;
};

inline bool DsList_IsClearing(const CDS_List* list) { return list->m_clearing; }
