// vertex_builder.cpp - the batch, the ring of dynamic vertex buffers and the draws of the built-in
// programs.
#include "gfx/batch/vertex_builder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx/shader/default_shaders.h"
#include "gfx/device/device.h"
#include "gfx/gl/gl_device.h"
#include "gfx/shader/shader.h"
#include "gfx/state/state_manager.h"
#include "gfx/state/state_objects.h"
#include "gfx/texture/texture.h"
#include "gfx/batch/vertex_format.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"

namespace {

// One request is clamped to kMaxVerts, and kMaxBytes is the least size of a ring buffer: 0x90000
// is 16384 * 36, so a full request in the widest built-in layout fits in one buffer.
constexpr int32_t kMaxVerts = 16384;
constexpr int32_t kMaxBytes = 0x90000;

struct RingRecord {
    RingRecord* next;
    GfxGLBuffer buffer;
    uint32_t flags;
    uint32_t layout;
    int32_t stride;
    int32_t offset;
    int32_t size;
    // Frame of the last batch written here. Ring_Take rewinds a record to offset 0 once this frame
    // is past, so vertices drawn in the current frame are not overwritten.
    uint64_t stamp;
};

// The vertex array of a user format, made on first draw (format ids are never reused).
struct UserLayout {
    uint32_t format;
    GfxGLLayout layout;
};

// AllocVerts gathers vertices in the staging memory, and Flush copies them into a ring record and
// draws them through DrawWith. A kind of -1 means that no batch is open; texture, layout and
// stride then still hold the last batch's values.
struct Batcher {
    int32_t kind = -1;
    CTexture* texture = nullptr;
    uint32_t layout = 0;
    int32_t stride = 0;
    int32_t count = 0;
    // Set when the next request must open a new batch: after a reset, or when the open batch is a
    // strip or fan, whose vertices would run into those of the next one.
    bool joinBreak = false;
    int32_t indexCount = 0;
    std::vector<uint32_t> indices;  // the indexed batch's indices (grown, never shrunk)
    uint8_t* staging = nullptr;
    size_t stagingSize = 0;
    // Counted in vertices of the stride in use when the staging area last grew. After a layout
    // change it is a batching limit; the byte check in AllocVerts is what guards the memory.
    int32_t capacity = 0;
    RingRecord* ring = nullptr;
    RingRecord* current = nullptr;
    VertexBuilderStats stats = {};
    uint32_t programs[DEFAULT_PROGRAMS] = {};
    GfxGLLayout layout16, layout24, layout36;
    std::vector<UserLayout> userLayouts;
    bool objectsMade = false;
    VertexBuilderDrawObserver observer = nullptr;
};

Batcher g_vb;

void DrawWith(int32_t kind, int32_t count, int32_t byteOffset, uint32_t layout, GfxGLBuffer* buffer, int32_t indexAt);

size_t NextPowerOfTwo(size_t value) {
    size_t result = 1;
    while (result < value) result *= 2;
    return result;
}

// The fewest vertices that make one primitive of a kind.
int32_t MinimumVertices(int32_t kind) {
    switch (kind) {
        case PRIM_LINELIST:
        case PRIM_LINESTRIP: return 2;
        case PRIM_TRIANGLELIST:
        case PRIM_TRIANGLESTRIP:
        case PRIM_TRIANGLEFAN: return 3;
        default: return 1;
    }
}

// A ring record with room for `bytes`: the current one when it has room after its write offset, else
// one last used in an earlier frame, else a new one.
RingRecord* Ring_Take(int32_t bytes, int32_t stride) {
    RingRecord* current = g_vb.current;
    if (current) {
        // Rounds the write offset up to a whole vertex of this stride, since the previous batch
        // may have had another one: offset 100 with stride 24 becomes 120.
        current->offset = (current->offset + stride - 1) / stride * stride;
        if (current->size >= current->offset + bytes) return current;
    }
    uint64_t frame = GR_D3D_FrameStamp();
    if (g_vb.ring) {
        // The search begins after the current record and wraps at the tail, so it visits each
        // record at most once. Records match by size and age, not by layout.
        RingRecord* start = current && current->next ? current->next : g_vb.ring;
        RingRecord* record = start;
        int32_t searched = 0;
        do {
            ++searched;
            if (record->size >= bytes && record->stamp + 1 <= frame) {
                g_vb.stats.longestRingSearch = std::max(g_vb.stats.longestRingSearch, searched);
                record->offset = 0;
                g_vb.current = record;
                return record;
            }
            record = record->next ? record->next : g_vb.ring;
        } while (record != start);
        g_vb.stats.longestRingSearch = std::max(g_vb.stats.longestRingSearch, searched);
    }
    auto* record = static_cast<RingRecord*>(MemoryManager::Alloc(sizeof(RingRecord), __FILE__, __LINE__, true));
    if (!record) return nullptr;  // refused: as when the device refuses the buffer
    // Rounds up to whole vertices, so the buffer holds at least `bytes` and at least kMaxBytes:
    // stride 28 gives 21066 vertices, or 589848 bytes.
    int32_t vertices = (std::max(bytes, kMaxBytes) + stride - 1) / stride;
    if (!VertexBuffer_CreateDevice(&record->buffer, g_vb.layout, vertices, 2)) {
        MemoryManager::Free(record);
        return nullptr;
    }
    record->flags = 2;
    record->layout = g_vb.layout;
    record->stride = stride;
    record->size = vertices * stride;
    // Appending at the tail keeps the list in order of creation, which VertexBuilder_GetRingSizes
    // relies on to answer oldest first.
    RingRecord** link = &g_vb.ring;
    while (*link) link = &(*link)->next;
    *link = record;
    ++g_vb.stats.ringSize;
    g_vb.current = record;
    return record;
}

// The layouts remember the buffer their pointers were set for; a new buffer may reuse the name.
void ForgetBoundBuffers() {
    g_vb.layout16.boundBuffer = g_vb.layout24.boundBuffer = g_vb.layout36.boundBuffer = 0;
    for (UserLayout& user : g_vb.userLayouts) user.layout.boundBuffer = 0;
}

void ReleaseUserLayouts() {
    for (UserLayout& user : g_vb.userLayouts) GfxGL_ReleaseLayout(&user.layout);
    g_vb.userLayouts.clear();
}

// The built-in programs read position (location 0), colour (1), texture coordinates (2) and the
// normal (3): the first element of each of those usages feeds them. An element the programs
// cannot read as floats is left out (the program then sees the attribute's default).
bool UserAttribute(const VertexElement& e, GfxGLAttribute* out) {
    int32_t location;
    switch (e.usage) {
        case VERTEX_USAGE_POSITION: location = 0; break;
        case VERTEX_USAGE_COLOUR: location = 1; break;
        case VERTEX_USAGE_TEXCOORD: location = 2; break;
        case VERTEX_USAGE_NORMAL: location = 3; break;
        default: return false;
    }
    // The float types are numbered 1 to 4, so the type doubles as the component count. Four
    // unsigned bytes (type 6) fall through to the refusal.
    if (e.type >= VERTEX_TYPE_FLOAT1 && e.type <= VERTEX_TYPE_FLOAT4) {
        *out = {location, e.type, false, e.offset};
    } else if (e.type == VERTEX_TYPE_COLOUR) {
        *out = {location, 4, true, e.offset};
    } else {
        return false;
    }
    return true;
}

// The vertex array of a user format for the built-in programs; null when the format has no
// position the programs can read.
GfxGLLayout* UserLayoutFor(uint32_t id) {
    for (UserLayout& user : g_vb.userLayouts) {
        // An entry without a vertex array records an earlier failure, so that the format is not
        // tried again on every draw.
        if (user.format == id) return user.layout.vertexArray ? &user.layout : nullptr;
    }
    CVertexFormat* format = VertexFormat_Find(static_cast<int32_t>(id));
    if (!format || format->stride <= 0) return nullptr;
    GfxGLAttribute attributes[8];
    int32_t count = 0;
    bool seen[4] = {};
    for (const VertexElement& e : format->elements) {
        GfxGLAttribute a;
        // UserAttribute must run before the `seen` test because it sets the location. An
        // unreadable element does not claim its location, so a later readable one of the same
        // usage can still feed it.
        if (count < 8 && UserAttribute(e, &a) && !seen[a.location]) {
            seen[a.location] = true;
            attributes[count++] = a;
        }
    }
    UserLayout user{id, {}};
    if (seen[0]) GfxGL_CreateLayout(&user.layout, format->stride, attributes, count);
    g_vb.userLayouts.push_back(user);
    // The pointer leads into the vector: adding or erasing an entry can make it invalid, so use it
    // for the draw at hand and don't keep it.
    return user.layout.vertexArray ? &g_vb.userLayouts.back().layout : nullptr;
}

// The built-in program that draws a user format, by its usage mask.
int32_t UserProgram(uint32_t id) {
    CVertexFormat* format = VertexFormat_Find(static_cast<int32_t>(id));
    const uint32_t mask = format ? format->usageMask : 0;
    // The masks must match exactly. Usages 1, 2 and 4 give 2 + 4 + 16 = 0x16; one more usage, such
    // as a tangent, sends the format to the last return, as does an unknown id.
    if (mask == VERTEX_MASK_POSITION_COLOUR_TEXCOORD) return DEFAULT_PROGRAM_D;
    if (mask == VERTEX_MASK_POSITION_COLOUR_TEXCOORD_NORMAL) {
        return StateManagerM::LightingEnabled() ? DEFAULT_PROGRAM_B : DEFAULT_PROGRAM_A;
    }
    return DEFAULT_PROGRAM_C;
}

void Ring_Release() {
    ForgetBoundBuffers();
    while (g_vb.ring) {
        RingRecord* next = g_vb.ring->next;
        GfxGL_ReleaseBuffer(&g_vb.ring->buffer);
        MemoryManager::Free(g_vb.ring);
        g_vb.ring = next;
    }
    g_vb.current = nullptr;
    g_vb.stats.ringSize = 0;
}

// Drops the batch without drawing it. The staging memory stays allocated for the next batch, and
// joinBreak makes the next request open one.
void ResetBatch() {
    g_vb.kind = -1;
    g_vb.joinBreak = true;
    g_vb.count = 0;
    g_vb.indexCount = 0;
}

// Each entry is location, component count, normalised flag and byte offset, and must agree with
// Vertex16, Vertex24 and Vertex36. The first failure stops the chain, and the caller then leaves
// objectsMade false.
bool MakeLayouts() {
    static const GfxGLAttribute k16[] = {{0, 3, false, 0}, {1, 4, true, 12}};
    static const GfxGLAttribute k24[] = {{2, 2, false, 0}, {1, 4, true, 8}, {0, 3, false, 12}};
    static const GfxGLAttribute k36[] = {{0, 3, false, 0}, {3, 3, false, 12}, {1, 4, true, 24}, {2, 2, false, 28}};
    return GfxGL_CreateLayout(&g_vb.layout16, 16, k16, 2) && GfxGL_CreateLayout(&g_vb.layout24, 24, k24, 3) &&
           GfxGL_CreateLayout(&g_vb.layout36, 36, k36, 4);
}

}  // namespace

// Overwrites the whole state without releasing what it held, so it belongs before any staging
// memory, ring buffer or layout has been made.
void VertexBuilder_InitModule() {
    g_vb = Batcher{};
    ResetBatch();
}

int32_t VertexBuilder_LayoutStride(uint32_t layout) {
    if (layout == 16 || layout == 24 || layout == 36) return static_cast<int32_t>(layout);
    if (layout & VERTEX_FORMAT_USER_BIT) {
        // A format without elements has no size: it is kept at one byte a vertex, and draws nothing.
        if (CVertexFormat* format = VertexFormat_Find(static_cast<int32_t>(layout))) return std::max(format->stride, 1);
    }
    MainConsole->Output("Invalid vertex format: 0x%x\n", layout);
    // One rather than zero, because the stride is a divisor in Ring_Take and in the capacity
    // calculation.
    return 1;
}

// The result points into the staging area and holds until the next request or flush, which may
// move or reuse that memory. A count above kMaxVerts gets room for kMaxVerts vertices. Null means
// that the staging area could not grow.
void* VertexBuilder_AllocVerts(int32_t kind, CTexture* texture, uint32_t layout, int32_t n) {
    n = std::clamp(n, 0, kMaxVerts);
    ++g_vb.stats.requests;
    bool tooSmall = g_vb.count + n > g_vb.capacity;
    // Any difference in what one draw call shares closes the open batch. Dirty states count too:
    // the waiting vertices have to be submitted before those states are forwarded.
    bool newBatch = texture != g_vb.texture || kind != g_vb.kind || layout != g_vb.layout ||
                    CStateManager::AnyDirty() || g_vb.joinBreak || tooSmall;
    int32_t extra;
    if (newBatch) {
        // Saved first because the flush resets the count to 0. With 6 vertices of stride 24 per
        // request, the first takes 256 bytes (capacity 10); the second does not fit, asks for 12
        // and gets 512 bytes (capacity 21), so the third can join it.
        int32_t oldCount = g_vb.count;
        VertexBuilder_Flush();
        g_vb.kind = kind;
        g_vb.texture = texture;
        if (layout != g_vb.layout || g_vb.stride == 0) g_vb.stride = VertexBuilder_LayoutStride(layout);
        g_vb.layout = layout;
        g_vb.joinBreak = kind == PRIM_LINESTRIP || kind == PRIM_TRIANGLESTRIP || kind == PRIM_TRIANGLEFAN;
        // A batch that outgrew the staging area makes room for as much again next time.
        extra = tooSmall ? oldCount : 0;
        if (n + extra > kMaxVerts) extra = 0;
    } else {
        // Counts the whole batch, since the capacity may date from a smaller stride: 1024 bytes at
        // stride 16 give a capacity of 64, but 30 vertices of stride 36 need 1080 bytes. The area
        // then grows with the batch open, which relies on ReAlloc keeping its contents.
        extra = g_vb.count;
    }
    size_t needed = static_cast<size_t>(g_vb.stride) * static_cast<size_t>(n + extra);
    if (g_vb.stagingSize < needed) {
        size_t size = NextPowerOfTwo(needed);
        void* grown = MemoryManager::ReAlloc(g_vb.staging, size, __FILE__, __LINE__);
        if (!grown) return nullptr;
        g_vb.staging = static_cast<uint8_t*>(grown);
        g_vb.stagingSize = size;
        g_vb.capacity = static_cast<int32_t>(size / static_cast<size_t>(g_vb.stride));
    }
    uint8_t* out = g_vb.staging + static_cast<size_t>(g_vb.stride) * g_vb.count;
    g_vb.count += n;
    return out;
}

// Takes vertices off the end by lowering the count; the next request writes over them. A negative
// count changes nothing, and too large a one empties the batch.
void VertexBuilder_ReleaseVerts(int32_t count) { g_vb.count = std::max(0, g_vb.count - std::max(0, count)); }

void* VertexBuilder_AllocIndexed(CTexture* texture, uint32_t layout, int32_t count, int32_t indices, uint32_t** indexOut,
                                 uint32_t* first) {
    // Refuses an oversized count rather than letting AllocVerts clamp it, because *first is worked
    // out by subtracting the full count.
    if (count < 0 || count > kMaxVerts || indices < 0) return nullptr;
    void* vertices = VertexBuilder_AllocVerts(PRIM_TRIANGLELIST_INDEXED, texture, layout, count);
    if (!vertices) return nullptr;
    // Read after AllocVerts, which may have flushed and set indexCount to 0. Two joined quads of 4
    // vertices and 6 indices get *first 0 and 4, and the second quad's indices start at entry 6.
    // The resize can move the array, so earlier index pointers do not outlive this call.
    const size_t needed = static_cast<size_t>(g_vb.indexCount) + static_cast<size_t>(indices);
    if (g_vb.indices.size() < needed) g_vb.indices.resize(NextPowerOfTwo(needed));
    *indexOut = g_vb.indices.data() + g_vb.indexCount;
    *first = static_cast<uint32_t>(g_vb.count - count);
    g_vb.indexCount += indices;
    return vertices;
}

// Closes the open batch whether or not it could be drawn: with no device, too few vertices or no
// ring buffer, its vertices are dropped.
void VertexBuilder_Flush() {
    if (g_vb.kind != -1) {
        g_vb.stats.largestBatch = std::max(g_vb.stats.largestBatch, g_vb.count);
        int32_t drawKind = g_vb.kind, drawCount = g_vb.count;
        if (g_vb.kind == PRIM_TRIANGLEFAN) {
            drawKind = PRIM_TRIANGLELIST;
            // A fan of 5 becomes 3 * 5 - 6 = 9 list vertices, the triangles (0,1,2), (0,2,3) and
            // (0,3,4).
            drawCount = 3 * g_vb.count - 6;
        }
        // An indexed batch carries its indices after its vertices, in the same buffer.
        const bool indexed = g_vb.kind == PRIM_TRIANGLELIST_INDEXED;
        int32_t indexAt = 0;
        if (indexed) {
            drawKind = PRIM_TRIANGLELIST;
            // Drops the indices of an incomplete last triangle. The index data begins at a
            // multiple of 4 bytes: 4 vertices of stride 24 put it at 96, and 6 indices bring the
            // total to 120 bytes.
            drawCount = g_vb.indexCount / 3 * 3;
            indexAt = (g_vb.count * g_vb.stride + 3) / 4 * 4;
        }
        // Fewer vertices than one primitive draw nothing (a short fan would give a negative count).
        RingRecord* record = nullptr;
        int32_t bytes = indexed ? indexAt + drawCount * 4 : drawCount * g_vb.stride;
        const bool enough = indexed ? drawCount >= 3 && g_vb.count > 0 : g_vb.count >= MinimumVertices(g_vb.kind);
        if (enough && GR_D3D_IsReady() && g_vb.objectsMade) {
            record = Ring_Take(bytes, g_vb.stride);
        }
        void* target = record ? GfxGL_MapBuffer(&record->buffer, record->offset, bytes, record->offset == 0) : nullptr;
        if (target) {
            // Marks the record as used in this frame, so that Ring_Take can go on filling it while
            // it is current but does not rewind it before a later frame.
            record->stamp = GR_D3D_FrameStamp();
            if (g_vb.kind == PRIM_TRIANGLEFAN) {
                auto* out = static_cast<uint8_t*>(target);
                const size_t stride = static_cast<size_t>(g_vb.stride);
                for (int32_t i = 1; i + 1 < g_vb.count; ++i) {
                    std::memcpy(out, g_vb.staging, stride);
                    // One copy brings both outer corners, since vertices i and i + 1 are
                    // neighbours in the staging area.
                    std::memcpy(out + stride, g_vb.staging + stride * i, stride * 2);
                    out += stride * 3;
                }
            } else if (indexed) {
                std::memcpy(target, g_vb.staging, static_cast<size_t>(g_vb.count) * static_cast<size_t>(g_vb.stride));
                std::memcpy(static_cast<uint8_t*>(target) + indexAt, g_vb.indices.data(), static_cast<size_t>(drawCount) * 4);
            } else {
                std::memcpy(target, g_vb.staging, static_cast<size_t>(bytes));
            }
            GfxGL_UnmapBuffer(&record->buffer);
            GR_D3D_SetTexture(Shader_BaseTextureStage(), g_vb.texture);
            DrawWith(drawKind, drawCount, record->offset, g_vb.layout, &record->buffer, indexed ? record->offset + indexAt : -1);
            // Moved on after the draw, which needs the old offset. The counter below takes
            // vertices as submitted, so a fan of 5 adds 9 and an indexed batch adds its indices.
            record->offset += bytes;
            g_vb.stats.verticesDrawn += static_cast<uint32_t>(drawCount);
        }
        ResetBatch();
    }
    // Runs even when no batch was open, and after the draw, so that state changes made since the
    // vertices were queued are forwarded behind them.
    CStateManager::Flush();
}

// Each output may be null. With no open batch the count is 0 and the kind -1, while texture and
// layout still show the last batch.
const void* VertexBuilder_PendingVerts(int32_t* count, int32_t* kind, const CTexture** texture, uint32_t* layout) {
    if (count) *count = g_vb.kind == -1 ? 0 : g_vb.count;
    if (kind) *kind = g_vb.kind;
    if (texture) *texture = g_vb.texture;
    if (layout) *layout = g_vb.layout;
    return g_vb.staging;
}

int32_t VertexBuilder_GetMaxVerts() { return kMaxVerts; }
int32_t VertexBuilder_GetMaxBytes() { return kMaxBytes; }
// Fans are refused because it is Flush that turns them into triangle lists, and a draw straight
// from a device buffer skips that step.
bool VertexBuilder_CanDrawDirect(int32_t kind) { return kind != PRIM_TRIANGLEFAN; }
bool VertexBuilder_SupportsStaticBuffers() { return true; }

void VertexBuilder_Draw(int32_t kind, int32_t count, int32_t byteOffset, uint32_t layout, GfxGLBuffer* buffer) {
    DrawWith(kind, count, byteOffset, layout, buffer, -1);
}

namespace {

// One draw through the current user shader or the built-in program of the layout; with an index
// offset, `count` indices of a triangle list stored in the same buffer.
void DrawWith(int32_t kind, int32_t count, int32_t byteOffset, uint32_t layout, GfxGLBuffer* buffer, int32_t indexAt) {
    VertexBuilder_LayoutStride(layout);  // reports an unknown format
    GfxGLLayout* input = nullptr;
    uint32_t program = 0;
    // A current user shader draws with its own program and vertex arrays.
    const bool userShader = Shader_PrepareDraw(layout, &program, &input);
    // Zero skips the built-in choices when a user shader has supplied the program and input.
    // Layout 0 without such a shader leaves both unset and ends in the failure message below.
    switch (userShader ? 0u : layout) {
        case 0: break;
        case 16: input = &g_vb.layout16; program = g_vb.programs[DEFAULT_PROGRAM_C]; break;
        case 24: input = &g_vb.layout24; program = g_vb.programs[DEFAULT_PROGRAM_D]; break;
        case 36:
            input = &g_vb.layout36;
            program = g_vb.programs[StateManagerM::LightingEnabled() ? DEFAULT_PROGRAM_B : DEFAULT_PROGRAM_A];
            break;
        default:
            if (layout & VERTEX_FORMAT_USER_BIT) {
                input = UserLayoutFor(layout);
                program = g_vb.programs[UserProgram(layout)];
            }
            break;
    }
    if (!input || !input->vertexArray || !program) {
        MainConsole->Output("Draw failed due to invalid input layout\n");
        return;
    }
    StateManagerM::Apply(!userShader);
    if (indexAt >= 0) GfxGL_DrawIndexedTriangles(input, buffer, byteOffset, indexAt, count, program);
    else GfxGL_DrawBuffer(kind, input, buffer, byteOffset, count, program);
    // Reached by issued draws alone; one that failed above is neither counted nor observed.
    ++g_vb.stats.drawCalls;
    if (g_vb.observer) g_vb.observer(kind, count, GR_D3D_GetStageTexture(0), layout);
}

}  // namespace

void VertexBuilder_CreateDefaultShaders() {
    // Releases the earlier objects first, so the call can be repeated. Any batch still waiting is
    // dropped undrawn.
    VertexBuilder_Release();
    bool made = DefaultShaders_Create(g_vb.programs) && MakeLayouts();
    g_vb.objectsMade = made;
    GfxGL_CheckErrors("VertexBuilder_CreateDefaultShaders", __FILE__, __LINE__);
}

// Leaves the staging memory and the index array allocated; they do not belong to the device. Flush
// draws nothing until the default shaders are created again.
void VertexBuilder_Release() {
    Ring_Release();
    DefaultShaders_Release(g_vb.programs);
    GfxGL_ReleaseLayout(&g_vb.layout16);
    GfxGL_ReleaseLayout(&g_vb.layout24);
    GfxGL_ReleaseLayout(&g_vb.layout36);
    ReleaseUserLayouts();
    g_vb.objectsMade = false;
    ResetBatch();
}

void VertexBuilder_ForgetTexture(CTexture* texture) {
    if (g_vb.texture != texture) return;
    if (g_vb.kind != -1) VertexBuilder_Flush();
    // The pointer outlives its batch, so it is cleared even when nothing was waiting; otherwise
    // PendingVerts could hand out a texture that is gone.
    g_vb.texture = nullptr;
}

// Vertices still waiting are discarded, so flush before calling this. The ring size is carried
// over because the buffers live on across frames.
void VertexBuilder_EndScene() {
    ResetBatch();
    uint32_t ringSize = static_cast<uint32_t>(g_vb.stats.ringSize);
    g_vb.stats = VertexBuilderStats{};
    g_vb.stats.ringSize = static_cast<int32_t>(ringSize);
}

VertexBuilderStats VertexBuilder_GetStats() { return g_vb.stats; }

int32_t VertexBuilder_GetRingSizes(int32_t* out, int32_t max) {
    int32_t n = 0;
    for (RingRecord* record = g_vb.ring; record; record = record->next) {
        // Counting goes on past `max`, so a caller can pass 0 to learn how much room it needs.
        if (n < max) out[n] = record->size;
        ++n;
    }
    return n;
}

void VertexBuilder_SetDrawObserver(VertexBuilderDrawObserver observer) { g_vb.observer = observer; }

bool VertexBuffer_CreateDevice(GfxGLBuffer* buffer, uint32_t layout, int32_t vertexCount, uint32_t flags) {
    int32_t stride = VertexBuilder_LayoutStride(layout);
    return GfxGL_CreateBuffer(buffer, vertexCount * stride, (flags & 2) != 0);
}

void VertexBuffer_UpdateDevice(GfxGLBuffer* buffer, const void* data, int32_t bytes) {
    // Clips the copy to the buffer's own size, so surplus data is left out.
    GfxGL_UpdateBuffer(buffer, data, std::min(bytes, buffer->bytes));
}

void VertexBuffer_ReleaseDevice(GfxGLBuffer* buffer) {
    ForgetBoundBuffers();
    GfxGL_ReleaseBuffer(buffer);
}

// Flush before calling this, as the vertex format functions do: drawing a waiting batch could make
// the vertex array again. After an erase the index stays put, because the next entry has moved
// into its place.
void VertexBuilder_ForgetFormat(int32_t id) {
    for (size_t i = 0; i < g_vb.userLayouts.size();) {
        if (id == -1 || g_vb.userLayouts[i].format == static_cast<uint32_t>(id)) {
            GfxGL_ReleaseLayout(&g_vb.userLayouts[i].layout);
            g_vb.userLayouts.erase(g_vb.userLayouts.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void VertexBuffer_DrawDevice(int32_t kind, int32_t count, int32_t byteOffset, uint32_t layout, CTexture* texture,
                             GfxGLBuffer* buffer) {
    if (!buffer || !buffer->id) return;
    // This draw bypasses the batch, so vertices queued earlier must go out first to keep the
    // drawing order.
    VertexBuilder_Flush();
    GR_D3D_SetTexture(Shader_BaseTextureStage(), texture);
    VertexBuilder_Draw(kind, count, byteOffset, layout, buffer);
}
