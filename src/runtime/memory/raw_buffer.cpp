// raw_buffer.cpp - growth of RawBuffer: copy into a larger C-runtime block, free the old one.
#include "runtime/memory/raw_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/memory/memory_manager.h"

namespace {
// 3/2 of n, or 0 when that does not fit in size_t.
size_t GrowthOf(size_t n) { return n > SIZE_MAX / 3 * 2 ? 0 : n + n / 2; }
}  // namespace

bool RawBuffer_Grow(RawBuffer* buffer, size_t n) {
    if (!buffer || buffer->length > SIZE_MAX - n) return false;
    size_t capacity = GrowthOf(buffer->capacity ? buffer->capacity : n);
    size_t needed = GrowthOf(buffer->length + n);
    if (!capacity || !needed) return false;
    if (needed > capacity) capacity = needed;
    auto* data = static_cast<uint8_t*>(std::malloc(capacity));
    if (!data) {
        MemoryManager_OutOfMemory(capacity);
        return false;
    }
    if (buffer->data) std::memcpy(data, buffer->data, buffer->length);
    std::free(buffer->data);
    buffer->data = data;
    buffer->capacity = capacity;
    return true;
}

void RawBuffer_Free(RawBuffer* buffer) {
    std::free(buffer->data);
    *buffer = RawBuffer{};
}
