// ds_stack.h - CDS_Stack, the ds stack: last in, first out over a growable run of value slots.
#pragma once

#include <cstdint>

#include "runtime/value/value.h"

class CGCGeneration;

class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const RValue* value);
    // The former top slot (its value passes to the caller, who copies it out), or null when empty.
    RValue* Pop();
    RValue* Top();
    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return m_capacity; }
    // The elements bottom first (GetCount of them), for the debugger's dumps and edits.
    RValue* Items() { return m_items; }
    bool Empty() const { return m_count == 0; }
    void Assign(const CDS_Stack* source);
    void Clear();

    bool ReadFromString(const char* text, bool legacy);
    void WriteToString(char** out) const;
    void CollectObjects(CGCGeneration* generation) const;
    void MarkObjects(uint32_t* bits, int32_t limit) const;

private:
    friend struct DsText;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_items = nullptr;
};
