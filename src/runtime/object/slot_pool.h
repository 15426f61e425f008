// slot_pool.h - the 16-byte member slots of script objects: a recycled-slot list in front of a
// pool carved from 1 MB blocks. Slots never move while they exist.
#pragma once

#include <cstdint>

struct RValue;

// A private chain of released slots (the collector thread's), linked through their first word.
struct SlotChain {
    RValue* head = nullptr;
    RValue* tail = nullptr;
    int64_t count = 0;
};

void SlotPool_Init();
// Frees every block; slots still in use become invalid.
void SlotPool_Shutdown();

// A slot from the recycled list, else from the pool (adding a block when it is empty). Its
// contents are whatever the slot held last; callers set kind, flags and payload.
RValue* Slot_Take();
// Puts a released slot (set to flags 0, kind undefined) on the recycled list.
void Slot_Recycle(RValue* slot);
// The same onto the head of a private chain; the first slot pushed becomes its tail.
void Slot_RecycleToChain(RValue* slot, SlotChain* chain);
// Splices a private chain in front of the recycled list and empties it.
void Slot_SpliceChain(SlotChain* chain);

struct SlotPoolStats {
    int32_t blocks;
    int64_t freeCount;   // elements on the pool's free list
    int64_t usedCount;   // elements taken from the pool
    int64_t recycled;    // slots on the recycled list
};
SlotPoolStats SlotPool_Stats();
