// vertex_buffer.cpp - vertex buffer records, their table, growth, begin/end, freeze and submission.
#include "gfx/batch/vertex_buffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "data/buffer/buffer_graphics.h"
#include "gfx/device/device.h"
#include "gfx/device/device_links.h"
#include "gfx/shader/shader.h"
#include "gfx/gl/gl_device.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/batch/vertex_format.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"

namespace {

// Keeps vertex buffers in a table of owned pointers, where the index is the handle callers hold. A
// buffer is reset by begin, filled at its write position with room made on demand, and given its
// contents format by end. It can then be frozen, which moves its bytes to a device buffer and
// drops the CPU copy. Submission draws a frozen buffer directly and copies any other into the
// vertex builder, in pieces if it is too large.
std::vector<CVertexBuffer*> g_slots;
Seam<VertexSubmitObserver> g_submitObserver{"VertexBuffer_SetSubmitObserver", SeamNeed::kOptional};

// The observer hears of the vertex count before the space is requested, so it also counts requests
// that are then refused.
void* Request(int32_t kind, CTexture* texture, uint32_t layout, int32_t count) {
    if (g_submitObserver) g_submitObserver(count);
    return VertexBuilder_AllocVerts(kind, texture, layout, count);
}

// Frees everything the record owns, but not its slot in the table: the caller must clear that, or
// the index would still lead to freed memory.
void Destroy(CVertexBuffer* vb) {
    if (!vb) return;
    MemoryManager::Free(vb->data);
    if (vb->device) {
        VertexBuffer_ReleaseDevice(vb->device);
        delete vb->device;
    }
    delete vb;
}

// The caller receives the buffer's own byte pointer, not a copy, so it goes stale once the buffer
// grows, is frozen or is deleted. The size is 0 when the format id no longer resolves, even though
// hasFormat may be true.
bool FindForBuffers(int32_t index, BufferVertexSource* out) {
    const CVertexBuffer* vb = VertexBuffer_Get(index);
    if (!vb) return false;
    const CVertexFormat* format = VertexFormat_Find(vb->contentsFormat);
    out->bytes = vb->data;
    out->vertexCount = vb->vertexCount;
    out->frozen = vb->frozen != 0;
    out->hasFormat = vb->contentsFormat != -1;
    out->vertexSize = format ? format->stride : 0;
    return true;
}

const BufferVertexService kBufferService = {FindForBuffers};

// Primitive unit of a split submission (0: the kind cannot be split).
int32_t SplitUnit(int32_t kind) {
    switch (kind) {
        case PRIM_POINTLIST: return 1;
        case PRIM_LINELIST: return 2;
        case PRIM_TRIANGLELIST: return 3;
        // In strips and fans, neighbouring primitives share vertices, so cutting the list would
        // lose the primitives across the cut.
        default: return 0;
    }
}

}  // namespace

// Room for `bytes` more at the write position: capacity + capacity / 2 + bytes, the tail cleared.
bool VertexBuffer_MakeRoom(CVertexBuffer* vb, uint32_t bytes) {
    // The sum is done in 64 bits so it cannot wrap and pass the test wrongly. With capacity 100,
    // position 90 and 20 more bytes, the new capacity is 100 + 50 + 20 = 170.
    if (uint64_t{vb->writePosition} + bytes <= vb->capacity) return true;
    const uint64_t grown = uint64_t{vb->capacity} + vb->capacity / 2 + bytes;
    if (grown > 0x7FFFFFFFu) {
        Error_Runtime("Out of memory: a vertex buffer cannot grow past 2 GiB");
        return false;
    }
    auto* data = static_cast<uint8_t*>(MemoryManager::ReAlloc(vb->data, static_cast<size_t>(grown), __FILE__, __LINE__));
    // The record is changed only after success, so on failure it keeps its old pointer and
    // capacity.
    if (!data) return false;
    std::memset(data + vb->capacity, 0, static_cast<size_t>(grown - vb->capacity));
    vb->data = data;
    vb->capacity = static_cast<uint32_t>(grown);
    return true;
}

void VertexBuffer_InitModule() {
    // Starting the module again drops every existing buffer, so earlier indices stop being valid.
    VertexBuffer_FreeAll();
    g_GfxLinks.releaseVertexBufferDevices = VertexBuffer_ReleaseAllDevice;
    BufferGraphics_SetVertexService(&kBufferService);
}

void VertexBuffer_FreeAll() {
    for (CVertexBuffer*& vb : g_slots) {
        Destroy(vb);
        vb = nullptr;
    }
    g_slots.clear();
    g_slots.shrink_to_fit();
}

int32_t VertexBuffer_Create(uint32_t size) {
    auto* vb = new CVertexBuffer();
    vb->data = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true));
    vb->capacity = vb->data ? size : 0;  // a refused block leaves an empty buffer that grows on its first write
    // The lowest empty slot is used first, so the index of a deleted buffer is handed out again. A
    // full table doubles from 32, and the new buffer takes the first added slot. Growth moves only
    // the pointers, so records already fetched stay valid.
    auto slot = std::find(g_slots.begin(), g_slots.end(), nullptr);
    if (slot == g_slots.end()) {
        const size_t old = g_slots.size();
        g_slots.resize(old == 0 ? 32 : old * 2, nullptr);
        slot = g_slots.begin() + static_cast<std::ptrdiff_t>(old);
    }
    *slot = vb;
    return static_cast<int32_t>(slot - g_slots.begin());
}

CVertexBuffer* VertexBuffer_Get(int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(g_slots.size()) ? g_slots[static_cast<size_t>(index)] : nullptr;
}

// Counts empty slots too, so it is an upper bound for walking the indices, not the number of live
// buffers.
int32_t VertexBuffer_SlotCount() { return static_cast<int32_t>(g_slots.size()); }

bool VertexBuffer_Delete(int32_t index) {
    CVertexBuffer* vb = VertexBuffer_Get(index);
    if (!vb) return false;
    Destroy(vb);
    g_slots[static_cast<size_t>(index)] = nullptr;
    return true;
}

void VertexBuffer_Begin(int32_t index, int32_t formatId) {
    CVertexBuffer* vb = VertexBuffer_Get(index);
    if (!vb || vb->frozen) {
        Error_Runtime("Illegal vertex buffer specified");
        return;
    }
    CVertexFormat* format = VertexFormat_Find(formatId);
    if (!format) {
        Error_Runtime("Illegal vertex format specified");
        return;
    }
    // Rewinds without releasing or clearing the bytes. The contents format is left alone until
    // VertexBuffer_End, so in between the buffer still carries the format of its previous
    // contents.
    vb->writtenBits = 0;
    vb->writingFormat = formatId;
    vb->writePosition = 0;
    vb->vertexCount = 0;
    vb->elementIndex = 0;
    vb->elementCount = static_cast<uint32_t>(format->ElementCount());
    vb->writingRecord = format;
}

void VertexBuffer_End(int32_t index) {
    CVertexBuffer* vb = VertexBuffer_Get(index);
    if (!vb || vb->frozen) {
        Error_Runtime("Illegal vertex buffer specified.");
        return;
    }
    // Leftover bits mean that the current vertex has only some of its elements. The buffer stays
    // in writing state, so the vertex can be completed and end called again.
    if (vb->writtenBits != 0) {
        Error_Runtime("Must finish writing vertex before end.");
        return;
    }
    vb->contentsFormat = vb->writingFormat;
    vb->writingFormat = -1;
    vb->writingRecord = nullptr;
}

void VertexBuffer_Freeze(CVertexBuffer* vb) {
    auto* device = new GfxGLBuffer();
    vb->device = device;
    // A buffer the device cannot hold stays an ordinary CPU buffer.
    if (!GR_D3D_IsReady() ||
        !VertexBuffer_CreateDevice(device, static_cast<uint32_t>(vb->contentsFormat), vb->vertexCount, 0)) {
        VertexBuffer_ReleaseDevice(device);
        delete device;
        vb->device = nullptr;
        vb->frozen = 0;
        return;
    }
    // The upload must come before the free, since it reads the CPU block. From here on begin and
    // end refuse the buffer.
    VertexBuffer_UpdateDevice(device, vb->data, static_cast<int32_t>(vb->writePosition));
    vb->frozen = 1;
    MemoryManager::Free(vb->data);
    vb->data = nullptr;
}

void VertexBuffer_SetSubmitObserver(VertexSubmitObserver observer) { g_submitObserver = observer; }

// Buffers stay marked frozen and their CPU bytes are already gone, so VertexBuffer_Submit draws
// nothing for them afterwards.
void VertexBuffer_ReleaseAllDevice() {
    for (CVertexBuffer* vb : g_slots) {
        if (!vb || !vb->device) continue;
        VertexBuffer_ReleaseDevice(vb->device);
        delete vb->device;
        vb->device = nullptr;
    }
}

namespace {

// The default programs draw: no shader is current, or the current one has no device objects.
bool NoUserShader() {
    const CShader* current = Shader_Current();
    return !current || !GR_D3D_Shader_GetObject(current->deviceObject);
}

}  // namespace

void VertexBuffer_Submit(CVertexBuffer* vb, int32_t kind, CTexture* texture) {
    if (vb->frozen) {
        if (vb->device && VertexBuilder_CanDrawDirect(kind)) {
            // Vertices still waiting in the builder were submitted earlier, so they are flushed
            // first to keep the drawing order.
            VertexBuilder_Flush();
            VertexBuffer_DrawDevice(kind, vb->vertexCount, 0, static_cast<uint32_t>(vb->contentsFormat), texture,
                                    vb->device);
        }
        return;
    }
    const CVertexFormat* format = VertexFormat_Find(vb->contentsFormat);
    if (!format) {
        Error_Report("vertex_submit: vertex format invalid", true);
        return;
    }
    if (NoUserShader() && (format->usageMask & VERTEX_MASK_POSITION_COLOUR) != VERTEX_MASK_POSITION_COLOUR) {
        Error_Report("vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need "
                     "position and colour)",
                     true);
        return;
    }
    const int64_t stride = format->stride;
    if (stride <= 0 || !vb->data) return;
    // A rewrite in another format may have counted more vertices than the old stride finds bytes for.
    const int64_t n = std::min<int64_t>(vb->vertexCount, vb->capacity / stride);
    const uint32_t layout = static_cast<uint32_t>(vb->contentsFormat);
    if (stride * n < VertexBuilder_GetMaxBytes() && n < VertexBuilder_GetMaxVerts()) {
        if (void* out = Request(kind, texture, layout, static_cast<int32_t>(n))) {
            std::memcpy(out, vb->data, static_cast<size_t>(stride * n));
        }
        return;
    }
    const int32_t unit = SplitUnit(kind);
    // An oversized buffer of a kind that cannot be split is not drawn at all.
    if (unit == 0) return;
    // Both limits apply, and the chunk is then cut to whole primitives. If the limits allow 277
    // vertices, triangles go in chunks of 276, so none is torn between two requests.
    int64_t chunk = std::min<int64_t>(VertexBuilder_GetMaxBytes() / stride, VertexBuilder_GetMaxVerts());
    chunk -= chunk % unit;
    if (chunk <= 0) return;
    const uint8_t* from = vb->data;
    for (int64_t left = n; left > 0;) {
        const int64_t k = std::min(left, chunk);
        void* out = Request(kind, texture, layout, static_cast<int32_t>(k));
        // A refusal abandons the rest; chunks already copied are still drawn.
        if (!out) return;
        std::memcpy(out, from, static_cast<size_t>(k * stride));
        from += k * stride;
        left -= k;
    }
}
