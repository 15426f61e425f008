// gc_slot_list.cpp - the growth of GCSlotList (see the header).
#include "runtime/gc/gc_slot_list.h"

bool GCSlotList::Grow() {
    const size_t grown = capacity_ ? capacity_ * 2 : kFirstCapacity;
    int32_t* items = MappedBlock_Grow(items_, capacity_, grown);
    if (!items) return false;
    items_ = items;
    capacity_ = grown;
    return true;
}
