// data_image.h - the loaded data file: one owned byte buffer for the whole run, bounds-checked
// unaligned-safe readers, the FORM frame and its chunk list, and chunk-local cursors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Four characters packed with the first in the lowest byte, as tags are stored.
constexpr uint32_t DataTag(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

struct DataChunk {
    uint32_t tag = 0;
    size_t offset = 0;   // first payload byte (file offset)
    uint32_t length = 0; // payload length
    size_t End() const { return offset + length; }
};

class DataImage {
public:
    DataImage() = default;
    DataImage(const uint8_t* bytes, size_t size);
    explicit DataImage(std::vector<uint8_t> bytes) : DataImage(bytes.data(), bytes.size()) {}

    // Reads the file whole. A file whose frame or chunk heads are damage is not read: the heads
    // are walked first, and only what is wrong is kept, for ParseFrame to tell.
    bool ReadFile(const char* path, std::string* error);
    const uint8_t* Data() const { return m_bytes.get(); }
    uint8_t* MutableData() { return m_bytes.get(); }
    size_t Size() const { return m_size; }
    // No bytes and no damage: a file of no bytes.
    bool Empty() const { return m_size == 0 && m_damage.empty(); }
    bool Contains(const void* p) const;
    // True when [offset, offset + length) lies inside the file.
    bool InRange(size_t offset, size_t length) const { return offset <= Size() && length <= Size() - offset; }

    bool ReadU8(size_t offset, uint8_t* out) const;
    bool ReadU16(size_t offset, uint16_t* out) const;
    bool ReadU32(size_t offset, uint32_t* out) const;
    bool ReadI32(size_t offset, int32_t* out) const;
    bool WriteU32(size_t offset, uint32_t value);
    // A string field's target: u32 length before `offset`, the characters and a NUL inside the file.
    // Offset 0 gives null (no string) and succeeds.
    bool StringAt(uint32_t offset, const char** out) const;

    // Checks the FORM frame (tag, length = size - 8) and lists the chunks; every chunk head
    // and payload must lie inside the file, every tag be a chunk name (four upper-case letters or
    // digits), and the chunks be no more than 1,024. A failure's text is "<chunk>: <what>" (FORM for
    // the frame).
    bool ParseFrame(std::vector<DataChunk>* chunks, std::string* error) const;

private:
    // Not zero-filled when made: the read fills it, and a fill first would touch every page twice.
    std::unique_ptr<uint8_t[]> m_bytes;
    size_t m_size = 0;
    // What the walk of the heads found wrong with a file that was therefore not read.
    std::string m_damage;
};

// Sequential reads inside one chunk: every read is checked against the chunk's end.
class ChunkCursor {
public:
    ChunkCursor(const DataImage& image, const DataChunk& chunk) : m_image(image), m_pos(chunk.offset), m_end(chunk.End()) {}
    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_pos <= m_end ? m_end - m_pos : 0; }
    bool U32(uint32_t* out);
    bool I32(int32_t* out);
    bool String(const char** out);  // a string field (offset) read and resolved
    bool Skip(size_t bytes);

private:
    const DataImage& m_image;
    size_t m_pos;
    size_t m_end;
};

// Text of a tag for messages ("CODE").
std::string DataTag_Text(uint32_t tag);
