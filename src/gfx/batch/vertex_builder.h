// vertex_builder.h - the vertex batcher: every drawer writes its vertices into one CPU batch, which
// is submitted as one draw when the kind, texture, layout or state changes, when a kind that cannot
// be joined was drawn, or when it is full; submission goes through a ring of dynamic vertex buffers
// and the built-in programs.
#pragma once

#include <cstdint>

struct CTexture;
struct GfxGLBuffer;

// Primitive kinds.
enum VertexKind : int32_t {
    PRIM_POINTLIST = 1,
    PRIM_LINELIST = 2,
    PRIM_LINESTRIP = 3,
    PRIM_TRIANGLELIST = 4,
    PRIM_TRIANGLESTRIP = 5,
    PRIM_TRIANGLEFAN = 6,
    // A triangle list drawn through indices (the batch kind of VertexBuilder_AllocIndexed).
    PRIM_TRIANGLELIST_INDEXED = 16,
};

// A layout is a built-in stride (16, 24 or 36) or a user vertex format id with this bit set.
constexpr uint32_t VERTEX_FORMAT_USER_BIT = 0x1000000;

// The built-in layouts, little-endian, colours 0xAABBGGRR.
struct Vertex16 {
    float x, y, z;
    uint32_t colour;
};
struct Vertex24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
struct Vertex36 {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};

// Room for `count` vertices in the batch, which the caller writes whole. count <= GetMaxVerts.
void* VertexBuilder_AllocVerts(int32_t kind, CTexture* texture, uint32_t layout, int32_t count);
// Room for `count` vertices (count <= GetMaxVerts) and `indices` indices of an indexed triangle
// list, batched with the other indexed triangles of the same texture and layout. The caller writes
// the vertices and the indices; indices count from the batch's first vertex, and *first is where
// the new vertices begin. Null when there is no room.
void* VertexBuilder_AllocIndexed(CTexture* texture, uint32_t layout, int32_t count, int32_t indices, uint32_t** indexOut,
                                 uint32_t* first);
// Gives back the last `count` vertices of the batch.
void VertexBuilder_ReleaseVerts(int32_t count);
// Submits the batch, then forwards the changed GPU states.
void VertexBuilder_Flush();
int32_t VertexBuilder_GetMaxVerts();
int32_t VertexBuilder_GetMaxBytes();
bool VertexBuilder_CanDrawDirect(int32_t kind);
bool VertexBuilder_SupportsStaticBuffers();
// One draw of `count` vertices of `buffer` from `byteOffset`.
void VertexBuilder_Draw(int32_t kind, int32_t count, int32_t byteOffset, uint32_t layout, GfxGLBuffer* buffer);

void VertexBuilder_CreateDefaultShaders();
void VertexBuilder_Release();
// A texture going away: a batch drawn with it is submitted first, then forgotten.
void VertexBuilder_ForgetTexture(CTexture* texture);
// A user vertex format going away (-1: all of them): its vertex array is released.
void VertexBuilder_ForgetFormat(int32_t id);
// Scene end: the batch is empty and the per-frame counters start again.
void VertexBuilder_EndScene();
void VertexBuilder_InitModule();

struct VertexBuilderStats {
    uint32_t requests;
    uint32_t drawCalls;
    uint32_t verticesDrawn;
    int32_t largestBatch;
    int32_t longestRingSearch;
    int32_t ringSize;
};
VertexBuilderStats VertexBuilder_GetStats();
// The ring buffers' sizes in bytes, oldest first (at most `max`); answers how many there are.
int32_t VertexBuilder_GetRingSizes(int32_t* out, int32_t max);

// The batch not yet submitted: its vertices and what they are drawn as (drawers' tests read them).
const void* VertexBuilder_PendingVerts(int32_t* count, int32_t* kind, const CTexture** texture, uint32_t* layout);

// Every draw the batcher issues is reported here too (tests count and inspect draws).
using VertexBuilderDrawObserver = void (*)(int32_t kind, int32_t count, const CTexture* texture, uint32_t layout);
void VertexBuilder_SetDrawObserver(VertexBuilderDrawObserver observer);

// Static vertex buffers: the device side of the vertex buffer records.
bool VertexBuffer_CreateDevice(GfxGLBuffer* buffer, uint32_t layout, int32_t vertexCount, uint32_t flags);
void VertexBuffer_UpdateDevice(GfxGLBuffer* buffer, const void* data, int32_t bytes);
void VertexBuffer_ReleaseDevice(GfxGLBuffer* buffer);
void VertexBuffer_DrawDevice(int32_t kind, int32_t count, int32_t byteOffset, uint32_t layout, CTexture* texture,
                             GfxGLBuffer* buffer);
// The stride of a layout; an unknown user format reports "Invalid vertex format: 0x%x\n" and answers 1.
int32_t VertexBuilder_LayoutStride(uint32_t layout);
