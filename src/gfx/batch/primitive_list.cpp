// primitive_list.cpp - the staging list of scripts' own primitives: a fixed array, so staging a
// vertex allocates nothing.
#include "gfx/batch/primitive_list.h"

#include <cstring>

#include "gfx/state/draw_state.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "gfx/texture/tpage_entry.h"
#include "gfx/batch/vertex_builder.h"

namespace {

// Collects the vertices of one scripted primitive in the single static g_list and copies them to
// the batcher in one block. A Begin call sets the kind and texture, the AddVertex calls all go
// through Stage, and GR_Primitive_End submits the result. When the list was begun on a
// texture-page entry, Stage converts coordinates as each vertex arrives, so the stored vertices
// are already in page space.
struct PrimitiveList {
    Vertex24 vertices[GR_PRIMITIVE_MAX_VERTS];
    int32_t count = 0;
    int32_t kind = 0;
    int32_t textureId = -1;
    bool hasEntry = false;
    CTPageEntry entry{};
    float pageWidth = 1.0f, pageHeight = 1.0f;
};
PrimitiveList g_list;

// The alpha byte of a staged vertex: alpha clamped to 0..1, times 255, truncated.
uint32_t StagedWord(uint32_t colour, float alpha) {
    float a = alpha > 1.0f ? 1.0f : alpha;
    a = a < 0.0f ? 0.0f : a;
    // NaN passes both clamps, as its comparisons are false. The self-comparison catches it,
    // because converting NaN to an integer is undefined. An alpha of 0.5 gives 127.
    uint32_t byte = a == a ? static_cast<uint32_t>(a * 255.0f) : 0;
    return (colour & 0xFFFFFFu) | (byte << 24);
}

void Stage(float x, float y, float u, float v, uint32_t word) {
    // Vertices beyond the array's capacity are dropped silently and the earlier ones are kept.
    if (g_list.count >= GR_PRIMITIVE_MAX_VERTS) return;
    if (g_list.hasEntry) {
        // Coordinates 0..1 address the entry's stored image on its page.
        u = (u * g_list.entry.targetWidth + g_list.entry.sourceX) / g_list.pageWidth;
        v = (v * g_list.entry.targetHeight + g_list.entry.sourceY) / g_list.pageHeight;
    }
    g_list.vertices[g_list.count++] = {u, v, word, x, y, GR_GetDepth()};
}

// Strips and fans can give zero or a negative number for short lists: an empty fan gives -2. The
// caller therefore tests for <= 0.
int32_t WholePrimitives(int32_t kind, int32_t count) {
    switch (kind) {
        case PRIM_POINTLIST: return count;
        case PRIM_LINELIST: return count / 2;
        case PRIM_LINESTRIP: return count - 1;
        case PRIM_TRIANGLELIST: return count / 3;
        case PRIM_TRIANGLESTRIP:
        case PRIM_TRIANGLEFAN: return count - 2;
        default: return 0;
    }
}

}  // namespace

void GR_Primitive_Begin(int32_t kind, int32_t textureId) {
    g_list.count = 0;
    g_list.kind = kind;
    g_list.hasEntry = false;
    g_list.textureId = textureId;
}

void GR_Primitive_BeginEntry(int32_t kind, const CTPageEntry* entry) {
    // Begin clears hasEntry, so it must run before the flag is set below. A null entry leaves an
    // untextured list.
    GR_Primitive_Begin(kind, entry ? entry->texture : -1);
    if (!entry) return;
    g_list.hasEntry = true;
    // The entry is copied, so the caller's pointer need not outlive this call.
    g_list.entry = *entry;
    CTexture* page = GR_Texture_GetTexture(entry->texture);
    // A missing page or zero size falls back to 1, which keeps the division in Stage defined.
    g_list.pageWidth = page && page->width > 0 ? static_cast<float>(page->width) : 1.0f;
    g_list.pageHeight = page && page->height > 0 ? static_cast<float>(page->height) : 1.0f;
}

void GR_Primitive_AddVertex(float x, float y) { Stage(x, y, 0.0f, 0.0f, GR_GetColour()); }
void GR_Primitive_AddVertexColour(float x, float y, uint32_t colour, float alpha) {
    Stage(x, y, 0.0f, 0.0f, StagedWord(colour, alpha));
}
void GR_Primitive_AddVertexTexture(float x, float y, float u, float v) { Stage(x, y, u, v, GR_GetColour()); }
void GR_Primitive_AddVertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha) {
    Stage(x, y, u, v, StagedWord(colour, alpha));
}

void GR_Primitive_End() {
    if (WholePrimitives(g_list.kind, g_list.count) <= 0) return;
    // The id is looked up again here, so a texture gone since Begin turns into a null texture.
    CTexture* texture = GR_Texture_Exists(g_list.textureId) ? GR_Texture_GetTexture(g_list.textureId) : nullptr;
    // The stride of 24 must equal sizeof(Vertex24), which sizes the copy below.
    void* out = VertexBuilder_AllocVerts(g_list.kind, texture, 24, g_list.count);
    if (out) std::memcpy(out, g_list.vertices, sizeof(Vertex24) * static_cast<size_t>(g_list.count));
}

void GR_Primitive_Reset() {
    g_list.count = 0;
    g_list.kind = 0;
    g_list.textureId = -1;
    g_list.hasEntry = false;
}

int32_t GR_Primitive_Count() { return g_list.count; }
