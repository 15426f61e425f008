// text_buffer.h - TextBuffer, the growable NUL-terminated text that display texts and
// formatted messages are appended to.
#pragma once

#include <cstdint>

#include "runtime/memory/memory_manager.h"

struct TextBuffer {
    char* data = nullptr;   // NUL-terminated memory-manager block, or null before the first append
    int32_t capacity = 0;
    int32_t length = 0;     // bytes of text before the terminator
};

// Frees the text and leaves the buffer empty.
inline void TextBuffer_Free(TextBuffer* b) {
    if (b->data) MM_FREE(b->data);
    b->data = nullptr;
    b->capacity = 0;
    b->length = 0;
}
