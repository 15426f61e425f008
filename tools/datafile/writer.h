// writer.h - the data-file writer: a FORM frame of chunks, labels resolved by a fix-up pass,
// a pooled string table, and the knobs that make deliberately damaged files for loader tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace datafile {

// A position in the file that is known only once everything is laid out.
struct Label {
    int id = -1;
    bool Valid() const { return id >= 0; }
};

// A label plus a byte distance from it.
struct Ref {
    Label label;
    int32_t addend = 0;
};

// Options of the final pass; the deltas make damaged files.
struct FinishOptions {
    int32_t formLengthDelta = 0;  // added to the FORM length (-1: one byte short)
    size_t truncateTo = SIZE_MAX; // cut the file after layout (a truncated download)
    bool appendStrings = true;    // add a STRG chunk with the pooled strings when none was written
};

class Writer {
public:
    Label NewLabel();
    void Bind(Label label);  // the label stands at the current position
    Label Here();            // a new label bound at the current position
    size_t Position() const { return m_bytes.size(); }

    void U8(uint8_t v);
    void U16(uint16_t v);
    void U32(uint32_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U64(uint64_t v);
    void F32(float v);
    void Bytes(const void* data, size_t size);
    void Bytes(const std::vector<uint8_t>& data) { Bytes(data.data(), data.size()); }
    void Zeros(size_t count);

    // u32 file offset of `ref` (0 for an invalid label: "none").
    void Offset(Ref ref);
    // i32 distance from this field to `ref`.
    void Relative(Ref ref);
    // u32 file offset of the first character of a pooled string (u32 length before, NUL after).
    void String(const std::string& text);
    // Index of a pooled string in the STRG list (interns it).
    uint32_t StringIndex(const std::string& text);

    // After layout: the u32 at `at` keeps the bits outside `mask` and takes
    // (position(a) - position(b)) & mask in the others. b invalid means 0.
    void PatchDifference(Ref at, Ref a, Ref b, uint32_t mask);
    // After layout: the u32 at `at` keeps the bits outside `mask` and takes value & mask.
    void PatchValue(Ref at, uint32_t value, uint32_t mask);

    // A chunk: tag of four characters, u32 payload length, payload. `lengthDelta` is added to
    // the recorded length (a positive value makes a chunk that runs past the end).
    void BeginChunk(const char* tag);
    void EndChunk(int32_t lengthDelta = 0);
    void RawChunk(const char* tag, const std::vector<uint8_t>& payload, int32_t lengthDelta = 0);
    // The STRG chunk with every string pooled so far; strings pooled later are refused.
    void StringChunk();

    // The file offset of a reference; valid once its label is bound (after Finish for tests).
    size_t PositionOf(Ref ref) const { return Resolve(ref); }

    // Lays out, resolves every fix-up and returns the file.
    std::vector<uint8_t> Finish(const FinishOptions& options = {});

private:
    struct Fixup {
        Ref at;
        Ref a;
        Ref b;
        uint32_t value;
        uint32_t mask;
        enum Kind { kAbsolute, kRelative, kDifference, kValue } kind;
    };
    size_t Resolve(Ref ref) const;
    void Put32(size_t pos, uint32_t v);
    uint32_t Get32(size_t pos) const;
    uint32_t Intern(const std::string& text);

    std::vector<uint8_t> m_bytes{'F', 'O', 'R', 'M', 0, 0, 0, 0};
    std::vector<int64_t> m_labels;  // -1 until bound
    std::vector<Fixup> m_fixups;
    std::vector<std::string> m_strings;
    std::unordered_map<std::string, uint32_t> m_stringIndex;  // the pooled strings by text
    std::vector<Label> m_stringLabels;
    bool m_stringsWritten = false;
    int64_t m_chunkStart = -1;
};

// Little-endian helpers for building instruction bytes and payloads.
void PutU32(std::vector<uint8_t>& out, uint32_t v);
uint32_t GetU32(const std::vector<uint8_t>& in, size_t pos);

}  // namespace datafile
