// builtins_text.cpp - the text draw state, text drawing and measuring built-ins, the font texture
// queries and the font resource built-ins.
#include "draw/text/builtins_text.h"

#include <cstdint>
#include <string>

#include "data/builtins/builtin_table.h"
#include "data/builtins/builtins_array.h"
#include "draw/sprite/sprite_table.h"
#include "draw/text/font.h"
#include "draw/text/font_table.h"
#include "draw/text/text.h"
#include "gfx/texture/texture_table.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

// Connects script function names to the text and font modules. Each function unpacks its arguments
// from args, makes a call or two into the Text_ or Font_ functions and writes any answer to
// result; the draw state and the fonts themselves live in those modules. Where a sprite or font
// must exist, it is checked and reported here before the call. The two tables near the end pair
// names with functions and argument counts, and the registration functions at the bottom must run
// before scripts can find these names.
#define BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
// Casting to void has no effect at run time, so a function may still use result afterwards. args
// is not covered, which is why functions without arguments add their own cast.
#define UNUSED_BUILTIN_ARGS \
    (void)result;           \
    (void)self;             \
    (void)other;            \
    (void)argc

inline float TextF(RValue* args, int i) { return JXGF(args, i); }
inline int32_t TextI(RValue* args, int i) { return JXGI32(args, i); }
// Read as signed and then reinterpreted, so -1 becomes 0xFFFFFFFF.
inline uint32_t TextC(RValue* args, int i) { return static_cast<uint32_t>(JXGI32(args, i)); }
// The text form of any value, owned here: the readers' scratch text does not outlive the next read.
inline std::string S(RValue* args, int i) { return JXGS(args, i); }

// ---- drawing ----

BUILTIN(F_DrawText) {
    UNUSED_BUILTIN_ARGS;
    // Arguments are read into locals first because C++ does not fix the order in which a call's
    // arguments are evaluated. This way conversions, and any errors they raise, happen from left
    // to right. The other drawing functions do the same.
    const float arg0 = TextF(args, 0);
    const float arg1 = TextF(args, 1);
    const std::string text = S(args, 2);
    // The two -1 values fill the places where F_DrawTextExt passes arguments 3 and 4.
    Text_Draw(arg0, arg1, text.c_str(), -1, -1);
}
// The Ext forms insert two integers at positions 3 and 4, so whatever follows the text in the
// plain form moves up by two.
BUILTIN(F_DrawTextExt) {
    UNUSED_BUILTIN_ARGS;
    const float arg0 = TextF(args, 0);
    const float arg1 = TextF(args, 1);
    const std::string text = S(args, 2);
    const int32_t arg3 = TextI(args, 3);
    const int32_t arg4 = TextI(args, 4);
    Text_Draw(arg0, arg1, text.c_str(), arg3, arg4);
}
// Serves both the colour and the color spelling in the table, so a change here affects both names.
BUILTIN(F_DrawTextColour) {
    UNUSED_BUILTIN_ARGS;
    const float arg0 = TextF(args, 0);
    const float arg1 = TextF(args, 1);
    const std::string text = S(args, 2);
    const uint32_t arg3 = TextC(args, 3);
    const uint32_t arg4 = TextC(args, 4);
    const uint32_t arg5 = TextC(args, 5);
    const uint32_t arg6 = TextC(args, 6);
    const float arg7 = TextF(args, 7);
    Text_DrawColour(arg0, arg1, text.c_str(), -1, -1, arg3, arg4, arg5, arg6, arg7);
}
// With the two inserted integers the colours sit at 5 to 8 and the last float at 9, against 3 to 6
// and 7 in F_DrawTextColour.
BUILTIN(F_DrawTextExtColour) {
    UNUSED_BUILTIN_ARGS;
    const float arg0 = TextF(args, 0);
    const float arg1 = TextF(args, 1);
    const std::string text = S(args, 2);
    const int32_t arg3 = TextI(args, 3);
    const int32_t arg4 = TextI(args, 4);
    const uint32_t arg5 = TextC(args, 5);
    const uint32_t arg6 = TextC(args, 6);
    const uint32_t arg7 = TextC(args, 7);
    const uint32_t arg8 = TextC(args, 8);
    const float arg9 = TextF(args, 9);
    Text_DrawColour(arg0, arg1, text.c_str(), arg3, arg4, arg5, arg6, arg7, arg8, arg9);
}
BUILTIN(F_DrawTextTransformed) {
    UNUSED_BUILTIN_ARGS;
    const float arg0 = TextF(args, 0);
    const float arg1 = TextF(args, 1);
    const std::string text = S(args, 2);
    const float arg3 = TextF(args, 3);
    const float arg4 = TextF(args, 4);
    const float arg5 = TextF(args, 5);
    // Arguments 3 to 5 go to the same parameters that F_DrawTextExtTransformed fills from 5 to 7.
    Text_DrawTransformed(arg0, arg1, text.c_str(), -1, -1, arg3, arg4, arg5);
}
BUILTIN(F_DrawTextExtTransformed) {
    UNUSED_BUILTIN_ARGS;
    const float arg0 = TextF(args, 0);
    const float arg1 = TextF(args, 1);
    const std::string text = S(args, 2);
    const int32_t arg3 = TextI(args, 3);
    const int32_t arg4 = TextI(args, 4);
    const float arg5 = TextF(args, 5);
    const float arg6 = TextF(args, 6);
    const float arg7 = TextF(args, 7);
    Text_DrawTransformed(arg0, arg1, text.c_str(), arg3, arg4, arg5, arg6, arg7);
}
// The longest plain form: three floats at 3 to 5, then four colours at 6 to 9 and a float at 10.
BUILTIN(F_DrawTextTransformedColour) {
    UNUSED_BUILTIN_ARGS;
    const float arg0 = TextF(args, 0);
    const float arg1 = TextF(args, 1);
    const std::string text = S(args, 2);
    const float arg3 = TextF(args, 3);
    const float arg4 = TextF(args, 4);
    const float arg5 = TextF(args, 5);
    const uint32_t arg6 = TextC(args, 6);
    const uint32_t arg7 = TextC(args, 7);
    const uint32_t arg8 = TextC(args, 8);
    const uint32_t arg9 = TextC(args, 9);
    const float arg10 = TextF(args, 10);
    Text_DrawTransformedColour(arg0, arg1, text.c_str(), -1, -1, arg3, arg4, arg5, arg6, arg7, arg8, arg9, arg10);
}
// Combines both shifts: integers at 3 and 4, floats at 5 to 7, colours at 8 to 11 and a last float
// at 12. The positions must match the 13 arguments stated in the table.
BUILTIN(F_DrawTextExtTransformedColour) {
    UNUSED_BUILTIN_ARGS;
    const float arg0 = TextF(args, 0);
    const float arg1 = TextF(args, 1);
    const std::string text = S(args, 2);
    const int32_t arg3 = TextI(args, 3);
    const int32_t arg4 = TextI(args, 4);
    const float arg5 = TextF(args, 5);
    const float arg6 = TextF(args, 6);
    const float arg7 = TextF(args, 7);
    const uint32_t arg8 = TextC(args, 8);
    const uint32_t arg9 = TextC(args, 9);
    const uint32_t arg10 = TextC(args, 10);
    const uint32_t arg11 = TextC(args, 11);
    const float arg12 = TextF(args, 12);
    Text_DrawTransformedColour(arg0, arg1, text.c_str(), arg3, arg4, arg5, arg6, arg7, arg8, arg9, arg10, arg11, arg12);
}

// ---- draw state and measuring ----

BUILTIN(F_DrawSetFont) {
    UNUSED_BUILTIN_ARGS;
    // The index is passed on without an existence check, unlike in the texture and delete
    // functions below.
    Text_SetFont(TextI(args, 0));
}
BUILTIN(F_DrawSetHAlign) {
    UNUSED_BUILTIN_ARGS;
    Text_SetHAlign(TextI(args, 0));
}
BUILTIN(F_DrawSetVAlign) {
    UNUSED_BUILTIN_ARGS;
    Text_SetVAlign(TextI(args, 0));
}
BUILTIN(F_DrawGetFont) {
    UNUSED_BUILTIN_ARGS;
    (void)args;
    // Script numbers are reals, so the integer index is handed back as one.
    Value_SetReal(result, Text_GetFont());
}
BUILTIN(F_DrawGetHAlign) {
    UNUSED_BUILTIN_ARGS;
    (void)args;
    Value_SetReal(result, Text_GetHAlign());
}
BUILTIN(F_DrawGetVAlign) {
    UNUSED_BUILTIN_ARGS;
    (void)args;
    Value_SetReal(result, Text_GetVAlign());
}
BUILTIN(F_StringWidth) {
    UNUSED_BUILTIN_ARGS;
    const std::string text = S(args, 0);
    // -1 takes the place of the width that F_StringWidthExt reads from argument 2.
    Value_SetReal(result, Text_GetWidth(text.c_str(), -1));
}
BUILTIN(F_StringHeight) {
    UNUSED_BUILTIN_ARGS;
    const std::string text = S(args, 0);
    Value_SetReal(result, Text_GetHeight(text.c_str(), -1, -1));
}
BUILTIN(F_StringWidthExt) {
    UNUSED_BUILTIN_ARGS;
    const std::string text = S(args, 0);
    // Argument 1 plays no part in the width; only F_StringHeightExt reads it. The text is already
    // held in a std::string, so reading argument 2 cannot disturb it.
    Value_SetReal(result, Text_GetWidth(text.c_str(), TextI(args, 2)));
}
BUILTIN(F_StringHeightExt) {
    UNUSED_BUILTIN_ARGS;
    const std::string text = S(args, 0);
    const int32_t arg1 = TextI(args, 1);
    const int32_t arg2 = TextI(args, 2);
    Value_SetReal(result, Text_GetHeight(text.c_str(), arg1, arg2));
}

// ---- font textures ----

const CFontZP* FontForTexture(RValue* args) {
    // Shared by the two texture queries. After a null return they leave result as it was passed
    // in, so the report is the only sign of failure.
    const int32_t index = TextI(args, 0);
    if (!Font_Exists(index)) {
        Error_Report("trying to get texture from non-existing font", false);
        return nullptr;
    }
    return Font_Get(index);
}

BUILTIN(F_FontGetTexture) {
    UNUSED_BUILTIN_ARGS;
    const CFontZP* font = FontForTexture(args);
    // The cast only removes const to suit Value_SetPointer; nothing is written through the pointer
    // here.
    if (font) Value_SetPointer(result, const_cast<void*>(font->GetTextureHandle()));
}

BUILTIN(F_FontGetUVs) {
    UNUSED_BUILTIN_ARGS;
    const CFontZP* font = FontForTexture(args);
    if (!font) return;
    // The whole texture is the answer when the font has no page entry, or when its texture is
    // unknown or has no size.
    double uvs[4] = {0, 0, 1, 1};
    if (const CTPageEntry* e = font->PageEntry()) {
        const GRTextureEntry* t = GR_Texture_GetEntry(e->texture);
        // The size test keeps the divisions below from dividing by zero.
        if (t && t->width > 0 && t->height > 0) {
            // Held as doubles so the divisions keep their fractions. On a texture 1024 wide,
            // sourceX 128 and targetWidth 256 give 0.125 and 384 / 1024 = 0.375.
            const double w = t->width, h = t->height;
            uvs[0] = e->sourceX / w;
            uvs[1] = e->sourceY / h;
            uvs[2] = (e->sourceX + e->targetWidth) / w;
            uvs[3] = (e->sourceY + e->targetHeight) / h;
        }
    }
    // The order is left, top, right, bottom.
    Array_ReturnReals(result, uvs, 4);
}

// ---- font resources ----

BUILTIN(F_FontAdd) {
    UNUSED_BUILTIN_ARGS;
    // The name is an owned copy, so it stays valid while the five arguments after it are read.
    const std::string name = S(args, 0);
    const float arg1 = TextF(args, 1);
    const bool arg2 = JXGB(args, 2);
    const bool arg3 = JXGB(args, 3);
    const int32_t arg4 = TextI(args, 4);
    const int32_t arg5 = TextI(args, 5);
    Value_SetReal(result, Font_Add(name.c_str(), arg1, arg2, arg3, arg4, arg5));
}
BUILTIN(F_FontAddSprite) {
    UNUSED_BUILTIN_ARGS;
    const int32_t sprite = TextI(args, 0);
    // Tested before the other arguments are read, so a missing sprite gives -1 without converting
    // them.
    if (!Sprite_Exists(sprite)) {
        Error_Report("Trying to create font from non-existing sprite.", false);
        Value_SetReal(result, -1);
        return;
    }
    const int32_t arg1 = TextI(args, 1);
    const bool arg2 = JXGB(args, 2);
    const int32_t arg3 = TextI(args, 3);
    Value_SetReal(result, Font_AddSprite(sprite, arg1, arg2, arg3));
}
BUILTIN(F_FontAddSpriteExt) {
    UNUSED_BUILTIN_ARGS;
    const int32_t sprite = TextI(args, 0);
    if (!Sprite_Exists(sprite)) {
        Error_Report("Trying to create font from non-existing sprite.", false);
        Value_SetReal(result, -1);
        return;
    }
    // Takes the character map as text where F_FontAddSprite takes an integer; the arguments after
    // it keep their positions.
    const std::string map = S(args, 1);
    const bool arg2 = JXGB(args, 2);
    const int32_t arg3 = TextI(args, 3);
    Value_SetReal(result, Font_AddSpriteExt(sprite, map.c_str(), arg2, arg3));
}

// The checks both replacing built-ins make; false when the sprite is missing.
bool CheckReplace(RValue* result, int32_t index, int32_t sprite) {
    // A missing font is reported but does not stop the call. The replace function still runs, and
    // its result decides what the script gets.
    if (!Font_Exists(index)) Error_Report("Trying to replace non-existing font.", false);
    if (!Sprite_Exists(sprite)) {
        Error_Report("Trying to replace font from non-existing sprite.", false);
        // The answer is set here, so callers only have to return when they get false.
        Value_SetReal(result, 0);
        return false;
    }
    return true;
}
BUILTIN(F_FontReplaceSprite) {
    UNUSED_BUILTIN_ARGS;
    const int32_t index = TextI(args, 0), sprite = TextI(args, 1);
    if (!CheckReplace(result, index, sprite)) return;
    // Read only after CheckReplace has passed, so a missing sprite leaves the remaining arguments
    // unconverted.
    const int32_t arg2 = TextI(args, 2);
    const bool arg3 = JXGB(args, 3);
    const int32_t arg4 = TextI(args, 4);
    Value_SetReal(result, Font_ReplaceSprite(index, sprite, arg2, arg3, arg4) ? 1 : 0);
}
BUILTIN(F_FontReplaceSpriteExt) {
    UNUSED_BUILTIN_ARGS;
    const int32_t index = TextI(args, 0), sprite = TextI(args, 1);
    if (!CheckReplace(result, index, sprite)) return;
    const std::string map = S(args, 2);
    const bool arg3 = JXGB(args, 3);
    const int32_t arg4 = TextI(args, 4);
    Value_SetReal(result, Font_ReplaceSpriteExt(index, sprite, map.c_str(), arg3, arg4) ? 1 : 0);
}
BUILTIN(F_FontDelete) {
    UNUSED_BUILTIN_ARGS;
    const int32_t index = TextI(args, 0);
    // A missing font is reported and answered with 0, the same value as a failed delete, so only
    // the report tells them apart.
    if (!Font_Exists(index)) {
        Error_Report("Trying to delete non-existing font.", false);
        Value_SetReal(result, 0);
        return;
    }
    Value_SetReal(result, Font_Delete(index) ? 1 : 0);
}
BUILTIN(F_FontExists) {
    UNUSED_BUILTIN_ARGS;
    Value_SetReal(result, Font_Exists(TextI(args, 0)) ? 1 : 0);
}
BUILTIN(F_FontGetName) {
    UNUSED_BUILTIN_ARGS;
    // Also registered as font_name, so both names give the same answer.
    Value_SetString(result, Font_GetName(TextI(args, 0)));
}
BUILTIN(F_FontGetFontName) {
    UNUSED_BUILTIN_ARGS;
    const CFontZP* font = Font_Get(TextI(args, 0));
    // Font_Get can return null, and this function and the ones below turn that into a plain answer
    // without reporting an error. Here it is an empty text.
    Value_SetString(result, font ? font->FontName() : "");
}
BUILTIN(F_FontGetSize) {
    UNUSED_BUILTIN_ARGS;
    const CFontZP* font = Font_Get(TextI(args, 0));
    // A size of 0 stands for a missing font.
    Value_SetReal(result, font ? font->Size() : 0.0);
}
BUILTIN(F_FontGetBold) {
    UNUSED_BUILTIN_ARGS;
    const CFontZP* font = Font_Get(TextI(args, 0));
    // A missing font also gives 0, so a script that must tell it from a font that is not bold has
    // to ask font_exists first.
    Value_SetReal(result, font && font->Bold() ? 1 : 0);
}
BUILTIN(F_FontGetItalic) {
    UNUSED_BUILTIN_ARGS;
    const CFontZP* font = Font_Get(TextI(args, 0));
    Value_SetReal(result, font && font->Italic() ? 1 : 0);
}
BUILTIN(F_FontGetFirst) {
    UNUSED_BUILTIN_ARGS;
    const CFontZP* font = Font_Get(TextI(args, 0));
    // -1 stands for a missing font, since 0 could be a real character code.
    Value_SetReal(result, font ? static_cast<double>(font->First()) : -1.0);
}
BUILTIN(F_FontGetLast) {
    UNUSED_BUILTIN_ARGS;
    const CFontZP* font = Font_Get(TextI(args, 0));
    Value_SetReal(result, font ? static_cast<double>(font->Last()) : -1.0);
}
BUILTIN(F_FontSetCacheSize) {
    UNUSED_BUILTIN_ARGS;
    (void)args;
    // Accepts the call, reads no argument and changes nothing; the answer is 0 for any input.
    Value_SetReal(result, 0);
}
BUILTIN(F_FontAddEnableAA) {
    UNUSED_BUILTIN_ARGS;
    // Sets the flag that F_FontAddGetEnableAA reads back; it is kept in the font module, not here.
    Font_SetAddAntialias(JXGB(args, 0));
}
BUILTIN(F_FontAddGetEnableAA) {
    UNUSED_BUILTIN_ARGS;
    (void)args;
    Value_SetReal(result, Font_GetAddAntialias() ? 1 : 0);
}
BUILTIN(F_FontSetDynamicTextureSize) {
    UNUSED_BUILTIN_ARGS;
    Font_SetDynamicTextureSize(TextI(args, 0));
}
BUILTIN(F_FontGetDynamicTextureSize) {
    UNUSED_BUILTIN_ARGS;
    (void)args;
    Value_SetReal(result, Font_GetDynamicTextureSize());
}

// The number is the argument count, and it has to be larger than the highest index the function
// reads, because the functions do not look at argc. F_DrawTextExtTransformedColour reads up to
// index 12 and so states 13. A function that starts to read a further argument needs its number
// raised too.
constexpr BuiltinEntry kTextBuiltins[] = {
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_colour", F_DrawTextColour, 8},
    {"draw_text_color", F_DrawTextColour, 8},
    {"draw_text_ext_colour", F_DrawTextExtColour, 10},
    {"draw_text_ext_color", F_DrawTextExtColour, 10},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11},
    {"draw_text_transformed_color", F_DrawTextTransformedColour, 11},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13},
    {"draw_set_font", F_DrawSetFont, 1},
    {"draw_set_halign", F_DrawSetHAlign, 1},
    {"draw_set_valign", F_DrawSetVAlign, 1},
    {"draw_get_font", F_DrawGetFont, 0},
    {"draw_get_halign", F_DrawGetHAlign, 0},
    {"draw_get_valign", F_DrawGetVAlign, 0},
    {"string_width", F_StringWidth, 1},
    {"string_height", F_StringHeight, 1},
    {"string_width_ext", F_StringWidthExt, 3},
    {"string_height_ext", F_StringHeightExt, 3},
    {"font_get_texture", F_FontGetTexture, 1},
    {"font_get_uvs", F_FontGetUVs, 2},
};

// Kept apart from the table above because it is registered by its own function, so either set can
// be added without the other.
constexpr BuiltinEntry kFontResourceBuiltins[] = {
    {"font_name", F_FontGetName, 1},
    {"font_exists", F_FontExists, 1},
    {"font_get_name", F_FontGetName, 1},
    {"font_get_fontname", F_FontGetFontName, 1},
    {"font_get_size", F_FontGetSize, 1},
    {"font_get_bold", F_FontGetBold, 1},
    {"font_get_italic", F_FontGetItalic, 1},
    {"font_get_first", F_FontGetFirst, 1},
    {"font_get_last", F_FontGetLast, 1},
    {"font_add_enable_aa", F_FontAddEnableAA, 1},
    {"font_add_get_enable_aa", F_FontAddGetEnableAA, 0},
    {"font_add", F_FontAdd, 6},
    {"font_add_sprite", F_FontAddSprite, 4},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4},
    {"font_replace_sprite", F_FontReplaceSprite, 5},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5},
    {"font_delete", F_FontDelete, 1},
    {"font_set_dynamic_texture_size", F_FontSetDynamicTextureSize, 1},
    {"font_get_dynamic_texture_size", F_FontGetDynamicTextureSize, 0},
};

}  // namespace

// The table is a template argument, which requires an object with static storage, so it cannot be
// built locally at run time.
void Text_RegisterBuiltins() { Builtins_AddTable<kTextBuiltins>(); }
void Font_RegisterResourceBuiltins() { Builtins_AddTable<kFontResourceBuiltins>(); }
// Registers a single function directly, outside both tables, so font_set_cache_size exists only if
// this is called as well.
void Font_RegisterCacheSizeBuiltin() { Code_Function_Add("font_set_cache_size", F_FontSetCacheSize, 2, 0); }

#undef BUILTIN
#undef UNUSED_BUILTIN_ARGS
