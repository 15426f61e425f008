// texture_test.cpp - device textures on a real device: textures made from "RAW " and PNG blocks
// and from pixels, their lazy upload with CPU-built mip chains, the global texture scale, uploads
// of changed texels, the texture table, and the runner's embedded images.
#include <cstring>

#include "datafile/texture_chunks.h"
#include "draw/embedded_image_assets.h"
#include "draw/image/bitmap32.h"
#include "draw/image/bitmap_texture.h"
#include "draw/image/images.h"
#include "draw/image/png_codec.h"
#include "gfx/texture/embedded_images.h"
#include "gfx/gfx_fixture.h"
#include "gfx/texture/texture_table.h"
#include "runtime/memory/memory_manager.h"

namespace {

class Textures : public GfxDeviceFixture {
protected:
    void SetUp() override {
        GfxDeviceFixture::SetUp();
        Images_Init();
    }
    void TearDown() override {
        Images_Shutdown();
        GfxDeviceFixture::TearDown();
    }

    // width x height distinct opaque and translucent texels.
    static std::vector<uint32_t> Pattern(int32_t width, int32_t height) {
        std::vector<uint32_t> texels;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                texels.push_back((y % 2 ? 0x80000000u : 0xFF000000u) | static_cast<uint32_t>(x * 29) << 16 |
                                 static_cast<uint32_t>(y * 53) << 8 | static_cast<uint32_t>(x * 7 + y));
        return texels;
    }

    // A block owned by the memory manager, as textures that take over encoded data expect.
    static uint8_t* Owned(const std::vector<uint8_t>& bytes) {
        auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(bytes.size(), __FILE__, __LINE__, false));
        std::memcpy(block, bytes.data(), bytes.size());
        return block;
    }

    // Draws `texture` over the whole of a width x height target, texel for pixel, copying alpha.
    std::vector<uint32_t> DrawInto(CTexture* texture, int32_t width, int32_t height) {
        CTexture* target = MakeTarget(width, height, false);
        GR_SetViewArea(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
        GR_D3D_Clear(0, 1.0f, 0, 7);
        GR_SetBlendModeExt(2, 1);
        GR_SetTextureInterpolation(false);
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, texture, 24, 6));
        v[0] = {0, 0, 0xFFFFFFFF, 0, 0, 0};
        v[1] = {1, 0, 0xFFFFFFFF, w, 0, 0};
        v[2] = {0, 1, 0xFFFFFFFF, 0, h, 0};
        v[3] = {1, 0, 0xFFFFFFFF, w, 0, 0};
        v[4] = {1, 1, 0xFFFFFFFF, w, h, 0};
        v[5] = {0, 1, 0xFFFFFFFF, 0, h, 0};
        VertexBuilder_Flush();
        return Read(target);
    }
};

TEST_F(Textures, BlocksGiveTexturesThatAreUploadedOnFirstUse) {
    // "RAW " of kind 0, 64 x 64: format 6, its texels reach the device unchanged.
    const std::vector<uint32_t> texels = Pattern(64, 64);
    const std::vector<uint8_t> raw = datafile::MakeRawImage(64, 64, texels);
    GfxTextureInfo info{};
    CTexture* texture = GR_D3D_CreateTexture(raw.data(), raw.size(), &info, 0, true);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 64);
    EXPECT_EQ(info.bitsPerTexel, 32);
    EXPECT_EQ(texture->format, TEXTURE_FORMAT_RGBA8);
    EXPECT_EQ(texture->device, nullptr);
    GR_D3D_PrefetchTexture(texture);
    ASSERT_NE(texture->device, nullptr);
    EXPECT_TRUE(texture->flags & TEXFLAG_UNPACKED);
    EXPECT_EQ(Read(texture), texels);
    texture->ownsEncoded = false;  // the block is the test's
    GR_D3D_FreeTexture(texture);

    // PNG: the size from its header; not scalable marks it; the texels arrive when it is used.
    const std::vector<uint32_t> small = Pattern(5, 3);
    const std::vector<uint8_t> png = datafile::MakePngImage(5, 3, small);
    texture = GR_D3D_CreateTexture(Owned(png), png.size(), &info, 0, false);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(info.width, 5);
    EXPECT_EQ(info.height, 3);
    EXPECT_TRUE(texture->flags & TEXFLAG_NO_SCALE);
    EXPECT_EQ(texture->device, nullptr);
    EXPECT_EQ(Read(texture), small);
    GR_D3D_FreeTexture(texture);  // frees its block too (the leak checker would see it)

    // Data that is neither, or a "RAW " block shorter than its texels, makes nothing.
    const uint8_t junk[20] = {'J', 'U', 'N', 'K'};
    EXPECT_EQ(GR_D3D_CreateTexture(junk, sizeof junk, &info, 0, true), nullptr);
    EXPECT_EQ(GR_D3D_CreateTexture(raw.data(), raw.size() - 1, &info, 0, true), nullptr);
    EXPECT_EQ(GR_D3D_CreateTexture(nullptr, 0, &info, 0, true), nullptr);

    // A PNG whose header cannot be read: the message, a 1 x 1 texture, drawn with the default.
    std::vector<uint8_t> broken = png;
    broken.resize(20);
    console_.text.clear();
    texture = GR_D3D_CreateTexture(Owned(broken), broken.size(), &info, 0, true);
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(console_.text.ends_with("an error occured")) << console_.text;
    EXPECT_EQ(info.width, 1);
    EXPECT_EQ(info.height, 1);
    GR_D3D_SetTexture(0, texture);
    EXPECT_EQ(GR_D3D_GetStageTexture(0), nullptr);
    GR_D3D_SetTexture(0, nullptr);
    GR_D3D_FreeTexture(texture);
}

TEST_F(Textures, APageDrawnIntoATargetReadsBackExactly) {
    const std::vector<uint32_t> texels = Pattern(8, 4);
    const std::vector<uint8_t> png = datafile::MakePngImage(8, 4, texels);
    const int32_t id = GR_Texture_CreateFromPageData(Owned(png), png.size(), true);
    ASSERT_GE(id, 0);
    CTexture* page = GR_Texture_GetTexture(id);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->device, nullptr);  // never drawn, never uploaded
    EXPECT_EQ(DrawInto(page, 8, 4), texels);
}

TEST_F(Textures, MipChainsAreBuiltOnTheCpuWhenAsked) {
    const std::vector<uint32_t> texels(256 * 64, 0xFF336699u);
    CTexture* texture = GR_D3D_CreateTextureFromPixels(texels.data(), 256, 64, nullptr);
    GR_D3D_EnsureTexture(texture, true, 1);
    ASSERT_NE(texture->device, nullptr);
    EXPECT_EQ(texture->device->levels, 9);
    EXPECT_TRUE(texture->deviceFlags & TEXDEV_HAS_MIPS);
    // Another mode re-creates them to match: none, then only for textures marked for mips.
    GR_D3D_EnsureTexture(texture, true, 0);
    EXPECT_EQ(texture->device->levels, 1);
    GR_D3D_EnsureTexture(texture, true, 2);
    EXPECT_EQ(texture->device->levels, 1);
    texture->flags |= TEXFLAG_MIPS;
    texture->mipLimit = 3;
    GR_D3D_EnsureTexture(texture, true, 2);
    EXPECT_EQ(texture->device->levels, 4);
    GR_D3D_FreeTexture(texture);

    const uint32_t one = 0xFFFFFFFF;
    texture = GR_D3D_CreateTextureFromPixels(&one, 1, 1, nullptr);
    GR_D3D_EnsureTexture(texture, true, 1);
    EXPECT_EQ(texture->device->levels, 1);
    EXPECT_FALSE(texture->deviceFlags & TEXDEV_HAS_MIPS);
    GR_D3D_FreeTexture(texture);

    // Render targets never get mips, whatever is asked.
    CTexture* target = CTexture_Create(16, 16, 0, TEXCREATE_RENDER_TARGET | TEXCREATE_MIPS, TEXTURE_FORMAT_RGBA8);
    GR_D3D_EnsureTexture(target, true, 1);
    EXPECT_EQ(target->device->levels, 1);
    GR_D3D_FreeTexture(target);
}

TEST_F(Textures, ASecondLevelSampledHoldsTheAveragesOfTheFirst) {
    // 4 x 4 with the top half red and the bottom half split into two blues; level 1 is 2 x 2.
    const std::vector<uint32_t> texels = {
        0xFF0000FF, 0xFF0000FF, 0xFF000080, 0xFF000000, 0xFF0000FF, 0xFF0000FF, 0xFF000000, 0xFF000001,
        0xFFFF0000, 0xFFFF0000, 0x00FF0000, 0x00FF0000, 0xFFFF0000, 0xFFFF0000, 0x00FF0000, 0x01FF0000,
    };
    CTexture* texture = GR_D3D_CreateTextureFromPixels(texels.data(), 4, 4, nullptr);
    CStateManager::SetSamplerState(0, SS_MIPENABLE, 1);
    CStateManager::SetSamplerState(0, SS_MIPFILTER, 0);
    CStateManager::SetSamplerState(0, SS_MINMIP, GpuState_FloatBits(1.0f));
    VertexBuilder_Flush();  // forwarded: the bind reads the forwarded "mipenable"
    const std::vector<uint32_t> level1 = DrawInto(texture, 2, 2);
    ASSERT_NE(texture->device, nullptr);
    EXPECT_EQ(texture->device->levels, 3);
    EXPECT_EQ(level1, (std::vector<uint32_t>{0xFF0000FF, 0xFF000020, 0xFFFF0000, 0x00FF0000}));
}

TEST_F(Textures, TheGlobalTextureScaleHalvesOnlyScalablePages) {
    const std::vector<uint32_t> texels(8 * 8, 0xFF00FF00u);
    const std::vector<uint8_t> png = datafile::MakePngImage(8, 8, texels);
    PNG_SetGlobalTextureScale(2);
    const int32_t scaled = GR_Texture_CreateFromPageData(Owned(png), png.size(), true);
    const int32_t kept = GR_Texture_CreateFromPageData(Owned(png), png.size(), false);
    for (int32_t id : {scaled, kept}) GR_D3D_PrefetchTexture(GR_Texture_GetTexture(id));
    EXPECT_EQ(GR_Texture_GetTexture(scaled)->device->width, 4);
    EXPECT_EQ(GR_Texture_GetTexture(kept)->device->width, 8);
    // Coordinates still span the whole page either way.
    EXPECT_EQ(GR_Texture_GetEntry(scaled)->width, 8);
    EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(scaled), 1.0f);
    // The halving keeps colours; alpha is summed in quarters, each truncated (255 -> 252).
    EXPECT_EQ(DrawInto(GR_Texture_GetTexture(scaled), 8, 8), std::vector<uint32_t>(64, 0xFC00FF00u));
}

TEST_F(Textures, ChangedTexelsReachTheDevice) {
    std::vector<uint32_t> texels(3 * 3, 0xFF0000FFu);
    GfxTextureInfo info{};
    CTexture* texture = GR_D3D_CreateTextureFromPixels(texels.data(), 3, 3, &info);
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.height, 4);
    GR_D3D_PrefetchTexture(texture);
    std::fill(texels.begin(), texels.end(), 0xFF00FF00u);
    EXPECT_TRUE(GR_D3D_UploadPixels(texture, 3, 3, texels.data()));
    EXPECT_EQ(Read(texture), std::vector<uint32_t>(16, 0xFF00FF00u));  // padded edge included

    // A rectangle of the CPU block, clipped to the texture; the rest of the device texture keeps.
    texture->texels[5] = 0xFFFF0000u;   // (1, 1): inside the rectangle
    texture->texels[0] = 0xFFFF0000u;   // (0, 0): outside it
    texture->texels[15] = 0xFFFF0000u;  // (3, 3): inside, the rectangle runs past the texture
    EXPECT_TRUE(GR_D3D_UpdateTextureRect(texture, 1, 1, 10, 10));
    std::vector<uint32_t> expected(16, 0xFF00FF00u);
    expected[5] = expected[15] = 0xFFFF0000u;
    EXPECT_EQ(Read(texture), expected);
    EXPECT_TRUE(GR_D3D_UpdateTextureRect(texture, 5, 5, 2, 2));  // outside: nothing to do
    GR_D3D_FreeTexture(texture);

    CTexture* target = CTexture_Create(4, 4, 0, TEXCREATE_RENDER_TARGET, TEXTURE_FORMAT_RGBA8);
    EXPECT_FALSE(GR_D3D_UploadPixels(target, 3, 3, texels.data()));
    EXPECT_FALSE(GR_D3D_UpdateTextureRect(target, 0, 0, 1, 1));
    GR_D3D_FreeTexture(target);
}

TEST_F(Textures, TheTableReusesFreedIds) {
    std::vector<int32_t> ids;
    const uint32_t texel = 0xFFFFFFFF;
    for (int i = 0; i < 5; ++i) {
        ids.push_back(GR_Texture_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>(&texel), 4));
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    GR_Texture_Free(3);
    EXPECT_FALSE(GR_Texture_Exists(3));
    EXPECT_EQ(GR_Texture_GetTexture(3), nullptr);
    EXPECT_EQ(GR_Texture_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>(&texel), 4), 3);
    EXPECT_EQ(GR_Texture_Count(), 5);
    GR_Texture_Free(3);
    GR_Texture_Free(3);  // twice: nothing more
    GR_Texture_Free(99);

    // 100 x 30 raw pixels: a 128 x 32 texture, the entry keeps the image size.
    const std::vector<uint32_t> texels(100 * 30, 0xFF123456u);
    const int32_t id = GR_Texture_CreateFromData(100, 30, reinterpret_cast<const uint8_t*>(texels.data()), 100 * 30 * 4);
    EXPECT_EQ(id, 3);
    const GRTextureEntry* entry = GR_Texture_GetEntry(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->width, 100);
    EXPECT_EQ(entry->height, 30);
    EXPECT_FLOAT_EQ(entry->rcpWidth, 1.0f / 128);
    EXPECT_FLOAT_EQ(entry->rcpHeight, 1.0f / 32);
    EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(id), 100.0f / 128);
    EXPECT_FLOAT_EQ(GR_Texture_GetUVHeight(id), 30.0f / 32);
    EXPECT_EQ(GR_Texture_GetTexture(id)->textureId, id);
    for (int32_t bad : {-1, 5, 1000}) {
        EXPECT_FALSE(GR_Texture_Exists(bad));
        EXPECT_EQ(GR_Texture_GetEntry(bad), nullptr);
        EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(bad), 1.0f);
    }
    // A bitmap: its size and texels.
    CBitmap32 bitmap(3, 2, 0xFF00FF00u);
    const int32_t fromBitmap = GR_Texture_CreateFromBitmap(&bitmap);
    EXPECT_EQ(fromBitmap, 5);
    EXPECT_EQ(GR_Texture_GetEntry(fromBitmap)->width, 3);
    EXPECT_EQ(Read(GR_Texture_GetTexture(fromBitmap))[4 + 2], bitmap.GetPixels()[3 + 2]);
    EXPECT_EQ(GR_Texture_CreateFromBitmap(nullptr), -1);
    GR_Texture_Free(fromBitmap);

    // Data that makes no texture makes no entry.
    const uint8_t junk[8] = {};
    EXPECT_EQ(GR_Texture_CreateFromData(3, 3, junk, sizeof junk), -1);
    EXPECT_EQ(GR_Texture_Count(), 6);
}

TEST_F(Textures, AlphaMapsAndRenderTargets) {
    const uint8_t values[6] = {0, 1, 2, 0x80, 0xFE, 0xFF};
    const int32_t alpha = GR_Texture_CreateAlpha(3, 2, values);
    CTexture* texture = GR_Texture_GetTexture(alpha);
    ASSERT_NE(texture, nullptr);
    const std::vector<uint32_t> read = Read(texture);
    EXPECT_EQ(read[0], 0x00FFFFFFu);
    EXPECT_EQ(read[2], 0x02FFFFFFu);
    EXPECT_EQ(read[4 + 1], 0xFEFFFFFFu);
    EXPECT_EQ(read[4 + 3], 0xFFFFFFFFu);  // the repeated edge

    // Targets: exact size, a depth buffer while the surface depth switch is on.
    const int32_t withDepth = GR_Texture_CreateRenderTarget(30, 10, true, false, 0);
    GR_Texture_SetSurfaceDepth(false);
    const int32_t without = GR_Texture_CreateRenderTarget(30, 10, true, false, 0);
    GR_Texture_SetSurfaceDepth(true);
    EXPECT_EQ(GR_Texture_GetTexture(withDepth)->flags & TEXFLAG_DEPTH, TEXFLAG_DEPTH);
    EXPECT_EQ(GR_Texture_GetTexture(without)->flags & TEXFLAG_DEPTH, 0u);
    EXPECT_EQ(GR_Texture_GetTexture(withDepth)->width, 30);
    EXPECT_FLOAT_EQ(GR_Texture_GetEntry(withDepth)->rcpWidth, 1.0f / 30);
    GR_D3D_PrefetchTexture(GR_Texture_GetTexture(withDepth));
    EXPECT_NE(GR_Texture_GetTexture(withDepth)->device->depth, 0u);

    // Surface formats 1 and 2 ask for texture formats that have no device format here, and no side
    // may pass the largest texture: no target is made, so nothing answers as if it could be drawn into.
    const int32_t before = GR_Texture_Count();
    EXPECT_EQ(GR_Texture_CreateRenderTarget(4, 4, true, false, 1), -1);
    EXPECT_EQ(GR_Texture_CreateRenderTarget(4, 4, true, false, 2), -1);
    EXPECT_EQ(GR_Texture_CreateRenderTarget(100000, 8, true, false, 0), -1);
    EXPECT_EQ(GR_Texture_Count(), before);
    GR_Texture_FreeAll();
    EXPECT_EQ(GR_Texture_Count(), 0);
}

TEST_F(Textures, TheRunnersOwnImages) {
    EmbeddedImageAssets_Register();
    struct Block {
        int32_t n, width, height;
        size_t size;  // 0: a PNG of any size
    };
    for (const Block& b : {Block{0, 64, 64, 16400}, Block{1, 64, 64, 16400}, Block{14, 64, 64, 16400},
                           Block{15, 256, 128, 16 + 256 * 128 * 4}, Block{16, 1024, 1024, 0}, Block{17, 1920, 1080, 0}}) {
        SCOPED_TRACE(b.n);
        size_t size = 0;
        const uint8_t* block = GR_EmbeddedImageBlock(b.n, &size);
        ASSERT_NE(block, nullptr);
        if (b.size) {
            EXPECT_EQ(size, b.size);
        }
        EXPECT_TRUE(GR_IsEmbeddedImageData(block + size - 1));
        CTexture* texture = GR_CreateEmbeddedTexture(b.n);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->width, b.width);
        EXPECT_EQ(texture->height, b.height);
        EXPECT_FALSE(texture->flags & TEXFLAG_NO_SCALE);
        GR_D3D_FreeTexture(texture);  // the block is the table's: not freed with it
    }
    EXPECT_EQ(GR_CreateEmbeddedTexture(EMBEDDED_IMAGE_COUNT), nullptr);
    const uint8_t outside = 0;
    EXPECT_FALSE(GR_IsEmbeddedImageData(&outside));

    // The disk particle shape: opaque in the middle, clear in the corners.
    CTexture* disk = GR_CreateEmbeddedTexture(2);
    const std::vector<uint32_t> texels = Read(disk);
    EXPECT_EQ(texels[32 * 64 + 32], 0xFFFFFFFFu);
    EXPECT_EQ(texels[0], 0x00FFFFFFu);
    GR_D3D_FreeTexture(disk);
}

}  // namespace
