// Sprite resource built-ins on a real device: sprites added from PNG files written by the test and
// cut into frames, strips saved as one PNG and read back, duplicates of data-file sprites read back
// from their texture pages (also pages stored at half scale), merges and alpha that need duplicated
// sprites, collision-mask tolerances, and texture flushes that stop at a vector sprite.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/game_header.h"
#include "data/file/file_area_fixture.h"
#include "datafile/sprite_chunk.h"
#include "datafile/texture_chunks.h"
#include "datafile/vector_sprite.h"
#include "draw/image/bitmap32.h"
#include "draw/image/png_codec.h"
#include "support/builtin_call.h"
#include "world/builtins_sprite_resource.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "gfx/draw_fixture.h"
#include "gfx/texture/pixels.h"
#include "gfx/texture/surface.h"
#include "gfx/texture/texture_table.h"
#include "runtime/code/data_image.h"
#include "runtime/code/function_registry.h"

namespace {

class SpriteResource : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        Sprite_Init();
        area_.Create();
        PNG_SetSaveNameResolver([](char* buffer, int32_t size, const char* name) {
            std::string path;
            LoadSave_ResolveSaveName(&path, name);
            std::snprintf(buffer, size_t(size), "%s", path.c_str());
        });
        g_GameHeader.formatGeneration = 800;
        g_GameHeader.version2 = true;
        Sprite_RegisterResourceBuiltins();
        console_.text.clear();
        ClearErrors();
    }
    void TearDown() override {
        Code_Function_Free();
        Sprite_Free();
        PNG_SetSaveNameResolver(nullptr);
        area_.Destroy();
        GameHeader_Reset();
        ClearErrors();
        DrawFixture::TearDown();
    }

    static RValue Call(const char* name, std::vector<RValue> args) {
        return Builtin_CallTaking(name, std::move(args));
    }
    // A number result; -999 for anything else (undefined included).
    static double N(const char* name, std::vector<RValue> args) {
        return Builtin_NumberTaking(name, std::move(args));
    }
    void PutPng(const char* name, int32_t width, int32_t height, const std::vector<uint32_t>& texels) {
        const std::vector<uint8_t> png = datafile::MakePngImage(width, height, texels);
        FileArea::Put(area_.game + name, std::string(png.begin(), png.end()));
    }
    // A PNG file of the save area decoded; empty when it is missing or does not decode.
    std::vector<uint32_t> ReadSavedPng(const char* name, int32_t* width, int32_t* height) {
        const std::string bytes = FileArea::Get(area_.save + name);
        std::vector<uint32_t> out;
        uint8_t* px = PNG_Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), width, height, false);
        if (!px) return out;
        out.assign(reinterpret_cast<uint32_t*>(px), reinterpret_cast<uint32_t*>(px) + size_t(*width) * size_t(*height));
        PNG_Release();
        return out;
    }
    // A column colour that differs for every x.
    static uint32_t Column(int32_t x) { return 0xFF000000u | uint32_t(x + 1) | uint32_t(x * 2) << 8; }

    FileArea area_;
};

TEST_F(SpriteResource, AddFromAPngCutsEqualFramesAndDropsTheRemainingColumns) {
    std::vector<uint32_t> texels(100 * 20);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 100; ++x) texels[size_t(y) * 100 + size_t(x)] = Column(x);
    PutPng("columns.png", 100, 20, texels);
    struct Case {
        int32_t count, frames, width;
    };
    for (const Case& c : {Case{3, 3, 33}, Case{0, 1, 100}, Case{1, 1, 100}, Case{7, 7, 14}}) {
        const double index = N("sprite_add", {Str("columns.png"), Real(c.count), Real(0), Real(0), Real(1), Real(2)});
        ASSERT_GE(index, 0) << c.count;
        EXPECT_EQ(N("sprite_get_number", {Real(index)}), c.frames) << c.count;
        EXPECT_EQ(N("sprite_get_width", {Real(index)}), c.width) << c.count;
        EXPECT_EQ(N("sprite_get_height", {Real(index)}), 20) << c.count;
        EXPECT_EQ(N("sprite_get_xoffset", {Real(index)}), 1) << c.count;
        // From version 800 on an added sprite is neither precise nor preloaded.
        EXPECT_EQ(N("sprite_get_precise", {Real(index)}), 0) << c.count;
        EXPECT_EQ(N("sprite_get_preload", {Real(index)}), 0) << c.count;
        const CSprite* s = Sprite_Get(int32_t(index));
        for (int32_t f = 0; f < c.frames; ++f) {
            ASSERT_NE(s->FrameImage(f), nullptr) << c.count << " frame " << f;
            EXPECT_EQ(s->FrameImage(f)->GetPixels()[0], Column(f * c.width)) << c.count << " frame " << f;
            EXPECT_EQ(s->FrameImage(f)->GetPixels()[c.width - 1], Column(f * c.width + c.width - 1));
        }
    }
    // The last frame of three draws from its own texture: columns 66 to 98.
    const int32_t three = Sprite_Find("__newsprite0");
    CTexture* target = StartCanvas();
    Sprite_Get(three)->Draw(2, 1, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<uint32_t> pixels = Read(target);
    EXPECT_EQ(At(pixels, kWidth, 0, 5), Column(66));
    EXPECT_EQ(At(pixels, kWidth, 32, 5), Column(98));
    EXPECT_EQ(At(pixels, kWidth, 33, 5), 0xFF000000u);
    // A file in neither area, and data no decoder takes, give -1 and keep the count.
    FileArea::Put(area_.game + "broken.png", "\x89PNG not really");
    const int32_t count = Sprite_Count();
    EXPECT_EQ(N("sprite_add", {Str("nowhere.png"), Real(1), Real(0), Real(0), Real(0), Real(0)}), -1);
    EXPECT_EQ(N("sprite_add", {Str("broken.png"), Real(1), Real(0), Real(0), Real(0), Real(0)}), -1);
    EXPECT_EQ(Sprite_Count(), count);
}

TEST_F(SpriteResource, DownloadsFillTheirSpriteWhenTheAnswerDecodes) {
    std::vector<uint32_t> texels(8 * 2);
    for (int32_t x = 0; x < 8; ++x) texels[size_t(x)] = texels[size_t(8 + x)] = Column(x);
    const std::vector<uint8_t> png = datafile::MakePngImage(8, 2, texels);
    const std::vector<uint8_t> junk = {'G', 'I', 'F', '8', 'n', 'o'};
    struct Case {
        int32_t status;
        const std::vector<uint8_t>* body;
        bool taken;
        int32_t frames;
        const char* console;
    };
    const Case cases[] = {
        {200, &png, true, 2, ""},
        {404, &png, false, 0, ""},
        {200, &junk, false, 0, "Failed to decode data in Sprite_Add https://x/a.png\n"},
    };
    for (const Case& c : cases) {
        const int32_t index = Sprite_Create();
        console_.text.clear();
        EXPECT_EQ(Sprite_FinishUrlLoad(index, 2, 1, 0, 8u, c.body->data(), c.body->size(), c.status, "https://x/a.png"),
                  c.taken)
            << c.status;
        EXPECT_EQ(Sprite_Get(index)->FrameCount(), c.frames) << c.status;
        // The PNG reader says its own word first when the data is not a PNG.
        const std::string& said = console_.text;
        EXPECT_EQ(said.substr(said.size() - std::min(said.size(), std::strlen(c.console))), c.console) << c.status;
        if (!*c.console) {
            EXPECT_EQ(said, "");
        }
    }
    const CSprite* s = Sprite_Get(0);
    EXPECT_EQ(s->Width(), 4);
    EXPECT_EQ(s->XOrigin(), 1);
    EXPECT_TRUE(s->Preload());
    EXPECT_EQ(s->FrameImage(1)->GetPixels()[0], Column(4));
    EXPECT_STREQ(Sprite_GetName(0), "__newsprite0");
    // A slot emptied while the transfer ran takes nothing.
    Sprite_Delete(0);
    EXPECT_FALSE(Sprite_FinishUrlLoad(0, 1, 0, 0, 0, png.data(), png.size(), 200, "https://x/a.png"));
}

TEST_F(SpriteResource, SaveStripWritesEveryFrameSideBySideInOnePng) {
    // Three 16 x 8 frames: red, green, blue, each with a marker pixel at its top left.
    const uint32_t colours[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    std::vector<uint32_t> texels(48 * 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 48; ++x) texels[size_t(y) * 48 + size_t(x)] = (x % 16 || y) ? colours[x / 16] : 0xFF808080u + uint32_t(x);
    PutPng("three.png", 48, 8, texels);
    const double index = N("sprite_add", {Str("three.png"), Real(3), Real(0), Real(0), Real(0), Real(0)});
    ASSERT_EQ(index, 0);
    Call("sprite_save_strip", {Real(index), Str("out/strip.png")});
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> strip = ReadSavedPng("out/strip.png", &w, &h);
    ASSERT_EQ(w, 48);
    ASSERT_EQ(h, 8);
    EXPECT_EQ(strip, texels);

    // One frame alone.
    Call("sprite_save", {Real(index), Real(1), Str("frame1.png")});
    const std::vector<uint32_t> frame = ReadSavedPng("frame1.png", &w, &h);
    ASSERT_EQ(w, 16);
    ASSERT_EQ(h, 8);
    EXPECT_EQ(frame[0], 0xFF808080u + 16u);
    EXPECT_EQ(frame[17], colours[1]);

    // A sprite drawn from page entries holds no images: nothing is written, the console says why.
    const int32_t paged = Sprite_Create();
    Sprite_Get(paged)->SetFrameEntries({CTPageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(MakeTexture(4, 4))}}, 0, 0);
    console_.text.clear();
    Call("sprite_save_strip", {Real(paged), Str("none.png")});
    Call("sprite_save", {Real(paged), Real(0), Str("none.png")});
    EXPECT_EQ(console_.text,
              "sprite_save_strip() failed - Missing bitmap data\nsprite_save() failed - no bitmap data available\n");
    EXPECT_EQ(FileArea::Get(area_.save + "none.png"), "<missing>");
}

TEST_F(SpriteResource, SpritesFromSurfacesOwnTheirImagesAndGrowFrameByFrame) {
    GR_Surface_InitModule();
    const int32_t surface = GR_Surface_Create(4, 4, -1);
    ASSERT_GE(surface, 0);
    std::vector<uint32_t> texels(16);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | uint32_t(i + 1);
    ASSERT_TRUE(GR_D3D_WritePixels(texels.data(), GR_Texture_GetTexture(GR_Surface_GetTexture(surface)), 0, 0, 4, 4));
    // From version 800 on: surface, x, y, width, height, remove background, smooth, x and y origin.
    const double index = N("sprite_create_from_surface",
                           {Real(surface), Real(1), Real(1), Real(2), Real(2), Real(0), Real(0), Real(1), Real(1)});
    ASSERT_EQ(index, 0);
    EXPECT_EQ(N("sprite_get_width", {Real(index)}), 2);
    EXPECT_EQ(N("sprite_get_precise", {Real(index)}), 1);
    EXPECT_EQ(N("sprite_get_preload", {Real(index)}), 0);
    EXPECT_EQ(Sprite_Get(0)->FrameImage(0)->GetPixels()[0], texels[5]);
    // Two more frames from other rectangles of the surface.
    Call("sprite_add_from_surface", {Real(index), Real(surface), Real(0), Real(0), Real(2), Real(2), Real(0), Real(0)});
    Call("sprite_add_from_surface", {Real(index), Real(surface), Real(2), Real(2), Real(2), Real(2), Real(0), Real(0)});
    EXPECT_EQ(N("sprite_get_number", {Real(index)}), 3);
    EXPECT_EQ(Sprite_Get(0)->FrameImage(1)->GetPixels()[0], texels[0]);
    EXPECT_EQ(Sprite_Get(0)->FrameImage(2)->GetPixels()[3], texels[15]);
    // Each frame draws from its own texture.
    CTexture* target = StartCanvas();
    Sprite_Get(0)->Draw(2, 11, 11, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<uint32_t> pixels = Read(target);
    EXPECT_EQ(At(pixels, kWidth, 10, 10), texels[10]);
    EXPECT_EQ(At(pixels, kWidth, 11, 11), texels[15]);
    // A sprite without images of its own cannot grow from a surface.
    const int32_t paged = Sprite_Create();
    Sprite_Get(paged)->SetFrameEntries({CTPageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(MakeTexture(4, 4))}}, 0, 0);
    ClearErrors();
    Call("sprite_add_from_surface", {Real(paged), Real(surface), Real(0), Real(0), Real(2), Real(2), Real(0), Real(0)});
    EXPECT_EQ(LastMessage(), "sprite_add_from_surface() requires the destination sprite to have been duplicated");
    EXPECT_EQ(N("sprite_get_number", {Real(paged)}), 1);
    // A missing surface leaves the new sprite in the table, empty.
    const double empty = N("sprite_create_from_surface",
                           {Real(77), Real(0), Real(0), Real(2), Real(2), Real(0), Real(0), Real(0), Real(0)});
    EXPECT_EQ(N("sprite_get_number", {Real(empty)}), 0);
    GR_Surface_FreeAll();
}

// Two frames stored on one 8 x 4 page: a 4 x 4 frame at full scale, and an 8 x 8 frame stored at
// half scale; plus a vector sprite and an empty slot.
class SpriteResourcePages : public SpriteResource {
protected:
    void SetUp() override {
        SpriteResource::SetUp();
        page_.assign(8 * 4, 0);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 8; ++x) page_[size_t(y) * 8 + size_t(x)] = 0xFF000000u | uint32_t(16 * y + x + 1);
        pageId_ = MakeTexture(8, 4, page_);
        datafile::Writer w;
        const std::vector<datafile::Label> items = datafile::WriteTpag(
            w, {datafile::TexturePageItem({0, 0, 4, 4, 0, 0, 4, 4, 4, 4}, int16_t(pageId_)),
                datafile::TexturePageItem({4, 0, 4, 4, 0, 0, 8, 8, 8, 8}, int16_t(pageId_))});
        datafile::SpriteInfo full, half, vector;
        full.name = "spr_full";
        full.width = full.height = 4;
        full.frames = {items[0]};
        half.name = "spr_half";
        half.width = half.height = 8;
        half.frames = {items[1]};
        vector.name = "spr_vector";
        vector.extended = true;
        vector.kind = SPRITE_KIND_VECTOR;
        vector.vectorRecordVersion = 1;
        vector.vectorData = datafile::WriteVectorData(datafile::VectorSpriteInfo{});
        datafile::WriteSprt(w, {full, half, vector}, true);
        image_ = std::make_unique<DataImage>(w.Finish());
        std::vector<DataChunk> chunks;
        std::string error;
        ASSERT_TRUE(image_->ParseFrame(&chunks, &error)) << error;
        const DataChunk* sprt = nullptr;
        for (const DataChunk& c : chunks)
            if (c.tag == DataTag("SPRT")) sprt = &c;
        ASSERT_NE(sprt, nullptr);
        ASSERT_TRUE(Sprite_Load(*image_, *sprt, true));
    }
    void TearDown() override {
        Sprite_Free();
        image_.reset();
        SpriteResource::TearDown();
    }
    uint32_t PageAt(int32_t x, int32_t y) const { return page_[size_t(y) * 8 + size_t(x)]; }

    std::vector<uint32_t> page_;
    int32_t pageId_ = -1;
    std::unique_ptr<DataImage> image_;
};

TEST_F(SpriteResourcePages, DuplicatesReadTheirFramesBackAndDrawAtTheSourceSize) {
    const double fullCopy = N("sprite_duplicate", {Real(0)});
    const double halfCopy = N("sprite_duplicate", {Real(1)});
    ASSERT_EQ(fullCopy, 3);
    ASSERT_EQ(halfCopy, 4);
    EXPECT_EQ(N("sprite_duplicate", {Real(9)}), -1);
    EXPECT_STREQ(Sprite_GetName(3), "__newsprite3");

    const CSprite* full = Sprite_Get(3);
    ASSERT_EQ(full->FrameImageCount(), 1);
    ASSERT_NE(full->FrameImage(0), nullptr);
    EXPECT_EQ(full->FrameImage(0)->GetWidth(), 4);
    EXPECT_EQ(full->FrameImage(0)->GetPixels()[5], PageAt(1, 1));
    // The half-scale frame keeps its stored 4 x 4 pixels and is drawn 8 x 8, as the source is.
    const CSprite* half = Sprite_Get(4);
    ASSERT_NE(half->FrameImage(0), nullptr);
    EXPECT_EQ(half->FrameImage(0)->GetWidth(), 4);
    EXPECT_EQ(half->Width(), 8);
    ASSERT_NE(half->Entry(0), nullptr);
    EXPECT_NE(half->Entry(0)->texture, pageId_);
    EXPECT_EQ(Sprite_Get(1)->Entry(0)->texture, pageId_);

    for (int32_t which : {1, 4}) {
        CTexture* target = StartCanvas();
        Sprite_Get(which)->Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
        const std::vector<uint32_t> pixels = Read(target);
        EXPECT_EQ(At(pixels, kWidth, 10, 10), PageAt(4, 0)) << which;
        EXPECT_EQ(At(pixels, kWidth, 17, 17), PageAt(7, 3)) << which;
        EXPECT_EQ(At(pixels, kWidth, 18, 18), 0xFF000000u) << which;
    }

    // Duplicates own images, so they merge and take alpha; data-file sprites do not.
    Call("sprite_merge", {Real(3), Real(3)});
    EXPECT_EQ(N("sprite_get_number", {Real(3)}), 2);
    EXPECT_EQ(Sprite_Get(3)->FrameImage(1)->GetPixels()[5], PageAt(1, 1));
    struct Refusal {
        const char* name;
        double destination, source;
        const char* message;
    };
    const Refusal refusals[] = {
        {"sprite_merge", 0, 3, "sprite_merge() requires the destination sprite to have been duplicated"},
        {"sprite_merge", 3, 1, "sprite_merge() requires the source sprite to have been duplicated"},
        {"sprite_merge", 3, 7, "Cannot merge to or from non-existing sprite"},
        {"sprite_merge", 2, 3, "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_assign", 3, 2, "sprite_assign: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_assign", 7, 3, "Cannot assign to or from non-existing sprite"},
        {"sprite_set_alpha_from_sprite", 0, 3,
         "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated"},
        {"sprite_set_alpha_from_sprite", 3, 1,
         "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated"},
        {"sprite_set_alpha_from_sprite", 2, 3,
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite"},
    };
    for (const Refusal& r : refusals) {
        ClearErrors();
        Call(r.name, {Real(r.destination), Real(r.source)});
        EXPECT_EQ(LastMessage(), r.message) << r.name << " " << r.destination << " " << r.source;
        EXPECT_FALSE(g_ErrorState.fatalShown);
    }
    EXPECT_EQ(N("sprite_get_number", {Real(3)}), 2);
    EXPECT_EQ(N("sprite_get_number", {Real(0)}), 1);

    // Assigning a data-file sprite shares its pages; assigning a duplicate copies its images.
    Call("sprite_assign", {Real(4), Real(0)});
    EXPECT_EQ(Sprite_Get(4)->FrameImageCount(), 0);
    EXPECT_EQ(Sprite_Get(4)->Entry(0)->texture, pageId_);
    EXPECT_STREQ(Sprite_GetName(4), "__newsprite4");
    Call("sprite_assign", {Real(0), Real(3)});
    EXPECT_EQ(Sprite_Get(0)->FrameImageCount(), 2);
    EXPECT_STREQ(Sprite_GetName(0), "spr_full");
}

TEST_F(SpriteResourcePages, FlushAndPrefetchStopAtAVectorSprite) {
    console_.text.clear();
    EXPECT_EQ(N("sprite_flush", {Real(0)}), 0);
    EXPECT_EQ(N("sprite_prefetch", {Real(2)}), -1);
    EXPECT_EQ(N("sprite_flush", {Real(8)}), 0);
    EXPECT_EQ(console_.text,
              "sprite_prefetch: not supported for vector sprites (sprite id 2)\nsprite_flush: Sprite id 8 not found\n");

    RValue list = Undefined();
    list.arr = Array_NewRecord(&list);
    list.flags = 0;
    list.kind = KIND_ARRAY;
    const double indexes[3] = {0, 2, 1};
    for (int32_t i = 2; i >= 0; --i) {
        RValue v = Real(indexes[i]);
        Array_SetElement(&list, &v, i);
    }
    // [0, 2, 1]: sprite 0 is flushed, the vector sprite ends the walk before sprite 1.
    console_.text.clear();
    EXPECT_EQ(N("sprite_flush_multi", {list}), -1);
    EXPECT_EQ(console_.text, "sprite_flush_multi: not supported for vector sprites (sprite id 2)\n");
    console_.text.clear();
    EXPECT_EQ(N("sprite_prefetch_multi", {Real(3)}), -1);
    EXPECT_EQ(console_.text, "sprite_prefetch_multi: parameter should be array of sprite indices\n");
    // The texture pages still draw after a flush.
    CTexture* target = StartCanvas();
    Sprite_Get(0)->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(At(Read(target), kWidth, 1, 1), PageAt(1, 1));
}

TEST_F(SpriteResource, CollisionMaskToleranceUsesItsLowByte) {
    // Alpha 44 and 45 side by side: a tolerance of 300 is 44, so only the second pixel is solid.
    PutPng("alpha.png", 2, 1, {0x2C0000FFu, 0x2D0000FFu});
    const double index = N("sprite_add", {Str("alpha.png"), Real(1), Real(0), Real(0), Real(0), Real(0)});
    ASSERT_EQ(index, 0);
    Call("sprite_collision_mask", {Real(index), Real(0), Real(1), Real(0), Real(0), Real(0), Real(0), Real(0), Real(300)});
    EXPECT_EQ(N("sprite_get_precise", {Real(index)}), 1);
    const CSprite* s = Sprite_Get(0);
    EXPECT_FALSE(s->PointInMask(0, {0, 0, 1, 0}, 0, 0, 1, 1, 0, 0, 0));
    EXPECT_TRUE(s->PointInMask(0, {0, 0, 1, 0}, 0, 0, 1, 1, 0, 1, 0));
    Call("sprite_set_precise", {Real(index), Real(0)});
    EXPECT_EQ(N("sprite_get_precise", {Real(index)}), 0);
    // The cache and page-entry built-ins answer 0 and change nothing.
    EXPECT_EQ(N("sprite_set_cache_size", {Real(index), Real(9)}), 0);
    EXPECT_EQ(N("sprite_get_tpe", {Real(index), Real(0)}), 0);
}

}  // namespace
