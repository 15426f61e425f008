// builtins_surface_test.cpp - the surface built-ins as scripts call them: names and order, the
// create/resize/free rules and their reports, the application surface, pixel words and their byte
// order, PNG saves read back by a decoder (and by a second one outside the process when present),
// oversized saves refused, copies between surfaces and the depth switch.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "datafile/run_state.h"
#include "room/builtins_graphics.h"
#include "room/builtins_surface.h"
#include "draw/image/bitmap.h"
#include "draw/image/png_codec.h"
#include "draw/surface_bitmap.h"
#include "gfx/draw_fixture.h"
#include "gfx/texture/pixels.h"
#include "gfx/texture/surface.h"
#include "runtime/code/function_registry.h"
#include "support/builtin_call.h"

namespace {

// Runs the surface built-ins by name on a real device and checks the surfaces, reports, pixels and
// files they leave. SetUp resets the application surface before the surfaces are initialised and
// the built-ins registered, then sends PNG saves to a temporary folder of this process. TearDown
// removes the resolver and the folder first, and clears the surface links and the application
// surface after the base fixture has gone down. Make creates a surface through its built-in, while
// Fill and TextureOf go to the texture behind an id, so that pixels can be prepared without the
// drawing calls under test.
class SurfaceBuiltins : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        RunState_ResetAppSurface();
        Draw_InitSurfaces();
        Function_Graphics_Register();
        dir_ = std::filesystem::temp_directory_path() / ("surface_save_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        Folder() = dir_.string();
        PNG_SetSaveNameResolver([](char* buffer, int32_t size, const char* name) {
            std::snprintf(buffer, static_cast<size_t>(size), "%s/%s", Folder().c_str(), name);
        });
    }
    void TearDown() override {
        PNG_SetSaveNameResolver(nullptr);
        std::filesystem::remove_all(dir_);
        Code_Function_Free();
        DrawFixture::TearDown();
        GR_Surface_SetLinks(GfxSurfaceLinks{});
        RunState_ResetAppSurface();
    }
    // Holds the folder in a static because the resolver set in SetUp captures nothing and cannot
    // reach dir_. Being local to a function, it is built on first use.
    static std::string& Folder() {
        static std::string folder;
        return folder;
    }

    static RValue Call(const char* name, std::vector<RValue> args) { return Builtin_CallTaking(name, std::move(args)); }
    // The number a call answered; -999 when it wrote no number.
    static double Number(const char* name, std::vector<RValue> args = {}) {
        return Builtin_NumberTaking(name, std::move(args));
    }
    // The message a call reported, marked "(fatal)" when it ends the game ("" for none).
    static std::string Reported(const std::function<void()>& call) {
        ClearErrors();
        // A report that ends the game can leave the call as ProcessExited. It is caught so that
        // the message can still be read and the test can go on; other exceptions pass through.
        try {
            call();
        } catch (const ProcessExited&) {
        }
        std::string m = LastMessage();
        if (g_ErrorState.fatalShown) m += " (fatal)";
        ClearErrors();
        return m;
    }
    static CTexture* TextureOf(int32_t id) { return GR_Texture_GetTexture(GR_Surface_GetTexture(id)); }
    static int32_t Make(int32_t width, int32_t height) {
        return static_cast<int32_t>(Number("surface_create", {Real(width), Real(height)}));
    }
    // Expects width * height texels, row by row from the top. A failed ASSERT here ends only Fill,
    // not the test that called it.
    static void Fill(int32_t id, const std::vector<uint32_t>& texels) {
        ASSERT_TRUE(GR_D3D_WritePixels(texels.data(), TextureOf(id), 0, 0, GR_Surface_GetWidth(id),
                                       GR_Surface_GetHeight(id)));
    }
    std::filesystem::path dir_;
};

TEST_F(SurfaceBuiltins, RegisteredInTheFamilysPlace) {
    // The surface names are framed by two graphics names, so rising ids show that the surface
    // functions are registered in between, not appended at the end.
    const char* names[] = {"shader_enable_corner_id", "draw_surface", "draw_surface_tiled_ext", "surface_create",
                           "surface_getpixel_ext", "surface_copy_part", "draw_enable_skeleton_blendmodes"};
    int previous = -1;
    for (const char* name : names) {
        int id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        EXPECT_GT(id, previous) << name;
        previous = id;
    }
    int id = -1, argc = -1;
    ASSERT_TRUE(Code_Function_Find("draw_surface_general", &id));
    Code_Function_Get(id, nullptr, nullptr, &argc);
    EXPECT_EQ(argc, 15);
}

TEST_F(SurfaceBuiltins, CreateResizeAndFreeRules) {
    EXPECT_EQ(Reported([] { Call("surface_create", {Real(0), Real(10)}); }),
              "Can't create a surface with either a width or height of 0 (fatal)");
    // Only a size of 0 is fatal here. A negative one answers -1 without a report, and
    // surface_create_ext answers -1 with a report that lets the game go on.
    EXPECT_EQ(Reported([] { EXPECT_EQ(Number("surface_create", {Real(-5), Real(10)}), -1); }), "");
    EXPECT_EQ(Reported([] { EXPECT_EQ(Number("surface_create_ext", {Real(1), Real(1), Real(1)}), -1); }),
              "surface_create_ext() not supported");
    int32_t id = Make(10, 10);
    ASSERT_GE(id, 0);
    // The rows run in order on the same surface: three refused sizes, then 8192 as the largest
    // side taken, then 1 x 1, which is the size the width check after the loop finds.
    struct Case {
        double width, height;
        std::string report;
        // -999 stands for a call that wrote no number, which is how a refused resize differs from
        // one that answers 1.
        double answer;
    } cases[] = {
        {8193, 10, "Invalid surface dimensions", -999},
        {0, 10, "Invalid surface dimensions", -999},
        {10, 8193, "Invalid surface dimensions", -999},
        {8192, 10, "", 1},
        {1, 1, "", 1},
    };
    for (const Case& c : cases) {
        // Starts at a value that no row expects, so a call that never got as far as answering
        // would fail.
        double answer = 0;
        EXPECT_EQ(Reported([&] { answer = Number("surface_resize", {Real(id), Real(c.width), Real(c.height)}); }),
                  c.report)
            << c.width << "x" << c.height;
        EXPECT_EQ(answer, c.answer) << c.width << "x" << c.height;
    }
    EXPECT_EQ(Number("surface_get_width", {Real(id)}), 1);
    EXPECT_EQ(Reported([] { Call("surface_resize", {Real(77), Real(4), Real(4)}); }), "Surface does not exist");

    // A surface on the stack is neither freed nor resized.
    EXPECT_EQ(Number("surface_set_target", {Real(id)}), 1);
    // This check does not go through Reported, so older errors have to be cleared by hand. The
    // text is then searched for within the report, which may hold more around it.
    ClearErrors();
    Call("surface_free", {Real(id)});
    EXPECT_NE(LastError().find("Surface in use via surface_set_target(). It can not be freed until it has been "
                               "removed from the surface stack."),
              std::string::npos)
        << LastError();
    EXPECT_FALSE(g_ErrorState.fatalShown);
    EXPECT_EQ(Number("surface_exists", {Real(id)}), 1);
    EXPECT_EQ(Number("surface_reset_target"), 1);
    Call("surface_free", {Real(id)});
    EXPECT_EQ(Number("surface_exists", {Real(id)}), 0);
    EXPECT_EQ(Number("surface_get_height", {Real(id)}), -1);
    RValue texture = Call("surface_get_texture", {Real(id)});
    EXPECT_EQ(texture.Kind(), KIND_PTR);
    // For a freed surface the result is still a pointer, holding -1 and not null, so code that
    // tests only for null would take it for a texture.
    EXPECT_EQ(reinterpret_cast<intptr_t>(texture.ptr), -1);
    EXPECT_EQ(Reported([&] { Call("draw_surface", {Real(id), Real(0), Real(0)}); }),
              "Trying to use non-existing surface.");
    // The reset above has already taken the only surface off the stack, so one more pop finds it
    // empty, and that is fatal.
    EXPECT_EQ(Reported([] { Call("surface_reset_target", {}); }),
              "Unbalanced surface stack. you are trying to pop a surface that has not been set. (fatal)");
}

TEST_F(SurfaceBuiltins, ApplicationSurfaceIsResizedByTheRoomRenderAndNeverFreedByScripts) {
    int32_t id = Make(32, 16);
    g_Run.appSurface = id;
    // Answers 1 like an ordinary resize but only notes the wanted size in g_Run. The texture is
    // still 32 wide afterwards.
    EXPECT_EQ(Number("surface_resize", {Real(id), Real(64), Real(48)}), 1);
    EXPECT_TRUE(g_Run.surfaceResizePending);
    EXPECT_EQ(g_Run.pendingSurfaceWidth, 64);
    EXPECT_EQ(g_Run.pendingSurfaceHeight, 48);
    EXPECT_EQ(TextureOf(id)->width, 32);
    // Freeing has no effect on the surface that g_Run names as the application surface, so its id
    // stays valid.
    Call("surface_free", {Real(id)});
    EXPECT_EQ(Number("surface_exists", {Real(id)}), 1);
}

TEST_F(SurfaceBuiltins, PixelWordsKeepTheirByteOrder) {
    int32_t id = Make(4, 4);
    std::vector<uint32_t> texels(16, 0xFF000000u);
    const uint8_t bytes[4] = {0, 0, 255, 128};  // red, green, blue, alpha as stored
    // Element 5 is pixel (1, 1) of the 4-wide surface, 1 * 4 + 1. Copying bytes fixes their order
    // in memory; read as a little-endian word they give 0x80FF0000, with alpha on top and blue
    // below it.
    std::memcpy(&texels[5], bytes, 4);
    Fill(id, texels);
    EXPECT_EQ(Number("surface_getpixel_ext", {Real(id), Real(1), Real(1)}), 2164195328.0);  // 0x80FF0000
    // The same word without its alpha byte: 0x00FF0000 is 16711680.
    EXPECT_EQ(Number("surface_getpixel", {Real(id), Real(1), Real(1)}), 16711680.0);
    EXPECT_EQ(Number("surface_getpixel_ext", {Real(id), Real(9), Real(1)}), 0);
    EXPECT_EQ(Reported([] { Call("surface_getpixel", {Real(99), Real(0), Real(0)}); }),
              "Trying to use non-existing surface.");
}

TEST_F(SurfaceBuiltins, SavedPngsReadBackWithTheSamePixels) {
    int32_t id = Make(5, 3);
    std::vector<uint32_t> texels(15);
    // The largest step, 14 * 0x0A0B0C = 0x8C9AA8, stays below the alpha byte, so alpha is 0x80
    // throughout. Being half transparent, the pixels would also show a save that multiplied colour
    // by alpha.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0x80000000u | static_cast<uint32_t>(i * 0x0A0B0C);
    Fill(id, texels);
    Call("surface_save", {Real(id), Str("whole.png")});
    Call("surface_save_part", {Real(id), Str("part.png"), Real(-1), Real(1), Real(3), Real(2)});

    // Returns the decoded pixels, or an empty vector when decoding fails. They are copied out
    // before PNG_Release, which gives up the decoder's buffer and is called in both cases.
    auto decode = [&](const char* name, int32_t* w, int32_t* h) {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<uint32_t> pixels;
        if (uint8_t* p = PNG_Decode(data.data(), data.size(), w, h, false)) {
            pixels.resize(static_cast<size_t>(*w) * *h);
            std::memcpy(pixels.data(), p, pixels.size() * 4);
        }
        PNG_Release();
        return pixels;
    };
    int32_t w = 0, h = 0;
    EXPECT_EQ(decode("whole.png", &w, &h), texels);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    std::vector<uint32_t> part = decode("part.png", &w, &h);
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 2);
    // The rectangle covers columns -1 to 1 of rows 1 and 2. Column -1 lies off the surface and is
    // saved as 0, so the file keeps the requested 3 x 2 size, unlike screen_save_part, which
    // shrinks the picture.
    EXPECT_EQ(part, (std::vector<uint32_t>{0, texels[5], texels[6], 0, texels[10], texels[11]}));

    // A second decoder outside the process, when one is installed.
    if (std::system("python3 -c 'import PIL' >/dev/null 2>&1") == 0) {
        std::string script = "python3 -c \"from PIL import Image; im = Image.open('" + (dir_ / "whole.png").string() +
                             "').convert('RGBA'); print(' '.join('%d,%d,%d,%d' % p for p in im.getdata()))\" > '" +
                             (dir_ / "pil.txt").string() + "'";
        ASSERT_EQ(std::system(script.c_str()), 0);
        std::ifstream in(dir_ / "pil.txt");
        std::string want;
        for (uint32_t t : texels) {
            if (!want.empty()) want += ' ';
            // Red is the low byte and alpha the high one: texel 1 is 0x800A0B0C and has to appear
            // as 12,11,10,128.
            want += std::to_string(t & 0xFF) + "," + std::to_string(t >> 8 & 0xFF) + "," +
                    std::to_string(t >> 16 & 0xFF) + "," + std::to_string(t >> 24);
        }
        std::string got;
        std::getline(in, got);
        EXPECT_EQ(got, want);
    }

    // Rectangles too large to hold are refused with a report; nothing is written.
    EXPECT_EQ(Reported([&] {
                  Call("surface_save_part", {Real(id), Str("huge.png"), Real(0), Real(0), Real(2147483647.0),
                                             Real(2147483647.0)});
              }),
              "surface_save_part() - area of 2147483647 x 2147483647 pixels is too large");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "huge.png"));
    // Column 10 is past the 5-wide surface, so the rectangle misses it wholly and no file is made,
    // whereas a partial overlap is padded with 0.
    Call("surface_save_part", {Real(id), Str("outside.png"), Real(10), Real(0), Real(2), Real(2)});
    EXPECT_FALSE(std::filesystem::exists(dir_ / "outside.png"));
}

TEST_F(SurfaceBuiltins, CopiesReplaceTheDestinationPixels) {
    int32_t source = Make(4, 4), destination = Make(8, 8);
    std::vector<uint32_t> src(16);
    // Alpha 0x40 makes the source mostly transparent, so a copy that blended would mix in the
    // opaque destination colour and miss the exact values.
    for (size_t i = 0; i < src.size(); ++i) src[i] = 0x40000000u | static_cast<uint32_t>(i + 1);
    Fill(source, src);
    Fill(destination, std::vector<uint32_t>(64, 0xFF0000FFu));
    Call("surface_copy", {Real(destination), Real(1), Real(2), Real(source)});
    Call("surface_copy_part", {Real(destination), Real(6), Real(0), Real(source), Real(2), Real(3), Real(2), Real(1)});
    // A copy must leave the target stack as it found it, here empty.
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    std::vector<uint32_t> got;
    ASSERT_TRUE(GR_D3D_ReadPixels(TextureOf(destination), 0, 0, 8, 8, &got));
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            uint32_t want = 0xFF0000FFu;
            if (x >= 1 && x < 5 && y >= 2 && y < 6) want = src[static_cast<size_t>((y - 2) * 4 + (x - 1))];
            // The part starts at source column 2, row 3, so destination pixels (6, 0) and (7, 0)
            // take elements 14 and 15, which are 0x4000000F and 0x40000010.
            if (y == 0 && x >= 6) want = src[static_cast<size_t>(3 * 4 + 2 + (x - 6))];
            EXPECT_EQ(got[static_cast<size_t>(y * 8 + x)], want) << x << "," << y;
        }
    }
    EXPECT_EQ(Reported([&] { Call("surface_copy", {Real(destination), Real(0), Real(0), Real(99)}); }),
              "Trying to use non-existing surface.");
}

TEST_F(SurfaceBuiltins, GrabbedBitmapsHoldTheRectangle) {
    int32_t id = Make(10, 10);
    std::vector<uint32_t> texels(100);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | static_cast<uint32_t>(i + 1);
    Fill(id, texels);
    // Starts two columns left of the surface, so in each row the first two pixels are 0 and the
    // next two come from surface columns 0 and 1.
    TBitmap* bitmap = GR_Surface_GrabBitmap(id, -2, 0, 4, 4);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 4);
    EXPECT_EQ(bitmap->GetHeight(), 4);
    EXPECT_EQ(bitmap->GetFormat(), BITMAP_FORMAT_32BIT);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    uint8_t* pixels = bitmap->Lock(0, &row, &stride);
    ASSERT_NE(pixels, nullptr);
    for (int32_t y = 0; y < 4; ++y) {
        uint32_t got[4];
        // Rows are stepped by the stride that Lock reports and not by 16 bytes, since the two need
        // not be equal.
        std::memcpy(got, pixels + static_cast<size_t>(y) * stride, 16);
        EXPECT_EQ(got[0], 0u);
        EXPECT_EQ(got[1], 0u);
        EXPECT_EQ(got[2], texels[static_cast<size_t>(y) * 10]);
        EXPECT_EQ(got[3], texels[static_cast<size_t>(y) * 10 + 1]);
    }
    // The pixels are unlocked before the bitmap is deleted, and the deleting falls to the caller
    // of the grab.
    bitmap->Unlock(pixels);
    delete bitmap;
    // An unknown surface and a rectangle of zero width both give null, so callers have to test the
    // result before locking it.
    EXPECT_EQ(GR_Surface_GrabBitmap(99, 0, 0, 2, 2), nullptr);
    EXPECT_EQ(GR_GrabScreenBitmap(0, 0, 0, 2), nullptr);
}

TEST_F(SurfaceBuiltins, DepthSwitchAppliesToSurfacesMadeAfterwards) {
    int32_t before = Make(4, 4);
    EXPECT_EQ(Number("surface_get_depth_disable"), 0);
    Call("surface_depth_disable", {Real(1)});
    EXPECT_EQ(Number("surface_get_depth_disable"), 1);
    int32_t after = Make(4, 4);
    // Turning depth off leaves existing surfaces alone: the flag is fixed when a surface is made,
    // so the earlier one still has it.
    EXPECT_EQ(TextureOf(before)->flags & TEXFLAG_DEPTH, TEXFLAG_DEPTH);
    EXPECT_EQ(TextureOf(after)->flags & TEXFLAG_DEPTH, 0u);
    Call("surface_depth_disable", {Real(0)});
}

TEST_F(SurfaceBuiltins, DrawnSurfaceReachesTheTarget) {
    int32_t id = Make(4, 4);
    Fill(id, std::vector<uint32_t>(16, 0xFF00FF00u));
    CTexture* canvas = StartCanvas();
    Call("draw_surface_stretched", {Real(id), Real(2), Real(2), Real(8), Real(8)});
    Call("draw_surface_part", {Real(id), Real(0), Real(0), Real(2), Real(2), Real(20), Real(20)});
    VertexBuilder_Flush();
    std::vector<uint32_t> pixels = Read(canvas);
    // The stretched copy covers pixels 2 to 9 and the 2 x 2 part covers 20 and 21, so 11 and 22
    // lie just outside and keep the canvas colour 0xFF000000.
    EXPECT_EQ(At(pixels, kWidth, 5, 5), 0xFF00FF00u);
    EXPECT_EQ(At(pixels, kWidth, 11, 5), 0xFF000000u);
    EXPECT_EQ(At(pixels, kWidth, 21, 21), 0xFF00FF00u);
    EXPECT_EQ(At(pixels, kWidth, 22, 21), 0xFF000000u);
    EXPECT_EQ(Reported([] { Call("draw_surface_part", {Real(99), Real(0), Real(0), Real(1), Real(1), Real(0), Real(0)}); }),
              "Trying to use non-existing surface.");
}

}  // namespace
