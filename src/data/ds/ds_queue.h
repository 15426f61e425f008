// ds_queue.h - CDS_Queue, the ds queue: first in, first out between a head and a tail index in one
// block of value slots, compacted once the taken-out front outweighs the items.
#pragma once

#include <cstdint>

#include "runtime/value/value.h"

class CGCGeneration;

class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const RValue* value);
    // The head slot (still holding the value after a compaction), or null when empty.
    RValue* Dequeue();
    RValue* Head();
    RValue* Tail();
    int32_t GetSize() const { return m_tail - m_head; }
    bool Empty() const { return m_head == m_tail; }
    int32_t GetHeadIndex() const { return m_head; }
    int32_t GetTailIndex() const { return m_tail; }
    int32_t GetCapacity() const { return m_capacity; }
    // The element `i` places after the head (0 <= i < GetSize), for the debugger.
    RValue* ItemFromHead(int32_t i) { return &m_data[m_head + i]; }
    void Assign(const CDS_Queue* source);
    void Clear();

    bool ReadFromString(const char* text, bool legacy);
    void WriteToString(char** out) const;
    void CollectObjects(CGCGeneration* generation) const;
    void MarkObjects(uint32_t* bits, int32_t limit) const;

private:
    friend struct DsText;
    void Reserve(int32_t capacity);

    int32_t m_tail = 0;
    int32_t m_head = 0;
    int32_t m_capacity = 0;
    RValue* m_data = nullptr;
};
