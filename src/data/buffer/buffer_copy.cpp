// buffer_copy.cpp - copies between buffers and plain memory (either side may wrap around its end)
// and the fill of a range with a repeated typed value.
#include <cstring>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_internal.h"

namespace {

// The source side of a copy after its offset and size are settled; false when nothing can move.
bool SettleSource(int32_t length, int32_t* offset, int64_t* size, bool* wraps) {
    if (*size < 0) *size = length;
    if (*wraps) {
        *offset = static_cast<int32_t>(Buffer_Wrap(*offset, length));
        *wraps = *offset + *size > length;
    } else {
        if (*offset < 0) *offset = 0;
        if (*offset > length - 1) *offset = length - 1;
        if (*size > length - *offset) *size = length - *offset;
    }
    return *size > 0;
}

// Copies in pieces, each ending at the end of the destination or of the source, both positions
// continuing at 0; `onPiece` sees the destination position after each piece.
template <typename OnPiece>
int64_t CopyPieces(uint8_t* destination, int64_t destinationLength, int64_t to, const uint8_t* source,
                   int64_t sourceLength, int64_t from, int64_t size, OnPiece onPiece) {
    while (size > 0) {
        int64_t piece = size;
        if (piece > destinationLength - to) piece = destinationLength - to;
        if (piece > sourceLength - from) piece = sourceLength - from;
        std::memmove(destination + to, source + from, static_cast<size_t>(piece));
        size -= piece;
        to += piece;
        from += piece;
        onPiece(to);
        if (size == 0) break;  // the result is the position after the last byte, not wrapped
        if (to >= destinationLength) to = 0;
        if (from >= sourceLength) from = 0;
    }
    return to;
}

}  // namespace

int32_t Buffer_CopyMemory(IBuffer* destination, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                          int32_t size, int32_t destinationOffset, bool mayGrow, bool destinationWraps,
                          bool sourceWraps) {
    if (!destination || !source || sourceLength < 1) return -1;
    int64_t n = size;
    if (!SettleSource(sourceLength, &sourceOffset, &n, &sourceWraps)) return -1;
    if (destinationOffset < 0) destinationOffset = 0;
    if (destinationWraps && destination->m_size > 0)
        destinationOffset = static_cast<int32_t>(Buffer_Wrap(destinationOffset, destination->m_size));
    if (mayGrow && destination->m_type == eBuffer_Grow) {
        int64_t end = int64_t(destinationOffset) + n;
        if (end > INT32_MAX - 1024) return -1;
        if (end > destination->m_size) destination->Resize(static_cast<int32_t>(end));
        if (end > destination->m_size) return -1;
        destinationWraps = false;
    } else {
        if (destination->m_size < 1) return -1;
        if (!destinationWraps) {
            if (destinationOffset >= destination->m_size) return -1;
            if (n > destination->m_size - destinationOffset) n = destination->m_size - destinationOffset;
        } else {
            destinationWraps = destinationOffset + n > destination->m_size;
        }
    }
    // Without a wrap on either side this is one piece: the pieces never pass either end.
    IBuffer* d = destination;
    int64_t to = CopyPieces(d->m_data, d->m_size, destinationOffset, source, sourceLength, sourceOffset, n,
                            [d](int64_t end) {
                                if (end > d->m_used) d->m_used = static_cast<int32_t>(end < d->m_size ? end : d->m_size);
                            });
    return static_cast<int32_t>(to);
}

int32_t Buffer_CopyToMemory(uint8_t* destination, int32_t destinationLength, const uint8_t* source,
                            int32_t sourceLength, int32_t sourceOffset, int32_t size, int32_t destinationOffset,
                            bool destinationWraps, bool sourceWraps) {
    if (!destination || !source || destinationLength < 1 || sourceLength < 1) return -1;
    int64_t n = size;
    if (!SettleSource(sourceLength, &sourceOffset, &n, &sourceWraps)) return -1;
    if (destinationOffset < 0) destinationOffset = 0;
    if (destinationWraps) {
        destinationOffset = static_cast<int32_t>(Buffer_Wrap(destinationOffset, destinationLength));
    } else {
        if (destinationOffset >= destinationLength) return -1;
        if (n > destinationLength - destinationOffset) n = destinationLength - destinationOffset;
    }
    int64_t to = CopyPieces(destination, destinationLength, destinationOffset, source, sourceLength, sourceOffset, n,
                            [](int64_t) {});
    return static_cast<int32_t>(to);
}

void IBuffer::Copy(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset) {
    if (!destination || !m_data) return;
    Buffer_CopyMemory(destination, m_data, m_size, sourceOffset, size, destinationOffset, true,
                      destination->m_type == eBuffer_Wrap, m_type == eBuffer_Wrap);
}

void IBuffer::Fill(int32_t offset, int32_t size, int32_t dataType, RValue* value, int32_t stride, bool zeroGaps) {
    if (m_size <= 0 || !m_data || dataType < eBuffer_U8 || dataType > eBuffer_Text) return;
    BufferItem item;
    if (Buffer_EncodeItem(dataType, value, &item)) FillBytes(offset, size, item.bytes, item.length, stride, zeroGaps);
}

void IBuffer::FillBytes(int32_t offset, int32_t size, const uint8_t* bytes, int32_t itemLength, int32_t stride,
                        bool zeroGaps) {
    if (m_size <= 0 || !m_data) return;
    int64_t n = size < 0 ? m_size : size;
    int64_t start = offset;
    if (m_type == eBuffer_Wrap) {
        start = Buffer_Wrap(offset, m_size);
    } else {
        if (offset < 0 || offset >= m_size) return;
        if (n > m_size - start) n = m_size - start;
    }
    int32_t length = itemLength;
    if (stride > 0 && length > stride) length = stride;
    const int64_t align = m_alignment;
    // Positions are counted from the range's start on a line that runs past a wrap buffer's end.
    auto isPlacement = [&](int64_t pos) {
        return stride > 0 ? (pos - start) % stride == 0 : pos % align == 0;
    };
    auto nextPlacement = [&](int64_t pos) {
        if (stride > 0) return start + ((pos - start) / stride + 1) * stride;
        return (pos / align + 1) * align;
    };
    static const uint8_t kZeros[256] = {};
    int64_t done = 0;
    while (done < n) {
        int64_t pos = start + done;
        if (length > 0 && isPlacement(pos) && done + length <= n) {
            StoreWrapped(pos, bytes, length);
            done += length;
        } else {
            // A gap runs to the next placement; a tail too short for the value is a gap too.
            int64_t end = (length > 0 && !isPlacement(pos)) ? nextPlacement(pos) : start + n;
            if (end > start + n) end = start + n;
            if (zeroGaps) {
                for (int64_t p = pos; p < end; p += int64_t(sizeof kZeros)) {
                    int64_t piece = end - p < int64_t(sizeof kZeros) ? end - p : int64_t(sizeof kZeros);
                    StoreWrapped(p, kZeros, static_cast<int32_t>(piece));
                }
            }
            done = end - start;
        }
        int64_t reached = start + done;
        RaiseUsed(reached > m_size ? m_size : reached);
    }
}
