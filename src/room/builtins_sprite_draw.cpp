// builtins_sprite_draw.cpp - the sprite draw built-ins: arguments read, the sprite and frame
// resolved (a negative frame means the caller's own image), misuse reported without ending the
// game, and the sprite's drawing operations called.
#include "room/builtins_sprite_draw.h"

#include <cmath>
#include <cstdio>

#include "data/builtins/builtin_table.h"
#include "data/builtins/builtins_array.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_draw.h"
#include "draw/sprite/sprite_table.h"
#include "gfx/state/draw_state.h"
#include "gfx/texture/texture_table.h"
#include "room/room.h"
#include "runtime/instance/instance.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

// Script calls to draw or query a sprite are turned into calls on the sprite object. Most resolve
// the sprite and frame first, where a negative frame becomes the calling instance's own image,
// then convert the remaining arguments one by one and pass them on. Plain forms fill in white and
// the current draw alpha where the extended forms read a colour and an alpha. Missing sprites and
// unsupported kinds are reported through Error_Report. The texture queries use the same frame rule
// but return values, and three tables register the built-ins in groups. Two entry points can also
// be called directly, and draw_self and draw_sprite_ext go through them.
#define BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
// Lets all built-ins share one signature without warnings for parameters they ignore. It leaves
// out args, so a function that ignores that too must discard it itself.
#define UNUSED_BUILTIN_ARGS \
    (void)result;           \
    (void)self;             \
    (void)other;            \
    (void)argc

inline float SpriteDrawF(RValue* args, int i) { return JXGF(args, i); }
inline int32_t SpriteDrawI(RValue* args, int i) { return JXGI32(args, i); }
// Read as a signed integer and then reinterpreted, which keeps all 32 bits of the colour.
inline uint32_t SpriteDrawC(RValue* args, int i) { return static_cast<uint32_t>(JXGI32(args, i)); }

// White without an alpha byte; the draws that use it pass their alpha separately.
constexpr uint32_t kSpriteDrawWhite = 0xFFFFFF;

// The instance's image rounded down: 2.75 gives 2 and -0.5 gives -1, so the answer can be
// negative. No instance gives 0.
int32_t OwnImage(CInstance* self) {
    if (!self) return 0;
    const float image = self->GetImageIndex();
    const double whole = std::floor(static_cast<double>(image));
    // NaN, infinities and values beyond the int range all fail this test and give 0, since casting
    // them would be undefined. The comparison is made in double because a float cannot hold
    // 2147483647 exactly.
    return std::fabs(whole) < 2147483647.0 ? static_cast<int32_t>(whole) : 0;
}

// The sprite of argument 0 and the frame of argument 1; null (after the report) when there is none.
const CSprite* SpriteDrawResolve(CInstance* self, RValue* args, int32_t* frame) {
    // The sprite index is converted before the frame, and the frame is written even when the
    // sprite turns out to be missing. Callers must test the returned pointer before using either.
    const int32_t index = SpriteDrawI(args, 0);
    *frame = SpriteDrawI(args, 1);
    if (*frame < 0) *frame = OwnImage(self);
    const CSprite* s = Sprite_Get(index);
    if (!s) Error_Report("Trying to draw non-existing sprite.", false);
    return s;
}

// Reports the kinds a part, general or four-corner draw cannot take; answers whether it was one.
bool ReportUnsupported(const CSprite* s, const char* name) {
    // Longer messages are cut to fit and still terminated by snprintf. Whether to stop is left to
    // the caller: draw_sprite_pos returns on true, and sprite_get_texture answers -1.
    char text[128];
    if (s->Type() == SPRITE_KIND_VECTOR)
        std::snprintf(text, sizeof text, "%s: not supported for vector sprites", name);
    else if (s->Type() == SPRITE_KIND_SKELETON)
        std::snprintf(text, sizeof text, "%s: not supported for skeleton based sprites", name);
    else
        return false;
    Error_Report(text, false);
    return true;
}

// Gives 0 when there is no current room, and the height below does the same, so the tiled draws
// then pass an empty area.
float SpriteDrawRoomWidth() {
    const CRoom* room = Room_Current();
    return room ? static_cast<float>(room->width) : 0.0f;
}
float SpriteDrawRoomHeight() {
    const CRoom* room = Room_Current();
    return room ? static_cast<float>(room->height) : 0.0f;
}

BUILTIN(F_DrawSelf) {
    UNUSED_BUILTIN_ARGS;
    (void)args;
    // Runs the same code as the direct entry point, which also handles a null instance.
    Sprite_DrawSelf(self);
}

BUILTIN(F_DrawSprite) {
    UNUSED_BUILTIN_ARGS;
    int32_t frame;
    if (const CSprite* s = SpriteDrawResolve(self, args, &frame)) {
        // Each argument gets its own statement so that they convert in script order; inside the
        // call the order would be unspecified. The other draws here follow the same pattern.
        const float arg2 = SpriteDrawF(args, 2);
        const float arg3 = SpriteDrawF(args, 3);
        s->DrawSimple(frame, arg2, arg3);
    }
}

BUILTIN(F_DrawSpriteExt) {
    UNUSED_BUILTIN_ARGS;
    // Does not use SpriteDrawResolve: the sprite check and the negative frame rule are in
    // Sprite_DrawExt. All nine arguments are therefore converted before a missing sprite is
    // reported, and the frame is read as a float, so it reaches the sprite with its fraction.
    const int32_t arg0 = SpriteDrawI(args, 0);
    const float arg1 = SpriteDrawF(args, 1);
    const float arg2 = SpriteDrawF(args, 2);
    const float arg3 = SpriteDrawF(args, 3);
    const float arg4 = SpriteDrawF(args, 4);
    const float arg5 = SpriteDrawF(args, 5);
    const float arg6 = SpriteDrawF(args, 6);
    const uint32_t arg7 = SpriteDrawC(args, 7);
    const float arg8 = SpriteDrawF(args, 8);
    Sprite_DrawExt(self, arg0, arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8);
}

BUILTIN(F_DrawSpriteGeneral) {
    UNUSED_BUILTIN_ARGS;
    int32_t frame;
    const CSprite* s = SpriteDrawResolve(self, args, &frame);
    if (!s) return;
    ReportUnsupported(s, "draw_sprite_general");
    const float arg2 = SpriteDrawF(args, 2);
    const float arg3 = SpriteDrawF(args, 3);
    const float arg4 = SpriteDrawF(args, 4);
    const float arg5 = SpriteDrawF(args, 5);
    const float arg6 = SpriteDrawF(args, 6);
    const float arg7 = SpriteDrawF(args, 7);
    const float arg8 = SpriteDrawF(args, 8);
    const float arg9 = SpriteDrawF(args, 9);
    const float arg10 = SpriteDrawF(args, 10);
    // Arguments 11 to 14 are four separate colours, read as bit patterns; the alpha follows them
    // as a float.
    const uint32_t arg11 = SpriteDrawC(args, 11);
    const uint32_t arg12 = SpriteDrawC(args, 12);
    const uint32_t arg13 = SpriteDrawC(args, 13);
    const uint32_t arg14 = SpriteDrawC(args, 14);
    const float arg15 = SpriteDrawF(args, 15);
    s->DrawGeneral(frame, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9, arg10, arg11, arg12, arg13, arg14, arg15);
}

BUILTIN(F_DrawSpritePart) {
    UNUSED_BUILTIN_ARGS;
    int32_t frame;
    const CSprite* s = SpriteDrawResolve(self, args, &frame);
    if (!s) return;
    ReportUnsupported(s, "draw_sprite_part");
    const float arg2 = SpriteDrawF(args, 2);
    const float arg3 = SpriteDrawF(args, 3);
    const float arg4 = SpriteDrawF(args, 4);
    const float arg5 = SpriteDrawF(args, 5);
    const float arg6 = SpriteDrawF(args, 6);
    const float arg7 = SpriteDrawF(args, 7);
    // Same operation as the extended form, with both scales 1, plain white and the current draw
    // alpha.
    s->DrawPart(frame, arg2, arg3, arg4, arg5, arg6, arg7, 1, 1, kSpriteDrawWhite, GR_GetAlpha());
}

BUILTIN(F_DrawSpritePartExt) {
    UNUSED_BUILTIN_ARGS;
    int32_t frame;
    const CSprite* s = SpriteDrawResolve(self, args, &frame);
    if (!s) return;
    ReportUnsupported(s, "draw_sprite_part_ext");
    const float arg2 = SpriteDrawF(args, 2);
    const float arg3 = SpriteDrawF(args, 3);
    const float arg4 = SpriteDrawF(args, 4);
    const float arg5 = SpriteDrawF(args, 5);
    const float arg6 = SpriteDrawF(args, 6);
    const float arg7 = SpriteDrawF(args, 7);
    // Arguments 8 to 11 supply the two scales, the colour and the alpha that draw_sprite_part
    // fixes.
    const float arg8 = SpriteDrawF(args, 8);
    const float arg9 = SpriteDrawF(args, 9);
    const uint32_t arg10 = SpriteDrawC(args, 10);
    const float arg11 = SpriteDrawF(args, 11);
    s->DrawPart(frame, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9, arg10, arg11);
}

BUILTIN(F_DrawSpritePos) {
    UNUSED_BUILTIN_ARGS;
    // The frame is taken as given: -1 is the last frame, not the caller's image.
    const CSprite* s = Sprite_Get(SpriteDrawI(args, 0));
    if (!s) {
        Error_Report("Trying to draw non-existing sprite.", false);
        return;
    }
    // Vector and skeleton sprites stop here, before the frame and the positions are converted.
    if (ReportUnsupported(s, "draw_sprite_pos")) return;
    const int32_t arg1 = SpriteDrawI(args, 1);
    const float arg2 = SpriteDrawF(args, 2);
    const float arg3 = SpriteDrawF(args, 3);
    const float arg4 = SpriteDrawF(args, 4);
    const float arg5 = SpriteDrawF(args, 5);
    const float arg6 = SpriteDrawF(args, 6);
    const float arg7 = SpriteDrawF(args, 7);
    const float arg8 = SpriteDrawF(args, 8);
    const float arg9 = SpriteDrawF(args, 9);
    const float arg10 = SpriteDrawF(args, 10);
    // The colour is a constant because the script passes none; argument 10 is the alpha.
    s->DrawPos(arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9, 0xFFFFFFFFu, arg10);
}

BUILTIN(F_DrawSpriteStretched) {
    UNUSED_BUILTIN_ARGS;
    int32_t frame;
    if (const CSprite* s = SpriteDrawResolve(self, args, &frame)) {
        const float arg2 = SpriteDrawF(args, 2);
        const float arg3 = SpriteDrawF(args, 3);
        const float arg4 = SpriteDrawF(args, 4);
        const float arg5 = SpriteDrawF(args, 5);
        // Shares its drawing with the extended form, which takes colour and alpha from arguments 6
        // and 7 instead.
        s->DrawStretched(frame, arg2, arg3, arg4, arg5, kSpriteDrawWhite, GR_GetAlpha());
    }
}

BUILTIN(F_DrawSpriteStretchedExt) {
    UNUSED_BUILTIN_ARGS;
    int32_t frame;
    if (const CSprite* s = SpriteDrawResolve(self, args, &frame)) {
        const float arg2 = SpriteDrawF(args, 2);
        const float arg3 = SpriteDrawF(args, 3);
        const float arg4 = SpriteDrawF(args, 4);
        const float arg5 = SpriteDrawF(args, 5);
        const uint32_t arg6 = SpriteDrawC(args, 6);
        const float arg7 = SpriteDrawF(args, 7);
        s->DrawStretched(frame, arg2, arg3, arg4, arg5, arg6, arg7);
    }
}

BUILTIN(F_DrawSpriteTiled) {
    UNUSED_BUILTIN_ARGS;
    int32_t frame;
    if (const CSprite* s = SpriteDrawResolve(self, args, &frame)) {
        const float arg2 = SpriteDrawF(args, 2);
        const float arg3 = SpriteDrawF(args, 3);
        // The area runs from 0, 0 to the size of the current room, asked for on each call, so it
        // follows a room change.
        s->DrawTiled(frame, arg2, arg3, 1, 1, true, true, 0, 0, SpriteDrawRoomWidth(), SpriteDrawRoomHeight(), kSpriteDrawWhite,
                     GR_GetAlpha());
    }
}

BUILTIN(F_DrawSpriteTiledExt) {
    UNUSED_BUILTIN_ARGS;
    int32_t frame;
    if (const CSprite* s = SpriteDrawResolve(self, args, &frame)) {
        const float arg2 = SpriteDrawF(args, 2);
        const float arg3 = SpriteDrawF(args, 3);
        const float arg4 = SpriteDrawF(args, 4);
        const float arg5 = SpriteDrawF(args, 5);
        // Arguments 4 and 5 are the scales and 6 and 7 the colour and alpha; the area is the
        // room's, as in the plain form.
        const uint32_t arg6 = SpriteDrawC(args, 6);
        const float arg7 = SpriteDrawF(args, 7);
        s->DrawTiled(frame, arg2, arg3, arg4, arg5, true, true, 0, 0, SpriteDrawRoomWidth(),
                     SpriteDrawRoomHeight(), arg6, arg7);
    }
}

// ---- vector shapes ----

// The shape built-ins report a missing sprite as the other sprite draws do, then answer false or
// draw nothing.
const CSprite* ShapeSprite(RValue* args) {
    // Reads argument 0 alone. The shape built-ins convert the rest themselves, and only once a
    // sprite is found.
    const CSprite* s = Sprite_Get(SpriteDrawI(args, 0));
    if (!s) Error_Report("Trying to draw non-existing sprite.", false);
    return s;
}

BUILTIN(F_CollisionShape) {
    UNUSED_BUILTIN_ARGS;
    const CSprite* s = ShapeSprite(args);
    // Stays false when the sprite is missing, so the script gets a boolean on every path that
    // reaches the end.
    bool hit = false;
    if (s) {
        // Passed on as given: a negative frame is not replaced by the caller's image here.
        const int32_t frame = SpriteDrawI(args, 1);
        const float x = SpriteDrawF(args, 2), y = SpriteDrawF(args, 3), xscale = SpriteDrawF(args, 4),
                    yscale = SpriteDrawF(args, 5), angle = SpriteDrawF(args, 6), px = SpriteDrawF(args, 7),
                    py = SpriteDrawF(args, 8);
        hit = s->PointInShape(frame, x, y, xscale, yscale, angle, px, py);
    }
    Value_SetBool(result, hit);
}

// sprite, shape id, depth, clip depth, x, y, xscale, yscale, angle, colour, alpha; the shape is
// not tinted by a second colour.
BUILTIN(F_DrawShape) {
    UNUSED_BUILTIN_ARGS;
    if (const CSprite* s = ShapeSprite(args)) {
        const int32_t arg1 = SpriteDrawI(args, 1);
        const int32_t arg2 = SpriteDrawI(args, 2);
        const int32_t arg3 = SpriteDrawI(args, 3);
        const float arg4 = SpriteDrawF(args, 4);
        const float arg5 = SpriteDrawF(args, 5);
        const float arg6 = SpriteDrawF(args, 6);
        const float arg7 = SpriteDrawF(args, 7);
        const float arg8 = SpriteDrawF(args, 8);
        const uint32_t arg9 = SpriteDrawC(args, 9);
        const float arg10 = SpriteDrawF(args, 10);
        s->DrawShape(arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9, kSpriteDrawWhite, arg10);
    }
}

BUILTIN(F_DrawShapeString) {
    UNUSED_BUILTIN_ARGS;
    if (const CSprite* s = ShapeSprite(args)) s->DrawShapeString();
}

// ---- texture queries ----

const CSprite* ResolveForTexture(CInstance* self, RValue* args, int32_t* frame) {
    // Follows the same steps as SpriteDrawResolve, with a message that speaks of textures. A
    // change to the negative frame rule has to be made in both, and in Sprite_DrawExt.
    const int32_t sprite = SpriteDrawI(args, 0);
    *frame = SpriteDrawI(args, 1);
    if (*frame < 0) *frame = OwnImage(self);
    const CSprite* s = Sprite_Get(sprite);
    if (!s) Error_Report("Trying to get texture from non-existing sprite.", false);
    return s;
}

BUILTIN(F_SpriteGetUVs) {
    UNUSED_BUILTIN_ARGS;
    int32_t frame;
    const CSprite* s = ResolveForTexture(self, args, &frame);
    if (!s) return;
    if (s->Type() == SPRITE_KIND_VECTOR) {
        Error_Report("sprite_get_uvs: not supported for vector sprites", false);
        return;
    }
    // The answer when the sprite has no page entries or its page texture is unknown or has no
    // size: the whole texture, no offset, and full size in both directions.
    double uvs[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    // The frame is wrapped before it is used to pick an entry.
    const CTPageEntry* e = s->HasEntries() ? s->Entry(s->WrapFrame(frame)) : nullptr;
    const GRTextureEntry* t = e ? GR_Texture_GetEntry(e->texture) : nullptr;
    // The size tests guard the divisions below against zero.
    if (e && t && t->width > 0 && t->height > 0) {
        // Held as floats so the divisions keep their fractions. On a page 256 wide, a source x of
        // 64 and a target width of 32 give a left edge of 0.25 and a right edge of 0.375.
        const float pw = t->width, ph = t->height;
        uvs[0] = e->sourceX / pw;
        uvs[1] = e->sourceY / ph;
        // The right and bottom edges span the frame-pixel size from the stored corner, and the last
        // two give the stored size against the full frame: the same answer as texture_get_uvs of
        // the frame's entry, so that the two agree on a page stored at a reduced scale.
        uvs[2] = (e->sourceX + e->targetWidth) / pw;
        uvs[3] = (e->sourceY + e->targetHeight) / ph;
        // These two are offsets in pixels, not fractions of the page.
        uvs[4] = e->targetX;
        uvs[5] = e->targetY;
        // A stored width of 24 in a frame 32 wide gives 0.75. The cast keeps the division out of
        // integers, and a frame width of 0 gives 0 instead of dividing.
        uvs[6] = e->frameWidth ? static_cast<double>(e->sourceWidth) / e->frameWidth : 0.0;
        uvs[7] = e->frameHeight ? static_cast<double>(e->sourceHeight) / e->frameHeight : 0.0;
    }
    Array_ReturnReals(result, uvs, 8);
}

BUILTIN(F_SpriteGetTexture) {
    UNUSED_BUILTIN_ARGS;
    int32_t frame;
    const CSprite* s = ResolveForTexture(self, args, &frame);
    if (!s) return;
    if (ReportUnsupported(s, "sprite_get_texture")) {
        Value_SetReal(result, -1);
        return;
    }
    const int32_t f = s->WrapFrame(frame);
    // The pointer takes one of two forms. With page entries it is the address of the frame's
    // entry; otherwise it is the texture id itself, so id 5 becomes the pointer value 5 and must
    // not be dereferenced. The id is widened to intptr_t first to match a pointer's size.
    if (s->HasEntries())
        Value_SetPointer(result, s->Entry(f));
    else
        Value_SetPointer(result, reinterpret_cast<void*>(static_cast<intptr_t>(s->TextureId(f))));
}

// The number in each entry must cover the highest argument index its function reads. The tables
// are separate so that each group can be registered by its own call.
constexpr BuiltinEntry kTextureQueries[] = {
    {"sprite_get_uvs", F_SpriteGetUVs, 2},
    {"sprite_get_texture", F_SpriteGetTexture, 2},
};

constexpr BuiltinEntry kDrawSelf[] = {
    {"collision_shape", F_CollisionShape, 9},
    {"draw_self", F_DrawSelf, 0},
    {"draw_sprite", F_DrawSprite, 4},
};

constexpr BuiltinEntry kSpriteDraw[] = {
    {"draw_shape", F_DrawShape, 11},
    {"draw_shape_string", F_DrawShapeString, 10},
    {"draw_sprite_ext", F_DrawSpriteExt, 9},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16},
    {"draw_sprite_part", F_DrawSpritePart, 8},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
    {"draw_sprite_pos", F_DrawSpritePos, 11},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
};

}  // namespace

void Sprite_DrawSelf(CInstance* self) {
    if (!self) return;
    const CSprite* s = Sprite_Get(self->sprite_index);
    if (!s) {
        Error_Report("Trying to draw non-existing sprite.", false);
        return;
    }
    // The previous current instance is kept and put back after the draw, so a draw made while
    // another instance is current does not disturb it.
    CInstance* saved = Sprite_GetCurrentInstance();
    Sprite_SetCurrentInstance(self);
    // The image index goes in with its fraction, not rounded down as OwnImage does.
    s->Draw(self->GetImageIndex(), self->x, self->y, self->ImageXScale(), self->ImageYScale(), self->ImageAngle(),
            self->ImageBlend(), self->ImageAlpha());
    Sprite_SetCurrentInstance(saved);
}

// Unlike Sprite_DrawSelf, this does not change the current instance; self serves only to supply
// the image for a negative subimage, and may be null.
void Sprite_DrawExt(CInstance* self, int32_t sprite, float subimage, float x, float y, float xscale, float yscale,
                    float angle, uint32_t colour, float alpha) {
    const CSprite* s = Sprite_Get(sprite);
    if (!s) {
        Error_Report("Trying to draw non-existing sprite.", false);
        return;
    }
    // Any negative value counts, even -0.5. NaN fails the comparison and is passed on as it is.
    if (subimage < 0) subimage = static_cast<float>(OwnImage(self));
    s->Draw(subimage, x, y, xscale, yscale, angle, colour, alpha);
}

// These tables are registered with the instance and other, since the negative frame rule needs the
// calling instance.
void Sprite_RegisterTextureBuiltins() { Builtins_AddTable<kTextureQueries, BuiltinSelf::kInstanceAndOther>(); }
void Sprite_RegisterDrawSelf() { Builtins_AddTable<kDrawSelf, BuiltinSelf::kInstanceAndOther>(); }
void Sprite_RegisterDrawBuiltins() { Builtins_AddTable<kSpriteDraw, BuiltinSelf::kInstanceAndOther>(); }

#undef BUILTIN
#undef UNUSED_BUILTIN_ARGS
