// buffer_table.cpp - the buffer table: slots that are empty, reserved or hold a buffer.
#include "data/buffer/buffer_table.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "runtime/support/error.h"
#include "runtime/support/mutex.h"

namespace {

// Outlives the static destructors: buffers still listed when the process exits without the
// shutdown chain stay reachable for the leak check at exit.
std::vector<IBuffer*>& g_table = *new std::vector<IBuffer*>;
// Held while a slot is searched for and marked, so that two threads reserving at once do not get
// the same index.
CMutex g_allocLock("Buffer_Alloc");
// The mark of a reserved slot: an address that is never a buffer.
char g_reservedMark;
// Only ever compared, never dereferenced or deleted, as no buffer object lives at that address.
IBuffer* const kReserved = reinterpret_cast<IBuffer*>(&g_reservedMark);

constexpr size_t kFirstSlots = 32;

// The view holds a raw pointer into the vector, so this must run after anything that resizes it;
// otherwise readers keep the old storage.
void UpdateView() {
    g_BufferTable.slots = g_table.data();
    g_BufferTable.count = static_cast<int32_t>(g_table.size());
    g_BufferTable.reserved = kReserved;
}

}  // namespace

BufferTableView g_BufferTable;

// Empties the slots but keeps the table's length, whereas the shutdown below also gives up the
// storage.
void Buffer_Init() { Buffer_FreeAll(); }
void Buffer_Shutdown() {
    Buffer_FreeAll();
    g_table.clear();
    g_table.shrink_to_fit();
    UpdateView();
}

// Takes the lowest empty slot and marks it reserved, so the index stays taken while the caller
// builds the buffer. The caller must follow with Buffer_Store, passing null to give the slot back.
int32_t Buffer_ReserveIndex() {
    std::lock_guard<CMutex> hold(g_allocLock);
    for (size_t i = 0; i < g_table.size(); ++i) {
        if (!g_table[i]) {
            g_table[i] = kReserved;
            return static_cast<int32_t>(i);
        }
    }
    size_t index = g_table.size();
    // The first reservation makes 32 slots and returns 0. When all 32 are taken the table grows to
    // 64 and slot 32 is handed out.
    g_table.resize(index == 0 ? kFirstSlots : index * 2, nullptr);
    g_table[index] = kReserved;
    UpdateView();
    return static_cast<int32_t>(index);
}

void Buffer_Store(int32_t index, IBuffer* buffer) {
    if (Buffer_IndexInTable(index)) g_table[static_cast<size_t>(index)] = buffer;
}

int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment) {
    int32_t index = Buffer_ReserveIndex();
    if (type < eBuffer_Fixed || type > eBuffer_VBuffer) {
        // The slot is emptied before the error is raised, so it is not left reserved whatever the
        // error call does.
        Buffer_Store(index, nullptr);
        Error_Runtime("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                      "buffer_vbuffer");
        return -1;
    }
    IBuffer* buffer = type == eBuffer_Fast ? static_cast<IBuffer*>(new Buffer_Fast(size, type, alignment))
                                           : new Buffer_Standard(size, type, alignment);
    // The constructor cannot return a failure, so a missing block is the sign of one.
    if (!buffer->m_block) {
        // Too large for the block's size field, or refused by the memory manager: no buffer.
        delete buffer;
        Buffer_Store(index, nullptr);
        char text[128];
        std::snprintf(text, sizeof text, "Cannot allocate a buffer of %d bytes", size);
        Error_Show(text, false);
        return -1;
    }
    Buffer_Store(index, buffer);
    return index;
}

// Puts a fixed buffer with alignment 1 around existing memory; owns is passed on to the buffer.
int32_t Buffer_CreateWrapped(void* memory, int32_t size, bool owns) {
    int32_t index = Buffer_ReserveIndex();
    IBuffer* buffer = new Buffer_Standard(memory, size, eBuffer_Fixed, 1, owns);
    // The memory already holds content, so all of it counts as used from the start.
    buffer->m_used = size;
    Buffer_Store(index, buffer);
    return index;
}

bool Buffer_IndexInTable(int32_t index) { return index >= 0 && static_cast<size_t>(index) < g_table.size(); }

void Buffer_Free(int32_t index) {
    if (!Buffer_IndexInTable(index)) return;
    IBuffer* b = g_table[static_cast<size_t>(index)];
    // The slot is cleared before the delete, so the table no longer lists the buffer while its
    // destructor runs. Freeing an empty slot does nothing, and a reserved one simply becomes
    // empty.
    g_table[static_cast<size_t>(index)] = nullptr;
    if (b != kReserved) delete b;
}

// Indexes are reused after a free, so a handle pairs the index with the buffer's serial; a missing
// buffer gives a default handle.
BufferHandle Buffer_Handle(int32_t index) {
    const IBuffer* b = Buffer_Get(index);
    return b ? BufferHandle{index, b->m_serial} : BufferHandle{};
}

IBuffer* Buffer_GetIfStands(BufferHandle buffer) {
    IBuffer* b = Buffer_Get(buffer.index);
    // A different serial means the slot now holds another buffer than the one the handle was made
    // for.
    return b && b->m_serial == buffer.serial ? b : nullptr;
}

void Buffer_FreeIfStands(BufferHandle buffer) {
    if (Buffer_GetIfStands(buffer)) Buffer_Free(buffer.index);
}

void Buffer_FreeAll() {
    for (size_t i = 0; i < g_table.size(); ++i) Buffer_Free(static_cast<int32_t>(i));
}

int32_t Buffer_Count() {
    int32_t n = 0;
    // Reserved slots are counted too, since their mark is not null.
    for (IBuffer* b : g_table) n += b ? 1 : 0;
    return n;
}

int32_t Buffer_Write(int32_t index, int32_t dataType, RValue* value) {
    IBuffer* b = Buffer_Get(index);
    if (!b) {
        Error_Runtime("Illegal Buffer Index %d", index);
        return -1;
    }
    return b->Write(dataType, value);
}

int32_t Buffer_WriteBlock(int32_t index, const uint8_t* bytes, int32_t count) {
    IBuffer* b = Buffer_Get(index);
    if (!b) {
        Error_Runtime("Illegal Buffer Index %d", index);
        return -1;
    }
    return b->WriteBlock(eBuffer_U8, bytes, count);
}
