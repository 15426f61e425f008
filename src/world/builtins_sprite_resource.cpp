// builtins_sprite_resource.cpp - the sprite built-ins of the resource family: sprites from files,
// the screen and surfaces; copies, merges, deletes and saves; properties, masks and boxes; and
// moving their textures in and out of video memory. The header internal version chooses the
// argument lists of the creators (800 and later, or older games).
#include "world/builtins_sprite_resource.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "datafile/game_header.h"
#include "draw/image/bitmap.h"
#include "draw/image/bitmap32.h"
#include "draw/image/png_codec.h"
#include "draw/resource_multi.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "draw/surface_bitmap.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "runtime/code/function_registry.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "world/collision/collision.h"
#include "world/world_state.h"

// Gives scripts their sprite functions. Each built-in converts its script arguments, looks the
// sprite up by index, turns away the sprite kinds it cannot handle, and passes the work to CSprite
// or the sprite table. Setters that move an origin or change a box or precision then come back to
// this function, which marks the box of each instance showing that sprite as dirty and reports it
// to the collision code. The registration functions at the end choose names and argument counts
// from the game header, and several routines test that header again when called, so it must be
// loaded before registration and keep its generation afterwards.
void World_InvalidateSpriteBoxes(int32_t index) {
    // Deactivated instances are walked as well, because one that comes back later would otherwise
    // keep a box worked out from the old sprite settings. Either list may be null and is then
    // skipped.
    for (CRoomInstanceList* list : {g_World.activeList, g_World.deactivatedList}) {
        if (!list) continue;
        for (CInstance* inst = list->first; inst; inst = inst->roomNext) {
            if (inst->sprite_index != index) continue;
            inst->instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
            Collision_MarkMoved(inst);
        }
    }
}


namespace {

// Gives every built-in the one signature that Add accepts as a TRoutine. The unused marks are
// needed because hardly any routine touches all five parameters. The macro is undefined at the end
// of the file.
#define BUILTIN(name)                                                                                 \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// Generation 800 itself counts as new. The same test picks the registered argument counts and the
// argument positions read at call time, so both must stay in step: the newer sprite_add is
// registered with 6 arguments and reads positions 0 to 5, the older one with 8 and reads 0 to 7.
bool SpriteResourceFrom800() { return g_GameHeader.formatGeneration >= 800; }

int32_t SpriteResourceI(RValue* args, int i) { return JXGI32(args, i); }
// A flag read as an integer: set when above 0.
bool IFlag(RValue* args, int i) { return JXGI32(args, i) > 0; }
// A flag that a short argument list does not pass reads as clear.
bool OptionalIFlag(RValue* args, int argc, int i) { return i < argc && IFlag(args, i); }

// These three kind tests dereference the sprite, so a null from Sprite_Get has to be ruled out
// before any of them is called.
bool IsBitmap(const CSprite* s) { return s->Type() == SPRITE_KIND_BITMAP; }
bool IsVector(const CSprite* s) { return s->Type() == SPRITE_KIND_VECTOR; }
bool IsSkeleton(const CSprite* s) { return s->Type() == SPRITE_KIND_SKELETON; }

// ---- queries ----

// A number read from an existing sprite, -1 for a missing one.
template <typename Fn>
void Query(RValue* result, RValue* args, Fn fn) {
    const CSprite* s = Sprite_Get(SpriteResourceI(args, 0));
    // The -1 of a missing sprite can also be a real value: an origin of -1 gives the same answer.
    // A script that must tell the two apart asks sprite_exists first.
    Value_SetReal(result, s ? double(fn(*s)) : -1.0);
}

BUILTIN(F_SpriteExists) { Value_SetReal(result, Sprite_Exists(SpriteResourceI(args, 0)) ? 1 : 0); }
BUILTIN(F_SpriteGetName) { Value_SetString(result, Sprite_GetName(SpriteResourceI(args, 0))); }
BUILTIN(F_SpriteGetNumber) { Query(result, args, [](const CSprite& s) { return s.FrameCount(); }); }
BUILTIN(F_SpriteGetWidth) { Query(result, args, [](const CSprite& s) { return s.Width(); }); }
BUILTIN(F_SpriteGetHeight) { Query(result, args, [](const CSprite& s) { return s.Height(); }); }
BUILTIN(F_SpriteGetTransparent) { Query(result, args, [](const CSprite& s) { return s.Transparent() ? 1 : 0; }); }
BUILTIN(F_SpriteGetSmooth) { Query(result, args, [](const CSprite& s) { return s.Smooth() ? 1 : 0; }); }
BUILTIN(F_SpriteGetPreload) { Query(result, args, [](const CSprite& s) { return s.Preload() ? 1 : 0; }); }
BUILTIN(F_SpriteGetXOffset) { Query(result, args, [](const CSprite& s) { return s.XOrigin(); }); }
BUILTIN(F_SpriteGetYOffset) { Query(result, args, [](const CSprite& s) { return s.YOrigin(); }); }
BUILTIN(F_SpriteGetBBoxMode) { Query(result, args, [](const CSprite& s) { return s.BoundingBoxMode(); }); }
BUILTIN(F_SpriteGetBBoxLeft) { Query(result, args, [](const CSprite& s) { return s.BoundingBox().left; }); }
BUILTIN(F_SpriteGetBBoxRight) { Query(result, args, [](const CSprite& s) { return s.BoundingBox().right; }); }
BUILTIN(F_SpriteGetBBoxTop) { Query(result, args, [](const CSprite& s) { return s.BoundingBox().top; }); }
BUILTIN(F_SpriteGetBBoxBottom) { Query(result, args, [](const CSprite& s) { return s.BoundingBox().bottom; }); }
BUILTIN(F_SpriteGetPrecise) { Query(result, args, [](const CSprite& s) { return s.Precise() ? 1 : 0; }); }

// The speed built-ins say so on the console when the sprite is missing.
CSprite* SpeedSprite(RValue* args) {
    const int32_t index = SpriteResourceI(args, 0);
    CSprite* s = Sprite_Get(index);
    // The message needs the converted index, which is why it is kept in a local. Callers still get
    // the null and choose their own answer: the two getters return -1, the setter does nothing.
    if (!s) MainConsole->Output("Sprite id %d not found\n", index);
    return s;
}
BUILTIN(F_SpriteGetSpeed) {
    const CSprite* s = SpeedSprite(args);
    Value_SetReal(result, s ? double(s->PlaybackSpeed()) : -1.0);
}
BUILTIN(F_SpriteGetSpeedType) {
    const CSprite* s = SpeedSprite(args);
    Value_SetReal(result, s ? s->PlaybackSpeedType() : -1);
}
BUILTIN(F_SpriteSetSpeed) {
    if (CSprite* s = SpeedSprite(args)) {
        // Reading into locals fixes the conversion order from left to right. Written inside the
        // call, C++ would leave the order open, and with two bad arguments either could be the one
        // that fails first. The other built-ins with numbered locals rely on the same thing.
        const float arg1 = JXGF(args, 1);
        const int32_t arg2 = SpriteResourceI(args, 2);
        s->SetPlaybackSpeed(arg1, arg2);
    }
}

// ---- setters, masks and boxes ----

BUILTIN(F_SpriteSetOffset) {
    const int32_t index = SpriteResourceI(args, 0);
    CSprite* s = Sprite_Get(index);
    if (!s) return;
    const int32_t arg1 = SpriteResourceI(args, 1);
    const int32_t arg2 = SpriteResourceI(args, 2);
    s->SetOrigin(arg1, arg2);
    // Runs after the origin has changed, so a box rebuilt because of the dirty flag is built from
    // the new origin. The other setters keep this order too.
    World_InvalidateSpriteBoxes(index);
}
BUILTIN(F_SpriteSetBBoxMode) {
    const int32_t index = SpriteResourceI(args, 0);
    CSprite* s = Sprite_Get(index);
    if (!s) return;
    s->SetBoundingBoxMode(SpriteResourceI(args, 1));
    World_InvalidateSpriteBoxes(index);
}
BUILTIN(F_SpriteSetBBox) {
    const int32_t index = SpriteResourceI(args, 0);
    CSprite* s = Sprite_Get(index);
    if (!s) return;
    // Braces evaluate from left to right, so no locals are needed here. The four numbers are
    // neither sorted nor clamped on the way: a left edge greater than the right reaches
    // SetBoundingBox as the script gave it.
    s->SetBoundingBox({SpriteResourceI(args, 1), SpriteResourceI(args, 2), SpriteResourceI(args, 3), SpriteResourceI(args, 4)});
    World_InvalidateSpriteBoxes(index);
}
BUILTIN(F_SpriteSetPrecise) {
    const int32_t index = SpriteResourceI(args, 0);
    CSprite* s = Sprite_Get(index);
    if (!s) return;
    const bool precise = SpriteResourceI(args, 1) > 0;
    // Only switching precision on can be refused; switching it off works for every kind. The test
    // is "not a bitmap", so a skeleton sprite without masks gets the vector message as well. A
    // refusal returns before the sprite or any instance box is touched.
    if (precise && !IsBitmap(s) && s->MaskCount() == 0) {
        Error_Report("sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated",
                     false);
        return;
    }
    s->SetPrecise(precise);
    World_InvalidateSpriteBoxes(index);
}
// Every argument is read before the sprite is touched: a later one whose conversion throws leaves
// the sprite's mask and precision as they were.
BUILTIN(F_SpriteCollisionMask) {
    const int32_t index = SpriteResourceI(args, 0);
    const bool arg1 = IFlag(args, 1);
    const int32_t arg2 = SpriteResourceI(args, 2);
    const int32_t arg3 = SpriteResourceI(args, 3);
    const int32_t arg4 = SpriteResourceI(args, 4);
    const int32_t arg5 = SpriteResourceI(args, 5);
    const int32_t arg6 = SpriteResourceI(args, 6);
    const int32_t arg7 = SpriteResourceI(args, 7);
    // Only the tolerance's low byte counts; it travels in the top byte.
    const uint32_t tolerance = (uint32_t(SpriteResourceI(args, 8)) & 0xFFu) << 24;
    CSprite* s = Sprite_Get(index);
    // A missing sprite or one without frames ends the call silently, while a sprite of the wrong
    // kind is reported below.
    if (!s || s->FrameCount() < 1) return;
    if (!IsBitmap(s)) {
        Error_Report("sprite_collision_mask: not supported for vector sprites", false);
        return;
    }
    // Building a mask also turns precise collision on; no argument of the call can prevent that.
    s->SetPrecise(true);
    // A tolerance argument of 300 (0x12C) arrives here as 0x2C000000: the mask keeps 0x2C and the
    // shift moves it to the top byte. An argument of -1 arrives as 0xFF000000.
    s->CollisionMask(arg1, arg2, {arg3, arg4, arg5, arg6}, arg7, tolerance);
}
// Texture caches and page entries of sprites are not kept in this runner: these answer 0.
BUILTIN(F_SpriteAnswerZero) { Value_SetReal(result, 0); }

BUILTIN(F_SpriteSetAlphaFromSprite) {
    CSprite* destination = Sprite_Get(SpriteResourceI(args, 0));
    const CSprite* source = Sprite_Get(SpriteResourceI(args, 1));
    // Either sprite missing ends the call silently, but a wrong kind is reported. The destination
    // is tested first, so with two vector sprites only the destination's message appears.
    if (!destination || !source) return;
    if (!IsBitmap(destination)) {
        Error_Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite",
                     false);
        return;
    }
    if (!IsBitmap(source)) {
        Error_Report(
            "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
            "vector sprite",
            false);
        return;
    }
    destination->SetAlphaFromSprite(source);
}

// ---- sprites from files, the screen and surfaces ----

BUILTIN(F_SpriteAdd) {
    const char* name = JXGS(args, 0);
    const int32_t count = SpriteResourceI(args, 1);
    int32_t index;
    if (SpriteResourceFrom800()) {
        const bool arg2 = IFlag(args, 2);
        const bool arg3 = IFlag(args, 3);
        const int32_t arg4 = SpriteResourceI(args, 4);
        const int32_t arg5 = SpriteResourceI(args, 5);
        // The newer form has no arguments for the first and fourth flags and fixes both to false.
        // For example, the script arguments (name, 1, 1, 0, 8, 8) become (name, 1, false, true,
        // false, false, 8, 8). F_SpriteReplace fixes the same two flags to true instead.
        index = Sprite_Add(name, count, false, arg2, arg3, false, arg4, arg5);
    } else {
        const bool arg2 = IFlag(args, 2);
        const bool arg3 = IFlag(args, 3);
        const bool arg4 = IFlag(args, 4);
        const bool arg5 = IFlag(args, 5);
        const int32_t arg6 = SpriteResourceI(args, 6);
        const int32_t arg7 = SpriteResourceI(args, 7);
        index = Sprite_Add(name, count, arg2, arg3, arg4, arg5, arg6, arg7);
    }
    Value_SetReal(result, index);
}
BUILTIN(F_SpriteAddAlpha) {
    const char* arg0 = JXGS(args, 0);
    const int32_t arg1 = SpriteResourceI(args, 1);
    const bool arg2 = IFlag(args, 2);
    const bool arg3 = JXGB(args, 3);
    const int32_t arg4 = SpriteResourceI(args, 4);
    const int32_t arg5 = SpriteResourceI(args, 5);
    Value_SetReal(result, Sprite_AddAlpha(arg0, arg1, arg2, arg3, arg4, arg5));
}
BUILTIN(F_SpriteReplace) {
    const int32_t index = SpriteResourceI(args, 0);
    // Tested before the remaining arguments are converted, so a missing sprite answers -1 whatever
    // else was passed. For an existing sprite the answer is 1 when the replacement worked and 0
    // when it failed.
    if (!Sprite_Exists(index)) {
        Value_SetReal(result, -1);
        return;
    }
    const char* name = JXGS(args, 1);
    const int32_t count = SpriteResourceI(args, 2);
    bool replaced;
    if (SpriteResourceFrom800()) {
        const bool arg3 = IFlag(args, 3);
        const bool arg4 = IFlag(args, 4);
        const int32_t arg5 = SpriteResourceI(args, 5);
        const int32_t arg6 = SpriteResourceI(args, 6);
        replaced = Sprite_Replace(index, name, count, true, arg3, arg4, true, arg5, arg6);
    } else {
        const bool arg3 = IFlag(args, 3);
        const bool arg4 = IFlag(args, 4);
        const bool arg5 = IFlag(args, 5);
        const bool arg6 = IFlag(args, 6);
        const int32_t arg7 = SpriteResourceI(args, 7);
        const int32_t arg8 = SpriteResourceI(args, 8);
        replaced = Sprite_Replace(index, name, count, arg3, arg4, arg5, arg6, arg7, arg8);
    }
    Value_SetReal(result, replaced ? 1 : 0);
}
BUILTIN(F_SpriteReplaceAlpha) {
    const int32_t index = SpriteResourceI(args, 0);
    if (Sprite_Exists(index)) {
        const char* arg1 = JXGS(args, 1);
        const int32_t arg2 = SpriteResourceI(args, 2);
        const bool arg3 = IFlag(args, 3);
        const bool arg4 = IFlag(args, 4);
        const int32_t arg5 = SpriteResourceI(args, 5);
        const int32_t arg6 = SpriteResourceI(args, 6);
        Sprite_ReplaceAlpha(index, arg1, arg2, arg3, arg4, arg5, arg6);
    }
    Value_SetReal(result, -1);
}
BUILTIN(F_SpriteUnsupported) {
    MainConsole->Output("unsupported function");
    Value_SetReal(result, -1);
}

// The options of a sprite made from a grabbed rectangle, read from `first` on.
struct GrabOptions {
    // The script never passes keepOwnAlpha; ReadGrabOptions derives it. The older argument list
    // supplies the other four flags directly, the newer one only transparent and smooth.
    bool precise, transparent, smooth, preload, keepOwnAlpha;
    int32_t xorigin, yorigin;
};
GrabOptions ReadGrabOptions(RValue* args, int first, bool fromScreen) {
    GrabOptions o{};
    if (SpriteResourceFrom800()) {
        const bool remove = IFlag(args, first);
        // In newer games precise is fixed to true, preload follows the source of the grab, and
        // keepOwnAlpha is the opposite of remove. A screen grab with remove 1, smooth 0 and origin
        // 8, 8 gives {true, true, false, true, false, 8, 8}. The values follow the member order of
        // GrabOptions, so reordering that struct would silently change their meaning.
        o = {true, remove, IFlag(args, first + 1), fromScreen, !remove, SpriteResourceI(args, first + 2), SpriteResourceI(args, first + 3)};
    } else {
        // The older list spells out all four flags, so the origin sits at first + 4 and first + 5.
        // With first at 4 for the screen form, the last position read is 9, matching its 10
        // registered arguments.
        o = {IFlag(args, first), IFlag(args, first + 1), IFlag(args, first + 2), IFlag(args, first + 3), !fromScreen,
             SpriteResourceI(args, first + 4), SpriteResourceI(args, first + 5)};
    }
    return o;
}
void CreateFromGrab(RValue* result, TBitmap* grabbed, const GrabOptions& o) {
    // The sprite is created and its index answered before the bitmap is looked at. A grab that
    // returned null therefore still gives the script a new index, whose sprite stays as
    // Sprite_Create left it.
    const int32_t index = Sprite_Create();
    Value_SetReal(result, index);
    // Takes ownership of the grabbed bitmap, which is freed on every return from here on.
    // CreateFromBitmap only borrows the pointer for the length of its call, so the sprite must not
    // hold on to it.
    std::unique_ptr<TBitmap> bitmap(grabbed);
    if (!bitmap) return;
    Sprite_Get(index)->CreateFromBitmap(bitmap.get(), o.precise, o.transparent, o.smooth, o.preload, o.xorigin,
                                        o.yorigin, o.keepOwnAlpha);
}
BUILTIN(F_SpriteCreateFromScreen) {
    const int32_t arg0 = SpriteResourceI(args, 0);
    const int32_t arg1 = SpriteResourceI(args, 1);
    const int32_t arg2 = SpriteResourceI(args, 2);
    const int32_t arg3 = SpriteResourceI(args, 3);
    // The options are read before the grab. A conversion that throws then does so while no bitmap
    // exists that would have to be freed.
    const GrabOptions o = ReadGrabOptions(args, 4, true);
    CreateFromGrab(result, GR_GrabScreenBitmap(arg0, arg1, arg2, arg3), o);
}
BUILTIN(F_SpriteCreateFromSurface) {
    const int32_t arg0 = SpriteResourceI(args, 0);
    const int32_t arg1 = SpriteResourceI(args, 1);
    const int32_t arg2 = SpriteResourceI(args, 2);
    const int32_t arg3 = SpriteResourceI(args, 3);
    const int32_t arg4 = SpriteResourceI(args, 4);
    // The surface form has one more leading argument than the screen form, so its options start at
    // position 5 instead of 4.
    const GrabOptions o = ReadGrabOptions(args, 5, false);
    CreateFromGrab(result, GR_Surface_GrabBitmap(arg0, arg1, arg2, arg3, arg4), o);
}
BUILTIN(F_SpriteAddFromScreen) {
    CSprite* s = Sprite_Get(SpriteResourceI(args, 0));
    if (!s) return;
    if (!IsBitmap(s)) {
        Error_Report("sprite_add_from_screen: not supported with vector sprites", false);
        return;
    }
    // The older five-argument form passes no flags: both read as clear.
    const bool remove = OptionalIFlag(args, argc, 5), smooth = OptionalIFlag(args, argc, 6);
    const int32_t arg1 = SpriteResourceI(args, 1);
    const int32_t arg2 = SpriteResourceI(args, 2);
    const int32_t arg3 = SpriteResourceI(args, 3);
    const int32_t arg4 = SpriteResourceI(args, 4);
    std::unique_ptr<TBitmap> bitmap(GR_GrabScreenBitmap(arg1, arg2, arg3, arg4));
    // The last flag is the opposite of remove, the same pairing the newer grab options use. The
    // five-argument form leaves remove clear, so it passes true here. A failed grab adds no frame
    // and reports nothing.
    if (bitmap) s->AddFrame(bitmap.get(), remove, smooth, !remove);
}
BUILTIN(F_SpriteAddFromSurface) {
    CSprite* s = Sprite_Get(SpriteResourceI(args, 0));
    if (!s) return;
    if (!IsBitmap(s)) {
        Error_Report("sprite_add_from_surface: not supported with vector sprites", false);
        return;
    }
    // This looks at the number of frame images, not at FrameCount. It comes before the flags and
    // coordinates are read, so a refused sprite costs no conversions and no grab.
    if (s->FrameImageCount() == 0) {
        Error_Report("sprite_add_from_surface() requires the destination sprite to have been duplicated", false);
        return;
    }
    const bool remove = OptionalIFlag(args, argc, 6), smooth = OptionalIFlag(args, argc, 7);
    const int32_t arg1 = SpriteResourceI(args, 1);
    const int32_t arg2 = SpriteResourceI(args, 2);
    const int32_t arg3 = SpriteResourceI(args, 3);
    const int32_t arg4 = SpriteResourceI(args, 4);
    const int32_t arg5 = SpriteResourceI(args, 5);
    std::unique_ptr<TBitmap> bitmap(GR_Surface_GrabBitmap(arg1, arg2, arg3, arg4, arg5));
    if (bitmap) s->AddFrame(bitmap.get(), remove, smooth, !remove);
}

// ---- copies, merges, deletes and saves ----

BUILTIN(F_SpriteDuplicate) {
    const int32_t index = SpriteResourceI(args, 0);
    const CSprite* s = Sprite_Get(index);
    if (!s) {
        Value_SetReal(result, -1);
        return;
    }
    // Vector and skeleton sprites are reported without writing a result, so the script sees
    // whatever the caller had preset. Only a missing sprite answers -1.
    if (IsVector(s)) {
        Error_Report("sprite_duplicate: not supported for vector sprites", false);
        return;
    }
    if (IsSkeleton(s)) {
        Error_Report("sprite_duplicate: not supported for skeleton based sprites", false);
        return;
    }
    Value_SetReal(result, Sprite_Duplicate(index));
}

// The checks sprite_assign and sprite_merge share; true when the pair may go on.
bool PairAllowed(const char* verb, const char* missing, const CSprite* destination, const CSprite* source) {
    // Has to come before the table below, since all four kind tests run while the table is being
    // built and each dereferences its sprite.
    if (!destination || !source) {
        Error_Report(missing, false);
        return false;
    }
    const struct {
        bool hit;
        const char* what;
    } checks[] = {
        {IsVector(destination), "not supported for vector sprites - destination sprite is a vector sprite"},
        {IsVector(source), "not supported for vector sprites - source sprite is a vector sprite"},
        {IsSkeleton(destination), "not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {IsSkeleton(source), "not supported for skeleton based sprites - source sprite is a skeleton sprite"},
    };
    // The first hit in table order is the only one reported, and both vector rows come before the
    // skeleton rows. A skeleton destination paired with a vector source is therefore reported as a
    // vector source.
    for (const auto& c : checks)
        if (c.hit) {
            const std::string text = std::string(verb) + ": " + c.what;
            Error_Report(text.c_str(), false);
            return false;
        }
    return true;
}
BUILTIN(F_SpriteAssign) {
    const int32_t destination = SpriteResourceI(args, 0), source = SpriteResourceI(args, 1);
    if (!PairAllowed("sprite_assign", "Cannot assign to or from non-existing sprite", Sprite_Get(destination),
                     Sprite_Get(source)))
        return;
    if (!Sprite_Assign(destination, source)) Error_Report("Error assigning a sprite.", false);
}
BUILTIN(F_SpriteMerge) {
    CSprite* destination = Sprite_Get(SpriteResourceI(args, 0));
    const CSprite* source = Sprite_Get(SpriteResourceI(args, 1));
    if (!PairAllowed("sprite_merge", "Cannot merge to or from non-existing sprite", destination, source)) return;
    destination->Merge(source);
}
BUILTIN(F_SpriteDelete) {
    const int32_t index = SpriteResourceI(args, 0);
    if (!Sprite_Exists(index)) {
        Value_SetReal(result, -1);
        return;
    }
    // Three answers are possible: -1 for an index with no sprite, 1 for a completed delete, and 0
    // when Sprite_Delete turns it down.
    Value_SetReal(result, Sprite_Delete(index) ? 1 : 0);
}

// Writes a bitmap as a PNG file of the save area.
void SavePng(const char* name, TBitmap* bitmap) {
    uint8_t* row = nullptr;
    int32_t stride = 0;
    // When Lock yields no pixels, no file is written. Unlock still runs on both paths and gets
    // back the pointer that Lock returned. The bitmap itself stays with the caller, which frees
    // it.
    uint8_t* pixels = bitmap->Lock(0, &row, &stride);
    if (pixels) write_png_file(name, pixels, bitmap->GetWidth(), bitmap->GetHeight());
    bitmap->Unlock(pixels);
}
BUILTIN(F_SpriteSave) {
    const CSprite* s = Sprite_Get(SpriteResourceI(args, 0));
    const int32_t frame = SpriteResourceI(args, 1);
    const char* name = JXGS(args, 2);
    if (!s) return;
    if (!IsBitmap(s)) {
        Error_Report("sprite_save: not supported for vector sprites", false);
        return;
    }
    // The frame's bitmap belongs to this function once returned and is freed when it ends, also
    // when a null name means that nothing is written.
    std::unique_ptr<TBitmap> bitmap(s->GetFrameBitmap(frame));
    if (!bitmap) {
        MainConsole->Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    if (name) SavePng(name, bitmap.get());
}
BUILTIN(F_SpriteSaveStrip) {
    const CSprite* s = Sprite_Get(SpriteResourceI(args, 0));
    const char* name = JXGS(args, 1);
    if (!s || !name || s->FrameCount() < 1) return;
    if (!IsBitmap(s)) {
        Error_Report("sprite_save_strip: not supported for vector sprites", false);
        return;
    }
    const int32_t w = s->Width(), h = s->Height(), frames = s->FrameCount();
    // The product is formed in 64 bits because it can pass the int32 range: 20000 pixels by 120000
    // frames is 2400000000, above 2147483647. Such a strip is given up silently, before the 32-bit
    // multiplication below could overflow.
    if (int64_t(w) * frames > INT32_MAX) return;
    CBitmap32 strip(w * frames, h, 0xff000000u);
    if (!strip.IsValid()) return;
    for (int32_t f = 0; f < frames; ++f) {
        const CBitmap32* image = s->FrameImage(f);
        // One frame without an image abandons the whole strip. Since the file is written only
        // after the loop, no partial strip is left on disk.
        if (!image) {
            MainConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
            return;
        }
        // Frames read back from a page stored at another scale may differ in size: copy what overlaps.
        const int32_t cw = std::min(w, image->GetWidth()), ch = std::min(h, image->GetHeight());
        // Rows are copied one at a time because the image and the strip have different widths.
        // With three frames of width 32 the strip is 96 wide, so row 1 of frame 2 starts at 1 * 96
        // + 2 * 32 = 160. Limiting the copy to the sprite's width keeps a wider image out of the
        // next frame's cell; where an image is smaller, the fill colour remains.
        for (int32_t y = 0; y < ch; ++y)
            std::copy_n(image->GetPixels() + size_t(y) * size_t(image->GetWidth()), cw,
                        strip.GetPixels() + size_t(y) * size_t(strip.GetWidth()) + size_t(f) * size_t(w));
    }
    std::unique_ptr<TBitmap> bitmap(strip.ToTBitmap());
    if (bitmap) SavePng(name, bitmap.get());
}

// ---- texture residency ----

// The device texture of frame `frame`: its page entry's texture page, or its own texture.
CTexture* FrameTexture(const CSprite* s, int32_t frame) {
    // A sprite with page entries is looked up through the entry, so the result may be a page
    // shared with other images. A frame without an entry gives null, which
    // SpriteResourceFlushOrPrefetch skips, so the remaining frames are still handled.
    if (s->HasEntries()) {
        const CTPageEntry* e = s->Entry(s->WrapFrame(frame));
        return e ? GR_Texture_GetTexture(e->texture) : nullptr;
    }
    return GR_Texture_GetTexture(s->TextureId(s->WrapFrame(frame)));
}

void SpriteResourceFlushOrPrefetch(CTexture* t, bool flush) {
    if (!t) return;
    if (flush) GR_D3D_FlushTexture(t);
    else GR_D3D_PrefetchTexture(t);
}

// A skeleton sprite's atlas pages: this build has no skeleton runtime, so no skeleton sprite
// holds a skeleton.
void SkeletonPages(const char* prefix, int32_t index) {
    MainConsole->Output("%s: spine sprite does not have skeleton (sprite id %d)\n", prefix, index);
}

// One sprite of sprite_flush or sprite_prefetch (or an element of their multi forms): true when
// a bitmap sprite's frames were handled, false for a vector or skeleton sprite.
bool FlushOrPrefetchSprite(const char* prefix, const CSprite* s, int32_t index, bool flush) {
    if (IsVector(s)) {
        MainConsole->Output("%s: not supported for vector sprites (sprite id %d)\n", prefix, index);
        return false;
    }
    if (IsSkeleton(s)) {
        SkeletonPages(prefix, index);
        return false;
    }
    // Frames that lie on the same texture page hand over the same texture again, once per frame. A
    // sprite without frames does nothing here and still counts as handled.
    for (int32_t f = 0; f < s->FrameCount(); ++f) SpriteResourceFlushOrPrefetch(FrameTexture(s, f), flush);
    return true;
}

void SpriteFlushOrPrefetch(RValue* result, RValue* args, bool flush) {
    const char* prefix = flush ? "sprite_flush" : "sprite_prefetch";
    const int32_t index = SpriteResourceI(args, 0);
    const CSprite* s = Sprite_Get(index);
    if (!s) {
        MainConsole->Output("%s: Sprite id %d not found\n", prefix, index);
        Value_SetReal(result, 0);
        return;
    }
    // Vertices waiting in the batch may still use a texture that is about to leave video memory,
    // so they are submitted first. Prefetching takes nothing away and needs no such step.
    if (flush) VertexBuilder_Flush();
    // Answers 0 when the frames were handled and -1 for a vector or skeleton sprite. A missing
    // sprite has already answered 0 above, so only the console message tells it from success.
    Value_SetReal(result, FlushOrPrefetchSprite(prefix, s, index, flush) ? 0 : -1);
}
BUILTIN(F_SpriteFlush) { SpriteFlushOrPrefetch(result, args, true); }
BUILTIN(F_SpritePrefetch) { SpriteFlushOrPrefetch(result, args, false); }

// Hands the walker an existence test and a step for one sprite, and the walker deals with the
// script's value and the result. The step captures prefix and flush by reference, so it may only
// be called before ResourceMulti_Walk returns.
void SpriteMulti(RValue* result, RValue* args, bool flush) {
    const char* prefix = flush ? "sprite_flush_multi" : "sprite_prefetch_multi";
    // A vector or skeleton sprite ends the walk.
    ResourceMulti_Walk(result, args[0], prefix, "Sprite", flush,
                       [](int32_t index) { return Sprite_Get(index) != nullptr; },
                       [&](int32_t index) { return FlushOrPrefetchSprite(prefix, Sprite_Get(index), index, flush); });
}
BUILTIN(F_SpriteFlushMulti) { SpriteMulti(result, args, true); }
BUILTIN(F_SpritePrefetchMulti) { SpriteMulti(result, args, false); }

void Add(const char* name, TRoutine routine, int argc) { Code_Function_Add(name, routine, argc, 0); }

}  // namespace

// The counts must cover the highest position a routine reads: sprite_collision_mask reads
// positions 0 to 8 and so is registered with 9. The names sprite_name and sprite_get_name share
// one routine.
void Sprite_RegisterResourceQueries() {
    Add("sprite_name", F_SpriteGetName, 1);
    Add("sprite_exists", F_SpriteExists, 1);
    Add("sprite_get_name", F_SpriteGetName, 1);
    Add("sprite_get_number", F_SpriteGetNumber, 1);
    Add("sprite_get_width", F_SpriteGetWidth, 1);
    Add("sprite_get_height", F_SpriteGetHeight, 1);
    Add("sprite_get_transparent", F_SpriteGetTransparent, 1);
    Add("sprite_get_smooth", F_SpriteGetSmooth, 1);
    Add("sprite_get_preload", F_SpriteGetPreload, 1);
    Add("sprite_get_xoffset", F_SpriteGetXOffset, 1);
    Add("sprite_get_yoffset", F_SpriteGetYOffset, 1);
    Add("sprite_get_bbox_mode", F_SpriteGetBBoxMode, 1);
    Add("sprite_get_bbox_left", F_SpriteGetBBoxLeft, 1);
    Add("sprite_get_bbox_right", F_SpriteGetBBoxRight, 1);
    Add("sprite_get_bbox_top", F_SpriteGetBBoxTop, 1);
    Add("sprite_get_bbox_bottom", F_SpriteGetBBoxBottom, 1);
    Add("sprite_get_precise", F_SpriteGetPrecise, 1);
    Add("sprite_collision_mask", F_SpriteCollisionMask, 9);
    Add("sprite_set_cache_size", F_SpriteAnswerZero, 2);
    Add("sprite_set_cache_size_ext", F_SpriteAnswerZero, 3);
}

void Sprite_RegisterResourceChangers() {
    Add("sprite_get_tpe", F_SpriteAnswerZero, 2);
    Add("sprite_set_offset", F_SpriteSetOffset, 3);
    Add("sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2);
    Add("sprite_set_bbox", F_SpriteSetBBox, 5);
    Add("sprite_set_precise", F_SpriteSetPrecise, 2);
    Add("sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2);
    // Both branches bind mostly the same routines under different counts, and each routine tests
    // the generation again to find its arguments. The add_from routines go by the passed count
    // instead: the older forms, with 5 and 6 arguments, end before the flag positions. The alpha
    // variants exist only for older games, and the two unsupported names only for newer ones.
    if (SpriteResourceFrom800()) {
        Add("sprite_add", F_SpriteAdd, 6);
        Add("sprite_create_from_screen", F_SpriteCreateFromScreen, 8);
        Add("sprite_add_from_screen", F_SpriteAddFromScreen, 7);
        Add("sprite_create_from_surface", F_SpriteCreateFromSurface, 9);
        Add("sprite_add_from_surface", F_SpriteAddFromSurface, 8);
        Add("sprite_replace", F_SpriteReplace, 7);
        Add("sprite_add_sprite", F_SpriteUnsupported, 1);
        Add("sprite_replace_sprite", F_SpriteUnsupported, 2);
        Add("sprite_save_strip", F_SpriteSaveStrip, 2);
    } else {
        Add("sprite_add", F_SpriteAdd, 8);
        Add("sprite_create_from_screen", F_SpriteCreateFromScreen, 10);
        Add("sprite_add_from_screen", F_SpriteAddFromScreen, 5);
        Add("sprite_create_from_surface", F_SpriteCreateFromSurface, 11);
        Add("sprite_add_from_surface", F_SpriteAddFromSurface, 6);
        Add("sprite_replace", F_SpriteReplace, 9);
        Add("sprite_add_alpha", F_SpriteAddAlpha, 6);
        Add("sprite_replace_alpha", F_SpriteReplaceAlpha, 7);
    }
    Add("sprite_delete", F_SpriteDelete, 1);
    Add("sprite_duplicate", F_SpriteDuplicate, 1);
    Add("sprite_assign", F_SpriteAssign, 2);
    Add("sprite_merge", F_SpriteMerge, 2);
    Add("sprite_save", F_SpriteSave, 3);
    Add("sprite_prefetch", F_SpritePrefetch, 1);
    Add("sprite_prefetch_multi", F_SpritePrefetchMulti, 1);
    Add("sprite_flush", F_SpriteFlush, 1);
    Add("sprite_flush_multi", F_SpriteFlushMulti, 1);
    // Without version2 these three names are not registered here at all, rather than being
    // registered and answering a default.
    if (g_GameHeader.version2) {
        Add("sprite_set_speed", F_SpriteSetSpeed, 3);
        Add("sprite_get_speed_type", F_SpriteGetSpeedType, 1);
        Add("sprite_get_speed", F_SpriteGetSpeed, 1);
    }
}

// Registers both halves, queries first. Each half can also be called from outside on its own, but
// calling one in addition to this function would add its names a second time.
void Sprite_RegisterResourceBuiltins() {
    Sprite_RegisterResourceQueries();
    Sprite_RegisterResourceChangers();
}

#undef BUILTIN
