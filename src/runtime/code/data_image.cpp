// data_image.cpp - the data file's byte buffer, its checked readers and the FORM frame.
#include "runtime/code/data_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The frame of a file of `fileSize` bytes and its chunk list, each head of 8 bytes read through
// `readHead(pos, head)` (false when the file has fewer than 8 bytes there): what is wrong with
// them, or nothing. The same walk judges the file's heads before it is read and the read bytes.
template <class ReadHead>
std::string WalkFrame(size_t fileSize, ReadHead readHead, std::vector<DataChunk>* chunks) {
    static_assert(kFrameHead == kChunkHead, "one head buffer serves both");
    uint8_t head[kChunkHead];
    if (!readHead(size_t(0), head) || std::memcmp(head, "FORM", 4) != 0) return "FORM: the file does not start with a FORM frame";
    const uint32_t length = LittleU32(head + 4);
    if (length != fileSize - kFrameHead) {
        char text[160];
        std::snprintf(text, sizeof text, "FORM: the length %u does not match the file size %zu", length, fileSize);
        return text;
    }
    size_t pos = kFrameHead;
    while (pos < fileSize) {
        if (!readHead(pos, head)) return "FORM: a chunk head runs past the end of the file";
        DataChunk c;
        c.tag = LittleU32(head);
        c.length = LittleU32(head + 4);
        std::string damage = ChunkHeadDamage(pos, c.tag, c.length, fileSize);
        if (!damage.empty()) return damage;
        c.offset = pos + kChunkHead;
        if (chunks->size() == kMaxDataChunks)
            return "FORM: more than " + std::to_string(kMaxDataChunks) + " chunks (" + DataTag_Text(c.tag) + " at offset " +
                   std::to_string(pos) + " and on); a data file has a few dozen";
        chunks->push_back(c);
        pos = c.End();
    }
    return "";
}

// The 8-byte head at `pos` of the open file `fd`: false when the file has fewer bytes there, or
// when the read fails (`failed` is then set).
bool FileHeadAt(int fd, size_t pos, uint8_t* head, bool* failed) {
    size_t have = 0;
    while (have < kChunkHead) {
        const ssize_t got = ::pread(fd, head + have, kChunkHead - have, off_t(pos + have));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) *failed = true;
        if (got <= 0) return false;
        have += size_t(got);
    }
    return true;
}

// Reads `fd` into `into` until `size` bytes are there or the file ends, counting them in `have`;
// false when a read fails.
bool ReadUpTo(int fd, uint8_t* into, size_t size, size_t* have) {
    *have = 0;
    while (*have < size) {
        const ssize_t got = ::read(fd, into + *have, size - *have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        *have += size_t(got);
    }
    return true;
}

// The rest of `fd` to its end; false when a read fails.
bool ReadRest(int fd, std::vector<uint8_t>* rest) {
    uint8_t block[65536];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        rest->insert(rest->end(), block, block + got);
    }
}

}  // namespace

DataImage::DataImage(const uint8_t* bytes, size_t size) : m_size(size) {
    if (size == 0) return;
    m_bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
    std::memcpy(m_bytes.get(), bytes, size);
}

bool DataImage::ReadFile(const char* path, std::string* error) {
    *this = DataImage();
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
    bool failed = false;
    // The frame and every chunk head are walked in the file before its body is read: a file whose
    // heads are damage anywhere (or a large file of anything else) is refused by them alone, at
    // once and without a buffer of its size.
    if (size > 0) {
        std::vector<DataChunk> chunks;
        std::string damage =
            WalkFrame(size, [&](size_t pos, uint8_t* head) { return FileHeadAt(fd, pos, head, &failed); }, &chunks);
        if (!failed && !damage.empty()) {
            ::close(fd);
            m_damage = std::move(damage);
            return true;
        }
        if (!failed) m_bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
    }
    std::vector<uint8_t> rest;
    failed = failed || !ReadUpTo(fd, m_bytes.get(), size, &m_size) || !ReadRest(fd, &rest);
    ::close(fd);
    if (failed) {
        *this = DataImage();
        if (error) *error = std::string("cannot read ") + path;
        return false;
    }
    if (!rest.empty()) {
        auto grown = std::make_unique_for_overwrite<uint8_t[]>(m_size + rest.size());
        if (m_size) std::memcpy(grown.get(), m_bytes.get(), m_size);
        std::memcpy(grown.get() + m_size, rest.data(), rest.size());
        m_bytes = std::move(grown);
        m_size += rest.size();
    }
    return true;
}

bool DataImage::Contains(const void* p) const {
    const auto* b = static_cast<const uint8_t*>(p);
    return m_size != 0 && b >= m_bytes.get() && b < m_bytes.get() + m_size;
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
    const uint8_t* p = m_bytes.get() + offset;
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
    *out = reinterpret_cast<const char*>(m_bytes.get() + offset);
    return true;
}

bool DataImage::ParseFrame(std::vector<DataChunk>* chunks, std::string* error) const {
    chunks->clear();
    const auto bufferHead = [this](size_t pos, uint8_t* head) {
        if (!InRange(pos, kChunkHead)) return false;
        std::memcpy(head, m_bytes.get() + pos, kChunkHead);
        return true;
    };
    *error = m_damage.empty() ? WalkFrame(Size(), bufferHead, chunks) : m_damage;
    if (error->empty()) return true;
    chunks->clear();
    return false;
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
