// embedded_images.cpp - the table of the runner's own images and the textures made from it.
#include "gfx/texture/embedded_images.h"

#include <mutex>
#include <vector>

#include "gfx/texture/texture.h"

namespace {

struct EmbeddedBlock {
    const uint8_t* data;
    size_t size;
    bool made;  // false: the source has not been asked for it yet
};

struct EmbeddedTable {
    EmbeddedBlockSource source = nullptr;
    std::vector<EmbeddedBlock> blocks;
};

// Blocks are made on first use from whichever thread asks first (texture loads may run off the
// main thread), so the table is read and filled under one lock.
std::mutex g_embeddedLock;
EmbeddedTable g_embedded;

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

void GR_RegisterEmbeddedImages(const uint8_t* table, size_t size) {
    std::lock_guard<std::mutex> hold(g_embeddedLock);
    g_embedded = EmbeddedTable{};
    if (!table || size < 4) return;
    const uint32_t count = ReadU32(table);
    if (count > (size - 4) / 8) return;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t blockSize = ReadU32(table + 4 + i * 8), offset = ReadU32(table + 8 + i * 8);
        const bool inside = offset <= size && blockSize <= size - offset;
        g_embedded.blocks.push_back(inside ? EmbeddedBlock{table + offset, blockSize, true} : EmbeddedBlock{nullptr, 0, true});
    }
}

void GR_RegisterEmbeddedImageSource(int32_t count, EmbeddedBlockSource source) {
    std::lock_guard<std::mutex> hold(g_embeddedLock);
    g_embedded = EmbeddedTable{};
    if (!source || count <= 0) return;
    g_embedded.source = source;
    g_embedded.blocks.assign(static_cast<size_t>(count), EmbeddedBlock{nullptr, 0, false});
}

const uint8_t* GR_EmbeddedImageBlock(int32_t n, size_t* size) {
    std::lock_guard<std::mutex> hold(g_embeddedLock);
    if (n < 0 || static_cast<size_t>(n) >= g_embedded.blocks.size()) {
        if (size) *size = 0;
        return nullptr;
    }
    EmbeddedBlock& block = g_embedded.blocks[static_cast<size_t>(n)];
    if (!block.made) {
        block.data = g_embedded.source(n, &block.size);
        if (!block.data) block.size = 0;
        block.made = true;
    }
    if (size) *size = block.size;
    return block.data;
}

CTexture* GR_CreateEmbeddedTexture(int32_t n) {
    size_t size = 0;
    const uint8_t* block = GR_EmbeddedImageBlock(n, &size);
    GfxTextureInfo info;
    return GR_D3D_CreateTexture(block, size, &info, 0, true);
}

bool GR_IsEmbeddedImageData(const void* p) {
    // A block not made yet has no bytes anyone could point at.
    std::lock_guard<std::mutex> hold(g_embeddedLock);
    const auto* at = static_cast<const uint8_t*>(p);
    for (const EmbeddedBlock& block : g_embedded.blocks) {
        if (block.data && at >= block.data && at < block.data + block.size) return true;
    }
    return false;
}
