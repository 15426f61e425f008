// value_text_ops.cpp - the texts of the operators: concatenation, display texts appended to a
// growable buffer, and the report of an operand pairing no operator accepts.
#include <cstdio>
#include <cstring>

#include "runtime/support/error.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/text_buffer.h"
#include "runtime/value/value_ops.h"
#include "runtime/value/value_convert.h"
#include "runtime/value/value_parse.h"
#include "runtime/value/value_text.h"

// Joins two C strings into a newly allocated one, and builds operator texts in growable buffers. A
// null operand of the join counts as absent, so two nulls give null and one null gives a copy of
// the other. Appending a value first renders it into a scratch buffer, then makes room in the
// target and copies the bytes over. The operand error renders both sides that way before it
// reports them.
char* String_Concat(const char* a, const char* b) {
    if (!a && !b) return nullptr;
    if (!a) return String_Copy(b);
    if (!b) return String_Copy(a);
    size_t la = std::strlen(a), lb = std::strlen(b);
    char* out = static_cast<char*>(MM_ALLOC(la + lb + 1, false));
    if (!out) return nullptr;
    std::memcpy(out, a, la);
    std::memcpy(out + la, b, lb + 1);
    return out;
}

namespace {

// Frees a text buffer when it goes out of scope, also when an error unwinds.
struct ScopedText {
    TextBuffer b;
    ~ScopedText() { TextBuffer_Free(&b); }
};

// Makes room for `need` more bytes (terminator included) after the text.
bool TextBuffer_Grow(TextBuffer* buf, int64_t need) {
    // One byte beyond `need` is kept spare: capacity 256 with length 250 leaves room for 5, not 6.
    if (buf->capacity - buf->length - 1 >= need) return true;
    int64_t cap = buf->capacity == 0 ? need * 3 / 2 : int64_t(buf->capacity) * 3 / 2;
    // Growth by half may still fall short: capacity 9, length 5 and need 21 give 13, below 26, so
    // 39 is taken.
    if (cap < buf->length + need) cap = (buf->length + need) * 3 / 2;
    // The sizes are 64-bit so this test sees an overflow; on failure the old block and its text
    // stay untouched.
    if (cap > INT32_MAX) return false;
    char* data = static_cast<char*>(MM_ALLOC(static_cast<size_t>(cap), false));
    if (!data) return false;
    if (buf->data) {
        std::memcpy(data, buf->data, static_cast<size_t>(buf->length) + 1);
        MM_FREE(buf->data);
    } else {
        data[0] = '\0';
    }
    buf->data = data;
    buf->capacity = static_cast<int32_t>(cap);
    return true;
}

}  // namespace

void TextBuffer_AppendValue(TextBuffer* buffer, const RValue* value) {
    if (value->Kind() == KIND_UNDEFINED) {
        Error_Runtime("unable to add undefined to a string");
        return;
    }
    ScopedText tmp;
    tmp.b.capacity = 256;
    tmp.b.data = static_cast<char*>(MM_ALLOC(256, true));
    if (!tmp.b.data) return;
    // May replace the block while growing it, so length and data are read back from `tmp`
    // afterwards.
    Value_AppendText(&tmp.b.length, &tmp.b.data, &tmp.b.capacity, value);
    int32_t n = tmp.b.length;
    if (!TextBuffer_Grow(buffer, int64_t(n) + 1)) return;
    std::memcpy(buffer->data + buffer->length, tmp.b.data, static_cast<size_t>(n));
    buffer->length += n;
    buffer->data[buffer->length] = '\0';
}

void Value_InvalidTypesError(const char* op, const RValue* left, const RValue* right) {
    char message[1024];
    {
        // The inner scope frees both texts before the error is raised; `message` holds its own
        // copy, cut to 1023 characters.
        ScopedText lt, rt;
        TextBuffer_AppendValue(&lt.b, left);
        TextBuffer_AppendValue(&rt.b, right);
        std::snprintf(message, sizeof message, "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op,
                      lt.b.data ? lt.b.data : "", static_cast<int>(left->Kind()), rt.b.data ? rt.b.data : "",
                      static_cast<int>(right->Kind()));
    }
    // Passed as an argument, so a percent sign in an operand's text is not read as a format.
    Error_Runtime("%s", message);
}
