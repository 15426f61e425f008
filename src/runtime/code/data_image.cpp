// data_image.cpp - the data file's byte buffer, its checked readers and the FORM frame.
#include "runtime/code/data_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A data file holds one chunk of each of some thirty kinds: a walk that meets far more is walking
// damage (a run of zeros reads as a chunk every 8 bytes), and its list would outgrow the file.
constexpr size_t kMaxDataChunks = 1024;
// The FORM frame's head {tag, length} and a chunk's head {tag, length}.
constexpr size_t kFrameHead = 8;
constexpr size_t kChunkHead = 8;

// Chunk names are four upper-case letters or digits.
bool ChunkNameByte(uint32_t byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'); }

bool IsChunkName(uint32_t tag) {
    for (int i = 0; i < 4; ++i)
        if (!ChunkNameByte((tag >> (8 * i)) & 0xff)) return false;
    return true;
}

// "the chunk head at offset 1234 has no chunk name (00 00 00 00)".
std::string NoChunkName(size_t pos, uint32_t tag) {
    char text[96];
    std::snprintf(text, sizeof text, "FORM: the chunk head at offset %zu has no chunk name (%02x %02x %02x %02x)", pos,
                  tag & 0xff, (tag >> 8) & 0xff, (tag >> 16) & 0xff, tag >> 24);
    return text;
}

// What is wrong with the chunk head {tag, length} at `pos` of a file of `fileSize` bytes, or
// nothing. Damage is refused at its first chunk head: walked on, it would list a chunk for every
// few bytes of the file.
std::string ChunkHeadDamage(size_t pos, uint32_t tag, uint32_t length, size_t fileSize) {
    if (!IsChunkName(tag)) return NoChunkName(pos, tag);
    if (length > fileSize - (pos + kChunkHead)) return DataTag_Text(tag) + ": the chunk runs past the end of the file";
    return "";
}

uint32_t LittleU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

bool DataImage::ReadFile(const char* path, std::string* error) {
    m_bytes.clear();
    m_headOf = 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = std::string("cannot open ") + path;
        return false;
    }
    // Read straight into a buffer of the file's size: growing it block by block would copy the
    // file several times over and fault in twice its pages. A file whose size cannot be told
    // (a pipe) or that grew meanwhile is read block by block past that, to its end.
    struct stat st;
    const size_t size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 ? size_t(st.st_size) : 0;
    // A file whose frame head is wrong (not the tag, or a length that is not the file's), or whose
    // first chunk head is damage, is refused by the frame check whatever follows: its heads alone
    // are kept, and a large file of anything else (or a frame of zeros) is not read whole first.
    uint8_t head[kFrameHead + kChunkHead];
    const size_t peek = std::min(size, sizeof head);
    if (peek >= kFrameHead && ::pread(fd, head, peek, 0) == ssize_t(peek)) {
        const bool frameWrong = std::memcmp(head, "FORM", 4) != 0 || LittleU32(head + 4) != size - kFrameHead;
        const bool firstChunkDamaged = !frameWrong && peek == sizeof head &&
                                       !ChunkHeadDamage(kFrameHead, LittleU32(head + 8), LittleU32(head + 12), size).empty();
        if (frameWrong || firstChunkDamaged) {
            ::close(fd);
            m_bytes.assign(head, head + (frameWrong ? kFrameHead : sizeof head));
            m_headOf = size;
            return true;
        }
    }
    m_bytes.resize(size);
    size_t have = 0;
    bool failed = false;
    while (have < size) {
        const ssize_t got = ::read(fd, m_bytes.data() + have, size - have);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        have += size_t(got);
    }
    m_bytes.resize(have);
    uint8_t block[65536];
    while (!failed) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        m_bytes.insert(m_bytes.end(), block, block + got);
    }
    ::close(fd);
    if (failed) {
        m_bytes.clear();
        if (error) *error = std::string("cannot read ") + path;
        return false;
    }
    return true;
}

bool DataImage::Contains(const void* p) const {
    const auto* b = static_cast<const uint8_t*>(p);
    return !m_bytes.empty() && b >= m_bytes.data() && b < m_bytes.data() + m_bytes.size();
}

bool DataImage::ReadU8(size_t offset, uint8_t* out) const {
    if (!InRange(offset, 1)) return false;
    *out = m_bytes[offset];
    return true;
}

bool DataImage::ReadU16(size_t offset, uint16_t* out) const {
    if (!InRange(offset, 2)) return false;
    *out = static_cast<uint16_t>(m_bytes[offset] | m_bytes[offset + 1] << 8);
    return true;
}

bool DataImage::ReadU32(size_t offset, uint32_t* out) const {
    if (!InRange(offset, 4)) return false;
    const uint8_t* p = m_bytes.data() + offset;
    *out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return true;
}

bool DataImage::ReadI32(size_t offset, int32_t* out) const {
    uint32_t v;
    if (!ReadU32(offset, &v)) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

bool DataImage::WriteU32(size_t offset, uint32_t value) {
    if (!InRange(offset, 4)) return false;
    for (int i = 0; i < 4; ++i) m_bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    return true;
}

bool DataImage::StringAt(uint32_t offset, const char** out) const {
    *out = nullptr;
    if (offset == 0) return true;
    uint32_t length;
    if (offset < 4 || !ReadU32(offset - 4, &length)) return false;
    if (!InRange(offset, size_t(length) + 1) || m_bytes[offset + length] != 0) return false;
    *out = reinterpret_cast<const char*>(m_bytes.data() + offset);
    return true;
}

bool DataImage::ParseFrame(std::vector<DataChunk>* chunks, std::string* error) const {
    chunks->clear();
    uint32_t tag, length;
    if (!ReadU32(0, &tag) || !ReadU32(4, &length) || tag != DataTag("FORM")) {
        *error = "FORM: the file does not start with a FORM frame";
        return false;
    }
    const size_t fileSize = m_headOf ? m_headOf : Size();
    if (length != fileSize - kFrameHead) {
        char text[160];
        std::snprintf(text, sizeof text, "FORM: the length %u does not match the file size %zu", length, fileSize);
        *error = text;
        return false;
    }
    size_t pos = kFrameHead;
    while (pos < Size()) {
        DataChunk c;
        if (!ReadU32(pos, &c.tag) || !ReadU32(pos + 4, &c.length)) {
            *error = "FORM: a chunk head runs past the end of the file";
            return false;
        }
        *error = ChunkHeadDamage(pos, c.tag, c.length, fileSize);
        if (!error->empty()) return false;
        // Only heads were kept of a file whose frame or first chunk head is wrong: one of them is.
        if (m_headOf) {
            *error = "FORM: the file was not read";
            return false;
        }
        c.offset = pos + kChunkHead;
        if (chunks->size() == kMaxDataChunks) {
            *error = "FORM: more than " + std::to_string(kMaxDataChunks) + " chunks (" + DataTag_Text(c.tag) +
                     " at offset " + std::to_string(pos) + " and on); a data file has a few dozen";
            return false;
        }
        chunks->push_back(c);
        pos = c.End();
    }
    return true;
}

bool ChunkCursor::U32(uint32_t* out) {
    if (Remaining() < 4 || !m_image.ReadU32(m_pos, out)) return false;
    m_pos += 4;
    return true;
}

bool ChunkCursor::I32(int32_t* out) {
    uint32_t v;
    if (!U32(&v)) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

bool ChunkCursor::String(const char** out) {
    uint32_t offset;
    return U32(&offset) && m_image.StringAt(offset, out);
}

bool ChunkCursor::Skip(size_t bytes) {
    if (Remaining() < bytes) return false;
    m_pos += bytes;
    return true;
}

std::string DataTag_Text(uint32_t tag) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(tag >> (8 * i));
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}
