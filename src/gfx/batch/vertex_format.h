// vertex_format.h - user vertex formats: a list of typed elements with a usage each, packed without
// alignment; the table that finds them by id (ids are never reused), and the input descriptions
// the batcher and shader layouts are made from.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/object/hash_table.h"

// Element types: 1..4 floats, 5 a colour (four normalised bytes), 6 four unsigned bytes.
enum VertexType : int32_t {
    VERTEX_TYPE_FLOAT1 = 1,
    VERTEX_TYPE_FLOAT2 = 2,
    VERTEX_TYPE_FLOAT3 = 3,
    VERTEX_TYPE_FLOAT4 = 4,
    VERTEX_TYPE_COLOUR = 5,
    VERTEX_TYPE_UBYTE4 = 6,
};

// Usages 1..14 (10 and 11 have no script constant).
enum VertexUsage : int32_t {
    VERTEX_USAGE_POSITION = 1,
    VERTEX_USAGE_COLOUR = 2,
    VERTEX_USAGE_NORMAL = 3,
    VERTEX_USAGE_TEXCOORD = 4,
    VERTEX_USAGE_BLENDWEIGHT = 5,
    VERTEX_USAGE_BLENDINDICES = 6,
    VERTEX_USAGE_PSIZE = 7,
    VERTEX_USAGE_TANGENT = 8,
    VERTEX_USAGE_BINORMAL = 9,
    VERTEX_USAGE_FOG = 12,
    VERTEX_USAGE_DEPTH = 13,
    VERTEX_USAGE_SAMPLE = 14,
};
constexpr int32_t VERTEX_USAGE_COUNT = 15;  // 0..14

// The usage masks the built-in programs draw.
constexpr uint32_t VERTEX_MASK_POSITION_COLOUR = 0x6;
constexpr uint32_t VERTEX_MASK_POSITION_COLOUR_TEXCOORD = 0x16;
constexpr uint32_t VERTEX_MASK_POSITION_COLOUR_TEXCOORD_NORMAL = 0x1E;

struct VertexElement {
    int32_t offset;
    int32_t type;
    int32_t usage;
    uint32_t bit;
};

// One element as an input layout sees it: the semantic index counts earlier elements of the same
// usage; the device format is the one of the element's type.
struct VertexInputDesc {
    int32_t usage;
    int32_t semanticIndex;
    int32_t deviceFormat;  // 41, 16, 6, 2, 28, 30 for types 1..6
    int32_t inputSlot;
    int32_t offset;
};

class CVertexFormat : public CHashOwned {
public:
    int32_t id = 0;
    std::vector<VertexElement> elements;
    std::vector<VertexInputDesc> inputs;  // made when the format is registered
    uint32_t elementMask = 0;
    int32_t stride = 0;
    uint32_t usageMask = 0;

    int32_t ElementCount() const { return static_cast<int32_t>(elements.size()); }
    // Appends an element at the current stride.
    void AddElement(int32_t type, int32_t usage, uint32_t bit);
};

// Bytes of an element type (0 outside 1..6).
int32_t VertexFormat_TypeSize(int32_t type);

void VertexFormat_InitModule();
void VertexFormat_ShutdownModule();
// Gives a built format its id (0x1000000 | the next serial), enters it in the table and builds its
// input descriptions; the table owns it from then on. Answers the id.
int32_t VertexFormat_Register(CVertexFormat* format);
CVertexFormat* VertexFormat_Find(int32_t id);
// Flushes the batch, then deletes the format (an unknown id does nothing).
void VertexFormat_Delete(int32_t id);
// Flushes the batch, frees every format and starts the serial again (the game's end: the device's
// layouts made for the old ids go with the device at the same end).
void VertexFormat_FreeAll();
void VertexFormat_BuildElements(CVertexFormat* format);
void VertexFormat_FreeElements(CVertexFormat* format);
