// vector_sprite.h - vector sprite data as the runner reads it (the body of an SPRT vector record,
// or a ".jxs" file): items (shapes with fill and line styles and meshes, bitmaps), a timeline of
// display lists and run-length masks; hand-made shapes for tests and fixtures; knobs that make
// damaged data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace datafile {

// x' = m[0] x + m[1] y + m[2], y' = m[3] x + m[4] y + m[5] (a 9-word block; the last three are 0).
using VectorMatrix = std::array<float, 6>;
constexpr VectorMatrix kVectorIdentity = {1, 0, 0, 0, 1, 0};

struct VectorFillInfo {
    int32_t type = 1;  // 1 solid, 2 gradient, 3 bitmap, others empty
    uint32_t colour = 0xFFFFFFFFu;
    int32_t kind = 0;             // gradient 0 linear / 1 radial; bitmap 0..3
    int32_t pageIndex = -1;       // gradient, version 8 and later
    int32_t bitmapId = 0;         // bitmap: the item id
    VectorMatrix matrix = kVectorIdentity;
    std::vector<std::pair<uint32_t, uint32_t>> stops;  // ratio, colour
};

struct VectorMeshInfo {
    int32_t tag = 0, fillStyle = -1, lineStyle = -1;
    std::vector<float> fillPoints;  // twentieths of a pixel, x, y pairs
    std::vector<uint16_t> pairs, fillTriangles;
    std::vector<float> linePoints;
    std::vector<uint16_t> lineTriangles;
    std::vector<uint16_t> fillEdges;
    std::vector<float> fillOffsets;
    std::vector<uint16_t> lineEdges;
    std::vector<float> lineOffsets;
    // Damage: a header count other than the list holds (index 0..11 = words m9..m20).
    std::optional<std::pair<int, uint32_t>> headerOverride;
};

struct VectorStyleGroupInfo {
    std::vector<VectorFillInfo> fills;
    std::vector<uint32_t> lineColours;
    std::vector<VectorMeshInfo> meshes;
};

struct VectorItemInfo {
    int32_t type = 1;  // 1 shape, 2 bitmap, others only type and id
    int32_t id = 0;
    std::vector<VectorStyleGroupInfo> groups;
    // Bitmap: format, size, and the page index (version 8 and later) or the three data parts.
    int32_t format = 7, width = 0, height = 0, pageIndex = -1;
    std::vector<uint8_t> a, b, c;
};

struct VectorObjectInfo {
    bool present = true;
    int32_t item = 0, depth = 1, clipDepth = 0;
    std::array<int32_t, 4> multiply = {256, 256, 256, 256};  // words 4..7 as stored
    std::array<int32_t, 4> add = {0, 0, 0, 0};               // words 8..11 as stored
    std::array<float, 4> bounds = {0, 0, 0, 0};
    VectorMatrix matrix = kVectorIdentity;
};

struct VectorFrameInfo {
    std::array<float, 4> bounds = {0, 0, 0, 0};  // x min, x max, y min, y max in twentieths
    std::vector<VectorObjectInfo> objects;
};

struct VectorSpriteInfo {
    int32_t version = 8;  // 4 writes the header word without a version
    std::vector<uint8_t> jpegTables;
    std::vector<VectorItemInfo> items;
    std::array<float, 4> bounds = {0, 0, 0, 0};  // x min, x max, y min, y max in twentieths
    int32_t width = 0, height = 0;
    std::vector<VectorFrameInfo> frames;
    std::vector<std::vector<uint8_t>> masks;  // run-length bytes
    // Damage: the item count word, the frame count word, bytes cut from the end.
    std::optional<uint32_t> itemCountOverride, frameCountOverride;
    size_t cutBytes = 0;
};

std::vector<uint8_t> WriteVectorData(const VectorSpriteInfo& sprite);

// ---- hand-made shapes (pixels in, twentieths written) ----
VectorFillInfo VectorSolid(uint32_t colour);
// Black to white from x = x0 to x = x1 pixels.
VectorFillInfo VectorLinearGradient(float x0, float x1, std::vector<std::pair<uint32_t, uint32_t>> stops);
// One texel per `texelPixels` pixels from the shape's origin.
VectorFillInfo VectorBitmapFill(int32_t bitmapId, int32_t kind, float texelPixels);
// A square of `size` pixels at (left, top) filled by `fill`, with fringe edges on its outline
// whose offsets push each corner out by one unit on both axes.
VectorItemInfo VectorSquare(int32_t id, float left, float top, float size, const VectorFillInfo& fill);
// The same outline drawn as a line style: one line triangle pair per side, `width` pixels wide.
VectorItemInfo VectorSquareOutline(int32_t id, float left, float top, float size, float width, uint32_t colour);
// Direct colour texels (0xAABBGGRR) as a version-4..7 bitmap item (format 7).
VectorItemInfo VectorDirectBitmap(int32_t id, int32_t width, int32_t height, const std::vector<uint32_t>& texels);
// A placement moved by (dx, dy) pixels.
VectorObjectInfo VectorPlace(int32_t item, int32_t depth, int32_t clipDepth = 0, float dx = 0, float dy = 0);
// Run-length bytes of a width x height mask (1 solid).
std::vector<uint8_t> VectorMaskRuns(const std::vector<uint8_t>& mask);

}  // namespace datafile
