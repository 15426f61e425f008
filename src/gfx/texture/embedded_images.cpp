// embedded_images.cpp - the table of the runner's own images and the textures made from it.
#include "gfx/texture/embedded_images.h"

#include <vector>

#include "gfx/texture/texture.h"

namespace {

struct EmbeddedBlock {
    const uint8_t* data;
    size_t size;
};

struct EmbeddedTable {
    const uint8_t* start = nullptr;
    size_t size = 0;
    size_t blockBytes = 0;  // the sum of the block sizes
    std::vector<EmbeddedBlock> blocks;
};

EmbeddedTable g_embedded;

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

void GR_RegisterEmbeddedImages(const uint8_t* table, size_t size) {
    g_embedded = EmbeddedTable{};
    if (!table || size < 4) return;
    const uint32_t count = ReadU32(table);
    if (count > (size - 4) / 8) return;
    g_embedded.start = table;
    g_embedded.size = size;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t blockSize = ReadU32(table + 4 + i * 8), offset = ReadU32(table + 8 + i * 8);
        const bool inside = offset <= size && blockSize <= size - offset;
        g_embedded.blocks.push_back(inside ? EmbeddedBlock{table + offset, blockSize} : EmbeddedBlock{nullptr, 0});
        if (inside) g_embedded.blockBytes += blockSize;
    }
}

const uint8_t* GR_EmbeddedImageBlock(int32_t n, size_t* size) {
    if (n < 0 || static_cast<size_t>(n) >= g_embedded.blocks.size()) {
        if (size) *size = 0;
        return nullptr;
    }
    if (size) *size = g_embedded.blocks[static_cast<size_t>(n)].size;
    return g_embedded.blocks[static_cast<size_t>(n)].data;
}

CTexture* GR_CreateEmbeddedTexture(int32_t n) {
    size_t size = 0;
    const uint8_t* block = GR_EmbeddedImageBlock(n, &size);
    GfxTextureInfo info;
    return GR_D3D_CreateTexture(block, size, &info, 0, true);
}

bool GR_IsEmbeddedImageData(const void* p) {
    const auto* at = static_cast<const uint8_t*>(p);
    for (const EmbeddedBlock& block : g_embedded.blocks) {
        if (block.data && at >= block.data && at < block.data + block.size) return true;
    }
    return false;
}
