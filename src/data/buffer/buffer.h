// buffer.h - IBuffer, the engine's byte buffer: a block with a size, an alignment, a buffer type,
// a read/write cursor and the used size, read and written as typed little-endian values.
#pragma once

#include <cstdint>

#include "runtime/value/value.h"

// Buffer types.
enum BufferType : int32_t {
    eBuffer_Fixed = 0,
    eBuffer_Grow = 1,
    eBuffer_Wrap = 2,
    eBuffer_Fast = 3,
    eBuffer_VBuffer = 4,
};

// Data types of the typed reads and writes.
enum BufferDataType : int32_t {
    eBuffer_U8 = 1,
    eBuffer_S8 = 2,
    eBuffer_U16 = 3,
    eBuffer_S16 = 4,
    eBuffer_U32 = 5,
    eBuffer_S32 = 6,
    eBuffer_F16 = 7,
    eBuffer_F32 = 8,
    eBuffer_F64 = 9,
    eBuffer_Bool = 10,
    eBuffer_String = 11,
    eBuffer_U64 = 12,
    eBuffer_Text = 13,
};

// Fixed byte size of a data type; 0 for the texts and unknown types. Inline: every typed read
// and write asks it.
inline int32_t Buffer_SizeOf(int32_t dataType) {
    static constexpr int8_t kSizes[14] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};
    return static_cast<uint32_t>(dataType) < 14 ? kSizes[dataType] : 0;
}
// The requested alignment's low 9 bits rounded up to a power of two, at least 1.
int32_t Buffer_RoundAlignment(int32_t alignment);

class IBuffer {
public:
    IBuffer();  // an empty grow buffer: no block, size 0, alignment 1
    IBuffer(int32_t size, int32_t type, int32_t alignment);
    // Over existing memory, which is both block and data (no rounding).
    IBuffer(void* memory, int32_t size, int32_t type, int32_t alignment, bool owns);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // The virtual operations, in their slot order.
    // 0; -1 unknown type or no text; -2 no room.
    virtual int32_t Write(int32_t dataType, RValue* value);
    // Bytes at the cursor without alignment: 0; -4 for a type other than u8; -2 no room.
    virtual int32_t WriteBlock(int32_t dataType, const uint8_t* bytes, int32_t count);
    // 0; -1 unknown type; -1 with the value -3 when the cursor is past the end.
    virtual int32_t Read(int32_t dataType, RValue* out);
    // Base 0 start, 1 relative, 2 end; returns the cursor.
    virtual int32_t Seek(int32_t base, int32_t offset);
    // Reads at an offset without moving the cursor; `out` untouched when the offset is outside.
    virtual void Peek(int32_t offset, int32_t dataType, RValue* out);
    // Stores at an offset; never grows the buffer, never moves the cursor.
    virtual void Poke(int32_t offset, int32_t dataType, RValue* value);
    // A range of the used part into the save area; true when written.
    virtual bool Save(const char* name, int32_t offset, int32_t size);
    // Part of a file (save area first, then the game's folder) to a destination offset.
    virtual bool Load(const char* name, int32_t sourceOffset, int32_t size, int32_t destinationOffset);
    virtual void Base64Encode(RValue* out, int32_t offset, int32_t size);
    virtual bool Base64Decode(const char* text, int32_t offset, int32_t size);
    // Digests of a range of the whole size as lower-case hex strings.
    virtual void MD5(RValue* out, int32_t offset, int32_t size);
    virtual void SHA1(RValue* out, int32_t offset, int32_t size);
    virtual void Resize(int32_t newSize);
    virtual void Copy(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset);
    virtual void Fill(int32_t offset, int32_t size, int32_t dataType, RValue* value, int32_t stride, bool zeroGaps);
    // The same with the value already in its data type's form: `length` bytes.
    void FillBytes(int32_t offset, int32_t size, const uint8_t* bytes, int32_t length, int32_t stride, bool zeroGaps);
    virtual void GetSurface(int32_t surface, int32_t mode, int32_t offset, int32_t modulo);
    virtual void SetSurface(int32_t surface, int32_t offset, int32_t modulo);
    // zlib streams in new memory-manager blocks owned by the caller (null on failure).
    virtual uint8_t* Compress(int32_t offset, int32_t size, int32_t* outSize);
    virtual uint8_t* Decompress(int32_t* outSize);

    // Raw byte copies at the cursor (no alignment); they return the bytes moved.
    int32_t ReadBytes(void* destination, int32_t elementSize, int32_t count);
    int32_t WriteBytes(const void* source, int32_t elementSize, int32_t count);
    // A type-11 read into a new memory-manager text (null when no string was read).
    char* ReadString();
    // Writes the text as type 11; a null text is written as the one-character text of code 4.
    int32_t WriteString(const char* text);
    // Copies part of plain memory to a destination offset (a grow buffer grows, a wrap buffer wraps).
    bool WriteMemory(const uint8_t* bytes, int32_t length, int32_t sourceOffset, int32_t size,
                     int32_t destinationOffset);
    // A copy of a range clipped to the used part, in a new memory-manager block (null when empty).
    uint8_t* GetBytes(int32_t offset, int32_t size, int32_t* outSize);

    uint8_t* m_block = nullptr;
    int32_t m_allocated = 0;
    uint8_t* m_data = nullptr;
    int32_t m_size = 0;
    int32_t m_alignment = 1;
    int32_t m_type = eBuffer_Grow;
    int32_t m_cursor = 0;
    int32_t m_used = 0;
    int32_t m_phase = 0;
    RValue m_scratch;  // the value one typed item passes through
    bool m_owns = true;
    int32_t m_useCount = 0;
    // The buffer's own number from its making, never given to another buffer: once it is deleted,
    // its index and even its address may come back for a later buffer.
    const uint64_t m_serial = TakeSerial();

protected:
    static uint64_t TakeSerial();
    void AlignCursor();
    // Steps the cursor by one byte of a wrap buffer, wrapping at the end.
    void AdvanceWrapped();
    void ReleaseBlock();
    // The bytes of `count` bytes from `position` on, wrapping at the end of a wrap buffer.
    void StoreWrapped(int64_t position, const uint8_t* bytes, int32_t count);
    void RaiseUsed(int64_t end) { if (end > m_used) m_used = end < m_size ? static_cast<int32_t>(end) : m_size; }
};

// Told when a buffer's memory is about to move (a resize) or go (the buffer is deleted): the old
// bytes are still readable during the call, and m_data already names the new memory (null when
// the buffer goes). Sounds that play straight from a buffer's memory follow it through this.
using BufferMemoryListener = void (*)(IBuffer* buffer, const uint8_t* oldData, int32_t oldSize);
void Buffer_SetMemoryListener(BufferMemoryListener listener);

// Every buffer type but the fast one.
class Buffer_Standard : public IBuffer {
public:
    using IBuffer::IBuffer;
    ~Buffer_Standard() override;
};

// The fast buffer: only u8 items, no alignment, no growth, no wrap.
class Buffer_Fast : public IBuffer {
public:
    using IBuffer::IBuffer;
    ~Buffer_Fast() override;
    int32_t Write(int32_t dataType, RValue* value) override;
    int32_t Read(int32_t dataType, RValue* out) override;
    void Peek(int32_t offset, int32_t dataType, RValue* out) override;
    void Poke(int32_t offset, int32_t dataType, RValue* value) override;
};

// Copies `size` bytes (negative: all of the source) from plain memory into a buffer; -1 when
// nothing can be copied, else the destination position after the copy. A grow destination grows
// when `mayGrow` is set; either side may wrap around its end.
int32_t Buffer_CopyMemory(IBuffer* destination, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                          int32_t size, int32_t destinationOffset, bool mayGrow, bool destinationWraps,
                          bool sourceWraps);
// The mirror image: from a buffer's bytes into plain memory of a given length.
int32_t Buffer_CopyToMemory(uint8_t* destination, int32_t destinationLength, const uint8_t* source,
                            int32_t sourceLength, int32_t sourceOffset, int32_t size, int32_t destinationOffset,
                            bool destinationWraps, bool sourceWraps);

// Half floats of the f16 data type.
uint16_t Half_FromFloat(float f);
float Half_ToFloat(uint16_t h);

// Scratch-value helpers for callers that write single numbers.
int32_t IBuffer_WriteInt32(IBuffer* buffer, int32_t value);
int32_t IBuffer_WriteInt64(IBuffer* buffer, int64_t value);
