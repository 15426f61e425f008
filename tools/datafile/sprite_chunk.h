// sprite_chunk.h - the sprite chunk (SPRT): sprite records with frames on texture pages and packed
// collision masks, a packer that lays frames drawn in code side by side on one page, and the knobs
// that make damaged records for loader tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/header_chunks.h"
#include "datafile/writer.h"

namespace datafile {

// The skeleton body of an extended record of kind 2: version 2 carries a list of page images,
// versions 0 and 1 one image with its two size words. JSON and atlas are written scrambled.
struct SkeletonRecordInfo {
    uint32_t version = 2;
    std::string json, atlas;
    struct Texture {
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> bytes;  // an encoded image (PNG)
    };
    std::vector<Texture> textures;
    // Damage: declared lengths other than the texts hold.
    std::optional<uint32_t> jsonLengthOverride, atlasLengthOverride, textureCountOverride;
};

struct SpriteInfo {
    bool absent = false;  // the slot's offset is 0
    std::string name;
    int32_t width = 1, height = 1;
    int32_t bboxLeft = 0, bboxRight = 0, bboxBottom = 0, bboxTop = 0;
    bool transparent = true, smooth = false, preload = true;
    int32_t bboxMode = 0;
    int32_t collisionKind = 0;  // 1 precise, 2 rotated box
    int32_t xorigin = 0, yorigin = 0;
    // Extended records (frame word -1): kind, and the speed words of version-2 games.
    bool extended = false;
    uint32_t recordVersion = 1;
    int32_t kind = 0;
    float speed = 30.0f;
    int32_t speedType = 0;
    std::vector<Label> frames;  // TPAG item labels; invalid for a frame without an entry
    std::optional<SkeletonRecordInfo> skeleton;  // the body of a skeleton record (kind 2)
    // Vector records (kind 1): the record version word (8 or more lists `frames` as the page
    // entries the data's images use) and the vector data (WriteVectorData).
    uint32_t vectorRecordVersion = 8;
    std::vector<uint8_t> vectorData;
    // Masks of width x height bytes (non-zero solid), packed one bit a pixel when written.
    std::vector<std::vector<uint8_t>> masks;
    // Damage: a frame count or mask count other than the lists hold, raw frame offsets, mask
    // bytes cut short.
    std::optional<int32_t> frameCountOverride;
    std::optional<uint32_t> maskCountOverride;
    std::vector<std::optional<uint32_t>> frameOffsetOverrides;
    size_t maskBytesShort = 0;
};

// `version2`: the extended records carry the speed words and a frame count.
void WriteSprt(Writer& w, const std::vector<SpriteInfo>& sprites, bool version2,
               std::optional<uint32_t> countOverride = {});

// Frames of one size laid left to right on one page (texels 0xAABBGGRR, rows top first).
struct PackedFrames {
    int32_t pageWidth = 0, pageHeight = 0;
    std::vector<uint32_t> texels;
    std::vector<TexturePageItem> items;  // one per frame, on page `page`
};
PackedFrames PackFrames(const std::vector<std::vector<uint32_t>>& frames, int32_t width, int32_t height, int16_t page);

// A mask from a frame's alpha: solid where alpha is above `tolerance`.
std::vector<uint8_t> MaskFromAlpha(const std::vector<uint32_t>& texels, uint32_t tolerance = 0);

}  // namespace datafile
