// save_buffer_double.h - an in-memory little-endian ISaveBuffer with one cursor for reads and
// writes: numbers, booleans, texts and the value kinds without payload, enough for instance records.
#pragma once

#include <cstring>
#include <vector>

#include "runtime/instance/save_buffer.h"
#include "runtime/value/value.h"

namespace doubles {

// Typed calls move their bytes through Put and Get at the shared cursor; only ReadString scans the
// bytes itself. Writing leaves the cursor behind the last byte written, so reading a record back
// needs SeekTo(0) first, or its bytes assigned to a new buffer. A read that runs out of bytes
// yields zeros or null and parks the cursor at the end.
class MemorySaveBuffer : public ISaveBuffer {
public:
    std::vector<uint8_t> bytes;
    size_t cursor = 0;

    void Put(const void* p, size_t n) {
        // Grows only by the shortfall: with 10 bytes and the cursor at 8, a 4-byte write
        // overwrites two and extends to 12.
        if (cursor + n > bytes.size()) bytes.resize(cursor + n);
        std::memcpy(bytes.data() + cursor, p, n);  // the host is little-endian, as the format
        cursor += n;
    }
    void Get(void* p, size_t n) {
        if (cursor + n > bytes.size()) {
            // A short read is all or nothing: with 2 bytes left, ReadS32 gives 0 and drops both.
            std::memset(p, 0, n);
            cursor = bytes.size();
            return;
        }
        std::memcpy(p, bytes.data() + cursor, n);
        cursor += n;
    }
    void WriteS32(int32_t v) override { Put(&v, 4); }
    void WriteU32(uint32_t v) override { Put(&v, 4); }
    void WriteF32(float v) override { Put(&v, 4); }
    void WriteString(const char* text) override { Put(text ? text : "", std::strlen(text ? text : "") + 1); }
    void WriteValue(const RValue* v) override {
        WriteS32(static_cast<int32_t>(v->kind));
        // ReadValue must test the same kinds, or every later field would be read from the wrong
        // offset.
        if (v->kind == KIND_NUMBER || v->kind == KIND_BOOL) Put(&v->val, 8);
    }
    int32_t ReadS32() override { int32_t v; Get(&v, 4); return v; }
    uint32_t ReadU32() override { uint32_t v; Get(&v, 4); return v; }
    float ReadF32() override { float v; Get(&v, 4); return v; }
    char* ReadString() override {
        const void* end = cursor < bytes.size() ? std::memchr(bytes.data() + cursor, 0, bytes.size() - cursor) : nullptr;
        if (!end) {
            cursor = bytes.size();
            return nullptr;
        }
        char* text = String_Copy(reinterpret_cast<const char*>(bytes.data() + cursor));
        // Steps over the terminator: "ab" starting at 4 leaves the cursor at 7.
        cursor = static_cast<const uint8_t*>(end) - bytes.data() + 1;
        return text;
    }
    void ReadValue(RValue* v) override {
        v->v64 = 0;
        v->kind = static_cast<uint32_t>(ReadS32());
        if (v->kind == KIND_NUMBER || v->kind == KIND_BOOL) Get(&v->val, 8);
    }
    int64_t Remaining() const override { return static_cast<int64_t>(bytes.size() - cursor); }
    int64_t Position() const { return static_cast<int64_t>(cursor); }
    void SeekTo(int64_t position) { cursor = static_cast<size_t>(position); }
};

}  // namespace doubles
