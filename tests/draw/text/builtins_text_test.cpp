// The text and font built-ins through the graphics family's registration: any value drawn as its
// text, the draw state, measuring, the font texture queries and the font resource built-ins with
// their reports.
#include <functional>
#include <string>
#include <vector>

#include "room/builtins_graphics.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "draw/text/font.h"
#include "draw/text/builtins_text.h"
#include "draw/text/font_table.h"
#include "draw/text/text.h"
#include "gfx/draw_fixture.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/header_flags.h"
#include "draw/text/font_files.h"
#include "support/builtin_call.h"

using namespace fonttest;

namespace {

// Fixture that sets up the font, sprite and text modules over a drawing test base and then calls
// built-ins by their registered names, as a running program would. Call is the base helper; Text
// and Reals turn its result into plain C++ values and free it, so tests use Call directly where
// they ignore the result or need the raw value. Reported wraps a call whose message matters.
class TextBuiltins : public DrawFixture {
protected:
    // The base goes first and the modules follow before the graphics built-ins are registered. The
    // batcher is warmed last, when everything it draws with is in place.
    void SetUp() override {
        DrawFixture::SetUp();
        Font_Init();
        Sprite_Init();
        Text_InitModule();
        Header_SetVersionFlag(true);
        Function_Graphics_Register();
        Font_RegisterResourceBuiltins();  // the resource family's
        Font_RegisterCacheSizeBuiltin();
        WarmBatcher();
    }
    // The built-ins are freed first and the base is torn down last, after the modules that were
    // set up on top of it. The header flag is cleared here because SetUp turned it on outside the
    // fixture object, where it would carry over into other tests.
    void TearDown() override {
        Code_Function_Free();
        Text_InitModule();
        Font_Init();
        Sprite_Free();
        Header_SetVersionFlag(false);
        DrawFixture::TearDown();
    }
    // The batcher's staging area grown once, so that the batches of a test are not split by its growth.
    static void WarmBatcher() {
        // Reserves 2400 vertices of 24 bytes, room for 400 quads at six vertices each, and gives
        // them all back. NewBatch then keeps this reservation out of what a test counts.
        VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, GR_GetWhiteTexture(), 24, 6 * 400);
        VertexBuilder_ReleaseVerts(6 * 400);
        NewBatch();
    }
    // The arguments are moved into the call, and the result belongs to the caller, who frees it if
    // it can hold a string or an array.
    static RValue Call(const char* name, std::vector<RValue> args) {
        return Builtin_CallTaking(name, std::move(args));
    }
    static double Number(const char* name, std::vector<RValue> args) {
        return Builtin_NumberTaking(name, std::move(args));
    }
    // The text is copied into a std::string before the value is freed, since the pointer may lead
    // into the value. A result without text becomes "<no string>", which no expectation here can
    // mistake for an empty string.
    static std::string Text(const char* name, std::vector<RValue> args) {
        RValue r = Call(name, std::move(args));
        const char* t = Value_StringTextOrNull(&r);
        std::string out = t ? t : "<no string>";
        Value_Free(&r);
        return out;
    }
    // Reads elements from index 0 until one is refused, so the array's length is checked through
    // the size of the vector. A result that is not an array gives an empty vector.
    static std::vector<double> Reals(const char* name, std::vector<RValue> args) {
        RValue r = Call(name, std::move(args));
        std::vector<double> out;
        for (int32_t i = 0; r.Kind() == KIND_ARRAY; ++i) {
            RValue element = Undefined();
            if (!Array_GetElement(&element, &r, i)) break;
            out.push_back(element.val);
            Value_Free(&element);
        }
        Value_Free(&r);
        return out;
    }
    // The message a call reports (non-fatal), "" for none.
    static std::string Reported(const std::function<void()>& call) {
        ClearErrors();
        call();
        std::string m = LastMessage();
        ClearErrors();
        return m;
    }
    int32_t ThreeFrameSprite() {
        const int32_t s = Sprite_Create();
        const int32_t page = MakeTexture(16, 4);
        std::vector<CTPageEntry> entries;
        // The frames are 4 x 4 cells side by side at x 0, 4 and 8; the last 4 columns of the
        // 16-wide texture stay unused.
        for (int16_t f = 0; f < 3; ++f) entries.push_back({int16_t(4 * f), 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page)});
        Sprite_Get(s)->SetFrameEntries(entries, 0, 0);
        return s;
    }

    // Being a member, it is destroyed after TearDown has run, so it outlasts the fonts loaded
    // through it.
    FontFile file_;
};

// Font 0 is selected before the bad index is tried, so the -1 that follows shows a real fallback
// and not a setting left untouched.
TEST_F(TextBuiltins, DrawingMeasuringAndTheDrawState) {
    datafile::FontInfo f = Info("fnt_main", Glyphs(Ascii(), 5, 4, 21));
    ASSERT_TRUE(file_.Load({f}));
    EXPECT_EQ(Number("draw_get_font", {}), -1);
    Call("draw_set_font", {Real(0)});
    EXPECT_EQ(Number("draw_get_font", {}), 0);
    Call("draw_set_font", {Real(9)});  // no such font: back to the default font
    EXPECT_EQ(Number("draw_get_font", {}), -1);
    Call("draw_set_font", {Real(0)});
    Call("draw_set_halign", {Real(2)});
    Call("draw_set_valign", {Real(5)});
    EXPECT_EQ(Number("draw_get_halign", {}), 2);
    EXPECT_EQ(Number("draw_get_valign", {}), 0);
    Call("draw_set_halign", {Real(0)});

    // Any value is measured and drawn as its text: whole reals without decimals, others with two.
    EXPECT_EQ(Number("string_width", {Real(3)}), 5);
    // 2.5 becomes "2.50": four characters of 5 make 20.
    EXPECT_EQ(Number("string_width", {Real(2.5)}), 20);
    // The widest line counts: "abc" is 3 x 5 = 15.
    EXPECT_EQ(Number("string_width", {Str("ab\nabc")}), 15);
    EXPECT_EQ(Number("string_height", {Str("a\nb")}), 42);
    // At 5 a character the whole text is 55 wide, over the limit of 40, so it breaks at the space
    // into two lines of 25. The separation of 99 has no effect on the width.
    EXPECT_EQ(Number("string_width_ext", {Str("hello world"), Real(99), Real(40)}), 25);
    // The separation replaces the line height between lines but not for the last one: 10 + 21 =
    // 31. The width of -1 means no wrapping, whereas the 0 in the next check is a real limit and
    // gives no height.
    EXPECT_EQ(Number("string_height_ext", {Str("a\nb"), Real(10), Real(-1)}), 31);
    EXPECT_EQ(Number("string_height_ext", {Str("hello"), Real(10), Real(0)}), 0);

    StartCanvas();
    struct Case {
        const char* name;
        std::vector<double> args;  // the text is inserted as argument 2
        size_t quads;
    };
    const Case cases[] = {
        {"draw_text", {1, 2}, 2},
        {"draw_text_ext", {1, 2, -1, -1}, 2},
        {"draw_text_colour", {1, 2, 255, 255, 255, 255, 1}, 2},
        {"draw_text_color", {1, 2, 255, 255, 255, 255, 1}, 2},
        {"draw_text_ext_colour", {1, 2, -1, -1, 255, 255, 255, 255, 1}, 2},
        {"draw_text_transformed", {1, 2, 1, 1, 0}, 2},
        {"draw_text_ext_transformed", {1, 2, -1, -1, 1, 1, 30}, 2},
        {"draw_text_transformed_colour", {1, 2, 1, 1, 0, 255, 255, 255, 255, 1}, 2},
        {"draw_text_ext_transformed_color", {1, 2, -1, -1, 1, 1, 45, 255, 255, 255, 255, 1}, 2},
    };
    for (const Case& c : cases) {
        // A font without a page draws nothing: measure the batch with the default font instead.
        Call("draw_set_font", {Real(-1)});
        NewBatch();
        std::vector<RValue> args;
        // The text goes in after x and y. The loop never reaches index 2 for draw_text, which has
        // just those two numbers, so the text is appended afterwards.
        for (size_t i = 0; i < c.args.size(); ++i) {
            if (i == 2) args.push_back(Real(12));
            args.push_back(Real(c.args[i]));
        }
        if (c.args.size() == 2) args.push_back(Real(12));
        Call(c.name, std::move(args));
        // The real 12 is drawn as "12", two characters and so two quads, or 12 vertices of two
        // triangles per quad. NewBatch before each call keeps earlier cases out of the count.
        EXPECT_EQ(PendingBatch().v24.size(), 6 * c.quads) << c.name;
    }
}

// The steps build on each other: slot 0 is the loaded font, slots 1 and 2 are sprite fonts, slot 1
// is deleted and refilled, and slot 0 is later replaced. Moving a check changes the indices and
// answers the later ones expect.
TEST_F(TextBuiltins, FontResources) {
    ASSERT_TRUE(file_.Load({Info("fnt_main", Glyphs(U" AB", 5, 4, 21))}));
    const int32_t sprite = ThreeFrameSprite();

    EXPECT_EQ(Reported([] { EXPECT_EQ(Number("font_add_sprite", {Real(42), Real(65), Real(1), Real(0)}), -1); }),
              "Trying to create font from non-existing sprite.");
    EXPECT_EQ(Reported([] { EXPECT_EQ(Number("font_add_sprite_ext", {Real(42), Str("abc"), Real(1), Real(0)}), -1); }),
              "Trying to create font from non-existing sprite.");
    EXPECT_EQ(Font_Count(), 1);  // no slot added
    EXPECT_EQ(Number("font_add_sprite", {Real(sprite), Real(65), Real(1), Real(0)}), 1);
    EXPECT_EQ(Number("font_add_sprite_ext", {Real(sprite), Str("xyz"), Real(0), Real(2)}), 2);
    EXPECT_EQ(Text("font_get_name", {Real(1)}), "__newfont1");
    EXPECT_EQ(Text("font_name", {Real(0)}), "fnt_main");
    EXPECT_EQ(Text("font_get_fontname", {Real(0)}), "Arial");
    EXPECT_EQ(Number("font_get_first", {Real(1)}), 32);  // the appended blank is the smallest
    EXPECT_EQ(Number("font_get_last", {Real(1)}), 36);
    EXPECT_EQ(Number("font_get_size", {Real(0)}), 12);
    EXPECT_EQ(Number("font_get_bold", {Real(0)}), 0);
    EXPECT_EQ(Number("font_exists", {Real(2)}), 1);

    // Deleting, and what a deleted font answers.
    EXPECT_EQ(Number("font_delete", {Real(1)}), 1);
    EXPECT_EQ(Reported([] { EXPECT_EQ(Number("font_delete", {Real(1)}), 0); }), "Trying to delete non-existing font.");
    EXPECT_EQ(Number("font_exists", {Real(1)}), 0);
    EXPECT_EQ(Number("font_get_first", {Real(1)}), -1);
    EXPECT_EQ(Number("font_get_last", {Real(1)}), -1);
    EXPECT_EQ(Number("font_get_size", {Real(1)}), 0);
    EXPECT_EQ(Text("font_get_name", {Real(1)}), "<undefined>");
    EXPECT_EQ(Text("font_get_fontname", {Real(1)}), "");

    // Replacing: beyond the table reported and refused; an emptied slot reported and filled.
    EXPECT_EQ(Reported([&] { EXPECT_EQ(Number("font_replace_sprite", {Real(50), Real(sprite), Real(65), Real(1), Real(0)}), 0); }),
              "Trying to replace non-existing font.");
    // Slot 1 was emptied above, so the call reports the missing font and still returns 1, unlike
    // index 50, which returns 0.
    EXPECT_EQ(Reported([&] { EXPECT_EQ(Number("font_replace_sprite", {Real(1), Real(sprite), Real(65), Real(1), Real(0)}), 1); }),
              "Trying to replace non-existing font.");
    EXPECT_EQ(Number("font_exists", {Real(1)}), 1);
    EXPECT_EQ(Reported([&] { EXPECT_EQ(Number("font_replace_sprite_ext", {Real(0), Real(77), Str("a"), Real(1), Real(0)}), 0); }),
              "Trying to replace font from non-existing sprite.");
    EXPECT_EQ(Number("font_replace_sprite_ext", {Real(0), Real(sprite), Str("qrs"), Real(1), Real(0)}), 1);
    // Replacing the glyphs keeps the font's name.
    EXPECT_EQ(Text("font_get_name", {Real(0)}), "fnt_main");

    // Texture queries: a font without a page answers its own texture's whole range.
    EXPECT_EQ(Reals("font_get_uvs", {Real(0), Real(0)}), (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(Reported([] { Call("font_get_texture", {Real(99)}); }), "trying to get texture from non-existing font");
    EXPECT_EQ(Reported([] { Call("font_get_uvs", {Real(99), Real(0)}); }), "trying to get texture from non-existing font");

    // The switches of fonts added from files.
    EXPECT_EQ(Number("font_add_get_enable_aa", {}), 1);
    Call("font_add_enable_aa", {Real(0)});
    EXPECT_EQ(Number("font_add_get_enable_aa", {}), 0);
    // Puts back the value found at the start of this group, as the switch isn't part of the
    // fixture.
    Call("font_add_enable_aa", {Real(1)});
    Call("font_set_dynamic_texture_size", {Real(300)});
    EXPECT_EQ(Number("font_get_dynamic_texture_size", {}), 300);
    Call("font_set_dynamic_texture_size", {Real(1024)});
    EXPECT_EQ(Number("font_set_cache_size", {Real(0), Real(5)}), 0);
    // A missing file still gives a font.
    EXPECT_EQ(Number("font_add", {Str("no_such.ttf"), Real(12), Real(0), Real(0), Real(32), Real(127)}), 3);
    EXPECT_EQ(Reals("font_get_uvs", {Real(3), Real(0)}), (std::vector<double>{0, 0, 1, 1}));
}

TEST_F(TextBuiltins, FontOnAPageAnswersItsEntry) {
    const int32_t page = MakeTexture(64, 32);
    datafile::FontInfo f = Info("fnt_page", Glyphs(U"A", 5, 4, 8));
    f.page = datafile::Label{1000};
    ASSERT_TRUE(file_.Load({f}, {datafile::TexturePageItem({8, 4, 16, 8, 0, 0, 16, 8, 16, 8}, int16_t(page))}));
    // The entry's 16 x 8 rectangle at (8, 4) is divided by the 64 x 32 page: left 8/64, top 4/32,
    // right (8 + 16)/64, bottom (4 + 8)/32.
    EXPECT_EQ(Reals("font_get_uvs", {Real(0), Real(0)}), (std::vector<double>{8 / 64.0, 4 / 32.0, 24 / 64.0, 12 / 32.0}));
    RValue handle = Call("font_get_texture", {Real(0)});
    EXPECT_EQ(handle.Kind(), KIND_PTR);
    // The handle is the very page entry the font holds, compared by address, and not a texture
    // number.
    EXPECT_EQ(handle.ptr, Font_Get(0)->PageEntry());
    Value_Free(&handle);
}

}  // namespace
