// slot_pool.cpp - member slots: the recycled list first, then the 16-byte elements of the slot
// pool, a checking CBucket of 1 MB pages (65535 slots each).
#include "runtime/object/slot_pool.h"

#include "runtime/memory/bucket.h"
#include "runtime/value/value.h"

namespace {

constexpr size_t kSlotPagePayload = 0x100000;

struct SlotPoolState {
    RValue* recycled = nullptr;  // released slots, linked through their first word
    int64_t recycledCount = 0;
};
SlotPoolState g_Slots;
CBucket g_SlotPool(sizeof(RValue), kSlotPagePayload, 0);

inline RValue* NextOf(RValue* slot) { return static_cast<RValue*>(slot->ptr); }

}  // namespace

void SlotPool_Init() {
    SlotPool_Shutdown();
}

void SlotPool_Shutdown() {
    // The recycled list is threaded through these pages, so its head must be reset along with
    // them; otherwise Slot_Take would hand out freed memory.
    g_SlotPool.FreeAllPages();
    g_Slots = SlotPoolState{};
}

RValue* Slot_Take() {
    if (RValue* slot = g_Slots.recycled) {
        g_Slots.recycled = NextOf(slot);
        --g_Slots.recycledCount;
        return slot;
    }
    return static_cast<RValue*>(g_SlotPool.Alloc(false));
}

void Slot_Recycle(RValue* slot) {
    // The link overwrites the slot's payload, so whatever the value held must be released before
    // this call.
    slot->ptr = g_Slots.recycled;
    g_Slots.recycled = slot;
    ++g_Slots.recycledCount;
}

void Slot_RecycleToChain(RValue* slot, SlotChain* chain) {
    slot->ptr = chain->head;
    chain->head = slot;
    // Pushes go in at the head, so the first slot stays last and the tail is set just once per
    // chain.
    if (!chain->tail) chain->tail = slot;
    ++chain->count;
}

void Slot_SpliceChain(SlotChain* chain) {
    if (!chain->head) return;
    // Only the tail's link changes, so the cost does not grow with the chain: 3 slots spliced
    // before 5 give 8.
    chain->tail->ptr = g_Slots.recycled;
    g_Slots.recycled = chain->head;
    g_Slots.recycledCount += chain->count;
    *chain = SlotChain{};
}

SlotPoolStats SlotPool_Stats() {
    // Recycled slots still count as used here, since recycling never hands them back to the
    // bucket.
    int64_t total = g_SlotPool.UsedCount() + g_SlotPool.FreeCount();
    return SlotPoolStats{static_cast<int32_t>(total / static_cast<int64_t>(g_SlotPool.ElementsPerPage())),
                         g_SlotPool.FreeCount(), g_SlotPool.UsedCount(), g_Slots.recycledCount};
}
