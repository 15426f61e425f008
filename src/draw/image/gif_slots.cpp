// gif_slots.cpp - the growable table of GIF writer slots.
#include "draw/image/gif_slots.h"

#include "runtime/memory/memory_manager.h"

namespace {

void** g_GifSlots = nullptr;
int32_t g_GifSlotCount = 0;

}  // namespace

int32_t Gif_AllocSlot() {
    for (int32_t i = 0; i < g_GifSlotCount; ++i) {
        if (!g_GifSlots[i]) return i;
    }
    int32_t first = g_GifSlotCount;
    int32_t capacity = g_GifSlotCount == 0 ? 1 : g_GifSlotCount * 2;
    if (!MemoryManager::ReAllocRef(&g_GifSlots, sizeof(void*) * size_t(capacity), __FILE__, __LINE__)) {
        return -1;
    }
    // A block that already had room comes back as it was: empty the new slots here.
    for (int32_t i = first; i < capacity; ++i) g_GifSlots[i] = nullptr;
    g_GifSlotCount = capacity;
    return first;
}

void* Gif_GetSlot(int32_t slot) {
    if (slot < 0 || slot >= g_GifSlotCount) return nullptr;
    return g_GifSlots[slot];
}

void Gif_SetSlot(int32_t slot, void* writer) {
    if (slot < 0 || slot >= g_GifSlotCount) return;
    g_GifSlots[slot] = writer;
}

int32_t Gif_SlotCapacity() {
    return g_GifSlotCount;
}

void Gif_InitSlots() {
    Gif_ShutdownSlots();
}

void Gif_ShutdownSlots() {
    MM_FREE(g_GifSlots);
    g_GifSlots = nullptr;
    g_GifSlotCount = 0;
}
