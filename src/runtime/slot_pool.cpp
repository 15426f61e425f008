// slot_pool.cpp - member slots: the recycled list first, then 16-byte elements carved from
// 0x100018-byte blocks, 65535 each.
#include "runtime/slot_pool.h"

#include <cstdlib>
#include <cstring>

#include "runtime/value.h"

namespace {

constexpr size_t kBlockBytes = 0x100018;
constexpr int32_t kSlotsPerBlock = 65535;

struct SlotPoolState {
    void* blocks = nullptr;        // linked through each block's first word
    RValue* freeList = nullptr;    // pool elements, linked through their first word
    RValue* recycled = nullptr;    // released slots, linked through their first word
    int32_t blockCount = 0;
    int64_t freeCount = 0;
    int64_t usedCount = 0;
    int64_t recycledCount = 0;
};
SlotPoolState g_Slots;

inline RValue* NextOf(RValue* slot) { return static_cast<RValue*>(slot->ptr); }

void SlotPool_AddBlock() {
    // Plain C runtime memory, as the memory manager's own pool pages: blocks live until shutdown.
    uint8_t* block = static_cast<uint8_t*>(std::malloc(kBlockBytes));
    if (!block) return;
    std::memset(block + 16, 0x78, kBlockBytes - 16);
    *reinterpret_cast<void**>(block) = g_Slots.blocks;
    reinterpret_cast<void**>(block)[1] = nullptr;
    g_Slots.blocks = block;
    ++g_Slots.blockCount;
    uintptr_t first = (reinterpret_cast<uintptr_t>(block) + 24) & ~static_cast<uintptr_t>(15);
    for (int32_t i = 0; i < kSlotsPerBlock; ++i) {
        RValue* slot = reinterpret_cast<RValue*>(first + static_cast<uintptr_t>(i) * 16);
        slot->ptr = g_Slots.freeList;
        g_Slots.freeList = slot;
        ++g_Slots.freeCount;
    }
}

}  // namespace

void SlotPool_Init() {
    SlotPool_Shutdown();
}

void SlotPool_Shutdown() {
    void* block = g_Slots.blocks;
    while (block) {
        void* next = *static_cast<void**>(block);
        std::free(block);
        block = next;
    }
    g_Slots = SlotPoolState{};
}

RValue* Slot_Take() {
    if (RValue* slot = g_Slots.recycled) {
        g_Slots.recycled = NextOf(slot);
        --g_Slots.recycledCount;
        return slot;
    }
    if (!g_Slots.freeList) SlotPool_AddBlock();
    RValue* slot = g_Slots.freeList;
    if (!slot) return nullptr;  // the C runtime could not give a block
    g_Slots.freeList = NextOf(slot);
    --g_Slots.freeCount;
    ++g_Slots.usedCount;
    return slot;
}

void Slot_Recycle(RValue* slot) {
    slot->ptr = g_Slots.recycled;
    g_Slots.recycled = slot;
    ++g_Slots.recycledCount;
}

void Slot_RecycleToChain(RValue* slot, SlotChain* chain) {
    slot->ptr = chain->head;
    chain->head = slot;
    if (!chain->tail) chain->tail = slot;
    ++chain->count;
}

void Slot_SpliceChain(SlotChain* chain) {
    if (!chain->head) return;
    chain->tail->ptr = g_Slots.recycled;
    g_Slots.recycled = chain->head;
    g_Slots.recycledCount += chain->count;
    *chain = SlotChain{};
}

SlotPoolStats SlotPool_Stats() {
    return SlotPoolStats{g_Slots.blockCount, g_Slots.freeCount, g_Slots.usedCount, g_Slots.recycledCount};
}
