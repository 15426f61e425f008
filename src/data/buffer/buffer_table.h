// buffer_table.h - the table that names buffers by index for scripts and the other subsystems:
// the lowest empty slot is taken first, and the table doubles when none is empty.
#pragma once

#include <cstdint>

#include "data/buffer/buffer.h"

// Start-up and shut-down: an empty table (shut-down deletes every buffer).
void Buffer_Init();
void Buffer_Shutdown();

// Under the "Buffer_Alloc" lock: the lowest empty slot, marked reserved; its index.
int32_t Buffer_ReserveIndex();
// Puts a buffer into a reserved slot (null frees the reservation).
void Buffer_Store(int32_t index, IBuffer* buffer);
// A new buffer of a type 0..4 in the lowest empty slot; another type raises the runtime error
// and gives -1.
int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment);
// A fixed buffer over existing memory (taken over when `owns` is set), its used size the size.
int32_t Buffer_CreateWrapped(void* memory, int32_t size, bool owns);
// The table's slots as lookups read them (a slot holding the reserved mark is no buffer).
struct BufferTableView {
    IBuffer* const* slots = nullptr;
    int32_t count = 0;
    const IBuffer* reserved = nullptr;
};
extern BufferTableView g_BufferTable;

// The buffer in a slot, or null. Inline: every buffer built-in looks its buffer up.
inline IBuffer* Buffer_Get(int32_t index) {
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(g_BufferTable.count)) return nullptr;
    IBuffer* b = g_BufferTable.slots[index];
    return b == g_BufferTable.reserved ? nullptr : b;
}
// Whether an index names a slot of the table (empty or not).
bool Buffer_IndexInTable(int32_t index);
void Buffer_Free(int32_t index);

// A buffer the runtime made and handed to script by its index (an event's payload): the index
// with the serial of the buffer there. Script may delete the buffer and make another, which can
// take the index and the address both: the runtime frees only the buffer it made.
struct BufferHandle {
    int32_t index = -1;
    uint64_t serial = 0;
};
// The handle of the buffer at the index now ({-1, 0} for none).
BufferHandle Buffer_Handle(int32_t index);
// The buffer the handle names while it is still at its index; null once it went, even when
// another buffer took the index since.
IBuffer* Buffer_GetIfStands(BufferHandle buffer);
// Frees the buffer the handle names while it is still at its index; anything else there stays.
void Buffer_FreeIfStands(BufferHandle buffer);
void Buffer_FreeAll();
int32_t Buffer_Count();
// For compiled scripts: Write / WriteBlock on the buffer of an index.
int32_t Buffer_Write(int32_t index, int32_t dataType, RValue* value);
int32_t Buffer_WriteBlock(int32_t index, const uint8_t* bytes, int32_t count);

// Registers the buffer_* built-ins (the table's lock lives as long as the process).
void InitBufferFunctions();
