// writer.cpp - the data-file writer's byte layout and fix-up pass.
#include "datafile/writer.h"

#include <cstring>
#include <stdexcept>

namespace datafile {

// Builds a data file as one growing byte vector and fills in positions that are not known while
// writing. Labels stand for positions: NewLabel reserves one, Bind ties it to the current end, and
// Offset, Relative and the Patch methods queue fix-ups that refer to them. Strings are pooled by
// Intern and get their bytes in StringChunk, after which new texts are refused. Finish applies the
// queue, sets the form length and returns the bytes. Chunks cannot nest, and calls out of order
// throw std::logic_error.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const std::vector<uint8_t>& in, size_t pos) {
    uint32_t v = 0;
    // The cast comes before the shift so that a high byte does not shift into the sign bit of an
    // int. Reading past the end throws through `at`.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in.at(pos + i)) << (8 * i);
    return v;
}

Label Writer::NewLabel() {
    // -1 means not bound yet; Bind and Resolve both test for it.
    m_labels.push_back(-1);
    return Label{static_cast<int>(m_labels.size() - 1)};
}

void Writer::Bind(Label label) {
    if (!label.Valid() || label.id >= static_cast<int>(m_labels.size())) throw std::logic_error("bind of an unknown label");
    if (m_labels[label.id] >= 0) throw std::logic_error("label bound twice");
    m_labels[label.id] = static_cast<int64_t>(m_bytes.size());
}

Label Writer::Here() {
    Label l = NewLabel();
    Bind(l);
    return l;
}

void Writer::U8(uint8_t v) { m_bytes.push_back(v); }
void Writer::U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
}
void Writer::U32(uint32_t v) { PutU32(m_bytes, v); }
void Writer::U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
}
void Writer::F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
}
void Writer::Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
}
void Writer::Zeros(size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }

void Writer::Offset(Ref ref) {
    // The label must be taken before the placeholder is written, so that it marks the word to
    // patch and not the byte after it.
    Ref at{Here(), 0};
    U32(0);
    // With no target there is no fix-up, and the 0 stays in the file.
    if (ref.label.Valid()) m_fixups.push_back({at, ref, {}, 0, 0xffffffffu, Fixup::kAbsolute});
}

void Writer::Relative(Ref ref) {
    Ref at{Here(), 0};
    U32(0);
    m_fixups.push_back({at, ref, {}, 0, 0xffffffffu, Fixup::kRelative});
}

uint32_t Writer::Intern(const std::string& text) {
    // Looked up by text: programs of tens of thousands of named entries pool as many strings.
    if (const auto found = m_stringIndex.find(text); found != m_stringIndex.end()) return found->second;
    // Texts already pooled were returned above, so they may still be referred to after the STRG
    // chunk.
    if (m_stringsWritten) throw std::logic_error("string pooled after the STRG chunk: " + text);
    // The index is the size before the push; `m_strings` and `m_stringLabels` must grow together
    // to share it.
    m_stringIndex.emplace(text, static_cast<uint32_t>(m_strings.size()));
    m_strings.push_back(text);
    m_stringLabels.push_back(NewLabel());
    return static_cast<uint32_t>(m_strings.size() - 1);
}

void Writer::String(const std::string& text) { Offset(Ref{m_stringLabels[Intern(text)], 0}); }

uint32_t Writer::StringIndex(const std::string& text) { return Intern(text); }

void Writer::PatchDifference(Ref at, Ref a, Ref b, uint32_t mask) {
    m_fixups.push_back({at, a, b, 0, mask, Fixup::kDifference});
}

void Writer::PatchValue(Ref at, uint32_t value, uint32_t mask) {
    m_fixups.push_back({at, {}, {}, value, mask, Fixup::kValue});
}

void Writer::BeginChunk(const char* tag) {
    if (m_chunkStart >= 0) throw std::logic_error("chunk inside a chunk");
    if (std::strlen(tag) != 4) throw std::logic_error("a chunk tag has four characters");
    m_chunkStart = static_cast<int64_t>(m_bytes.size());
    Bytes(tag, 4);
    U32(0);
}

void Writer::EndChunk(int32_t lengthDelta) {
    if (m_chunkStart < 0) throw std::logic_error("no open chunk");
    const size_t start = static_cast<size_t>(m_chunkStart);
    // The tag and the length word do not count: a chunk from byte 8 to byte 28 records 12. The
    // delta alters the recorded number, not the bytes.
    const int64_t length = static_cast<int64_t>(m_bytes.size() - start - 8) + lengthDelta;
    Put32(start + 4, static_cast<uint32_t>(length));
    m_chunkStart = -1;
}

void Writer::RawChunk(const char* tag, const std::vector<uint8_t>& payload, int32_t lengthDelta) {
    BeginChunk(tag);
    Bytes(payload);
    EndChunk(lengthDelta);
}

void Writer::StringChunk() {
    BeginChunk("STRG");
    U32(static_cast<uint32_t>(m_strings.size()));
    std::vector<Label> records;
    for (size_t i = 0; i < m_strings.size(); ++i) {
        records.push_back(NewLabel());
        Offset(Ref{records.back(), 0});
    }
    for (size_t i = 0; i < m_strings.size(); ++i) {
        Bind(records[i]);
        U32(static_cast<uint32_t>(m_strings[i].size()));
        // Bound after the length word, so string offsets point at the first character.
        Bind(m_stringLabels[i]);
        Bytes(m_strings[i].data(), m_strings[i].size());
        U8(0);
    }
    EndChunk();
    m_stringsWritten = true;
}

size_t Writer::Resolve(Ref ref) const {
    if (!ref.label.Valid()) return 0;
    const int64_t base = m_labels.at(ref.label.id);
    // A label that is referred to but never placed is caught here, when Finish runs.
    if (base < 0) throw std::logic_error("label never bound");
    return static_cast<size_t>(base + ref.addend);
}

void Writer::Put32(size_t pos, uint32_t v) {
    if (pos + 4 > m_bytes.size()) throw std::logic_error("fix-up outside the file");
    for (int i = 0; i < 4; ++i) m_bytes[pos + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Writer::Get32(size_t pos) const {
    if (pos + 4 > m_bytes.size()) throw std::logic_error("fix-up outside the file");
    return GetU32(m_bytes, pos);
}

std::vector<uint8_t> Writer::Finish(const FinishOptions& options) {
    if (m_chunkStart >= 0) throw std::logic_error("chunk left open");
    // Must come before the loop: it binds the string labels and adds fix-ups of its own to
    // `m_fixups`.
    if (!m_stringsWritten && options.appendStrings && !m_strings.empty()) StringChunk();
    for (const Fixup& f : m_fixups) {
        const size_t at = Resolve(f.at);
        uint32_t value = 0;
        switch (f.kind) {
            case Fixup::kAbsolute: value = static_cast<uint32_t>(Resolve(f.a)); break;
            // Measured from the patched word itself: a word at 100 with its target at 140 stores
            // 40, and a target at 60 stores 0xFFFFFFD8.
            case Fixup::kRelative: value = static_cast<uint32_t>(Resolve(f.a) - at); break;
            case Fixup::kDifference: value = static_cast<uint32_t>(Resolve(f.a) - Resolve(f.b)); break;
            case Fixup::kValue: value = f.value; break;
        }
        // Bits outside the mask survive: 0x00001234 with value 0x00050000 and mask 0xFFFF0000
        // becomes 0x00051234. Fix-ups run in queue order, so a later one wins where masks overlap.
        Put32(at, (Get32(at) & ~f.mask) | (value & f.mask));
    }
    // The word at byte 4 counts what follows the first eight bytes, appended strings included.
    // Truncation comes afterwards and leaves this length as it was.
    const int64_t formLength = static_cast<int64_t>(m_bytes.size()) - 8 + options.formLengthDelta;
    Put32(4, static_cast<uint32_t>(formLength));
    std::vector<uint8_t> out = m_bytes;
    if (options.truncateTo < out.size()) out.resize(options.truncateTo);
    return out;
}

}  // namespace datafile
