// builtins_skeleton.cpp - the script built-ins of skeleton sprites: animations and tracks, skins,
// attachments, slots, bones, bounds, name lists, slot picking and the skeleton draws. Most act on
// the calling instance's skeleton state, which exists while its sprite is a skeleton sprite.
#include "draw/skeleton/builtins_skeleton.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "data/builtins/builtin_table.h"
#include "data/ds/ds_tables.h"
#include "draw/skeleton/skeleton_instance.h"
#include "draw/skeleton/skeleton_sprite.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "runtime/instance/instance.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

// Translates script calls into calls on a skeleton state or on a sprite's skeleton data. A typical
// built-in first stores the answer for failure in result, so that an early return needs no further
// work, then finds its target through SelfState or SkeletonSpriteAt, reads its arguments in order
// and makes the call. Names and numbers come back as plain values, bounds as script arrays, and
// name lists go into a list the script has already made. The table at the end ties each function
// to its script names, and Skeleton_RegisterBuiltins hands that table over.
#define SKELETON_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
// The casts keep the compiler from warning about parameters a built-in does not use. The last one
// has no semicolon because the line that uses the macro supplies it.
#define SKELETON_UNUSED \
    (void)self;         \
    (void)other;        \
    (void)argc;         \
    (void)args

// A dynamic_cast of null gives null, so one test by the caller covers a missing instance, an
// instance without skeleton state and a state of another type.
CSkeletonInstance* SelfState(CInstance* self) {
    return self ? dynamic_cast<CSkeletonInstance*>(self->GetSkeletonInstance()) : nullptr;
}

const char* Text(RValue* args, int i) { return JXGS(args, i); }
float Num(RValue* args, int i) { return JXGF(args, i); }
int32_t Int(RValue* args, int i) { return JXGI32(args, i); }

void SetText(RValue* result, const std::string& text) { Value_SetString(result, text.c_str()); }

// Makes the result an empty array (filled from its last element down).
void NewArray(RValue* result) {
    // The old value is released first, because overwriting arr would lose it. The kind is set
    // last, so result is marked as an array only once arr holds the record.
    Value_Free(result);
    result->arr = Array_NewRecord(result);
    result->flags = 0;
    result->kind = KIND_ARRAY;
}

void PutNumber(RValue* result, int32_t index, double number) {
    RValue v;
    Value_InitUndefined(&v);
    Value_SetReal(&v, number);
    Array_SetElement(result, &v, index);
}

void PutText(RValue* result, int32_t index, const char* text) {
    RValue v;
    Value_InitUndefined(&v);
    Value_SetString(&v, text);
    Array_SetElement(result, &v, index);
    // The local string is released once the element is stored. PutNumber needs no such step, since
    // a real owns nothing.
    Value_Free(&v);
}

// Null unless the sprite exists, is of the skeleton kind and has its data, so callers can use
// SkeletonData() without testing it again.
const CSprite* SkeletonSpriteAt(int32_t index) {
    const CSprite* s = Sprite_Get(index);
    return s && s->Type() == SPRITE_KIND_SKELETON && s->SkeletonData() ? s : nullptr;
}

// The world transform and bounds of the state as posed now.
void RefreshBounds(CSkeletonInstance* state) {
    // The bounds are worked out from the skeleton as it stands, so its world transform has to be
    // brought up to date before them.
    state->Skeleton()->UpdateWorldTransform();
    state->Bounds()->Update(*state->Skeleton(), true);
}

// ---- animations ----

SKELETON_BUILTIN(F_SkeletonAnimationSet) {
    SKELETON_UNUSED;
    CSkeletonInstance* state = SelfState(self);
    // The result says whether there is a skeleton state, not whether the animation was found: it
    // is set before the name is even read.
    Value_SetReal(result, state ? 1 : 0);
    if (!state) return;
    state->SetAnimation(Text(args, 0));
    // A newly set animation starts from its beginning, so the instance's image_index and the frame
    // of track 0 are reset together.
    self->image_index = 0;
    state->SetFrame(0, 0);
}

SKELETON_BUILTIN(F_SkeletonAnimationSetExt) {
    SKELETON_UNUSED;
    Value_SetReal(result, -1);
    CSkeletonInstance* state = SelfState(self);
    if (!state) return;
    const char* name = Text(args, 0);
    const int32_t track = Int(args, 1);
    // The track number comes straight from the script. One past the limit is reported before
    // SetAnimationOnTrack is reached, so the running animations stay as they were and the result
    // stays -1.
    if (track > SKELETON_MAX_TRACK) {
        char message[128];
        std::snprintf(message, sizeof message, "skeleton_animation_set_ext: track %d is past the last track, %d",
                      track, SKELETON_MAX_TRACK);
        Error_Report(message, false);
        return;
    }
    state->SetAnimationOnTrack(name, track);
    // Only track 0 is tied to image_index. Setting an animation on track 1, for instance, leaves
    // both image_index and the frame of track 0 alone.
    if (track == 0) {
        self->image_index = 0;
        state->SetFrame(0, 0);
    }
    Value_SetReal(result, 1);
}

SKELETON_BUILTIN(F_SkeletonAnimationGet) {
    SKELETON_UNUSED;
    CSkeletonInstance* state = SelfState(self);
    // Without a state the answer is an empty string and not -1, so the script gets text either
    // way.
    SetText(result, state ? state->GetAnimationName(0) : std::string());
}

SKELETON_BUILTIN(F_SkeletonAnimationGetExt) {
    SKELETON_UNUSED;
    CSkeletonInstance* state = SelfState(self);
    SetText(result, state ? state->GetAnimationName(Int(args, 0)) : std::string());
}

SKELETON_BUILTIN(F_SkeletonAnimationMix) {
    SKELETON_UNUSED;
    Value_SetReal(result, -1);
    CSkeletonInstance* state = SelfState(self);
    if (!state) return;
    // C++ leaves the order in which call arguments are evaluated open. Reading them into locals
    // fixes it as first to last, so that with several bad arguments it is the first that is met.
    // The draws below do the same.
    const auto arg0 = Text(args, 0);
    const auto arg1 = Text(args, 1);
    const float arg2 = Num(args, 2);
    state->SetMix(arg0, arg1, arg2);
    Value_SetReal(result, 1);
}

SKELETON_BUILTIN(F_SkeletonAnimationClear) {
    SKELETON_UNUSED;
    // The result is 0 whether or not there was a state to clear, so a script cannot tell the two
    // apart.
    Value_SetReal(result, 0);
    if (CSkeletonInstance* state = SelfState(self)) state->ClearTrack(Int(args, 0));
}

SKELETON_BUILTIN(F_SkeletonAnimationGetDuration) {
    SKELETON_UNUSED;
    CSkeletonInstance* state = SelfState(self);
    Value_SetReal(result, state ? state->GetDuration(Text(args, 0)) : 0);
}

SKELETON_BUILTIN(F_SkeletonAnimationGetFrames) {
    SKELETON_UNUSED;
    CSkeletonInstance* state = SelfState(self);
    Value_SetReal(result, state ? state->GetFrames(Text(args, 0)) : 0);
}

SKELETON_BUILTIN(F_SkeletonAnimationGetFrame) {
    SKELETON_UNUSED;
    CSkeletonInstance* state = SelfState(self);
    // Without a state this gives -1, because 0 would read as the first frame.
    Value_SetReal(result, state ? state->GetFrame(Int(args, 0)) : -1);
}

SKELETON_BUILTIN(F_SkeletonAnimationSetFrame) {
    SKELETON_UNUSED;
    Value_SetReal(result, 0);
    if (CSkeletonInstance* state = SelfState(self)) {
        const int32_t arg0 = Int(args, 0);
        const float arg1 = Num(args, 1);
        state->SetFrame(arg0, arg1);
    }
}

// ---- skins and attachments ----

SKELETON_BUILTIN(F_SkeletonSkinSet) {
    SKELETON_UNUSED;
    Value_SetReal(result, -1);
    CSkeletonInstance* state = SelfState(self);
    if (!state) return;
    state->SetSkin(Text(args, 0));
    Value_SetReal(result, 1);
}

SKELETON_BUILTIN(F_SkeletonSkinGet) {
    SKELETON_UNUSED;
    CSkeletonInstance* state = SelfState(self);
    SetText(result, state ? state->GetSkinName() : std::string());
}

SKELETON_BUILTIN(F_SkeletonAttachmentGet) {
    SKELETON_UNUSED;
    CSkeletonInstance* state = SelfState(self);
    SetText(result, state ? state->GetAttachmentName(Text(args, 0)) : std::string());
}

SKELETON_BUILTIN(F_SkeletonAttachmentSet) {
    SKELETON_UNUSED;
    Value_SetReal(result, -1);
    CSkeletonInstance* state = SelfState(self);
    if (!state) return;
    // Copied into a string of its own, so that the slot name does not depend on what reading the
    // next argument does to the text.
    const std::string slot = Text(args, 0);
    std::string name;
    // Stays null when argument 1 is neither a string nor the index of an existing sprite;
    // SetAttachment is then given null in place of a name.
    const char* attachment = nullptr;
    if (args[1].Kind() == KIND_STRING) {
        name = Text(args, 1);
        attachment = name.c_str();
    } else if (const CSprite* sprite = Sprite_Get(Int(args, 1))) {
        // A sprite is attached under its own name. If the slot has an attachment of that name
        // already, that one is used and the sprite's picture is not; otherwise one is made from
        // frame 0, placed by the sprite's origin, at scale 1, unrotated and untinted.
        name = sprite->Name() ? sprite->Name() : "";
        if (!state->HasAttachment(slot.c_str(), name.c_str()))
            state->CreateAttachment(name.c_str(), sprite, 0, float(sprite->XOrigin()), float(sprite->YOrigin()), 1, 1, 0,
                                    0xFFFFFFFFu, 1);
        attachment = name.c_str();
    }
    state->SetAttachment(slot.c_str(), attachment, false);
    Value_SetReal(result, 1);
}

// The arguments are read in order: the name first, the colour form's colour and alpha last.
void CreateAttachment(RValue* result, CInstance* self, RValue* args, bool withColour) {
    Value_SetReal(result, -1);
    CSkeletonInstance* state = SelfState(self);
    if (!state) return;
    const std::string name = Text(args, 0);
    const CSprite* sprite = Sprite_Get(Int(args, 1));
    const int32_t frame = Int(args, 2);
    // A missing sprite or a negative frame ends quietly with -1. Only a sprite of the wrong kind,
    // tested next, leaves a message.
    if (!sprite || frame < 0) return;
    if (sprite->Type() != SPRITE_KIND_BITMAP) {
        DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                             sprite->Name() ? sprite->Name() : "");
        return;
    }
    // Declarators in one declaration are initialised from left to right, so arguments 3 to 7 are
    // still read in order.
    const float xoffset = Num(args, 3), yoffset = Num(args, 4), xscale = Num(args, 5), yscale = Num(args, 6),
                rotation = Num(args, 7);
    // The form without colour is registered with 8 arguments, indexes 0 to 7, so 8 and 9 must not
    // be read for it. Full white and an alpha of 1 take their place.
    const uint32_t colour = withColour ? static_cast<uint32_t>(Int(args, 8)) : 0xFFFFFFFFu;
    const float alpha = withColour ? Num(args, 9) : 1;
    state->CreateAttachment(name.c_str(), sprite, frame, xoffset, yoffset, xscale, yscale, rotation, colour, alpha);
    Value_SetReal(result, 1);
}

SKELETON_BUILTIN(F_SkeletonAttachmentCreate) {
    SKELETON_UNUSED;
    CreateAttachment(result, self, args, false);
}

SKELETON_BUILTIN(F_SkeletonAttachmentCreateColour) {
    SKELETON_UNUSED;
    CreateAttachment(result, self, args, true);
}

SKELETON_BUILTIN(F_SkeletonCollisionDrawSet) {
    SKELETON_UNUSED;
    Value_SetReal(result, -1);
    CSkeletonInstance* state = SelfState(self);
    if (!state) return;
    state->drawCollision = JXGB(args, 0);
    Value_SetReal(result, 1);
}

// ---- bones and slots ----

template <bool (CSkeletonInstance::*Op)(const char*, int32_t)>
void BoneMapOp(RValue* result, CInstance* self, RValue* args) {
    // The script can tell three cases apart: -1 when there is no skeleton state, 0 when the
    // operation answered false and 1 when it answered true. The operation is a template argument,
    // so each built-in names its member function at compile time.
    Value_SetReal(result, -1);
    CSkeletonInstance* state = SelfState(self);
    if (!state) return;
    const std::string bone = Text(args, 0);
    Value_SetReal(result, (state->*Op)(bone.c_str(), Int(args, 1)) ? 1 : 0);
}

// A pointer to a const member function has a type of its own that BoneMapOp's parameter does not
// accept, so the reading operations need this second template with the same body.
template <bool (CSkeletonInstance::*Op)(const char*, int32_t) const>
void BoneMapRead(RValue* result, CInstance* self, RValue* args) {
    Value_SetReal(result, -1);
    CSkeletonInstance* state = SelfState(self);
    if (!state) return;
    const std::string bone = Text(args, 0);
    Value_SetReal(result, (state->*Op)(bone.c_str(), Int(args, 1)) ? 1 : 0);
}

SKELETON_BUILTIN(F_SkeletonBoneDataGet) {
    SKELETON_UNUSED;
    BoneMapRead<&CSkeletonInstance::GetBoneData>(result, self, args);
}
SKELETON_BUILTIN(F_SkeletonBoneDataSet) {
    SKELETON_UNUSED;
    BoneMapOp<&CSkeletonInstance::SetBoneData>(result, self, args);
}
SKELETON_BUILTIN(F_SkeletonBoneStateGet) {
    SKELETON_UNUSED;
    BoneMapRead<&CSkeletonInstance::GetBoneState>(result, self, args);
}
SKELETON_BUILTIN(F_SkeletonBoneStateSet) {
    SKELETON_UNUSED;
    BoneMapOp<&CSkeletonInstance::SetBoneState>(result, self, args);
}

SKELETON_BUILTIN(F_SkeletonSlotColourSet) {
    SKELETON_UNUSED;
    Value_SetReal(result, -1);
    CSkeletonInstance* state = SelfState(self);
    if (!state) return;
    // Both values are read before either is set: an alpha whose conversion throws leaves the
    // slot's colour as it was.
    const std::string slot = Text(args, 0);
    const uint32_t colour = static_cast<uint32_t>(Int(args, 1));
    const auto alpha = Num(args, 2);
    state->SetSlotColourRGB(slot.c_str(), colour);
    state->SetSlotAlpha(slot.c_str(), alpha);
    Value_SetReal(result, 1);
}

SKELETON_BUILTIN(F_SkeletonSlotColourGet) {
    SKELETON_UNUSED;
    CSkeletonInstance* state = SelfState(self);
    if (!state) {
        Value_SetReal(result, -1);
        return;
    }
    // 64 bits keep the negative answer for failure apart from colours with the top bit set:
    // 0xFFFFFFFF reaches the script as 4294967295, not as -1.
    const int64_t c = state->GetSlotColour(Text(args, 0));
    Value_SetReal(result, c < 0 ? -1.0 : double(uint32_t(c)));
}

SKELETON_BUILTIN(F_SkeletonSlotAlphaGet) {
    SKELETON_UNUSED;
    CSkeletonInstance* state = SelfState(self);
    Value_SetReal(result, state ? state->GetSlotAlpha(Text(args, 0)) : -1);
}

// ---- bounds ----

SKELETON_BUILTIN(F_SkeletonGetMinMax) {
    SKELETON_UNUSED;
    CSkeletonInstance* state = SelfState(self);
    // These zeros are what the script gets without a state or without any bounds polygon, so the
    // array has four elements in every case.
    double box[4] = {0, 0, 0, 0};
    NewArray(result);
    if (state && state->Skeleton()) {
        RefreshBounds(state);
        const skel::SkeletonBounds& b = *state->Bounds();
        if (!b.Polygons().empty()) box[0] = b.minX, box[1] = b.minY, box[2] = b.maxX, box[3] = b.maxY;
    }
    // Element 3 goes in first, so the array has its full length from the first store on.
    for (int32_t i = 3; i >= 0; --i) PutNumber(result, i, box[i]);
}

SKELETON_BUILTIN(F_SkeletonGetNumBounds) {
    SKELETON_UNUSED;
    CSkeletonInstance* state = SelfState(self);
    if (!state || !state->Skeleton()) {
        Value_SetReal(result, 0);
        return;
    }
    // Only the number of polygons is taken from this update, and unlike RefreshBounds it does not
    // bring the world transform up to date first.
    state->Bounds()->Update(*state->Skeleton(), true);
    Value_SetReal(result, double(state->Bounds()->Polygons().size()));
}

SKELETON_BUILTIN(F_SkeletonGetBounds) {
    SKELETON_UNUSED;
    CSkeletonInstance* state = SelfState(self);
    const int32_t index = Int(args, 0);
    NewArray(result);
    if (state && state->Skeleton()) {
        RefreshBounds(state);
        const auto& polygons = state->Bounds()->Polygons();
        // The sign is tested before the cast, since a negative index would turn into a huge
        // size_t.
        if (index >= 0 && size_t(index) < polygons.size()) {
            const skel::BoundsPolygon& p = polygons[size_t(index)];
            // The vertices are a flat run of x and y values, so two make a point. The array holds
            // the point count, the attachment's name and then the pairs: a triangle has 6 values,
            // 3 points and 8 elements.
            const int32_t points = int32_t(p.vertices.size() / 2);
            // The last element is stored first to give the array its full length; for a triangle
            // that is index 7, which the loop later fills again with the same value. Without
            // vertices this writes a 0 at index 1, which the name then replaces.
            PutNumber(result, 1 + points * 2, p.vertices.empty() ? 0 : p.vertices.back());
            PutNumber(result, 0, points);
            PutText(result, 1, p.attachment ? p.attachment->Name().c_str() : "");
            for (int32_t i = 0; i < points * 2; ++i) PutNumber(result, 2 + i, p.vertices[size_t(i)]);
            return;
        }
    }
    // Without a state, or with an index out of range, the script gets two elements: a count of 0
    // and an empty name. It can therefore read element 0 without checking the length.
    PutText(result, 1, "");
    PutNumber(result, 0, 0);
}

SKELETON_BUILTIN(F_SkeletonFindSlot) {
    SKELETON_UNUSED;
    // The result is undefined on every path, because what is found goes into the caller's list.
    Value_Free(result);
    Value_InitUndefined(result);
    CSkeletonInstance* state = SelfState(self);
    if (!state) return;
    const float x = Num(args, 0);
    const float y = Num(args, 1);
    const int32_t list = Int(args, 2);
    if (!DsList_Get(list)) return;
    // self needs no test here, since SelfState gives a state only for an instance that is not
    // null. The search runs on the sprite the instance has now.
    if (const CSprite* sprite = Sprite_Get(self->sprite_index)) sprite->FindSkeletonSlots(self, x, y, list);
}

// ---- name lists of a sprite ----

void SpriteList(RValue* result, RValue* args, void (CSkeletonSprite::*list)(int32_t) const, const char* notSkeleton,
                bool resultOne) {
    // The built-in passes its own error text, so the report carries the name the script called. A
    // missing list, in contrast, ends quietly with -1.
    Value_SetReal(result, -1);
    const CSprite* sprite = SkeletonSpriteAt(Int(args, 0));
    if (!sprite) {
        Error_Report(notSkeleton, false);
        return;
    }
    const int32_t index = Int(args, 1);
    if (!DsList_Get(index)) return;
    (sprite->SkeletonData()->*list)(index);
    // Without resultOne the result stays -1 even when the list was filled. Of the built-ins that
    // come through here only skeleton_slot_data asks for the 1, so scripts must not take -1 from
    // the others as failure.
    if (resultOne) Value_SetReal(result, 1);
}

SKELETON_BUILTIN(F_SkeletonAnimationList) {
    SKELETON_UNUSED;
    SpriteList(result, args, &CSkeletonSprite::ListAnimations, "skeleton_animation_list: Sprite is not a Skeleton", false);
}
SKELETON_BUILTIN(F_SkeletonSkinList) {
    SKELETON_UNUSED;
    SpriteList(result, args, &CSkeletonSprite::ListSkins, "skeleton_skin_list: Sprite is not a Skeleton", false);
}
SKELETON_BUILTIN(F_SkeletonBoneList) {
    SKELETON_UNUSED;
    SpriteList(result, args, &CSkeletonSprite::ListBones, "skeleton_bone_list: Sprite is not a Skeleton", false);
}
SKELETON_BUILTIN(F_SkeletonSlotList) {
    SKELETON_UNUSED;
    SpriteList(result, args, &CSkeletonSprite::ListSlots, "skeleton_slot_list: Sprite is not a Skeleton", false);
}
SKELETON_BUILTIN(F_SkeletonSlotData) {
    SKELETON_UNUSED;
    SpriteList(result, args, &CSkeletonSprite::ListSlotData, "skeleton_slot_map: Sprite is not a Skeleton", true);
}

SKELETON_BUILTIN(F_SkeletonSlotDataInstance) {
    SKELETON_UNUSED;
    Value_SetReal(result, -1);
    CSkeletonInstance* state = SelfState(self);
    if (!state) return;
    const int32_t list = Int(args, 0);
    if (!DsList_Get(list)) return;
    // The slots come from the calling instance's own state here, where skeleton_slot_data asks the
    // skeleton data of a sprite given by index.
    state->ListSlots(list);
    Value_SetReal(result, 1);
}

// ---- draws ----

// A name argument: null for undefined, so that "no name" means the first animation or default skin.
const char* OptionalText(RValue* args, int i, std::string* keep) {
    // Any kind but a string counts as no name, numbers included. The returned pointer points into
    // keep, so the caller's string has to live until the draw is done, and each name needs a
    // string of its own.
    if (args[i].Kind() != KIND_STRING) return nullptr;
    *keep = JXGS(args, i);
    return keep->c_str();
}

SKELETON_BUILTIN(F_DrawSkeleton) {
    SKELETON_UNUSED;
    Value_SetReal(result, -1);
    const int32_t index = Int(args, 0);
    const CSprite* sprite = SkeletonSpriteAt(index);
    if (!sprite) return;
    std::string anim, skin;
    // The calling instance is passed along only if it has this very sprite at the moment. Drawing
    // any other skeleton sprite hands DrawPose a null instance.
    CInstance* inst = self && self->sprite_index == index ? self : nullptr;
    const auto arg1 = OptionalText(args, 1, &anim);
    const auto arg2 = OptionalText(args, 2, &skin);
    const int32_t arg3 = Int(args, 3);
    const float arg4 = Num(args, 4);
    const float arg5 = Num(args, 5);
    const float arg6 = Num(args, 6);
    const float arg7 = Num(args, 7);
    const float arg8 = Num(args, 8);
    const int32_t arg9 = Int(args, 9);
    const float arg10 = Num(args, 10);
    // The frame was read as an integer and is only now made a float, so DrawPose receives whole
    // frame numbers.
    sprite->SkeletonData()->DrawPose(arg1, arg2, float(arg3),
                                     arg4, arg5, arg6, arg7, arg8,
                                     static_cast<uint32_t>(arg9), arg10, inst, sprite);
}

SKELETON_BUILTIN(F_DrawSkeletonTime) {
    SKELETON_UNUSED;
    Value_SetReal(result, -1);
    const CSprite* sprite = SkeletonSpriteAt(Int(args, 0));
    if (!sprite) return;
    std::string anim, skin;
    const auto arg1 = OptionalText(args, 1, &anim);
    const auto arg2 = OptionalText(args, 2, &skin);
    // Read as a float, unlike the frame of draw_skeleton, so a time between two whole numbers
    // keeps its fraction.
    const float arg3 = Num(args, 3);
    const float arg4 = Num(args, 4);
    const float arg5 = Num(args, 5);
    const float arg6 = Num(args, 6);
    const float arg7 = Num(args, 7);
    const float arg8 = Num(args, 8);
    const int32_t arg9 = Int(args, 9);
    const float arg10 = Num(args, 10);
    sprite->SkeletonData()->DrawTime(arg1, arg2, arg3,
                                     arg4, arg5, arg6, arg7, arg8,
                                     static_cast<uint32_t>(arg9), arg10);
}

SKELETON_BUILTIN(F_DrawSkeletonInstance) {
    SKELETON_UNUSED;
    Value_SetReal(result, -1);
    const int32_t id = Int(args, 0);
    // The state drawn belongs to the instance named by the script, not to the caller, so self
    // plays no part. An unknown id and an instance without skeleton state each get their own
    // message.
    CInstance* inst = CInstance_FindById(id);
    if (!inst) {
        MainConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    auto* state = dynamic_cast<CSkeletonInstance*>(inst->GetSkeletonInstance());
    if (!state) {
        MainConsole->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    // The state and the sprite are looked up separately, so having the first does not prove the
    // second; without skeleton data on the current sprite nothing is drawn.
    const CSprite* sprite = SkeletonSpriteAt(inst->sprite_index);
    if (!sprite) return;
    std::string anim, skin;
    const auto arg1 = OptionalText(args, 1, &anim);
    const auto arg2 = OptionalText(args, 2, &skin);
    const int32_t arg3 = Int(args, 3);
    const float arg4 = Num(args, 4);
    const float arg5 = Num(args, 5);
    const float arg6 = Num(args, 6);
    const float arg7 = Num(args, 7);
    const float arg8 = Num(args, 8);
    const int32_t arg9 = Int(args, 9);
    const float arg10 = Num(args, 10);
    // The instance's state goes along with the optional names, either of which may be null, and
    // with the sprite whose skeleton data does the drawing.
    sprite->SkeletonData()->DrawInstanceCopy(state, arg1, arg2,
                                             float(arg3), arg4, arg5, arg6, arg7,
                                             arg8, static_cast<uint32_t>(arg9), arg10, sprite);
}

SKELETON_BUILTIN(F_DrawSkeletonCollision) {
    SKELETON_UNUSED;
    Value_SetReal(result, -1);
    const CSprite* sprite = SkeletonSpriteAt(Int(args, 0));
    if (!sprite) return;
    std::string anim;
    const auto arg1 = OptionalText(args, 1, &anim);
    // There is no skin argument here, so the frame follows the animation name directly and the
    // numbers after it sit one index lower than in draw_skeleton.
    const int32_t arg2 = Int(args, 2);
    const float arg3 = Num(args, 3);
    const float arg4 = Num(args, 4);
    const float arg5 = Num(args, 5);
    const float arg6 = Num(args, 6);
    const float arg7 = Num(args, 7);
    sprite->SkeletonData()->DrawCollision(arg1, float(arg2), arg3, arg4, arg5, arg6, arg7, sprite);
}

// The number in each row is the argument count, and it has to cover the highest index the function
// reads, because the functions do not look at argc: draw_skeleton reads up to args[10] and so
// needs 11. Functions with colour in their name are listed under both spellings and share one
// body, so a change reaches both.
constexpr BuiltinEntry kSkeletonBuiltins[] = {
    {"skeleton_animation_set", F_SkeletonAnimationSet, 1},
    {"skeleton_animation_set_ext", F_SkeletonAnimationSetExt, 2},
    {"skeleton_animation_get", F_SkeletonAnimationGet, 0},
    {"skeleton_animation_get_ext", F_SkeletonAnimationGetExt, 1},
    {"skeleton_animation_mix", F_SkeletonAnimationMix, 3},
    {"skeleton_animation_clear", F_SkeletonAnimationClear, 1},
    {"skeleton_animation_get_duration", F_SkeletonAnimationGetDuration, 1},
    {"skeleton_animation_get_frames", F_SkeletonAnimationGetFrames, 1},
    {"skeleton_animation_get_frame", F_SkeletonAnimationGetFrame, 1},
    {"skeleton_animation_set_frame", F_SkeletonAnimationSetFrame, 2},
    {"skeleton_skin_set", F_SkeletonSkinSet, 2},
    {"skeleton_skin_get", F_SkeletonSkinGet, 2},
    {"skeleton_attachment_get", F_SkeletonAttachmentGet, 2},
    {"skeleton_attachment_set", F_SkeletonAttachmentSet, 2},
    {"skeleton_attachment_create", F_SkeletonAttachmentCreate, 8},
    {"skeleton_attachment_create_colour", F_SkeletonAttachmentCreateColour, 10},
    {"skeleton_attachment_create_color", F_SkeletonAttachmentCreateColour, 10},
    {"skeleton_collision_draw_set", F_SkeletonCollisionDrawSet, 1},
    {"skeleton_bone_data_get", F_SkeletonBoneDataGet, 2},
    {"skeleton_bone_data_set", F_SkeletonBoneDataSet, 2},
    {"skeleton_bone_state_get", F_SkeletonBoneStateGet, 2},
    {"skeleton_bone_state_set", F_SkeletonBoneStateSet, 2},
    {"skeleton_slot_colour_set", F_SkeletonSlotColourSet, 3},
    {"skeleton_slot_color_set", F_SkeletonSlotColourSet, 3},
    {"skeleton_slot_colour_get", F_SkeletonSlotColourGet, 1},
    {"skeleton_slot_color_get", F_SkeletonSlotColourGet, 1},
    {"skeleton_slot_alpha_get", F_SkeletonSlotAlphaGet, 1},
    {"skeleton_get_minmax", F_SkeletonGetMinMax, 0},
    {"skeleton_get_num_bounds", F_SkeletonGetNumBounds, 0},
    {"skeleton_get_bounds", F_SkeletonGetBounds, 1},
    {"skeleton_find_slot", F_SkeletonFindSlot, 3},
    {"skeleton_animation_list", F_SkeletonAnimationList, 2},
    {"skeleton_skin_list", F_SkeletonSkinList, 2},
    {"skeleton_bone_list", F_SkeletonBoneList, 2},
    {"skeleton_slot_list", F_SkeletonSlotList, 2},
    {"skeleton_slot_data", F_SkeletonSlotData, 2},
    {"skeleton_slot_data_instance", F_SkeletonSlotDataInstance, 1},
    {"draw_skeleton", F_DrawSkeleton, 11},
    {"draw_skeleton_time", F_DrawSkeletonTime, 11},
    {"draw_skeleton_instance", F_DrawSkeletonInstance, 11},
    {"draw_skeleton_collision", F_DrawSkeletonCollision, 9},
};

}  // namespace

// The table is passed as a template argument, which is why it has to be a constant with static
// storage and not a local.
void Skeleton_RegisterBuiltins() { Builtins_AddTable<kSkeletonBuiltins, BuiltinSelf::kInstanceAndOther>(); }
