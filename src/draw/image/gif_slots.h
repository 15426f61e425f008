// gif_slots.h - the table of open GIF recordings: each writer lives in a slot whose index the
// gif built-ins hand to scripts.
#pragma once

#include <cstdint>

// The first empty slot; when every slot is in use the table doubles (1 when empty) and the
// first new slot is answered. The caller stores its writer there.
int32_t Gif_AllocSlot();
// The writer in a slot (null when empty or out of range); storing null empties the slot.
void* Gif_GetSlot(int32_t slot);
void Gif_SetSlot(int32_t slot, void* writer);
int32_t Gif_SlotCapacity();

// The table starts and ends empty; writers still stored are the gif built-ins' to close first.
void Gif_InitSlots();
void Gif_ShutdownSlots();
