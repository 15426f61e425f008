// stream.h - CStream, a growable block of bytes with a read/write position, read and written as
// little-endian integers, doubles and length-prefixed texts, and carried as hexadecimal text.
#pragma once

#include <cstdint>

// The seed the script-source reader unscrambles with.
constexpr int32_t kStreamScriptSeed = 20130;

// The substitution a seed stands for: byte b is stored as permutation[b].
void Stream_ScramblePermutation(int32_t seed, uint8_t permutation[256]);

class CStream {
public:
    explicit CStream(int64_t size = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Uses `memory` as the block (the borrowed flag stays as it is); position 0.
    void Attach(void* memory, int64_t size);

    uint8_t* GetBuffer() const { return m_data; }
    int32_t GetSize() const { return static_cast<int32_t>(m_size); }
    int32_t GetPosition() const { return static_cast<int32_t>(m_position); }
    void SetPosition(int64_t position) { m_position = position; }
    bool IsBorrowed() const { return m_borrowed; }
    void SetBorrowed(bool borrowed) { m_borrowed = borrowed; }
    // Origin 0 from the start, 1 from the position, 2 from the end; returns the position.
    int64_t Seek(int64_t offset, int16_t origin);

    // Copies up to `count` bytes from the position; returns how many.
    int64_t ReadBytes(void* destination, int64_t count);
    int64_t Read(void* destination, int64_t count) { return ReadBytes(destination, count); }
    // 0, without moving, when the value's bytes are not all there.
    int32_t ReadInt32();
    int64_t ReadInt64();
    double ReadReal();
    // Reads a u32 length and that many bytes into a new zero-terminated memory-manager text
    // (*text null for length 0); returns the bytes read.
    int64_t ReadString(char** text);

    // Writes at the position, growing the block first; returns count, or 0 when nothing was written.
    int64_t WriteBytes(const void* source, int64_t count);
    void WriteInt32(int32_t value);
    void WriteInt64(int64_t value);
    void WriteReal(double value);
    // A u32 byte length (0 for a null text), then the bytes without terminator.
    void WriteString(const char* text);

    // The bytes before the position as upper-case hex in a new memory-manager text (null when none).
    void ToHexString(char** text) const;
    // Replaces the bytes with the leading pairs of hex digits of `text`; position 0.
    void FromHexString(const char* text);

    // Takes bytes from `source` (the borrow flag is set from `borrow`): size 0 appends the whole
    // source; with borrow this stream becomes a view of `size` bytes at the source's position;
    // otherwise up to `size` bytes from the source's position are appended. The source advances.
    // Returns the bytes taken.
    int64_t ReadStream(CStream* source, int64_t size, bool borrow);
    // The whole file (the save-area copy first, else the game folder's) without its first `skip`
    // bytes; empty when there is none. The position does not change.
    void LoadFile(const char* fileName, int64_t skip);
    // Inflates the zlib stream at the source's position into `destination`: 0, or a negative
    // zlib-style code.
    static int Inflate(CStream* source, CStream* destination);
    // Undoes the byte substitution of `seed` from `start` on (`count` bytes; 0 or less: to the end).
    void Unscramble(int32_t seed, int64_t start, int64_t count);

private:
    // Room for `count` more bytes after the position: at least twice the size.
    bool Reserve(int64_t count);
    void WriteFixed(const void* bytes, int64_t count);

    bool m_borrowed = false;
    uint8_t* m_data = nullptr;
    int64_t m_size = 0;
    int64_t m_position = 0;
};

// Reads a u32 length n at the source's position (n = 0: the whole source) and inflates those
// bytes into a new stream at position 0; null on failure.
CStream* ZDecompressStream(CStream* source);
