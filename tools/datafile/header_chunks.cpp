// header_chunks.cpp - layouts of the header, options, languages and texture chunks.
#include "datafile/header_chunks.h"

#include <cstring>
#include <stdexcept>

#include "datafile/game_header.h"

namespace datafile {

namespace {

// Fields at fixed payload offsets, written in order; a payload cut short stops at the cut (a field
// the cut splits is written as far as it reaches, as zeros).
class PayloadOut {
public:
    // Offsets count from the writer's position at construction, so this has to be built right
    // after BeginChunk, before any payload byte is written.
    PayloadOut(Writer& w, size_t cut) : m_w(w), m_start(w.Position()), m_cut(cut) {}
    size_t Offset() const { return m_w.Position() - m_start; }
    void At(size_t offset) {
        // Moving forward pads with zeros; moving back is refused, since the bytes there are
        // already written.
        if (Offset() > offset) throw std::logic_error("header field written out of order");
        Zeros(offset - Offset());
    }
    void U8(uint8_t v) {
        if (Fits(1)) m_w.U8(v);
    }
    void U16(uint16_t v) {
        if (Fits(2)) m_w.U16(v);
    }
    void U32(uint32_t v) {
        if (Fits(4)) m_w.U32(v);
    }
    void U64(uint64_t v) {
        // The low word goes first. As two separate words, the value can be cut between its halves.
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void String(const std::string& text) {
        // A string counts as 4 bytes of payload, the size of its reference.
        if (Fits(4)) m_w.String(text);
    }
    void Zeros(size_t n) {
        for (size_t i = 0; i < n; ++i) U8(0);
    }

private:
    bool Fits(size_t n) {
        if (Offset() + n <= m_cut) return true;
        // With a cut at 10 and a 4-byte field at 8, two zeros are written and the offset stays at
        // 10, so later fields add nothing.
        if (Offset() < m_cut) m_w.Zeros(m_cut - Offset());
        return false;
    }
    Writer& m_w;
    size_t m_start;
    size_t m_cut;
};

void RoomOrder(PayloadOut& out, const Gen8Info& info) {
    out.At(GameHeader_RoomCountOffset(info.formatVersion));
    out.U32(info.roomCountOverride.value_or(static_cast<uint32_t>(info.roomOrder.size())));
    for (uint32_t room : info.roomOrder) out.U32(room);
}

}  // namespace

size_t Gen8PayloadSize(uint8_t f, size_t rooms) {
    if (f <= 7) return 48;
    const size_t end = GameHeader_RoomCountOffset(f) + 4 + 4 * rooms;
    // The extra 44 bytes are the 40 zeros and the 4-byte game speed that WriteGen8 puts after the
    // rooms. This size takes no account of `cutPayloadTo`.
    return f >= 14 ? end + 44 : end;
}

void WriteGen8(Writer& w, const Gen8Info& info) {
    const int f = info.formatVersion;
    if (f <= 7 && !info.roomOrder.empty()) throw std::logic_error("before format 8 the room order covers the project name");
    w.BeginChunk(info.tag.c_str());
    PayloadOut out(w, info.cutPayloadTo);
    out.U8(info.debugByte);
    out.U8(info.formatVersion);
    out.U16(0);
    out.U32(0);
    out.String(info.configName);
    out.U32(info.lastInstanceId);
    out.U32(info.lastTileId);
    out.U32(info.gameId);
    // Up to format 7 only three words go out, ending at offset 36. The room count takes the fourth
    // place and the project name follows at 40.
    for (int i = 0; i < (f <= 7 ? 3 : 4); ++i) out.U32(info.wordsAfterGameId[i]);
    if (f <= 7) RoomOrder(out, info);
    out.At(40);
    out.String(info.projectName);
    out.U32(info.majorVersion);
    out.At(48);
    if (f >= 8) {
        out.At(60);
        out.U32(info.windowWidth);
        out.U32(info.windowHeight);
        out.U32(info.optionFlags);
        // Pads from the end of the option flags at 72 to the first field that depends on the
        // version.
        out.At(100);
    }
    // Each version adds to the fields of the one before, so they end at 100 for format 8, 104 for
    // 10, 112 for 11, 120 for 12, 124 for 13 and 128 for 14. RoomOrder then seeks to the count's
    // offset, and throws if these fields have already run past it.
    if (f >= 10) out.String(info.displayName);
    if (f >= 11) out.U64(0);
    if (f >= 12) out.U64(info.optionBits);
    if (f >= 13) out.U32(info.steamAppId);
    if (f >= 14) out.U32(0);
    if (f >= 8) RoomOrder(out, info);
    if (f >= 14) {
        // This tail comes after the room list, so its position depends on the number of rooms.
        out.Zeros(40);
        out.F32(info.gameSpeed);
    }
    w.EndChunk();
}

void WriteOptn(Writer& w, const OptnInfo& info) {
    w.BeginChunk("OPTN");
    if (info.newForm) {
        w.I32(info.formTag);
        w.U32(info.version);
        w.U64(info.bits);
        w.U32(0);                  // 16
        w.U32(info.windowColour);  // 20
        w.U32(info.colourDepth);   // 24
        w.U32(info.resolution);    // 28
        w.U32(info.frequency);     // 32
        // The fields above end at 36; the padding puts the constant count at 60.
        w.Zeros(60 - 36);
    } else {
        // Writes 35 words, which puts the constant count at 140. A key in `oldWords` that is not a
        // multiple of 4, or is above 136, is never looked up and has no effect.
        for (uint32_t offset = 0; offset < 140; offset += 4) {
            auto it = info.oldWords.find(offset);
            w.U32(it == info.oldWords.end() ? 0 : it->second);
        }
    }
    w.U32(info.constantCountOverride.value_or(static_cast<uint32_t>(info.constants.size())));
    for (const auto& c : info.constants) {
        w.String(c.first);
        w.String(c.second);
    }
    w.EndChunk();
}

void WriteLang(Writer& w, const LangInfo& info) {
    w.BeginChunk("LANG");
    w.U32(info.firstWord);
    w.U32(info.languageCountOverride.value_or(static_cast<uint32_t>(info.languages.size())));
    w.U32(info.entryCountOverride.value_or(static_cast<uint32_t>(info.keys.size())));
    for (const std::string& key : info.keys) w.String(key);
    for (const LangInfo::Language& l : info.languages) {
        w.String(l.name);
        w.String(l.region);
        // Entries carry no count of their own. A language with more or fewer entries than there
        // are keys shifts everything after it for a reader that goes by the entry count.
        for (const std::string& e : l.entries) w.String(e);
    }
    w.EndChunk();
}

void WriteTxtr(Writer& w, const std::vector<TexturePage>& pages, bool threeWords, std::optional<uint32_t> countOverride) {
    w.BeginChunk("TXTR");
    w.U32(countOverride.value_or(static_cast<uint32_t>(pages.size())));
    std::vector<Label> records, data;
    for (const TexturePage& p : pages) {
        records.push_back(w.NewLabel());
        // Both labels are made for each page, even with raw offsets, because the loops below bind
        // them by index.
        data.push_back(w.NewLabel());
        if (p.recordOffsetOverride)
            w.U32(*p.recordOffsetOverride);
        else
            w.Offset(Ref{records.back(), 0});
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        w.Bind(records[i]);
        w.U32(pages[i].flags);
        // The extra word makes a record 12 bytes instead of 8.
        if (threeWords) w.U32(pages[i].extra);
        if (pages[i].dataOffsetOverride)
            w.U32(*pages[i].dataOffsetOverride);
        else
            w.Offset(Ref{data[i], 0});
    }
    // Image bytes start only after the last record, which keeps the records together in one run.
    for (size_t i = 0; i < pages.size(); ++i) {
        w.Bind(data[i]);
        w.Bytes(pages[i].data);
    }
    w.EndChunk();
}

std::vector<Label> WriteTpag(Writer& w, const std::vector<TexturePageItem>& items, std::optional<uint32_t> countOverride) {
    w.BeginChunk("TPAG");
    w.U32(countOverride.value_or(static_cast<uint32_t>(items.size())));
    std::vector<Label> labels;
    for (const TexturePageItem& item : items) {
        labels.push_back(w.NewLabel());
        if (item.offsetOverride)
            w.U32(*item.offsetOverride);
        else
            w.Offset(Ref{labels.back(), 0});
    }
    for (size_t i = 0; i < items.size(); ++i) {
        // The label is bound to the real record even if the table holds a raw offset, so
        // references through the returned labels, such as a font's `page`, still reach it. A
        // record is 22 bytes: ten geometry words, then the page at 20.
        w.Bind(labels[i]);
        for (uint16_t g : items[i].geometry) w.U16(g);
        w.U16(static_cast<uint16_t>(items[i].page));
    }
    w.EndChunk();
    return labels;
}

}  // namespace datafile
