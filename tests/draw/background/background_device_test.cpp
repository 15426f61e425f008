// Backgrounds on a real device: images made from colours and files, their page entries and
// texture coordinates, duplicates of data-file backgrounds that get their trimmed margins back,
// images over the maximum texture size, failed adds that keep the count, the draw built-ins'
// version-2 branch and the legacy tile built-ins on the current room.
#include <string>
#include <vector>

#include "datafile/game_header.h"
#include "data/file/file_area_fixture.h"
#include "datafile/background_chunk.h"
#include "datafile/header_chunks.h"
#include "datafile/texture_chunks.h"
#include "runtime/code/data_image.h"
#include "draw/background/background.h"
#include "room/builtins_background.h"
#include "draw/image/bitmap.h"
#include "draw/image/bitmap32.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "gfx/draw_fixture.h"
#include "gfx/texture/texture.h"
#include "room/room.h"
#include "runtime/code/function_registry.h"
#include "support/builtin_call.h"

namespace {

// Runs the background code on a graphics device and checks the results by reading drawn pixels
// back. The fixture sets up empty background and sprite tables once the device exists, and
// releases them before the device goes. Tests reach the built-ins by name through helpers that
// turn plain numbers into arguments and results back into numbers. Messages collect in the
// fixture's console, which is emptied after set-up so that a test sees only its own.
class BackgroundDevice : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        Background_Init();
        Sprite_Init();
        console_.text.clear();
    }
    void TearDown() override {
        Background_Free();
        Sprite_Free();
        Code_Function_Free();
        // One test switches the global header to version 2, so it is reset here to keep later
        // tests on the normal branch.
        GameHeader_Reset();
        DrawFixture::TearDown();
    }
    static RValue Call(const char* name, const std::vector<double>& in) {
        std::vector<RValue> args(in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            // The arguments are made undefined before a real is stored. Reals own no memory, so
            // nothing has to be released after the call.
            Value_InitUndefined(&args[i]);
            Value_SetReal(&args[i], in[i]);
        }
        RValue result = Builtin_Call(name, args.data(), int(args.size()));
        return result;
    }
    static double N(const char* name, const std::vector<double>& in) {
        RValue r = Call(name, in);
        // -999 stands for a result that is neither a number nor a bool, so a built-in that returns
        // undefined fails the comparison instead of passing as 0.
        const double d = r.Kind() == KIND_NUMBER || r.Kind() == KIND_BOOL ? r.val : -999;
        Value_Free(&r);
        return d;
    }
    // Takes over the result and frees it, so the caller must not use it afterwards. Only row 0 is
    // read, and anything that is not a filled array gives an empty list.
    static std::vector<double> Reals(RValue r) {
        std::vector<double> out;
        if (r.Kind() == KIND_ARRAY && r.arr && r.arr->rowCount > 0)
            for (int32_t i = 0; i < r.arr->rows[0].length; ++i) out.push_back(r.arr->rows[0].values[i].val);
        Value_Free(&r);
        return out;
    }
};

TEST_F(BackgroundDevice, ColourBackgroundsOwnTheirEntryAndDraw) {
    Background_RegisterDrawBuiltins();
    const int32_t index = Background_Create();
    CBackground* b = Background_Get(index);
    b->CreateColour(6, 3, 0x0000FF, true);
    ASSERT_NE(b->Entry(), nullptr);
    EXPECT_EQ(b->GetWidth(), 6);
    EXPECT_EQ(b->Entry()->texture, b->TextureId());
    // The own entry covers the whole image on its own texture.
    const GRTextureEntry* page = GR_Texture_GetEntry(b->TextureId());
    ASSERT_NE(page, nullptr);
    const std::vector<double> uvs = Reals(Call("background_get_uvs", {double(index), 0}));
    ASSERT_EQ(uvs.size(), 8u);
    // The coordinates are divided by the page size, which may be larger than the 6 x 3 image, so
    // the right edge need not be 1.
    EXPECT_DOUBLE_EQ(uvs[2], 6.0 / page->width);
    EXPECT_DOUBLE_EQ(uvs[3], 3.0 / page->height);
    EXPECT_EQ(std::vector<double>(uvs.begin() + 4, uvs.end()), (std::vector<double>{0, 0, 1, 1}));

    // The fill is the bitmap's colour word for the colour.
    const uint32_t fill = Bitmap32_ColourWord(0x0000FF);
    EXPECT_EQ(b->Bitmap()->GetPixels()[0], fill);
    CTexture* target = StartCanvas();
    // Covers x 10 to 15 and y 20 to 22, so (15, 22) is the last filled pixel and x 16 is already
    // outside.
    Call("draw_background", {double(index), 10, 20});
    // Twelve by nine pixels from (30, 5) end at (41, 13); x 42 must stay empty.
    Call("draw_background_stretched", {double(index), 30, 5, 12, 9});
    const std::vector<uint32_t> pixels = Read(target);
    EXPECT_EQ(At(pixels, kWidth, 10, 20), fill);
    EXPECT_EQ(At(pixels, kWidth, 15, 22), fill);
    // The mask drops alpha, so the check asks only for black colour channels, whatever alpha the
    // canvas was cleared to.
    EXPECT_EQ(At(pixels, kWidth, 16, 22) & 0xFFFFFF, 0u);
    EXPECT_EQ(At(pixels, kWidth, 41, 13), fill);
    EXPECT_EQ(At(pixels, kWidth, 42, 13) & 0xFFFFFF, 0u);

    // A missing background reports without ending the game; in version-2 mode the index is a sprite's.
    Call("draw_background", {99, 0, 0});
    EXPECT_EQ(LastMessage(), "Trying to draw non-existing background.");
    g_GameHeader.version2 = true;
    const int32_t sprite = Sprite_Create();
    std::vector<uint32_t> green(4, 0xFF00FF00u);
    // A 2 x 2 image with its origin at (1, 1). Drawn at (10, 10) it starts at (9, 9), which the
    // last check reads.
    ASSERT_TRUE(Sprite_Get(sprite)->SetFrameImages(green.data(), 2, 2, 1, false, true, 1, 1));
    ASSERT_TRUE(Sprite_Get(sprite)->CreateTextures());
    target = StartCanvas();
    Call("draw_background", {double(sprite), 10, 10});
    EXPECT_EQ(At(Read(target), kWidth, 9, 9), 0xFF00FF00u);  // drawn at x - origin
}

TEST_F(BackgroundDevice, DuplicateOfATrimmedDataFileBackgroundRestoresItsMargins) {
    // A 4 x 2 stored image on an 8 x 4 page, trimmed from a 6 x 5 frame at offset (1, 2).
    std::vector<uint32_t> texels(8 * 4, 0xFF00FFFFu);
    // Every stored texel gets its own value, for example 131 at (3, 1), so a shifted or flipped
    // copy shows. The rest of the page has another colour that would reveal reads outside the
    // item.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) texels[size_t(y * 8 + x + 2)] = 0xFF000000u | uint32_t(10 * x + 100 * y + 1);
    const int32_t page = MakeTexture(8, 4, texels);
    datafile::Writer w;
    // The item takes 4 x 2 texels from (2, 0) on the page and puts them at (1, 2) in a 6 x 5
    // frame.
    const std::vector<datafile::Label> items =
        datafile::WriteTpag(w, {datafile::TexturePageItem({2, 0, 4, 2, 1, 2, 4, 2, 6, 5}, int16_t(page))});
    datafile::BackgroundInfo info;
    info.name = "bg_trimmed";
    info.item = items[0];
    datafile::WriteBgnd(w, {info});
    DataImage image(w.Finish());
    std::vector<DataChunk> chunks;
    std::string error;
    ASSERT_TRUE(image.ParseFrame(&chunks, &error)) << error;
    // The chunks keep the order of writing: index 0 holds the page items and index 1 the
    // backgrounds that refer to them.
    ASSERT_TRUE(Background_Load(image, chunks[1], true));
    const CBackground* source = Background_Get(0);
    // A background from the data file has only its page entry and no pixels, so the duplicate has
    // to get them from the texture.
    EXPECT_EQ(source->Bitmap(), nullptr);
    EXPECT_EQ(source->GetWidth(), 6);

    const int32_t copy = Background_Duplicate(0);
    ASSERT_EQ(copy, 1);
    CBackground* d = Background_Get(copy);
    ASSERT_NE(d->Bitmap(), nullptr);
    EXPECT_EQ(d->GetWidth(), 6);
    EXPECT_EQ(d->GetHeight(), 5);
    ASSERT_EQ(d->Bitmap()->GetWidth(), 6);
    ASSERT_EQ(d->Bitmap()->GetHeight(), 5);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const uint32_t got = d->Bitmap()->GetPixels()[y * 6 + x];
            const bool inside = x >= 1 && x < 5 && y >= 2 && y < 4;
            // Pixel (3, 3) lies in the stored part and must be 10 * 2 + 100 * 1 + 1 = 121. Pixels
            // in the margin must be fully 0.
            EXPECT_EQ(got, inside ? 0xFF000000u | uint32_t(10 * (x - 1) + 100 * (y - 2) + 1) : 0u) << x << "," << y;
        }
    // The duplicate draws from its own entry; the data-file background's is untouched.
    ASSERT_NE(d->Entry(), nullptr);
    EXPECT_NE(d->Entry()->texture, page);
    EXPECT_EQ(Background_Get(0)->Entry()->texture, page);
    CTexture* target = StartCanvas();
    d->Draw(10, 10);
    const std::vector<uint32_t> pixels = Read(target);
    // Drawing at (10, 10) puts the first stored texel, value 1, at (11, 12), and the restored
    // margin at (10, 10) leaves the canvas as it was.
    EXPECT_EQ(At(pixels, kWidth, 11, 12), 0xFF000001u);
    EXPECT_EQ(At(pixels, kWidth, 10, 10) & 0xFFFFFF, 0u);
    // Saving: the data-file background has no pixels, the duplicate has.
    EXPECT_EQ(Background_Get(0)->Bitmap(), nullptr);
}

TEST_F(BackgroundDevice, ImagesOverTheMaximumTextureSizeAreClampedWithTheMessage) {
    // The limit comes from the device, so the test image is 3 pixels too wide on whatever hardware
    // runs it.
    const int32_t max = GR_D3D_GetMaxTextureSize();
    ASSERT_GT(max, 0);
    CBitmap32 wide(max + 3, 1, 0xFFFFFFFFu);
    std::unique_ptr<TBitmap> t(wide.ToTBitmap());
    ASSERT_NE(t, nullptr);
    CBackground b;
    b.CreateFromBitmap(t.get(), false, false, false, true);
    EXPECT_EQ(console_.text, "Error creating background: image width or height exceeds maximum texture size of " +
                                 std::to_string(max) + "\n");
    EXPECT_EQ(b.GetWidth(), max);
    EXPECT_EQ(b.GetHeight(), 1);
    ASSERT_NE(b.Bitmap(), nullptr);
    EXPECT_EQ(b.Bitmap()->GetWidth(), max);
    // The source is white throughout, yet the first pixel is the word for 0xff0000ff, so an
    // oversized image does not keep its own pixels here.
    EXPECT_EQ(b.Bitmap()->GetPixels()[0], Bitmap32_ColourWord(0xff0000ffu));
}

TEST_F(BackgroundDevice, AddsFromTheGameFolderAndFailuresThatKeepTheCount) {
    FileArea area;
    area.Create();
    std::vector<uint32_t> red(6, 0xFF0000FFu);
    const std::vector<uint8_t> png = datafile::MakePngImage(3, 2, red);
    // The PNG bytes go in as a range, because zero bytes inside them would cut a plain C string
    // short.
    FileArea::Put(area.game + "red.png", std::string(png.begin(), png.end()));
    // The file exists and starts like a PNG, so the add fails in decoding and not in finding the
    // file.
    FileArea::Put(area.game + "broken.png", "\x89PNG not really");
    EXPECT_EQ(Background_Add("broken.png", false, false, true), -1);
    EXPECT_NE(console_.text.find("Failed to decode background data in broken.png\n"), std::string::npos) << console_.text;
    // The failed add gives its slot back, which is why the next add gets index 0.
    EXPECT_EQ(Background_Count(), 0);
    const int32_t index = Background_Add("red.png", false, false, true);
    ASSERT_EQ(index, 0);
    EXPECT_EQ(Background_Get(index)->GetWidth(), 3);
    EXPECT_FALSE(Background_Get(index)->GetTransparent());
    // A download's completion: only a 200 answer with data fills the slot.
    const int32_t slot = Background_Create();
    // The image data is good here, so the status 404 alone causes the refusal, and the slot keeps
    // width 0.
    EXPECT_FALSE(Background_FinishUrlLoad(slot, 0, png.data(), png.size(), 404, "https://x.invalid/a.png"));
    EXPECT_EQ(Background_Get(slot)->GetWidth(), 0);
    console_.text.clear();
    const std::string junk = "not an image";
    EXPECT_FALSE(Background_FinishUrlLoad(slot, 0, reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), 200,
                                          "https://x.invalid/b.png"));
    EXPECT_NE(console_.text.find("Failed to decode data in Sprite_Add https://x.invalid/b.png\n"), std::string::npos);
    // The slot is still usable after two failures. The second argument is now 1, and the
    // background comes out transparent.
    EXPECT_TRUE(Background_FinishUrlLoad(slot, 1, png.data(), png.size(), 200, "https://x.invalid/a.png"));
    EXPECT_EQ(Background_Get(slot)->GetWidth(), 3);
    EXPECT_TRUE(Background_Get(slot)->GetTransparent());
    Background_Delete(slot);
    // Duplicating a background with pixels copies them.
    const int32_t copy = Background_Duplicate(index);
    // Index 1 belonged to the deleted slot and is not used again, so the copy gets 2.
    EXPECT_EQ(copy, 2);
    EXPECT_EQ(Background_Get(copy)->GetHeight(), 2);
    area.Destroy();
}

TEST_F(BackgroundDevice, LegacyTilesOfTheCurrentRoom) {
    Background_RegisterLegacyTileBuiltins();
    CRoom room;
    CRoom* saved = Room_Current();
    // The room lives on the stack, so the saved one must be current again before this test
    // returns.
    Room_SetCurrent(&room);
    const int32_t bg = Background_Create();
    // Background 5 does not exist, so no tile is made and no id is used up; the next three tiles
    // get consecutive ids.
    EXPECT_EQ(N("tile_add", {5, 0, 0, 16, 16, 0, 0, 10}), -1);
    EXPECT_EQ(LastMessage(), "Background does not exist.");
    const double a = N("tile_add", {double(bg), 0, 0, 16, 16, 0, 0, 10});
    const double b = N("tile_add", {double(bg), 0, 0, 16, 16, 100, 0, 20});
    const double c = N("tile_add", {double(bg), 0, 0, 16, 16, 4, 4, 10});
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    EXPECT_EQ(Reals(Call("tile_get_ids_at_depth", {10})), (std::vector<double>{a, c}));
    // No tile at the asked depth gives an array with a single 0, unlike the undefined that a room
    // without any tiles gives at the end.
    EXPECT_EQ(Reals(Call("tile_get_ids_at_depth", {99})), (std::vector<double>{0}));
    // Both depth-10 tiles hold (8, 8): the nearer centre wins.
    EXPECT_EQ(N("tile_layer_find", {10, 8, 8}), a);
    // The tiles span 0 to 16 and 4 to 20, with centres (8, 8) and (12, 12). The point (13, 13) is
    // in both, but about 1.4 from c's centre and 7.1 from a's.
    EXPECT_EQ(N("tile_layer_find", {10, 13, 13}), c);
    N("tile_set_scale", {a, -1, 1});  // spans -16 .. 0
    EXPECT_EQ(N("tile_layer_find", {10, -16, 1}), a);
    // The left edge -16 belongs to the flipped tile but the right edge 0 does not, and c starts
    // only at 4, so nothing is found.
    EXPECT_EQ(N("tile_layer_find", {10, 0, 1}), -1);
    N("tile_delete", {b});
    // Removing b closes the gap, so position 1 now holds c. Asking for the deleted tile's alpha
    // gives 0 and a message.
    EXPECT_EQ(N("tile_get_id", {1}), c);
    EXPECT_EQ(N("tile_get_alpha", {b}), 0);
    EXPECT_EQ(LastMessage(), "Tile does not exist.");
    // The tile keeps its place in the list but leaves depth 10, so emptying the room takes a
    // delete for each of the two depths.
    N("tile_set_depth", {c, 30});
    EXPECT_EQ(N("tile_get_id", {1}), c);
    N("tile_layer_delete", {10});
    N("tile_layer_delete", {30});
    EXPECT_EQ(N("tile_get_count", {}), 0);
    // Ids keep counting after deletions.
    EXPECT_EQ(N("tile_add", {double(bg), 0, 0, 16, 16, 0, 0, 10}), a + 3);
    // A room without tiles answers nothing.
    N("tile_layer_delete", {10});
    RValue none = Call("tile_get_ids_at_depth", {10});
    EXPECT_EQ(none.Kind(), KIND_UNDEFINED);
    Room_SetCurrent(saved);
}

}  // namespace
