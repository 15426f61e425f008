// vector_data.h - what a vector sprite holds once its data is read: the items (triangulated
// shapes with their fill and line styles, bitmaps used as fills) and the timeline, whose frames
// are display lists of shape placements with a transform, a colour transform and depths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// x' = a x + c y + tx, y' = b x + d y + ty (the six words of a matrix block).
struct VectorAffine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    void Apply(float x, float y, float* ox, float* oy) const {
        *ox = a * x + c * y + tx;
        *oy = b * x + d * y + ty;
    }
};
// A bound truncated to an integer; values no 32-bit integer holds (and NaN) give 0.
inline int32_t VectorTruncate(float v) { return (v > -2147483520.0f && v < 2147483520.0f) ? static_cast<int32_t>(v) : 0; }

// this after `first`: the point goes through `first`, then through this.
VectorAffine VectorAffine_Then(const VectorAffine& first, const VectorAffine& then);

enum VectorFillType : int32_t { VECTOR_FILL_NONE = 0, VECTOR_FILL_SOLID = 1, VECTOR_FILL_GRADIENT = 2, VECTOR_FILL_BITMAP = 3 };
enum VectorGradientKind : int32_t { VECTOR_GRADIENT_LINEAR = 0, VECTOR_GRADIENT_RADIAL = 1 };

struct VectorGradientStop {
    uint8_t ratio;
    uint32_t colour;  // byte 0 first
};

struct VectorFill {
    int32_t type = VECTOR_FILL_NONE;
    uint32_t colour = 0;         // solid
    int32_t kind = 0;            // gradient: linear or radial; bitmap: 0..3
    int32_t pageIndex = -1;      // gradient drawn from a page entry of the sprite (-1: its own texture)
    int32_t bitmapItem = -1;     // bitmap: index of the item, -1 when none
    VectorAffine matrix;         // shape space to gradient or bitmap space
    std::vector<VectorGradientStop> stops;
    mutable int32_t texture = -1;  // gradient texture id, made on first draw
};

struct VectorMesh {
    int32_t tag = 0;  // carried, not drawn
    int32_t fillStyle = -1, lineStyle = -1;
    std::vector<float> fillPoints;       // x, y pairs
    std::vector<uint16_t> pairs;         // carried, not drawn
    std::vector<uint16_t> fillTriangles; // three point indexes each
    std::vector<float> linePoints;
    std::vector<uint16_t> lineTriangles;
    std::vector<uint16_t> fillEdges;     // two point indexes each
    std::vector<float> fillOffsets;      // one x, y offset per fill point
    std::vector<uint16_t> lineEdges;
    std::vector<float> lineOffsets;
};

struct VectorStyleGroup {
    std::vector<VectorFill> fills;
    std::vector<uint32_t> lineColours;
    std::vector<VectorMesh> meshes;
};

enum VectorItemType : int32_t { VECTOR_ITEM_OTHER = 0, VECTOR_ITEM_SHAPE = 1, VECTOR_ITEM_BITMAP = 2 };

struct VectorItem {
    int32_t type = VECTOR_ITEM_OTHER;
    int32_t id = 0;
    // Shape.
    std::vector<VectorStyleGroup> groups;
    // Bitmap: its own decoded texels (data before version 8), or a page entry of the sprite.
    int32_t pageIndex = -1;
    int32_t width = 0, height = 0;
    std::vector<uint32_t> texels;  // 0xAABBGGRR
    mutable int32_t texture = -1;
};

struct VectorObject {
    bool present = false;
    int32_t item = 0, depth = 0, clipDepth = 0;
    int32_t multiply[4] = {256, 256, 256, 256};  // per colour byte, 256 = 1.0
    int32_t add[4] = {0, 0, 0, 0};
    float bounds[4] = {0, 0, 0, 0};              // x min, x max, y min, y max
    VectorAffine matrix;
};

struct VectorFrame {
    float bounds[4] = {0, 0, 0, 0};
    std::vector<VectorObject> objects;
};

struct VectorTimeline {
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t maskCount = 0, width = 0, height = 0;
    std::vector<VectorFrame> frames;
};

// The whole of one sprite's vector data.
struct VectorSprite {
    int32_t version = 4;
    std::vector<VectorItem> items;
    VectorTimeline timeline;
    // Run-length masks as read (byte spans of the data), decoded by the sprite when precise.
    std::vector<std::vector<uint8_t>> masks;

    ~VectorSprite();
    // Frees the device textures of gradients and bitmap items (the data stays).
    void FreeTextures() const;
    const VectorItem* FindItem(int32_t id) const;
};

// Reads vector data; false with the damage in `error`. Every count, offset and index is checked
// against the bytes before use.
bool VectorData_Read(const uint8_t* data, size_t size, VectorSprite* out, std::string* error);

// The texels of a gradient's texture: 256 x 1 for linear, 64 x 64 for radial; empty for others.
std::vector<uint32_t> VectorGradient_Texels(const VectorFill& fill, int32_t* width, int32_t* height);

// One run-length mask of width x height bytes (1 solid) from its bytes.
std::vector<uint8_t> VectorMask_Decode(const std::vector<uint8_t>& runs, int32_t width, int32_t height);
