// debug_wire.h - the remote debugger's packets as bytes: the request header, a reader of request
// payloads that never reads past the bytes received, and the reply writer (little-endian words,
// texts as a length counting their zero then the bytes and the zero, counts patched in place).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kDebugMagic = 0xBE11C0DEu;
constexpr uint32_t kDebugRequestWord = 44;
constexpr int32_t kDebugRequestHeaderBytes = 16;  // magic, 44, size, command

// Reads a request's payload. Every read past the end fails and leaves the reader failed: a
// command decoded from a short payload is refused whole, never half run.
class DebugRequest {
public:
    DebugRequest(const uint8_t* data, size_t length) : m_data(data), m_length(length) {}
    bool U32(uint32_t* out);
    bool S32(int32_t* out);
    bool U64(uint64_t* out);
    bool F64(double* out);
    // A text: u32 length counting the zero, the bytes, the zero. A length of 0 reads as "".
    bool Text(std::string* out);
    // `count` raw bytes, pointing into the request.
    bool Bytes(uint32_t count, const uint8_t** out);
    bool Failed() const { return m_failed; }
    size_t Remaining() const { return m_failed ? 0 : m_length - m_pos; }
    size_t Position() const { return m_pos; }

private:
    bool Take(size_t count, const uint8_t** out);
    const uint8_t* m_data;
    size_t m_length;
    size_t m_pos = 0;
    bool m_failed = false;
};

// The header of a request: magic, 44, the total size (which must be the bytes received) and the
// command. False for anything else.
bool Debug_ReadRequestHeader(const uint8_t* data, size_t length, int32_t* command);

class DebugReply {
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void S32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v);
    void F64(double v);
    void U64(uint64_t v);
    void Pointer(const void* p) { U64(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))); }
    // A text; null is sent as "<null>".
    void Text(const char* text);
    void Text(const std::string& text) { Text(text.c_str()); }
    void Bytes(const uint8_t* data, size_t count) { m_bytes.insert(m_bytes.end(), data, data + count); }
    // A u32 placeholder; its position for Patch.
    size_t Placeholder() {
        U32(0);
        return m_bytes.size() - 4;
    }
    void Patch(size_t at, uint32_t v);
    size_t Size() const { return m_bytes.size(); }
    const uint8_t* Data() const { return m_bytes.data(); }
    std::vector<uint8_t>& Raw() { return m_bytes; }
    // Starts a reply: magic, the size placeholder, the command (when not negative).
    void Begin(int32_t command);
    // Writes the total size into the header.
    void Finish() { Patch(4, static_cast<uint32_t>(m_bytes.size())); }

private:
    std::vector<uint8_t> m_bytes;
};
