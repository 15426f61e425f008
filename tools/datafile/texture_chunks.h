// texture_chunks.h - writers of the texture chunks beyond the pages and items (header_chunks.h):
// texture groups (TGIN) and embedded images (EMBI), and the page images themselves ("RAW " blocks
// and PNG files made from texels).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/writer.h"

namespace datafile {

// A "RAW " block of 32-bit texels (0xAABBGGRR), rows top first.
std::vector<uint8_t> MakeRawImage(int32_t width, int32_t height, const std::vector<uint32_t>& texels);
// A PNG file of the same texels.
std::vector<uint8_t> MakePngImage(int32_t width, int32_t height, const std::vector<uint32_t>& texels);

struct TextureGroupInfo {
    std::string name;
    std::vector<int32_t> pages, sprites, skeletons, fonts, tilesets;
    bool noSkeletonList = false;  // offset 0 for the skeleton list
};
void WriteTgin(Writer& w, const std::vector<TextureGroupInfo>& groups, uint32_t version = 1);

struct EmbeddedImageInfo {
    std::string name;
    Label item;  // a TPAG item's label (WriteTpag), invalid for none
};
void WriteEmbi(Writer& w, const std::vector<EmbeddedImageInfo>& images, uint32_t version = 1);

}  // namespace datafile
