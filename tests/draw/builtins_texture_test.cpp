// builtins_texture_test.cpp - the texture built-ins: page-entry coordinates (and values that name
// no entry), the global scale's check, readiness before and after a prefetch and after a flush,
// unknown groups, member lists, and blending left alone.
#include <functional>

#include "room/builtins_graphics.h"
#include "draw/builtins_texture.h"
#include "draw/image/png_codec.h"
#include "gfx/draw_fixture.h"
#include "gfx/batch/quads.h"
#include "gfx/texture/tpage_entry.h"
#include "runtime/code/function_registry.h"
#include "support/builtin_call.h"

namespace {

// Shared setup for tests that call texture functions by name. The helpers take their arguments by
// value and move them into the call, so a test can pass temporaries and has nothing to free.
class TextureBuiltins : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        Draw_InitTextureBuiltins();
        Function_Graphics_Register();
        Draw_RegisterTextureGroupBuiltins();  // the resource family's, in version-2 games
        // The console is a global pointer and debug_ dies with the fixture, so the old pointer is
        // kept here for TearDown to put back.
        savedDebug_ = DebugConsole;
        DebugConsole = &debug_;
    }
    void TearDown() override {
        DebugConsole = savedDebug_;
        // The entry check and the scale outlive a test. A refused scale stays stored, so without
        // this reset a later test could start with 3.
        TPageEntry_SetCheck(nullptr);
        PNG_SetGlobalTextureScale(1);
        Code_Function_Free();
        DrawFixture::TearDown();
    }
    static RValue Call(const char* name, std::vector<RValue> args) {
        return Builtin_CallTaking(name, std::move(args));
    }
    static double Number(const char* name, std::vector<RValue> args) {
        return Builtin_NumberTaking(name, std::move(args));
    }
    // The reals of a one-dimensional array answer; {-999} when the answer is no array.
    static std::vector<double> Reals(const char* name, std::vector<RValue> args) {
        RValue r = Call(name, std::move(args));
        std::vector<double> out;
        if (r.Kind() != KIND_ARRAY) {
            out.push_back(-999);
        } else {
            // No length is asked for: the first index that Array_GetElement refuses ends the loop.
            // An empty array therefore gives an empty vector, distinct from {-999}.
            for (int32_t i = 0;; ++i) {
                RValue element = Undefined();
                if (!Array_GetElement(&element, &r, i)) break;
                out.push_back(element.val);
                Value_Free(&element);
            }
        }
        Value_Free(&r);
        return out;
    }
    CaptureConsole debug_;
    tagIConsole* savedDebug_ = nullptr;
};

// Static storage lets the capture-less lambda given to TPageEntry_SetCheck name this entry.
CTPageEntry g_entry;

TEST_F(TextureBuiltins, UvsOfPageEntriesAndOfValuesThatNameNone) {
    int32_t page = MakeTexture(64, 32);
    // On the 64 by 32 page the right edge is (8 + 16) / 64 and the bottom edge (4 + 8) / 32. The
    // offsets 2 and 3 come back unscaled, and the last two answers are 16 / 32 and 8 / 16.
    g_entry = CTPageEntry{8, 4, 16, 8, 2, 3, 16, 8, 32, 16, static_cast<int16_t>(page)};
    TPageEntry_SetCheck([](const void* p) { return p == &g_entry; });
    EXPECT_EQ(Reals("texture_get_uvs", {Ptr(reinterpret_cast<uintptr_t>(&g_entry))}),
              (std::vector<double>{8 / 64.0, 4 / 32.0, 24 / 64.0, 12 / 32.0, 2, 3, 0.5, 0.5}));
    // The answer for anything that is not a known entry, a plain texture id included: the full 0
    // to 1 range, no offset, full size.
    const std::vector<double> whole = {0, 0, 1, 1, 0, 0, 1, 1};
    EXPECT_EQ(Reals("texture_get_uvs", {Real(-1)}), whole);
    EXPECT_EQ(Reals("texture_get_uvs", {Real(page)}), whole);
    EXPECT_EQ(Reals("texture_get_uvs", {Ptr(0x1234)}), whole);  // a stray pointer is never read
}

TEST_F(TextureBuiltins, QueriesOnIds) {
    int32_t id = MakeTexture(8, 4);
    EXPECT_EQ(Number("texture_exists", {Real(id)}), 1);
    EXPECT_EQ(Number("texture_exists", {Real(999)}), 0);
    EXPECT_EQ(Number("texture_get_width", {Real(999)}), 1.0);
    EXPECT_EQ(Number("texture_get_height", {Real(999)}), 1.0);
    // An existing texture 8 wide also answers 1.0, so the size cannot tell a known id from an
    // unknown one; texture_exists does that.
    EXPECT_EQ(Number("texture_get_width", {Real(id)}), 1.0);
}

TEST_F(TextureBuiltins, GlobalScaleMustBeAPowerOfTwo) {
    for (int n : {1, 2, 8}) {
        Call("texture_global_scale", {Real(n)});
        EXPECT_EQ(PNG_GetGlobalTextureScale(), n);
    }
    EXPECT_THROW(Call("texture_global_scale", {Real(3)}), ProcessExited);
    EXPECT_EQ(LastMessage(), "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    EXPECT_EQ(PNG_GetGlobalTextureScale(), 3);  // stored in any case
    ClearErrors();
    // Zero needs its own case: a bare n & (n - 1) test would let it through.
    EXPECT_THROW(Call("texture_global_scale", {Real(0)}), ProcessExited);
}

TEST_F(TextureBuiltins, ReadinessFollowsPrefetchAndFlush) {
    int32_t id = MakeTexture(8, 8);
    EXPECT_EQ(Number("texture_is_ready", {Real(id)}), 0);
    // Here -1 is the normal answer, not a failure: the next line finds the texture ready.
    EXPECT_EQ(Number("texture_prefetch", {Real(id)}), -1);
    EXPECT_EQ(Number("texture_is_ready", {Real(id)}), 1);
    EXPECT_EQ(Number("texture_flush", {Real(id)}), -1);
    EXPECT_EQ(Number("texture_is_ready", {Real(id)}), 0);
    EXPECT_EQ(Number("texture_is_ready", {Real(999)}), 0);

    // Emptied so that the exact comparison below sees only the three group messages, in call
    // order.
    console_.text.clear();
    EXPECT_EQ(Number("texture_is_ready", {Str("nogroup")}), 0);
    Call("texture_flush", {Str("nogroup")});
    Call("texture_prefetch", {Str("nogroup")});
    EXPECT_EQ(console_.text,
              "texture_is_ready(): Texture group nogroup not found\n"
              "texture_flush(): Texture group nogroup not found\n"
              "texture_prefetch(): Texture group nogroup not found\n");
    // An unknown group still answers with an array, only an empty one; a non-array would show up
    // as {-999}.
    EXPECT_EQ(Reals("texturegroup_get_sprites", {Str("nogroup")}), std::vector<double>{});
    EXPECT_EQ(Reals("texturegroup_get_tilesets", {Str("nogroup")}), std::vector<double>{});
}

TEST_F(TextureBuiltins, DebugMessagesForTexturesOfNoGroupNeedLevelTwo) {
    int32_t id = MakeTexture(8, 4);
    EXPECT_EQ(Number("texture_debug_messages", {Real(1)}), -1);
    Call("texture_prefetch", {Real(id)});
    Call("texture_flush", {Real(id)});
    // Level 1 stays silent for a texture outside any group, for both the prefetch and the flush.
    EXPECT_EQ(debug_.text, "");
    Call("texture_debug_messages", {Real(2)});
    Call("texture_prefetch", {Real(id)});
    Call("texture_flush", {Real(id)});
    const std::string n = std::to_string(id);
    EXPECT_EQ(debug_.text, "Texture unpacked - Group: None, Texture ID: " + n + ", Width: 8, Height 4\n"
                           "Texture flushed - Group: None, Texture ID: " + n + ", Width: 8, Height 4\n");
    // TearDown in this fixture does not reset the message level, so the test does it itself.
    Call("texture_debug_messages", {Real(0)});
}

TEST_F(TextureBuiltins, BlendingSwitchLeavesBlendingOn) {
    int32_t texture = MakeTexture(4, 4, 0x80FFFFFFu);
    CTexture* canvas = StartCanvas(0xFF0000FFu);
    Call("texture_set_blending", {Real(0)});
    GR_Texture_Draw(texture, 0, 0);
    // Submits the queued quad before the canvas is read back.
    VertexBuilder_Flush();
    uint32_t pixel = At(Read(canvas), kWidth, 1, 1);
    // Half white over red: blended, not replaced.
    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 255, 2);
    // Green decides the test: 255 * 128 / 255 over a red canvas with no green gives 128, while a
    // plain overwrite would give 255. Red is 255 either way.
    EXPECT_NEAR(static_cast<int>(pixel >> 8 & 0xFF), 128, 3);
}

}  // namespace
