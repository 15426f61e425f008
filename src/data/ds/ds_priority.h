// ds_priority.h - CDS_Priority, the ds priority queue: values with priorities in two parallel
// unordered arrays, searched linearly for the smallest or largest priority.
#pragma once

#include <cstdint>

#include "runtime/value/value.h"

class CGCGeneration;

class CDS_Priority {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const RValue* value, const RValue* priority);
    void ChangePriority(const RValue* value, const RValue* priority);
    RValue* FindPriority(const RValue* value);
    RValue* FindMax();
    RValue* FindMin();
    // `result` becomes the number 0, then a copy of the removed value when there is one.
    void DeleteMax(RValue* result);
    void DeleteMin(RValue* result);
    void DeleteValue(const RValue* value);
    int32_t GetCount() const { return m_count; }
    // The entry arrays (GetCount entries each), for the debugger's dumps and edits.
    RValue* Values() { return m_values; }
    RValue* Priorities() { return m_priorities; }
    bool Empty() const { return m_count == 0; }
    int32_t GetCapacity() const { return m_valueCapacity; }
    void Assign(const CDS_Priority* source);
    void Clear();

    bool ReadFromString(const char* text, bool legacy);
    void WriteToString(char** out) const;
    void CollectObjects(CGCGeneration* generation) const;
    void MarkObjects(uint32_t* bits, int32_t limit) const;

private:
    friend struct DsText;
    // Index of the item with the best priority (sign +1 max, -1 min), -1 when empty.
    int32_t Best(int sign) const;
    void DeleteBest(int sign, RValue* result);
    void RemoveAt(int32_t i);
    int32_t IndexOf(const RValue* value) const;

    int32_t m_count = 0;
    int32_t m_valueCapacity = 0;
    RValue* m_values = nullptr;
    int32_t m_priorityCapacity = 0;
    RValue* m_priorities = nullptr;
};
