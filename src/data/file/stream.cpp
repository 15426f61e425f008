// stream.cpp - CStream: growth, little-endian typed reads and writes, and the hexadecimal form.
#include "data/file/stream.h"

#include "data/file/zlib_library.h"

#include <cstring>

#include "data/file/file_names.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"

namespace {

// Moves typed values, texts, files and inflated data through one memory block with a position.
// Writers go through Reserve, which grows the block before copying; readers check the bytes left
// and yield zero or fewer bytes when the data runs short. The size counts allocated bytes, not
// bytes written, so after a growth the position tells where the content ends. The borrowed flag
// decides whether the block may be freed or reallocated. Decompression reads through a borrowed
// view of the source and writes into an owned stream.
inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Going through an integer lets a double's bits be shifted like any other value. The int32
// 0x01020304 is stored as 04 03 02 01.
template <typename T>
void StoreLE(uint8_t* out, T value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

template <typename T>
T LoadLE(const uint8_t* in) {
    uint64_t bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i) bits |= uint64_t(in[i]) << (8 * i);
    T value;
    std::memcpy(&value, &bits, sizeof(T));
    return value;
}

}  // namespace

CStream::CStream(int64_t size) {
    if (size > 0) {
        m_data = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(size), true));
        // The size is set once the memory exists, so a failed allocation leaves an empty stream
        // that readers can still query.
        if (m_data) m_size = size;
    }
}

CStream::~CStream() {
    if (m_data && !m_borrowed) MM_FREE(m_data);
}

void CStream::Attach(void* memory, int64_t size) {
    m_data = static_cast<uint8_t*>(memory);
    m_size = size;
    m_position = 0;
}

// The offset is added for every origin, so stepping back from the end takes a negative one: size
// 10, offset -4, origin 2 gives 6. Nothing is clamped; a position outside the block is dealt with
// by the readers and by Reserve.
int64_t CStream::Seek(int64_t offset, int16_t origin) {
    switch (origin) {
    case 0: m_position = offset; break;
    case 1: m_position += offset; break;
    case 2: m_position = m_size + offset; break;
    default: break;
    }
    return m_position;
}

bool CStream::Reserve(int64_t count) {
    // Subtracting from the size keeps a huge position from overflowing a sum.
    if (m_position >= 0 && m_size - m_position >= count) return true;
    // Borrowed bytes belong to someone else: they are never reallocated or freed.
    if (m_borrowed || m_position < 0) return false;
    // Doubling keeps many small writes from reallocating each time. Size 10, position 8, count 5:
    // 2 bytes are left, so the size becomes 20, not 13. When doubling is not enough (an empty
    // stream, or a position past the end), the exact need is used instead.
    int64_t want = m_size * 2;
    if (want < m_position + count) want = m_position + count;
    // The memory manager's reallocation copies the old bytes and clears the new tail.
    void* grown = MM_REALLOC(m_data, static_cast<size_t>(want));
    if (!grown) return false;
    m_data = static_cast<uint8_t*>(grown);
    m_size = want;
    return true;
}

int64_t CStream::ReadBytes(void* destination, int64_t count) {
    if (!destination || count <= 0 || m_position < 0) return 0;
    int64_t left = m_size - m_position;
    if (left <= 0) return 0;
    // A short read is not an error: size 10, position 8 and count 5 copy 2 bytes and return 2.
    int64_t n = count < left ? count : left;
    std::memcpy(destination, m_data + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

int32_t CStream::ReadInt32() {
    if (m_position < 0 || m_size - m_position < 4) return 0;
    int32_t v = LoadLE<int32_t>(m_data + m_position);
    m_position += 4;
    return v;
}

int64_t CStream::ReadInt64() {
    if (m_position < 0 || m_size - m_position < 8) return 0;
    int64_t v = LoadLE<int64_t>(m_data + m_position);
    m_position += 8;
    return v;
}

double CStream::ReadReal() {
    if (m_position < 0 || m_size - m_position < 8) return 0.0;
    double v = LoadLE<double>(m_data + m_position);
    m_position += 8;
    return v;
}

// A stored length of 100 with 6 bytes left gives a 6-byte text and returns 6. A nonzero length
// with nothing behind it still gives an allocated, empty text, so a caller must free by the
// pointer and not by the count returned.
int64_t CStream::ReadString(char** text) {
    *text = nullptr;
    if (m_position < 0) return 0;
    if (m_size - m_position < 4) {  // a cut-off length: skip what is left
        if (m_position < m_size) m_position = m_size;
        return 0;
    }
    uint32_t n = static_cast<uint32_t>(ReadInt32());
    if (n == 0) return 0;
    // The length comes from the data: never allocate more than the bytes that are really there.
    int64_t left = m_size - m_position;
    int64_t take = int64_t(n) < left ? int64_t(n) : left;
    // The extra byte is the terminator; nothing below writes it, so it must come already zero from
    // the allocation.
    char* out = static_cast<char*>(MM_ALLOC(static_cast<size_t>(take) + 1, true));
    if (!out) return 0;
    int64_t got = ReadBytes(out, take);
    *text = out;
    return got;
}

int64_t CStream::WriteBytes(const void* source, int64_t count) {
    if (!source || count <= 0) return 0;
    if (!Reserve(count)) return 0;
    std::memcpy(m_data + m_position, source, static_cast<size_t>(count));
    m_position += count;
    return count;
}

// Room for the whole value is reserved first, so a failure writes no part of it and leaves the
// position where it was.
void CStream::WriteFixed(const void* bytes, int64_t count) {
    if (!Reserve(count)) return;
    std::memcpy(m_data + m_position, bytes, static_cast<size_t>(count));
    m_position += count;
}

void CStream::WriteInt32(int32_t value) {
    uint8_t b[4];
    StoreLE(b, value);
    WriteFixed(b, 4);
}

void CStream::WriteInt64(int64_t value) {
    uint8_t b[8];
    StoreLE(b, value);
    WriteFixed(b, 8);
}

void CStream::WriteReal(double value) {
    uint8_t b[8];
    StoreLE(b, value);
    WriteFixed(b, 8);
}

void CStream::WriteString(const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    WriteInt32(static_cast<int32_t>(static_cast<uint32_t>(n)));
    if (n) WriteBytes(text, static_cast<int64_t>(n));
}

void CStream::ToHexString(char** text) const {
    *text = nullptr;
    // The position can lie past the end after a seek, so the size bounds it.
    int64_t n = m_position < m_size ? m_position : m_size;
    if (n <= 0) return;
    static const char digits[] = "0123456789ABCDEF";
    // Two digits for each byte and a terminator: the bytes 4A 0F need 5 characters and become
    // "4A0F".
    char* out = static_cast<char*>(MM_ALLOC(static_cast<size_t>(n) * 2 + 1, false));
    if (!out) return;
    for (int64_t i = 0; i < n; ++i) {
        out[2 * i] = digits[m_data[i] >> 4];
        out[2 * i + 1] = digits[m_data[i] & 15];
    }
    out[2 * n] = '\0';
    *text = out;
}

void CStream::FromHexString(const char* text) {
    if (!text || !*text) return;
    int64_t pairs = 0;
    // Testing the first character of a pair before the second keeps the scan from passing the
    // terminator. "4a5" counts one pair, 0x4A, and drops the odd digit.
    while (text[2 * pairs] && text[2 * pairs + 1] && HexDigit(text[2 * pairs]) >= 0 &&
           HexDigit(text[2 * pairs + 1]) >= 0)
        ++pairs;
    uint8_t* bytes = pairs ? static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(pairs), false)) : nullptr;
    // The old block is still untouched here, so a failed allocation keeps the former content. Text
    // that starts without a valid pair goes on and empties the stream.
    if (pairs && !bytes) return;
    for (int64_t i = 0; i < pairs; ++i)
        bytes[i] = static_cast<uint8_t>(HexDigit(text[2 * i]) << 4 | HexDigit(text[2 * i + 1]));
    if (m_data && !m_borrowed) MM_FREE(m_data);
    m_data = bytes;
    m_borrowed = false;
    m_size = pairs;
    m_position = 0;
}

// ---------------------------------------------------------------------------------------------
// Streams from streams and files, inflation, and the byte substitution.

int64_t CStream::ReadStream(CStream* source, int64_t size, bool borrow) {
    // The flag is overwritten on the next line, but the borrow branch must still know whether the
    // present block was owned and has to be freed.
    const bool wasBorrowed = m_borrowed;
    m_borrowed = borrow;
    if (!source) return 0;
    // This case ignores the source's position and copies from its first byte over its full
    // allocated size.
    if (size == 0) {
        const int64_t n = WriteBytes(source->m_data, source->m_size);
        source->m_position = source->m_size;
        return n;
    }
    int64_t left = source->m_size - source->m_position;
    if (source->m_position < 0 || left < 0) left = 0;
    // A length from the data never reaches past what the source holds.
    const int64_t take = size < left ? (size < 0 ? 0 : size) : left;
    if (borrow) {
        if (m_data && !wasBorrowed) MM_FREE(m_data);
        // The view shares the source's memory, so it is valid only until that block is freed or
        // moved by a growth. With nothing to take, the position may be out of range and is kept
        // out of the pointer arithmetic.
        m_data = source->m_data + (take ? source->m_position : 0);
        m_size = take;
        m_position = 0;
        source->m_position += take;
        return take;
    }
    const int64_t n = WriteBytes(source->m_data + source->m_position, take);
    // Advancing by what was written leaves the source in place when this stream could not grow.
    source->m_position += n;
    return n;
}

void CStream::LoadFile(const char* fileName, int64_t skip) {
    // The old block goes before the lookup, so a file that is not found leaves the stream empty.
    if (m_data && !m_borrowed) MM_FREE(m_data);
    m_data = nullptr;
    m_size = 0;
    m_borrowed = false;
    int64_t length = 0;
    uint8_t* bytes = nullptr;
    if (LoadSave_SaveFileExists(fileName))
        bytes = LoadSave_LoadSaveFile(fileName, &length);
    else if (LoadSave_BundleFileExists(fileName))
        bytes = LoadSave_LoadBundleFile(fileName, &length);
    if (!bytes) return;
    if (skip < 0) skip = 0;
    if (length > skip) {
        // A separate copy is needed because the block must start where an allocation starts, or it
        // could not be freed or grown later. A length of 100 with a skip of 16 keeps 84 bytes.
        m_data = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(length - skip), false));
        if (m_data) {
            std::memcpy(m_data, bytes + skip, static_cast<size_t>(length - skip));
            m_size = length - skip;
        }
    }
    MM_FREE(bytes);
}

namespace {

// Widening before the multiplication keeps the product of two 32-bit counts from wrapping.
voidpf ZAlloc(voidpf, uInt items, uInt size) { return MM_ALLOC(static_cast<size_t>(items) * size, false); }
void ZFree(voidpf, voidpf p) { MM_FREE(p); }

constexpr int64_t kInflateChunk = 0x4000;

}  // namespace

// Input is read in chunks of 16384 bytes, so the source may end up past the end of the compressed
// data. On failure the destination keeps what was already inflated.
int CStream::Inflate(CStream* source, CStream* destination) {
    z_stream z{};
    z.zalloc = ZAlloc;
    z.zfree = ZFree;
    if (inflateInit(&z) != Z_OK) return Z_MEM_ERROR;
    uint8_t in[kInflateChunk];
    uint8_t out[kInflateChunk];
    int ret = Z_OK;
    while (ret != Z_STREAM_END) {
        const int64_t got = source->ReadBytes(in, kInflateChunk);
        if (got <= 0) break;
        z.next_in = in;
        z.avail_in = static_cast<uInt>(got);
        // A full output buffer may mean zlib holds more, so it is called again before new input is
        // read. If nothing was pending, that call returns Z_BUF_ERROR, which is harmless and falls
        // through.
        do {
            z.next_out = out;
            z.avail_out = kInflateChunk;
            ret = inflate(&z, Z_NO_FLUSH);
            // No dictionary is ever supplied, so a stream that asks for one cannot be continued.
            if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
            if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
                // Each way out after a successful inflateInit must pass inflateEnd, which frees
                // zlib's state.
                inflateEnd(&z);
                return ret == Z_STREAM_ERROR ? Z_DATA_ERROR : ret;
            }
            const int64_t produced = kInflateChunk - z.avail_out;
            if (produced && destination->WriteBytes(out, produced) != produced) {
                inflateEnd(&z);
                return -1;
            }
        } while (z.avail_out == 0);
    }
    inflateEnd(&z);
    // Running out of input before the end marker counts as damaged data.
    return ret == Z_STREAM_END ? 0 : Z_DATA_ERROR;
}

CStream* ZDecompressStream(CStream* source) {
    if (!source) return nullptr;
    const uint32_t n = static_cast<uint32_t>(source->ReadInt32());
    CStream view;
    // Marked before it gets any memory, so the view's destructor never frees the source's bytes.
    view.SetBorrowed(true);
    if (n == 0)
        view.Attach(source->GetBuffer(), source->GetSize());
    else
        view.ReadStream(source, n, true);
    MainConsole->Output("ZDecompressStream %d\n", static_cast<int32_t>(n));
    auto* output = new CStream(0);
    if (CStream::Inflate(&view, output) != 0) {
        delete output;
        output = nullptr;
    }
    MainConsole->Output("Done ZDecompressStream\n");
    // Writing left the position at the end of the inflated data. The caller owns the stream and
    // deletes it.
    if (output) output->SetPosition(0);
    return output;
}

// Seed 20130 gives first 136 and step 41, so the swaps start at k = 137, 178, 219 and then 6 after
// wrapping. Entry 0 is never swapped, so byte 0 stands for itself. The order of swaps matters, and
// changing any constant makes existing scrambled data unreadable.
void Stream_ScramblePermutation(int32_t seed, uint8_t permutation[256]) {
    for (int i = 0; i < 256; ++i) permutation[i] = static_cast<uint8_t>(i);
    // Neighbouring entries k and k + 1 swapped along an arithmetic sequence drawn from the seed.
    const uint32_t s = static_cast<uint32_t>(seed);
    const uint32_t first = s % 250 + 6;
    const uint32_t step = s % 98 + 1;
    constexpr uint32_t kSwaps = 10000;
    for (uint32_t i = 0; i < kSwaps; ++i) {
        const uint32_t k = (first + i * step) % 254 + 1;  // 1..254: always has a right-hand neighbour
        const uint8_t t = permutation[k];
        permutation[k] = permutation[k + 1];
        permutation[k + 1] = t;
    }
}

void CStream::Unscramble(int32_t seed, int64_t start, int64_t count) {
    uint8_t p[256], q[256];
    Stream_ScramblePermutation(seed, p);
    // Inverts the table: if byte 5 was stored as 9, then p[5] is 9 and q[9] becomes 5.
    for (int i = 0; i < 256; ++i) q[p[i]] = static_cast<uint8_t>(i);
    if (start < 0) start = 0;
    int64_t end = count <= 0 ? m_size : start + count;
    if (end > m_size) end = m_size;
    for (int64_t i = start; i < end; ++i) m_data[i] = q[m_data[i]];
}
