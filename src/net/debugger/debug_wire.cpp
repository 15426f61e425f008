// debug_wire.cpp - request reading and reply writing (see debug_wire.h).
#include "net/debugger/debug_wire.h"

#include <cstring>

#include "net/socket/wire.h"

// Decodes request payloads and builds replies, both as little-endian bytes. Each typed read goes
// through Take, which moves one shared cursor; the first read that does not fit sets a flag that
// makes the later ones fail too, so a command can decode everything and test once. A reply is
// started with Begin, filled by the appending writers and closed with Finish, which patches the
// total size at offset 4.
bool DebugRequest::Take(size_t count, const uint8_t** out) {
    // Comparing with the bytes left cannot overflow, since m_pos never passes m_length; m_pos +
    // count could wrap.
    if (m_failed || count > m_length - m_pos) {
        m_failed = true;
        return false;
    }
    *out = m_data + m_pos;
    m_pos += count;
    return true;
}

bool DebugRequest::U32(uint32_t* out) {
    const uint8_t* p;
    if (!Take(4, &p)) return false;
    *out = Wire_ReadU32(p);
    return true;
}

bool DebugRequest::S32(int32_t* out) {
    uint32_t v;
    if (!U32(&v)) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

bool DebugRequest::U64(uint64_t* out) {
    uint32_t low, high;
    if (!U32(&low) || !U32(&high)) return false;
    *out = uint64_t(low) | uint64_t(high) << 32;
    return true;
}

bool DebugRequest::F64(double* out) {
    uint64_t bits;
    if (!U64(&bits)) return false;
    std::memcpy(out, &bits, sizeof bits);
    return true;
}

bool DebugRequest::Text(std::string* out) {
    uint32_t length;
    if (!U32(&length)) return false;
    const uint8_t* p;
    if (!Take(length, &p)) return false;
    // The length counts the zero; a text without one keeps all its bytes.
    size_t n = length;
    // Drops one final zero; strnlen then cuts at an earlier one. Length 5 holding "ab", zero, "c",
    // zero gives n = 4 and the text "ab".
    if (n > 0 && p[n - 1] == 0) --n;
    out->assign(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n));
    return true;
}

bool DebugRequest::Bytes(uint32_t count, const uint8_t** out) { return Take(count, out); }

bool Debug_ReadRequestHeader(const uint8_t* data, size_t length, int32_t* command) {
    if (length < size_t(kDebugRequestHeaderBytes)) return false;
    if (Wire_ReadU32(data) != kDebugMagic || Wire_ReadU32(data + 4) != kDebugRequestWord) return false;
    if (Wire_ReadU32(data + 8) != length) return false;
    *command = static_cast<int32_t>(Wire_ReadU32(data + 12));
    return true;
}

void DebugReply::U16(uint16_t v) {
    m_bytes.push_back(uint8_t(v));
    m_bytes.push_back(uint8_t(v >> 8));
}

void DebugReply::U32(uint32_t v) {
    uint8_t b[4];
    Wire_WriteU32(b, v);
    m_bytes.insert(m_bytes.end(), b, b + 4);
}

void DebugReply::F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
}

void DebugReply::F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U64(bits);
}

void DebugReply::U64(uint64_t v) {
    U32(uint32_t(v));
    U32(uint32_t(v >> 32));
}

void DebugReply::Text(const char* text) {
    if (!text) text = "<null>";
    const size_t n = std::strlen(text);
    U32(static_cast<uint32_t>(n + 1));
    m_bytes.insert(m_bytes.end(), text, text + n + 1);
}

void DebugReply::Patch(size_t at, uint32_t v) {
    if (at + 4 <= m_bytes.size()) Wire_WriteU32(m_bytes.data() + at, v);
}

void DebugReply::Begin(int32_t command) {
    m_bytes.clear();
    U32(kDebugMagic);
    U32(0);
    // A negative command leaves an eight-byte header, so the payload starts right after the size
    // word.
    if (command >= 0) S32(command);
}
