// builtins_background.cpp - the background draw and resource built-ins. In version-2 mode the draw
// built-ins take their index as a sprite's and draw its first frame; the queries read the
// background table.
#include "room/builtins_background.h"

#include <memory>
#include <tuple>

#include "datafile/game_header.h"
#include "data/builtins/builtin_table.h"
#include "data/builtins/builtins_array.h"
#include "draw/background/background.h"
#include "draw/image/bitmap.h"
#include "draw/image/bitmap32.h"
#include "draw/image/png_codec.h"
#include "draw/resource_multi.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "draw/surface_bitmap.h"
#include "gfx/state/draw_state.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "gfx/batch/vertex_builder.h"
#include "room/room.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"

namespace {

// Implements the script functions that draw, query, create, change, save and prefetch backgrounds.
// Drawing goes through Resolve, which turns argument 0 into a sprite or a background according to
// the header's version2 flag; the stretched, part and tiled pairs each share a helper that fills
// in what the plain form lacks. The resource functions work on the background table by index. The
// two Register functions at the end tie script names to these handlers, and the game header must
// be filled in before the resource ones are registered, since format generation 800 changes
// several argument counts.
#define BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
// Leaves out args, which nearly all handlers read; F_Unsupported casts it away itself.
#define UNUSED_ARGS (void)result, (void)self, (void)other, (void)argc

inline float F(RValue* args, int i) { return JXGF(args, i); }
inline int32_t I(RValue* args, int i) { return JXGI32(args, i); }
// Goes through the signed reader, so a script value of -1 arrives as 0xFFFFFFFF.
inline uint32_t C(RValue* args, int i) { return uint32_t(JXGI32(args, i)); }
constexpr uint32_t kWhite = 0xFFFFFF;

// Answers 0 while no room is current, so tiling then gets an empty room extent instead of a null
// dereference.
float RoomWidth() { return Room_Current() ? float(Room_Current()->width) : 0.0f; }
float RoomHeight() { return Room_Current() ? float(Room_Current()->height) : 0.0f; }
bool BackgroundVersion2() { return g_GameHeader.version2; }
bool From800() { return g_GameHeader.formatGeneration >= 800; }

// What argument 0 names: a sprite in version-2 mode, else a background; reports when neither.
struct Target {
    // Resolve sets at most one of the two pointers, so a handler that finds no sprite may use the
    // background without a further test.
    const CSprite* sprite = nullptr;
    CBackground* background = nullptr;
    explicit operator bool() const { return sprite || background; }
};
Target Resolve(RValue* args) {
    Target t;
    // The same script index names different things in the two modes: 3 is sprite 3 under version2
    // and background 3 otherwise.
    if (BackgroundVersion2()) t.sprite = Sprite_Get(I(args, 0));
    else t.background = Background_Get(I(args, 0));
    if (!t) Error_Report("Trying to draw non-existing background.", false);
    return t;
}

BUILTIN(F_DrawBackground) {
    UNUSED_ARGS;
    // The remaining arguments are read inside the test, so an index that names nothing is reported
    // and their conversions do not run.
    if (Target t = Resolve(args)) {
        const float x = F(args, 1), y = F(args, 2);
        // The leading 0 is the sprite's first frame; a background has no frames, so its call is
        // the same without it.
        if (t.sprite) t.sprite->DrawSimple(0, x, y);
        else t.background->Draw(x, y);
    }
}
BUILTIN(F_DrawBackgroundExt) {
    UNUSED_ARGS;
    if (Target t = Resolve(args)) {
        const float x = F(args, 1), y = F(args, 2), xscale = F(args, 3), yscale = F(args, 4), angle = F(args, 5);
        const uint32_t colour = C(args, 6);
        const float alpha = F(args, 7);
        if (t.sprite) t.sprite->Draw(0, x, y, xscale, yscale, angle, colour, alpha);
        else t.background->DrawExt(x, y, xscale, yscale, angle, colour, alpha);
    }
}
// The _ext forms read their colour and alpha (and scales) after the arguments before them.
void Stretched(RValue* args, bool ext) {
    if (Target t = Resolve(args)) {
        const float x = F(args, 1), y = F(args, 2), w = F(args, 3), h = F(args, 4);
        // The plain form is registered with 5 arguments, so indices 5 and 6 may be read only when
        // ext is set.
        const uint32_t colour = ext ? C(args, 5) : kWhite;
        // An explicit alpha replaces the current draw alpha; the two are not multiplied here.
        const float alpha = ext ? F(args, 6) : GR_GetAlpha();
        if (t.sprite) t.sprite->DrawStretched(0, x, y, w, h, colour, alpha);
        else t.background->DrawStretched(x, y, w, h, colour, alpha);
    }
}
BUILTIN(F_DrawBackgroundStretched) {
    UNUSED_ARGS;
    Stretched(args, false);
}
BUILTIN(F_DrawBackgroundStretchedExt) {
    UNUSED_ARGS;
    Stretched(args, true);
}
void Part(RValue* args, bool ext) {
    if (Target t = Resolve(args)) {
        const float left = F(args, 1), top = F(args, 2), w = F(args, 3), h = F(args, 4), x = F(args, 5), y = F(args, 6);
        // The scales sit between the position and the colour in the _ext form, which puts colour
        // at 9 and alpha at 10. The plain form ends at index 6 and draws at scale 1.
        const float xscale = ext ? F(args, 7) : 1, yscale = ext ? F(args, 8) : 1;
        const uint32_t colour = ext ? C(args, 9) : kWhite;
        const float alpha = ext ? F(args, 10) : GR_GetAlpha();
        if (t.sprite) t.sprite->DrawPart(0, left, top, w, h, x, y, xscale, yscale, colour, alpha);
        else t.background->DrawPart(left, top, w, h, x, y, xscale, yscale, colour, alpha);
    }
}
BUILTIN(F_DrawBackgroundPart) {
    UNUSED_ARGS;
    Part(args, false);
}
BUILTIN(F_DrawBackgroundPartExt) {
    UNUSED_ARGS;
    Part(args, true);
}
BUILTIN(F_DrawBackgroundGeneral) {
    UNUSED_ARGS;
    if (Target t = Resolve(args)) {
        const float left = F(args, 1), top = F(args, 2), w = F(args, 3), h = F(args, 4), x = F(args, 5), y = F(args, 6);
        const float xscale = F(args, 7), yscale = F(args, 8), angle = F(args, 9);
        // Four separate colours are passed on in script order. There is no plain form of this
        // call, so the draw state's alpha is not consulted.
        const uint32_t c1 = C(args, 10), c2 = C(args, 11), c3 = C(args, 12), c4 = C(args, 13);
        const float alpha = F(args, 14);
        if (t.sprite) t.sprite->DrawGeneral(0, left, top, w, h, x, y, xscale, yscale, angle, c1, c2, c3, c4, alpha);
        else t.background->DrawGeneral(left, top, w, h, x, y, xscale, yscale, angle, c1, c2, c3, c4, alpha);
    }
}
void Tiled(RValue* args, bool ext) {
    if (Target t = Resolve(args)) {
        const float x = F(args, 1), y = F(args, 2);
        // The plain form has 3 arguments, so the ext test guards each read from index 3 on.
        const float xscale = ext ? F(args, 3) : 1, yscale = ext ? F(args, 4) : 1;
        const uint32_t colour = ext ? C(args, 5) : kWhite;
        const float alpha = ext ? F(args, 6) : GR_GetAlpha();
        if (t.sprite)
            t.sprite->DrawTiled(0, x, y, xscale, yscale, true, true, 0, 0, RoomWidth(), RoomHeight(), colour, alpha);
        else t.background->DrawTiled(x, y, xscale, yscale, true, true, 0, 0, RoomWidth(), RoomHeight(), colour, alpha);
    }
}
BUILTIN(F_DrawBackgroundTiled) {
    UNUSED_ARGS;
    Tiled(args, false);
}
BUILTIN(F_DrawBackgroundTiledExt) {
    UNUSED_ARGS;
    Tiled(args, true);
}

CBackground* ForTexture(RValue* args) {
    // Looks in the background table even in version-2 mode, unlike Resolve, which would take the
    // index as a sprite's.
    CBackground* b = Background_Get(I(args, 0));
    if (!b) Error_Report("Trying to get texture from non-existing background.", false);
    return b;
}

BUILTIN(F_BackgroundGetTexture) {
    UNUSED_ARGS;
    CBackground* b = ForTexture(args);
    // ForTexture has already reported the bad index; the result is left as the caller set it.
    if (!b) return;
    // The pointer value carries one of two things: the address of the page entry, or, for a
    // background without one, the texture id itself widened to pointer size. Id 5 becomes the
    // pointer value 5, which must not be dereferenced.
    if (CTPageEntry* e = b->Entry()) Value_SetPointer(result, e);
    else Value_SetPointer(result, reinterpret_cast<void*>(intptr_t(b->TextureId())));
}

// ---- resources ----

// Whether the index names a background; else the report, and the failure answer in the result.
bool ExistsOrReport(RValue* result, int32_t index, const char* report, double failure) {
    // On success the result is untouched, so the caller must still set it. The failure value
    // differs by caller: 0 where the answer is a yes or no, -1 where it would be a new index.
    if (Background_Exists(index)) return true;
    Error_Report(report, false);
    Value_SetReal(result, failure);
    return false;
}

bool Flag(RValue* args, int i) { return JXGB(args, i); }

BUILTIN(F_BackgroundAdd) {
    UNUSED_ARGS;
    const char* arg0 = JXGS(args, 0);
    const bool arg1 = Flag(args, 1);
    const bool arg2 = Flag(args, 2);
    // From generation 800 the function is registered with 3 arguments, so index 3 must not be read
    // and preload is taken as true.
    const bool preload = From800() ? true : Flag(args, 3);
    Value_SetReal(result, Background_Add(arg0, arg1, arg2, preload));
}
BUILTIN(F_BackgroundAddAlpha) {
    UNUSED_ARGS;
    const char* arg0 = JXGS(args, 0);
    const bool arg1 = Flag(args, 1);
    Value_SetReal(result, Background_AddAlpha(arg0, arg1));
}
BUILTIN(F_Unsupported) {
    UNUSED_ARGS, (void)args;
    MainConsole->Output("unsupported function");
    // Script gets -1, and the message goes to the console, not through Error_Report.
    Value_SetReal(result, -1);
}
BUILTIN(F_BackgroundReplace) {
    UNUSED_ARGS;
    const int32_t index = I(args, 0);
    // The index is checked before the other arguments are read, so a missing background returns 0
    // without converting them.
    if (!ExistsOrReport(result, index, "Trying to replace non-existing background.", 0)) return;
    const char* arg1 = JXGS(args, 1);
    const bool arg2 = Flag(args, 2);
    const bool arg3 = Flag(args, 3);
    // Index 4 exists only in the 5-argument form registered before generation 800.
    const bool preload = From800() ? true : Flag(args, 4);
    Value_SetReal(result, Background_Replace(index, arg1, arg2, arg3, preload) ? 1 : 0);
}
BUILTIN(F_BackgroundReplaceAlpha) {
    UNUSED_ARGS;
    const int32_t index = I(args, 0);
    if (!ExistsOrReport(result, index, "Trying to replace non-existing background.", 0)) return;
    const char* arg1 = JXGS(args, 1);
    const bool arg2 = Flag(args, 2);
    Value_SetReal(result, Background_ReplaceAlpha(index, arg1, arg2) ? 1 : 0);
}
BUILTIN(F_BackgroundCreateColour) {
    UNUSED_ARGS;
    // The arguments are read before the background is made (see the grabs below).
    const int32_t w = I(args, 0), h = I(args, 1);
    // Arguments are taken in script order, one statement or declarator after another, so
    // conversions with side effects run in a fixed order.
    const uint32_t colour = C(args, 2);
    const bool preload = From800() ? true : Flag(args, 3);
    const int32_t index = Background_Create();
    // The lookup is not tested for null: it relies on Background_Create having just returned a
    // valid index.
    Background_Get(index)->CreateColour(w, h, colour, preload);
    Value_SetReal(result, index);
}
BUILTIN(F_BackgroundCreateGradient) {
    UNUSED_ARGS;
    const int32_t w = I(args, 0), h = I(args, 1);
    const uint32_t from = C(args, 2), to = C(args, 3);
    // Passed on unchecked; the handling of values outside the known kinds is left to
    // CreateGradient.
    const int32_t kind = I(args, 4);
    const bool preload = From800() ? true : Flag(args, 5);
    const int32_t index = Background_Create();
    Background_Get(index)->CreateGradient(w, h, from, to, kind, preload);
    Value_SetReal(result, index);
}
// The grabs, like the makers above, read every argument before the background is made: a
// conversion that throws leaves no background behind, and one that runs script starts the routine
// again without a second one.
BUILTIN(F_BackgroundCreateFromScreen) {
    UNUSED_ARGS;
    const int32_t x = I(args, 0), y = I(args, 1), width = I(args, 2), height = I(args, 3);
    // These flags are integers tested for being above 0, so -1 counts as false. The surface
    // version below reads its flags through Flag instead.
    const bool remove = I(args, 4) > 0, smooth = I(args, 5) > 0;
    const bool prepare = From800() ? false : I(args, 6) > 0;
    const int32_t index = Background_Create();
    // Set before the grab, so script receives the new index even when the grab gives nothing and
    // the background is left without an image.
    Value_SetReal(result, index);
    // The grabbed bitmap is owned here and freed on return; CreateFromBitmap is lent the raw
    // pointer.
    std::unique_ptr<TBitmap> grab(GR_GrabScreenBitmap(x, y, width, height));
    if (!grab) return;
    // From 800 on the fourth flag is fixed to false and the last is the opposite of remove: remove
    // = true passes false, remove = false passes true. Before 800 the fourth comes from script and
    // the last is false.
    if (From800()) Background_Get(index)->CreateFromBitmap(grab.get(), remove, smooth, false, !remove);
    else Background_Get(index)->CreateFromBitmap(grab.get(), remove, smooth, prepare, false);
}
BUILTIN(F_BackgroundCreateFromSurface) {
    UNUSED_ARGS;
    const int32_t surface = I(args, 0), x = I(args, 1), y = I(args, 2), width = I(args, 3), height = I(args, 4);
    const bool remove = Flag(args, 5), smooth = Flag(args, 6);
    // Unlike the screen grab, which passes false here from 800 on, the surface grab passes true.
    const bool prepare = From800() ? true : Flag(args, 7);
    const int32_t index = Background_Create();
    Value_SetReal(result, index);
    std::unique_ptr<TBitmap> grab(GR_Surface_GrabBitmap(surface, x, y, width, height));
    if (!grab) return;
    // The last flag is the opposite of remove in both generations, where the screen grab does this
    // only from 800 on.
    Background_Get(index)->CreateFromBitmap(grab.get(), remove, smooth, prepare, !remove);
}
BUILTIN(F_BackgroundAssign) {
    UNUSED_ARGS;
    // The braces of the tuple matter: they fix left-to-right evaluation, so argument 0 is
    // converted before argument 1. A direct call would leave that order to the compiler. The
    // result is not set on either path.
    if (!std::apply(Background_Assign, std::tuple{I(args, 0), I(args, 1)})) Error_Report("Error assigning a background.", false);
}
BUILTIN(F_BackgroundDuplicate) {
    UNUSED_ARGS;
    const int32_t index = I(args, 0);
    // Fails with -1, not 0, because 0 can be a real background index.
    if (!ExistsOrReport(result, index, "Trying to duplicate non-existing background.", -1)) return;
    Value_SetReal(result, Background_Duplicate(index));
}
BUILTIN(F_BackgroundDelete) {
    UNUSED_ARGS;
    const int32_t index = I(args, 0);
    if (!ExistsOrReport(result, index, "Trying to delete non-existing background.", 0)) return;
    Value_SetReal(result, Background_Delete(index) ? 1 : 0);
}
BUILTIN(F_BackgroundExists) {
    UNUSED_ARGS;
    Value_SetReal(result, Background_Exists(I(args, 0)) ? 1 : 0);
}
BUILTIN(F_BackgroundGetName) {
    UNUSED_ARGS;
    Value_SetString(result, Background_GetName(I(args, 0)));
}
// A fact of the background an index argument names (a yes or no as 1 or 0); -1 for no background.
template <auto Get>
BUILTIN(F_BackgroundFact) {
    UNUSED_ARGS;
    const CBackground* b = Background_Get(I(args, 0));
    // One instance is made for each getter named at registration. The cast lets integer and bool
    // getters share this body, so true becomes 1.
    Value_SetReal(result, b ? static_cast<double>((b->*Get)()) : -1);
}
BUILTIN(F_BackgroundSetAlphaFromBackground) {
    UNUSED_ARGS;
    CBackground* a = Background_Get(I(args, 0));
    CBackground* b = Background_Get(I(args, 1));
    // With either background missing nothing is changed and nothing is reported.
    if (a && b) a->SetAlphaFrom(b);
}
BUILTIN(F_BackgroundSave) {
    UNUSED_ARGS;
    const CBackground* b = Background_Get(I(args, 0));
    const char* name = JXGS(args, 1);
    // The name is tested along with the background, so a null string gives the same report as a
    // bad index.
    if (!b || !name) {
        Error_Report("Trying to save non-existing background bitmap.", false);
        return;
    }
    // A background can exist without pixel data in memory; that case gets a console line instead
    // of an error report.
    if (!b->Bitmap()) {
        MainConsole->Output("background_save() failed - no bitmap data available\n");
        return;
    }
    // The converted bitmap belongs to this function and is freed on each way out.
    std::unique_ptr<TBitmap> t(b->Bitmap()->ToTBitmap());
    if (!t) return;
    uint8_t* row = nullptr;
    int32_t stride = 0;
    uint8_t* pixels = t->Lock(0, &row, &stride);
    if (pixels) write_png_file(name, pixels, t->GetWidth(), t->GetHeight());
    t->Unlock(pixels);
}

// The device texture behind a background: its entry's page, or its own texture.
CTexture* DeviceTexture(const CBackground* b) {
    // An entry refers to a rectangle on a texture page, so a flush or prefetch of such a
    // background acts on the whole page and whatever else lies on it.
    if (const CTPageEntry* e = b->Entry()) return GR_Texture_GetTexture(e->texture);
    return GR_Texture_GetTexture(b->TextureId());
}

void FlushOrPrefetch(RValue* result, RValue* args, bool flush) {
    // A provisional answer: both ways out below replace it with 0, so -1 remains only if reading
    // the index does not return normally.
    Value_SetReal(result, -1);
    const int32_t index = I(args, 0);
    const CBackground* b = Background_Get(index);
    if (!b) {
        MainConsole->Output(flush ? "background_flush: Background id %d not found\n"
                                  : "background_prefetch: Background id %d not found\n",
                            index);
        // An unknown id also answers 0; the console line is what sets it apart.
        Value_SetReal(result, 0);
        return;
    }
    // Vertices already batched may still refer to the texture, so they are sent before it is
    // flushed. A prefetch takes nothing away and skips this.
    if (flush) VertexBuilder_Flush();
    // A background with no device texture is passed over quietly and still answers 0.
    if (CTexture* t = DeviceTexture(b)) {
        if (flush) GR_D3D_FlushTexture(t);
        else GR_D3D_PrefetchTexture(t);
    }
    Value_SetReal(result, 0);
}
BUILTIN(F_BackgroundFlush) {
    UNUSED_ARGS;
    FlushOrPrefetch(result, args, true);
}
BUILTIN(F_BackgroundPrefetch) {
    UNUSED_ARGS;
    FlushOrPrefetch(result, args, false);
}

void Multi(RValue* result, RValue* args, bool flush) {
    // Argument 0 goes to the walker unconverted. The first callback tells it whether an index
    // names a background, the second acts on one index, and the two strings name the function and
    // the kind of resource.
    ResourceMulti_Walk(result, args[0], flush ? "background_flush_multi" : "background_prefetch_multi", "Background",
                       flush, [](int32_t index) { return Background_Get(index) != nullptr; },
                       [flush](int32_t index) {
                           // DeviceTexture dereferences its argument, so this callback depends on
                           // running only for indices that the existence callback accepted.
                           if (CTexture* t = DeviceTexture(Background_Get(index))) {
                               if (flush) GR_D3D_FlushTexture(t);
                               else GR_D3D_PrefetchTexture(t);
                           }
                           // Reported as done even when the background has no device texture.
                           return true;
                       });
}
BUILTIN(F_BackgroundFlushMulti) {
    UNUSED_ARGS;
    Multi(result, args, true);
}
BUILTIN(F_BackgroundPrefetchMulti) {
    UNUSED_ARGS;
    Multi(result, args, false);
}

// The number is the argument count and must cover the highest index the handler reads:
// draw_background_general reads up to index 14, hence 15.
constexpr BuiltinEntry kDrawBuiltins[] = {
    {"draw_background", F_DrawBackground, 3},
    {"draw_background_ext", F_DrawBackgroundExt, 8},
    {"draw_background_stretched", F_DrawBackgroundStretched, 5},
    {"draw_background_stretched_ext", F_DrawBackgroundStretchedExt, 7},
    {"draw_background_part", F_DrawBackgroundPart, 7},
    {"draw_background_part_ext", F_DrawBackgroundPartExt, 11},
    {"draw_background_general", F_DrawBackgroundGeneral, 15},
    {"draw_background_tiled", F_DrawBackgroundTiled, 3},
    {"draw_background_tiled_ext", F_DrawBackgroundTiledExt, 7},
    {"background_get_texture", F_BackgroundGetTexture, 1},
    {"background_get_uvs", F_BackgroundGetUvs, 2},
};

}  // namespace

// Stands outside the anonymous namespace, so it has external linkage and other sources can call
// it, while the table above registers it for script.
void F_BackgroundGetUvs(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
    UNUSED_ARGS;
    CBackground* b = ForTexture(args);
    if (!b) return;
    // The answer for a background without a usable page entry: corners 0,0 to 1,1, no offset, and
    // full width and height fractions.
    double uvs[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    const CTPageEntry* e = b->Entry();
    const GRTextureEntry* t = e ? GR_Texture_GetEntry(e->texture) : nullptr;
    // The size test keeps the divisions below from dividing by zero.
    if (e && t && t->width > 0 && t->height > 0) {
        // Held as doubles so that the divisions keep their fractions. With sourceX 256 and
        // targetWidth 128 on a page 1024 wide, the left edge is 0.25 and the right edge 0.375.
        const double pw = t->width, ph = t->height;
        uvs[0] = e->sourceX / pw;
        uvs[1] = e->sourceY / ph;
        // As sprite_get_uvs and texture_get_uvs answer for the same entry.
        uvs[2] = (e->sourceX + e->targetWidth) / pw;
        uvs[3] = (e->sourceY + e->targetHeight) / ph;
        // Elements 4 and 5 are the entry's offsets as stored, not fractions of the page like the
        // four before them.
        uvs[4] = e->targetX;
        uvs[5] = e->targetY;
        // The share of the frame's width that the source rectangle covers: 48 of 64 gives 0.75.
        // The cast comes before the division so that the fraction survives, and a zero frame width
        // answers 0.
        uvs[6] = e->frameWidth ? double(e->sourceWidth) / e->frameWidth : 0.0;
        uvs[7] = e->frameHeight ? double(e->sourceHeight) / e->frameHeight : 0.0;
    }
    Array_ReturnReals(result, uvs, 8);
}

void Background_RegisterDrawBuiltins() { Builtins_AddTable<kDrawBuiltins>(); }

void Background_RegisterResourceBuiltins() {
    // Read once here for the argument counts, while the handlers test the generation again at each
    // call. The two must agree, or a handler would read past its arguments or ignore one.
    const bool v800 = From800();
    // An alias: background_get_name below runs the same handler.
    Code_Function_Add("background_name", F_BackgroundGetName, 1, 0);
    Code_Function_Add("background_exists", F_BackgroundExists, 1, 0);
    Code_Function_Add("background_get_name", F_BackgroundGetName, 1, 0);
    Code_Function_Add("background_get_width", F_BackgroundFact<&CBackground::GetWidth>, 1, 0);
    Code_Function_Add("background_get_height", F_BackgroundFact<&CBackground::GetHeight>, 1, 0);
    Code_Function_Add("background_get_transparent", F_BackgroundFact<&CBackground::GetTransparent>, 1, 0);
    Code_Function_Add("background_get_smooth", F_BackgroundFact<&CBackground::GetSmooth>, 1, 0);
    Code_Function_Add("background_get_preload", F_BackgroundFact<&CBackground::GetPreload>, 1, 0);
    Code_Function_Add("background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2, 0);
    // The creators: the newer header drops the transparency and smoothing arguments.
    Code_Function_Add("background_create_color", F_BackgroundCreateColour, v800 ? 3 : 4, 0);
    Code_Function_Add("background_create_colour", F_BackgroundCreateColour, v800 ? 3 : 4, 0);
    Code_Function_Add("background_replace", F_BackgroundReplace, v800 ? 4 : 5, 0);
    Code_Function_Add("background_create_from_screen", F_BackgroundCreateFromScreen, v800 ? 6 : 7, 0);
    Code_Function_Add("background_create_from_surface", F_BackgroundCreateFromSurface, v800 ? 7 : 8, 0);
    Code_Function_Add("background_create_gradient", F_BackgroundCreateGradient, v800 ? 5 : 6, 0);
    Code_Function_Add("background_add", F_BackgroundAdd, v800 ? 3 : 4, 0);
    if (v800) {
        // These names exist from 800 on just as stubs that print a message and answer -1; earlier
        // generations get the two alpha functions instead.
        Code_Function_Add("background_add_background", F_Unsupported, 1, 0);
        Code_Function_Add("background_replace_background", F_Unsupported, 2, 0);
    } else {
        Code_Function_Add("background_add_alpha", F_BackgroundAddAlpha, 2, 0);
        Code_Function_Add("background_replace_alpha", F_BackgroundReplaceAlpha, 3, 0);
    }
    Code_Function_Add("background_delete", F_BackgroundDelete, 1, 0);
    Code_Function_Add("background_duplicate", F_BackgroundDuplicate, 1, 0);
    Code_Function_Add("background_assign", F_BackgroundAssign, 2, 0);
    Code_Function_Add("background_save", F_BackgroundSave, 2, 0);
    Code_Function_Add("background_prefetch", F_BackgroundPrefetch, 1, 0);
    Code_Function_Add("background_prefetch_multi", F_BackgroundPrefetchMulti, 1, 0);
    Code_Function_Add("background_flush", F_BackgroundFlush, 1, 0);
    Code_Function_Add("background_flush_multi", F_BackgroundFlushMulti, 1, 0);
}

#undef BUILTIN
#undef UNUSED_ARGS
