// sprite_chunk.cpp - writing the sprite chunk and packing frames drawn in code.
#include "datafile/sprite_chunk.h"

#include <cstring>

#include "datafile/skeleton_text.h"

namespace datafile {

namespace {

// Lays out sprite records as one SPRT chunk and prepares frames and masks for them. WriteSprt
// writes the offset table, then passes each sprite that is not absent to SpriteChunkWriteRecord,
// which chooses a body layout and calls the smaller writers in field order. Frame entries refer to
// labels, so the page items may be written before or after this chunk, provided the same Writer
// has bound their labels by the time it finishes. Counts follow the lists unless an override is
// set, and an override changes the count word alone. PackFrames and MaskFromAlpha need no Writer.
void WritePackedMasks(Writer& w, const SpriteInfo& s) {
    w.U32(s.maskCountOverride.value_or(static_cast<uint32_t>(s.masks.size())));
    std::vector<uint8_t> bytes;
    // Rows start on a byte boundary: a width of 10 gives (10 + 7) / 8 = 2 bytes a row.
    const int64_t rowBytes = (int64_t{s.width} + 7) / 8;
    for (const std::vector<uint8_t>& mask : s.masks)
        for (int32_t y = 0; y < s.height; ++y) {
            std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
            for (int32_t x = 0; x < s.width; ++x) {
                const size_t i = static_cast<size_t>(y) * s.width + x;
                // The leftmost pixel takes the high bit, so x = 10 sets 0x20 in byte 1. Pixels
                // beyond the end of a short mask stay clear.
                if (i < mask.size() && mask[i]) row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
            bytes.insert(bytes.end(), row.begin(), row.end());
        }
    // The cut comes off the end of all masks joined together and stops at zero bytes.
    bytes.resize(bytes.size() > s.maskBytesShort ? bytes.size() - s.maskBytesShort : 0);
    w.Bytes(bytes);
}

// Writes one word per entry in `frames`, whatever the declared count says. The override list may
// be shorter than `frames`; slots without an override use the label, and an invalid label leaves
// 0.
void WriteFrames(Writer& w, const SpriteInfo& s) {
    for (size_t i = 0; i < s.frames.size(); ++i) {
        if (i < s.frameOffsetOverrides.size() && s.frameOffsetOverrides[i])
            w.U32(*s.frameOffsetOverrides[i]);
        else
            w.Offset(Ref{s.frames[i], 0});
    }
}

void WriteScrambled(Writer& w, const std::string& text) {
    // Scrambling works in place, so it runs on a copy and the record keeps its plain text. The
    // length is unchanged, which lets the callers declare the plain size.
    std::vector<uint8_t> bytes(text.begin(), text.end());
    SkeletonText_Scramble(bytes.data(), bytes.size());
    w.Bytes(bytes);
}

void WriteSkeletonBody(Writer& w, const SkeletonRecordInfo& k) {
    w.U32(k.version);
    w.U32(k.jsonLengthOverride.value_or(static_cast<uint32_t>(k.json.size())));
    w.U32(k.atlasLengthOverride.value_or(static_cast<uint32_t>(k.atlas.size())));
    if (k.version >= 2) {
        w.U32(k.textureCountOverride.value_or(static_cast<uint32_t>(k.textures.size())));
        WriteScrambled(w, k.json);
        WriteScrambled(w, k.atlas);
        for (const SkeletonRecordInfo::Texture& t : k.textures) {
            w.U32(t.width);
            w.U32(t.height);
            w.U32(static_cast<uint32_t>(t.bytes.size()));
            w.Bytes(t.bytes);
        }
        return;
    }
    // Before version 2 there is room for one image only: later textures are dropped, and an empty
    // list writes zero sizes and no bytes. The byte length comes before width and height here, but
    // after them in version 2.
    const SkeletonRecordInfo::Texture none;
    const SkeletonRecordInfo::Texture& t = k.textures.empty() ? none : k.textures[0];
    w.U32(static_cast<uint32_t>(t.bytes.size()));
    w.U32(t.width);
    w.U32(t.height);
    WriteScrambled(w, k.json);
    WriteScrambled(w, k.atlas);
    w.Bytes(t.bytes);
}

void SpriteChunkWriteRecord(Writer& w, const SpriteInfo& s, bool version2) {
    w.String(s.name);
    w.I32(s.width);
    w.I32(s.height);
    w.I32(s.bboxLeft);
    w.I32(s.bboxRight);
    w.I32(s.bboxBottom);
    w.I32(s.bboxTop);
    w.U32(s.transparent);
    w.U32(s.smooth);
    w.U32(s.preload);
    w.I32(s.bboxMode);
    w.I32(s.collisionKind);
    w.I32(s.xorigin);
    w.I32(s.yorigin);
    const int32_t frameCount = s.frameCountOverride.value_or(static_cast<int32_t>(s.frames.size()));
    if (!s.extended) {
        w.I32(frameCount);
        WriteFrames(w, s);
        WritePackedMasks(w, s);
        return;
    }
    // This -1 stands where a plain record has its frame count, which is what tells the two forms
    // apart.
    w.I32(-1);
    w.U32(s.recordVersion);
    w.I32(s.kind);
    if (version2) {
        w.F32(s.speed);
        w.I32(s.speedType);
    }
    // The body is chosen by the presence of `skeleton`, not by `kind`, and it ends the record
    // without frames or masks.
    if (s.skeleton) {
        WriteSkeletonBody(w, *s.skeleton);
        return;
    }
    if (s.kind == 1) {
        w.U32(s.vectorRecordVersion);
        // Below version 8 the frame list is left out altogether, count included.
        if (s.vectorRecordVersion >= 8) {
            w.I32(frameCount);
            WriteFrames(w, s);
        }
        w.Bytes(s.vectorData);
        return;
    }
    // Without the version-2 fields, neither the frame count nor the offsets are written and the
    // masks follow at once.
    if (version2) {
        w.I32(frameCount);
        WriteFrames(w, s);
    }
    WritePackedMasks(w, s);
}

}  // namespace

void WriteSprt(Writer& w, const std::vector<SpriteInfo>& sprites, bool version2, std::optional<uint32_t> countOverride) {
    w.BeginChunk("SPRT");
    w.U32(countOverride.value_or(static_cast<uint32_t>(sprites.size())));
    std::vector<Label> labels;
    for (const SpriteInfo& s : sprites) {
        // Absent sprites still get an entry, an invalid label, so that `labels` keeps the same
        // indexes as `sprites` in the second loop.
        labels.push_back(s.absent ? Label{} : w.NewLabel());
        w.Offset(Ref{labels.back(), 0});
    }
    for (size_t i = 0; i < sprites.size(); ++i) {
        if (sprites[i].absent) continue;
        w.Bind(labels[i]);
        SpriteChunkWriteRecord(w, sprites[i], version2);
    }
    w.EndChunk();
}

PackedFrames PackFrames(const std::vector<std::vector<uint32_t>>& frames, int32_t width, int32_t height, int16_t page) {
    PackedFrames p;
    p.pageWidth = width * static_cast<int32_t>(frames.size());
    p.pageHeight = height;
    p.texels.assign(static_cast<size_t>(p.pageWidth) * static_cast<size_t>(height), 0);
    for (size_t f = 0; f < frames.size(); ++f) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const size_t from = static_cast<size_t>(y) * width + x;
                // A frame with too few texels leaves the rest of its cell 0. With frames 16 wide,
                // pixel (1, 0) of frame 2 lands at page x 2 * 16 + 1 = 33.
                if (from < frames[f].size())
                    p.texels[static_cast<size_t>(y) * p.pageWidth + f * width + x] = frames[f][from];
            }
        const auto u = [](int32_t v) { return static_cast<uint16_t>(v); };
        p.items.push_back(TexturePageItem({u(static_cast<int32_t>(f) * width), 0, u(width), u(height), 0, 0, u(width),
                                           u(height), u(width), u(height)},
                                          page));
    }
    return p;
}

std::vector<uint8_t> MaskFromAlpha(const std::vector<uint32_t>& texels, uint32_t tolerance) {
    std::vector<uint8_t> mask(texels.size());
    // Alpha is the top byte and the test is strict: tolerance 0 makes alpha 1 solid, and 255
    // leaves nothing solid.
    for (size_t i = 0; i < texels.size(); ++i) mask[i] = (texels[i] >> 24) > tolerance ? 1 : 0;
    return mask;
}

}  // namespace datafile
