// buffer.cpp - IBuffer and Buffer_Standard: construction, alignment and its phase, the typed
// little-endian reads and writes, seeking, resizing and the raw byte copies.
#include "data/buffer/buffer.h"

#include "data/buffer/buffer_internal.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "runtime/memory/memory_manager.h"
#include "runtime/support/seam_registry.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value_convert.h"

namespace {

// Keeps a block of bytes with a cursor and a mark of how far it has been used, in fixed, growing
// and wrapping forms. Typed reads and writes align the cursor and move items through an encoded
// form, while the raw byte copies start at the cursor as it stands. For a wrapping buffer a phase
// is carried along with the cursor, so that alignment continues across laps. Resizing or releasing
// tells the memory listener about the old bytes before they are freed. Buffer_Fast is the narrow
// form that handles single unsigned bytes without alignment or growth.
int32_t Min32(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t Max32(int32_t a, int32_t b) { return a > b ? a : b; }

// Rounds up, which works only for a power of two: 0x1003 with alignment 16 gives 0x1010. It can
// move the pointer by alignment - 1 bytes, so the block needs that much to spare.
uint8_t* AlignPointer(uint8_t* p, int32_t alignment) {
    uintptr_t a = static_cast<uintptr_t>(alignment);
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(a - 1));
}

Seam<BufferMemoryListener> g_memoryListener{"Buffer_SetMemoryListener"};

}  // namespace

void Buffer_SetMemoryListener(BufferMemoryListener listener) { g_memoryListener = listener; }

bool Buffer_EncodeItem(int32_t dataType, RValue* value, BufferItem* e) { return Buffer_EncodeInline(dataType, value, e); }
void Buffer_DecodeItem(int32_t dataType, const uint8_t* b, RValue* out) { Buffer_DecodeInline(dataType, b, out); }

uint64_t IBuffer::TakeSerial() {
    // Buffers are made on other threads too (recorded sound, received packets of a transfer).
    static std::atomic<uint64_t> next{1};
    // Relaxed order is enough because only the uniqueness of the number matters.
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Keeps the low nine bits and rounds them up to a power of two, as the masks elsewhere need: 12
// gives 16, 300 gives 512, and both 0 and 512 give 1.
int32_t Buffer_RoundAlignment(int32_t alignment) {
    int32_t low = alignment & 0x1ff;
    int32_t a = 1;
    while (a < low) a <<= 1;
    return a;
}

IBuffer::IBuffer() { Value_InitUndefined(&m_scratch); Buffer_SetNumber(&m_scratch, 0); }

IBuffer::IBuffer(int32_t size, int32_t type, int32_t alignment) : IBuffer() {
    m_type = type;
    m_alignment = Buffer_RoundAlignment(alignment);
    if (size < 0) size = 0;
    // The block's size must stay a positive int32: a buffer past it is left without one.
    if (int64_t(size) + m_alignment > INT32_MAX) return;
    // The extra m_alignment bytes leave room for moving the start up to an aligned address.
    m_allocated = size + m_alignment;
    m_block = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(m_allocated), true));
    if (!m_block) {
        m_allocated = 0;
        return;
    }
    m_data = AlignPointer(m_block, m_alignment);
    m_size = size;
    m_owns = true;
}

// Adopts memory as it stands: the start is not aligned. Without `owns` the block is never freed
// here and must outlive its use by the buffer.
IBuffer::IBuffer(void* memory, int32_t size, int32_t type, int32_t alignment, bool owns) : IBuffer() {
    m_block = static_cast<uint8_t*>(memory);
    m_data = m_block;
    m_allocated = size;
    m_size = size;
    m_type = type;
    m_alignment = Buffer_RoundAlignment(alignment);
    m_owns = owns;
}

IBuffer::~IBuffer() {
    ReleaseBlock();
    Value_Free(&m_scratch);
}

// Can be called twice, as the second call finds null pointers. The fields are cleared before the
// listener runs, so it sees an empty buffer, while the old bytes stay readable until the listener
// returns.
void IBuffer::ReleaseBlock() {
    uint8_t* block = m_block;
    const uint8_t* data = m_data;
    const int32_t size = m_size;
    m_block = nullptr;
    m_data = nullptr;
    m_size = 0;
    m_allocated = 0;
    m_used = 0;
    if (data && g_memoryListener) g_memoryListener(this, data, size);
    if (block && m_owns) MM_FREE(block);
}

// Releasing here lets the listener see the object while it is still a Buffer_Standard. The base
// destructor's own call then has nothing left to do.
Buffer_Standard::~Buffer_Standard() { ReleaseBlock(); }

void IBuffer::AlignCursor() {
    int64_t a = m_alignment;
    // Rounds cursor plus phase, not the cursor alone. With alignment 4, size 10, phase 0 and
    // cursor 9 this gives 12; the wrap below makes that cursor 2 and phase 2, whose sum is again a
    // multiple of 4.
    int64_t aligned = ((int64_t(m_cursor) + m_phase + a - 1) & ~(a - 1)) - m_phase;
    m_cursor = aligned > INT32_MAX ? INT32_MAX : static_cast<int32_t>(aligned);
    if (m_type == eBuffer_Wrap && m_size > 0 && m_cursor >= m_size) {
        // Each wrap moves the phase on by the size: k wraps at once, so a far cursor costs nothing.
        int64_t k = m_cursor / m_size;
        m_cursor = static_cast<int32_t>(m_cursor - k * m_size);
        m_phase = static_cast<int32_t>((m_phase + k % a * (m_size % a)) % a);
    }
}

// Needs a size above 0. Adding the size to the phase at the wrap keeps cursor plus phase equal,
// modulo the alignment, to a position counted on without wrapping.
void IBuffer::AdvanceWrapped() {
    if (++m_cursor >= m_size) {
        m_cursor = 0;
        m_phase = (m_phase + m_size) % m_alignment;
    }
}

// Answers 0 on success, -1 for an unknown type or a value that cannot be encoded, and -2 when
// there is no room. The cursor may have been aligned even when the write fails.
int32_t IBuffer::Write(int32_t dataType, RValue* value) {
    // With alignment 1 a cursor inside the buffer is already where alignment would put it.
    if (m_alignment != 1 || m_cursor >= m_size) AlignCursor();
    // Only a growing buffer may write from at or beyond its end.
    if (m_cursor >= m_size && m_type != eBuffer_Grow) return -2;
    if (m_cursor < 0) return -2;
    if (dataType < eBuffer_U8 || dataType > eBuffer_Text) return -1;
    BufferItem e;
    // Encoding comes before growth, so a value that cannot be encoded leaves the size and bytes as
    // they were.
    if (!Buffer_EncodeInline(dataType, value, &e)) return -1;
    int64_t end = int64_t(m_cursor) + e.length;
    if (end > m_size) {
        if (m_type == eBuffer_Grow) {
            // Doubles until the item fits: size 16, cursor 14 and 8 bytes need 22 and give 32. An
            // empty buffer starts from the needed size, since doubling 0 would never end. The
            // 64-bit type lets the limit be tested after doubling.
            int64_t size = m_size == 0 ? end : m_size;
            while (size < end) size *= 2;
            if (size > INT32_MAX) return -2;
            Resize(static_cast<int32_t>(size));
            // Resize reports no failure, so the size is looked at again.
            if (end > m_size) return -2;
        } else if (m_type != eBuffer_Wrap) {
            return -2;
        }
    }
    if (m_type == eBuffer_Wrap) {
        // An item may straddle the end, so it goes in byte by byte, and the phase moves at the
        // wrap.
        for (int32_t i = 0; i < e.length; ++i) {
            m_data[m_cursor] = e.bytes[i];
            AdvanceWrapped();
        }
    } else {
        Buffer_CopyItemBytes(m_data + m_cursor, e.bytes, e.length);
        m_cursor += e.length;  // the room check above keeps it within the size
        if (m_cursor > m_used) m_used = m_cursor;
        return 0;
    }
    m_used = Min32(Max32(m_used, m_cursor), m_size);
    return 0;
}

int32_t IBuffer::Read(int32_t dataType, RValue* out) {
    // The result is 0 unless something is read. Running out of bytes puts -3 in it and answers -1.
    Buffer_SetNumber(out, 0);
    if (m_alignment != 1 || m_cursor >= m_size) AlignCursor();
    if (m_cursor >= m_size || m_cursor < 0) {
        Buffer_SetNumber(out, -3);
        return -1;
    }
    if (dataType == eBuffer_String || dataType == eBuffer_Text) {
        const uint8_t* start = m_data + m_cursor;
        // The search stops at the end of the buffer, so text without a terminator takes the bytes
        // that remain.
        const void* zero = std::memchr(start, 0, static_cast<size_t>(m_size - m_cursor));
        int32_t n = zero ? static_cast<int32_t>(static_cast<const uint8_t*>(zero) - start) : m_size - m_cursor;
        Value_Free(out);
        out->str = StringRecord::New(reinterpret_cast<const char*>(start), static_cast<size_t>(n));
        out->kind = KIND_STRING;
        // Steps over the terminator as well: two characters move the cursor by 3. For unterminated
        // text the cursor ends one past the size, which the next call's range check or alignment
        // deals with.
        m_cursor += n + 1;
        return 0;
    }
    int32_t size = Buffer_SizeOf(dataType);
    if (int64_t(m_cursor) + size > m_size && m_type != eBuffer_Wrap) {
        Buffer_SetNumber(out, -3);
        return -1;
    }
    // A type without a fixed size that is not text cannot be read; the result stays 0.
    if (size == 0) return -1;
    if (m_type != eBuffer_Wrap) {  // the item lies whole at the cursor
        const uint8_t* at = m_data + m_cursor;
        m_cursor += size;
        Buffer_DecodeInline(dataType, at, out);
        return 0;
    }
    uint8_t bytes[8];
    // The item may continue at the start of the buffer, so its bytes are gathered before decoding.
    for (int32_t i = 0; i < size; ++i) {
        bytes[i] = m_data[m_cursor];
        AdvanceWrapped();
    }
    Buffer_DecodeInline(dataType, bytes, out);
    return 0;
}

// Base 0 counts from the start, 1 from the cursor and 2 back from the end; another base leaves the
// cursor alone. The answer is the resulting cursor.
int32_t IBuffer::Seek(int32_t base, int32_t offset) {
    switch (base) {
    case 0:
        m_phase = 0;
        // Not limited to the size: a growing buffer can grow to reach the cursor, and a wrapping
        // one folds it back on the next typed access.
        m_cursor = Max32(offset, 0);
        break;
    case 1:
        if (m_type == eBuffer_Wrap) {
            if (m_size <= 0) break;  // nowhere to wrap to
            // The phase moves by the size for every wrap, backwards or forwards.
            int64_t c = int64_t(m_cursor) + offset;
            // Rounds toward minus infinity, which plain division does not do for negative values.
            // Size 10, cursor 3 and offset -5 give c = -2, so wraps = -1 and the cursor becomes 8.
            int64_t wraps = c >= 0 ? c / m_size : -((-c + m_size - 1) / m_size);
            int64_t a = m_alignment;
            m_phase = static_cast<int32_t>(Buffer_Wrap(m_phase + Buffer_Wrap(wraps, a) * (m_size % a), a));
            m_cursor = static_cast<int32_t>(c - wraps * m_size);
        } else {
            int64_t c = int64_t(m_cursor) + offset;
            m_cursor = c < 0 ? 0 : (c > INT32_MAX ? INT32_MAX : static_cast<int32_t>(c));
        }
        break;
    case 2:
        m_phase = 0;
        // The offset counts backwards and is held to 0..size: 3 in a buffer of 10 gives 7, and a
        // negative offset gives the end.
        m_cursor = m_size - Min32(m_size, Max32(offset, 0));
        break;
    default:
        break;
    }
    return m_cursor;
}

// Moves the contents to a new block. If the size is too large or the allocation fails, it returns
// silently with the buffer unchanged, so callers compare m_size afterwards.
void IBuffer::Resize(int32_t newSize) {
    if (newSize < 0) newSize = 0;
    if (int64_t(newSize) + m_alignment > INT32_MAX) return;  // the block's size must stay a positive int32
    int32_t allocated = newSize + m_alignment;
    uint8_t* block = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(allocated), true));
    if (!block) return;
    uint8_t* data = AlignPointer(block, m_alignment);
    if (m_data) std::memcpy(data, m_data, static_cast<size_t>(Min32(m_size, newSize)));
    // Memory the buffer does not own is left to its owner. The new block is always owned, whatever
    // the old one was.
    uint8_t* oldBlock = m_owns ? m_block : nullptr;
    const uint8_t* oldData = m_data;
    const int32_t oldSize = m_size;
    m_block = block;
    m_allocated = allocated;
    m_data = data;
    m_size = newSize;
    m_owns = true;
    // A cursor outside the new size goes back to the start and not to the new end.
    if (m_cursor >= newSize) {
        m_cursor = 0;
        m_phase = 0;
    }
    m_used = Min32(Max32(m_used, m_cursor), newSize);
    // The new block is already in place and the old one not yet freed, so the listener can still
    // use both.
    if (oldData && g_memoryListener) g_memoryListener(this, oldData, oldSize);
    if (oldBlock) MM_FREE(oldBlock);
}

// Answers bytes, not elements: 3 elements of 4 with 10 bytes left gives 10. A wrapping buffer
// always delivers the full amount, repeating its contents if need be.
int32_t IBuffer::ReadBytes(void* destination, int32_t elementSize, int32_t count) {
    int64_t n = int64_t(elementSize) * count;
    if (n <= 0 || !destination || m_size <= 0) return 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (m_type == eBuffer_Wrap) {
        // A cursor outside a wrapping buffer restarts at 0 here, unlike in the typed calls, which
        // fold it by the size.
        if (m_cursor < 0 || m_cursor >= m_size) m_cursor = 0;
        for (int64_t i = 0; i < n; ++i) {
            out[i] = m_data[m_cursor];
            if (++m_cursor >= m_size) m_cursor = 0;
        }
        return static_cast<int32_t>(n);
    }
    int32_t from = Max32(m_cursor, 0);
    if (from >= m_size) return 0;
    int32_t take = static_cast<int32_t>(n < m_size - from ? n : m_size - from);
    std::memcpy(out, m_data + from, static_cast<size_t>(take));
    m_cursor = from + take;
    return take;
}

// Answers the bytes stored, which may be fewer than asked: a fixed buffer of 10 with its cursor at
// 8 takes 2 of 5.
int32_t IBuffer::WriteBytes(const void* source, int32_t elementSize, int32_t count) {
    int64_t n = int64_t(elementSize) * count;
    if (n <= 0 || !source) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    int32_t from = Max32(m_cursor, 0);
    if (m_type == eBuffer_Grow && from + n > m_size) {
        if (from + n > INT32_MAX) return 0;
        // Grows to exactly the size needed, where the typed writes double it.
        Resize(static_cast<int32_t>(from + n));
        if (from + n > m_size) return 0;
    }
    if (m_size <= 0) return 0;
    if (m_type == eBuffer_Wrap) {
        if (m_cursor < 0 || m_cursor >= m_size) m_cursor = 0;
        bool wrapped = false;
        for (int64_t i = 0; i < n; ++i) {
            m_data[m_cursor] = in[i];
            if (++m_cursor >= m_size) {
                m_cursor = 0;
                wrapped = true;
            }
        }
        // Once the cursor has gone round it no longer shows how far the data reaches, so the whole
        // buffer counts as used.
        m_used = wrapped ? m_size : Max32(m_used, m_cursor);
        return static_cast<int32_t>(n);
    }
    if (from >= m_size) return 0;
    int32_t put = static_cast<int32_t>(n < m_size - from ? n : m_size - from);
    std::memcpy(m_data + from, in, static_cast<size_t>(put));
    m_cursor = from + put;
    m_used = Min32(Max32(m_used, m_cursor), m_size);
    return put;
}

// Gives a copy of the text, or null when nothing could be read. The copy has to be made before the
// scratch value is reset, as that drops the string.
char* IBuffer::ReadString() {
    char* text = nullptr;
    if (Read(eBuffer_String, &m_scratch) == 0 && m_scratch.Kind() == KIND_STRING)
        text = String_Copy(Value_StringTextOrNull(&m_scratch));
    Buffer_SetNumber(&m_scratch, 0);
    return text;
}

int32_t IBuffer::WriteString(const char* text) {
    static const char kMissing[] = "\x04";
    // A null text is stored as a one-character string, which keeps it distinct from an empty one;
    // ReadString gives that character back, not null.
    Value_AssignString(&m_scratch, text ? text : kMissing);
    int32_t result = Write(eBuffer_String, &m_scratch);
    Buffer_SetNumber(&m_scratch, 0);
    return result;
}

int32_t IBuffer_WriteInt32(IBuffer* buffer, int32_t value) {
    // The scratch value is shared with ReadString and WriteString, so these calls must not overlap
    // on one buffer.
    Buffer_SetInt32(&buffer->m_scratch, value);
    return buffer->Write(eBuffer_S32, &buffer->m_scratch);
}

int32_t IBuffer_WriteInt64(IBuffer* buffer, int64_t value) {
    Buffer_SetInt64(&buffer->m_scratch, value);
    return buffer->Write(eBuffer_U64, &buffer->m_scratch);
}

uint16_t Half_FromFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
    int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xff);
    uint32_t mantissa = bits & 0x7fffff;
    // Infinity keeps its sign; a NaN keeps its sign but loses its payload.
    if (exponent == 0xff) return sign | (mantissa ? 0x7e00 : 0x7c00);
    // Changes the exponent bias from 127 to 15. For 1.0f the exponent 127 becomes 15, and the
    // result is 0x3C00.
    int32_t he = exponent - 127 + 15;
    if (he >= 1) {
        // Round to nearest, ties away from zero: add the highest dropped bit, then truncate.
        mantissa += 0x1000;
        // Rounding carried out of the mantissa, so the exponent goes up by one. 65520.0f has
        // exponent 30 here and mantissa 0x7FF000; the carry makes it 31, which is returned as
        // infinity.
        if (mantissa & 0x800000) {
            mantissa = 0;
            ++he;
        }
        if (he >= 31) return sign | 0x7c00;
        return static_cast<uint16_t>(sign | (he << 10) | (mantissa >> 13));
    }
    if (exponent == 0) return sign;  // float zeros and subnormals are far below a half's range
    // Puts the mantissa, with its implicit bit restored, in units of 2^-24. For 2^-24 itself he is
    // -9, the shift is 23 and the result is 1.
    int32_t shift = 14 - he;  // subnormal results are truncated toward zero
    // Larger shifts would give 0 anyway, and one of 32 or more is undefined in C++.
    if (shift > 24) return sign;
    return static_cast<uint16_t>(sign | ((mantissa | 0x800000) >> shift));
}

float Half_ToFloat(uint16_t h) {
    int32_t exponent = (h >> 10) & 0x1f;
    int32_t mantissa = h & 0x3ff;
    float magnitude;
    // A half subnormal counts units of 2^-24. A normal one adds the implicit bit 0x400: 0x3C00 has
    // exponent 15, so it is 1024 * 2^-10 = 1.
    if (exponent == 0) magnitude = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31) magnitude = mantissa ? NAN : INFINITY;
    else magnitude = std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
    return (h & 0x8000) ? -magnitude : magnitude;
}

// Copies in pieces split at the end of the buffer: size 10, position 8 and 5 bytes put 2 at 8 and
// 3 at 0. It wraps for any buffer type, so callers must check the range of one that should not
// wrap.
void IBuffer::StoreWrapped(int64_t position, const uint8_t* bytes, int32_t count) {
    if (m_size <= 0) return;
    int64_t p = Buffer_Wrap(position, m_size);
    while (count > 0) {
        int32_t piece = static_cast<int32_t>(count < m_size - p ? count : m_size - p);
        std::memcpy(m_data + p, bytes, static_cast<size_t>(piece));
        bytes += piece;
        count -= piece;
        p = 0;
    }
}

int32_t IBuffer::WriteBlock(int32_t dataType, const uint8_t* bytes, int32_t count) {
    if (dataType != eBuffer_U8) return -4;
    if (count <= 0 || !bytes) return 0;
    int64_t end = int64_t(m_cursor) + count;
    if (end >= m_size) {
        if (m_type != eBuffer_Grow) return -2;
        // Takes the larger of twice the size and the end of the block: from 16, an end of 20 gives
        // 32 and an end of 40 gives 40.
        int64_t size = int64_t(m_size) * 2 > end ? int64_t(m_size) * 2 : end;
        // The margin of 1024 covers the alignment bytes Resize adds, at most 512 after
        // Buffer_RoundAlignment.
        if (size > INT32_MAX - 1024) return -2;
        Resize(static_cast<int32_t>(size));
        if (end > m_size) return -2;
    }
    std::memcpy(m_data + m_cursor, bytes, static_cast<size_t>(count));
    m_cursor = static_cast<int32_t>(end);
    RaiseUsed(end);
    return 0;
}

// Reads without moving or aligning the cursor. An offset out of range leaves `out` as it was,
// whereas a type that cannot be peeked sets it to 0.
void IBuffer::Peek(int32_t offset, int32_t dataType, RValue* out) {
    if (offset < 0 || m_size <= 0) return;
    int32_t size = Buffer_SizeOf(dataType);
    if (m_type == eBuffer_Wrap) {
        offset = static_cast<int32_t>(offset % m_size);
    } else if (offset > m_size - size) {
        return;
    }
    Buffer_SetNumber(out, 0);
    if (size == 0) return;  // strings and unknown types cannot be peeked
    uint8_t bytes[8];
    // The sum is made in 64 bits before the modulo. The index goes round only in a wrapping
    // buffer, since the check above keeps other items within the size.
    for (int32_t i = 0; i < size; ++i) bytes[i] = m_data[(int64_t(offset) + i) % m_size];
    Buffer_DecodeItem(dataType, bytes, out);
}

// Writes in place without using the cursor. Unlike Write it does not grow a growing buffer: an
// item that does not fit is dropped.
void IBuffer::Poke(int32_t offset, int32_t dataType, RValue* value) {
    if (offset < 0 || dataType < eBuffer_U8 || dataType > eBuffer_Text) return;
    BufferItem e;
    if (!Buffer_EncodeItem(dataType, value, &e)) return;
    if (m_type == eBuffer_Wrap) {
        if (m_size <= 0) return;
        offset = offset % m_size;
    } else if (int64_t(offset) + e.length > m_size) {
        return;
    }
    RaiseUsed(int64_t(offset) + e.length);
    StoreWrapped(offset, e.bytes, e.length);
}

bool IBuffer::WriteMemory(const uint8_t* bytes, int32_t length, int32_t sourceOffset, int32_t size,
                          int32_t destinationOffset) {
    Buffer_CopyMemory(this, bytes, length, sourceOffset, size, destinationOffset, true, m_type == eBuffer_Wrap, false);
    return true;
}

uint8_t* IBuffer::GetBytes(int32_t offset, int32_t size, int32_t* outSize) {
    *outSize = 0;
    if (m_used <= 0 || !m_data) return nullptr;
    // The offset is held inside the used bytes and a negative size asks for what remains. With 10
    // used, offset 4 and size -1 give 6 bytes.
    offset = Min32(Max32(offset, 0), m_used - 1);
    if (size < 0) size = m_used;
    size = Min32(size, m_used - offset);
    if (size <= 0) return nullptr;
    uint8_t* copy = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(size), false));
    if (!copy) return nullptr;
    std::memcpy(copy, m_data + offset, static_cast<size_t>(size));
    *outSize = size;
    // The copy comes from MM_ALLOC and passes to the caller.
    return copy;
}

Buffer_Fast::~Buffer_Fast() { ReleaseBlock(); }

// Answers -4 for a type other than eBuffer_U8 and -2 at the end of the buffer, which does not
// grow.
int32_t Buffer_Fast::Write(int32_t dataType, RValue* value) {
    if (dataType != eBuffer_U8) return -4;
    if (m_cursor >= m_size) return -2;
    // The value first: a conversion that throws leaves the buffer as it was.
    const uint8_t byte = static_cast<uint8_t>(JXGI32(value, 0));
    m_used = Max32(m_used, m_cursor + 1);
    m_data[m_cursor++] = byte;
    return 0;
}

int32_t Buffer_Fast::Read(int32_t dataType, RValue* out) {
    Buffer_SetNumber(out, 0);
    if (dataType != eBuffer_U8) return -4;
    // The end is reported as -2 with a result of 0, where IBuffer::Read answers -1 and puts -3 in
    // the result.
    if (m_cursor >= m_size) return -2;
    Buffer_SetNumber(out, m_data[m_cursor++]);
    return 0;
}

void Buffer_Fast::Peek(int32_t offset, int32_t dataType, RValue* out) {
    // Set before the checks, so a refused peek gives 0; IBuffer::Peek leaves the value untouched
    // for an offset out of range.
    Buffer_SetNumber(out, 0);
    if (dataType == eBuffer_U8 && offset >= 0 && offset < m_size) Buffer_SetNumber(out, m_data[offset]);
}

void Buffer_Fast::Poke(int32_t offset, int32_t dataType, RValue* value) {
    if (dataType != eBuffer_U8 || offset < 0 || offset >= m_size) return;
    // Converted before the buffer is touched, so a conversion that throws changes nothing.
    const uint8_t byte = static_cast<uint8_t>(JXGI32(value, 0));
    // The bytes before the offset count as used too: a poke at 9 in an unused buffer makes the
    // mark 10.
    m_used = Max32(m_used, offset + 1);
    m_data[offset] = byte;
}
